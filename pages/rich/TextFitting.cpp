// Geometry of laid-out runs: extents of lines and paragraphs, whether a box
// may hug its content, fitting its width and height, and an overlap test.
#include "pages/rich/RichTextRuns.h"

#include <cmath>

float CTextLine::GetExtent(bool vertical) const
{
    // -1 for a line with no runs, the same value FitWidth takes as "cannot fit".
    if (m_runs.IsEmpty())
        return -1;
    if (vertical)
    {
        // For vertical text, the extent is the largest font size among the runs.
        float largest = -10000;
        for (const CTextRun* run : m_runs)
            if (run->m_format.m_size > largest)
                largest = run->m_format.m_size;
        return largest;
    }
    float right = 0, left = 10000;
    for (const CTextRun* run : m_runs)
    {
        // Each run's end adds its font size past its advance. Example: runs at x 5 (advance 20,
        // size 10) and x 40 (advance 10, size 10) end at 35 and 60, so the extent is 60 - 5 = 55.
        const float end = run->m_x + run->m_advanceWidth + run->m_format.m_size;
        if (end > right)
            right = end;
        if (run->m_x <= left)
            left = run->m_x;
    }
    return right - left;
}

float CTextLine::GetVerticalExtent(bool vertical) const
{
    if (!vertical)
    {
        // For horizontal text this is the lowest point reached, y plus half the size, measured
        // from 0 rather than from the line's top; with no runs it is 0.
        float bottom = 0;
        for (const CTextRun* run : m_runs)
            if (run->m_y + run->m_format.m_size * 0.5f > bottom)
                bottom = run->m_y + run->m_format.m_size * 0.5f;
        return bottom;
    }
    if (m_runs.IsEmpty())
        return -10000;
    float bottom = 0, top = 10000;
    for (const CTextRun* run : m_runs)
    {
        // The same span as GetExtent, taken along y with advance heights.
        const float end = run->m_y + run->m_advanceHeight + run->m_format.m_size;
        if (end > bottom)
            bottom = end;
        if (run->m_y < top)
            top = run->m_y;
    }
    return bottom - top;
}

void CTextLine::ShiftLeft(float d)
{
    for (CTextRun* run : m_runs)
        if (run->m_x - d > 0)
            run->m_x -= d;
}

void CTextLine::ShiftUp(float d)
{
    for (CTextRun* run : m_runs)
        if (run->m_y - d > 0)
            run->m_y -= d;
}

float CTextParagraph::GetVerticalExtent(bool vertical) const
{
    if (m_lines.IsEmpty())
        return 0;
    // For horizontal text, the last line is taken as the lowest.
    if (!vertical)
        return m_lines[m_lines.GetCount() - 1]->GetVerticalExtent(false);
    float largest = 0;
    for (const CTextLine* line : m_lines)
        if (line->GetVerticalExtent(true) > largest)
            largest = line->GetVerticalExtent(true);
    return largest;
}

float CTextParagraph::GetSingleLineExtent(bool allRight) const
{
    const int32_t expected = allRight ? TextJustification::Right : TextJustification::Left;
    // -1 unless the paragraph is one line aligned as expected: right-aligned when every paragraph
    // is right-aligned, left-aligned otherwise.
    if (m_lines.GetCount() != 1 || m_justification != expected)
        return -1;
    return m_lines[0]->GetExtent(false);
}

bool CTextParagraph::NeedsFixedWidth(bool allRight) const
{
    const int32_t expected = allRight ? TextJustification::Right : TextJustification::Left;
    // For a paragraph with at least one line, this is true exactly when GetSingleLineExtent gives
    // -1.
    return m_lines.GetCount() > 1 || m_justification != expected;
}

void CTextParagraph::ShiftLeft(float d)
{
    for (CTextLine* line : m_lines)
        line->ShiftLeft(d);
}

void CTextParagraph::ShiftUp(float d)
{
    for (CTextLine* line : m_lines)
        line->ShiftUp(d);
}

bool CTextProperties::IsAllRightAligned() const
{
    for (const CTextParagraph* paragraph : m_paragraphs)
        if (paragraph->m_justification != TextJustification::Right)
            return false;
    return true;
}

bool CTextProperties::HasFixedWidth() const
{
    // An explicit width always counts. Otherwise any wrapped or differently aligned paragraph
    // needs one, and an empty text never does.
    if (m_fixedWidth)
        return true;
    if (m_paragraphs.IsEmpty())
        return false;
    const bool allRight = IsAllRightAligned();
    for (const CTextParagraph* paragraph : m_paragraphs)
        if (paragraph->NeedsFixedWidth(allRight))
            return true;
    return false;
}

void CTextProperties::SetFixedWidth(float width)
{
    // Near-zero widths are ignored, leaving both the width and the flag as they were.
    if (std::fabs(width) < 0.0001f)
        return;
    m_editWidth = width;
    m_fixedWidth = true;
}

void CTextProperties::FitWidth()
{
    if (HasFixedWidth())
        return;
    const bool allRight = IsAllRightAligned();
    if (m_vertical)
        return;
    // Fitting only shrinks: w is the widest single-line extent, but at least 10, and the width
    // changes only if it was larger. Example: edit width 200 with extents 80 and 120 gives w 120.
    // If all paragraphs are right-aligned, every run moves left by 80 so the text stays at the
    // right edge.
    float w = 10;
    for (const CTextParagraph* paragraph : m_paragraphs)
    {
        const float e = paragraph->GetSingleLineExtent(allRight);
        // Any paragraph that cannot report a single-line extent stops the fit.
        if (e == -1)
            return;
        if (!(e < w))
            w = e;
    }
    if (!(m_editWidth > w))
        return;
    if (allRight)
        for (CTextParagraph* paragraph : m_paragraphs)
            paragraph->ShiftLeft(m_editWidth - w);
    m_editWidth = w;
}

void CTextProperties::FitHeight()
{
    if (m_paragraphs.IsEmpty())
    {
        m_editHeight = 0;
        return;
    }
    if (!m_vertical)
    {
        // Horizontal text takes the last paragraph's bottom, which can grow or shrink the height.
        m_editHeight = m_paragraphs[m_paragraphs.GetCount() - 1]->GetVerticalExtent(false);
        return;
    }
    // Vertical text is only shrunk, and only when its width is not fixed.
    if (HasFixedWidth())
        return;
    const bool allRight = IsAllRightAligned();
    float h = 0;
    for (const CTextParagraph* paragraph : m_paragraphs)
        if (paragraph->GetVerticalExtent(true) > h)
            h = paragraph->GetVerticalExtent(true);
    if (m_editHeight > h)
    {
        if (allRight)
            for (CTextParagraph* paragraph : m_paragraphs)
                paragraph->ShiftUp(m_editHeight - h);
        m_editHeight = h;
    }
}

bool CTextProperties::HasOverlappingRuns() const
{
    // The union of run boxes seen so far, across all lines. The first run box that strictly
    // intersects it ends the search with true.
    float ux = 0, uy = 0, uw = 0, uh = 0;
    for (const CTextParagraph* paragraph : m_paragraphs)
        for (const CTextLine* line : paragraph->m_lines)
        {
            bool rangeSet = false;
            int64_t lo = 0, hi = 0;
            for (const CTextRun* run : line->m_runs)
            {
                if (run->m_docPosition == -1 || run->m_text.IsEmpty())
                    continue;
                const int64_t position = run->m_docPosition;
                // Runs starting inside a document range this line already covered repeat that text
                // and are skipped.
                if (rangeSet && lo <= position && position < hi)
                    continue;
                const int64_t end = position + run->m_text.GetLength();
                if (!rangeSet || position < lo)
                    lo = position;
                if (!rangeSet || hi < end)
                    hi = end;
                rangeSet = true;

                // A run's box spans its font size upward from m_y and its advance width to the
                // right.
                const float x = run->m_x, y = run->m_y - run->m_format.m_size;
                const float w = run->m_advanceWidth, h = run->m_format.m_size;
                // Strict comparisons, so boxes that only touch do not overlap: a run ending at x
                // 50 and one starting at x 50 both pass.
                if (x < ux + uw && ux < x + w && y < uy + uh && uy < y + h)
                    return true;
                // A union with no area, at the start or after zero-size runs, is replaced rather
                // than merged.
                if (!(uw > 1.1920929e-7f) || !(uh > 1.1920929e-7f))
                {
                    ux = x;
                    uy = y;
                    uw = w;
                    uh = h;
                }
                else
                {
                    const float left = std::fmin(ux, x), top = std::fmin(uy, y);
                    const float right = std::fmax(ux + uw, x + w), bottom = std::fmax(uy + uh, y + h);
                    ux = left;
                    uy = top;
                    uw = right - left;
                    uh = bottom - top;
                }
            }
        }
    return false;
}
