// The service restarts and pushes board lists and tool changes while a
// "GUI" thread drains the queue, reads the cached state and sends. Meant for
// the thread sanitizer as much as for its own checks.
#include "ClientTestSupport.h"

#include "didir/client/VXSDK2.h"
#include "didir/protocol/DidirMessageIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace didirtest;
using ipctest::WaitUntil;

TEST(ClientRaces, ServiceRestartsWhileTheGuiThreadReadsAndSends)
{
    std::string why;
    if (!ipctest::EnterPrivateNetwork(&why))
        GTEST_SKIP() << why;
    if (access(StandInPath().c_str(), X_OK) != 0)
        GTEST_SKIP() << "stand-in not built";
    CVXSDKInternal::SetWaits(ShortWaits());
    StandIn service;
    ASSERT_TRUE(
        service.Command(R"({"cmd": "boards", "boards": [{"id": 1, "state": 0}, {"id": 2, "state": 3}]})"));
    Recorder handler;
    handler.m_defer = true; // the GUI thread drains, as in the diagnostics program
    CVXSDK2 sdk(true);
    CVXSDKInternal* client = sdk.GetInternal();
    client->SetEventHandler(&handler);
    ASSERT_TRUE(client->IsConnected());

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread gui(
        [&]
        {
            int n = 0;
            while (!stop.load())
            {
                sdk.ProcessMessages();
                const int count = sdk.GetDidirCount();
                EXPECT_TRUE(count == 0 || count == 2) << count;
                const CVXDidirRecord record = client->GetDidirRecord(1);
                EXPECT_EQ(record.DidirId, 1);
                sdk.GetToolWidth(4);
                sdk.GetToolDescription(4);
                sdk.SetClientFlag(n % 2 == 0);
                const CVXTraceRequest window(uint32_t(0x100 + n % 3));
                sdk.AttachWindow(window, true);
                sdk.DetachWindow(window);
                ++n;
                reads.fetch_add(1);
            }
        });
    for (int round = 0; round < 4; ++round)
    {
        ASSERT_TRUE(service.Command(R"({"cmd": "send", "id": 15})"));
        ASSERT_TRUE(
            service.Command(R"({"cmd": "flood", "id": 11, "count": 50, "ints": [4, 2, 255, 0, 3, 0, 6]})"));
        ASSERT_TRUE(service.Command(R"({"cmd": "restart"})"));
        ASSERT_TRUE(service.Command(R"({"cmd": "drop"})"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(WaitUntil([&] { return client->IsConnected(); }, 5000));
    stop.store(true);
    gui.join();
    EXPECT_GT(reads.load(), 10);
    // Settled (a request answered: the service has the client): the pushed
    // list and tool state arrive and are read.
    ASSERT_TRUE(service.Command(R"({"cmd": "reply", "id": 22, "ints": [5]})"));
    EXPECT_TRUE(WaitUntil([&] { return sdk.RequestValue22() == 5; }, 5000));
    ASSERT_TRUE(service.Command(R"({"cmd": "send", "id": 15})"));
    ASSERT_TRUE(service.Command(R"({"cmd": "send", "id": 11, "ints": [4, 2, 255, 0, 3, 0, 6]})"));
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            sdk.ProcessMessages();
            return sdk.GetDidirCount() == 2 && sdk.GetToolType(4) == 2;
        },
        5000));
}
