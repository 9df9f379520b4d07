// A long ink stroke drawn zoomed far in: the drawing context's clip culling
// against a plain QPainter::drawPolyline of the same points.
//
// 100 000 points of a page-sized curve, zoom 50, a 1000 x 1000 view onto
// a stretch of the stroke. Before timing, both renderings are compared pixel
// by pixel and the number of differing pixels is reported.

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDMatrix.h"
#include "drawing/VDPen.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

const int kPoints = 100000;
const int kView = 1000;
const float kZoom = 50.0f;
const float kPenWidth = 0.12f; // page units: 6 pixels at this zoom

const std::vector<VDPointF>& Stroke()
{
    static const std::vector<VDPointF> points = []
    {
        std::vector<VDPointF> pts;
        pts.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i)
        {
            const double t = 2.0 * M_PI * i / kPoints;
            pts.push_back(VDPointF(float(500 + 480 * std::sin(3 * t) + 3 * std::sin(97 * t)),
                                   float(500 + 480 * std::sin(4 * t + 0.3) + 3 * std::cos(89 * t))));
        }
        return pts;
    }();
    return points;
}

// Page to view: the view is centred on a point of the stroke.
QTransform ViewTransform()
{
    const VDPointF centre = Stroke()[kPoints / 7];
    QTransform t;
    t.scale(kZoom, kZoom);
    t.translate(-(centre.x - kView / (2.0 * kZoom)), -(centre.y - kView / (2.0 * kZoom)));
    return t;
}

void DrawCulled(QImage& target)
{
    VDGraphicsContext context(static_cast<QPaintDevice*>(&target));
    context.SetSmoothingMode(4);
    context.SetClip(VDRectF(0, 0, kView + 1, kView + 1)); // as a backing store does
    CVDMatrix matrix;
    matrix.SetQMatrix(ViewTransform());
    context.SetTransform(&matrix);
    VDPen pen(VDColor(0xFF202080), kPenWidth);
    context.DrawLines(&pen, Stroke().data(), int(Stroke().size()));
}

void DrawPlain(QImage& target)
{
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setWorldTransform(ViewTransform());
    VDPen pen(VDColor(0xFF202080), kPenWidth);
    painter.setPen(pen.GetQPen());
    std::vector<QPointF> pts(Stroke().size());
    ToQPointFArray(Stroke().data(), int(Stroke().size()), pts.data());
    painter.drawPolyline(pts.data(), int(pts.size()));
}

QImage NewView()
{
    QImage image(kView, kView, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    return image;
}

void CompareOnce()
{
    QImage culled = NewView(), plain = NewView();
    DrawCulled(culled);
    DrawPlain(plain);
    long differing = 0, ink = 0;
    for (int y = 0; y < kView; ++y)
        for (int x = 0; x < kView; ++x)
        {
            differing += culled.pixel(x, y) != plain.pixel(x, y);
            ink += qAlpha(plain.pixel(x, y)) != 0;
        }
    std::fprintf(stderr, "pixels with ink: %ld, pixels that differ: %ld\n", ink, differing);
}

void BM_CulledDrawLines(benchmark::State& state)
{
    QImage image = NewView();
    for (auto _ : state)
    {
        image.fill(0);
        DrawCulled(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CulledDrawLines)->Unit(benchmark::kMillisecond);

void BM_PlainDrawPolyline(benchmark::State& state)
{
    QImage image = NewView();
    for (auto _ : state)
    {
        image.fill(0);
        DrawPlain(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PlainDrawPolyline)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CompareOnce();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
