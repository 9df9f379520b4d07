// A long ink stroke drawn zoomed far in: the drawing context's clip culling
// against plain QPainter behind the simplest bounding-box cull (the fair
// peer), and against a plain QPainter::drawPolyline of every point (no cull).
//
// 100 000 points of a page-sized curve, zoom 50, a 1000 x 1000 view onto
// a stretch of the stroke. Before timing, the three renderings are compared
// pixel by pixel; the program stops when ours differs from either.
//
// Run: taskset -c 0,1 build/bench/drawing_polyline_bench

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDMatrix.h"
#include "drawing/VDPen.h"
#include "testing/BenchmarkPairs.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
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

// The peer a QPainter user writes in front of drawPolyline: segments whose
// bounding box misses the view, grown by the pen's reach, are left out; the
// others are drawn as polylines of consecutive segments.
void DrawBoxCulled(QImage& target)
{
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QTransform transform = ViewTransform();
    painter.setWorldTransform(transform);
    VDPen pen(VDColor(0xFF202080), kPenWidth);
    const QPen qpen = pen.GetQPen();
    painter.setPen(qpen);
    const qreal reach = std::max(qpen.widthF() / 2, qpen.miterLimit() * qpen.widthF()) + 1 / kZoom;
    const QRectF view =
        transform.inverted().mapRect(QRectF(target.rect())).adjusted(-reach, -reach, reach, reach);
    const std::vector<VDPointF>& stroke = Stroke();
    std::vector<QPointF> run;
    for (size_t i = 1; i < stroke.size(); ++i)
    {
        const QPointF a = stroke[i - 1].ToQPointF(), b = stroke[i].ToQPointF();
        if (std::max(a.x(), b.x()) >= view.left() && std::min(a.x(), b.x()) <= view.right() &&
            std::max(a.y(), b.y()) >= view.top() && std::min(a.y(), b.y()) <= view.bottom())
        {
            if (run.empty())
                run.push_back(a);
            run.push_back(b);
        }
        else if (!run.empty())
        {
            painter.drawPolyline(run.data(), int(run.size()));
            run.clear();
        }
    }
    if (!run.empty())
        painter.drawPolyline(run.data(), int(run.size()));
}

QImage NewView()
{
    QImage image(kView, kView, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    return image;
}

long CountDiffering(const QImage& a, const QImage& b)
{
    long differing = 0;
    for (int y = 0; y < kView; ++y)
        for (int x = 0; x < kView; ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// True when ours gives exactly the pixels of both peers.
bool CompareOnce()
{
    QImage ours = NewView(), boxCulled = NewView(), plain = NewView();
    DrawCulled(ours);
    DrawBoxCulled(boxCulled);
    DrawPlain(plain);
    long ink = 0;
    for (int y = 0; y < kView; ++y)
        for (int x = 0; x < kView; ++x)
            ink += qAlpha(plain.pixel(x, y)) != 0;
    const long againstBox = CountDiffering(ours, boxCulled), againstPlain = CountDiffering(ours, plain);
    std::fprintf(stderr, "pixels with ink: %ld; pixels that differ from ours: box-culled %ld, plain %ld\n",
                 ink, againstBox, againstPlain);
    return againstBox == 0 && againstPlain == 0;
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

void BM_BoxCulledDrawPolyline(benchmark::State& state)
{
    QImage image = NewView();
    for (auto _ : state)
    {
        image.fill(0);
        DrawBoxCulled(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BoxCulledDrawPolyline)->Unit(benchmark::kMillisecond);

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
    if (!CompareOnce())
    {
        std::fprintf(stderr, "the renderings differ\n");
        return 1;
    }
    char input[200];
    std::snprintf(
        input, sizeof input,
        "input: one stroke of %d points over a 1000 x 1000 page unit curve, pen %.2f units, zoom %.0f, "
        "%d x %d ARGB32 view, antialiased",
        kPoints, double(kPenWidth), double(kZoom), kView, kView);
    VxBenchmarkPairs::Run(&argc, argv, 5, input,
                          {{"culled stroke vs box cull", "BM_CulledDrawLines", "BM_BoxCulledDrawPolyline"},
                           {"culled stroke vs no cull", "BM_CulledDrawLines", "BM_PlainDrawPolyline"}});
    return 0;
}
