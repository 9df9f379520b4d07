/*
 * Tests multicast server discovery over loopback: a publisher inside CConnectionManager announces
 * announced servers and answers queries, while FindServerPort and CServerFinder look a server id
 * up. GroupListener joins the discovery group and collects every datagram in a time window.
 * GroupSender injects hand-built datagrams from a chosen source address. Datagram builds the
 * expected bytes for both directions. Most assertions compare exact datagram counts and bytes, so
 * each test relies on the group carrying only the traffic the test itself causes.
 */
#include "IpcTestSupport.h"
#include "testing/NetNamespace.h"
#include "ipc/IPCAppChannel.h"
#include "ipc/IPCDiscovery.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <poll.h>

using namespace ipctest;

namespace
{

class DiscoveryTest : public ::testing::Test
{
protected:
    // Runs before every test; the exact datagram counts below assume nothing else reaches the
    // discovery group.
    void SetUp() override { IPC_REQUIRE_PRIVATE_NETWORK(); }
};

// Layout is a 4-byte code from WriteLong, then ServerIdSize id bytes, then a 2-byte port only when
// port is not negative. A query is therefore 4 + 16 = 20 bytes and a reply 22, matching the
// 22-byte note in the finder test.
std::vector<unsigned char> Datagram(int32_t code, const unsigned char* id, int port = -1)
{
    std::vector<unsigned char> d(4 + ServerIdSize + (port >= 0 ? 2 : 0));
    CWriteCursor c(d.data(), d.size());
    WriteLong(c, code);
    c.Put(id, ServerIdSize);
    // The default of -1 leaves the port out, which is how query-shaped datagrams are built.
    if (port >= 0)
        WriteUnsignedShort(c, uint16_t(port));
    return d;
}

// A plain UDP socket that sends to the group from a given loopback address.
class GroupSender
{
public:
    explicit GroupSender(const char* source = "127.0.0.1")
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, source, &a.sin_addr);
        // A failed bind is only reported; the socket is still used for sending.
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        in_addr local{};
        inet_pton(AF_INET, "127.0.0.1", &local);
        setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);
    }
    ~GroupSender() { close(m_fd); }
    void Send(const std::vector<unsigned char>& d)
    {
        sockaddr_in g{};
        g.sin_family = AF_INET;
        g.sin_port = htons(DiscoveryPort);
        inet_pton(AF_INET, DiscoveryGroup, &g.sin_addr);
        // One sendto per call, so each Send is exactly one datagram in the listener's count.
        EXPECT_EQ(sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&g), sizeof g),
                  ssize_t(d.size()));
    }

private:
    int m_fd;
};

// A member of the group that collects every datagram it sees.
class GroupListener
{
public:
    GroupListener() : m_socket(DiscoveryGroup, DiscoveryPort, DiscoveryInterface, 0) {}
    // Datagrams that arrive within `ms` milliseconds (stops early after `max`).
    std::vector<std::vector<unsigned char>> Collect(int ms, size_t max = 100)
    {
        std::vector<std::vector<unsigned char>> result;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Returns as soon as `max` datagrams have arrived; with the default of 100 it normally
        // waits out the whole window.
        while (result.size() < max)
        {
            // The remaining time is recomputed on every round, so waiting never runs past the
            // deadline.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                break;
            pollfd p{m_socket.GetDescriptor(), POLLIN, 0};
            // A timeout or an interrupted poll loops back to re-check the deadline instead of
            // reading.
            if (poll(&p, 1, int(left)) <= 0)
                continue;
            // 2048 bytes is far more than any datagram used here; recv would cut longer ones
            // short.
            unsigned char buffer[2048];
            const ssize_t n = recv(m_socket.GetDescriptor(), buffer, sizeof buffer, 0);
            // A failed recv is dropped without counting.
            if (n >= 0)
                result.emplace_back(buffer, buffer + n);
        }
        return result;
    }

private:
    CMulticastSocket m_socket;
};

// Atomics because the finder may report on its own thread while the test reads the values.
class RecordingFinderCallback : public CServerFinderCallbackIntf
{
public:
    void OnServerFound(uint16_t port) override
    {
        m_port.store(port);
        ++m_calls;
    }
    // -1 means never called; a reported 0 is what a stopped finder delivers, as a later test
    // shows.
    std::atomic<int> m_port{-1};
    std::atomic<int> m_calls{0};
};

// A 16-byte id that no server in these tests hosts; the static array keeps the returned pointer
// valid.
const unsigned char* OtherId()
{
    static const unsigned char id[16] = {'o', 't', 'h', 'e', 'r', '-', 's', 'e',
                                         'r', 'v', 'e', 'r', 0,   0,   0,   9};
    return id;
}

} // namespace

TEST_F(DiscoveryTest, ServerOfTheSameProcessIsFoundAndAnswersThreeTimes)
{
    GroupListener listener;
    CConnectionManager manager;
    CEchoServer server;
    manager.AddServer(&server, true, 0, "127.0.0.1", true, true);
    // Port 0 would mean the server was not bound.
    const uint16_t port = manager.GetServerPort(TestServerId());
    ASSERT_NE(port, 0);
    ASSERT_EQ(listener.Collect(3000, 3).size(), 3u); // the announcement: the publisher is up
    // The finder's query and the three answers land in the listener's queue and are counted on the
    // next line.
    EXPECT_EQ(FindServerPort("127.0.0.1", TestServerId(), 3000), port);
    EXPECT_EQ(listener.Collect(300).size(), 4u); // its query and the three answers

    GroupSender sender;
    sender.Send(Datagram(DiscoveryQueryCode, TestServerId()));
    auto seen = listener.Collect(500, 4);
    // Our own query, then three replies carrying the bound port.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], Datagram(DiscoveryQueryCode, TestServerId()));
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(seen[i], Datagram(DiscoveryReplyCode, TestServerId(), port));

    // A query for an id nobody hosts gets no answer; neither do malformed ones.
    sender.Send(Datagram(DiscoveryQueryCode, OtherId()));
    auto shortQuery = Datagram(DiscoveryQueryCode, TestServerId());
    // One byte short: 19 bytes instead of 20.
    shortQuery.pop_back();
    sender.Send(shortQuery);
    auto longQuery = Datagram(DiscoveryQueryCode, TestServerId());
    // One byte too many: 21 bytes.
    longQuery.push_back(0);
    sender.Send(longQuery);
    sender.Send(Datagram(DiscoveryReplyCode, TestServerId(), 1)); // replies are not queries
    seen = listener.Collect(300);
    EXPECT_EQ(seen.size(), 4u); // only what we sent ourselves
    // The server is removed before it and the manager go out of scope.
    manager.RemoveServer(&server);
}

TEST_F(DiscoveryTest, QueriesFromOtherSourcesAreNotAnswered)
{
    GroupListener listener;
    CConnectionManager manager;
    CEchoServer server;
    manager.AddServer(&server, true, 0, "127.0.0.1", true, true);
    // The publisher announces the server once it starts.
    const auto announcements = listener.Collect(2000, 3);
    ASSERT_EQ(announcements.size(), 3u);
    // The announcement has exactly the bytes of a reply to a query, carrying the bound port.
    EXPECT_EQ(announcements[0],
              Datagram(DiscoveryReplyCode, TestServerId(), manager.GetServerPort(TestServerId())));
    // Same id and length as an accepted query, but sent from 127.0.0.2.
    GroupSender foreign("127.0.0.2");
    foreign.Send(Datagram(DiscoveryQueryCode, TestServerId()));
    EXPECT_EQ(listener.Collect(300).size(), 1u); // the query alone
    manager.RemoveServer(&server);
}

TEST_F(DiscoveryTest, FinderIgnoresWhatDoesNotNameItsServer)
{
    RecordingFinderCallback callback;
    {
        CServerFinder finder("127.0.0.1", TestServerId(), &callback);
        finder.Start();
        GroupSender sender;
        GroupSender foreign("127.0.0.2");
        // 21 bytes, one short of a reply.
        auto tooShort = Datagram(DiscoveryReplyCode, TestServerId(), 5);
        tooShort.pop_back();
        auto tooLong = Datagram(DiscoveryReplyCode, TestServerId(), 5);
        tooLong.push_back(0);
        sender.Send(Datagram(DiscoveryReplyCode, OtherId(), 5));
        sender.Send(tooShort);
        sender.Send(tooLong);
        sender.Send(Datagram(DiscoveryQueryCode, TestServerId()));
        auto queryShaped = Datagram(DiscoveryQueryCode, TestServerId(), 5); // 22 bytes, code 100
        sender.Send(queryShaped);
        // Correct id and length, but from a foreign source.
        foreign.Send(Datagram(DiscoveryReplyCode, TestServerId(), 6));
        // Gives the finder time to act on any of the datagrams above before checking that none was
        // reported.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(callback.m_calls.load(), 0);
        // Ports above 32767 come through unchanged; only the first reply counts.
        sender.Send(Datagram(DiscoveryReplyCode, TestServerId(), 40000));
        sender.Send(Datagram(DiscoveryReplyCode, TestServerId(), 40001));
        // Both datagrams are sent before waiting; only the first counts.
        ASSERT_TRUE(WaitUntil([&] { return callback.m_calls.load() == 1; }));
        EXPECT_EQ(callback.m_port.load(), 40000);
    }
    EXPECT_EQ(callback.m_calls.load(), 1); // reported exactly once
}

// Destroying a started finder that heard nothing reports port 0 once.
TEST_F(DiscoveryTest, StoppedFinderReportsZero)
{
    RecordingFinderCallback callback;
    {
        CServerFinder finder("127.0.0.1", TestServerId(), &callback);
        finder.Start();
    }
    EXPECT_EQ(callback.m_calls.load(), 1);
    EXPECT_EQ(callback.m_port.load(), 0);
}

// The finder starts before the server exists, so it can only learn the port from the publisher's
// announcement.
TEST_F(DiscoveryTest, WaitingFinderHearsTheAnnouncementWithoutQuerying)
{
    RecordingFinderCallback callback;
    CServerFinder finder("127.0.0.1", TestServerId(), &callback);
    finder.Start();
    CConnectionManager manager;
    CEchoServer server;
    manager.AddServer(&server, true, 0, "127.0.0.1", true, true);
    ASSERT_TRUE(WaitUntil([&] { return callback.m_calls.load() == 1; }));
    // The announced port must equal the one the manager bound.
    EXPECT_EQ(callback.m_port.load(), manager.GetServerPort(TestServerId()));
    manager.RemoveServer(&server);
}

TEST_F(DiscoveryTest, AbsentServerAfterThreeQueries)
{
    GroupListener listener;
    // With a 150 ms time-out the finder sends three queries and gives up with 0.
    EXPECT_EQ(FindServerPort("127.0.0.1", OtherId(), 150), 0);
    // The listener existed before the call, so the queries are already waiting in its socket.
    const auto seen = listener.Collect(100);
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& d : seen)
        EXPECT_EQ(d, Datagram(DiscoveryQueryCode, OtherId()));
    // Time-outs below 3 give waits of 0 ms: three queries, no wait.
    EXPECT_EQ(FindServerPort("127.0.0.1", OtherId(), 2), 0);
    EXPECT_EQ(listener.Collect(100).size(), 3u);
    // A null id also yields 0.
    EXPECT_EQ(FindServerPort("127.0.0.1", nullptr, 100), 0);
}

TEST_F(DiscoveryTest, ServersWithoutAnnouncementAreNotAnswered)
{
    CConnectionManager manager;
    CEchoServer server;
    // The second argument is false, so the server is neither announced nor answered, and the
    // lookup times out with 0.
    manager.AddServer(&server, false, 0, "127.0.0.1", true, true);
    EXPECT_EQ(FindServerPort("127.0.0.1", TestServerId(), 150), 0);
    manager.RemoveServer(&server);
}

TEST_F(DiscoveryTest, ChannelServersAreStillAnnouncedForFinders)
{
    vxtest::Sandbox sandbox; // the channel server writes the port cache
    IIPCEventInterface sink;
    // The host is created with the number 41 and a default event sink.
    CIPC_ServerHost host(uint32_t(41), &sink);
    ASSERT_NE(host.GetPort(), 0);
    EXPECT_EQ(ReadIPCServerPort(host.GetServerId()), host.GetPort()); // written directly
    // The same port must also be found through multicast discovery.
    EXPECT_EQ(FindServerPort("127.0.0.1", host.GetServerId(), 3000), host.GetPort());
}
