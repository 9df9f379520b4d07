// Discovery, application-channel and typed-payload costs. Run as root to get
// a private network namespace (the discovery group is then ours alone).
#include "ipc/IPCAppChannel.h"
#include "ipc/IPCDiscovery.h"
#include "ipc/IPCVariableData.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ipc;

namespace
{

// Each call refills the one static buffer from 4242, so the constructor and every lookup share the
// same bytes.
const unsigned char* BenchServerId()
{
    static unsigned char id[IPCServerIdSize];
    FormatIPCServerId(4242, id);
    return id;
}

class CountingSink : public IIPCEventInterface
{
public:
    // Atomic because ChannelPost reads the count from the benchmark thread while deliveries
    // increment it.
    void OnMessage(uint32_t, const uint32_t*, int32_t) override { m_count.fetch_add(1); }
    std::atomic<long> m_count{0};
};

class BenchServer : public CServerBase
{
public:
    BenchServer() : CServerBase(BenchServerId()) {}
    // Leaves out untouched: the discovery benchmarks only look the server up and never connect.
    void CreateConnectedObject(int32_t, CObjectPtr<ConnectedObjectIntf>&) override {}
};

void DiscoveryInProcess(benchmark::State& state)
{
    CConnectionManager manager;
    BenchServer server;
    manager.AddServer(&server, true, 0, "127.0.0.1", true, true);
    // FindServerPort returns 0 when no answer arrives within 2000; each iteration is one full
    // lookup.
    for (auto _ : state)
        if (FindServerPort("127.0.0.1", BenchServerId(), 2000) == 0)
            state.SkipWithError("not found");
    manager.RemoveServer(&server);
}
BENCHMARK(DiscoveryInProcess)->Unit(benchmark::kMillisecond);

// The peer answers from another process.
void DiscoveryOtherProcess(benchmark::State& state)
{
    // VX_SOURCE_DIR comes from the build.
    const std::string script = std::string(VX_SOURCE_DIR) + "/tools/ipc-peer.py";
    int out[2];
    if (pipe(out) != 0)
        return;
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The child's standard output becomes the pipe. _exit(127) ends a child whose exec failed
        // without running the parent's exit handlers.
        dup2(out[1], 1);
        execlp("python3", "python3", script.c_str(), "serve", "--app", "4243", "--publish", "--lifetime",
               "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char line[256] = {};
    // This blocks until the peer prints its first line, which serves only as a ready signal; the
    // text is not parsed.
    const ssize_t n = read(out[0], line, sizeof line - 1); // {"event": "listening", ...}
    (void)n;
    unsigned char id[IPCServerIdSize];
    // Built from 4243, the same number given to the peer's --app option.
    FormatIPCServerId(4243, id);
    for (auto _ : state)
        if (FindServerPort("127.0.0.1", id, 2000) == 0)
            state.SkipWithError("not found");
    // Stops the peer and reaps it before the pipe is closed.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out[0]);
}
BENCHMARK(DiscoveryOtherProcess)->Unit(benchmark::kMillisecond);

void ChannelPost(benchmark::State& state)
{
    CountingSink sink;
    CIPC_ServerHost host(uint32_t(4244), &sink);
    const uint32_t params[2] = {1, 2};
    long posted = 0;
    // Only the post call is timed; delivery happens separately.
    for (auto _ : state)
    {
        if (!PostIPCMessage(uint32_t(4244), 7, params, 2))
            state.SkipWithError("post failed");
        ++posted;
    }
    // Outside the timed loop, this waits in 100 µs steps until the sink has counted every post,
    // before host and sink go out of scope.
    while (sink.m_count.load() < posted)
        usleep(100);
}
BENCHMARK(ChannelPost)->Unit(benchmark::kMicrosecond);

void ChannelSend(benchmark::State& state)
{
    CountingSink sink;
    // A channel number distinct from ChannelPost's, so the two hosts never share one.
    CIPC_ServerHost host(uint32_t(4245), &sink);
    const uint32_t params[2] = {1, 2};
    for (auto _ : state)
        if (!SendIPCMessage(uint32_t(4245), 7, params, 2))
            state.SkipWithError("send failed");
}
BENCHMARK(ChannelSend)->Unit(benchmark::kMicrosecond);

void TypedValueListRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Four typed values in type-value pairs. The reader below asks for the first two of them.
        CVariableData list(4, VariableDataUnsignedLong, 7, VariableDataWideString, L"window title",
                           VariableDataUnsignedLong, 9, VariableDataBool, 1);
        CObjectPtr<CVariableDataRequestMessage> request;
        CVariableDataRequestMessage::Create(request, 40, 41, &list);
        CObjectPtr<MessageBufferIntf> body;
        request->Serialize(body);
        CObjectPtr<CVariableDataRequestMessage> reader;
        // Created with no data, so Deserialize fills its list from the body.
        CVariableDataRequestMessage::Create(reader, 40, 41, nullptr);
        uint32_t a = 0;
        wchar_t* text = nullptr;
        benchmark::DoNotOptimize(reader->Deserialize(body));
        reader->GetData()->Get(2, VariableDataUnsignedLong, &a, VariableDataWideString, &text);
        // Get hands back an allocated string that the caller frees with delete[].
        delete[] text;
    }
}
BENCHMARK(TypedValueListRoundTrip);

bool EnterPrivateNetwork()
{
    // unshare needs the privilege a root run has. Without it the function reports failure and the
    // machine's loopback is used.
    if (unshare(CLONE_NEWNET) != 0)
        return false;
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    snprintf(request.ifr_name, IFNAMSIZ, "lo");
    // A new network namespace starts with loopback down, so its flags are read and written back
    // with IFF_UP set.
    bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
    if (s >= 0)
        close(s);
    return up;
}

} // namespace

int main(int argc, char** argv)
{
    if (!EnterPrivateNetwork())
        fprintf(stderr, "no private network namespace: using the machine's loopback\n");
    // The port cache goes to a private folder of the run ($TMPDIR or here).
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : ".") + "/vx-channel-bench-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> folder(pattern.begin(), pattern.end());
    folder.push_back(0);
    if (!mkdtemp(folder.data()))
        return 1;
    // Set before the benchmarks start, so every benchmark uses the fresh folder.
    setenv("XDG_CONFIG_HOME", folder.data(), 1);
    setenv("XDG_CONFIG_DIRS", folder.data(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Removes the folder after all benchmarks have run.
    std::filesystem::remove_all(folder.data());
    return 0;
}
