/*
 * Implements the rich-text model's formats, runs and containers. Each container owns its children
 * through raw pointers: destructors free them, Clone builds a deep copy level by level, and a
 * failed Add deletes the copy so nothing leaks. GetText concatenates upward, GetCommonFormat folds
 * IntersectWith over runs, then lines, then paragraphs, and SetColorIfWhite passes a colour down
 * to every run.
 */
#include "pages/rich/RichTextRuns.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace
{

template <class T> void DeleteAll(CAtlArray<T*>& items)
{
    // Deletes from the last element back, then empties the array so it holds no freed pointers.
    for (size_t i = items.GetCount(); i > 0; --i)
        delete items[i - 1];
    items.RemoveAll();
}

// The middle dot, the one character a bullet run holds.
const wchar_t kBullet = 0x00B7;

} // namespace

CTextCharFormat::CTextCharFormat(const CAtlString& faceName, uint8_t charSet, float size, bool bold,
                                 bool italic, bool underline, uint32_t color)
{
    // Clear runs first so that fields the arguments don't cover, such as script size and baseline
    // offset, start at zero; the mask then claims every attribute.
    Clear();
    m_mask = TextFormatMask::All;
    m_size = size;
    m_faceName = faceName;
    m_color = color;
    m_bold = bold;
    m_italic = italic;
    m_underline = underline;
    m_charSet = charSet;
}

void CTextCharFormat::Clear()
{
    m_mask = 0;
    m_scriptSize = 0;
    m_baselineOffset = 0;
    m_size = 0;
    m_faceName.Empty();
    m_color = 0;
    m_bold = m_italic = m_underline = m_strikeOut = false;
    m_charSet = 0;
    m_subscript = m_superscript = false;
}

bool CTextCharFormat::Equals(const CTextCharFormat& other) const
{
    // Size uses a tolerance, so 12.0 and 12.005 count as equal.
    return std::fabs(m_size - other.m_size) < 0.01f && m_bold == other.m_bold && m_color == other.m_color &&
           m_italic == other.m_italic && m_underline == other.m_underline &&
           m_strikeOut == other.m_strikeOut && m_faceName == other.m_faceName &&
           m_superscript == other.m_superscript && m_subscript == other.m_subscript;
}

void CTextCharFormat::IntersectWith(const CTextCharFormat& other)
{
    using namespace TextFormatMask;
    // Only bits already set can be cleared, and the other format's mask is not read, so
    // intersecting never adds an attribute back.
    if ((m_mask & Color) && m_color != other.m_color)
        m_mask &= ~Color;
    if ((m_mask & Italic) && m_italic != other.m_italic)
        m_mask &= ~Italic;
    if ((m_mask & Underline) && m_underline != other.m_underline)
        m_mask &= ~Underline;
    if ((m_mask & StrikeOut) && m_strikeOut != other.m_strikeOut)
        m_mask &= ~StrikeOut;
    // A different face clears the CharSet bit too, even when the character sets match.
    if ((m_mask & Face) && m_faceName != other.m_faceName)
        m_mask &= ~(Face | CharSet);
    if ((m_mask & Bold) && m_bold != other.m_bold)
        m_mask &= ~Bold;
    // Unlike Equals, size compares exactly here, so 12.0 and 12.005 drop the Size bit; a NaN size
    // always drops it.
    if ((m_mask & Size) && !(m_size == other.m_size))
        m_mask &= ~Size;
    if ((m_mask & Superscript) && m_superscript != other.m_superscript)
        m_mask &= ~Superscript;
    if ((m_mask & Subscript) && m_subscript != other.m_subscript)
        m_mask &= ~Subscript;
}

uint32_t CTextCharFormat::GetColor() const
{
    return (m_mask & TextFormatMask::Color) ? m_color : 0xFFFFFFFEu;
}

CAtlString CTextCharFormat::GetDescription() const
{
    // Truncation of a value outside int's range is undefined: saturate.
    const float t = std::trunc(m_size);
    // t == t is false only for NaN, which gives 0; so 12.7 prints as face - 12 and 3e10 as face -
    // 2147483647.
    const int size = !(t == t)             ? 0
                     : t >= 2147483647.0f  ? 2147483647
                     : t <= -2147483648.0f ? INT32_MIN
                                           : int(t);
    CAtlString text;
    text.Format(L"%s - %i", m_faceName.GetString(), size);
    return text;
}

CTextRun* CTextRun::Clone() const
{
    CTextRun* run = new CTextRun(*this);
    run->m_docPosition = -1;
    return run;
}

bool CTextRun::IsBullet() const
{
    return m_text.GetLength() == 1 && m_text[0] == kBullet;
}

bool CTextRun::IsTabs() const
{
    for (int i = 0; i < m_text.GetLength(); ++i)
        if (m_text[i] != L'\t')
            return false;
    return true;
}

bool CTextRun::CanMergeWith(const CTextRun& next) const
{
    if (!m_format.Equals(next.m_format))
        return false;
    // Tab runs grow only by single tabs: two tabs then one tab merge, a tab then a does not, and
    // ab then a tab does not; an empty run counts as tabs.
    const bool nextIsOneTab = next.m_text == L"\t";
    if (IsTabs() && !nextIsOneTab)
        return false;
    if (nextIsOneTab && !IsTabs())
        return false;
    return true;
}

void CTextRun::SetColorIfWhite(uint32_t color)
{
    // Only pure white 0x00FFFFFF is replaced; any bit in the top byte makes the colour differ.
    if (m_format.m_color == 0x00FFFFFFu)
        m_format.m_color = color;
}

CTextLine::~CTextLine()
{
    DeleteAll(m_runs);
}

CTextLine* CTextLine::Clone() const
{
    CTextLine* line = new CTextLine;
    // Room made once: the array grows by a bounded step, and a line may
    // hold a million runs.
    line->m_runs.GrowBuffer(m_runs.GetCount());
    for (const CTextRun* run : m_runs)
    {
        CTextRun* copy = run->Clone();
        // A failed Add drops that run from the copy rather than leaking it, so the clone can hold
        // fewer runs.
        if (!line->m_runs.Add(copy))
            delete copy;
    }
    return line;
}

CAtlString CTextLine::GetText() const
{
    // Gathered before it is stored: appending run after run would copy the
    // text so far each time (a line may hold a million runs).
    std::wstring text;
    for (const CTextRun* run : m_runs)
        text.append(run->m_text.GetString(), size_t(run->m_text.GetLength()));
    return CAtlString(text.data(), int(text.size()));
}

CTextCharFormat CTextLine::GetCommonFormat() const
{
    if (m_runs.IsEmpty())
        return CTextCharFormat();
    // The first run's format, mask included, is the starting point that later runs can only
    // narrow.
    CTextCharFormat format = m_runs[0]->m_format;
    for (size_t i = 1; i < m_runs.GetCount(); ++i)
        format.IntersectWith(m_runs[i]->m_format);
    return format;
}

void CTextLine::SetColorIfWhite(uint32_t color)
{
    for (CTextRun* run : m_runs)
        run->SetColorIfWhite(color);
}

void CTextLine::InsertBullet(int32_t justification, bool vertical)
{
    CTextRun* first = m_runs.GetAt(0); // throws on an empty line
    // s is the largest run size on the line, or 0 when none is positive; the bullet takes that
    // size and the first run's colour.
    float s = 0;
    for (const CTextRun* run : m_runs)
        if (run->m_format.m_size > s)
            s = run->m_format.m_size;

    CTextRun* bullet = new CTextRun;
    bullet->m_text = CAtlString(kBullet);
    bullet->m_format = CTextCharFormat(L"Symbol", 0, s, false, false, false, first->m_format.m_color);

    // Right and centre lines keep their runs where they are and put the bullet one size s before
    // the first run along the line direction.
    if (justification == TextJustification::Right || justification == TextJustification::Center)
    {
        if (vertical)
        {
            bullet->m_y = first->m_y - s;
            bullet->m_x = first->m_x;
            bullet->m_advanceHeight = s / 2;
        }
        else
        {
            bullet->m_x = first->m_x - s;
            bullet->m_y = first->m_y;
            bullet->m_advanceWidth = s / 2;
        }
    }
    else if (vertical)
    {
        // Left or full vertical lines put the bullet at the start, y 0, without moving the runs.
        bullet->m_y = 0;
        bullet->m_x = first->m_x;
        bullet->m_advanceHeight = s / 2;
    }
    else
    {
        bullet->m_x = 0;
        // Horizontal left or full lines move every run so the first starts at 2s: with s 12 and
        // the first run at x 40, d is 16 and the first run ends up at 24.
        const float d = first->m_x - 2 * s;
        if (d != 0)
            for (CTextRun* run : m_runs)
                run->m_x -= d;
        bullet->m_y = first->m_y;
        bullet->m_advanceWidth = s / 2;
    }

    if (!m_runs.Add(bullet))
    {
        delete bullet;
        return;
    }
    // Add appends at the end; each run then moves up one slot and the bullet takes slot 0.
    for (size_t i = m_runs.GetCount() - 1; i > 0; --i)
        m_runs[i] = m_runs[i - 1];
    m_runs[0] = bullet;
}

bool CTextLine::NeedsExplicitPositions() const
{
    // Only neighbours are compared, so runs at x 0, 50, 30 need explicit positions while 0, 30, 50
    // do not.
    for (size_t i = 1; i < m_runs.GetCount(); ++i)
        if (m_runs[i]->m_x < m_runs[i - 1]->m_x)
            return true;
    return false;
}

CTextParagraph::~CTextParagraph()
{
    DeleteAll(m_lines);
}

CTextParagraph* CTextParagraph::Clone() const
{
    CTextParagraph* paragraph = new CTextParagraph;
    paragraph->m_justification = m_justification;
    paragraph->m_bullet = m_bullet;
    paragraph->m_lines.GrowBuffer(m_lines.GetCount());
    for (const CTextLine* line : m_lines)
    {
        CTextLine* copy = line->Clone();
        if (!paragraph->m_lines.Add(copy))
            delete copy;
    }
    return paragraph;
}

CAtlString CTextParagraph::GetText() const
{
    // Lines join with nothing between them, unlike paragraphs in CTextProperties::GetText.
    std::wstring text;
    for (const CTextLine* line : m_lines)
    {
        const CAtlString part = line->GetText();
        text.append(part.GetString(), size_t(part.GetLength()));
    }
    return CAtlString(text.data(), int(text.size()));
}

CTextCharFormat CTextParagraph::GetCommonFormat() const
{
    if (m_lines.IsEmpty())
        return CTextCharFormat();
    // A line without runs contributes a cleared format, whose zero values narrow the mask wherever
    // other lines differ from them; if it is the first line, the result's mask is 0.
    CTextCharFormat format = m_lines[0]->GetCommonFormat();
    for (size_t i = 1; i < m_lines.GetCount(); ++i)
        format.IntersectWith(m_lines[i]->GetCommonFormat());
    return format;
}

void CTextParagraph::SetColorIfWhite(uint32_t color)
{
    for (CTextLine* line : m_lines)
        line->SetColorIfWhite(color);
}

size_t CTextParagraph::GetRunCount() const
{
    size_t count = 0;
    for (const CTextLine* line : m_lines)
        count += line->GetRunCount();
    return count;
}

CTextProperties::~CTextProperties()
{
    DeleteAll(m_paragraphs);
}

CTextProperties* CTextProperties::Clone() const
{
    CTextProperties* properties = new CTextProperties;
    properties->m_editWidth = m_editWidth;
    properties->m_editHeight = m_editHeight;
    properties->m_fixedWidth = m_fixedWidth;
    properties->m_commonFormat = m_commonFormat;
    properties->m_vertical = m_vertical;
    properties->m_paragraphs.GrowBuffer(m_paragraphs.GetCount());
    for (const CTextParagraph* paragraph : m_paragraphs)
    {
        CTextParagraph* copy = paragraph->Clone();
        if (!properties->m_paragraphs.Add(copy))
            delete copy;
    }
    return properties;
}

CAtlString CTextProperties::GetText() const
{
    std::wstring text;
    for (size_t i = 0; i < m_paragraphs.GetCount(); ++i)
    {
        // The separator goes before every paragraph but the first, so n paragraphs give n - 1 line
        // feeds.
        if (i > 0)
            text += L'\n';
        const CAtlString part = m_paragraphs[i]->GetText();
        text.append(part.GetString(), size_t(part.GetLength()));
    }
    return CAtlString(text.data(), int(text.size()));
}

void CTextProperties::UpdateCommonFormat()
{
    if (m_paragraphs.IsEmpty())
        return;
    CTextCharFormat format = m_paragraphs[0]->GetCommonFormat();
    for (size_t i = 1; i < m_paragraphs.GetCount(); ++i)
        format.IntersectWith(m_paragraphs[i]->GetCommonFormat());
    m_commonFormat = format;
}

void CTextProperties::SetColorIfWhite(uint32_t color)
{
    for (CTextParagraph* paragraph : m_paragraphs)
        paragraph->SetColorIfWhite(color);
}
