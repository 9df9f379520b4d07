// Board-settings requests of the client beside the IPC library doing the
// same work alone, on loopback against the stand-in service:
//  - GetDidirSetting round trips against raw SendAndWait of the same request
//    body on a bare IPC connected object;
//  - message 15 for 32 boards of 80 points (edit the cached list, copy it,
//    build the message and send it) against serialising the same list alone.
// Run as root (a private network namespace of its own):
//   build/bench/didir_settings_bench [round trips]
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

using namespace ipc;
using Clock = std::chrono::steady_clock;

constexpr int Runs = 3; // best of, the machine is shared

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

template <class F> double Best(long count, F&& work)
{
    double best = 1e30;
    for (int run = 0; run < Runs; ++run)
    {
        const auto start = Clock::now();
        for (long i = 0; i < count; ++i)
            work();
        best = std::min(best, Seconds(Clock::now() - start) / double(count));
    }
    return best;
}
} // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? atol(argv[1]) : 5000;
    std::string why;
    if (!ipctest::EnterPrivateNetwork(&why))
    {
        fprintf(stderr, "needs a private network namespace: %s\n", why.c_str());
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    ipctest::PeerProcess service({StandInPath(argv[0])}, true);
    const long port = ipctest::JsonInt(service.WaitFor("listening", 10000), "port", 0);
    if (port <= 0)
        return 1;
    std::string boards = "{\"cmd\": \"boards\", \"boards\": [";
    for (int i = 1; i <= 32; ++i)
        boards += (i > 1 ? ", " : "") + std::string("{\"id\": ") + std::to_string(i) + ", \"state\": 0}";
    service.WriteLine(boards + "]}");
    service.WriteLine("{\"cmd\": \"reply\", \"id\": 230, \"ints\": [19200]}");
    // The service logs every message: read its output all along so it never
    // blocks on a full pipe.
    std::atomic<bool> stop{false};
    std::atomic<bool> registered{false};
    std::thread drain(
        [&]
        {
            std::string line;
            while (!stop.load())
                if (service.ReadLine(line, 50) && line.find("registered") != std::string::npos)
                    registered.store(true);
        });

    // Raw IPC round trips.
    double raw = 0;
    {
        CConnectionManager manager;
        CObjectPtr<CBare> bare(new CBare);
        if (!manager.ConnectClientObject(bare, "127.0.0.1", uint16_t(port), DidirServiceId, true))
        {
            stop.store(true);
            drain.join();
            return 1;
        }
        for (int i = 0; i < 500 && !registered.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        raw = Best(count,
                   [&]
                   {
                       CObjectPtr<CVariableIntRequestMessage> request;
                       CVariableIntRequestMessage::Create(request, 230, 231, 2, 31, 2);
                       CObjectPtr<MessageBufferIntf> reply;
                       bare->SendAndWait(request, reply, 10000);
                   });
        manager.DisconnectClientObject(bare);
    }

    double client = 0, edit = 0, serialise = 0;
    int value = 0;
    {
        CVXSDK2 sdk(true);
        CVXSDK2DidirSettings settings(&sdk);
        if (!sdk.GetInternal()->IsConnected() || sdk.GetDidirCount() != 32)
        {
            stop.store(true);
            drain.join();
            return 1;
        }
        client = Best(count, [&] { value = settings.GetDidirSetting(31, 2); });

        // 80 points in every cached record, then message 15 per setter call.
        std::vector<int> points(4 * 80, 3);
        for (int b = 1; b <= 32; ++b)
            settings.SetOrientPoints(b, 8, 10, points.data());
        const long lists = count / 5 + 1;
        int n = 0;
        edit = Best(lists, [&] { settings.SetDidirValue9(1 + (n++ % 32), n); });
        const CVXDidirRecordList list = sdk.GetInternal()->GetDidirList();
        serialise = Best(lists,
                         [&]
                         {
                             CObjectPtr<CDidirSettingsMessage> message;
                             CDidirSettingsMessage::Create(message, DidirMsgDidirList, &list);
                             CObjectPtr<MessageBufferIntf> body;
                             message->Serialize(body);
                         });
    }
    printf("round trips per run: %ld, best of %d runs\n", count, Runs);
    printf("raw IPC SendAndWait (230 -> 231):       %9.1f us\n", raw * 1e6);
    printf("GetDidirSetting (reply %d):          %9.1f us  (%.2fx raw)\n", value, client * 1e6, client / raw);
    printf("IPC serialisation of 32 x 80 points:    %9.1f us\n", serialise * 1e6);
    printf("setter: edit, copy, build, send 15:     %9.1f us  (%.2fx serialisation)\n", edit * 1e6,
           edit / serialise);
    service.WriteLine("{\"cmd\": \"quit\"}");
    stop.store(true);
    drain.join();
    return 0;
}
