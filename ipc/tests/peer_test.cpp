// Our library against the independent peer (tools/ipc-peer.py), both ways.
#include "IpcTestSupport.h"
#include "testing/NetNamespace.h"
#include "PeerProcess.h"
#include "ipc/IPCAppChannel.h"
#include "ipc/IPCDiscovery.h"
#include "ipc/IPCVariableData.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace ipctest;

namespace
{

// One received message: its number and a copy of its parameters, empty when none were given.
struct Delivery
{
    uint32_t number;
    std::vector<uint32_t> params;
};

// Event sink for the channel host; both OnMessage overloads funnel into Add, and every access to
// the list goes through m_mutex.
class Sink : public IIPCEventInterface
{
public:
    void OnMessage(uint32_t number) override { Add(number, nullptr, 0); }
    void OnMessage(uint32_t number, const uint32_t* params, int32_t count) override
    {
        Add(number, params, count);
    }
    // Returns a copy taken under the lock, so a test can index it while more messages are still
    // being added.
    std::vector<Delivery> Got()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_got;
    }
    size_t Count() { return Got().size(); }

private:
    void Add(uint32_t number, const uint32_t* params, int32_t count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Parameters are copied out of the caller's array; a null pointer or a count of 0 or less
        // stores an empty list.
        m_got.push_back(Delivery{number, params && count > 0 ? std::vector<uint32_t>(params, params + count)
                                                             : std::vector<uint32_t>()});
    }
    std::mutex m_mutex;
    std::vector<Delivery> m_got;
};

// Renders a 16-byte server id as 32 lowercase hex digits, high nibble first, for the peer's
// --server-id argument; for example the byte 0xA5 becomes "a5".
std::string IdHex(const unsigned char* id)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        text += digits[id[i] >> 4];
        text += digits[id[i] & 15];
    }
    return text;
}

class PeerTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        // Only discovery needs the private network; the rest runs without.
        EnterPrivateNetwork(nullptr);
        // Skips, rather than fails, when the peer script can't be located.
        if (PeerScriptPath().empty())
            GTEST_SKIP() << "tools/ipc-peer.py not found (VX_SOURCE_DIR)";
        // A UTF-8 locale is in force for each test and set back to "C" in TearDown.
        setlocale(LC_ALL, "C.UTF-8");
        IPCChannelManager().SetHandshakeTimeout(3000);
    }
    void TearDown() override { setlocale(LC_ALL, "C"); }

    // Starts a peer server and returns its port (0 when it did not start).
    static uint16_t StartServer(PeerProcess& peer)
    {
        // Waits for the peer's "listening" line and takes its "port" field; a missing line or
        // field gives the default 0, which callers assert against.
        return uint16_t(JsonInt(peer.WaitFor("listening"), "port", 0));
    }
};

// Stub of our typed-value server: answers request 40 with response 41
// carrying the request's values and a u32 99; records async lists.
class ValueStub : public CConnectedObjectBase
{
public:
    // Only blocking requests are answered; async and other kinds return here with no reply.
    void OnIncomingData(MessageBufferIntf* body) override
    {
        if (CMessageCommonBase::PeekMessageKind(body) != MessageKindBlockingRequest)
            return;
        CObjectPtr<CVariableDataRequestMessage> request;
        // Parsed as request id 40 whose reply is id 41; a body that fails to parse counts as
        // refused, which the hostile-count case checks through Refused.
        CVariableDataRequestMessage::Create(request, 40, 41, nullptr);
        if (!request->Deserialize(body))
        {
            ++m_refused;
            return;
        }
        CVariableData* values = request->GetData();
        uint32_t u32 = 0;
        wchar_t* wide = nullptr;
        bool flag = false;
        double real = 0;
        unsigned char* block = nullptr;
        int32_t blockLength = 0;
        // Get succeeds only when the body holds these five values with these types in this order;
        // otherwise nothing is sent back.
        if (values->Get(5, VariableDataUnsignedLong, &u32, VariableDataWideString, &wide, VariableDataBool,
                        &flag, VariableDataDouble, &real, VariableDataBlock, &block, &blockLength))
        {
            // The answer echoes the five values, the u32 passed through int (the test's 4000000000
            // relies on its bits surviving that round trip), and appends a sixth value, u32 99.
            CVariableData answer(6, VariableDataUnsignedLong, int(u32), VariableDataWideString, wide,
                                 VariableDataBool, int(flag), VariableDataDouble, real, VariableDataBlock,
                                 static_cast<const void*>(block), blockLength, VariableDataUnsignedLong, 99);
            CObjectPtr<CVariableDataResponseMessage> response;
            CVariableDataResponseMessage::Create(response, 41, request->GetRequestNumber(), &answer);
            SendMessage(response);
        }
        // delete[] on a still-null pointer is a no-op, so these run whether or not Get succeeded.
        delete[] wide;
        delete[] block;
    }
    std::atomic<int> m_refused{0};
};

class ValueServer : public CServerBase
{
public:
    ValueServer() : CServerBase(TestServerId()) {}
    // One stub per connection; each is also kept in m_stubs so Refused can sum the refusals of all
    // connections under the same mutex.
    void CreateConnectedObject(int32_t, CObjectPtr<ConnectedObjectIntf>& out) override
    {
        CObjectPtr<ValueStub> stub(new ValueStub);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stubs.push_back(stub);
        out = stub.get();
    }
    int Refused()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (auto& s : m_stubs)
            n += s->m_refused.load();
        return n;
    }
    std::mutex m_mutex;
    std::vector<CObjectPtr<ValueStub>> m_stubs;
};

} // namespace

TEST_F(PeerTest, OurChannelServerTheirClients)
{
    Sink sink;
    // Hosts our channel server for app 7 and delivers to sink; its port is passed to every peer
    // run as text.
    CIPC_ServerHost host(uint32_t(7), &sink);
    const std::string port = std::to_string(host.GetPort());
    {
        PeerProcess send({"send", "--app", "7", "--port", port, "--number", "5", "--params", "1,2"});
        const std::string ack = send.WaitFor("ack");
        EXPECT_TRUE(Has(ack, "\"result\": 3537")) << ack;
        // Acknowledged after delivery.
        ASSERT_EQ(sink.Count(), 1u);
        EXPECT_EQ(sink.Got()[0].params, (std::vector<uint32_t>{1, 2}));
    }
    {
        PeerProcess post({"post", "--app", "7", "--port", port, "--number", "6"});
        EXPECT_FALSE(post.WaitFor("posted").empty());
        // A post has no acknowledgement tied to delivery, so the count is polled.
        ASSERT_TRUE(WaitUntil([&] { return sink.Count() == 2; }));
        EXPECT_EQ(sink.Got()[1].number, 6u);
        EXPECT_TRUE(sink.Got()[1].params.empty());
    }
    // Fault knobs: bytes one at a time and a foreign frame kind still work;
    // cut, reset and hostile frames deliver nothing and harm nobody else.
    {
        PeerProcess trickle({"send", "--app", "7", "--port", port, "--number", "7", "--trickle"});
        EXPECT_TRUE(Has(trickle.WaitFor("ack"), "\"ok\": true"));
    }
    {
        PeerProcess unknown({"send", "--app", "7", "--port", port, "--number", "8", "--unknown-kind"});
        EXPECT_TRUE(Has(unknown.WaitFor("ack"), "\"ok\": true"));
    }
    // Each bad run uses number 66 so the final loop can show none was delivered; the hostile-count
    // run still prints an ack line, which must not be ok, and the other two print a cut line.
    for (const char* knob : {"--truncate", "--reset", "--hostile-count"})
    {
        PeerProcess bad({"send", "--app", "7", "--port", port, "--number", "66", knob, "--timeout", "0.5"});
        const std::string line = bad.WaitFor(std::string(knob) == "--hostile-count" ? "ack" : "cut");
        EXPECT_FALSE(line.empty()) << knob;
        EXPECT_FALSE(Has(line, "\"ok\": true")) << knob;
    }
    {
        // Addressing app 8 at app 7's port ends in a handshake mismatch, with nothing delivered.
        PeerProcess wrongId({"send", "--app", "8", "--port", port, "--number", "9"});
        EXPECT_FALSE(wrongId.WaitFor("handshake-mismatch").empty());
    }
    EXPECT_TRUE(SendIPCMessage(uint32_t(7), 10, nullptr, 0));
    for (const Delivery& d : sink.Got())
        EXPECT_NE(d.number, 66u);
    // Five deliveries: numbers 5, 6, 7 and 8 from the peer runs and 10 from our own
    // SendIPCMessage; 66 and 9 never arrive.
    EXPECT_EQ(sink.Count(), 5u);
}

TEST_F(PeerTest, TheirChannelServerOurSenders)
{
    unsigned char id[IPCServerIdSize];
    // Our senders find app 21's server through the port stored for this id, so each peer server's
    // port is written under it before sending.
    FormatIPCServerId(21, id);
    const uint32_t params[2] = {1, 2};
    {
        PeerProcess server({"serve", "--app", "21", "--mode", "channel", "--until-stdin-closes"});
        const uint16_t port = StartServer(server);
        ASSERT_NE(port, 0);
        WriteIPCServerPort(id, port);
        EXPECT_TRUE(PostIPCMessage(uint32_t(21), RegisterIPCMessage(L"abc"), params, 2));
        const std::string message = server.WaitFor("message");
        // The posted message arrives as kind 1 with id 1024, and the sent one below as kind 2 with
        // id 1025.
        EXPECT_TRUE(
            Has(message, "\"id\": 1024, \"kind\": 1, \"number\": 49742, \"count\": 2, \"params\": [1, 2]"))
            << message;
        EXPECT_TRUE(SendIPCMessage(uint32_t(21), 3, params, 1));
        EXPECT_TRUE(Has(server.WaitFor("message"), "\"id\": 1025, \"kind\": 2, \"number\": 3, \"count\": 1"));
        EXPECT_TRUE(Has(server.WaitFor("closed"), "\"registered\": true"));
    }
    // Each row is a peer fault and whether SendIPCMessage must report success: a foreign frame
    // kind and byte-at-a-time writes still succeed, while a different ack result and a late, cut
    // or reset ack do not.
    struct Knob
    {
        std::vector<std::string> args;
        bool sendResult;
    } knobs[] = {
        {{"--ack-result", "1234"}, false}, {{"--ack-delay", "600"}, false},
        {{"--unknown-kind"}, true},        {{"--trickle"}, true},
        {{"--truncate"}, false},           {{"--reset"}, false},
    };
    for (const Knob& k : knobs)
    {
        std::vector<std::string> args = {"serve", "--app", "21", "--mode", "channel", "--until-stdin-closes"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        PeerProcess server(args);
        const uint16_t port = StartServer(server);
        ASSERT_NE(port, 0);
        WriteIPCServerPort(id, port);
        const auto start = std::chrono::steady_clock::now();
        // Only the delayed-ack run uses a 300 ms timeout, shorter than the peer's delay of 600, so
        // that send fails by timing out; the rest use 4000 ms, above the 3500 bound checked below.
        const bool late = k.args[0] == "--ack-delay";
        EXPECT_EQ(SendIPCMessage(uint32_t(21), 4, late ? 300 : 4000, params, 2), k.sendResult) << k.args[0];
        // A cut or reset acknowledgement ends the wait at once, not at its end.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500)) << k.args[0];
    }
    {
        // A server that answers with the wrong handshake makes the post fail.
        PeerProcess server({"serve", "--app", "21", "--wrong-handshake", "--until-stdin-closes"});
        const uint16_t port = StartServer(server);
        WriteIPCServerPort(id, port);
        EXPECT_FALSE(PostIPCMessage(uint32_t(21), 1, params, 2));
        EXPECT_EQ(ReadIPCServerPort(id), 0); // cleared after the failed connection
    }
    // Every connection made by these sends must in the end be released by the channel manager.
    EXPECT_TRUE(WaitUntil([] { return IPCChannelManager().GetBoundObjectCount() == 0; }));
}

TEST_F(PeerTest, DiscoveryAcrossProcesses)
{
    // Unlike the other tests, this one needs the private network.
    IPC_REQUIRE_PRIVATE_NETWORK();
    unsigned char id[IPCServerIdSize];
    FormatIPCServerId(22, id);
    {
        PeerProcess server({"serve", "--app", "22", "--publish", "--until-stdin-closes"});
        const uint16_t port = StartServer(server);
        ASSERT_NE(port, 0);
        // The peer publishes its server; FindServerPort, given up to 3000, must find the same port
        // the peer printed.
        EXPECT_EQ(FindServerPort("127.0.0.1", id, 3000), port);
    }
    CConnectionManager manager;
    CEchoServer server;
    // Here the second argument is true, and the peer's find below must see this server's port
    // through the hex form of its id.
    manager.AddServer(&server, true, 0, "127.0.0.1", true, true);
    const long port = manager.GetServerPort(TestServerId());
    {
        PeerProcess find({"find", "--server-id", IdHex(TestServerId()), "--timeout", "3"});
        const std::string found = find.WaitFor("found");
        EXPECT_EQ(JsonInt(found, "port"), port) << found;
    }
    {
        // An app nobody serves: after a 0.3 timeout the peer reports port 0 and that it tried 3
        // times.
        PeerProcess find({"find", "--app", "23", "--timeout", "0.3"});
        const std::string found = find.WaitFor("found");
        EXPECT_EQ(JsonInt(found, "port"), 0);
        EXPECT_EQ(JsonInt(found, "attempts"), 3);
    }
    manager.RemoveServer(&server);
}

TEST_F(PeerTest, TypedValueListsBothWays)
{
    // Their client, our server.
    CConnectionManager manager;
    ValueServer server;
    manager.AddServer(&server, false, 0, "127.0.0.1", true, true);
    const std::string port = std::to_string(manager.GetServerPort(TestServerId()));
    const std::string hexId = IdHex(TestServerId());
    {
        PeerProcess client({"request", "--port", port, "--server-id", hexId, "--client-id", "5", "--values",
                            "u32:4000000000,wstr:h\xc3\xa9,bool:1,double:1.5,block:00ff10", "--async-first"});
        const std::string response = client.WaitFor("response");
        EXPECT_TRUE(Has(response, "[[\"u32\", 4000000000], [\"wstr\", \"h\\u00e9\"], [\"bool\", true], "
                                  "[\"double\", 1.5], [\"block\", \"00ff10\"], [\"u32\", 99]]"))
            << response;
    }
    {
        // A hostile count field makes our stub refuse the body: the peer gets no values and
        // Refused reaches 1.
        PeerProcess hostile({"request", "--port", port, "--server-id", hexId, "--values", "u32:1",
                             "--hostile-count", "--timeout", "0.5"});
        EXPECT_TRUE(Has(hostile.WaitFor("response"), "\"values\": null"));
        EXPECT_TRUE(WaitUntil([&] { return server.Refused() == 1; }));
    }
    manager.RemoveServer(&server);

    // Their server, our client: every tag in our encoding, re-encoded by them.
    const unsigned char bytes[] = {1, 2, 3};
    // Eleven values, one per tag in our encoding; the peer's --extra-values adds a twelfth, an
    // unsigned byte 9.
    const CVariableData all(11, VariableDataUnsignedByte, 200, VariableDataBool, 1, VariableDataChar, 'x',
                            VariableDataUnsignedShort, 65535, VariableDataUnsignedLong, 7, VariableDataFloat,
                            0.5, VariableDataDouble, -2.25, VariableDataString, "abc", VariableDataBlock,
                            static_cast<const void*>(bytes), 3, VariableDataWideString, L"\u20ac",
                            VariableDataWideChar, 0x263A);
    struct Knob
    {
        const char* knob;
        bool answered;
    } knobs[] = {
        {nullptr, true}, {"--hostile-count", false}, {"--truncate", false}, {"--unknown-kind", true}};
    // Plain and --unknown-kind runs must be answered; --hostile-count and --truncate must leave
    // the body empty or unparseable.
    for (const Knob& k : knobs)
    {
        std::vector<std::string> args = {
            "serve",         "--mode", "values",         "--server-id", hexId,
            "--response-id", "41",     "--extra-values", "u8:9",        "--until-stdin-closes"};
        if (k.knob)
            args.push_back(k.knob);
        PeerProcess peer(args);
        const uint16_t peerPort = StartServer(peer);
        ASSERT_NE(peerPort, 0);
        CObjectPtr<CRecordingObject> client(new CRecordingObject(5));
        // A fresh client per run, disconnected at the end of each pass before the next peer
        // starts.
        ASSERT_TRUE(manager.ConnectClientObject(client, "127.0.0.1", peerPort, TestServerId(), true));
        CObjectPtr<CVariableDataRequestMessage> request;
        CVariableDataRequestMessage::Create(request, 40, 41, &all);
        CObjectPtr<MessageBufferIntf> body;
        client->SendAndWait(request, body, 3000);
        CObjectPtr<CVariableDataResponseMessage> response;
        CVariableDataResponseMessage::Create(response, 41, 0, nullptr);
        // Answered means a body arrived within 3000 and parses as response 41; the number 0 given
        // to Create is replaced by the one in the body.
        const bool answered = body && response->Deserialize(body);
        EXPECT_EQ(answered, k.answered) << (k.knob ? k.knob : "plain");
        if (answered)
        {
            // The peer logs what it decoded; 0x263A appears there as decimal 9786.
            EXPECT_TRUE(Has(peer.WaitFor("values"), "[\"wstr\", \"\\u20ac\"], [\"wchar\", 9786]"));
            CVariableData* got = response->GetData();
            ASSERT_EQ(got->GetCount(), 12);
            unsigned char u8 = 0, extra = 0;
            bool flag = false;
            char c = 0;
            unsigned short u16 = 0;
            uint32_t u32 = 0;
            float f = 0;
            double d = 0;
            char* narrow = nullptr;
            unsigned char* block = nullptr;
            int32_t blockLength = 0;
            wchar_t* wide = nullptr;
            wchar_t wc = 0;
            // The twelve values are read back in order, the peer's extra byte last.
            ASSERT_TRUE(got->Get(12, VariableDataUnsignedByte, &u8, VariableDataBool, &flag, VariableDataChar,
                                 &c, VariableDataUnsignedShort, &u16, VariableDataUnsignedLong, &u32,
                                 VariableDataFloat, &f, VariableDataDouble, &d, VariableDataString, &narrow,
                                 VariableDataBlock, &block, &blockLength, VariableDataWideString, &wide,
                                 VariableDataWideChar, &wc, VariableDataUnsignedByte, &extra));
            EXPECT_EQ(u8, 200);
            EXPECT_TRUE(flag);
            EXPECT_EQ(c, 'x');
            EXPECT_EQ(u16, 65535);
            EXPECT_EQ(u32, 7u);
            EXPECT_EQ(f, 0.5f);
            EXPECT_EQ(d, -2.25);
            EXPECT_STREQ(narrow, "abc");
            ASSERT_EQ(blockLength, 3);
            EXPECT_EQ(block[2], 3);
            EXPECT_STREQ(wide, L"\u20ac");
            EXPECT_EQ(wc, wchar_t(0x263A));
            EXPECT_EQ(extra, 9);
            // Get left the string, block and wide string in arrays the caller frees with delete[].
            delete[] narrow;
            delete[] block;
            delete[] wide;
        }
        manager.DisconnectClientObject(client);
    }
}
