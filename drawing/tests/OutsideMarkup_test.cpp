// The bounds of plain text from outside break paragraphs, cut the text and
// put break opportunities into long words only between grapheme clusters
// (what a reader sees as one character), as Qt's own finder places them, and
// lose nothing of the text past what the bound leaves out; the plain text of
// markup is the bounded plain text of the markup's text.
#include "drawing/OutsideMarkup.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{

using namespace VDOutsideMarkup;

const QChar kZeroWidthSpace(0x200B);

// Clusters of every kind, each one character to a reader.
struct Cluster
{
    const char* name;
    QString text;
};

const std::vector<Cluster>& Clusters()
{
    static const std::vector<Cluster> clusters = {
        {"a flag", QStringLiteral("\U0001F1E9\U0001F1EA")},
        {"a family joined by zero-width joiners",
         QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")},
        {"a waving hand with a skin tone", QStringLiteral("\U0001F44B\U0001F3FD")},
        {"a rainbow flag: variation selector and joiner", QStringLiteral("\U0001F3F3\uFE0F\u200D\U0001F308")},
        {"a Hangul syllable of conjoining jamo", QStringLiteral("\u1112\u1161\u11AB")},
        {"a letter and combining marks", QStringLiteral("e\u0301\u0323\u0304")},
        {"a surrogate pair", QStringLiteral("\U0001F600")},
        {"a space and a combining mark", QStringLiteral(" \u0301")},
    };
    return clusters;
}

// Calls check with texts of at least length characters: a letter and shift
// more, then a cluster again and again, for every cluster and every shift
// through its length, so that a bound falls at every place inside each.
template <typename Check> void AtEveryPlace(qsizetype length, const Check& check)
{
    for (const Cluster& cluster : Clusters())
        for (qsizetype shift = 0; shift < cluster.text.size(); ++shift)
        {
            SCOPED_TRACE(std::string(cluster.name) + ", shifted by " + std::to_string(shift));
            check(QString(shift + 1, u'y') +
                  cluster.text.repeated((length - shift) / cluster.text.size() + 1));
        }
}

// Whether Qt's finder puts a grapheme boundary at each position of text (its
// end included).
std::vector<bool> Boundaries(const QString& text)
{
    std::vector<bool> at(size_t(text.size()) + 1, false);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = 0; p >= 0; p = finder.toNextBoundary())
        at[size_t(p)] = true;
    return at;
}

qsizetype NextBoundary(const std::vector<bool>& boundaries, qsizetype from)
{
    while (from < qsizetype(boundaries.size()) && !boundaries[size_t(from)])
        ++from;
    return from;
}

// How a bound made out of text: the positions of text where it put in a
// zero-width space or a line end (or made white space a line end), how much
// of text it kept, whether it ends with the cut line.
struct Made
{
    std::vector<qsizetype> breaks;
    qsizetype kept = 0;
    qsizetype keptSize = 0; // of out, without the cut line
    bool cut = false;
};

Made HowMade(const QString& text, QString out)
{
    Made made;
    const QString cutEnd = u'\n' + QStringView(PlainTextCutLine).toString();
    made.cut = out.endsWith(cutEnd);
    if (made.cut)
        out.chop(cutEnd.size());
    made.keptSize = out.size();
    qsizetype j = 0;
    for (qsizetype k = 0; k < out.size(); ++k)
    {
        const QChar c = out[k];
        if (j < text.size() && c == text[j])
            ++j;
        else if (c == u'\n' && j < text.size() && text[j].isSpace() &&
                 (k + 1 == out.size() || out[k + 1] != text[j]))
            made.breaks.push_back(j++);
        else if (c == u'\n' || c == kZeroWidthSpace)
            made.breaks.push_back(j);
        else
        {
            ADD_FAILURE() << "a character of the text changed at " << j;
            break;
        }
    }
    made.kept = j;
    return made;
}

// Every break made falls between clusters.
void ExpectBreaksBetweenClusters(const Made& made, const std::vector<bool>& boundaries)
{
    for (const qsizetype at : made.breaks)
        EXPECT_TRUE(boundaries[size_t(at)]) << "a break inside a cluster at " << at;
}

// The markup of a text of single spaces and no markup characters, as a
// paragraph.
QString Paragraph(const QString& text)
{
    return QStringLiteral("<p>") + text + QStringLiteral("</p>");
}

// A break opportunity goes in at the first cluster boundary at least
// MaximumWordLength characters after the last one, in plain text and in
// rebuilt markup; a space that a mark joins is no break for Qt.
TEST(PlainTextBounds, WordsAreBrokenBetweenClusters)
{
    AtEveryPlace(
        3 * MaximumWordLength + 16,
        [](const QString& text)
        {
            const std::vector<bool> boundaries = Boundaries(text);
            std::vector<qsizetype> expected;
            for (qsizetype at = NextBoundary(boundaries, MaximumWordLength); at < text.size();
                 at = NextBoundary(boundaries, at + MaximumWordLength))
                expected.push_back(at);
            const std::optional<QString> rebuilt = BoundedMarkup(Paragraph(text));
            ASSERT_TRUE(rebuilt);
            for (const QString& broken : {WithBreakableWords(text), rebuilt->mid(3, rebuilt->size() - 7)})
            {
                const Made made = HowMade(text, broken);
                EXPECT_EQ(text.size(), made.kept);
                EXPECT_EQ(expected, made.breaks);
            }
        });
}

// A paragraph past MaximumPlainLineLength ends between clusters, and so
// does the plain text of its markup.
TEST(PlainTextBounds, ParagraphsAreBrokenBetweenClusters)
{
    AtEveryPlace(MaximumPlainLineLength + 2 * MaximumWordLength,
                 [](const QString& text)
                 {
                     const QString bounded = BoundedPlainText(text);
                     const Made made = HowMade(text, bounded);
                     EXPECT_FALSE(made.cut);
                     EXPECT_EQ(text.size(), made.kept);
                     ExpectBreaksBetweenClusters(made, Boundaries(text));
                     for (const QStringView paragraph : QStringView(bounded).split(u'\n'))
                         EXPECT_LE(paragraph.size(), MaximumPlainLineLength);
                     EXPECT_EQ(bounded, PlainTextOfMarkup(Paragraph(text)));
                 });
}

// Text past MaximumPlainTextLength is cut where the cluster the bound falls
// into starts: that cluster would not have fit; the plain text of its markup
// is cut the same.
TEST(PlainTextBounds, TextIsCutBetweenClusters)
{
    AtEveryPlace(MaximumPlainTextLength + 64,
                 [](const QString& text)
                 {
                     const std::vector<bool> boundaries = Boundaries(text);
                     const QString bounded = BoundedPlainText(text);
                     const Made made = HowMade(text, bounded);
                     EXPECT_TRUE(made.cut);
                     EXPECT_TRUE(boundaries[size_t(made.kept)]) << "cut inside a cluster at " << made.kept;
                     EXPECT_GT(made.keptSize + NextBoundary(boundaries, made.kept + 1) - made.kept,
                               MaximumPlainTextLength);
                     ExpectBreaksBetweenClusters(made, boundaries);
                     EXPECT_EQ(bounded, PlainTextOfMarkup(Paragraph(text)));
                 });
}

// Page text past MaximumPageTextLength is cut where the cluster the bound
// falls into starts.
TEST(PlainTextBounds, PageTextIsCutBetweenClusters)
{
    AtEveryPlace(MaximumPageTextLength + 16,
                 [](const QString& text)
                 {
                     const std::vector<bool> boundaries = Boundaries(text);
                     const QString page = PlainPageText(text);
                     const qsizetype kept = page.size() - 1 - QStringView(PlainTextCutLine).size();
                     ASSERT_GT(kept, 0);
                     EXPECT_EQ(text.left(kept) + u'\n' + QStringView(PlainTextCutLine).toString(), page);
                     EXPECT_TRUE(boundaries[size_t(kept)]) << "cut inside a cluster at " << kept;
                     EXPECT_GT(NextBoundary(boundaries, kept + 1), MaximumPageTextLength);
                 });
}

// The plain text of markup keeps what the bounded plain text of its text
// keeps: marks after a space or a line end start counting anew.
TEST(PlainTextBounds, PlainTextOfMarkupIsTheBoundedTextOfItsText)
{
    const QString marks = QStringLiteral("a") + QString(MaximumCombiningMarks, QChar(0x0301));
    struct Case
    {
        const char* name;
        QString markup;
        QString text;
    } const cases[] = {
        {"a mark after a space", marks + QStringLiteral(" \u0323"), marks + QStringLiteral(" \u0323")},
        {"a mark after white space", marks + QStringLiteral("\t \u0323"), marks + QStringLiteral(" \u0323")},
        {"a mark after a line end", marks + QStringLiteral("<br>\u0323"), marks + QStringLiteral("\n\u0323")},
        {"a mark after a paragraph", QStringLiteral("<p>") + marks + QStringLiteral("</p><p>\u0323</p>"),
         marks + QStringLiteral("\n\u0323")},
        {"a mark as an entity after a space", marks + QStringLiteral(" &#803;"),
         marks + QStringLiteral(" \u0323")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BoundedPlainText(c.text), PlainTextOfMarkup(c.markup));
        EXPECT_TRUE(PlainTextOfMarkup(c.markup).endsWith(QChar(0x0323)));
    }
}

// A cluster longer than any text writes still ends up in bounded words and
// paragraphs: marks past the bound are dropped, runs of joiners, prepended
// marks or jamo are broken where the bound falls.
TEST(PlainTextBounds, LongClustersStayBounded)
{
    struct Case
    {
        const char* name;
        QString text;
    } const cases[] = {
        {"a letter with 100,000 combining marks", u'a' + QString(100000, QChar(0x0301))},
        {"a letter with 100,000 zero-width joiners", u'a' + QString(100000, QChar(0x200D))},
        {"100,000 prepended marks", QString(100000, QChar(0x0600))},
        {"100,000 leading jamo", QString(100000, QChar(0x1100))},
        {"an emoji with 50,000 skin tones",
         QStringLiteral("\U0001F44B") + QStringLiteral("\U0001F3FD").repeated(50000)},
        {"50,000 emoji joined", QStringLiteral("\U0001F600\u200D").repeated(50000)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString broken = WithBreakableWords(c.text);
        for (const QStringView word : QStringView(broken).split(kZeroWidthSpace))
            EXPECT_LE(word.size(), 2 * MaximumWordLength);
        for (const QString& bounded : {BoundedPlainText(c.text), PlainTextOfMarkup(c.text)})
            for (const QStringView paragraph : QStringView(bounded).split(u'\n'))
                EXPECT_LE(paragraph.size(), MaximumPlainLineLength);
    }
}

} // namespace
