// Grapheme cluster boundaries decided from a few characters around a
// position are those Qt's own finder finds in the whole text.
#include "drawing/VDGraphemes.h"

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// Every code point of text with what Qt's finder says of the position before
// it, as IsBoundary says it and as a history written a code point at a time
// says it; at most ten disagreements are named.
void ExpectQtsBoundaries(const QString& text)
{
    std::vector<bool> boundaries(size_t(text.size()) + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = 0; p >= 0; p = finder.toNextBoundary())
        boundaries[size_t(p)] = true;
    const QStringView view(text);
    const auto codes = [](QStringView part)
    {
        std::string named;
        for (const char32_t c : part.toUcs4())
            named += QStringLiteral("U+%1 ").arg(uint(c), 4, 16, QLatin1Char('0')).toStdString();
        return named;
    };
    VDGraphemeHistory history;
    int wrong = 0;
    for (qsizetype p = 0; p < text.size() && wrong < 10; p += VDGraphemes::FirstCodePointLength(view.mid(p)))
    {
        const char32_t c = VDGraphemes::FirstCodePoint(view.mid(p));
        const bool found = VDGraphemes::IsBoundary(view.left(p), view.mid(p));
        const bool streamed = history.StartsCluster(c);
        history.Push(c);
        if (found != boundaries[size_t(p)] || streamed != boundaries[size_t(p)])
        {
            ++wrong;
            ADD_FAILURE() << codes(view.mid(std::max<qsizetype>(0, p - 4), std::min<qsizetype>(p, 4))) << "| "
                          << codes(view.mid(p, 2)) << (boundaries[size_t(p)] ? "is" : "is not")
                          << " a boundary for Qt; found " << found << ", written " << streamed;
        }
    }
}

// The boundaries found from a few characters around a position are those
// Qt's finder finds in the whole text, for every character of the basic and
// first supplementary plane after and before characters of every kind of
// cluster, after a letter of a script.
TEST(Graphemes, BoundariesAreQtsOwn)
{
    const QString neighbours[] = {
        QStringLiteral("x"),          QStringLiteral(" "),
        QStringLiteral("\r"),         QStringLiteral("\u05D0"),
        QStringLiteral("\u0915"),     QStringLiteral("\u0915\u094D"),
        QStringLiteral("\u0301"),     QStringLiteral("\u0903"),
        QStringLiteral("\u200D"),     QStringLiteral("\u0600"),
        QStringLiteral("\u0D4E"),     QStringLiteral("\u1100"),
        QStringLiteral("\u1161"),     QStringLiteral("\u11A8"),
        QStringLiteral("\uAC00"),     QStringLiteral("\uAC01"),
        QStringLiteral("\u0E33"),     QStringLiteral("\u00AD"),
        QStringLiteral("\U0001F600"), QStringLiteral("\U0001F600\u200D"),
        QStringLiteral("\U0001F1E6"), QStringLiteral("\U0001F3FB"),
        QStringLiteral("\U000E0041"), QStringLiteral("\U00011046"),
    };
    // Every assigned character of the basic plane; of the first
    // supplementary plane its symbols (emoji), marks and format characters
    // (its letters are asked of the finder).
    const auto tested = [](char32_t c)
    {
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_NotAssigned || category == QChar::Other_Surrogate)
            return false;
        return c < 0x10000 || category == QChar::Symbol_Other || category == QChar::Symbol_Modifier ||
               category == QChar::Other_Format || QChar::isMark(c);
    };
    // Before each: a letter of Latin or of a script Qt segments by
    // syllables (Devanagari, Thai, Tibetan, Myanmar, Khmer).
    const char16_t letters[] = {u'x', u'\u0915', u'\u0E01', u'\u0F40', u'\u1000', u'\u1780'};
    for (const QString& neighbour : neighbours)
    {
        SCOPED_TRACE(neighbour.toStdString());
        QString text;
        for (char32_t c = 1; c < 0x20000; ++c)
            if (tested(c))
            {
                text += letters[c % std::size(letters)];
                text += neighbour;
                text += QStringView(QChar::fromUcs4(c));
            }
        ExpectQtsBoundaries(text);
    }
}

// Runs the rules look far back over: regional indicators pair up from the
// start of their run, an emoji after a joiner joins the one before it with
// its marks, marks and white space among the letters of a script Qt segments
// by syllables follow its syllables.
TEST(Graphemes, LongRunsAreQtsOwn)
{
    const QString cases[] = {
        QStringLiteral("x") + QStringLiteral("\U0001F1E9").repeated(41) + QStringLiteral(" y"),
        QStringLiteral("\U0001F1E9\U0001F1EA").repeated(30) + QStringLiteral("\U0001F1EB"),
        QStringLiteral("\U0001F469") + QString(20, QChar(0x0301)) + QStringLiteral("\u200D\U0001F52C x"),
        QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308\u200D\U0001F308 x"),
        QStringLiteral("\u0915 , \u0301 1\u094D\u0937 \u0915\u094D\u0937\u093F\u0902"),
        QStringLiteral("\u0E01\u0E34\u0E48 \u0301 \u0E33\u0E01\u0E33"),
        QStringLiteral("\u1780\u17D2\u1780\u17B6 \u17B6 \u1000\u103A\u1039\u1000"),
        QStringLiteral("x\r\n\u0915\r\n\u0301"),
    };
    for (const QString& text : cases)
    {
        SCOPED_TRACE(text.toStdString());
        ExpectQtsBoundaries(text);
    }
}

} // namespace
