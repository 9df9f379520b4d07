/*
 * Runs the connection manager end to end over loopback. The fixture hosts an echo server in a
 * server manager and connects clients from a separate client manager in the same process, using
 * the port plus the server's 16-byte id as the handshake. Raw sockets stand in for peers that send
 * wrong, partial or no set-up data. Binding, dispatch and disconnection happen on the managers'
 * own threads, so tests poll with WaitUntil. The tests cover message order, request and response
 * matching, timeouts, disconnection while a request waits, IO thread counts, server record limits
 * and slow or silent peers during set-up.
 */
#include "ipc/tests/IpcTestSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ipc;
using namespace ipctest;
using Clock = std::chrono::steady_clock;

namespace
{
// A server manager and a client manager in one process.
class ConnectionTest : public ::testing::Test
{
protected:
    // Passes port 0 and reads the port in use back through the server id; a zero result means the
    // server is not registered.
    void SetUp() override
    {
        serverManager.AddServer(&server, false, 0, "127.0.0.1", true, true);
        port = serverManager.GetServerPort(TestServerId());
        ASSERT_NE(port, 0);
    }
    void TearDown() override { serverManager.RemoveServer(&server); }

    // The id given here is the one the server side records in m_clientIds when the client
    // registers.
    CObjectPtr<CRecordingObject> Connect(int32_t clientId = 7)
    {
        CObjectPtr<CRecordingObject> client(new CRecordingObject(clientId));
        EXPECT_TRUE(clientManager.ConnectClientObject(client, "127.0.0.1", port, TestServerId(), true));
        return client;
    }

    // Members are destroyed in reverse order: the managers first, then the server, then the trace
    // collector, so trace lines written during shutdown are still collected.
    CTraceCollector trace;
    CEchoServer server;
    CConnectionManager serverManager;
    CConnectionManager clientManager;
    uint16_t port = 0;
};

// Raw TCP connection to a port, for peers that misbehave.
int RawConnect(uint16_t port)
{
    // EXPECT is used rather than ASSERT, because a gtest ASSERT cannot appear in a function that
    // returns a value.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
}

// A listening socket that accepts and stays silent (or writes given bytes).
struct RawServer
{
    RawServer() : socket(AF_INET, SOCK_STREAM, IPPROTO_TCP, false)
    {
        // Binds port 0 on loopback; reading the local port afterwards gives the port the system
        // chose.
        socket.BindAndListen(0, "127.0.0.1", true);
        port = socket.GetLocalPort();
    }
    CServerSocket socket;
    uint16_t port;
};
} // namespace

TEST_F(ConnectionTest, RegistersSendsAsyncAndBlockingMessages)
{
    CObjectPtr<CRecordingObject> client = Connect(42);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(client->m_connects.load(), 1);
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    EXPECT_EQ(server.m_clientIds, std::vector<int32_t>{42});
    for (int i = 0; i < 20; ++i)
    {
        CObjectPtr<CTestAsyncMessage> message(new CTestAsyncMessage(1, i));
        client->SendMessage(message);
    }
    CObjectPtr<CTestRequest> request(new CTestRequest(21));
    CObjectPtr<MessageBufferIntf> response;
    // The echo stub answers request 21 with value 42. The answer arrives as a raw buffer and is
    // decoded into a CTestResponse.
    client->SendAndWait(request, response, 5000);
    ASSERT_NE(response.get(), nullptr);
    CObjectPtr<CTestResponse> decoded(new CTestResponse(0, 0));
    ASSERT_TRUE(decoded->Deserialize(response));
    EXPECT_EQ(decoded->m_value, 42);
    CObjectPtr<CRecordingObject> stub = server.Stubs()[0];
    // The 20 async messages must arrive in the order they were sent, each as the pair (1, i).
    ASSERT_TRUE(WaitUntil([&] { return stub->Async().size() == 20; }));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(stub->Async()[size_t(i)], std::make_pair(1, i));
    EXPECT_EQ(client->BodyCount(), 0u); // the response went to the request only

    clientManager.DisconnectClientObject(client);
    // A second disconnect of the same client does nothing, so m_disconnects stays at 1.
    clientManager.DisconnectClientObject(client);
    EXPECT_EQ(client->m_disconnects.load(), 1);
    EXPECT_FALSE(client->IsConnected());
    ASSERT_TRUE(WaitUntil([&] { return stub->m_disconnects.load() == 1; }));
    // Once no connection is left, both managers stop all their IO threads.
    EXPECT_TRUE(WaitUntil(
        [&] { return serverManager.GetIOThreadCount() == 0 && clientManager.GetIOThreadCount() == 0; }));
}

TEST_F(ConnectionTest, HandshakeMismatchAndSilentServer)
{
    unsigned char wrong[16];
    memcpy(wrong, TestServerId(), 16);
    // Flipping one bit of the last byte gives an id that differs from the server's, so the
    // handshake fails before OnConnect is ever called.
    wrong[15] ^= 1;
    CObjectPtr<CRecordingObject> client(new CRecordingObject);
    EXPECT_FALSE(clientManager.ConnectClientObject(client, "127.0.0.1", port, wrong, true));
    EXPECT_TRUE(trace.Contains("CConnectionManager::ConnectClientObject: Handshake strings do not match."));
    EXPECT_EQ(client->m_connects.load(), 0);
    EXPECT_FALSE(client->IsConnected());

    RawServer silent;
    // The silent server accepts but never sends its id. With a 200 ms handshake timeout the
    // connect fails after about that long; checking for 190 ms leaves room for timer granularity.
    clientManager.SetHandshakeTimeout(200);
    const auto start = Clock::now();
    EXPECT_FALSE(clientManager.ConnectClientObject(client, "127.0.0.1", silent.port, TestServerId(), true));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(190));
    EXPECT_TRUE(trace.Contains("Client timed out waiting for server handshake string."));
    EXPECT_EQ(client->m_connects.load(), 0);
}

TEST_F(ConnectionTest, ServerWithoutIdReadsRegistrationFirst)
{
    // A null id matches no server, even though this manager hosts one.
    EXPECT_EQ(serverManager.GetServerPort(nullptr), 0); // servers without an id never match
    CConnectionManager manager;
    CEchoServer plain(nullptr);
    // A socket is bound and then closed to find a port that is free at that moment, because here
    // AddServer is given the port explicitly.
    RawServer taken; // learn a free port, then give it back
    const uint16_t free = taken.port;
    taken.socket.Close();
    manager.AddServer(&plain, false, free, "127.0.0.1", true, true);
    // No handshake bytes come first: the registration is the first frame.
    int raw = RawConnect(free);
    // Sent as is, with no server id read first; from this frame the server must bind one client
    // with id 5.
    const unsigned char frame[13] = {0, 0, 0, 9, 0, 0, 0, 1, 1, 0, 0, 0, 5};
    ASSERT_EQ(send(raw, frame, 13, MSG_NOSIGNAL), 13);
    ASSERT_TRUE(WaitUntil([&] { return plain.AllBound(1); }));
    EXPECT_EQ(plain.m_clientIds, std::vector<int32_t>{5});
    close(raw);
    CObjectPtr<CRecordingObject> client(new CRecordingObject(6));
    // A null id lets a library client connect to a server that sends no id.
    ASSERT_TRUE(clientManager.ConnectClientObject(client, "127.0.0.1", free, nullptr, true));
    ASSERT_TRUE(WaitUntil([&] { return plain.Stubs().size() == 2; }));
    EXPECT_EQ(plain.m_clientIds, (std::vector<int32_t>{5, 6}));
    clientManager.DisconnectClientObject(client);
    manager.RemoveServer(&plain);
}

TEST_F(ConnectionTest, UnansweredRequestTimesOutAndLateResponseIsDropped)
{
    CObjectPtr<CRecordingObject> client = Connect();
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    CObjectPtr<CRecordingObject> stub = server.Stubs()[0];
    stub->m_answer = false;
    CObjectPtr<CTestRequest> request(new CTestRequest(1));
    CObjectPtr<MessageBufferIntf> response;
    const auto start = Clock::now();
    client->SendAndWait(request, response, 150);
    EXPECT_EQ(response.get(), nullptr);
    // The 140 ms lower bound leaves a 10 ms margin on the 150 ms timeout.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(140));
    // The late answer reaches nobody, not OnIncomingData either.
    CObjectPtr<CTestResponse> late(new CTestResponse(request->GetRequestNumber(), 5));
    stub->SendMessage(late);
    CObjectPtr<CTestAsyncMessage> marker(new CTestAsyncMessage(9, 9));
    stub->SendMessage(marker);
    // The marker follows the late response on the same connection, so by the time it is handled
    // the response has been processed too. A single body carrying the marker's id shows that the
    // response was dropped.
    ASSERT_TRUE(WaitUntil([&] { return client->BodyCount() == 1; }));
    EXPECT_EQ(CMessageCommonBase::PeekMessageId(client->m_bodies[0]), TestAsyncId);
    clientManager.DisconnectClientObject(client);
}

TEST_F(ConnectionTest, AnotherPeerCannotAnswerARequest)
{
    CObjectPtr<CRecordingObject> victim = Connect(1);
    CObjectPtr<CRecordingObject> other = Connect(2);
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(2); }));
    for (auto& stub : server.Stubs())
        stub->m_answer = false;
    // Stubs are picked by client id, because the two connections can bind in either order.
    CObjectPtr<CRecordingObject> victimStub =
        server.Stubs()[0]->m_clientId == 1 ? server.Stubs()[0] : server.Stubs()[1];
    CObjectPtr<CRecordingObject> otherStub =
        server.Stubs()[0]->m_clientId == 2 ? server.Stubs()[0] : server.Stubs()[1];
    CObjectPtr<CTestRequest> request(new CTestRequest(1));
    CObjectPtr<MessageBufferIntf> response;
    std::thread spoofer(
        [&]
        {
            // The other peer learns the number and answers on its own connection.
            WaitUntil([&] { return victimStub->BodyCount() >= 1; });
            // Carries the victim's pending request number but arrives on the other connection. The
            // victim still gets null after 300 ms, so a response is matched only on the connection
            // that sent the request.
            CObjectPtr<CTestResponse> spoof(new CTestResponse(request->GetRequestNumber(), 666));
            otherStub->SendMessage(spoof);
        });
    victim->SendAndWait(request, response, 300);
    spoofer.join();
    EXPECT_EQ(response.get(), nullptr);
    clientManager.DisconnectClientObject(victim);
    clientManager.DisconnectClientObject(other);
}

namespace
{
// Calls SendAndWait from its OnIncomingData (the dispatch thread).
class CReentrantObject : public CRecordingObject
{
public:
    // Here SendAndWait runs on the dispatch thread, and the test expects it to return null far
    // sooner than its 5000 ms timeout. response starts as the incoming body, so a null result
    // shows that the call cleared it.
    void OnIncomingData(MessageBufferIntf* body) override
    {
        const auto start = Clock::now();
        CObjectPtr<CTestRequest> request(new CTestRequest(3));
        CObjectPtr<MessageBufferIntf> response = body;
        SendAndWait(request, response, 5000);
        elapsedMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        gotNull = response.get() == nullptr;
        done = true;
    }
    // Written on the dispatch thread and read by the test thread, hence atomic; -1 means not yet
    // set.
    std::atomic<int> elapsedMs{-1};
    std::atomic<bool> gotNull{false};
    std::atomic<bool> done{false};
};
} // namespace

TEST_F(ConnectionTest, SendAndWaitOnTheDispatchThreadFailsAtOnce)
{
    CObjectPtr<CReentrantObject> client(new CReentrantObject);
    ASSERT_TRUE(clientManager.ConnectClientObject(client, "127.0.0.1", port, TestServerId(), true));
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    CObjectPtr<CTestAsyncMessage> poke(new CTestAsyncMessage(1, 1));
    server.Stubs()[0]->SendMessage(poke);
    ASSERT_TRUE(WaitUntil([&] { return client->done.load(); }));
    EXPECT_TRUE(client->gotNull.load());
    EXPECT_LT(client->elapsedMs.load(), 1000);
    clientManager.DisconnectClientObject(client);
}

TEST_F(ConnectionTest, PendingRequestEndsPromptlyWhenTheConnectionGoes)
{
    // Variants 2 and 3 wait with a time-out after an answered request, so the
    // waiting thread reads the socket itself when the connection goes.
    for (int variant = 0; variant < 4; ++variant)
    {
        CObjectPtr<CRecordingObject> client = Connect();
        ASSERT_TRUE(WaitUntil(
            [&] {
                // Each variant adds one connection and the stub list keeps the earlier ones, so
                // this waits for the newest stub to appear and connect.
                return server.Stubs().size() == size_t(variant + 1) && server.Stubs().back()->IsConnected();
            }));
        CObjectPtr<CRecordingObject> stub = server.Stubs().back();
        const bool timed = variant >= 2;
        if (timed)
        {
            for (int i = 0; i < 3; ++i)
            {
                CObjectPtr<CTestRequest> first(new CTestRequest(1));
                CObjectPtr<MessageBufferIntf> answer;
                client->SendAndWait(first, answer, 20000);
                ASSERT_NE(answer.get(), nullptr);
            }
        }
        const size_t before = stub->BodyCount();
        stub->m_answer = false;
        std::thread closer(
            [&]
            {
                // Acts only after the stub has received the new request, so that request is still
                // pending when the connection goes.
                WaitUntil([&] { return stub->BodyCount() >= before + 1; });
                if (variant % 2 == 0)
                    clientManager.DisconnectClientObject(client); // our own side
                else
                    serverManager.DisconnectClientObject(stub); // the peer closes
            });
        CObjectPtr<CTestRequest> request(new CTestRequest(1));
        CObjectPtr<MessageBufferIntf> response;
        const auto start = Clock::now();
        // Variants 0 and 1 wait with no timeout (-1). Ending within 3 seconds, well under the
        // 20-second timeout, shows the wait ended because the connection went away.
        client->SendAndWait(request, response, timed ? 20000 : -1);
        closer.join();
        EXPECT_EQ(response.get(), nullptr);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << variant;
        // Each variant's client must see exactly one disconnect.
        ASSERT_TRUE(WaitUntil([&] { return client->m_disconnects.load() == 1; }));
    }
}

TEST_F(ConnectionTest, SixtySecondConnectionStartsASecondIOThread)
{
    std::vector<CObjectPtr<CRecordingObject>> clients;
    for (int i = 0; i < 62; ++i)
        clients.push_back(Connect(i));
    // As the test expects, 61 connections fit on one IO thread and the 62nd starts a second;
    // dropping that connection stops the second thread again.
    EXPECT_EQ(clientManager.GetIOThreadCount(), 2);
    ASSERT_TRUE(WaitUntil([&] { return serverManager.GetIOThreadCount() == 2; }));
    clientManager.DisconnectClientObject(clients.back());
    EXPECT_EQ(clientManager.GetIOThreadCount(), 1);
    // A socket that is already served cannot be added again.
    CObjectPtr<MessagingSocketIntf> socket;
    clients[0]->GetSocket(socket);
    CObjectPtr<CRecordingObject> intruder(new CRecordingObject);
    // The socket is already served by clients[0], so adding it again is refused and the intruder
    // gets no callbacks.
    EXPECT_FALSE(clientManager.AddClientSocket(intruder, socket));
    EXPECT_EQ(intruder->m_connects.load(), 0);
    EXPECT_EQ(intruder->m_disconnects.load(), 0);
    for (auto& c : clients)
        clientManager.DisconnectClientObject(c);
    EXPECT_EQ(clientManager.GetIOThreadCount(), 0);
    EXPECT_EQ(clientManager.GetBoundObjectCount(), 0);
}

TEST_F(ConnectionTest, ServerRecordsAndRefusals)
{
    EXPECT_THROW(serverManager.AddServer(&server, false, 0, "127.0.0.1", true, true), CSocketLibException);
    CEchoServer remote;
    EXPECT_THROW(serverManager.AddServer(&remote, false, 0, "0.0.0.0", true, true), CSocketLibException);
    std::vector<std::unique_ptr<CEchoServer>> many;
    // Starting at 1 counts the fixture's own server, so the loop fills every remaining record and
    // the next AddServer throws.
    for (int i = 1; i < MaxServerRecords; ++i)
    {
        many.emplace_back(new CEchoServer(nullptr));
        serverManager.AddServer(many.back().get(), false, 0, "127.0.0.1", true, false);
    }
    CEchoServer fiftyFirst(nullptr);
    EXPECT_THROW(serverManager.AddServer(&fiftyFirst, false, 0, "127.0.0.1", true, true),
                 CSocketLibException);
    for (auto& s : many)
        serverManager.RemoveServer(s.get());
    unsigned char unknown[16] = {0};
    EXPECT_EQ(serverManager.GetServerPort(unknown), 0);

    // A refused client is closed; the thread goes on accepting.
    server.m_refuse = true;
    CObjectPtr<CRecordingObject> refused(new CRecordingObject);
    // The connect itself succeeds. The server then refuses the client and closes it, which the
    // client sees as a disconnect, and a later client is still accepted.
    ASSERT_TRUE(clientManager.ConnectClientObject(refused, "127.0.0.1", port, TestServerId(), true));
    ASSERT_TRUE(WaitUntil([&] { return refused->m_disconnects.load() == 1; }));
    server.m_refuse = false;
    CObjectPtr<CRecordingObject> accepted = Connect();
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    clientManager.DisconnectClientObject(accepted);

    // A removed server's port refuses connections once the thread has woken.
    serverManager.RemoveServer(&server);
    // The listening port closes only after the server thread wakes, so the connect is retried
    // until it is refused.
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = inet_addr("127.0.0.1");
            const bool refusedNow = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
            close(fd);
            return refusedNow;
        }));
}

TEST_F(ConnectionTest, BadRegistrationAndSilentClients)
{
    serverManager.SetHandshakeTimeout(300);
    // Length prefix that is not the registration's size: closed, no trace.
    int bad = RawConnect(port);
    unsigned char id[16];
    // The server sends its 16-byte id first; MSG_WAITALL reads all of it before the bad frame goes
    // out.
    ASSERT_EQ(recv(bad, id, 16, MSG_WAITALL), 16);
    const unsigned char frame[13] = {0, 0, 0, 10, 0, 0, 0, 1, 1, 0, 0, 0, 1};
    ASSERT_EQ(send(bad, frame, 13, MSG_NOSIGNAL), 13);
    char byte;
    // recv returning 0 means the server closed the connection in an orderly way, and the trace
    // check below shows this case is not logged.
    EXPECT_EQ(recv(bad, &byte, 1, 0), 0); // closed by the server
    close(bad);
    EXPECT_FALSE(trace.Contains("Error reading registration message."));

    // A silent client does not hold up a second client: the second is served
    // while the first is still in its set-up.
    serverManager.SetHandshakeTimeout(1000);
    int silent = RawConnect(port);
    EXPECT_EQ(recv(silent, id, 16, MSG_WAITALL), 16);
    CObjectPtr<CRecordingObject> second = Connect();
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    // -1 with EAGAIN means the connection is still open but has nothing to read.
    EXPECT_EQ(recv(silent, &byte, 1, MSG_DONTWAIT), -1) << "still open";
    EXPECT_EQ(errno, EAGAIN);
    // ...and is dropped, with the trace, once its time is up.
    EXPECT_EQ(recv(silent, &byte, 1, 0), 0);
    close(silent);
    EXPECT_TRUE(
        trace.Contains("CServerListeningThread::OnNewConnection: Error reading registration message."));
    clientManager.DisconnectClientObject(second);
}

TEST_F(ConnectionTest, SilentClientsDoNotLockOutARealOne)
{
    // Far more silent connections than set-up slots, all within their time
    // (the default ten seconds), then a real client: it is served, and the
    // oldest silent ones were closed to make room.
    std::vector<int> silent;
    for (int i = 0; i < 100; ++i)
        silent.push_back(RawConnect(port));
    CObjectPtr<CRecordingObject> real = Connect(5);
    EXPECT_TRUE(real->IsConnected());
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    EXPECT_EQ(server.m_clientIds, std::vector<int32_t>{5});
    // The first silent client was closed by the server: its id, then the end.
    unsigned char bytes[17];
    // Asks for 17 bytes with MSG_WAITALL but gets 16, the server id followed by end of stream.
    // This shows the oldest silent connection was closed to make room.
    EXPECT_EQ(recv(silent.front(), bytes, sizeof bytes, MSG_WAITALL), 16);
    EXPECT_TRUE(trace.Contains("Too many connections in set-up; the oldest is closed."));
    for (int fd : silent)
        close(fd);
    clientManager.DisconnectClientObject(real);
}

TEST(ConnectionManagerTest, DestructorUnbindsWhatIsStillBound)
{
    CEchoServer server;
    CObjectPtr<CRecordingObject> client(new CRecordingObject);
    {
        CConnectionManager serverManager;
        serverManager.AddServer(&server, false, 0, "127.0.0.1", true, true);
        CConnectionManager clientManager;
        ASSERT_TRUE(clientManager.ConnectClientObject(
            client, "127.0.0.1", serverManager.GetServerPort(TestServerId()), TestServerId(), true));
        ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    }
    EXPECT_EQ(client->m_disconnects.load(), 1);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(server.Stubs()[0]->m_disconnects.load(), 1);
    CObjectPtr<CTestAsyncMessage> message(new CTestAsyncMessage(1, 1));
    client->SendMessage(message); // unbound: dropped, no use of freed threads
}

TEST_F(ConnectionTest, IdleConnectionsDoNotWakeTheirThreads)
{
    // Neither end sends after the set-up; the stub has never sent at all.
    CObjectPtr<CRecordingObject> client = Connect();
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    // The first 50 ms lets set-up wakes settle. After that, both managers together may wake at
    // most twice in 200 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int64_t before = serverManager.GetIOThreadWakeCount() + clientManager.GetIOThreadWakeCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int64_t after = serverManager.GetIOThreadWakeCount() + clientManager.GetIOThreadWakeCount();
    EXPECT_LE(after - before, 2);
    clientManager.DisconnectClientObject(client);
}

TEST_F(ConnectionTest, AResponseDoesNotOvertakeEarlierMessages)
{
    CObjectPtr<CRecordingObject> client = Connect();
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    // The stub sends an async message before each answer, and the client spends 30 ms on each
    // body. A response that jumped ahead of the dispatch queue would return before the async
    // message had been handled.
    server.Stubs()[0]->m_asyncBeforeAnswer = true;
    client->m_slowMs = 30;
    for (int i = 1; i <= 3; ++i)
    {
        CObjectPtr<CTestRequest> request(new CTestRequest(i));
        CObjectPtr<MessageBufferIntf> response;
        client->SendAndWait(request, response, 5000);
        ASSERT_NE(response.get(), nullptr);
        // The message sent before the answer has been handled already.
        EXPECT_EQ(client->Async().size(), size_t(i));
    }
    clientManager.DisconnectClientObject(client);
}
