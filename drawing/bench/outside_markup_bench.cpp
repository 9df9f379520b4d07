// Laying out markup from outside through CSafeTextDocument: tables nested 20
// deep (refused by the scan and laid out as their plain text) against a
// plain paragraph of the same words; beside them tables nested 8 deep (the
// bound, laid out as rich text) and, for the cost the bound avoids, tables
// nested 12 deep laid out by Qt without the scan (each further level doubles
// it: 20 levels take 256 times as long).
//
// Run: QT_QPA_PLATFORM=offscreen taskset -c 2 build/bench/drawing_outside_markup_bench
#include "drawing/SafeTextDocument.h"
#include "testing/BenchmarkPairs.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace
{

const QString kWords = QStringLiteral("The licence of this collection of lesson pages");

QString Tables(int depth)
{
    return QStringLiteral("<table><tr><td>").repeated(depth) + kWords +
           QStringLiteral("</td></tr></table>").repeated(depth);
}

// Sets the markup as outside text and lays it out at 400 pixels.
void LayOut(benchmark::State& state, const QString& markup)
{
    for (auto _ : state)
    {
        CSafeTextDocument document;
        document.SetOutsideHtml(markup);
        document.setTextWidth(400);
        benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    }
}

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
         {"tables 8 deep (rich) / plain paragraph", "BM_Tables8Deep", "BM_PlainParagraph"}});
    return 0;
}
