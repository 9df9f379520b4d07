// IPC benchmarks on loopback:
//  - SendAndWait round trip against a raw TCP ping-pong of the same bytes;
//  - async throughput on one connection for 9-, 100- and 64K-byte bodies;
//  - CPU used while 200 connections idle.
#include "ipc/IPC.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ipc;
using Clock = std::chrono::steady_clock;

namespace
{
// The server registers under this id and every client connect names it, so both ends of each
// benchmark meet on it; GetServerPort also looks the port up by it.
const unsigned char kServerId[16] = {'b', 'e', 'n', 'c', 'h', '-', 's', 'e', 'r', 'v', 'e', 'r', 0, 0, 0, 1};
// The stubs answer only kRequestId and count every other id as received, so async traffic must
// never carry the request id.
constexpr int32_t kRequestId = 10, kResponseId = 11, kAsyncId = 12;

// Message whose body is exactly `bodySize` bytes (header included).
class CRawAsync : public CAsyncMessageBase
{
public:
    // The payload is bodySize - 5 bytes of 0x42, so the whole body comes out at bodySize: 9 gives
    // a 4-byte payload, 100 gives 95 and 65536 gives 65531.
    explicit CRawAsync(uint32_t bodySize) : CAsyncMessageBase(kAsyncId), m_payload(bodySize - 5, 0x42) {}
    uint32_t GetPayloadSize() override { return uint32_t(m_payload.size()); }
    void WritePayload(CWriteCursor& c) override { c.Put(m_payload.data(), m_payload.size()); }
    // The receiving stub only counts these bodies by id and never deserialises them, so reading
    // has nothing to do.
    bool ReadPayload(CReadCursor&) override { return true; }
    std::vector<unsigned char> m_payload;
};

// The integer it carries is ignored on both ends; only the request number matters, because the
// stub copies it into the response.
class CIntRequest : public CBlockingRequestMessageBase
{
public:
    CIntRequest() : CBlockingRequestMessageBase(kRequestId, kResponseId) {}
    uint32_t GetPayloadSize() override { return 4; }
    void WritePayload(CWriteCursor& c) override { WriteInt(c, 1); }
    bool ReadPayload(CReadCursor& c) override
    {
        ReadInt(c);
        return true;
    }
};

// The number passed in is the request number of the request being answered, which is what pairs
// the two.
class CIntResponse : public CBlockingResponseMessageBase
{
public:
    explicit CIntResponse(uint32_t number) : CBlockingResponseMessageBase(kResponseId, number) {}
    uint32_t GetPayloadSize() override { return 4; }
    void WritePayload(CWriteCursor& c) override { WriteInt(c, 2); }
    bool ReadPayload(CReadCursor& c) override
    {
        ReadInt(c);
        return true;
    }
};

// Serves as both the client endpoint and the server-side stub; the client flag decides whether a
// registration is sent on connect.
class CBenchObject : public CConnectedObjectBase
{
public:
    // Requests are answered inline on the thread that delivers them, and anything else is counted.
    // The release increment pairs with the acquire loads in BM_AsyncThroughput.
    void OnIncomingData(MessageBufferIntf* body) override
    {
        if (CMessageCommonBase::PeekMessageId(body) == kRequestId)
        {
            CObjectPtr<CIntRequest> request(new CIntRequest);
            request->Deserialize(body);
            CObjectPtr<CIntResponse> response(new CIntResponse(request->GetRequestNumber()));
            SendMessage(response);
            return;
        }
        received.fetch_add(1, std::memory_order_release);
    }
    // Only the client side registers, with client id 1, as soon as the connection is up; stubs
    // keep client false and send nothing.
    void OnConnected() override
    {
        if (client)
        {
            CObjectPtr<CRegistrationMessage> registration;
            CRegistrationMessage::Create(registration, 1);
            SendMessage(registration);
        }
    }
    bool client = false;
    // Incremented by the thread that delivers bodies and polled by the benchmark thread.
    std::atomic<int64_t> received{0};
};

// Makes one stub per incoming connection and keeps a reference in stubs, in creation order, so
// WaitForStub can find it and it lives as long as the server.
class CBenchServer : public CServerBase
{
public:
    CBenchServer() : CServerBase(kServerId) {}
    void CreateConnectedObject(int32_t, CObjectPtr<ConnectedObjectIntf>& out) override
    {
        CObjectPtr<CBenchObject> stub(new CBenchObject);
        // The lock guards stubs against WaitForStub, which reads the list from the benchmark
        // thread.
        std::lock_guard<std::mutex> lock(mutex);
        stubs.push_back(stub);
        out = stub.get();
    }
    std::mutex mutex;
    std::vector<CObjectPtr<CBenchObject>> stubs;
};

// Pairs one manager hosting the server on loopback with one manager for clients. The port is read
// back after AddServer rather than fixed, and the destructor removes the server.
struct Setup
{
    Setup()
    {
        serverManager.AddServer(&server, false, 0, "127.0.0.1", true, true);
        port = serverManager.GetServerPort(kServerId);
    }
    ~Setup() { serverManager.RemoveServer(&server); }
    CObjectPtr<CBenchObject> Connect()
    {
        CObjectPtr<CBenchObject> client(new CBenchObject);
        client->client = true;
        clientManager.ConnectClientObject(client, "127.0.0.1", port, kServerId, true);
        return client;
    }
    // Polls every 1 ms, at most 5000 times (about five seconds), for the n-th stub, counting from
    // 1, to exist and report IsConnected. Returns nullptr if that never happens.
    CObjectPtr<CBenchObject> WaitForStub(size_t n)
    {
        for (int i = 0; i < 5000; ++i)
        {
            {
                std::lock_guard<std::mutex> lock(server.mutex);
                // The size test comes first so that the index n - 1 is only used once it exists.
                if (server.stubs.size() >= n && server.stubs[n - 1]->IsConnected())
                    return server.stubs[n - 1];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    }
    CBenchServer server;
    CConnectionManager serverManager;
    CConnectionManager clientManager;
    uint16_t port = 0;
};

// Context switches of the whole process (every thread of both ends).
struct SwitchCount
{
    // Takes voluntary and involuntary switch counts and user plus system CPU time, in
    // microseconds, for the whole process. For example, utime 1 s 200000 µs and stime 0 s 300000
    // µs give 1.5e6.
    static SwitchCount Now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return {usage.ru_nvcsw, usage.ru_nivcsw,
                double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec)};
    }
    long voluntary;
    long involuntary;
    double cpuMicros; // every thread of the process
};

// Switches per round trip, voluntary (a thread went to sleep) and
// involuntary (a thread was preempted), and CPU time of all threads per
// round trip, since `before`.
void ReportSwitches(benchmark::State& state, const SwitchCount& before)
{
    const SwitchCount after = SwitchCount::Now();
    // The floor of 1 keeps the divisions finite when no iteration ran.
    const double n = double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["cs_per_rt"] =
        double((after.voluntary - before.voluntary) + (after.involuntary - before.involuntary)) / n;
    state.counters["vcs_per_rt"] = double(after.voluntary - before.voluntary) / n;
    state.counters["ivcs_per_rt"] = double(after.involuntary - before.involuntary) / n;
    state.counters["cpu_us_per_rt"] = (after.cpuMicros - before.cpuMicros) / n;
}

// Sorts in place, then takes the element at size/2 as the median and the one at size*99/100 as
// p99. With 20000 samples these are indexes 10000 and 19800. An empty list leaves both counters
// unset.
void ReportLatencies(benchmark::State& state, std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    if (micros.empty())
        return;
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

// Times each SendAndWait, including the allocation of the request. A missing response marks the
// run as failed.
void BM_SendAndWaitRoundTrip(benchmark::State& state)
{
    Setup setup;
    CObjectPtr<CBenchObject> client = setup.Connect();
    setup.WaitForStub(1);
    std::vector<double> micros;
    // Reserving up front keeps reallocation out of the loop, whose CPU time and switches are
    // counted.
    micros.reserve(size_t(state.max_iterations));
    // The snapshot is taken after connecting, so connection setup stays out of the per-round-trip
    // figures.
    const SwitchCount switches = SwitchCount::Now();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        CObjectPtr<CIntRequest> request(new CIntRequest);
        CObjectPtr<MessageBufferIntf> response;
        client->SendAndWait(request, response, 10000);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        micros.push_back(us);
        // Reported in seconds; with UseManualTime this replaces the framework's own timing.
        state.SetIterationTime(us / 1e6);
        if (!response)
            state.SkipWithError("no response");
    }
    ReportSwitches(state, switches);
    ReportLatencies(state, micros);
    // Disconnects while both managers still exist; Setup's destructor then removes the server.
    setup.clientManager.DisconnectClientObject(client);
}
// A fixed count makes max_iterations the real number of samples, so the reserve covers them all.
BENCHMARK(BM_SendAndWaitRoundTrip)->UseManualTime()->Iterations(20000);

// Loops because recv may return fewer bytes than asked. Returns false on an error or on an orderly
// close (0), which is how the echo thread learns to stop.
bool ReadAll(int fd, unsigned char* p, size_t n)
{
    while (n)
    {
        ssize_t r = recv(fd, p, n, 0);
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// The same bytes as the IPC exchange (a 17-byte frame each way), over plain
// blocking TCP with no-delay, echoed by a thread.
void BM_RawTcpPingPong(benchmark::State& state)
{
    // The zeroed address has port 0, so the kernel picks a port on bind and getsockname reads it
    // back for connect.
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    listen(listener, 1);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // connect completes against the listen backlog before accept is called, so one thread can do
    // both.
    int server = accept(listener, nullptr, nullptr);
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread echo(
        [server]
        {
            unsigned char frame[17];
            // Echoes one whole 17-byte frame at a time until the client shuts down.
            while (ReadAll(server, frame, sizeof frame))
                send(server, frame, sizeof frame, MSG_NOSIGNAL);
        });
    // The reply is read back into this same buffer; the echo returns identical bytes, so every
    // iteration sends the same frame.
    unsigned char frame[17] = {0, 0, 0, 13, 0, 0, 0, 10, 2, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> micros;
    micros.reserve(size_t(state.max_iterations));
    const SwitchCount switches = SwitchCount::Now();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        send(client, frame, sizeof frame, MSG_NOSIGNAL);
        ReadAll(client, frame, sizeof frame);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        micros.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    ReportSwitches(state, switches);
    ReportLatencies(state, micros);
    // shutdown makes the echo's recv return 0, so the thread exits and join returns. The
    // descriptors are closed only after that.
    shutdown(client, SHUT_RDWR);
    echo.join();
    close(client);
    close(server);
    close(listener);
}
BENCHMARK(BM_RawTcpPingPong)->UseManualTime()->Iterations(20000);

// The floor the threading model sets, on plain sockets with the same bytes:
// the server's reading thread waits in poll, receives and hands the request
// to a second thread (futex), which sends the answer; the client sends, waits
// in poll and receives itself. No framing, queues or reference counts: what
// is left is the system calls and switches that the hand-over costs.
void BM_RawTcpHandOffFloor(benchmark::State& state)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    listen(listener, 1);
    // Both ends are non-blocking so that the waiting happens in poll, as in the threading model
    // being measured. accept4's flags apply to the accepted socket, and the blocking listener
    // still waits for the connection.
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::atomic<int> handed{0}; // 0 idle, 1 a request waits, 2 the dispatcher sleeps, -1 stop
    std::atomic<bool> stop{false};
    std::thread dispatcher(
        [&]
        {
            unsigned char frame[17] = {0, 0, 0, 13, 0, 0, 0, 11, 3, 0, 0, 0, 1, 0, 0, 0, 2};
            for (;;)
            {
                // The compare-exchange from 0 to 2 announces that the dispatcher is about to
                // sleep. If the reader has already stored 1 (or -1), it fails and the dispatcher
                // does not sleep. FutexWait returns at once if the value is no longer 2.
                int expected = 0;
                if (handed.compare_exchange_strong(expected, 2))
                    FutexWait(&handed, 2, nullptr);
                if (stop.load())
                    return;
                // exchange(0) consumes a pending request, and only a 1 means one arrived, so a
                // wake-up without a request sends nothing.
                if (handed.exchange(0) == 1)
                    send(server, frame, sizeof frame, MSG_NOSIGNAL);
            }
        });
    std::thread reader(
        [&]
        {
            unsigned char frame[17];
            size_t have = 0;
            for (;;)
            {
                pollfd p{server, POLLIN, 0};
                // An infinite poll timeout; a failed poll, such as one interrupted by a signal, is
                // simply retried.
                if (poll(&p, 1, -1) < 0)
                    continue;
                // Partial reads accumulate in have until a full frame is present. EAGAIN after a
                // spurious wake-up is retried, while 0 (the client's shutdown) or any other error
                // ends the loop.
                const ssize_t r = recv(server, frame + have, sizeof frame - have, 0);
                if (r <= 0)
                {
                    if (r < 0 && errno == EAGAIN)
                        continue;
                    break;
                }
                have += size_t(r);
                if (have < sizeof frame)
                    continue;
                have = 0;
                // One hand-over per complete frame. The futex is woken only when the dispatcher
                // announced sleep by storing 2, which saves that system call otherwise.
                if (handed.exchange(1) == 2)
                    FutexWakeAll(&handed);
            }
            // stop is stored before handed becomes -1, so the dispatcher sees it whether it was
            // asleep or about to compare-exchange.
            stop.store(true);
            handed.store(-1);
            FutexWakeAll(&handed);
        });
    unsigned char frame[17] = {0, 0, 0, 13, 0, 0, 0, 10, 2, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<double> micros;
    micros.reserve(size_t(state.max_iterations));
    const SwitchCount switches = SwitchCount::Now();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        send(client, frame, sizeof frame, MSG_NOSIGNAL);
        size_t have = 0;
        unsigned char answer[17];
        // The client does its own waiting. A recv that returns nothing usable just leads to
        // another poll.
        while (have < sizeof answer)
        {
            pollfd p{client, POLLIN, 0};
            poll(&p, 1, -1);
            const ssize_t r = recv(client, answer + have, sizeof answer - have, 0);
            if (r > 0)
                have += size_t(r);
        }
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        micros.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    ReportSwitches(state, switches);
    ReportLatencies(state, micros);
    // shutdown makes the reader's recv return 0; the reader then stops the dispatcher, which is
    // why it is joined first.
    shutdown(client, SHUT_RDWR);
    reader.join();
    dispatcher.join();
    close(client);
    close(server);
    close(listener);
}
BENCHMARK(BM_RawTcpHandOffFloor)->UseManualTime()->Iterations(20000);

void BM_AsyncThroughput(benchmark::State& state)
{
    const uint32_t bodySize = uint32_t(state.range(0));
    // The 64K body gets a smaller batch so that one iteration stays short. Each iteration sends a
    // whole batch and then waits for delivery.
    const int64_t batch = bodySize >= 65536 ? 2000 : 100000;
    Setup setup;
    CObjectPtr<CBenchObject> client = setup.Connect();
    CObjectPtr<CBenchObject> stub = setup.WaitForStub(1);
    // The same message object is passed to every SendMessage call.
    CObjectPtr<CRawAsync> message(new CRawAsync(bodySize));
    int64_t sent = 0;
    for (auto _ : state)
    {
        for (int64_t i = 0; i < batch; ++i)
        {
            client->SendMessage(message);
            ++sent;
            // Keep the backlog below the per-connection limit (checked often
            // enough that large bodies cannot pass it between two checks).
            if ((i & 1023) == 1023 || bodySize >= 4096)
                while (sent - stub->received.load(std::memory_order_acquire) > int64_t(16u << 20) / bodySize)
                    std::this_thread::yield();
        }
        // Waiting for the stub's count makes each iteration's time cover delivery, not just
        // queuing.
        while (stub->received.load(std::memory_order_acquire) < sent)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(sent);
    // Bytes count the full bodySize per message, header included.
    state.SetBytesProcessed(sent * bodySize);
    setup.clientManager.DisconnectClientObject(client);
}
// Real time is used because the work runs on IPC threads, which the benchmark thread's CPU time
// would miss.
BENCHMARK(BM_AsyncThroughput)->Arg(9)->Arg(100)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

// User plus system time of all threads, in seconds.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU used by the whole process (both managers, all threads) over one
// second while 200 connections stand idle.
void BM_IdleConnectionsCpu(benchmark::State& state)
{
    Setup setup;
    std::vector<CObjectPtr<CBenchObject>> clients;
    for (int i = 0; i < 200; ++i)
        clients.push_back(setup.Connect());
    // This checks that the 200th stub created is connected.
    setup.WaitForStub(200);
    double percent = 0;
    for (auto _ : state)
    {
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // The process's CPU seconds over one second of wall time, times 100. For example, 0.02 s
        // gives 2. With several threads busy this can exceed 100.
        percent = (ProcessCpuSeconds() - before) * 100.0;
    }
    state.counters["cpu_percent"] = percent;
    for (auto& c : clients)
        setup.clientManager.DisconnectClientObject(c);
}
// One iteration gives a single one-second sample.
BENCHMARK(BM_IdleConnectionsCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
