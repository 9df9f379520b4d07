// The application channel between two processes that both run our library:
// this test program starts itself again as the receiving program.
#include "IpcTestSupport.h"
#include "PeerProcess.h"
#include "ipc/IPCAppChannel.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace ipctest;

namespace
{

constexpr uint32_t ReceiverApp = 31;

// Prints every delivery as a JSON event line before it returns.
class PrintingSink : public IIPCEventInterface
{
public:
    void OnMessage(uint32_t number) override { Print(number, 0); }
    void OnMessage(uint32_t number, const uint32_t*, int32_t count) override { Print(number, count); }

private:
    void Print(uint32_t number, int32_t count)
    {
        printf("{\"event\": \"handled\", \"number\": %u, \"count\": %d}\n", number, count);
        fflush(stdout);
    }
};

std::string SelfPath()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

} // namespace

// The receiving program (runs only when started by the test below).
TEST(ChannelReceiverProgram, Serve)
{
    if (!getenv("VX_CHANNEL_RECEIVER"))
        GTEST_SKIP() << "runs as the receiving program of ChannelProcesses only";
    PrintingSink sink;
    CIPC_ServerHost host(ReceiverApp, &sink);
    printf("{\"event\": \"listening\", \"port\": %u}\n", unsigned(host.GetPort()));
    fflush(stdout);
    char line[64];
    while (fgets(line, sizeof line, stdin)) // until the sender closes our input
    {
    }
}

class ChannelProcesses : public vxtest::SandboxTest
{
};

TEST_F(ChannelProcesses, PostAndSendToAnotherProgram)
{
    const std::string self = SelfPath();
    ASSERT_FALSE(self.empty());
    sandbox.setEnv("VX_CHANNEL_RECEIVER", "1");
    PeerProcess receiver({self, "--gtest_filter=ChannelReceiverProgram.Serve"}, true);
    sandbox.unsetEnv("VX_CHANNEL_RECEIVER");
    const long port = JsonInt(receiver.WaitFor("listening"), "port", 0);
    ASSERT_GT(port, 0);
    // Each program has its own sandboxed settings: hand the port over here.
    unsigned char id[IPCServerIdSize];
    FormatIPCServerId(ReceiverApp, id);
    WriteIPCServerPort(id, uint16_t(port));

    const uint32_t params[2] = {1, 2};
    EXPECT_TRUE(PostIPCMessage(ReceiverApp, 500, params, 2));
    EXPECT_TRUE(Has(receiver.WaitFor("handled"), "\"number\": 500, \"count\": 2"));
    for (uint32_t n = 501; n < 504; ++n)
    {
        ASSERT_TRUE(SendIPCMessage(ReceiverApp, n, params, 1));
        // The handler's line was written before the acknowledgement left.
        const std::string line = receiver.WaitFor("handled", 0);
        EXPECT_TRUE(Has(line, "\"number\": " + std::to_string(n))) << line;
    }
    EXPECT_TRUE(SendIPCMessage(ReceiverApp, 504, nullptr, 0));
    EXPECT_TRUE(Has(receiver.WaitFor("handled", 0), "\"number\": 504, \"count\": 0"));
}
