// Ink strokes at scale.
//
// Rendering: a 10 000-point pen stroke drawn into a 1000 x 1000 backing store
// by the pen object (two passes: soft edge and stroke) against one
// QPainter::drawPolyline of the same points with the same inner pen.
// Target: at most 2.5 times the peer.
//
// Erasing: one sweep of the eraser across strokes of 5 000 and 20 000 points
// (every segment is looked at); four times the points must cost at most five
// times the time.

#include "drawing/VDBackingStore.h"
#include "drawing/VDGraphicsContext.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationInkbased.h"
#include "pages/AnnotationProperties.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace
{

std::vector<VDPointF> Curve(int count)
{
    std::vector<VDPointF> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
    {
        double t = 2.0 * M_PI * i / count;
        points.push_back(
            VDPointF(float(500 + 450 * std::sin(3 * t)), float(500 + 450 * std::sin(4 * t + 0.3))));
    }
    return points;
}

CComPtr<IAnnotation4Base> PenStroke(const std::vector<VDPointF>& points)
{
    CComPtr<IAnnotation4Base> pen = CreateAnnotation(AnnotationTypePen, nullptr);
    CAtlArray<VDPointF> list;
    for (const VDPointF& p : points)
        list.Add(p);
    pen->SetPoints(&list);
    CLongProp width(PropLineWidth, 6);
    pen->SetProperty(&width);
    CColorProp colour(PropColor, 0x00FF0000);
    pen->SetProperty(&colour);
    return pen;
}

void BM_PenRender(benchmark::State& state)
{
    CComPtr<IAnnotation4Base> pen = PenStroke(Curve(10000));
    VDBackingStore store(1000, 1000, true);
    for (auto _ : state)
    {
        pen->Render(store.GetGraphics(), 0, 0, 1000, 1000, 0, 1.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PenRender)->Unit(benchmark::kMillisecond);

void BM_QPainterPolyline(benchmark::State& state)
{
    std::vector<VDPointF> curve = Curve(10000);
    std::vector<QPointF> points;
    for (const VDPointF& p : curve)
        points.push_back(QPointF(p.x, p.y));
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    // The drawing context paints without antialiasing unless asked to; the
    // peer paints as it does.
    QPainter painter(&image);
    QPen pen(QColor(0, 0, 255), 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    for (auto _ : state)
    {
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QPainterPolyline)->Unit(benchmark::kMillisecond);

void BM_EraseAlongSweep(benchmark::State& state)
{
    std::vector<VDPointF> curve = Curve(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        CComPtr<IAnnotation4Base> pen = PenStroke(curve);
        state.ResumeTiming();
        RECT repaint;
        pen->EraseAlongSweep(VDPointF(480, 0), VDPointF(520, 0), VDPointF(520, 1000), VDPointF(480, 1000),
                             &repaint);
        benchmark::DoNotOptimize(repaint);
    }
}
BENCHMARK(BM_EraseAlongSweep)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
