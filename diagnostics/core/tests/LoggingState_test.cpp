/*
 * Drives one CLoggingState through a table of operations in order, each step starting from the
 * state the step before left, and after each checks the mask, the stopped flag and the masks the
 * send callback received.
 */
#include "diagnostics/core/LoggingState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vxdiag;

namespace
{

// Each step: an operation, the mask afterwards and what was sent (-1: nothing).
TEST(LoggingState, Sequences)
{
    std::vector<int> sent;
    CLoggingState state([&](int mask) { sent.push_back(mask); });
    // The bits follow from the mask changes: verbose turns 0x41 into 0x43, so it is 0x02. While
    // stopped, SetBit changes the mask silently but EnsureBit sends it (0x0E). The next start
    // sends 0x0F, with the 0x01 that normal off cleared set again, just as Connected(0) gives
    // 0x01.
    const struct
    {
        const char* step;
        std::function<void()> run;
        int mask;
        int sent;
        bool stopped;
    } steps[] = {
        {"connect", [&] { state.Connected(0x40); }, 0x41, 0x41, false},
        {"verbose on", [&] { state.SetBit(LoggingVerbose, true); }, 0x43, 0x43, false},
        {"xy off", [&] { state.SetBit(LoggingXyData, false); }, 0x03, 0x03, false},
        {"stop", [&] { state.Toggle(); }, 0x03, 0, true},
        {"raw on while stopped", [&] { state.SetBit(LoggingRawData, true); }, 0x0B, -1, true},
        {"normal off while stopped", [&] { state.SetBit(LoggingNormal, false); }, 0x0A, -1, true},
        {"processed ensured while stopped", [&] { state.EnsureBit(LoggingProcessedData); }, 0x0E, 0x0E, true},
        {"start", [&] { state.Toggle(); }, 0x0F, 0x0F, false},
        {"removed item", [&] { state.ClearBitAndSend(LoggingRawData); }, 0x07, 0x07, false},
        {"file info on", [&] { state.SetBit(LoggingFileInfo, true); }, 0x40000007, 0x40000007, false},
        {"stop again", [&] { state.Toggle(); }, 0x40000007, 0, true},
        {"reconnect takes the service's and logs again", [&] { state.Connected(0); }, 0x01, 0x01, false},
        {"stop after the reconnect", [&] { state.Toggle(); }, 0x01, 0, true},
    };
    for (const auto& s : steps)
    {
        sent.clear();
        s.run();
        EXPECT_EQ(state.Mask(), s.mask) << s.step;
        EXPECT_EQ(state.IsStopped(), s.stopped) << s.step;
        // A sent value of -1 expects no call at all; any other value expects exactly one call with
        // that mask.
        EXPECT_EQ(sent, s.sent < 0 ? std::vector<int>() : std::vector<int>{s.sent}) << s.step;
    }
}

} // namespace
