/*
 * Drives the bridge's board callbacks directly and checks which Qt signals they produce, in what
 * order. Recorder turns each connected signal into one text line, so one vector compare checks a
 * whole sequence. BoardFilter covers the current-board filter, the reshaping of arguments and a
 * callback that emits nothing. The second test checks that calls made on another thread reach a
 * receiver only through the event loop of the receiver's thread.
 */
#include "diagnostics/core/VXSDK2AllHandlerImp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace vxdiag;

namespace
{

// Every signal of the bridge as a text line.
struct Recorder
{
    // One entry per emitted signal, in emission order. The lambdas write here through this, so a
    // Recorder must outlive every emission of the bridge it watches.
    std::vector<std::string> lines;
    explicit Recorder(CVXSDK2AllHandlerImp& bridge)
    {
        auto add = [this](std::string line) { lines.push_back(line); };
        using B = CVXSDK2AllHandlerImp;
        QObject::connect(&bridge, &B::penStatusReceived, [=](int b) { add("pen " + std::to_string(b)); });
        QObject::connect(&bridge, &B::XYNonProjectedDownReceived,
                         [=](int x, int y, int, int)
                         { add("down " + std::to_string(x) + "," + std::to_string(y)); });
        QObject::connect(&bridge, &B::RowDelayReceived,
                         [=](int c, int v)
                         { add("rowdelay " + std::to_string(c) + " " + std::to_string(v)); });
        QObject::connect(
            &bridge, &B::AtodGainReceived,
            [=](int c, unsigned char a, unsigned char b)
            { add("gain " + std::to_string(c) + " " + std::to_string(a) + " " + std::to_string(b)); });
        QObject::connect(&bridge, &B::VXSDK3CameraSupportModeReceived,
                         [=](bool e) { add(std::string("3cam ") + (e ? "on" : "off")); });
        // std::string(data, n) takes exactly n bytes, so the data need no terminating zero; the
        // two bytes 'a','b' give "raw 4 ab".
        QObject::connect(&bridge, &B::RawDataFromControllerReceived,
                         [=](int kind, unsigned char* data, int n) {
                             add("raw " + std::to_string(kind) + " " +
                                 std::string(reinterpret_cast<char*>(data), size_t(n)));
                         });
        QObject::connect(&bridge, &B::DidirTestMsgReceived,
                         [=](int a, int b) { add("test " + std::to_string(a) + " " + std::to_string(b)); });
        QObject::connect(&bridge, &B::didirStatusChanged, [=] { add("status"); });
    }
};

TEST(EventBridge, BoardFilter)
{
    // The bridge's board lambda reads this at each call, not once at construction: the last
    // OnRowDelay(2, 0, 5) passes only after this becomes 2, giving "rowdelay 0 5".
    int current = 1;
    CVXSDK2AllHandlerImp bridge([&] { return current; });
    Recorder rec(bridge);
    unsigned char raw[] = {'a', 'b'};

    bridge.OnRowDelay(2, 0, 5);      // another board: dropped
    bridge.OnRowDelay(1, 3, 7);      // board left out of the signal
    bridge.OnToolKind1(2);           // tool events are not filtered
    bridge.OnAtodGain(1, 2, 200, 9); // first byte widened
    bridge.On3CameraSupportMode(2, true);
    bridge.On3CameraSupportMode(1, true);
    bridge.OnRawDataFromController(1, 4, raw, 2);
    bridge.OnXYNonProjectedDown(10, 20, 0, 0);
    bridge.OnDidirTestMessage(3, 4);
    bridge.OnDidirStatusChanged();
    bridge.OnXYUp(1, 2, 3, 4); // not bridged: nothing
    current = 2;
    bridge.OnRowDelay(2, 0, 5);

    EXPECT_EQ(rec.lines,
              (std::vector<std::string>{"rowdelay 3 7", "pen 2", "gain 2 200 9", "3cam on", "raw 4 ab",
                                        "down 10,20", "test 3 4", "status", "rowdelay 0 5"}));
}

// The client's receiving thread only asks; the receiver runs on the bridge's
// (GUI) thread.
TEST(EventBridge, MessageReceivedReachesTheGuiThread)
{
    CVXSDK2AllHandlerImp bridge([] { return 1; });
    QObject receiver;
    std::vector<Qt::HANDLE> threads;
    QObject::connect(
        &bridge, &CVXSDK2AllHandlerImp::messageReceived, &receiver,
        [&] { threads.push_back(QThread::currentThreadId()); }, Qt::QueuedConnection);
    // Only the last of the three calls decides this value.
    bool deferred = false;
    std::thread client(
        [&]
        {
            for (int i = 0; i < 3; ++i)
                deferred = bridge.OnMessageReceived();
        });
    client.join();
    EXPECT_TRUE(deferred);
    // The connection is queued, so nothing runs until this thread's events are processed, even
    // though the client thread has already ended.
    EXPECT_TRUE(threads.empty());
    QCoreApplication::processEvents();
    // Three calls give three separate deliveries, none merged, each on the test thread where the
    // receiver lives.
    ASSERT_EQ(threads.size(), 3u);
    for (Qt::HANDLE t : threads)
        EXPECT_EQ(t, QThread::currentThreadId());
}

} // namespace
