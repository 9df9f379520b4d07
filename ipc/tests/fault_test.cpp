// Fault tests over loopback: peers that close, reset or die mid-frame,
// hostile frames and a peer that stops reading.
#include "ipc/tests/LoadFixture.h"

#include <sys/wait.h>

using FaultTest = LoadTest;

// ---------------------------------------------------------------- faults

namespace
{
// Close ends the connection normally, Reset makes close send a reset, and Kill leaves the socket
// open until the parent kills the child.
enum class Fault
{
    Close,
    Reset,
    Kill,
};

// A peer server in a child process: accepts one client, writes the id, reads
// the registration and the request frame, answers with half a frame, tells
// the parent, then closes, resets or waits to be killed.
pid_t StartFaultPeer(Fault fault, CServerSocket& listener, int readyPipe)
{
    // The parent gets the child's pid back; the child runs the rest and never returns, ending in
    // _exit or an endless pause.
    const pid_t child = fork();
    if (child != 0)
        return child;
    // The child inherited the listening socket across fork and accepts the test's single client on
    // it.
    const int fd = accept(listener.GetDescriptor(), nullptr, nullptr);
    // Sends the 16-byte server id the client expects from a server.
    SendAll(fd, TestServerId(), 16);
    unsigned char buffer[64];
    // MSG_WAITALL blocks until all 13 bytes are in.
    recv(fd, buffer, 13, MSG_WAITALL);     // registration
    // 4-byte length prefix plus the 13-byte body.
    recv(fd, buffer, 4 + 13, MSG_WAITALL); // request frame
    // The prefix announces a 13-byte body but only 2 body bytes follow, leaving the client
    // mid-frame.
    const unsigned char half[6] = {0, 0, 0, 13, 0, 0};
    SendAll(fd, half, sizeof half);
    char one = 1;
    (void)!write(readyPipe, &one, 1);
    if (fault == Fault::Reset)
    {
        // Linger on with a zero time-out makes the close below abort the connection with a reset.
        linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    if (fault != Fault::Kill)
    {
        close(fd);
        // _exit leaves the forked child without running the test framework's exit handlers.
        _exit(0);
    }
    // Keeps the socket open until the parent's SIGKILL, so the kernel closes it only on death.
    for (;;)
        pause();
}
} // namespace

TEST_F(FaultTest, PeerThatClosesResetsOrDiesMidFrame)
{
    // A second connection to the fixture's server shows that a fault on one connection does not
    // affect others.
    CObjectPtr<CRecordingObject> bystander(new CRecordingObject(99));
    ASSERT_TRUE(clientManager.ConnectClientObject(bystander, "127.0.0.1", port, TestServerId(), true));
    for (Fault fault : {Fault::Close, Fault::Reset, Fault::Kill})
    {
        CServerSocket listener(AF_INET, SOCK_STREAM, IPPROTO_TCP, false);
        // Port 0 picks a free port; the listener is made before fork so the child can accept on
        // it.
        listener.BindAndListen(0, "127.0.0.1", true);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = StartFaultPeer(fault, listener, pipeFds[1]);
        // With the parent's write end closed, the read below returns 0 instead of hanging if the
        // child dies early.
        close(pipeFds[1]);
        CObjectPtr<CRecordingObject> client(new CRecordingObject(1));
        ASSERT_TRUE(clientManager.ConnectClientObject(client, "127.0.0.1", listener.GetLocalPort(),
                                                      TestServerId(), true));
        std::atomic<bool> waiting{true};
        CObjectPtr<MessageBufferIntf> body;
        std::thread requester(
            [&]
            {
                CObjectPtr<CTestRequest> request(new CTestRequest(5));
                // The thread ends only when SendAndWait returns, so the join below waits until the
                // fault has ended the wait.
                client->SendAndWait(request, body, -1);
                waiting = false;
            });
        char ready = 0;
        ASSERT_EQ(read(pipeFds[0], &ready, 1), 1);
        close(pipeFds[0]);
        // The elapsed time is measured from the fault, not from the request.
        const auto faultAt = Clock::now();
        if (fault == Fault::Kill)
            kill(child, SIGKILL);
        requester.join();
        EXPECT_LT(Clock::now() - faultAt, std::chrono::seconds(3));
        // An incomplete reply must not be handed out as a body.
        EXPECT_EQ(body.get(), nullptr);
        // Reaps the child whatever the fault was.
        waitpid(child, nullptr, 0);
        ASSERT_TRUE(WaitUntil([&] { return client->m_disconnects.load() == 1; }));
        // A short pause, then a re-check that the disconnect was not reported twice.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(client->m_disconnects.load(), 1);
        // The other connection still works.
        CObjectPtr<CTestRequest> request(new CTestRequest(8));
        CObjectPtr<MessageBufferIntf> answer;
        bystander->SendAndWait(request, answer, 5000);
        EXPECT_NE(answer.get(), nullptr);
    }
    clientManager.DisconnectClientObject(bystander);
    ExpectBaseline();
}

TEST_F(FaultTest, HostileFramesCloseOnlyTheirConnection)
{
    CTraceCollector trace;
    CObjectPtr<CRecordingObject> bystander(new CRecordingObject(99));
    ASSERT_TRUE(clientManager.ConnectClientObject(bystander, "127.0.0.1", port, TestServerId(), true));
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool closes; // the server ends the connection by itself
    } cases[] = {
        {"oversized length", {0x7F, 0xFF, 0xFF, 0xFF, 1, 2, 3}, true},
        {"16 MiB + 1", {0x01, 0x00, 0x00, 0x01}, true},
        {"short bodies", {0, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3}, false},
        {"spoofed response", {0, 0, 0, 9, 0, 0, 0, 201, 3, 0, 0, 0, 1}, false},
        {"unknown kind", {0, 0, 0, 5, 0, 0, 0, 100, 9}, false},
        {"truncated then closed", {0, 0, 0, 100, 1, 2}, false},
    };
    // Each raw client registers with a fresh id so its stub can be told apart.
    int32_t clientId = 1;
    for (const auto& test : cases)
    {
        const size_t stubsBefore = server.Stubs().size();
        int fd = RawRegisteredClient(port, clientId++);
        ASSERT_GE(fd, 0);
        // On failure the collected trace lines are appended to the message.
        ASSERT_TRUE(WaitUntil([&] { return server.Stubs().size() == stubsBefore + 1; })) << test.name
                                                                                         << [&]
        {
            std::string all;
            for (auto& line : trace.m_lines)
                all += line;
            return all;
        }();
        // The newest stub belongs to the raw client just registered.
        CObjectPtr<CRecordingObject> stub = server.Stubs().back();
        ASSERT_TRUE(SendAll(fd, test.bytes.data(), test.bytes.size()));
        if (test.closes)
        {
            char byte;
            // recv returns 0 for a close or -1 for a reset; either shows the server acted without
            // the client closing.
            EXPECT_LE(recv(fd, &byte, 1, 0), 0) << test.name; // closed or reset
        }
        // For the other cases, closing the client is what ends the connection; every case must end
        // with exactly one disconnect.
        close(fd);
        EXPECT_TRUE(WaitUntil([&] { return stub->m_disconnects.load() == 1; })) << test.name;
        CObjectPtr<CTestRequest> request(new CTestRequest(4));
        CObjectPtr<MessageBufferIntf> answer;
        bystander->SendAndWait(request, answer, 5000);
        EXPECT_NE(answer.get(), nullptr) << test.name;
    }
    clientManager.DisconnectClientObject(bystander);
    ExpectBaseline();
}

TEST_F(FaultTest, PeerThatStopsReadingIsCutOffAtTheLimit)
{
    CObjectPtr<CRecordingObject> bystander(new CRecordingObject(99));
    ASSERT_TRUE(clientManager.ConnectClientObject(bystander, "127.0.0.1", port, TestServerId(), true));
    // A raw client that registers as id 5 and never reads.
    int fd = RawRegisteredClient(port, 5);
    // Two bound connections: the bystander and the raw client.
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(2); }));
    CObjectPtr<CRecordingObject> stub;
    for (auto& s : server.Stubs())
        if (s->m_clientId == 5)
            stub = s;
    ASSERT_NE(stub.get(), nullptr);
    // 100 MB towards a peer that never reads.
    for (int i = 0; i < 100 && stub->IsConnected(); ++i)
    {
        CObjectPtr<CTestAsyncMessage> big(new CTestAsyncMessage(0, i, 1u << 20));
        stub->SendMessage(big);
        if (i % 10 == 9)
            WaitUntil([&] { return !stub->IsConnected(); }, 20); // let the I/O thread drain
    }
    // The cut-off may take a while because the queued data first has to fill the socket buffers.
    EXPECT_TRUE(WaitUntil([&] { return stub->m_disconnects.load() == 1; }, 10000));
    {
        CObjectPtr<CTestRequest> request(new CTestRequest(4));
        CObjectPtr<MessageBufferIntf> answer;
        bystander->SendAndWait(request, answer, 5000);
        EXPECT_NE(answer.get(), nullptr);
    }
    close(fd);
    clientManager.DisconnectClientObject(bystander);
    ExpectBaseline();
}

TEST_F(FaultTest, DataSentJustBeforeAHangUpIsDeliveredFirst)
{
    int fd = RawRegisteredClient(port, 3);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.AllBound(1); }));
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 3; ++i)
    {
        CObjectPtr<CTestAsyncMessage> message(new CTestAsyncMessage(3, i));
        std::vector<unsigned char> body = BodyBytes(message);
        const uint32_t n = uint32_t(body.size());
        // Big-endian length prefix, the same layout Frame builds in the frame tests.
        const unsigned char prefix[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        bytes.insert(bytes.end(), prefix, prefix + 4);
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    // All three frames go out in one send and the connection closes right after.
    ASSERT_TRUE(SendAll(fd, bytes.data(), bytes.size()));
    close(fd);
    CObjectPtr<CRecordingObject> stub = server.Stubs()[0];
    ASSERT_TRUE(WaitUntil([&] { return stub->m_disconnects.load() == 1; }));
    // All three messages must be recorded, in order, even though the hang-up followed at once.
    EXPECT_EQ(stub->Async(), (std::vector<std::pair<int32_t, int32_t>>{{3, 0}, {3, 1}, {3, 2}}));
    ExpectBaseline();
}
