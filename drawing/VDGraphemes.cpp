// Grapheme cluster boundaries from a few characters around a position
// (drawing/VDGraphemes.h): the pairs of ordinary text from their categories,
// the rest by QTextBoundaryFinder over the characters before them.
#include "drawing/VDGraphemes.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdint>

namespace
{

constexpr char32_t kZeroWidthSpace = 0x200B;

// The code point that ends text (not empty).
char32_t LastCodePoint(QStringView text)
{
    const qsizetype n = text.size();
    if (n >= 2 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
    return text[n - 1].unicode();
}

using VDGraphemes::IsRegionalIndicator;

// The syllable types of Hangul jamo and syllables: leading consonant (L),
// vowel (V), trailing consonant (T), syllables LV and LVT.
enum class Hangul
{
    None,
    L,
    V,
    T,
    LV,
    LVT
};

Hangul HangulOf(char32_t c)
{
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97C))
        return Hangul::L;
    if ((c >= 0x1160 && c <= 0x11A7) || (c >= 0xD7B0 && c <= 0xD7C6))
        return Hangul::V;
    if ((c >= 0x11A8 && c <= 0x11FF) || (c >= 0xD7CB && c <= 0xD7FB))
        return Hangul::T;
    if (c >= 0xAC00 && c <= 0xD7A3)
        return (c - 0xAC00) % 28 == 0 ? Hangul::LV : Hangul::LVT;
    return Hangul::None;
}

// L joins L, V and syllables; V and LV join V and T; T and LVT join T.
bool HangulJoins(Hangul a, Hangul b)
{
    switch (a)
    {
    case Hangul::L:
        return b != Hangul::T;
    case Hangul::V:
    case Hangul::LV:
        return b == Hangul::V || b == Hangul::T;
    case Hangul::T:
    case Hangul::LVT:
        return b == Hangul::T;
    case Hangul::None:
        break;
    }
    return false;
}

constexpr uint32_t CategoryBit(QChar::Category category)
{
    return uint32_t(1) << category;
}

// Letters, digits, punctuation, symbols, spaces and private use: a cluster
// ends before and after them, but for the characters named below.
constexpr uint32_t kPlainCategories =
    CategoryBit(QChar::Letter_Uppercase) | CategoryBit(QChar::Letter_Lowercase) |
    CategoryBit(QChar::Letter_Titlecase) | CategoryBit(QChar::Letter_Modifier) |
    CategoryBit(QChar::Letter_Other) | CategoryBit(QChar::Number_DecimalDigit) |
    CategoryBit(QChar::Number_Letter) | CategoryBit(QChar::Number_Other) |
    CategoryBit(QChar::Punctuation_Connector) | CategoryBit(QChar::Punctuation_Dash) |
    CategoryBit(QChar::Punctuation_Open) | CategoryBit(QChar::Punctuation_Close) |
    CategoryBit(QChar::Punctuation_InitialQuote) | CategoryBit(QChar::Punctuation_FinalQuote) |
    CategoryBit(QChar::Punctuation_Other) | CategoryBit(QChar::Symbol_Math) |
    CategoryBit(QChar::Symbol_Currency) | CategoryBit(QChar::Symbol_Modifier) |
    CategoryBit(QChar::Symbol_Other) | CategoryBit(QChar::Separator_Space) |
    CategoryBit(QChar::Other_PrivateUse);
constexpr uint32_t kMarkCategories = CategoryBit(QChar::Mark_NonSpacing) |
                                     CategoryBit(QChar::Mark_SpacingCombining) |
                                     CategoryBit(QChar::Mark_Enclosing);
// Nonspacing and enclosing marks extend the cluster before them, always.
constexpr uint32_t kExtendingCategories =
    CategoryBit(QChar::Mark_NonSpacing) | CategoryBit(QChar::Mark_Enclosing);

bool IsZeroWidthJoinerOrNonJoiner(char32_t c)
{
    return c == 0x200C || c == 0x200D;
}

// A plain character outside the basic plane: symbols (emoji, skin tones)
// and the ideographs of the supplementary planes; the letters of the
// scripts between them include characters that join the next one.
bool IsPlainOutsideBasicPlane(char32_t c, uint32_t category)
{
    return c < 0x10000 || c >= 0x20000 ||
           (category & (CategoryBit(QChar::Symbol_Other) | CategoryBit(QChar::Symbol_Modifier)));
}

// A character after which a cluster ends unless the next one extends it:
// none that is put before the character it belongs to (U+0D4E).
bool EndsPlainly(char32_t c, uint32_t category)
{
    return (category & kPlainCategories) && c != 0x0D4E && IsPlainOutsideBasicPlane(c, category);
}

// A character before which a cluster ends: none of the vowels that extend
// the cluster before them (U+0E33, U+0EB3), the halfwidth sound marks
// (U+FF9E, U+FF9F) and the skin tones (U+1F3FB to U+1F3FF).
bool StartsPlainly(char32_t c, uint32_t category)
{
    return (category & kPlainCategories) && c != 0x0E33 && c != 0x0EB3 && c != 0xFF9E && c != 0xFF9F &&
           !(c >= 0x1F3FB && c <= 0x1F3FF) && IsPlainOutsideBasicPlane(c, category);
}

// A character a cluster always ends before and after: controls, line and
// paragraph separators, the zero-width space.
bool IsGraphemeControl(char32_t c, uint32_t category)
{
    return (category & (CategoryBit(QChar::Other_Control) | CategoryBit(QChar::Separator_Line) |
                        CategoryBit(QChar::Separator_Paragraph))) ||
           c == kZeroWidthSpace;
}

// Where Qt segments a script by syllables, the white space, symbols and
// marks after its letters are segmented with them: what joins by the rules
// for all scripts (Extends, Regional) may not join there.
enum class Join
{
    Boundary,
    Joined,   // the jamo of a Hangul syllable
    Extends,  // b extends the cluster of a (a mark, a joiner, a line feed after a carriage return)
    Regional, // two regional indicators: they join where the one before starts a pair
    Ask       // the rules look further back than these two
};

// Whether Qt segments the text of a script by its own syllable rules.
bool IsSegmentedBySyllables(char32_t c)
{
    if (c < 0x0900)
        return false;
    switch (QChar::script(c))
    {
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Thai:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
        return true;
    default:
        return false;
    }
}

// Whether text holds a character of a script Qt segments by syllables.
bool HasSyllableScript(QStringView text)
{
    // Those scripts start at U+0900 (a plain loop over the units first).
    char16_t highest = 0;
    for (const QChar c : text)
        highest = std::max(highest, c.unicode());
    if (highest < 0x0900)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const QChar c = text[i];
        if (c.unicode() < 0x0900 || c.isHighSurrogate())
            continue;
        const bool pair = c.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate();
        if (IsSegmentedBySyllables(pair ? QChar::surrogateToUcs4(text[i - 1], c) : c.unicode()))
            return true;
    }
    return false;
}

// Whether a cluster ends between code points a and b, as far as they tell.
Join JoinOf(char32_t a, char32_t b)
{
    if (a == u'\r')
        return b == u'\n' ? Join::Extends : Join::Boundary;
    if (IsRegionalIndicator(a) && IsRegionalIndicator(b))
        return Join::Regional;
    const uint32_t categoryB = CategoryBit(QChar::category(b));
    // Below U+0300: controls (with the soft hyphen), or characters only a
    // mark or a joiner may join.
    if (a < 0x300)
    {
        if (a < 0x20 || (a >= 0x7F && a < 0xA0) || a == 0xAD || IsGraphemeControl(b, categoryB))
            return Join::Boundary;
        if ((categoryB & kExtendingCategories) || IsZeroWidthJoinerOrNonJoiner(b))
            return Join::Extends;
        return StartsPlainly(b, categoryB) ? Join::Boundary : Join::Ask;
    }
    // After a joiner, below U+0300 only the two pictographs (U+00A9, U+00AE)
    // may join.
    if (IsZeroWidthJoinerOrNonJoiner(a) && b < 0x300 && b != 0xA9 && b != 0xAE)
        return Join::Boundary;
    const uint32_t categoryA = CategoryBit(QChar::category(a));
    if (IsGraphemeControl(a, categoryA) || IsGraphemeControl(b, categoryB))
        return Join::Boundary;
    const Hangul hangulA = HangulOf(a);
    const Hangul hangulB = HangulOf(b);
    if (hangulA != Hangul::None && hangulB != Hangul::None)
        return HangulJoins(hangulA, hangulB) ? Join::Joined : Join::Boundary;
    if ((categoryB & kExtendingCategories) || IsZeroWidthJoinerOrNonJoiner(b))
        return (categoryA & (kPlainCategories | kMarkCategories)) || IsZeroWidthJoinerOrNonJoiner(a)
                   ? Join::Extends
                   : Join::Ask;
    // After a mark only a consonant of a script segmented by syllables (or
    // the dotted circle standing for one) may join, to the consonant before
    // a virama.
    if (StartsPlainly(b, categoryB) &&
        (EndsPlainly(a, categoryA) ||
         ((categoryA & kMarkCategories) && b != 0x25CC &&
          (!(categoryB & CategoryBit(QChar::Letter_Other)) || !IsSegmentedBySyllables(b)))))
        return Join::Boundary;
    return Join::Ask;
}

// Whether Qt's grapheme finder puts a boundary before b after the text
// before it (as far back as the rules look). Qt splits text into runs of one
// script (white space, symbols and marks join the run before them) and
// segments some scripts by syllables from their run's start: the finder is
// asked from the first letter of a script before b, where the whole text's
// run and syllables are those it sees too; without one the text is taken
// as Latin.
bool FinderBoundary(QStringView before, char32_t b)
{
    qsizetype from = 0;
    bool letter = false;
    for (qsizetype i = 0; i < before.size() && !letter; i += VDGraphemes::FirstCodePointLength(before.mid(i)))
    {
        const char32_t c = VDGraphemes::FirstCodePoint(before.mid(i));
        letter = QChar::script(c) > QChar::Script_Common && !QChar::isMark(c);
        from = i;
    }
    QString window = letter ? QString() : QStringLiteral("x");
    window += before.mid(letter ? from : 0);
    const qsizetype at = window.size();
    window += QStringView(QChar::fromUcs4(b));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(at);
    return finder.isAtBoundary();
}

// Whether a cluster boundary lies between code points a and b: oddRegional()
// tells whether the regional indicators in a row ending with a are odd in
// number, syllables() whether the text before b (at most LookBack code
// units) holds a letter of a script segmented by syllables, lookBack() gives
// that text.
template <typename OddRegional, typename Syllables, typename LookBackText>
bool Decide(char32_t a, char32_t b, const OddRegional& oddRegional, const Syllables& syllables,
            const LookBackText& lookBack)
{
    if (a < 0x300 && b < 0x300 && (a != u'\r' || b != u'\n'))
        return true;
    switch (JoinOf(a, b))
    {
    case Join::Boundary:
        return true;
    case Join::Joined:
        return false;
    case Join::Regional:
        if (!oddRegional())
            return true;
        [[fallthrough]];
    case Join::Extends:
        if (!IsSegmentedBySyllables(b) && !syllables())
            return false;
        break;
    case Join::Ask:
        break;
    }
    return FinderBoundary(lookBack(), b);
}

} // namespace

bool VDGraphemes::IsBoundary(QStringView before, QStringView after)
{
    if (before.isEmpty() || after.isEmpty())
        return true;
    if (before.back().isHighSurrogate() && after.front().isLowSurrogate())
        return false;
    const auto oddRegional = [before]
    {
        bool odd = false;
        for (qsizetype at = before.size(); at >= 2 && IsRegionalIndicator(LastCodePoint(before.left(at)));
             at -= 2)
            odd = !odd;
        return odd;
    };
    qsizetype from = std::max<qsizetype>(0, before.size() - LookBack);
    if (before[from].isLowSurrogate())
        ++from;
    const QStringView near = before.mid(from);
    const auto syllables = [near] { return HasSyllableScript(near); };
    const auto lookBack = [near] { return near.toString(); };
    return Decide(LastCodePoint(before), FirstCodePoint(after), oddRegional, syllables, lookBack);
}

bool VDGraphemeHistory::StartsCluster(char32_t c) const
{
    if (m_count == 0)
        return true;
    const char32_t* const kept = m_last + std::min(m_count, kKept);
    const auto oddRegional = [this] { return m_oddRegional; };
    const auto syllables = [this, kept] {
        return *std::max_element(m_last, kept) >= 0x0900 && std::any_of(m_last, kept, IsSegmentedBySyllables);
    };
    const auto lookBack = [this]
    {
        QString text;
        for (std::size_t i = m_count - std::min(m_count, kKept); i < m_count; ++i)
            text += QStringView(QChar::fromUcs4(m_last[i % kKept]));
        return text;
    };
    return Decide(m_last[(m_count - 1) % kKept], c, oddRegional, syllables, lookBack);
}

void VDGraphemeHistory::Clear()
{
    m_count = 0;
    m_oddRegional = false;
}
