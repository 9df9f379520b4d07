// Markup from outside that Qt's rich text would take long to parse or lay
// out (nested tables, elements left open), beside markup of the same kinds
// that stays cheap, each with whether it stays within the bounds and what
// the markup child does with it. Every text holds the word "bold" in bold
// and ends with the word "end".
#pragma once

#include <QString>

#include <vector>

namespace vxtest
{

// What the markup child does with markup within the bounds, on any machine
// the suite runs on: it passes it (a small fraction of its budget), it
// passes or refuses it by the machine's speed and load (its layout takes a
// good part of the budget or more), or it refuses it (many budgets).
enum class ChildAnswer
{
    Passes,
    NearTheBudget,
    Refuses,
};

struct OutsideMarkup
{
    const char* name;
    QString text;
    // Within the bounds: shown as rich text when the child passes it (else
    // as its plain text).
    bool rich;
    // What the child does with it (when rich).
    ChildAnswer child = ChildAnswer::Passes;
    // Its plain text passes the bounds of plain text shown (paragraphs or
    // length): shown plain, it is cut, ending with the cut line, without its
    // end.
    bool cut = false;
};

// Whether the program's own child decides how outside is shown on every
// machine alike: past the bounds (plain, the child is not asked), or
// within them and not near the child's budget. A row near the budget is
// taken through its caller with both answers handed in instead.
inline bool ChildDecidesAlone(const OutsideMarkup& outside)
{
    return !outside.rich || outside.child != ChildAnswer::NearTheBudget;
}

// Whether the program's own child shows outside rich (where it decides
// alone).
inline bool ShownRichByTheChild(const OutsideMarkup& outside)
{
    return outside.rich && outside.child == ChildAnswer::Passes;
}

// Whether outside is taken through its caller with both answers handed in:
// within the bounds, and not markup the child refuses on every machine (a
// window never gets that laid out).
inline bool TakenBothWays(const OutsideMarkup& outside)
{
    return outside.rich && outside.child != ChildAnswer::Refuses;
}

inline QString Nested(const char* open, const char* close, int depth, const QString& inside)
{
    return QString::fromLatin1(open).repeated(depth) + inside + QString::fromLatin1(close).repeated(depth);
}

inline std::vector<OutsideMarkup> OutsideMarkups()
{
    const QString inside = QStringLiteral("<b>bold</b> end");
    const char* table = "<table><tr><td>";
    const char* tableEnd = "</td></tr></table>";
    const QString words = QStringLiteral("lesson page text with words ").repeated(36); // 1 KiB
    QString families;
    for (int i = 0; i < 2000; ++i)
        families += QStringLiteral("<span style='font-family:family%1'>x</span>").arg(i);
    QString familyList;
    for (int i = 0; i < 10000; ++i)
        familyList += QStringLiteral("f%1,").arg(i);
    QString styleElements;
    for (int i = 0; i < 64; ++i)
        styleElements += QStringLiteral("<style>q%1 div { color: red }</style>").arg(i);
    return {
        {"tables 8 deep", Nested(table, tableEnd, 8, inside), true},
        {"tables 16 deep", Nested(table, tableEnd, 16, inside), false},
        {"tables 20 deep", Nested(table, tableEnd, 20, inside), false},
        {"tables 40 deep", Nested(table, tableEnd, 40, inside), false},
        {"tables 40 deep, never closed, upper case, attributes",
         Nested("<TABLE border=1 title='a>b'><Tr><TD valign=top>", "", 40, inside), false},
        {"tables 12 deep, closed only inside comments",
         Nested("<table><tr><td><!-- </td></tr></table> -->", "", 12, inside), false},
        {"tables 4 deep around 64 KiB", Nested(table, tableEnd, 4, words.repeated(64) + inside), true},
        {"tables 8 deep around 64 KiB", Nested(table, tableEnd, 8, words.repeated(64) + inside), false},
        {"rows and cells never closed",
         QStringLiteral("<table>") + QStringLiteral("<tr><td>cell<td>cell").repeated(2000) + inside, true},
        {"lists 40 deep", Nested("<ul><li>", "</li></ul>", 40, inside), true},
        {"block quotes, divs and numbered lists 40 deep",
         Nested("<blockquote><div><ol><li>", "</li></ol></div></blockquote>", 10, inside), true},
        {"lists 300 deep", Nested("<ul><li>", "</li></ul>", 300, inside), false},
        {"bold left open 2000 times", QStringLiteral("<b>x").repeated(2000) + inside, false},
        {"paragraphs never closed", QStringLiteral("<p>a paragraph").repeated(20000) + inside, true,
         ChildAnswer::NearTheBudget},
        {"5 MB of paragraphs",
         (QStringLiteral("<p>") + words + QStringLiteral("</p>\n")).repeated(5000) + inside, true,
         ChildAnswer::NearTheBudget, true},
        // Lengths and counts Qt turns into layout work or memory, clamped.
        {"an image 4,194,304 wide after text", QStringLiteral("c<img width=4194304>") + inside, true},
        {"an image 4,194,304 wide and high, as CSS",
         QStringLiteral("c<img style='width:4194304px;height:4194304px' src=x.png>") + inside, true},
        {"colspan 1,000,000 with following rows",
         QStringLiteral("<table><tr><td colspan=1000000>a") + QStringLiteral("<tr><td>b").repeated(100) +
             inside,
         true},
        {"rowspan 1,000,000 and cells 1,000,000 wide",
         QStringLiteral("<table width=1000000 cellpadding=1000000 cellspacing=1000000 border=1000000><tr>"
                        "<td rowspan=1000000 width=1000000>a<td>") +
             inside,
         true},
        {"margins of 20,000,000",
         QStringLiteral("<p style='margin:20000000px; margin-left:20000000px; padding:20000000px; "
                        "text-indent:20000000px'>") +
             words + inside,
         true},
        {"font, line, letter and word sizes of 20,000,000",
         QStringLiteral("<p style='font-size:20000000px; line-height:20000000px; letter-spacing:20000000px; "
                        "word-spacing:20000000px; -qt-block-indent:20000000'>") +
             words + QStringLiteral("<span style='font-size:1000em'>") + words + QStringLiteral("</span>") +
             inside,
         true},
        {"40,000 cells in one row",
         QStringLiteral("<table><tr>") + QStringLiteral("<td>c</td>").repeated(40000) +
             QStringLiteral("<td>") + inside,
         true, ChildAnswer::NearTheBudget},
        {"a word of 100,000 characters, bold changing inside it",
         QStringLiteral("<p>") + QStringLiteral("<b>x</b>y").repeated(50000) + QStringLiteral(" ") + inside,
         true, ChildAnswer::NearTheBudget},
        {"8,000 items in one list",
         QStringLiteral("<ol>") + QStringLiteral("<li>item").repeated(8000) + inside, true},
        {"4,000 images in one paragraph",
         QStringLiteral("<p>") + QStringLiteral("<img>").repeated(4000) + inside, true},
        {"2,000 font families", families + inside, true},
        {"20,000 sibling tables",
         QStringLiteral("<table><tr><td>t</td></tr></table>").repeated(20000) + inside, false},
        // Rebuilt in linear time, laid out without words longer than the bound.
        {"200,000 no-break space entities", QStringLiteral("&nbsp;").repeated(200000) + inside, true,
         ChildAnswer::NearTheBudget},
        {"400 KB of entities",
         QStringLiteral("&lt;&amp;&quot;&#65;&#x42;&nbsp;&unknown; ").repeated(10000) + inside, true,
         ChildAnswer::NearTheBudget},
        {"300 KB of words joined by no-break spaces",
         QStringLiteral("<p>") + QStringLiteral("word\u00a0").repeated(60000) + inside, true,
         ChildAnswer::NearTheBudget},
        {"300 KB of words in <nobr>",
         QStringLiteral("<p><nobr>") + QStringLiteral("word ").repeated(60000) + QStringLiteral("</nobr>") +
             inside,
         true, ChildAnswer::NearTheBudget},
        {"a letter with 100,000 combining marks",
         QStringLiteral("<p>a") + QString(100000, QChar(0x0301)) + QStringLiteral(" ") + inside, true},
        // What makes Qt's parse and font set-up blow up.
        {"64 style elements before <div>s nested 250 deep",
         styleElements + Nested("<div>", "</div>", 250, QStringLiteral("x")).repeated(8) + inside, false},
        {"10,000 font families over 8,000 paragraphs",
         QStringLiteral("<style>p { font-family: %1 serif }</style>").arg(familyList) +
             QStringLiteral("<p>x</p>").repeated(8000) + inside,
         true},
        // Clamped lengths that stack past what Qt's layout holds.
        {"a 144 px paragraph of 60,000 words",
         QStringLiteral("<p style='font-size:144px'>") + QStringLiteral("word ").repeated(60000) + inside,
         false},
        {"20,000 rules at their clamps",
         QStringLiteral("<hr style='height:4194304px; margin:4194304px'>").repeated(20000) + inside, false},
        // Text Qt takes seconds to lay out, rich or plain: one paragraph of a
        // megabyte (a run of its own for every tab or change of direction),
        // and two million paragraphs. The line of mixed directions takes the
        // child its budget to lay out and tens of them to paint (a painted
        // strip shapes the paragraph again).
        {"a 1 MB <pre> line of tabs",
         QStringLiteral("<pre>") + QStringLiteral("a\t").repeated(500000) + inside, true,
         ChildAnswer::NearTheBudget},
        {"a 1.26 MB line of mixed directions",
         QStringLiteral("<p>") + QStringLiteral("a \u05d0 ").repeated(252000) + inside, true,
         ChildAnswer::Refuses},
        {"10 MB of a<br>", QStringLiteral("a<br>").repeated(2000000) + inside, false, ChildAnswer::Passes,
         true},
    };
}

// Whether the word "bold" of a laid-out document (a QTextDocument) is bold.
template <typename Document> bool ShowsBold(const Document& document)
{
    const auto word = document.find(QStringLiteral("bold"));
    return !word.isNull() && word.charFormat().fontWeight() == 700; // QFont::Bold
}

} // namespace vxtest
