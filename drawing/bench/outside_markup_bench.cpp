// Laying out (and painting) markup from outside through CSafeTextDocument:
// tables nested 20 deep (refused by the scan and laid out as their plain
// text) against a plain paragraph of the same words; beside them tables
// nested 8 deep (the bound, laid out as rich text), markup whose lengths and
// counts are clamped (an image 4,194,304 pixels wide, a colspan of a million
// over 100 rows, 40,000 cells in one row) and the slowest accepted input the
// fuzzer of this markup has found (the seed slowest_accepted.html), each
// against the plain paragraph; for the cost the bound avoids, tables nested
// 12 deep laid out by Qt without the scan (each further level doubles it: 20
// levels take 256 times as long).
//
// Run: QT_QPA_PLATFORM=offscreen taskset -c 2 build/bench/drawing_outside_markup_bench
#include "drawing/SafeTextDocument.h"
#include "testing/BenchmarkPairs.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace
{

const QString kWords = QStringLiteral("The licence of this collection of lesson pages");

QString Tables(int depth)
{
    return QStringLiteral("<table><tr><td>").repeated(depth) + kWords +
           QStringLiteral("</td></tr></table>").repeated(depth);
}

// Sets the markup as outside text, lays it out at 400 pixels and paints its
// first 400 by 300 pixels.
void LayOut(benchmark::State& state, const QString& markup)
{
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        CSafeTextDocument document;
        document.SetOutsideHtml(markup);
        document.setTextWidth(400);
        benchmark::DoNotOptimize(document.documentLayout()->documentSize());
        QPainter painter(&canvas);
        document.drawContents(&painter);
    }
}

void BM_ImageWideAfterText(benchmark::State& state)
{
    LayOut(state, QStringLiteral("c<img width=4194304>") + kWords);
}
BENCHMARK(BM_ImageWideAfterText)->Unit(benchmark::kMicrosecond);

void BM_ColspanOverRows(benchmark::State& state)
{
    LayOut(state, QStringLiteral("<table><tr><td colspan=1000000>") + kWords +
                      QStringLiteral("<tr><td>row").repeated(100));
}
BENCHMARK(BM_ColspanOverRows)->Unit(benchmark::kMicrosecond);

void BM_CellsInOneRow(benchmark::State& state)
{
    LayOut(state, QStringLiteral("<table><tr>") + QStringLiteral("<td>c</td>").repeated(40000) + kWords);
}
BENCHMARK(BM_CellsInOneRow)->Unit(benchmark::kMicrosecond);

// The slowest input the fuzzer found among those laid out as rich text.
void BM_SlowestAcceptedFound(benchmark::State& state)
{
    QFile seed(QStringLiteral(VX_MARKUP_SEEDS "/slowest_accepted.html"));
    if (!seed.open(QIODevice::ReadOnly))
        return state.SkipWithError("no seed slowest_accepted.html");
    const QString markup = QString::fromUtf8(seed.readAll());
    if (!CSafeTextDocument::IsBoundedMarkup(markup))
        return state.SkipWithError("the seed is not laid out as rich text");
    LayOut(state, markup);
}
BENCHMARK(BM_SlowestAcceptedFound)->Unit(benchmark::kMicrosecond);

void BM_Tables20Deep(benchmark::State& state)
{
    LayOut(state, Tables(20));
}
BENCHMARK(BM_Tables20Deep)->Unit(benchmark::kMicrosecond);

void BM_PlainParagraph(benchmark::State& state)
{
    LayOut(state, QStringLiteral("<p>") + kWords + QStringLiteral("</p>"));
}
BENCHMARK(BM_PlainParagraph)->Unit(benchmark::kMicrosecond);

void BM_Tables8Deep(benchmark::State& state)
{
    LayOut(state, Tables(8));
}
BENCHMARK(BM_Tables8Deep)->Unit(benchmark::kMicrosecond);

void BM_Tables12DeepWithoutTheScan(benchmark::State& state)
{
    const QString markup = Tables(12);
    for (auto _ : state)
    {
        CSafeTextDocument document;
        document.setHtml(markup);
        document.setTextWidth(400);
        benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    }
}
BENCHMARK(BM_Tables12DeepWithoutTheScan)->Unit(benchmark::kMillisecond);

// The scan alone over 1 MiB of ordinary markup.
void BM_ScanOneMiB(benchmark::State& state)
{
    const QString markup =
        (QStringLiteral("<p>") + kWords + QStringLiteral(" <b>and</b> more</p>\n")).repeated(14000);
    for (auto _ : state)
        benchmark::DoNotOptimize(CSafeTextDocument::IsBoundedMarkup(markup));
    state.SetBytesProcessed(int64_t(state.iterations()) * markup.size() * 2);
}
BENCHMARK(BM_ScanOneMiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VxBenchmarkPairs::Run(
        &argc, argv, 5, "input: one sentence, laid out at 400 pixels",
        {{"tables 20 deep (plain text) / plain paragraph", "BM_Tables20Deep", "BM_PlainParagraph"},
         {"tables 8 deep (rich) / plain paragraph", "BM_Tables8Deep", "BM_PlainParagraph"},
         {"image 4,194,304 wide (clamped) / plain paragraph", "BM_ImageWideAfterText", "BM_PlainParagraph"},
         {"colspan 1,000,000 over 100 rows (clamped) / plain paragraph", "BM_ColspanOverRows",
          "BM_PlainParagraph"},
         {"40,000 cells in one row (clamped) / plain paragraph", "BM_CellsInOneRow", "BM_PlainParagraph"},
         {"slowest accepted fuzz input / plain paragraph", "BM_SlowestAcceptedFound", "BM_PlainParagraph"}});
    return 0;
}
