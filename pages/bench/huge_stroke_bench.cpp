// One pen stroke of 1,000,000 points (a spiral about 11,000 pixels long with
// sub-pixel jitter, so far more points than pixels along it) drawn into a
// 1024 x 1024 image at zoom 1:
//   Reduced: the pen object's Render, which draws a reduction within half a
//            device pixel of the full path
//   Full:    the same Render with every point drawn (each polyline the object
//            draws is replaced by the full stroke, same pens)
// Target: the reduced drawing under 2 s.
#include "drawing/VDGraphicsContext.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationInkbased.h"
#include "pages/AnnotationProperties.h"
#include "pages/tests/support/DenseSpiral.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <vector>

namespace
{

const size_t StrokePoints = 1000000;

const std::vector<VDPointF>& Spiral()
{
    static const std::vector<VDPointF> points = pagestest::DenseSpiral(StrokePoints, 512, 512, 20, 450);
    return points;
}

CComPtr<IAnnotation4Base> Stroke()
{
    CComPtr<IAnnotation4Base> stroke = CreateAnnotation(AnnotationTypePen, nullptr);
    CAtlArray<VDPointF> list;
    for (const VDPointF& p : Spiral())
        list.Add(p);
    stroke->SetPoints(&list);
    CLongProp width(PropLineWidth, 4);
    stroke->SetProperty(&width);
    return stroke;
}

class FullPathContext : public VDGraphicsContext
{
public:
    explicit FullPathContext(QImage* image) : VDGraphicsContext(image) {}
    HRESULT DrawLines(const VDPen* pen, const VDPointF*, int) override
    {
        return VDGraphicsContext::DrawLines(pen, Spiral().data(), int(Spiral().size()));
    }
};

template <class Context> void Draw(benchmark::State& state)
{
    CComPtr<IAnnotation4Base> stroke = Stroke();
    QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        image.fill(Qt::white);
        Context context(&image);
        stroke->Render(&context, 0, 0, 1024, 1024, 0, 1.0f);
    }
    benchmark::DoNotOptimize(image.bits());
}

void BM_HugeStrokeReduced(benchmark::State& state)
{
    Draw<VDGraphicsContext>(state);
}
BENCHMARK(BM_HugeStrokeReduced)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HugeStrokeFull(benchmark::State& state)
{
    Draw<FullPathContext>(state);
}
BENCHMARK(BM_HugeStrokeFull)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
