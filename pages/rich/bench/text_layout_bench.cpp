// WrapParagraphs of one paragraph of 100, 1 000 and 10 000 characters at a
// width of 400 pixels, against the floor: a plain QTextLayout of the same
// text, font and width broken into lines, each line's text range, natural
// width and height read as a caller wrapping text needs them. Target: at
// most five times the floor, growing linearly with the text.
//
// Run: FONTCONFIG_FILE=testing/fonts/fonts.conf taskset -c 3 \
//        build/bench/pages_rich_text_layout_bench
#include "pages/rich/TextLayout.h"
#include "testing/BenchmarkPairs.h"

#include <QGuiApplication>
#include <QTextLayout>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>

namespace
{

const float kWidth = 400;

QString Words(int count)
{
    static const char* words[] = {"lesson", "page", "text", "with", "words", "of", "several", "lengths", "a"};
    QString text;
    int i = 0;
    while (text.size() < count)
        text += QString::fromLatin1(words[i++ % 9]) + QLatin1Char(' ');
    text.truncate(count);
    return text;
}

std::unique_ptr<CTextProperties> Content(const QString& text)
{
    const CTextCharFormat format(L"Arial", 0, 12, false, false, false, 0);
    return std::unique_ptr<CTextProperties>(LayoutPlainText(CAtlString(text), format, 800, 400, false));
}

void BM_WrapParagraphs(benchmark::State& state)
{
    auto content = Content(Words(int(state.range(0))));
    for (auto _ : state)
    {
        std::unique_ptr<CTextProperties> wrapped(WrapParagraphs(*content, kWidth));
        benchmark::DoNotOptimize(wrapped.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WrapParagraphs)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

void BM_QTextLayoutFloor(benchmark::State& state)
{
    const QString text = Words(int(state.range(0)));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(12);
    for (auto _ : state)
    {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        qreal widest = 0;
        int characters = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        {
            line.setLineWidth(kWidth);
            line.setPosition(QPointF(0, y));
            y += line.height();
            widest = std::max(widest, line.naturalTextWidth());
            characters += line.textLength();
            benchmark::DoNotOptimize(line.textStart());
        }
        layout.endLayout();
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(widest);
        if (characters != text.size())
            state.SkipWithError("lines lost characters");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_QTextLayoutFloor)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->Complexity();

// One unwrapped line of plain text: reading it back grows linearly with
// its length (not part of the comparison).
void BM_LayoutPlainTextUnwrapped(benchmark::State& state)
{
    const CAtlString text(Words(int(state.range(0))));
    const CTextCharFormat format(L"Arial", 0, 12, false, false, false, 0);
    for (auto _ : state)
    {
        std::unique_ptr<CTextProperties> laid(LayoutPlainText(text, format, 0, 400, false));
        benchmark::DoNotOptimize(laid.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LayoutPlainTextUnwrapped)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// Gallery HTML laid out as page text (LayoutHtml at 300 pixels) that is
// shown plain: markup past the bounds, whose plain text a text object keeps
// up to its own cut; for scale, an ordinary page text.
void BM_PageTextShownPlain(benchmark::State& state)
{
    QString html;
    switch (state.range(0))
    {
    case 0:
        html = QStringLiteral("a<br>").repeated(2000000); // 10 MB of short lines
        break;
    case 1:
        html = QStringLiteral("<pre>") + QStringLiteral("a\t").repeated(500000) + QStringLiteral("</pre>");
        break;
    default:
        html = QStringLiteral("<p>") + Words(2000) + QStringLiteral("</p>"); // a page's text
        break;
    }
    const CAtlString text(html);
    for (auto _ : state)
    {
        std::unique_ptr<CTextProperties> laid(LayoutHtml(text, 300));
        benchmark::DoNotOptimize(laid.get());
    }
}
BENCHMARK(BM_PageTextShownPlain)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    VxBenchmarkPairs::Run(&argc, argv, 9, "input: one paragraph of words in Arial 12 wrapped at 400 pixels",
                          {{"100 characters", "BM_WrapParagraphs/100", "BM_QTextLayoutFloor/100"},
                           {"1 000 characters", "BM_WrapParagraphs/1000", "BM_QTextLayoutFloor/1000"},
                           {"10 000 characters", "BM_WrapParagraphs/10000", "BM_QTextLayoutFloor/10000"}});
    return 0;
}
