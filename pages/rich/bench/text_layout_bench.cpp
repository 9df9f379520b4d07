// WrapParagraphs of one paragraph of 100, 1 000 and 10 000 characters at a
// width of 400 pixels, against the floor: a plain QTextLayout of the same
// text, font and width broken into lines, each line's text range, natural
// width and height read as a caller wrapping text needs them. Target: at
// most five times the floor, growing linearly with the text.
//
// Page text read back from three rows Qt takes about a second to lay out
// (a 1 MB <pre> line of tabs, a 1.26 MB line that changes direction at
// every word, an ordinary 1 MiB licence), beside Qt's own layout of the same
// text. Rich: LayoutHtml with a yes handed in for the markup child (the
// markup bounded, given to the hidden editor's document, wrapped at 300
// pixels, read back; the child's own wait is not part of it), beside a QTextDocument of the same default font
// and margin given the row's markup and wrapped at the same width. Plain: the row's text through
// LayoutPlainText unwrapped, beside a QTextDocument of the same font given
// that text unwrapped. Target: each at most three times Qt's own layout.
//
// Run (--benchmark_filter=BM_Row for the rows alone):
//   FONTCONFIG_FILE=testing/fonts/fonts.conf taskset -c 3 build/bench/pages_rich_text_layout_bench
#include "pages/rich/HiddenTextEditor.h"
#include "pages/rich/TextLayout.h"
#include "drawing/tests/MarkupAnswers.h"
#include "testing/BenchmarkPairs.h"
#include "testing/OrdinaryLicence.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>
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

// The rows: markup Qt takes about a second to lay out, rich or plain.
enum Row
{
    Tabs,
    Mixed,
    Licence,
};
const char* const kRowNames[] = {"1 MB <pre> of tabs", "1.26 MB mixed line", "1 MiB licence"};
const int kPageTextWidth = 300;

const QString& RowMarkup(int row)
{
    static const QString inside = QStringLiteral("<b>bold</b> end");
    static const QString rows[] = {
        QStringLiteral("<pre>") + QStringLiteral("a\t").repeated(500000) + inside,
        QStringLiteral("<p>") + QStringLiteral("a \u05d0 ").repeated(252000) + inside,
        vxtest::OrdinaryLicence(1 << 20),
    };
    return rows[row];
}

// The plain text of a row: of the two lines, the line itself (the plain
// text of their markup would turn the tabs into spaces); of the licence, the
// plain text of its markup.
const QString& RowPlainText(int row)
{
    static const QString end = QStringLiteral("bold end");
    static const QString texts[] = {QStringLiteral("a\t").repeated(500000) + end,
                                    QStringLiteral("a \u05d0 ").repeated(252000) + end,
                                    CSafeTextDocument::PlainTextOfMarkup(RowMarkup(Licence))};
    return texts[row];
}

// LayoutHtml itself with a yes handed in for the markup child (its wait is
// not part of it): the bounded markup in the hidden editor's document,
// wrapped at the width, read back.
void BM_RowPageText(benchmark::State& state)
{
    const CAtlString markup(RowMarkup(int(state.range(0))));
    vxtest::FixedMarkupAnswer yes(true);
    for (auto _ : state)
    {
        std::unique_ptr<CTextProperties> content(LayoutHtml(markup, kPageTextWidth, &yes));
        benchmark::DoNotOptimize(content.get());
    }
    state.SetLabel(kRowNames[state.range(0)]);
}
BENCHMARK(BM_RowPageText)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

// Qt's own layout of the same markup in a document like the hidden
// editor's: same default font and margin, wrapped at the same width.
void BM_RowQtRich(benchmark::State& state)
{
    const QString& markup = RowMarkup(int(state.range(0)));
    for (auto _ : state)
    {
        QTextDocument document;
        document.setDocumentMargin(CHiddenTextEditor::kDocumentMargin);
        document.setUndoRedoEnabled(false);
        document.setHtml(markup);
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document.setDefaultTextOption(option);
        document.setTextWidth(kPageTextWidth);
        benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    }
    state.SetLabel(kRowNames[state.range(0)]);
}
BENCHMARK(BM_RowQtRich)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

const CTextCharFormat kPlainFormat(L"Arial", 0, 12, false, false, false, 0);

void BM_RowPlainText(benchmark::State& state)
{
    const CAtlString text(RowPlainText(int(state.range(0))));
    for (auto _ : state)
    {
        std::unique_ptr<CTextProperties> laid(LayoutPlainText(text, kPlainFormat, 0, 400, false));
        benchmark::DoNotOptimize(laid.get());
    }
    state.SetLabel(kRowNames[state.range(0)]);
}
BENCHMARK(BM_RowPlainText)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RowQtPlain(benchmark::State& state)
{
    const QString& text = RowPlainText(int(state.range(0)));
    for (auto _ : state)
    {
        QTextDocument document;
        document.setDocumentMargin(CHiddenTextEditor::kDocumentMargin);
        document.setUndoRedoEnabled(false);
        document.setDefaultFont(kPlainFormat.ToQTextCharFormat().font());
        QTextOption option = document.defaultTextOption();
        option.setWrapMode(QTextOption::NoWrap);
        document.setDefaultTextOption(option);
        document.setPlainText(text);
        benchmark::DoNotOptimize(document.documentLayout()->documentSize());
    }
    state.SetLabel(kRowNames[state.range(0)]);
}
BENCHMARK(BM_RowQtPlain)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The fonts of the rows are found and loaded once before any timing.
    {
        QTextDocument warm;
        warm.setHtml(QStringLiteral("<pre>a\tb</pre><p>a \u05d0 <b>bold</b> <a href='x'>link</a></p>"));
        warm.documentLayout()->documentSize();
        std::unique_ptr<CTextProperties> laid(LayoutPlainText(L"a\tb \x05d0", kPlainFormat, 0, 400, false));
    }
    VxBenchmarkPairs::Initialize(&argc, argv, 5);
    VxBenchmarkPairs::Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPairs("input: one paragraph of words in Arial 12 wrapped at 400 pixels",
                        {{"100 characters", "BM_WrapParagraphs/100", "BM_QTextLayoutFloor/100"},
                         {"1 000 characters", "BM_WrapParagraphs/1000", "BM_QTextLayoutFloor/1000"},
                         {"10 000 characters", "BM_WrapParagraphs/10000", "BM_QTextLayoutFloor/10000"}});
    std::vector<VxBenchmarkPairs::Pair> rows;
    for (int row = Tabs; row <= Licence; ++row)
    {
        const std::string n = std::to_string(row);
        rows.push_back({std::string(kRowNames[row]) + ", rich", "BM_RowPageText/" + n, "BM_RowQtRich/" + n});
        rows.push_back(
            {std::string(kRowNames[row]) + ", plain", "BM_RowPlainText/" + n, "BM_RowQtPlain/" + n});
    }
    reporter.PrintPairs("input: each row as HTML read back at 300 pixels beside Qt's layout of it, and its "
                        "plain text read back unwrapped beside Qt's layout of it",
                        rows);
    benchmark::Shutdown();
    return 0;
}
