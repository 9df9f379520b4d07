// Connections between different local users are refused both ways: a server
// drops a client whose socket belongs to another user (not root), and a
// client drops a server whose socket belongs to another user. The other user
// is a child process that switches to the unprivileged "nobody" ids, so these
// cases run only when the tests run as root.
#include "ipc/tests/IpcTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ipc;
using namespace ipctest;

namespace
{
constexpr uid_t kNobody = 65534;

// Exit codes of the child.
enum ChildResult
{
    ChildClosedByPeer = 0,
    ChildGotHandshake = 1,
    ChildFailed = 2,
    ChildCannotSwitchUser = 3,
};

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Waits (at most 3 s) until the socket is readable; false on time-out.
bool WaitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 3000) == 1;
}

// Reads until the peer closes or 16 bytes arrived (at most 3 s per wait).
int ReadHandshakeOrClose(int fd)
{
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes)
    {
        if (!WaitReadable(fd))
            return ChildFailed;
        const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
        if (n <= 0)
            return got == 0 ? ChildClosedByPeer : ChildFailed;
        got += size_t(n);
    }
    return ChildGotHandshake;
}

bool BecomeNobody()
{
    return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
           setresuid(kNobody, kNobody, kNobody) == 0;
}

// Runs body in a child process as "nobody"; the child's exit code.
template <class Body> int RunAsNobody(Body body)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(BecomeNobody() ? body() : ChildCannotSwitchUser);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return ChildFailed;
    return WEXITSTATUS(status);
}

class PeerUserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as another user";
    }
    CTraceCollector trace;
};
} // namespace

TEST_F(PeerUserTest, ServerDropsAClientOfAnotherUser)
{
    CEchoServer server;
    CConnectionManager serverManager;
    serverManager.AddServer(&server, false, 0, "127.0.0.1", true, true);
    const uint16_t port = serverManager.GetServerPort(TestServerId());
    ASSERT_NE(port, 0);

    const int result = RunAsNobody(
        [port]
        {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in a = Loopback(port);
            if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
                return int(ChildFailed);
            return ReadHandshakeOrClose(fd);
        });
    if (result == ChildCannotSwitchUser)
        GTEST_SKIP() << "cannot switch to another user here";
    EXPECT_EQ(result, ChildClosedByPeer) << "the other user's connection got a handshake";
    EXPECT_TRUE(trace.Contains("Peer socket belongs to another user."));
    EXPECT_TRUE(server.Stubs().empty());

    // A client of the same user is served as before.
    CConnectionManager clientManager;
    CObjectPtr<CRecordingObject> client(new CRecordingObject(7));
    EXPECT_TRUE(clientManager.ConnectClientObject(client, "127.0.0.1", port, TestServerId(), true));
    EXPECT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    clientManager.DisconnectClientObject(client);
    serverManager.RemoveServer(&server);
}

TEST_F(PeerUserTest, ClientDropsAServerOfAnotherUser)
{
    // The other user's server: it tells its port through a pipe, accepts one
    // connection and answers with the right id.
    int ready[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = fork();
    if (child == 0)
    {
        if (!BecomeNobody())
            _exit(ChildCannotSwitchUser);
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        socklen_t size = sizeof a;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) != 0 || listen(listener, 4) != 0 ||
            write(ready[1], &a.sin_port, sizeof a.sin_port) != sizeof a.sin_port || !WaitReadable(listener))
            _exit(ChildFailed);
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 || write(fd, TestServerId(), 16) != 16)
            _exit(ChildFailed);
        WaitReadable(fd); // until the client goes
        _exit(ChildClosedByPeer);
    }
    ASSERT_GT(child, 0);
    close(ready[1]);
    in_port_t networkPort = 0;
    const bool listening = read(ready[0], &networkPort, sizeof networkPort) == sizeof networkPort;
    close(ready[0]);
    const uint16_t port = ntohs(networkPort);

    CConnectionManager clientManager;
    CObjectPtr<CRecordingObject> client(new CRecordingObject(7));
    const bool connected =
        listening && clientManager.ConnectClientObject(client, "127.0.0.1", port, TestServerId(), true);
    if (connected)
        clientManager.DisconnectClientObject(client);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == ChildCannotSwitchUser)
        GTEST_SKIP() << "cannot switch to another user here";
    EXPECT_FALSE(connected);
    EXPECT_TRUE(trace.Contains("Server socket belongs to another user."));
    EXPECT_EQ(client->m_connects.load(), 0);
}
