/*
 * Tests the application channel on top of the connection manager. Fixed byte strings pin the
 * message bodies, and a sandbox settings file holds the cached server port per id. Posts and
 * acknowledged sends go to a CIPC_ServerHost whose RecordingSink logs each callback. UnusedPort
 * and WriteRawFrames drive the server at socket level to reach cases the public calls cannot.
 * ChannelTest raises the handshake time-out in SetUp, and single tests lower it to make failures
 * quick.
 */
#include "HexBytes.h"
#include "IpcTestSupport.h"
#include "ipc/IPCAppChannel.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/tcp.h>

#include <future>

using namespace ipctest;

namespace
{

// One sink callback. oneArgument marks the single-argument overload, and count is kept as received
// even when it is negative.
struct Received
{
    uint32_t number;
    std::vector<uint32_t> params;
    int32_t count;
    bool oneArgument;
};

// Sink callbacks run on channel threads while the test thread reads, so the list is guarded by a
// mutex and Messages returns a copy.
class RecordingSink : public IIPCEventInterface
{
public:
    void OnMessage(uint32_t number) override { Record(Received{number, {}, 0, true}); }
    void OnMessage(uint32_t number, const uint32_t* params, int32_t count) override
    {
        std::vector<uint32_t> values;
        // Parameters are copied only when the pointer is set and the count is positive. A count of
        // -1 records an empty list but keeps -1 in `count`.
        if (params && count > 0)
            values.assign(params, params + count);
        // Held until the test lets the message through.
        if (m_held.valid())
            m_held.wait();
        Record(Received{number, values, count, false});
    }
    std::vector<Received> Messages()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages.size();
    }
    // When valid, each three-argument call blocks before recording until the future becomes ready.
    // It is set before the host is created.
    std::shared_future<void> m_held;

private:
    void Record(const Received& r)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(r);
    }
    std::mutex m_mutex;
    std::vector<Received> m_messages;
};

class ChannelTest : public vxtest::SandboxTest
{
protected:
    // Handshakes that must succeed get a bound that only a fault reaches.
    void SetUp() override { IPCChannelManager().SetHandshakeTimeout(60000); }
};

// A TCP port on which nobody listens (bound, then closed).
uint16_t UnusedPort()
{
    // Binding port 0 lets the kernel pick a free port, and getsockname reads it back. Closing the
    // socket leaves nothing listening there, so a connect is refused unless another process takes
    // the port in between.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

// Connects by hand, reads the handshake and writes raw frames.
void WriteRawFrames(uint16_t port, const std::vector<std::vector<unsigned char>>& bodies)
{
    // The 16-byte id is read before writing, as a client would. Each body gets a four-byte
    // big-endian length, so a 13-byte body is preceded by 00 00 00 0d. All frames go out in one
    // send.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    unsigned char id[16];
    ASSERT_EQ(recv(s, id, 16, MSG_WAITALL), 16);
    std::vector<unsigned char> out;
    for (const auto& body : bodies)
    {
        const uint32_t n = uint32_t(body.size());
        const unsigned char prefix[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        out.insert(out.end(), prefix, prefix + 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    ASSERT_EQ(send(s, out.data(), out.size(), MSG_NOSIGNAL), ssize_t(out.size()));
    close(s);
}

} // namespace

// Compares encoded bodies with fixed byte strings, so any change to the body layout shows up here.
TEST(ChannelMessages, GoldenBodies)
{
    const uint32_t params[2] = {1, 2};
    CObjectPtr<CIPCMessage> post;
    CIPCMessage::Create(post, IPCMessageId, RegisterIPCMessage(L"abc"), params, 2);
    EXPECT_EQ(BodyBytes(post), Hex("00 00 04 00 01 00 00 c2 4e 00 00 00 02 00 00 00 01 00 00 00 02"));
    CObjectPtr<CIPCMessage> bare;
    CIPCMessage::Create(bare, IPCMessageId, 7, nullptr, 0);
    EXPECT_EQ(BodyBytes(bare), Hex("00 00 04 00 01 00 00 00 07 00 00 00 00"));
    CObjectPtr<CIPCMessage> negative;
    CIPCMessage::Create(negative, IPCMessageId, 7, params, -4); // sent as count 0
    EXPECT_EQ(BodyBytes(negative), BodyBytes(bare));

    CObjectPtr<CIPCACKRequestMessage> request;
    CIPCACKRequestMessage::Create(request, IPCACKRequestMessageId, IPCACKResponseMessageId, 9, params, 1);
    auto body = BodyBytes(request);
    ASSERT_EQ(body.size(), 21u);
    // Only the first 5 and last 12 of the 21 bytes are compared. Bytes 5 to 8 are not checked.
    EXPECT_EQ(std::vector<unsigned char>(body.begin(), body.begin() + 5), Hex("00 00 04 01 02"));
    EXPECT_EQ(std::vector<unsigned char>(body.begin() + 9, body.end()),
              Hex("00 00 00 09 00 00 00 01 00 00 00 01"));

    CObjectPtr<CIPCACKResponseMessage> response;
    CIPCACKResponseMessage::Create(response, IPCACKResponseMessageId, 0x01020304, IPCACKResult);
    EXPECT_EQ(BodyBytes(response), Hex("00 00 04 02 03 01 02 03 04 00 00 0d d1"));

    // A count the body cannot hold fails to decode.
    CObjectPtr<CIPCMessage> reader;
    CIPCMessage::Create(reader, IPCMessageId, 0, nullptr, 0);
    // The same reader decodes again after a failed decode, so a failure leaves it usable.
    EXPECT_FALSE(reader->Deserialize(MakeBody(Hex("00 00 04 00 01 00 00 00 07 7f ff ff ff 00 00 00 01"))));
    ASSERT_TRUE(reader->Deserialize(MakeBody(BodyBytes(post))));
    EXPECT_EQ(reader->GetCount(), 2);
    EXPECT_EQ(reader->GetParams()[1], 2u);
}

TEST_F(ChannelTest, NoCachedPortFailsWithoutNetwork)
{
    // The sandbox starts with no cached port for 77, so post and send both fail before any network
    // use, and so does a post to a null id.
    EXPECT_FALSE(PostIPCMessage(uint32_t(77), 1, nullptr, 0));
    EXPECT_FALSE(SendIPCMessage(uint32_t(77), 1, nullptr, 0));
    EXPECT_FALSE(PostIPCMessage(static_cast<const unsigned char*>(nullptr), 1, nullptr, 0));
}

TEST_F(ChannelTest, StalePortIsClearedByTheSender)
{
    unsigned char id[IPCServerIdSize];
    FormatIPCServerId(78, id);
    // Caches a port nobody listens on. The refused connection must reset the cached entry to 0,
    // and the same is checked for send.
    WriteIPCServerPort(id, UnusedPort());
    EXPECT_FALSE(PostIPCMessage(uint32_t(78), 1, nullptr, 0));
    EXPECT_EQ(ReadIPCServerPort(id), 0);
    WriteIPCServerPort(id, UnusedPort());
    EXPECT_FALSE(SendIPCMessage(uint32_t(78), 1, nullptr, 0));
    EXPECT_EQ(ReadIPCServerPort(id), 0);
}

TEST_F(ChannelTest, FailedHandshakesTraceTheSameForPostAndSend)
{
    // 200 ms keeps the silent case short. The fixture's 60000 ms would make it wait a minute.
    IPCChannelManager().SetHandshakeTimeout(200);
    unsigned char id[IPCServerIdSize];
    FormatIPCServerId(79, id);
    const struct Case
    {
        const char* name;
        bool writesId; // a wrong id, or nothing at all
        const char* text;
    } cases[] = {
        {"wrong id", true, "CConnectionManager::ConnectClientObject: Handshake strings do not match."},
        {"silent", false,
         "CConnectionManager::ConnectClientObject: Client timed out waiting for server handshake string."},
    };
    for (const Case& c : cases)
    {
        for (const bool post : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (post ? " post" : " send"));
            CServerSocket listener(AF_INET, SOCK_STREAM, IPPROTO_TCP, false);
            listener.BindAndListen(0, "127.0.0.1", true);
            // In the wrong-id case the peer accepts and sends the id with one bit flipped. Its
            // recv then blocks until the client closes, so the connection lasts until the client
            // decides.
            std::thread peer(
                [&]
                {
                    // The kernel completes the connect from the backlog without an accept, so the
                    // client connects but never receives an id and times out.
                    if (!c.writesId)
                        return; // the connection waits in the backlog
                    const int fd = accept(listener.GetDescriptor(), nullptr, nullptr);
                    unsigned char wrong[IPCServerIdSize];
                    memcpy(wrong, id, sizeof wrong);
                    wrong[15] ^= 1;
                    EXPECT_EQ(send(fd, wrong, sizeof wrong, MSG_NOSIGNAL), ssize_t(sizeof wrong));
                    char byte;
                    recv(fd, &byte, 1, 0); // until the client gives up
                    close(fd);
                });
            // Created before the call, so it collects the trace that the failed handshake writes.
            CTraceCollector trace;
            WriteIPCServerPort(id, listener.GetLocalPort());
            EXPECT_FALSE(post ? PostIPCMessage(uint32_t(79), 1, nullptr, 0)
                              : SendIPCMessage(uint32_t(79), 1, nullptr, 0));
            // Joined before the checks. In the wrong-id case the peer's recv returns only once the
            // client has closed.
            peer.join();
            EXPECT_TRUE(trace.Contains(c.text));
            // Both kinds of handshake failure, for post and for send alike, must clear the cached
            // port.
            EXPECT_EQ(ReadIPCServerPort(id), 0);
        }
    }
}

TEST_F(ChannelTest, PostsAndSendsReachTheSink)
{
    RecordingSink sink;
    // Creating the host writes its port to the cache, which the next lines read both through the
    // API and straight from the settings file.
    CIPC_ServerHost host(uint32_t(7), &sink);
    ASSERT_NE(host.GetPort(), 0);
    EXPECT_EQ(ReadIPCServerPort(host.GetServerId()), host.GetPort());
    const auto file = vxtest::readFile(sandbox.configDirs() + "/veltrasoft/IPCServerPort.conf");
    ASSERT_TRUE(file.has_value());
    // The key is the 15-digit id text from FormatIPCServerId, followed by `=port`.
    EXPECT_NE(file->find("000000000000007=" + std::to_string(host.GetPort())), std::string::npos) << *file;

    const uint32_t params[2] = {10, 20};
    EXPECT_TRUE(PostIPCMessage(uint32_t(7), 100, params, 2));
    EXPECT_TRUE(PostIPCMessage(uint32_t(7), 101, nullptr, 0));
    // Posts carry no acknowledgement, so the test waits until the sink has both before going on.
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 2; }));
    // Acknowledged sends return only after the sink ran.
    EXPECT_TRUE(SendIPCMessage(uint32_t(7), 102, params, 1));
    EXPECT_EQ(sink.Count(), 3u);
    // A send with a 60000 ms time-out and no parameters. got[3] shows that it reaches the
    // one-argument overload.
    EXPECT_TRUE(SendIPCMessage(uint32_t(7), 103, 60000, nullptr, 0));
    EXPECT_EQ(sink.Count(), 4u);

    auto got = sink.Messages();
    // Posts come over separate connections, so their order may vary.
    std::sort(got.begin(), got.begin() + 2,
              [](const Received& a, const Received& b) { return a.number < b.number; });
    EXPECT_EQ(got[0].number, 100u);
    EXPECT_FALSE(got[0].oneArgument);
    EXPECT_EQ(got[0].params, (std::vector<uint32_t>{10, 20}));
    // Post 101 had no parameters and arrives through the one-argument overload.
    EXPECT_TRUE(got[1].oneArgument);
    EXPECT_EQ(got[2].params, (std::vector<uint32_t>{10}));
    EXPECT_TRUE(got[3].oneArgument);
    // Every connection is closed again.
    EXPECT_TRUE(WaitUntil([] { return IPCChannelManager().GetBoundObjectCount() == 0; }));
}

TEST_F(ChannelTest, ReceivedCountsChooseTheForm)
{
    RecordingSink sink;
    CIPC_ServerHost host(uint32_t(8), &sink);
    CObjectPtr<CRegistrationMessage> registration;
    // The registration body comes first on the raw connection, followed by the frames the comment
    // below describes.
    CRegistrationMessage::Create(registration, 1);
    // A post with count -1 (one-argument form), a request with count -1
    // (three-argument form, no parameters), a foreign id (ignored).
    WriteRawFrames(host.GetPort(), {BodyBytes(registration), Hex("00 00 04 00 01 00 00 00 05 ff ff ff ff"),
                                    Hex("00 00 04 01 02 00 00 00 09 00 00 00 06 ff ff ff ff"),
                                    Hex("00 00 00 63 01 00 00 00 00")});
    // Waits for two messages because the frame with the foreign id produces no callback.
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 2; }));
    const auto got = sink.Messages();
    EXPECT_EQ(got[0].number, 5u);
    EXPECT_TRUE(got[0].oneArgument);
    EXPECT_EQ(got[1].number, 6u);
    EXPECT_FALSE(got[1].oneArgument);
    EXPECT_EQ(got[1].count, -1);
    EXPECT_TRUE(got[1].params.empty());
}

// The sink holds the message until the sender has given up, so its
// acknowledgement comes late however fast the machine is; one in time
// means true.
TEST_F(ChannelTest, LateAcknowledgementMeansFalse)
{
    RecordingSink sink;
    std::promise<void> letThrough;
    // Every three-argument callback now blocks until letThrough is set, longer than the 50 ms send
    // below waits.
    sink.m_held = letThrough.get_future().share();
    CIPC_ServerHost host(uint32_t(9), &sink);
    const uint32_t params[1] = {1};
    EXPECT_FALSE(SendIPCMessage(uint32_t(9), 1, 50, params, 1));
    // Releases the held first message as well, so the second send's sink call can run.
    letThrough.set_value();
    EXPECT_TRUE(SendIPCMessage(uint32_t(9), 2, 60000, params, 1));
    const auto got = sink.Messages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().number, 2u);
}

// A server that is its own sink, for application 11. It overrides only the one-argument handler.
class SelfServer : public IIPCServerInterface
{
public:
    SelfServer() : IIPCServerInterface(11) {}
    // Stops the server in the derived destructor, while m_last still exists.
    ~SelfServer() override { StopServer(); }
    void OnMessage(uint32_t number) override { m_last.store(number); }
    std::atomic<uint32_t> m_last{0};
};

TEST_F(ChannelTest, ServerThatIsItsOwnSinkAndDefaultSinks)
{
    {
        SelfServer server;
        // Sent with no parameters and recorded by the one-argument override, with m_last already
        // set when the send returns.
        EXPECT_TRUE(SendIPCMessage(uint32_t(11), 55, nullptr, 0));
        EXPECT_EQ(server.m_last.load(), 55u);
        EXPECT_NE(server.GetLastStub(), nullptr);
    }
    // After the server is gone its port refuses; the sender clears the cache.
    EXPECT_FALSE(PostIPCMessage(uint32_t(11), 1, nullptr, 0));
    unsigned char id[IPCServerIdSize];
    FormatIPCServerId(11, id);
    EXPECT_EQ(ReadIPCServerPort(id), 0);

    // A sink that overrides nothing still acknowledges.
    IIPCEventInterface silent;
    CIPC_ServerHost host(uint32_t(12), &silent);
    EXPECT_TRUE(SendIPCMessage(uint32_t(12), 1, nullptr, 0));
}

TEST_F(ChannelTest, ServerClosesItsConnectionsBeforeItsSinkGoes)
{
    // Held in unique_ptrs so that the host can be destroyed before the sink, in that order.
    auto sink = std::make_unique<RecordingSink>();
    auto host = std::make_unique<CIPC_ServerHost>(uint32_t(13), sink.get());
    // A connection that stays open (its client never closes it).
    CObjectPtr<CIPC_Client> client;
    ASSERT_TRUE(ConnectToIPCServer(host->GetServerId(), client));
    // Waits for the count of 2 with the connection open. Once the host is gone, this count must
    // drop to 0.
    ASSERT_TRUE(WaitUntil([] { return IPCChannelManager().GetBoundObjectCount() == 2; }));
    host.reset();
    sink.reset();
    // Bodies on the old connection reach nobody; the server side is closed.
    CObjectPtr<CIPCMessage> message;
    CIPCMessage::Create(message, IPCMessageId, 1, nullptr, 0);
    // Writing on the orphaned connection lets the client notice that the server side has closed.
    client->SendMessage(message);
    EXPECT_TRUE(WaitUntil([&] { return !client->IsConnected(); }));
    EXPECT_TRUE(WaitUntil([] { return IPCChannelManager().GetBoundObjectCount() == 0; }));
}

TEST_F(ChannelTest, ManyPostsKeepDescriptorsFlat)
{
    RecordingSink sink;
    CIPC_ServerHost host(uint32_t(14), &sink);
    const uint32_t params[2] = {1, 2};
    // A first post, fully taken and with every connection closed, runs before the baseline, so the
    // baseline has no connection open.
    ASSERT_TRUE(PostIPCMessage(uint32_t(14), 0, params, 2));
    ASSERT_TRUE(
        WaitUntil([&] { return sink.Count() == 1 && IPCChannelManager().GetBoundObjectCount() == 0; }));
    const int baseline = CountOpenDescriptors();
    constexpr int Posts = 2000;
    for (int i = 1; i <= Posts; ++i)
    {
        ASSERT_TRUE(PostIPCMessage(uint32_t(14), uint32_t(i), params, 2)) << i;
        // Checks every 500 posts. After 1000 posts the sink must hold 1001 messages, the extra one
        // being the first post.
        if (i % 500 == 0)
        {
            // Counted once the receiver has taken every post and closed its
            // side, so the count does not depend on how far it has got: a
            // leak would keep it from settling.
            ASSERT_TRUE(WaitUntil([&] { return sink.Count() == i + 1; }, 20000)) << "after " << i << " posts";
            // Allows 20 descriptors above the baseline for connections still closing. A leak of
            // one per post would pass that within the first 500.
            EXPECT_TRUE(WaitUntil([&] { return CountOpenDescriptors() < baseline + 20; }, 20000))
                << "after " << i << " posts: " << CountOpenDescriptors() << " descriptors, " << baseline
                << " before";
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() == Posts + 1; }, 20000));
    EXPECT_TRUE(WaitUntil([&] { return IPCChannelManager().GetBoundObjectCount() == 0; }));
    // At the end, no more descriptors may be open than at the baseline.
    EXPECT_TRUE(WaitUntil([&] { return CountOpenDescriptors() <= baseline; }));
}
