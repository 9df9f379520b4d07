// Fixture of the load and fault tests: a server manager, a client manager
// and the thread and descriptor counts to return to.
#pragma once

#include "ipc/tests/IpcTestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ipc;
using namespace ipctest;
using Clock = std::chrono::steady_clock;

namespace ipctest
{
// Opens a blocking loopback TCP connection to `port` and returns its descriptor. When connect
// fails it closes the socket and returns -1, so a failed attempt adds nothing to the descriptor
// count that ExpectBaseline compares.
inline int RawConnect(uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// Loops because send may take fewer bytes than asked. EINTR retries the same bytes, while any
// other error or a zero return gives false. MSG_NOSIGNAL makes a closed peer return an error
// instead of raising SIGPIPE in the test process.
inline bool SendAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size)
    {
        ssize_t r = send(fd, p, size, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        size -= size_t(r);
    }
    return true;
}

// Raw client that completes the set-up with our server by hand.
inline int RawRegisteredClient(uint16_t port, int32_t clientId)
{
    // Reads the 16-byte id the server sends first. MSG_WAITALL makes a short count mean the
    // connection ended, and that case gives -1.
    int fd = RawConnect(port);
    unsigned char id[16];
    if (fd < 0 || recv(fd, id, 16, MSG_WAITALL) != 16)
        return -1;
    // The 13 bytes are a four-byte length prefix followed by the nine body bytes it counts. Only
    // the low 8 bits of clientId are sent, so 300 would arrive as 44.
    const unsigned char frame[13] = {0, 0, 0, 9, 0, 0, 0, 1, 1, 0, 0, 0, uint8_t(clientId)};
    SendAll(fd, frame, sizeof frame);
    return fd;
}

// Lists each open descriptor below 1024 with its /proc link target, one per line, for
// ExpectBaseline's failure message. Descriptors whose link cannot be read are skipped.
inline std::string DescribeDescriptors()
{
    std::string out;
    for (int fd = 0; fd < 1024; ++fd)
    {
        char link[64], target[256];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // readlink does not write a terminator, so one byte is kept free and the terminator is
        // added by hand.
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n > 0)
        {
            target[n] = 0;
            out += "\n" + std::to_string(fd) + " " + target;
        }
    }
    return out;
}

// SetUp starts the echo server and records the thread and descriptor counts. RunLoad and
// ExpectBaseline then check that a test returns to exactly those counts once everything is
// disconnected.
class LoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        serverManager.AddServer(&server, false, 0, "127.0.0.1", true, true);
        // The port the server actually listens on is read back, and every client connects to it.
        port = serverManager.GetServerPort(TestServerId());
        // Waits until at least four threads exist, so the baseline is taken after the server's
        // threads have started. Without this, a thread that started late would later look like a
        // leak.
        ASSERT_TRUE(WaitUntil([&] { return CountThreads() >= 4; }));
        baseThreads = CountThreads();
        baseDescriptors = CountOpenDescriptors();
    }

    // Every client sends `asyncCount` numbered messages and `requestCount`
    // blocking requests from `workers` threads; checks that all arrive once,
    // in order, and that every response reaches its requester.
    void RunLoad(int clients, int asyncCount, int requestCount, int workers)
    {
        // The objects stay alive in this vector for the whole run, because worker threads index
        // into it by client number.
        std::vector<CObjectPtr<CRecordingObject>> objects;
        for (int i = 0; i < clients; ++i)
        {
            objects.emplace_back(new CRecordingObject(i));
            ASSERT_TRUE(
                clientManager.ConnectClientObject(objects.back(), "127.0.0.1", port, TestServerId(), true));
            // A client registers from its I/O thread, which may fall behind
            // this loop on a slow build, and the server holds only so many
            // set-ups before it closes the oldest: clients connect in batches
            // it can hold.
            if ((i + 1) % (MaxPendingHandshakes / 2) == 0)
                ASSERT_TRUE(WaitUntil([&] { return server.Stubs().size() == size_t(i + 1); }, 10000));
        }
        // One I/O thread per started group of MaxSocketsPerIOThread sockets: at 64 per thread, 100
        // clients give (100 + 63) / 64 = 2.
        EXPECT_EQ(clientManager.GetIOThreadCount(),
                  (clients + MaxSocketsPerIOThread - 1) / MaxSocketsPerIOThread);
        // Sending starts only after every stub is bound, so no message can arrive at an unbound
        // server end.
        ASSERT_TRUE(WaitUntil([&] { return server.AllBound(size_t(clients)); }, 10000));
        std::atomic<int> wrong{0}, missing{0};
        std::vector<std::thread> threads;
        // Worker w drives clients w, w + workers, and so on. Each client is therefore driven by
        // exactly one thread, which keeps its messages in round order.
        for (int w = 0; w < workers; ++w)
            threads.emplace_back(
                [&, w]
                {
                    for (int round = 0; round < asyncCount; ++round)
                    {
                        for (int i = w; i < clients; i += workers)
                        {
                            CObjectPtr<CTestAsyncMessage> message(
                                new CTestAsyncMessage(i, round, uint32_t(round % 7)));
                            objects[size_t(i)]->SendMessage(message);
                            // A request goes out every asyncCount / requestCount rounds: 100 and
                            // 10 give rounds 0, 10, …, 90. requestCount must be at least 1 and at
                            // most asyncCount, or this modulo divides by zero.
                            if (round % (asyncCount / requestCount) == 0)
                            {
                                // The value is unique per client and round while round < 100000.
                                // The response must carry twice the value and the request's own
                                // number.
                                const int32_t value = i * 100000 + round;
                                CObjectPtr<CTestRequest> request(new CTestRequest(value));
                                CObjectPtr<MessageBufferIntf> body;
                                // `body` stays empty when no response arrives within 10000 ms, and
                                // that case is counted as missing rather than wrong.
                                objects[size_t(i)]->SendAndWait(request, body, 10000);
                                CObjectPtr<CTestResponse> response(new CTestResponse(0, 0));
                                if (!body)
                                    ++missing;
                                else if (!response->Deserialize(body) || response->m_value != value * 2 ||
                                         response->GetRequestNumber() != request->GetRequestNumber())
                                    ++wrong;
                            }
                        }
                    }
                });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(missing.load(), 0);
        // Every message arrived exactly once and in order, at the right stub.
        for (auto& stub : server.Stubs())
        {
            // Messages can still be on their way after the workers finish, so the test waits first
            // and then demands the exact count, which catches duplicates.
            ASSERT_TRUE(WaitUntil([&] { return stub->Async().size() >= size_t(asyncCount); }, 10000));
            auto got = stub->Async();
            ASSERT_EQ(got.size(), size_t(asyncCount));
            for (int r = 0; r < asyncCount; ++r)
                ASSERT_EQ(got[size_t(r)], std::make_pair(stub->m_clientId, r));
        }
        for (auto& object : objects)
            clientManager.DisconnectClientObject(object);
        // Each client object must see exactly one disconnect callback, both from its own side and,
        // below, on its server stub.
        for (auto& object : objects)
            EXPECT_EQ(object->m_disconnects.load(), 1);
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                for (auto& stub : server.Stubs())
                    if (stub->m_disconnects.load() != 1)
                        return false;
                return true;
            }));
        ExpectBaseline();
    }

    void ExpectBaseline()
    {
        // The server side winds down on its own threads, so its I/O thread count is waited for
        // instead of read once.
        EXPECT_TRUE(WaitUntil([&] { return serverManager.GetIOThreadCount() == 0; }));
        EXPECT_EQ(clientManager.GetIOThreadCount(), 0);
        EXPECT_TRUE(WaitUntil([&] { return CountThreads() == baseThreads; }))
            << CountThreads() << " " << baseThreads;
        // Any descriptor still open is listed with its target, to show what was left behind.
        EXPECT_TRUE(WaitUntil([&] { return CountOpenDescriptors() == baseDescriptors; }))
            << CountOpenDescriptors() << " " << baseDescriptors << DescribeDescriptors();
    }

    // The echo server that serverManager hosts. Its Stubs() list is what RunLoad checks delivery
    // against.
    CEchoServer server;
    CConnectionManager serverManager;
    CConnectionManager clientManager;
    uint16_t port = 0;
    // Both baselines are taken in SetUp after the server threads are up, and ExpectBaseline waits
    // for exactly these values again.
    int baseThreads = 0;
    int baseDescriptors = 0;
};
} // namespace ipctest
