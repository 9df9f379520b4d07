// An ordinary licence (a heading, 40 paragraphs, a list; 6 KiB) reaching a
// window: today's in-process path (the markup rebuilt, then laid out at 400
// pixels and painted) against the path with the child (the same, after the
// child VeltraMarkupLayout beside this program laid it out and painted it
// under its limits at the narrowest width). The child's peak memory is
// measured apart: /usr/bin/time -v on the child itself.
// Ordinary licences of 250 KiB to 1 MiB (headings, paragraphs, lists, a
// table) through the same entry at the narrowest width of the installer's
// licence view: the time until the window has them, and how many of the runs
// showed them rich (the label).
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/drawing_markup_layout_child_bench
#include "drawing/SafeTextDocument.h"
#include "testing/BenchmarkPairs.h"
#include "testing/EndlessMarkup.h"
#include "testing/OrdinaryLicence.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace
{

QString Licence()
{
    return QStringLiteral("<h1>Licence of the lesson collection</h1>") +
           QStringLiteral("<p>The licensee may use the pages of this collection in <b>lessons</b> and "
                          "share them with the pupils of the class, but not sell them.</p>")
               .repeated(40) +
           QStringLiteral("<ul><li>lessons</li><li>homework</li><li>school events</li></ul>");
}

void Show(CSafeTextDocument& document, QImage& canvas)
{
    document.setTextWidth(400);
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    QPainter painter(&canvas);
    document.drawContents(&painter);
}

// Numbers that make each licence new to the run's child.
int fresh = 0;

void BM_InProcess(benchmark::State& state)
{
    const QString licence = Licence();
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        CSafeTextDocument document;
        document.setHtml(*CSafeTextDocument::BoundedMarkup(licence));
        Show(document, canvas);
    }
}
BENCHMARK(BM_InProcess)->Unit(benchmark::kMillisecond);

void BM_WithTheChild(benchmark::State& state)
{
    const QString licence = Licence();
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        // A licence the run's child has not seen: one number changed.
        CSafeTextDocument document;
        if (!document.SetOutsideHtml(licence + QString::number(++fresh), 100))
            state.SkipWithError("the child did not lay the licence out");
        Show(document, canvas);
    }
}
BENCHMARK(BM_WithTheChild)->Unit(benchmark::kMillisecond);

// Ordinary long licences through the child at 240 pixels (about the
// narrowest text width of the licence view), each run a licence it has not
// seen; the label counts the runs that stayed rich.
void BM_LongLicenceThroughTheChild(benchmark::State& state)
{
    const QString licence = vxtest::OrdinaryLicence(std::size_t(state.range(0)) << 10);
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    int runs = 0, rich = 0;
    for (auto _ : state)
    {
        CSafeTextDocument document;
        rich += document.SetOutsideHtml(licence + QString::number(++fresh), 240) ? 1 : 0;
        ++runs;
        Show(document, canvas);
    }
    state.SetLabel(std::to_string(state.range(0)) + " KiB rich in " + std::to_string(rich) + " of " +
                   std::to_string(runs));
}
BENCHMARK(BM_LongLicenceThroughTheChild)
    ->Arg(250)
    ->Arg(450)
    ->Arg(650)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Markup within the bounds whose layout never ends, through the same entry:
// the time until the window has its text (the plain text, once the child is
// stopped at its processor-time limit).
void BM_EndlessThroughTheChild(benchmark::State& state)
{
    const vxtest::EndlessMarkup markup = vxtest::EndlessMarkups().at(std::size_t(state.range(0)));
    state.SetLabel(markup.name);
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        CSafeTextDocument document;
        if (document.SetOutsideHtml(markup.text, 100))
            state.SkipWithError("the child laid out markup that never ends");
        Show(document, canvas);
    }
}
BENCHMARK(BM_EndlessThroughTheChild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VxBenchmarkPairs::Run(&argc, argv, 5, "input: an ordinary licence of 6 KiB, shown at 400 pixels",
                          {{"with the child / in process", "BM_WithTheChild", "BM_InProcess"}});
    return 0;
}
