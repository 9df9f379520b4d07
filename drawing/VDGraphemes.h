// Grapheme clusters: what a reader sees as one character (a letter and its
// combining marks, a surrogate pair, a flag of two regional indicators, an
// emoji sequence joined by zero-width joiners with its variation selectors
// and skin tones, a Hangul syllable of conjoining jamo). Qt lays text out,
// wraps its lines and moves the caret by them (QTextBoundaryFinder's
// Grapheme boundaries); the bounds of text from outside (OutsideMarkup.h)
// break, cut and put in break opportunities only between them.
//
// The boundaries are found as Qt's finder finds them in the whole text, but
// from a few characters before a position: a bound decides in time by the
// text it keeps, not by the whole text. Whether a cluster ends between two
// characters depends on those two, but for rules that look further back:
// regional indicators pair up from the start of their run (counted whole), an
// emoji after a joiner joins the emoji before the joiner and its marks, and
// in the scripts Qt segments by syllables (those of India and Sri Lanka,
// Thai, Tibetan, Myanmar, Khmer) a mark joins only what the syllable allows,
// the white space and punctuation among their letters included. The pairs
// of ordinary text are decided from the two characters' categories; every
// other pair, and a mark with such a script within LookBack code units
// before it, is asked of QTextBoundaryFinder over those code units. Qt takes
// a run of white space, symbols and marks for part of the script of the
// letter before it (at the start of a text, of the letter after it); where
// that letter lies past LookBack (or after the position) the run is taken
// here for Latin text, which differs only for a mark or joiner in such a run
// of a script segmented by syllables: no text writes that.
#pragma once

#include <QStringView>

#include <cstddef>

namespace VDGraphemes
{

// Code units before a position the rules are asked over.
constexpr qsizetype LookBack = 32;

// Whether a cluster boundary lies between before and after (the text on
// either side of a position); no text on a side is a boundary.
bool IsBoundary(QStringView before, QStringView after);

// The length in code units of the code point text starts with, and that
// code point (a lone surrogate stands for itself); text is not empty.
inline qsizetype FirstCodePointLength(QStringView text)
{
    return text.size() >= 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate() ? 2 : 1;
}

inline char32_t FirstCodePoint(QStringView text)
{
    return FirstCodePointLength(text) == 2 ? QChar::surrogateToUcs4(text[0], text[1]) : text[0].unicode();
}

// Regional indicators, two of which make a flag.
inline bool IsRegionalIndicator(char32_t c)
{
    return c >= 0x1F1E6 && c <= 0x1F1FF;
}

} // namespace VDGraphemes

// The end of a text written a code point at a time (as the word breaker of
// OutsideMarkup.cpp writes the text of markup between its tags), for the
// cluster boundaries in it.
class VDGraphemeHistory
{
public:
    // Whether a cluster starts at c, written next.
    bool StartsCluster(char32_t c) const;
    void Push(char32_t c)
    {
        m_last[m_count++ % kKept] = c;
        m_oddRegional = VDGraphemes::IsRegionalIndicator(c) && !m_oddRegional;
    }
    // Where a new block starts.
    void Clear();

private:
    static constexpr std::size_t kKept = std::size_t(VDGraphemes::LookBack);
    char32_t m_last[kKept] = {};
    std::size_t m_count = 0;
    bool m_oddRegional = false; // the regional indicators in a row at the end are odd in number
};
