// Laying out (and painting) markup from outside through CSafeTextDocument:
// tables nested 20 deep (refused by the scan and laid out as their plain
// text) against a plain paragraph of the same words; beside them tables
// nested 8 deep (the bound, laid out as rich text), markup whose lengths and
// counts are clamped (an image 4,194,304 pixels wide, a colspan of a million
// over 100 rows, 40,000 cells in one row) and the slowest accepted input the
// fuzzer of this markup has found (the seed slowest_accepted.html), each
// against the plain paragraph; for the cost the bound avoids, tables nested
// 12 deep laid out by Qt without the scan (each further level doubles it: 20
// levels take 256 times as long). The hostile inputs of testing/OutsideMarkup.h
// that once passed the bounds have rows of their own: the rebuild alone of
// 200,000 "&nbsp;" and of 400 KB of entities beside Qt's own parse of them,
// and the whole way (set as outside text, laid out, painted) of words joined
// by no-break spaces or in <nobr>, a letter with 100,000 combining marks,
// style elements before deeply nested <div>s, one list of 10,000 font
// families over 8,000 paragraphs, a 144-pixel paragraph of 60,000 words and
// 20,000 rules at their clamps, each beside a plain paragraph of its size.
// Plain text Qt takes seconds to lay out (a 1 MB line of tabs, a 1.26 MB
// line of mixed directions, two million short lines), set as outside text
// and as the text of refused markup, until the first paint, beside Qt's own
// setPlainText of that text.
//
// The bounds of plain text alone (BoundedPlainText, PlainTextOfMarkup) on an
// ordinary 1 MiB licence, the rows above and 1 MB of emoji, flags and marks.
//
// Run: QT_QPA_PLATFORM=offscreen taskset -c 2 build/bench/drawing_outside_markup_bench
#include "drawing/OutsideMarkup.h"
#include "drawing/SafeTextDocument.h"
#include "testing/BenchmarkPairs.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <functional>

namespace
{

const QString kWords = QStringLiteral("The licence of this collection of lesson pages");

QString Tables(int depth)
{
    return QStringLiteral("<table><tr><td>").repeated(depth) + kWords +
           QStringLiteral("</td></tr></table>").repeated(depth);
}

// Sets the markup as outside text in process (the rebuild and its bounds,
// without the child that lays it out first: its cost is measured by
// drawing_markup_layout_child_bench), lays it out at 400 pixels and paints its
// first 400 by 300 pixels.
void LayOut(benchmark::State& state, const QString& markup)
{
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        CSafeTextDocument document;
        if (const std::optional<QString> bounded = CSafeTextDocument::BoundedMarkup(markup))
            document.setHtml(*bounded);
        else
            document.setPlainText(CSafeTextDocument::PlainTextOfMarkup(markup));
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

QString Entities()
{
    return QStringLiteral("&nbsp;").repeated(200000);
}

QString OrdinaryEntities()
{
    return QStringLiteral("&lt;&amp;&quot;&#65;&#x42;&nbsp;&unknown; ").repeated(10000); // 400 KB
}

// The rebuild alone, and Qt's own parse of the same markup.
void Rebuild(benchmark::State& state, const QString& markup)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CSafeTextDocument::BoundedMarkup(markup));
}

void QtParse(benchmark::State& state, const QString& markup)
{
    for (auto _ : state)
    {
        QTextDocument document;
        document.setHtml(markup);
    }
}

void BM_RebuildNbspEntities(benchmark::State& state)
{
    Rebuild(state, Entities());
}
BENCHMARK(BM_RebuildNbspEntities)->Unit(benchmark::kMillisecond);

void BM_QtParseNbspEntities(benchmark::State& state)
{
    QtParse(state, Entities());
}
BENCHMARK(BM_QtParseNbspEntities)->Unit(benchmark::kMillisecond);

void BM_RebuildOrdinaryEntities(benchmark::State& state)
{
    Rebuild(state, OrdinaryEntities());
}
BENCHMARK(BM_RebuildOrdinaryEntities)->Unit(benchmark::kMillisecond);

void BM_QtParseOrdinaryEntities(benchmark::State& state)
{
    QtParse(state, OrdinaryEntities());
}
BENCHMARK(BM_QtParseOrdinaryEntities)->Unit(benchmark::kMillisecond);

// 300 KB of words joined by no-break spaces, and in <nobr>.
void BM_WordsJoinedByNoBreakSpaces(benchmark::State& state)
{
    LayOut(state, QStringLiteral("<p>") + QStringLiteral("word\u00a0").repeated(60000));
}
BENCHMARK(BM_WordsJoinedByNoBreakSpaces)->Unit(benchmark::kMillisecond);

void BM_WordsInNobr(benchmark::State& state)
{
    LayOut(state, QStringLiteral("<p><nobr>") + QStringLiteral("word ").repeated(60000));
}
BENCHMARK(BM_WordsInNobr)->Unit(benchmark::kMillisecond);

void BM_PlainWords300KB(benchmark::State& state)
{
    LayOut(state, QStringLiteral("<p>") + QStringLiteral("word ").repeated(60000));
}
BENCHMARK(BM_PlainWords300KB)->Unit(benchmark::kMillisecond);

void BM_CombiningMarks(benchmark::State& state)
{
    LayOut(state, QStringLiteral("<p>a") + QString(100000, QChar(0x0301)));
}
BENCHMARK(BM_CombiningMarks)->Unit(benchmark::kMillisecond);

// 64 style elements before 8 runs of <div>s nested 250 deep (56 KB).
void BM_StyleElementsBeforeNestedDivs(benchmark::State& state)
{
    QString markup;
    for (int i = 0; i < 64; ++i)
        markup += QStringLiteral("<style>q%1 div { color: red }</style>").arg(i);
    markup +=
        (QStringLiteral("<div>").repeated(250) + kWords + QStringLiteral("</div>").repeated(250)).repeated(8);
    LayOut(state, markup);
}
BENCHMARK(BM_StyleElementsBeforeNestedDivs)->Unit(benchmark::kMillisecond);

void BM_FontFamiliesOverParagraphs(benchmark::State& state)
{
    QString families;
    for (int i = 0; i < 10000; ++i)
        families += QStringLiteral("f%1,").arg(i);
    LayOut(state, QStringLiteral("<style>p { font-family: %1 serif }</style>").arg(families) +
                      QStringLiteral("<p>x</p>").repeated(8000));
}
BENCHMARK(BM_FontFamiliesOverParagraphs)->Unit(benchmark::kMillisecond);

void BM_Paragraphs8000(benchmark::State& state)
{
    LayOut(state, QStringLiteral("<p>x</p>").repeated(8000));
}
BENCHMARK(BM_Paragraphs8000)->Unit(benchmark::kMillisecond);

void BM_LargeParagraphOf60000Words(benchmark::State& state)
{
    LayOut(state, QStringLiteral("<p style='font-size:144px'>") + QStringLiteral("word ").repeated(60000));
}
BENCHMARK(BM_LargeParagraphOf60000Words)->Unit(benchmark::kMillisecond);

void BM_RulesAtTheirClamps(benchmark::State& state)
{
    LayOut(state, QStringLiteral("<hr style='height:4194304px; margin:4194304px'>").repeated(20000));
}
BENCHMARK(BM_RulesAtTheirClamps)->Unit(benchmark::kMillisecond);

// Plain text Qt takes seconds to lay out: a 1 MB line of tabs, a 1.26 MB
// line of runs changing direction, two million short lines (the text of
// 10 MB of "a<br>").
QString PlainInput(int64_t which)
{
    switch (which)
    {
    case 0:
        return QStringLiteral("a\t").repeated(500000);
    case 1:
        return QStringLiteral("a \u05d0 ").repeated(252000);
    default:
        return QStringLiteral("a\n").repeated(2000000);
    }
}

// Until the window's first paint: the text set, laid out as a view lays it
// out before it paints (its first paragraph; Qt lays out the rest in steps
// between events, a paragraph at a time), its first 400 by 300 pixels
// painted.
void FirstPaint(benchmark::State& state, const std::function<void(QTextDocument&)>& set)
{
    QImage canvas(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        CSafeTextDocument document;
        set(document);
        document.setTextWidth(400);
        benchmark::DoNotOptimize(document.documentLayout()->blockBoundingRect(document.begin()));
        QPainter painter(&canvas);
        document.drawContents(&painter, QRectF(0, 0, 400, 300));
    }
}

// Plain text from outside as a view gets it.
void BM_PlainTextShown(benchmark::State& state)
{
    const QString text = PlainInput(state.range(0));
    FirstPaint(state, [&text](QTextDocument& document)
               { static_cast<CSafeTextDocument&>(document).SetOutsideText(text); });
}
BENCHMARK(BM_PlainTextShown)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Qt's own setPlainText of the same text.
void BM_QtSetPlainText(benchmark::State& state)
{
    const QString text = PlainInput(state.range(0));
    FirstPaint(state, [&text](QTextDocument& document) { document.setPlainText(text); });
}
BENCHMARK(BM_QtSetPlainText)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// Markup refused (past the bounds, or stopped by the child) shown as its
// plain text: a 1 MB <pre> line of tabs, the mixed line in a paragraph, 10
// MB of "a<br>".
QString RefusedInput(int64_t which)
{
    switch (which)
    {
    case 0:
        return QStringLiteral("<pre>") + QStringLiteral("a\t").repeated(500000) + QStringLiteral("</pre>");
    case 1:
        return QStringLiteral("<p>") + PlainInput(1) + QStringLiteral("</p>");
    default:
        return QStringLiteral("a<br>").repeated(2000000);
    }
}

void BM_RefusedMarkupShown(benchmark::State& state)
{
    const QString markup = RefusedInput(state.range(0));
    FirstPaint(state, [&markup](QTextDocument& document)
               { document.setPlainText(CSafeTextDocument::PlainTextOfMarkup(markup)); });
}
BENCHMARK(BM_RefusedMarkupShown)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

// The bounds of plain text alone, without a layout: BoundedPlainText of an
// ordinary 1 MiB licence, of the plain rows above (1 MB line of tabs, 1.26
// MB line of mixed directions, two million short lines), of 1 MB of text
// with emoji, flags and combining marks and of 1 MB of spaces each joined by
// a combining mark (every one a question of grapheme clusters);
// PlainTextOfMarkup of their markup (paragraphs, the <pre> line, the mixed
// paragraph, 10 MB of "a<br>", the other two in paragraphs).
QString BoundsInput(int64_t which, bool markup)
{
    const auto paragraphs = [markup](const QString& paragraph, qsizetype size)
    {
        const QString one =
            markup ? QStringLiteral("<p>") + paragraph + QStringLiteral("</p>\n") : paragraph + u'\n';
        return one.repeated(size / one.size() + 1);
    };
    switch (which)
    {
    case 0:
        return paragraphs(
            QStringLiteral("\tThe licensee may use the pages of this collection in lessons, copy them "
                           "for the pupils of the school and show them on a board; selling them, "
                           "or the pictures in them, is not allowed."),
            1 << 20);
    case 1:
        return markup ? RefusedInput(0) : PlainInput(0);
    case 2:
        return markup ? RefusedInput(1) : PlainInput(1);
    case 3:
        return markup ? RefusedInput(2) : PlainInput(2);
    case 5:
        return paragraphs(QStringLiteral(" \u0301").repeated(512), 1 << 20);
    default:
        return paragraphs(
            QStringLiteral("Gr\u00fc\u00dfe \U0001F44B\U0001F3FD aus M\u00fcnchen \U0001F1E9\U0001F1EA, "
                           "cafe\u0301 na\u0131\u0308ve \U0001F468\u200D\U0001F469\u200D\U0001F467 "
                           "\u1112\u1161\u11AB\u1100\u116E\u11A8 \u0915\u094D\u0937\u093F"),
            1 << 20);
    }
}

void BM_BoundedPlainText(benchmark::State& state)
{
    const QString text = BoundsInput(state.range(0), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(VDOutsideMarkup::BoundedPlainText(text));
}
BENCHMARK(BM_BoundedPlainText)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_PlainTextOfMarkup(benchmark::State& state)
{
    const QString markup = BoundsInput(state.range(0), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(VDOutsideMarkup::PlainTextOfMarkup(markup));
}
BENCHMARK(BM_PlainTextOfMarkup)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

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
         {"slowest accepted fuzz input / plain paragraph", "BM_SlowestAcceptedFound", "BM_PlainParagraph"},
         {"rebuild of 200,000 &nbsp; / Qt's parse of it", "BM_RebuildNbspEntities", "BM_QtParseNbspEntities"},
         {"rebuild of 400 KB of entities / Qt's parse of it", "BM_RebuildOrdinaryEntities",
          "BM_QtParseOrdinaryEntities"},
         {"300 KB joined by no-break spaces / 300 KB of words", "BM_WordsJoinedByNoBreakSpaces",
          "BM_PlainWords300KB"},
         {"300 KB in <nobr> / 300 KB of words", "BM_WordsInNobr", "BM_PlainWords300KB"},
         {"a letter with 100,000 combining marks / 300 KB of words", "BM_CombiningMarks",
          "BM_PlainWords300KB"},
         {"64 style elements, <div>s 250 deep / 8,000 paragraphs", "BM_StyleElementsBeforeNestedDivs",
          "BM_Paragraphs8000"},
         {"10,000 font families over 8,000 paragraphs / 8,000 paragraphs", "BM_FontFamiliesOverParagraphs",
          "BM_Paragraphs8000"},
         {"144 px paragraph of 60,000 words / 300 KB of words", "BM_LargeParagraphOf60000Words",
          "BM_PlainWords300KB"},
         {"20,000 rules at their clamps / 8,000 paragraphs", "BM_RulesAtTheirClamps", "BM_Paragraphs8000"},
         {"1 MB line of tabs, first paint / Qt's setPlainText", "BM_PlainTextShown/0", "BM_QtSetPlainText/0"},
         {"1.26 MB line of mixed directions, first paint / Qt's setPlainText", "BM_PlainTextShown/1",
          "BM_QtSetPlainText/1"},
         {"2,000,000 short lines, first paint / Qt's setPlainText", "BM_PlainTextShown/2",
          "BM_QtSetPlainText/2"},
         {"1 MB <pre> line of tabs refused, first paint / Qt's setPlainText of the line",
          "BM_RefusedMarkupShown/0", "BM_QtSetPlainText/0"},
         {"1.26 MB mixed paragraph refused, first paint / Qt's setPlainText of its text",
          "BM_RefusedMarkupShown/1", "BM_QtSetPlainText/1"},
         {"10 MB of a<br> refused, first paint / Qt's setPlainText of its text", "BM_RefusedMarkupShown/2",
          "BM_QtSetPlainText/2"},
         {"plain text of a 1 MiB licence's markup / bounded plain text of the licence",
          "BM_PlainTextOfMarkup/0", "BM_BoundedPlainText/0"},
         {"plain text of the 1 MB <pre> of tabs / bounded 1 MB line of tabs", "BM_PlainTextOfMarkup/1",
          "BM_BoundedPlainText/1"},
         {"plain text of the 1.26 MB mixed paragraph / bounded mixed line", "BM_PlainTextOfMarkup/2",
          "BM_BoundedPlainText/2"},
         {"plain text of 10 MB of a<br> / bounded 2,000,000 short lines", "BM_PlainTextOfMarkup/3",
          "BM_BoundedPlainText/3"},
         {"plain text of 1 MB of emoji, flags and marks in paragraphs / bounded text of them",
          "BM_PlainTextOfMarkup/4", "BM_BoundedPlainText/4"},
         {"plain text of 1 MB of spaces joined by marks in paragraphs / bounded text of them",
          "BM_PlainTextOfMarkup/5", "BM_BoundedPlainText/5"}});
    return 0;
}
