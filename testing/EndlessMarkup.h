// Markup from outside that stays within the safe document's bounds (every
// length and count at or below its clamp) yet whose layout by Qt never ends
// or takes far more than a second, beside markup of the same kinds that a
// window lays out at once.
// Every text holds the word "bold" in bold and ends with the word "end".
#pragma once

#include <QString>

#include <vector>

namespace vxtest
{

struct EndlessMarkup
{
    const char* name;
    QString text;
    bool rich; // laid out within the limits (else shown as its plain text)
};

inline std::vector<EndlessMarkup> EndlessMarkups()
{
    const QString inside = QStringLiteral("<b>bold</b> end");
    const auto table = [](int rows, const char* cell)
    {
        const QString row =
            QStringLiteral("<tr>") + QString::fromLatin1(cell).repeated(64) + QStringLiteral("</tr>");
        return QStringLiteral("<table width='2048' cellpadding='512' cellspacing='512' border='512'>") +
               row.repeated(rows) + QStringLiteral("</table>");
    };
    // Well-formed, as the reading dialog's texts are.
    return {
        // The laid-out height passes what Qt's fixed-point layout holds.
        // (The rebuild weighs what each element and character adds to the
        // height against what Qt can hold; a style sheet's rule is weighed
        // once, however many lines it sets.)
        {"70,000 words in one paragraph, lines 512 px high",
         QStringLiteral("<style>p { line-height: 512px }</style><p>") +
             QStringLiteral("word ").repeated(70000) + inside + QStringLiteral("</p>"),
         false},
        {"20,000 rules at their clamps",
         QStringLiteral("<style>hr { margin: 512px; height: 2048px }</style><div>") +
             QStringLiteral("<hr/>").repeated(20000) + inside + QStringLiteral("</div>"),
         false},
        // Within a second: the window shows it rich at once.
        {"a table at its widths, paddings and spacings, 32 rows of 64 cells",
         QStringLiteral("<div>") + table(32, "<td width='2048'>cell</td>") + inside +
             QStringLiteral("</div>"),
         true},
        // The same kinds, ordinary.
        {"a licence of 200 paragraphs",
         QStringLiteral("<div><h1>Licence</h1>") +
             QStringLiteral("<p>The licensee may use the content in lessons.</p>").repeated(200) + inside +
             QStringLiteral("</div>"),
         true},
        {"500 words in one paragraph at 144 px",
         QStringLiteral("<p style='font-size:144px'>") + QStringLiteral("word ").repeated(500) + inside +
             QStringLiteral("</p>"),
         true},
        {"20 rules",
         QStringLiteral("<div>") + QStringLiteral("<hr/>").repeated(20) + inside + QStringLiteral("</div>"),
         true},
    };
}

} // namespace vxtest
