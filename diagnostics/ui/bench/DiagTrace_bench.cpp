// The trace window's drawing cost: 1,000 contacts (one second of a board's
// contacts at 1,000 per second: strokes of one down and 99 moves) delivered
// through the event bridge's callbacks to a shown 1024 x 768 trace window,
// which draws into its image and repaints the touched regions, against
// painting the same marks and lines with the same pens straight into a
// QImage of the window's size.
//
// "repaint per contact": the window's events run after every contact, as at
// a real rate of one contact per millisecond; "repaint per second": once
// after the 1,000; "drawing only": with the window's updates switched off,
// the bridge and the drawing into the image without any repaint. Emptying
// the window or the image between runs is not timed. Run with
// QT_QPA_PLATFORM=offscreen (the default here).
#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/ui/DiagTrace.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "didir/client/VXSDKInternal.h"
#include "testing/BenchmarkPairs.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace vxdiag;

namespace
{

constexpr int kContacts = 1000;
constexpr int kStroke = 100;
const QSize kWindow(1024, 768);

struct Contact
{
    int x, y;
    bool down;
};

// Ten strokes of a slowly turning path over the board's 0..4096 range.
const std::vector<Contact>& Contacts()
{
    static std::vector<Contact> contacts = []
    {
        std::vector<Contact> out;
        for (int i = 0; i < kContacts; ++i)
        {
            const double t = i * 0.05;
            const int stroke = i / kStroke;
            out.push_back({int(2048 + 1500 * std::cos(t + stroke) * (0.5 + 0.05 * stroke)),
                           int(2048 + 1500 * std::sin(1.3 * t) * (0.5 + 0.04 * stroke)), i % kStroke == 0});
        }
        return out;
    }();
    return contacts;
}

struct Window
{
    Window()
    {
        m_main.reset(new QMainWindow);
        m_workbench = new CVXDiagWorkbench(m_main.get());
        m_trace = new CVXDiagTrace(m_workbench);
        m_trace->setAttribute(Qt::WA_DeleteOnClose, false);
        m_trace->resize(kWindow);
        m_trace->show();
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        delete m_trace;
        m_main.reset();
    }
    std::unique_ptr<QMainWindow> m_main;
    CVXDiagWorkbench* m_workbench = nullptr;
    CVXDiagTrace* m_trace = nullptr;
};

enum class Repaint
{
    EachContact,
    Once,
    Never, // updates switched off: the bridge and the drawing alone
};

void ThroughWindow(benchmark::State& state, Repaint repaint)
{
    Window window;
    window.m_trace->setUpdatesEnabled(repaint != Repaint::Never);
    CVXSDK2AllHandlerImp* bridge = window.m_workbench->GetEventHandler();
    for (auto _ : state)
    {
        for (const Contact& c : Contacts())
        {
            if (c.down)
                bridge->OnXYNonProjectedDown(c.x, c.y, 0, 0);
            else
                bridge->OnXYNonProjectedMove(c.x, c.y, 0, 0);
            if (repaint == Repaint::EachContact)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        window.m_trace->clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}

void BM_TraceWindowRepaintPerContact(benchmark::State& state)
{
    ThroughWindow(state, Repaint::EachContact);
}
BENCHMARK(BM_TraceWindowRepaintPerContact)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TraceWindowRepaintPerSecond(benchmark::State& state)
{
    ThroughWindow(state, Repaint::Once);
}
BENCHMARK(BM_TraceWindowRepaintPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TraceWindowNoRepaint(benchmark::State& state)
{
    ThroughWindow(state, Repaint::Never);
}
BENCHMARK(BM_TraceWindowNoRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same drawing, straight into an image: marks 24 x 32 board units with
// a 6-unit red pen, lines black and 1 unit wide, scale 0.25 x 0.1875.
void BM_QImagePainter(benchmark::State& state)
{
    QImage image(kWindow, QImage::Format_RGB32);
    const double xs = kWindow.width() / 4096.0, ys = kWindow.height() / 4096.0;
    const int halfW = int(std::ceil(6.0 / xs * 0.5)), halfH = int(std::ceil(6.0 / ys * 0.5));
    const QPen markPen(QBrush(Qt::red), std::ceil(1.0 / std::min(xs, ys)), Qt::SolidLine, Qt::SquareCap,
                       Qt::BevelJoin);
    const QPen linePen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (auto _ : state)
    {
        state.PauseTiming();
        image.fill(0xFFFFFFFFu);
        state.ResumeTiming();
        QPoint last(0, 0);
        for (const Contact& c : Contacts())
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.scale(xs, ys);
            auto mark = [&](QPoint p)
            {
                painter.setPen(markPen);
                painter.drawRect(QRectF(p.x() - halfW, p.y() - halfH, 2 * halfW, 2 * halfH));
            };
            if (!c.down)
            {
                painter.setPen(linePen);
                painter.drawLine(QPointF(last), QPointF(c.x, c.y));
                mark(last);
            }
            mark(QPoint(c.x, c.y));
            last = QPoint(c.x, c.y);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_QImagePainter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // No board service runs: requests give up at once.
    VXSDKWaits waits = CVXSDKInternal::GetWaits();
    waits.RequestTimeoutMs = 10;
    waits.DiscoveryTimeoutMs = 10;
    CVXSDKInternal::SetWaits(waits);
    QApplication app(argc, argv);
    VxBenchmarkPairs::Run(&argc, argv, 5,
                          "input: 1,000 contacts (10 strokes of 100) through the event bridge into a shown "
                          "1024 x 768 trace window, against painting them into a QImage",
                          {{"repaint per contact", "BM_TraceWindowRepaintPerContact", "BM_QImagePainter"},
                           {"repaint per second", "BM_TraceWindowRepaintPerSecond", "BM_QImagePainter"},
                           {"drawing only, no repaint", "BM_TraceWindowNoRepaint", "BM_QImagePainter"}});
    return 0;
}
