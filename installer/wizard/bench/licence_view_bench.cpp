// The licence view's own work on a text from outside, timed as a reader
// meets it: from setting the text until the view's first paint, in a dialog
// shown with the text set (as the consent screen is built and then shown).
// Not run by CI.
//
// Rich texts the markup child passes, at the view's minimum width and at
// 1200 pixels: the rows near the child's budget (a 1 MB <pre> line of tabs,
// a 1.26 MB line changing direction, and markup of two kinds sized until the
// child takes about its budget: nested tables with runs of invisible format
// characters, and style elements over deep lists). Each is forced through
// the yes path: the checker's child has a budget far past any row's, so it
// passes every row it can lay out and gives its height, and its answer is
// asked before the timing (the view's own work is timed, not the child's);
// and a checker handed in that answers yes without a height, for every row
// (the child's slowest case for the view: the scroll bar goes first, and
// comes off again for a short text, a second layout). The table after the
// run gives for each row the child's time for it (a dash: it did not end
// within a minute), the view's time after each yes, and that in budgets of
// the child.
//
// Plain texts, in the consent screen's 400 x 400 view: every plain row
// through the view's own path, beside QTextEdit::setPlainText of the same
// text.
#include "drawing/MarkupLayoutCheck.h"
#include "drawing/OutsideMarkup.h"
#include "drawing/SafeTextDocument.h"
#include "installer/wizard/SafeTextView.h"
#include "testing/BenchmarkPairs.h"
#include "drawing/tests/MarkupAnswers.h"
#include "testing/OutsideMarkup.h"

#include <QApplication>
#include <QDialog>
#include <QTextEdit>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace
{

using Clock = std::chrono::steady_clock;
using VDOutsideMarkup::ChildProcessorTime;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// A checker whose child lays out what it can and passes it: its budget,
// deadline and wall time are far past any row's.
IMarkupLayoutCheck& Generous()
{
    static CMarkupLayoutCheck check(
        []
        {
            MarkupLayoutLimits limits;
            limits.processorTime = std::chrono::seconds(60);
            limits.answerDeadline = std::chrono::seconds(300);
            limits.answerWallTime = std::chrono::seconds(300);
            limits.memoryBytes = std::uint64_t(4) << 30;
            return limits;
        }());
    return check;
}

// The dialog of a licence view, width wide and 400 high, built with the text
// set and then shown; the time until the view's first paint.
double FirstPaint(const QString& text, int width, bool qtOwn, IMarkupLayoutCheck* check)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QTextEdit(&dialog);
    view->setReadOnly(true);
    layout->addWidget(view);
    quorvane::InstallSafeDocument(view);
    const Clock::time_point start = Clock::now();
    if (qtOwn)
        view->setPlainText(text);
    else
        quorvane::SetOutsideText(view, text, check);
    dialog.resize(width, 400);
    dialog.show();
    view->viewport()->repaint();
    const double seconds = Seconds(Clock::now() - start);
    dialog.hide();
    return seconds;
}

// The width of the view at its minimum (the text is checked at its
// narrowest text width there).
int MinimumViewWidth()
{
    return quorvane::kMinimumTextViewWidth;
}

// The narrowest text width of the licence view, and its font: what the
// child is asked at.
struct Reading
{
    int width;
    QFont font;
};

Reading ReadingOfTheView()
{
    QTextEdit view;
    quorvane::InstallSafeDocument(&view);
    return {quorvane::NarrowestTextWidth(&view), view.font()};
}

// Seconds the child takes for the markup (its answer, less a child's start
// and an empty document), and whether it passed it.
std::pair<double, bool> ChildTime(const QString& markup)
{
    const Reading reading = ReadingOfTheView();
    const std::optional<QString> kept = CSafeTextDocument::BoundedMarkup(markup);
    if (!kept)
        return {0, false};
    MarkupLayoutLimits limits;
    limits.processorTime = std::chrono::seconds(60);
    limits.answerDeadline = std::chrono::seconds(300);
    limits.answerWallTime = std::chrono::seconds(300);
    limits.memoryBytes = std::uint64_t(4) << 30;
    limits.keptAnswers = 0;
    CMarkupLayoutCheck check(limits);
    check.Answers({{QStringLiteral("<p>x</p>"), reading.width, reading.font}});
    const Clock::time_point start = Clock::now();
    const MarkupLayoutAnswer answer = check.Answers({{*kept, reading.width, reading.font}}).front();
    return {Seconds(Clock::now() - start), answer.laidOut};
}

// Nested tables, two cells a level, each leaf cell holding a word, a run of
// size invisible format characters of each of three kinds and a bold word.
QString NestedTablesWithFormatCharacters(int size)
{
    QString cell = QStringLiteral("word ") + QString(size, QChar(0x200B)) + QString(size, QChar(0x200C)) +
                   QString(size, QChar(0x2060)) + QStringLiteral(" <b>bold</b> word");
    for (int depth = 0; depth < 4; ++depth)
        cell = QStringLiteral("<table border=1><tr><td>") + cell + QStringLiteral("</td><td>") + cell +
               QStringLiteral("</td></tr></table>");
    return cell + QStringLiteral(" end");
}

// Style elements whose rules reach into lists nested 20 deep (deeper than
// the view is wide), holding a paragraph of size words joined by invisible
// format characters.
QString StyleElementsOverDeepLists(int size)
{
    QString styles;
    for (int i = 0; i < 32; ++i)
        styles += QStringLiteral("<style>ul li ul li p.c%1, li > p { color: #%2; margin-left: 3px; "
                                 "font-weight: bold }</style>")
                      .arg(i)
                      .arg(i * 4097 % 0xFFFFFF, 6, 16, QLatin1Char('0'));
    QString list = QStringLiteral("<p class=c1>item <b>bold</b> ") +
                   QStringLiteral("words\u200D\u2060 ").repeated(size) + QStringLiteral("</p>");
    for (int depth = 0; depth < 20; ++depth)
        list = QStringLiteral("<ul><li>") + list + QStringLiteral("</li><li>x</li></ul>");
    return styles + list + QStringLiteral(" end");
}

// The size of a kind at which the child takes about 90 % of its budget:
// doubled while it takes less, then halved back by bisection.
int SizedToTheBudget(const std::function<QString(int)>& make)
{
    const double target = 0.9 * std::chrono::duration<double>(ChildProcessorTime).count();
    int low = 1, high = 1;
    for (; high < (1 << 20); high *= 2)
    {
        const auto [seconds, laidOut] = ChildTime(make(high));
        if (!laidOut || seconds >= target)
            break;
        low = high;
    }
    while (high - low > std::max(1, low / 16))
    {
        const int middle = low + (high - low) / 2;
        const auto [seconds, laidOut] = ChildTime(make(middle));
        (laidOut && seconds < target ? low : high) = middle;
    }
    return low;
}

struct RichRow
{
    std::string name;
    QString markup;
    double childSeconds = 0;
    bool childPassed = false;
};

std::vector<RichRow>& RichRows()
{
    static std::vector<RichRow> rows;
    return rows;
}

void MakeRichRows()
{
    for (const vxtest::OutsideMarkup& outside : vxtest::OutsideMarkups())
        if (std::string(outside.name) == "a 1 MB <pre> line of tabs" ||
            std::string(outside.name) == "a 1.26 MB line of mixed directions")
            RichRows().push_back({outside.name, outside.text});
    const int tables = SizedToTheBudget(NestedTablesWithFormatCharacters);
    RichRows().push_back({"nested tables, format characters x" + std::to_string(tables),
                          NestedTablesWithFormatCharacters(tables)});
    const int lists = SizedToTheBudget(StyleElementsOverDeepLists);
    RichRows().push_back(
        {"style over deep lists x" + std::to_string(lists), StyleElementsOverDeepLists(lists)});
    for (RichRow& row : RichRows())
    {
        std::tie(row.childSeconds, row.childPassed) = ChildTime(row.markup);
        // Asked once of the checker the view uses: its answer is kept.
        const Reading reading = ReadingOfTheView();
        const std::optional<QString> kept = CSafeTextDocument::BoundedMarkup(row.markup);
        if (kept)
            Generous().Answers({{*kept, reading.width, reading.font}});
    }
}

struct PlainRow
{
    std::string name;
    QString text;
    // What QTextEdit::setPlainText is given beside it: the same text, or
    // for markup shown plain, that text without its tags.
    QString qtOwn;
};

std::vector<PlainRow> PlainRows()
{
    std::vector<PlainRow> rows = {
        {"1 MB line of tabs", QStringLiteral("a\t").repeated(500000) + QStringLiteral(" end"), {}},
        {"1.26 MB line changing direction",
         QStringLiteral("a \u05d0 ").repeated(252000) + QStringLiteral(" end"),
         {}},
        {"2,000,000 short lines", QStringLiteral("a\n").repeated(2000000), {}},
        {"10 MB of a<br>", QStringLiteral("a<br>").repeated(2000000),
         QStringLiteral("a\n").repeated(2000000)},
    };
    for (PlainRow& row : rows)
        if (row.qtOwn.isEmpty())
            row.qtOwn = row.text;
    return rows;
}

// The yes without a height.
IMarkupLayoutCheck& StandInYes()
{
    static vxtest::FixedMarkupAnswer yes(true);
    return yes;
}

std::string RichName(const RichRow& row, int width, bool child)
{
    return "BM_RichFirstPaint/" + row.name + "/" + std::to_string(width) + (child ? "/child" : "/stand-in");
}

void Register()
{
    for (const RichRow& row : RichRows())
        for (const int width : {MinimumViewWidth(), 1200})
            for (const bool child : {true, false})
            {
                if (child && !row.childPassed)
                    continue;
                benchmark::RegisterBenchmark(
                    RichName(row, width, child).c_str(),
                    [&row, width, child](benchmark::State& state)
                    {
                        for (auto _ : state)
                            state.SetIterationTime(
                                FirstPaint(row.markup, width, false, child ? &Generous() : &StandInYes()));
                    })
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
    static const std::vector<PlainRow> plain = PlainRows();
    for (const PlainRow& row : plain)
        for (const bool qtOwn : {false, true})
            benchmark::RegisterBenchmark(
                ((qtOwn ? "BM_SetPlainText/" : "BM_PlainFirstPaint/") + row.name).c_str(),
                [&row, qtOwn](benchmark::State& state)
                {
                    for (auto _ : state)
                        state.SetIterationTime(FirstPaint(qtOwn ? row.qtOwn : row.text, 400, qtOwn, nullptr));
                })
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
}

class Reporter : public VxBenchmarkPairs::Reporter
{
public:
    void PrintRich() const
    {
        const double budget = std::chrono::duration<double>(ChildProcessorTime).count();
        std::printf("\nrich rows the child passed, the view's first paint after it (budget %.2f s)\n",
                    budget);
        std::printf("%-44s %8s %6s %9s %12s %12s %11s\n", "row", "child s", "width", "yes of", "view min s",
                    "view med s", "med/budget");
        for (const RichRow& row : RichRows())
            for (const int width : {MinimumViewWidth(), 1200})
                for (const bool child : {true, false})
                {
                    const std::vector<double>* found = Find(RichName(row, width, child));
                    if (found == nullptr)
                        continue;
                    const std::string childTime =
                        row.childPassed ? std::to_string(row.childSeconds).substr(0, 5) : std::string("-");
                    std::printf("%-44s %8s %6d %9s %12.2f %12.2f %10.2fx\n", row.name.c_str(),
                                childTime.c_str(), width, child ? "child" : "stand-in",
                                VxBenchmarkPairs::Min(*found), VxBenchmarkPairs::Median(*found),
                                VxBenchmarkPairs::Median(*found) / budget);
                }
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    MakeRichRows();
    Register();
    VxBenchmarkPairs::Initialize(&argc, argv, 3);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<VxBenchmarkPairs::Pair> pairs;
    for (const PlainRow& row : PlainRows())
        pairs.push_back({row.name, "BM_PlainFirstPaint/" + row.name, "BM_SetPlainText/" + row.name});
    reporter.PrintPairs("input: plain rows in a 400 x 400 licence view, until its first paint (peer: "
                        "QTextEdit::setPlainText)",
                        pairs);
    reporter.PrintRich();
    benchmark::Shutdown();
    return 0;
}
