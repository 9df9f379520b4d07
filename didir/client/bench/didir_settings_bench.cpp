// Board-settings requests of the client beside the IPC library doing the
// same work alone, on loopback against the stand-in service (started with
// --quiet: its per-message log lines are not part of either side's work):
//  - GetDidirSetting round trips against raw SendAndWait of the same request
//    body on a bare IPC connected object;
//  - message 15 for 32 boards of 80 points (edit the cached list, build the
//    message and send it) against the IPC library building the message of
//    the same list and sending it once over the same connection to the same
//    receiver. Serialising alone is shown for reference.
// Runs alternate between the two sides; the figures are medians over the
// runs and the ratio the median of the side-by-side runs' ratios (the
// machine is shared). Asynchronous sends are timed in batches with
// an untimed drain after each, so the backlog stays far below the
// per-connection limit.
// Run as root (a private network namespace of its own):
//   build/bench/didir_settings_bench [round trips per run] [runs]
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKInternal.h"
#include "didir/protocol/DidirMessageIds.h"
#include "didir/protocol/DidirRecordMessages.h"
#include "ipc/tests/IpcTestSupport.h"
#include "ipc/tests/PeerProcess.h"
#include "testing/NetNamespace.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace ipc;
using Clock = std::chrono::steady_clock;

namespace
{
std::string StandInPath(const char* argv0)
{
    std::string self = argv0;
    const size_t slash = self.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/../tools/didir-standin/didir-standin";
}

class CBare : public CConnectedObjectBase
{
public:
    void OnConnected() override
    {
        CObjectPtr<CRegistrationMessage> registration;
        CRegistrationMessage::Create(registration, 3);
        SendMessage(registration);
    }
    void OnIncomingData(MessageBufferIntf*) override {}
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Seconds per call of `work` over `count` calls.
template <class F> double PerCall(long count, F&& work)
{
    const auto start = Clock::now();
    for (long i = 0; i < count; ++i)
        work();
    return Seconds(Clock::now() - start) / double(count);
}

// Seconds per call of an asynchronous send, timed in batches; `drain` runs
// untimed after each batch and returns once the receiver has everything.
template <class F, class D> double PerSend(long count, F&& send, D&& drain)
{
    constexpr long Batch = 20; // about 1 MB of message 15 in flight at most
    Clock::duration timed{};
    for (long done = 0; done < count; done += Batch)
    {
        const long n = std::min(Batch, count - done);
        const auto start = Clock::now();
        for (long i = 0; i < n; ++i)
            send();
        timed += Clock::now() - start;
        drain();
    }
    return Seconds(timed) / double(count);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median of the ratios of runs taken side by side (load that drifts
// during the run cancels out).
double PairedRatio(const std::vector<double>& ours, const std::vector<double>& peer)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < peer.size(); ++i)
        ratios.push_back(ours[i] / peer[i]);
    return Median(ratios);
}

double Min(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}
} // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? atol(argv[1]) : 5000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 15;
    std::string why;
    if (!ipctest::EnterPrivateNetwork(&why))
    {
        fprintf(stderr, "needs a private network namespace: %s\n", why.c_str());
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    ipctest::PeerProcess service({StandInPath(argv[0]), "--quiet"}, true);
    const long port = ipctest::JsonInt(service.WaitFor("listening", 10000), "port", 0);
    if (port <= 0)
        return 1;
    std::string boards = "{\"cmd\": \"boards\", \"boards\": [";
    for (int i = 1; i <= 32; ++i)
        boards += (i > 1 ? ", " : "") + std::string("{\"id\": ") + std::to_string(i) + ", \"state\": 0}";
    service.WriteLine(boards + "]}");
    service.WriteLine("{\"cmd\": \"reply\", \"id\": 230, \"ints\": [19200]}");
    // Read the service's output all along so it never blocks on a full pipe.
    std::atomic<bool> stop{false};
    std::atomic<int> registered{0};
    std::thread drainOutput(
        [&]
        {
            std::string line;
            while (!stop.load())
                if (service.ReadLine(line, 50) && line.find("\"registered\"") != std::string::npos)
                    ++registered;
        });
    auto fail = [&](const char* what)
    {
        fprintf(stderr, "%s\n", what);
        stop.store(true);
        drainOutput.join();
        return 1;
    };

    CConnectionManager manager;
    CObjectPtr<CBare> bare(new CBare);
    if (!manager.ConnectClientObject(bare, "127.0.0.1", uint16_t(port), DidirServiceId, true))
        return fail("bare connection failed");
    for (int i = 0; i < 500 && registered.load() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    CVXSDK2 sdk(true);
    CVXSDK2DidirSettings settings(&sdk);
    if (!sdk.GetInternal()->IsConnected() || sdk.GetDidirCount() != 32)
        return fail("client connection failed");

    // Round trips, the two sides alternating run by run.
    std::vector<double> raw, client;
    int value = 0;
    for (int run = 0; run < runs; ++run)
    {
        raw.push_back(PerCall(count,
                              [&]
                              {
                                  CObjectPtr<CVariableIntRequestMessage> request;
                                  CVariableIntRequestMessage::Create(request, 230, 231, 2, 31, 2);
                                  CObjectPtr<MessageBufferIntf> reply;
                                  bare->SendAndWait(request, reply, 10000);
                              }));
        client.push_back(PerCall(count, [&] { value = settings.GetDidirSetting(31, 2); }));
    }

    // 80 points in every cached record, then message 15 per setter call.
    std::vector<int> points(4 * 80, 3);
    for (int b = 1; b <= 32; ++b)
        settings.SetOrientPoints(b, 8, 10, points.data());
    const long lists = count / 5 + 1;
    // The service handles a connection's bodies in order: once a request
    // sent behind the batch is answered, the batch has arrived.
    auto drain = [&] { settings.GetDidirSetting(31, 2); };
    const CVXDidirRecordList list = sdk.GetInternal()->GetDidirList();
    std::vector<double> edit, peer, serialise;
    int n = 0;
    for (int run = 0; run < runs; ++run)
    {
        edit.push_back(PerSend(
            lists, [&] { settings.SetDidirValue9(1 + (n % 32), n), ++n; }, drain));
        peer.push_back(PerSend(
            lists,
            [&]
            {
                CObjectPtr<CDidirSettingsMessage> message;
                CDidirSettingsMessage::Create(message, DidirMsgDidirList, &list);
                sdk.GetInternal()->SendMessage(message);
            },
            drain));
        serialise.push_back(PerCall(lists,
                                    [&]
                                    {
                                        CObjectPtr<CDidirSettingsMessage> message;
                                        CDidirSettingsMessage::Create(message, DidirMsgDidirList, &list);
                                        CObjectPtr<MessageBufferIntf> body;
                                        message->Serialize(body);
                                    }));
    }
    if (!sdk.GetInternal()->IsConnected() || settings.GetDidirSetting(31, 2) != 19200)
        return fail("the connection was lost during the run");

    const double mRaw = Median(raw), mClient = Median(client);
    const double mEdit = Median(edit), mPeer = Median(peer), mSer = Median(serialise);
    printf("%d runs, %ld round trips and %ld lists per run; median (best)\n", runs, count, lists);
    printf("raw IPC SendAndWait (230 -> 231):        %8.1f us (%7.1f)\n", mRaw * 1e6, Min(raw) * 1e6);
    printf("GetDidirSetting (reply %d):           %8.1f us (%7.1f)  %.2fx raw\n", value, mClient * 1e6,
           Min(client) * 1e6, PairedRatio(client, raw));
    printf("IPC build + send of 15, 32 x 80 points:  %8.1f us (%7.1f)\n", mPeer * 1e6, Min(peer) * 1e6);
    printf("setter: edit, build, send 15:            %8.1f us (%7.1f)  %.2fx IPC build + send\n", mEdit * 1e6,
           Min(edit) * 1e6, PairedRatio(edit, peer));
    printf("(IPC serialisation of the list alone:    %8.1f us (%7.1f)  setter %.2fx)\n", mSer * 1e6,
           Min(serialise) * 1e6, PairedRatio(edit, serialise));
    manager.DisconnectClientObject(bare);
    service.WriteLine("{\"cmd\": \"quit\"}");
    stop.store(true);
    drainOutput.join();
    return 0;
}
