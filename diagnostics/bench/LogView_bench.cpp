// The message log under a busy board service: the stand-in service appends
// to its log at a fixed rate (1 MB/s by default, for 60 s) while the window's
// refresh tick (read what was appended, show it in the QTextEdit message log,
// scroll, repaint) runs every 500 ms; a QPlainTextEdit is fed the same chunks
// by a second follower of the same file as the peer, with the same line
// limit as the window's log. Prints the tick times side by side and the
// process's resident memory every 60 s and at the end.
//
// With --shape noends the log grows without line ends (one endless line,
// appended by the benchmark itself): the window's follower cuts the line at
// its bound, and the peer is a plain QPlainTextEdit fed the raw bytes, at
// most 1 MB a tick as read.
//
//   diagnostics_logview_bench [--seconds 60] [--rate 1048576] [--mode both|window|peer]
//                             [--shape lines|noends]
//
// "window" and "peer" run one side alone, so the resident memory of each can
// be read on its own. Runs offscreen in a private network when it may.
#include "diagnostics/core/ServiceLogFollower.h"
#include "diagnostics/ui/DiagMainWindow.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "didir/client/tests/ClientTestSupport.h"
#include "testing/NetNamespace.h"
#include "testing/Sandbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

using namespace vxdiag;

namespace
{

struct Figures
{
    std::vector<double> ms;
    void add(double value) { ms.push_back(value); }
    std::string line(const char* name) const
    {
        if (ms.empty())
            return std::string(name) + ": no ticks";
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const double mean = std::accumulate(sorted.begin(), sorted.end(), 0.0) / double(sorted.size());
        char text[256];
        snprintf(text, sizeof text,
                 "%-30s ticks %4zu  mean %8.2f ms  median %8.2f ms  p95 %8.2f ms  max %8.2f ms", name,
                 sorted.size(), mean, sorted[sorted.size() / 2], sorted[sorted.size() * 95 / 100],
                 sorted.back());
        return text;
    }
};

long StatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

std::string Argument(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

} // namespace

int main(int argc, char** argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!getenv("VX_BINARY_DIR")) // the build folder above bench/
    {
        std::string dir = argv[0];
        dir = dir.substr(0, dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/'));
        setenv("VX_BINARY_DIR", (dir.empty() ? std::string("..") : dir + "/..").c_str(), 1);
    }
    const int seconds = std::atoi(Argument(argc, argv, "--seconds", "60").c_str());
    const long rate = std::atol(Argument(argc, argv, "--rate", "1048576").c_str());
    const std::string mode = Argument(argc, argv, "--mode", "both");
    const bool noEnds = Argument(argc, argv, "--shape", "lines") == "noends";
    const bool runWindow = mode != "peer", runPeer = mode != "window";

    std::string why;
    if (!ipctest::EnterPrivateNetwork(&why))
        fprintf(stderr, "no private network (%s): running on the host's loopback\n", why.c_str());
    vxtest::Sandbox sandbox;
    QApplication app(argc, argv);
    CVXSDKInternal::SetWaits(didirtest::ShortWaits());
    didirtest::StandIn service;

    CVXDiagnosticsQt window;
    for (QTimer* timer : window.findChildren<QTimer*>())
        timer->stop(); // the ticks are driven here
    const QString logPath = window.GetWorkbench()->GetServiceLogPath();
    if (logPath.isEmpty())
    {
        fprintf(stderr, "the stand-in named no log\n");
        return 1;
    }
    QTextEdit* windowLog = window.GetWorkbench()->GetLogView();
    if (runWindow)
        window.show();

    QPlainTextEdit peer;
    peer.setLineWrapMode(QPlainTextEdit::NoWrap);
    peer.setMaximumBlockCount(CVXDiagnosticsQt::kLogViewMaxLines);
    peer.resize(window.size());
    CServiceLogFollower peerFollower([&] { return logPath; }, [] { return true; });
    QFile rawLog(logPath);
    qint64 rawPos = 0;
    if (noEnds && (!rawLog.open(QIODevice::ReadWrite | QIODevice::Append) || !rawLog.seek(rawLog.size())))
    {
        fprintf(stderr, "cannot open the log %s\n", qPrintable(logPath));
        return 1;
    }
    rawPos = noEnds ? rawLog.size() : 0;
    // The peer of --shape noends: the raw bytes appended since the last tick,
    // at most 1 MB, as text.
    auto pollRaw = [&]
    {
        CServiceLogFollower::Chunk chunk;
        QFile reader(logPath);
        if (reader.open(QIODevice::ReadOnly) && reader.seek(rawPos))
        {
            const QByteArray bytes = reader.read(CServiceLogFollower::kMaxReadBytes);
            rawPos += bytes.size();
            chunk.text = QString::fromUtf8(bytes);
        }
        return chunk;
    };
    auto showPeer = [&](const CServiceLogFollower::Chunk& chunk)
    {
        if (chunk.clear)
            peer.clear();
        if (chunk.text.isEmpty())
            return;
        peer.appendPlainText(chunk.text);
        peer.verticalScrollBar()->setValue(peer.verticalScrollBar()->maximum());
    };
    showPeer(peerFollower.Start());
    if (runPeer)
        peer.show();
    QCoreApplication::processEvents();

    const long slice = rate / 10; // every 100 ms
    const int slices = seconds * 10;
    Figures ours, theirs;
    QElapsedTimer clock;
    clock.start();
    const long rssBefore = StatusKb("VmRSS:");
    for (int i = 1; i <= slices; ++i)
    {
        if (noEnds)
        {
            rawLog.write(QByteArray(int(slice), 'x'));
            rawLog.flush();
        }
        else
            service.Command("{\"cmd\": \"log\", \"bytes\": " + std::to_string(slice) + "}");
        if (i % 5 == 0)
        {
            auto tickWindow = [&]
            {
                QElapsedTimer t;
                t.start();
                window.updateVXDiag();
                QCoreApplication::processEvents();
                ours.add(double(t.nsecsElapsed()) / 1e6);
            };
            auto tickPeer = [&]
            {
                QElapsedTimer t;
                t.start();
                showPeer(noEnds ? pollRaw() : peerFollower.Poll());
                QCoreApplication::processEvents();
                theirs.add(double(t.nsecsElapsed()) / 1e6);
            };
            const bool windowFirst = (i / 5) % 2 == 0; // alternate, so neither always reads a warm cache
            if (windowFirst && runWindow)
                tickWindow();
            if (runPeer)
                tickPeer();
            if (!windowFirst && runWindow)
                tickWindow();
        }
        if (i % 600 == 0)
            printf("after %3d s: resident memory %ld kB (window log %d lines, peer %d lines)\n", i / 10,
                   StatusKb("VmRSS:"), windowLog->document()->blockCount(), peer.document()->blockCount());
        fflush(stdout);
        const qint64 due = qint64(i) * 100;
        const qint64 now = clock.elapsed();
        if (due > now)
            QThread::msleep(unsigned(due - now));
    }
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const qint64 logSize = QFile(logPath).size();

    printf("%s log appended at %ld bytes/s for %d s (%.1f s wall, log %lld bytes), ticks every 500 ms\n",
           noEnds ? "line-end-free" : "stand-in", rate, seconds, elapsed, static_cast<long long>(logSize));
    if (runWindow)
        printf("%s  (text %lld chars)\n", ours.line("ours: QTextEdit window tick").c_str(),
               static_cast<long long>(windowLog->document()->characterCount()));
    if (runPeer)
        printf("%s  (text %lld chars)\n", theirs.line("peer: QPlainTextEdit").c_str(),
               static_cast<long long>(peer.document()->characterCount()));
    if (runWindow && runPeer && !ours.ms.empty() && !theirs.ms.empty())
    {
        auto median = [](std::vector<double> v)
        {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double m = median(ours.ms), p = median(theirs.ms);
        printf("median ratio ours / peer: %.2f\n", p > 0 ? m / p : 0.0);
    }
    printf("resident memory: before %ld kB, after %ld kB, peak %ld kB (mode %s)\n", rssBefore,
           StatusKb("VmRSS:"), StatusKb("VmHWM:"), mode.c_str());
    return 0;
}
