// A listening socket that fails drops its own server only: the listening
// thread goes on accepting for the other servers of the manager.
#include "ipc/tests/IpcTestSupport.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace ipc;
using namespace ipctest;

namespace
{
// The descriptor of this process's socket listening on the port, or -1.
int FindListeningDescriptor(uint16_t port)
{
    // Stays -1 when no descriptor matches; if several listening IPv4 sockets share the port, the
    // last one read wins.
    int found = -1;
    if (DIR* d = opendir("/proc/self/fd"))
    {
        while (dirent* e = readdir(d))
        {
            // Entry names are descriptor numbers; the "." and ".." entries are excluded by the
            // first test below, so their atoi value of 0 is never probed.
            const int fd = atoi(e->d_name);
            int listening = 0;
            socklen_t size = sizeof listening;
            sockaddr_in a{};
            socklen_t addressSize = sizeof a;
            // getsockopt fails for descriptors that aren't sockets, and SO_ACCEPTCONN is nonzero
            // only for listening sockets; the port is compared in host order after ntohs.
            if (e->d_name[0] != '.' && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
                listening && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &addressSize) == 0 &&
                a.sin_family == AF_INET && ntohs(a.sin_port) == port)
                found = fd;
        }
        closedir(d);
    }
    return found;
}
} // namespace

TEST(ListenFaultTest, FailedListeningSocketDropsOnlyItsServer)
{
    CTraceCollector trace;
    // Gives the healthy server an id of its own, looked up separately from TestServerId() below.
    static const unsigned char otherId[16] = {'v', 'x', '-', 'o', 't', 'h', 'e', 'r', 0, 0, 0, 0, 0, 0, 0, 2};
    CEchoServer broken;
    CEchoServer healthy(otherId);
    CConnectionManager serverManager;
    CConnectionManager clientManager;
    serverManager.AddServer(&broken, false, 0, "127.0.0.1", true, true);
    serverManager.AddServer(&healthy, false, 0, "127.0.0.1", true, true);
    // Ports are looked up by server id; the wait below relies on a dropped server reporting port
    // 0.
    const uint16_t brokenPort = serverManager.GetServerPort(TestServerId());
    const uint16_t healthyPort = serverManager.GetServerPort(otherId);
    ASSERT_NE(brokenPort, 0);
    ASSERT_NE(healthyPort, 0);

    // Shutting a listening socket down makes it report a hang-up.
    const int fd = FindListeningDescriptor(brokenPort);
    ASSERT_GE(fd, 0);
    // The listening socket is shut down from outside the manager, through the descriptor found in
    // /proc.
    ASSERT_EQ(shutdown(fd, SHUT_RDWR), 0);
    ASSERT_TRUE(WaitUntil([&] { return serverManager.GetServerPort(TestServerId()) == 0; }));
    EXPECT_TRUE(trace.Contains("listening socket failed; server dropped."));

    CObjectPtr<CRecordingObject> client(new CRecordingObject(7));
    ASSERT_TRUE(clientManager.ConnectClientObject(client, "127.0.0.1", healthyPort, otherId, true));
    EXPECT_TRUE(WaitUntil([&] { return healthy.AllBound(1); }));
    // The healthy server still accepts a client, while the broken one never created a stub.
    EXPECT_TRUE(broken.Stubs().empty());
    clientManager.DisconnectClientObject(client);
    serverManager.RemoveServer(&healthy);
    serverManager.RemoveServer(&broken);
}
