// Incoming throughput of the board-service client against the IPC library's
// own: the stand-in service floods the same bodies to
//  - a bare IPC connected object that only counts what arrives (raw IPC),
//  - the client, whose general handler defers to ProcessMessages as the
//    diagnostics program's does, for id 13 (passed on unconverted) and
//    id 10 (converted to the primary window's coordinates through X).
// Run as root (a private network namespace of its own) and, for id 10,
// under an X server:  xvfb-run -a build/bench/didir_client_bench [count]
#include "didir/client/VXSDKEventHandlers.h"
#include "didir/client/VXSDKInternal.h"
#include "didir/protocol/DidirMessageIds.h"
#include "ipc/tests/IpcTestSupport.h"
#include "ipc/tests/PeerProcess.h"
#include "testing/NetNamespace.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace ipc;
using Clock = std::chrono::steady_clock;

// Each figure is the best of this many runs (the machine is shared).
constexpr int Runs = 3;

namespace
{
std::string StandInPath(const char* argv0)
{
    std::string self = argv0;
    const size_t slash = self.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/../tools/didir-standin/didir-standin";
}

// Stands for the raw IPC side: it does no work per body beyond one counter increment, so its rate
// is the library's own ceiling.
class CCounter : public CConnectedObjectBase
{
public:
    // Runs on the IPC library's thread while main polls the total, hence the atomic; relaxed order
    // suffices because only the count itself is read.
    void OnIncomingData(MessageBufferIntf*) override { m_count.fetch_add(1, std::memory_order_relaxed); }
    void OnConnected() override
    {
        // Registers once connected; main waits for the service's "registered" line before the
        // first flood.
        CObjectPtr<CRegistrationMessage> registration;
        CRegistrationMessage::Create(registration, 3);
        SendMessage(registration);
    }
    std::atomic<long> m_count{0};
};

class CCountingHandler : public CVXSDK2EventHandler
{
public:
    // Keeps the last x so the printout shows what the incoming x of 500 became after conversion.
    void OnXYMove(int x, int, int, int) override
    {
        ++m_count;
        m_lastX = x;
    }
    void OnXYNonProjectedMove(int, int, int, int) override { ++m_count; }
    // Returning true defers every message to ProcessMessages, so dispatch is done, and timed, on
    // main's thread.
    bool OnMessageReceived() override { return true; }
    long m_count = 0;
    int m_lastX = 0;
};

// Every flooded body carries the same five integers, so the runs differ only in how the body is
// handled.
bool Flood(ipctest::PeerProcess& service, int id, long count)
{
    char command[160];
    snprintf(command, sizeof command,
             "{\"cmd\": \"flood\", \"id\": %d, \"count\": %ld, \"ints\": [500, 300, 7, 8, 2]}", id, count);
    return service.WriteLine(command);
}

// Messages per second: 200000 bodies in 0.5 s give 400000.
double Rate(long count, Clock::duration took)
{
    return double(count) / std::chrono::duration<double>(took).count();
}
} // namespace

int main(int argc, char** argv)
{
    const long count = argc > 1 ? atol(argv[1]) : 200000;
    std::string why;
    if (!ipctest::EnterPrivateNetwork(&why))
    {
        fprintf(stderr, "needs a private network namespace: %s\n", why.c_str());
        return 1;
    }
    // With SIGPIPE ignored, a write to a service that has gone fails with an error instead of
    // ending this process.
    signal(SIGPIPE, SIG_IGN);
    ipctest::PeerProcess service({StandInPath(argv[0])}, true);
    const std::string listening = service.WaitFor("listening", 10000);
    // The port is read from the "listening" line; a missing line or field leaves 0, which stops
    // the run.
    const long port = ipctest::JsonInt(listening, "port", 0);
    if (port <= 0)
    {
        fprintf(stderr, "the stand-in did not start (%s)\n", StandInPath(argv[0]).c_str());
        return 1;
    }

    // Raw IPC: the same bodies to a counting connected object.
    double raw = 0;
    {
        CConnectionManager manager;
        CObjectPtr<CCounter> counter(new CCounter);
        if (!manager.ConnectClientObject(counter, "127.0.0.1", uint16_t(port), DidirServiceId, true))
            return 1;
        service.WaitFor("registered", 5000);
        for (int run = 0; run < Runs; ++run)
        {
            counter->m_count.store(0);
            const auto start = Clock::now();
            Flood(service, DidirMsgContactNonProjected, count);
            // Polls every 200 microseconds; the timed span runs from the flood command to the last
            // counted body.
            while (counter->m_count.load() < count)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            raw = std::max(raw, Rate(count, Clock::now() - start));
        }
        manager.DisconnectClientObject(counter);
        // Waiting for "closed" keeps the raw connection's teardown out of the client's first run.
        service.WaitFor("closed", 5000);
    }

    // The client, drained on this thread as the GUI thread does.
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    if (display)
    {
        XSetWindowAttributes attributes{};
        // Override-redirect keeps a window manager from moving or reparenting the window, so its
        // position stays the one it was created with.
        attributes.override_redirect = True;
        window = XCreateWindow(display, DefaultRootWindow(display), 100, 50, 300, 200, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(display, window);
        // XSync makes sure the server has created and mapped the window before the client looks up
        // its position.
        XSync(display, False);
    }
    double rate13 = 0, rate10 = 0, drain13 = 0, drain10 = 0;
    int lastX = 0;
    {
        CCountingHandler handler;
        CVXSDKInternal client(DidirClientId);
        client.SetEventHandler(&handler);
        if (!client.IsConnected())
            return 1;
        if (window)
            client.AttachWindow(CVXTraceRequest(window), true);
        for (int id : {int(DidirMsgContactNonProjected), int(DidirMsgContactProjected)})
        {
            // Without an X window id 10 is skipped, leaving rate10 and drain10 at 0.
            if (id == DidirMsgContactProjected && !window)
                break;
            for (int run = 0; run < Runs; ++run)
            {
                handler.m_count = 0;
                const auto start = Clock::now();
                Flood(service, id, count);
                while (handler.m_count < count)
                    if (client.ProcessMessages(-1) == 0 && handler.m_count < count)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                double& best = id == DidirMsgContactProjected ? rate10 : rate13;
                best = std::max(best, Rate(count, Clock::now() - start));
            }
            // Dispatch alone: everything queued first, then one drain.
            for (int run = 0; run < Runs; ++run)
            {
                handler.m_count = 0;
                Flood(service, id, count);
                // Because the handler defers, bodies pile up in the client's queue; timing starts
                // only once all of them are queued.
                while (client.GetQueuedCount() < size_t(count))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const auto start = Clock::now();
                client.ProcessMessages(-1);
                double& best = id == DidirMsgContactProjected ? drain10 : drain13;
                best = std::max(best, Rate(count, Clock::now() - start));
            }
        }
        // Copied out before the handler and the client leave scope at the end of the block.
        lastX = handler.m_lastX;
    }
    printf("bodies per run: %ld (id 13 and id 10, 5 integers each), best of %d runs\n", count, Runs);
    printf("raw IPC async (counting object):     %12.0f msg/s\n", raw);
    printf("client id 13 via ProcessMessages:    %12.0f msg/s  (%.2fx raw)\n", rate13, rate13 / raw);
    if (window)
        printf("client id 10 (X conversion):         %12.0f msg/s  (%.2fx id 13; x 500 -> %d)\n", rate10,
               rate10 / rate13, lastX);
    printf("ProcessMessages alone, id 13:        %12.0f msg/s\n", drain13);
    if (window)
        printf("ProcessMessages alone, id 10:        %12.0f msg/s  (%.2fx id 13)\n", drain10,
               drain10 / drain13);
    else
        printf("client id 10: no X display, not measured\n");
    if (display)
    {
        // The window is destroyed only after the client's block has ended.
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    service.WriteLine("{\"cmd\": \"quit\"}");
    return 0;
}
