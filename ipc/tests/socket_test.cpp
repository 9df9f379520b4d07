/*
 * Exercises the socket layer against real descriptors: CSocketBase closing, sending and event
 * setup, the mapping from poll results to socket event bits, CServerSocket binding, port stepping
 * and accepting on loopback, peer-owner lookups and server-id comparison. Each test calls
 * EnsureEvent before GetSocketEvent; that call makes the descriptor non-blocking and sets its poll
 * interest. Interest is held in the handle's wantedEvents, and poll results land in
 * reportedEvents, which TakeEvents turns into socket bits.
 */
#include "ipc/tests/IpcTestSupport.h"
#include "testing/Sandbox.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ipc;
using namespace ipctest;

TEST(SocketEventTest, TakeEventsMapping)
{
    CWaitEvent dummy; // any descriptor will do for the record
    // dup gives the socket its own descriptor, so closing it leaves the wait event's pipe open.
    CSocketBase socket(dup(dummy.GetHandle()->descriptor));
    ASSERT_TRUE(socket.EnsureEvent());
    CSocketEvent* event = socket.GetSocketEvent();
    // An ordinary socket wants read, urgent, write, error and hang-up; the listening socket
    // further down leaves out POLLOUT.
    EXPECT_EQ(event->GetHandle()->wantedEvents.load(),
              uint32_t(POLLIN | POLLPRI | POLLOUT | POLLERR | POLLHUP));
    // An error or invalid descriptor gives SocketEventError alone even with a hang-up; any input
    // reports both Read and Accept; a hang-up with input adds Close; no bits give 0.
    struct Case
    {
        uint16_t reported;
        uint8_t expected;
    } cases[] = {
        {POLLERR | POLLHUP, SocketEventError},
        {POLLNVAL, SocketEventError},
        {POLLIN, SocketEventRead | SocketEventAccept},
        {POLLPRI | POLLOUT, SocketEventRead | SocketEventAccept | SocketEventWrite},
        {POLLHUP | POLLIN, SocketEventClose | SocketEventRead | SocketEventAccept},
        {0, 0},
    };
    for (const auto& test : cases)
    {
        event->GetHandle()->reportedEvents = test.reported;
        EXPECT_EQ(event->TakeEvents(), test.expected) << test.reported;
        // TakeEvents consumes the bits, so calling it again before the next poll returns 0.
        EXPECT_EQ(event->GetHandle()->reportedEvents, 0);
    }
    CSocketEvent none(nullptr, SocketEventRead);
    EXPECT_EQ(none.GetHandle(), nullptr);
}

TEST(SocketTest, CloseTwiceAndSendOnClosedSocket)
{
    // The true last argument yields a close-on-exec descriptor.
    CSocketBase socket(AF_INET, SOCK_STREAM, IPPROTO_TCP, true);
    EXPECT_TRUE(fcntl(socket.GetDescriptor(), F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(socket.Close(), 0);
    // The second Close returns -1 because the descriptor is already gone, and Send, Receive and
    // EnsureEvent then fail as well.
    EXPECT_EQ(socket.Close(), -1);
    EXPECT_EQ(socket.Send("x", 1), -1);
    EXPECT_EQ(socket.Receive(nullptr, 0), -1);
    EXPECT_FALSE(socket.EnsureEvent());
}

TEST(SocketTest, EventKeepsStatusFlagsAndAddsNonBlocking)
{
    CSocketBase socket(AF_INET, SOCK_STREAM, IPPROTO_TCP, false);
    // O_APPEND is a marker: EnsureEvent must add O_NONBLOCK to the status flags already set, not
    // replace them.
    fcntl(socket.GetDescriptor(), F_SETFL, fcntl(socket.GetDescriptor(), F_GETFL) | O_APPEND);
    socket.EnsureEvent();
    const int flags = fcntl(socket.GetDescriptor(), F_GETFL);
    EXPECT_TRUE(flags & O_NONBLOCK);
    EXPECT_TRUE(flags & O_APPEND);
}

TEST(SocketTest, WriteInterestFollowsWouldBlock)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    CSocketBase socket(fds[0]);
    socket.EnsureEvent();
    EventPollHandle* handle = socket.GetSocketEvent()->GetHandle();
    std::vector<char> block(1 << 16);
    // The socket is non-blocking after EnsureEvent, so the loop ends once the kernel buffer is
    // full and Send would block; that would-block result is what turns POLLOUT interest on.
    while (socket.Send(block.data(), block.size()) > 0)
    {
    }
    EXPECT_TRUE(handle->wantedEvents & POLLOUT);
    char sink[1 << 16];
    while (recv(fds[1], sink, sizeof sink, MSG_DONTWAIT) > 0)
    {
    }
    EXPECT_GT(socket.Send("x", 1), 0);
    // A send that succeeds drops the write interest again, and the hard failure below, unlike
    // would-block, does not re-arm it.
    EXPECT_FALSE(handle->wantedEvents & POLLOUT);
    close(fds[1]);
    EXPECT_EQ(socket.Send("x", 1), -1); // EPIPE, no signal
    EXPECT_FALSE(handle->wantedEvents & POLLOUT);
}

TEST(ServerSocketTest, BindListenAcceptAndPortStepping)
{
    CServerSocket first(AF_INET, SOCK_STREAM, IPPROTO_TCP, false);
    // Port 0 lets the kernel pick a free port; the true third argument asks for exactly the given
    // port.
    first.BindAndListen(0, "127.0.0.1", true);
    const uint16_t port = first.GetLocalPort();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(first.EnsureEvent());
    EXPECT_EQ(first.GetSocketEvent()->GetHandle()->wantedEvents.load(),
              uint32_t(POLLIN | POLLPRI | POLLERR | POLLHUP));

    CServerSocket exact(AF_INET, SOCK_STREAM, IPPROTO_TCP, false);
    // With exact set, a taken port throws CSocketException; with it clear, the socket steps to a
    // higher free port.
    EXPECT_THROW(exact.BindAndListen(port, "127.0.0.1", true), CSocketException);
    CServerSocket stepping(AF_INET, SOCK_STREAM, IPPROTO_TCP, false);
    // Stepping needs a port above the taken one, so 65535 is skipped.
    if (port < 65535)
    {
        stepping.BindAndListen(port, "127.0.0.1", false);
        EXPECT_GT(stepping.GetLocalPort(), port);
    }

    CClientSockets client(AF_INET, SOCK_STREAM, IPPROTO_TCP, true);
    client.Connect("127.0.0.1", port);
    // Accept returns the new connection's descriptor, also close-on-exec, or -1 as on the closed
    // socket below.
    const int accepted = first.Accept();
    ASSERT_GE(accepted, 0);
    EXPECT_TRUE(fcntl(accepted, F_GETFD) & FD_CLOEXEC);
    // Both ends belong to this process's user.
    EXPECT_TRUE(IsPeerTrusted(accepted));
    EXPECT_TRUE(IsPeerTrusted(client.GetDescriptor()));
    EXPECT_EQ(LookUpPeerSocketOwner(accepted), long(geteuid()));
    // The kernel's socket diagnostics and its socket table agree.
    const std::string table = *vxtest::readFile("/proc/net/tcp");
    EXPECT_EQ(LookUpPeerSocketOwner(accepted, &table), long(geteuid()));
    EXPECT_EQ(LookUpPeerSocketOwner(client.GetDescriptor(), &table), long(geteuid()));
    close(accepted);
    CServerSocket closed(AF_INET, SOCK_STREAM, IPPROTO_TCP, false);
    closed.Close();
    EXPECT_EQ(closed.GetLocalPort(), 0);
    EXPECT_EQ(closed.Accept(), -1);
}

TEST(PeerOwnerTest, SocketTableLookUp)
{
    // Rows follow the kernel's TCP table layout, with endpoints as hex address:port pairs and the
    // uid in its own column; the last row's owner is reported as unknown (-2).
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:C350 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
        "   2: 0100007F:C351 0100007F:1F90 01 00000000:00000000 00:00000000 00000000     0        0 3 1\n"
        "   3: 0100007F:C352 0100007F:1F90 06 00000000:00000000 03:00001000 00000000     0        0 0 3\n";
    const in_addr_t loopback = inet_addr("127.0.0.1");
    struct Case
    {
        uint16_t localPort;
        uint16_t remotePort;
        long owner;
    } cases[] = {
        {0xC350, 0x1F90, 1000}, // another user's client
        {0xC351, 0x1F90, 0},    // root's
        {0xC352, 0x1F90, -2},   // time-wait record: owner unknown
        {0xC353, 0x1F90, -1},   // not listed
        {0x1F90, 0xC350, -1},   // ends swapped
    };
    // A row matches only with its local and remote endpoints in that order, so swapped ends give
    // -1.
    for (const auto& test : cases)
        EXPECT_EQ(FindTcpSocketOwner(table, loopback, test.localPort, loopback, test.remotePort), test.owner)
            << test.localPort;
}

TEST(ResolveTest, Addresses)
{
    EXPECT_EQ(ResolveHostAddress("127.0.0.1"), inet_addr("127.0.0.1"));
    // A null host resolves to INADDR_NONE, and Connect to a null host throws instead of
    // connecting.
    EXPECT_EQ(ResolveHostAddress(nullptr), INADDR_NONE);
    CClientSockets client(AF_INET, SOCK_STREAM, IPPROTO_TCP, false);
    EXPECT_THROW(client.Connect(nullptr, 1), CSocketException);
}

TEST(CompareServerIdsTest, Cases)
{
    unsigned char a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char b[16];
    memcpy(b, a, 16);
    // Two nulls are equal and one null is not; otherwise the bytes decide, and changing byte 15
    // shows the comparison reaches the last of the 16.
    EXPECT_TRUE(CompareServerIds(nullptr, nullptr));
    EXPECT_FALSE(CompareServerIds(a, nullptr));
    EXPECT_FALSE(CompareServerIds(nullptr, a));
    EXPECT_TRUE(CompareServerIds(a, b));
    b[15] = 0;
    EXPECT_FALSE(CompareServerIds(a, b));
}
