/*
 * Models a drawn table as horizontal and vertical separator lines plus cells, each bounded by four
 * of them. Each separator keeps weak references to the two crossing separators it runs between and
 * takes its extent from their positions, so moving one line stretches the lines that end on it;
 * cells refer to their left, top, right and bottom separators. CTableGrid owns the separator
 * lists, which the insert helpers keep sorted by position, and the cell list in reading order
 * (top, then left); indices, selection queries and the merge test assume that order. Edits go
 * through insert, replace, remove and join helpers that re-point these references, and
 * RestoreOrder re-sorts after positions change.
 */
#include "pages/rich/TableGrid.h"

#include "drawing/VDGeometry.h"
#include "pages/AnnotationProperties.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>

namespace
{

// An expired end reads as position 0 rather than failing, so a separator whose crossing line is
// gone runs to 0.
template <class T> float PositionOf(const std::weak_ptr<T>& end)
{
    std::shared_ptr<T> p = end.lock();
    return p ? p->m_position : 0.0f;
}

// weak_ptr has no ==, so identity is tested by ownership: when neither is owner_before the other
// they share a control block; an expired reference never matches, even one that shares that block.
template <class T, class U> bool Is(const std::weak_ptr<T>& end, const std::shared_ptr<U>& seperator)
{
    return !end.owner_before(seperator) && !seperator.owner_before(end) && !end.expired();
}

// Pixels of slack around a line for hit-testing: the thickness truncated, plus 3, so 1.5 gives 4.
int HitTolerance(float thickness)
{
    return int(thickness) + 3;
}

} // namespace

// Writes one SVG line element with round caps; no stroke colour or width is written here.
void WriteTableLine(IVeltraXMLWriter* writer, float x1, float y1, float x2, float y2)
{
    writer->StartElement("line");
    WriteXmlFloatAttribute(writer, "x1", x1);
    WriteXmlFloatAttribute(writer, "y1", y1);
    WriteXmlFloatAttribute(writer, "x2", x2);
    WriteXmlFloatAttribute(writer, "y2", y2);
    writer->WriteAttribute("stroke-linecap", "round");
    writer->EndElement("line");
}

// --- Separators ---------------------------------------------------------------

CVerticalSeperator::CVerticalSeperator(float position, const CHorizontalSeperatorPtr& start,
                                       const CHorizontalSeperatorPtr& end)
    : CSeperator(position), m_start(start), m_end(end)
{
}

// The vertical extent is the y position of the horizontal separators it runs from and to; if
// either has been destroyed, that end reads as 0.
float CVerticalSeperator::GetStartPosition() const
{
    return PositionOf(m_start);
}

float CVerticalSeperator::GetEndPosition() const
{
    return PositionOf(m_end);
}

void CVerticalSeperator::GetEndpoints(VDPointF* start, VDPointF* end) const
{
    *start = VDPointF(m_position, GetStartPosition());
    *end = VDPointF(m_position, GetEndPosition());
}

// Tests against the segment between the current endpoints, so a line whose end separators moved is
// hit where it is now drawn.
bool CVerticalSeperator::HitTest(const VDPointF& point) const
{
    VDPointF a, b;
    GetEndpoints(&a, &b);
    return HitTestLineSegment(&point, &a, &b, HitTolerance(m_thickness));
}

void CVerticalSeperator::WriteSvg(IVeltraXMLWriter* writer) const
{
    WriteTableLine(writer, m_position, GetStartPosition(), m_position, GetEndPosition());
}

// Horizontal counterpart: the x positions of the vertical separators at its two ends.
float CHorizontalSeperator::GetStartPosition() const
{
    return PositionOf(m_start);
}

float CHorizontalSeperator::GetEndPosition() const
{
    return PositionOf(m_end);
}

void CHorizontalSeperator::GetEndpoints(VDPointF* start, VDPointF* end) const
{
    *start = VDPointF(GetStartPosition(), m_position);
    *end = VDPointF(GetEndPosition(), m_position);
}

bool CHorizontalSeperator::HitTest(const VDPointF& point) const
{
    VDPointF a, b;
    GetEndpoints(&a, &b);
    return HitTestLineSegment(&point, &a, &b, HitTolerance(m_thickness));
}

void CHorizontalSeperator::WriteSvg(IVeltraXMLWriter* writer) const
{
    WriteTableLine(writer, GetStartPosition(), m_position, GetEndPosition(), m_position);
}

// The clone shares the source's end references rather than copying the crossing separators, and it
// is in no grid list until a caller inserts it.
CVerticalSeperatorPtr CloneVerticalSeperator(const CVerticalSeperator& source)
{
    auto copy = std::make_shared<CVerticalSeperator>(source.m_position, nullptr, nullptr);
    copy->m_start = source.m_start;
    copy->m_end = source.m_end;
    return copy;
}

CHorizontalSeperatorPtr CloneHorizontalSeperator(const CHorizontalSeperator& source)
{
    auto copy = std::make_shared<CHorizontalSeperator>(source.m_position);
    copy->m_start = source.m_start;
    copy->m_end = source.m_end;
    return copy;
}

// --- Cells ----------------------------------------------------------------

CTableCell::CTableCell(const CVerticalSeperatorPtr& left, const CHorizontalSeperatorPtr& top,
                       const CVerticalSeperatorPtr& right, const CHorizontalSeperatorPtr& bottom)
    : m_top(top), m_bottom(bottom), m_left(left), m_right(right), m_fillColor(0xFFFFFF), m_selected(false)
{
}

// The copy points at the same separators, text and object; its fill colour and selection come from
// the constructor, so it starts white and unselected.
CTableCellPtr CloneCell(const CTableCell& source)
{
    auto copy = std::make_shared<CTableCell>(source.m_left, source.m_top, source.m_right, source.m_bottom);
    copy->m_text = source.m_text;
    copy->m_object = source.m_object;
    return copy;
}

// Returns -1 for no object; otherwise the PropTableValue property, seeded with 0 before the query.
int32_t GetAnnotationId(IAnnotation4Base* object)
{
    if (object == nullptr)
        return -1;
    CLongProp id(PropTableValue, 0);
    object->GetProperty(&id);
    return id.value;
}

// --- Grid -------------------------------------------------------------------

CTableGrid::CTableGrid(int width, int height, int rows, int columns)
{
    // No rows or no columns leaves all three lists empty, which GetBounds and the other queries
    // treat as an empty table.
    if (rows <= 0 || columns <= 0)
        return;
    // Horizontals are created first, at 0, because each vertical needs the top and bottom
    // horizontals as its ends; their positions and ends are set once the verticals exist.
    for (int i = 0; i <= rows; ++i)
        m_horizontals.Add(std::make_shared<CHorizontalSeperator>(0.0f));
    // Integer steps: width 100 over 3 columns gives 33, so verticals stand at 0, 33, 66 and 99,
    // and the right border falls short of the width by the remainder.
    const int columnStep = width / columns;
    const int rowStep = height / rows;
    for (int j = 0; j <= columns; ++j)
        m_verticals.Add(std::make_shared<CVerticalSeperator>(float(j * columnStep), m_horizontals[0],
                                                             m_horizontals[size_t(rows)]));
    for (int i = 0; i <= rows; ++i)
    {
        CHorizontalSeperator& h = *m_horizontals[size_t(i)];
        h.m_position = float(i * rowStep);
        h.m_start = m_verticals[0];
        h.m_end = m_verticals[size_t(columns)];
    }
    // Cells go in row-major order, so cell r * columns + c lies between verticals c and c + 1 and
    // horizontals r and r + 1; this is the reading order the rest of the class expects.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            m_cells.Add(std::make_shared<CTableCell>(m_verticals[size_t(c)], m_horizontals[size_t(r)],
                                                     m_verticals[size_t(c) + 1],
                                                     m_horizontals[size_t(r) + 1]));
}

CTableGrid::~CTableGrid()
{
    Clear();
}

void CTableGrid::Clear()
{
    m_cells.RemoveAll();
    m_verticals.RemoveAll();
    m_horizontals.RemoveAll();
}

// Width and height are right minus left and bottom minus top; an invalid index gives an empty
// rectangle at 0,0.
VDRectF CTableGrid::GetCellRect(int32_t cell) const
{
    if (!IsValidCell(cell))
        return VDRectF(0, 0, 0, 0);
    const CTableCell& c = *m_cells[size_t(cell)];
    const float x = c.m_left->m_position;
    const float y = c.m_top->m_position;
    return VDRectF(x, y, c.m_right->m_position - x, c.m_bottom->m_position - y);
}

// Edges are half-open: a point on a shared border belongs to the cell to its right or below, and
// the first cell in list order wins if cells overlap. Returns -1 when no cell holds the point.
int32_t CTableGrid::FindCellAt(const VDPointF& p) const
{
    for (size_t i = 0; i < m_cells.GetCount(); ++i)
    {
        const CTableCell& c = *m_cells[i];
        if (c.m_left->m_position <= p.x && p.x < c.m_right->m_position && c.m_top->m_position <= p.y &&
            p.y < c.m_bottom->m_position)
            return int32_t(i);
    }
    return -1;
}

VDRectF CTableGrid::GetBounds() const
{
    if (m_cells.IsEmpty() || m_verticals.IsEmpty() || m_horizontals.IsEmpty())
        return VDRectF(0, 0, 0, 0);
    // The outer lines: the last cell in reading order need not reach the
    // right border (a merged cell may stand to its right).
    const float x = m_verticals[0]->m_position;
    const float y = m_horizontals[0]->m_position;
    // Relies on both separator lists being sorted by position, as the insert helpers and
    // RestoreOrder keep them.
    return VDRectF(x, y, m_verticals[m_verticals.GetCount() - 1]->m_position - x,
                   m_horizontals[m_horizontals.GetCount() - 1]->m_position - y);
}

// Separators are moved once each through the lists rather than through the cells, because
// neighbouring cells share separators and would move them twice.
void CTableGrid::Offset(float dx, float dy)
{
    for (const CTableCellPtr& cell : m_cells)
    {
        if (cell->m_text)
            cell->m_text->Offset(dx, dy);
        if (cell->m_object)
            cell->m_object->Offset(dx, dy);
    }
    for (const CHorizontalSeperatorPtr& h : m_horizontals)
        h->m_position += dy;
    for (const CVerticalSeperatorPtr& v : m_verticals)
        v->m_position += dx;
}

// Derives cells from the lines and appends them to m_cells without clearing it. Each horizontal
// but the last serves as a top. The verticals are walked in list order, keeping those that cross
// the top within 0.5. Each pair of consecutive crossing verticals bounds one cell, whose bottom is
// the first later horizontal reaching from the left one to the right one. Example: a top spanning
// 0 to 200 with verticals crossing at 0, 80 and 200 gives two cells, 0 to 80 and 80 to 200.
void CTableGrid::BuildCells()
{
    const float tolerance = 0.5f;
    for (size_t h = 0; h + 1 < m_horizontals.GetCount(); ++h)
    {
        const CHorizontalSeperatorPtr& top = m_horizontals[h];
        const float y = top->m_position;
        const float hStart = top->GetStartPosition();
        const float hEnd = top->GetEndPosition();
        CVerticalSeperatorPtr left;
        for (const CVerticalSeperatorPtr& v : m_verticals)
        {
            // A vertical crosses when its extent covers y and its x lies within the top's span,
            // each with 0.5 of slack so that float drift at shared corners still counts.
            const bool crosses = v->GetStartPosition() <= y + tolerance &&
                                 v->GetEndPosition() >= y - tolerance &&
                                 v->m_position >= hStart - tolerance && v->m_position <= hEnd + tolerance;
            if (!crosses)
                continue;
            if (left)
            {
                for (size_t b = h + 1; b < m_horizontals.GetCount(); ++b)
                {
                    const CHorizontalSeperatorPtr& bottom = m_horizontals[b];
                    if (bottom->GetStartPosition() <= left->m_position + tolerance &&
                        bottom->GetEndPosition() >= v->m_position - tolerance)
                    {
                        m_cells.Add(std::make_shared<CTableCell>(left, top, v, bottom));
                        break;
                    }
                }
            }
            // Non-crossing verticals are skipped without resetting left, so a cell spans past
            // lines that stop short of this top.
            left = v;
        }
    }
}

// Returns the previous colour, or 0xFFFFFFFF for an invalid index, which is distinct from the
// default white 0xFFFFFF.
uint32_t CTableGrid::SetCellFillColor(int32_t cell, uint32_t colour)
{
    if (!IsValidCell(cell))
        return 0xFFFFFFFF;
    CTableCell& c = *m_cells[size_t(cell)];
    const uint32_t previous = c.m_fillColor;
    c.m_fillColor = colour;
    return previous;
}

// stable_sort keeps separators or cells at equal positions in their current relative order.
void CTableGrid::RestoreOrder()
{
    auto byPosition = [](const auto& a, const auto& b) { return a->m_position < b->m_position; };
    std::stable_sort(m_verticals.begin(), m_verticals.end(), byPosition);
    std::stable_sort(m_horizontals.begin(), m_horizontals.end(), byPosition);
    // Cells sort by top, then left: the reading order that the selection queries and InsertCell
    // assume.
    std::stable_sort(m_cells.begin(), m_cells.end(),
                     [](const CTableCellPtr& a, const CTableCellPtr& b)
                     {
                         const float ta = a->m_top->m_position, tb = b->m_top->m_position;
                         return ta < tb || (ta == tb && a->m_left->m_position < b->m_left->m_position);
                     });
}

// --- Selection queries ----------------------------------------------------------

uint32_t CTableGrid::GetSelectedCellCount() const
{
    uint32_t count = 0;
    for (const CTableCellPtr& cell : m_cells)
        count += cell->m_selected ? 1 : 0;
    return count;
}

// n is zero-based among selected cells in list order: with cells 1, 4 and 6 selected, n = 1 gives
// 4 and n = 3 gives -1.
int32_t CTableGrid::GetSelectedCellIndex(uint32_t n) const
{
    for (size_t i = 0; i < m_cells.GetCount(); ++i)
    {
        if (!m_cells[i]->m_selected)
            continue;
        if (n == 0)
            return int32_t(i);
        --n;
    }
    return -1;
}

CTableCellPtr CTableGrid::GetSelectedCell(uint32_t n) const
{
    const int32_t i = GetSelectedCellIndex(n);
    return i < 0 ? CTableCellPtr() : m_cells[size_t(i)];
}

// Leaves the four outputs untouched when nothing is selected. The top comes from the first
// selected cell alone, which has the smallest top while m_cells is in reading order; left, right
// and bottom are widened over the other selected cells.
void CTableGrid::GetSelectionBounds(CVerticalSeperatorPtr& left, CHorizontalSeperatorPtr& top,
                                    CVerticalSeperatorPtr& right, CHorizontalSeperatorPtr& bottom) const
{
    const uint32_t count = GetSelectedCellCount();
    if (count == 0)
        return;
    const CTableCellPtr first = GetSelectedCell(0);
    const CTableCellPtr last = GetSelectedCell(count - 1);
    left = first->m_left;
    top = first->m_top;
    right = last->m_right;
    bottom = last->m_bottom;
    bool seenFirst = false;
    for (const CTableCellPtr& cell : m_cells)
    {
        if (!cell->m_selected)
            continue;
        if (!seenFirst)
        {
            seenFirst = true;
            continue;
        }
        if (cell->m_right->m_position > right->m_position)
            right = cell->m_right;
        if (cell->m_bottom->m_position > bottom->m_position)
            bottom = cell->m_bottom;
        if (cell->m_left->m_position < left->m_position)
            left = cell->m_left;
    }
}

// True only when cells lists exactly the selected indices, ascending with no duplicates: matching
// counts plus a strictly rising run of selected cells rule out both missing and extra entries.
bool CTableGrid::IsSelectionList(const CCellList& cells) const
{
    if (size_t(GetSelectedCellCount()) != cells.GetCount())
        return false;
    int32_t previous = -1;
    for (int32_t index : cells)
    {
        if (index <= previous || !IsValidCell(index) || !m_cells[size_t(index)]->m_selected)
            return false;
        previous = index;
    }
    return true;
}

// Needs at least two cells, and they must be exactly the current selection.
bool CTableGrid::CanMergeCells(const CCellList& cells) const
{
    if (cells.GetCount() < 2 || !IsSelectionList(cells))
        return false;
    CVerticalSeperatorPtr l, r;
    CHorizontalSeperatorPtr t, b;
    GetSelectionBounds(l, t, r, b);
    // Every listed cell must lie within the bounds taken from GetSelectionBounds.
    for (int32_t index : cells)
    {
        const CTableCell& c = *m_cells[size_t(index)];
        if (c.m_left->m_position < l->m_position || c.m_top->m_position < t->m_position ||
            c.m_right->m_position > r->m_position || c.m_bottom->m_position > b->m_position)
            return false;
    }
    // Every cell that reaches into the bounds counts, not only those wholly
    // inside: a cell straddling an edge means the selection is no rectangle.
    size_t inside = 0;
    // Strict comparisons keep cells that only touch the bounds out of the count. Example: in a 2 x
    // 2 grid, selecting cells 0 and 3 gives bounds covering all four cells; inside is 4, which
    // exceeds 2, so the diagonal cannot merge.
    for (const CTableCellPtr& c : m_cells)
        if (c->m_top->m_position < b->m_position && c->m_bottom->m_position > t->m_position &&
            c->m_left->m_position < r->m_position && c->m_right->m_position > l->m_position)
            ++inside;
    return inside <= cells.GetCount();
}

// --- List upkeep ------------------------------------------------------------

void CTableGrid::InsertCell(const CTableCellPtr& cell)
{
    // Inserts before the first cell that comes later in reading order, so the list stays sorted,
    // and a cell with the same top and left goes after the existing ones.
    const float top = cell->m_top->m_position;
    const float left = cell->m_left->m_position;
    for (size_t i = 0; i < m_cells.GetCount(); ++i)
    {
        const CTableCell& c = *m_cells[i];
        if (c.m_top->m_position > top || (c.m_top->m_position == top && c.m_left->m_position > left))
        {
            m_cells.InsertAt(i, cell);
            return;
        }
    }
    m_cells.Add(cell);
}

namespace
{

// Inserts before the first separator with a greater position; equal positions go after, so the
// list stays sorted.
template <class S> void InsertByPosition(CAtlArray<std::shared_ptr<S>>& list, const std::shared_ptr<S>& s)
{
    for (size_t i = 0; i < list.GetCount(); ++i)
        if (list[i]->m_position > s->m_position)
        {
            list.InsertAt(i, s);
            return;
        }
    list.Add(s);
}

// Removes only the first pointer equal to s; nothing happens if s is absent.
template <class S> void RemoveFirst(CAtlArray<std::shared_ptr<S>>& list, const std::shared_ptr<S>& s)
{
    for (size_t i = 0; i < list.GetCount(); ++i)
        if (list[i] == s)
        {
            list.RemoveAt(i);
            return;
        }
}

} // namespace

// Only the list changes: cells and the end references of horizontals are left as they are, which
// the Replace methods deal with.
void CTableGrid::InsertVerticalSeperator(const CVerticalSeperatorPtr& seperator)
{
    InsertByPosition(m_verticals, seperator);
}

void CTableGrid::InsertHorizontalSeperator(const CHorizontalSeperatorPtr& seperator)
{
    InsertByPosition(m_horizontals, seperator);
}

// Re-points every reference to from at to, covering both horizontals that end on it and cells
// bounded by it. from stays in m_verticals and other verticals are not touched; JoinPass removes
// the replaced separator from the list itself.
void CTableGrid::ReplaceVerticalSeperator(const CVerticalSeperatorPtr& from, const CVerticalSeperatorPtr& to)
{
    for (const CHorizontalSeperatorPtr& h : m_horizontals)
    {
        if (Is(h->m_start, from))
            h->m_start = to;
        if (Is(h->m_end, from))
            h->m_end = to;
    }
    for (const CTableCellPtr& c : m_cells)
    {
        if (c->m_left == from)
            c->m_left = to;
        if (c->m_right == from)
            c->m_right = to;
    }
}

// Same as the vertical case with the directions swapped.
void CTableGrid::ReplaceHorizontalSeperator(const CHorizontalSeperatorPtr& from,
                                            const CHorizontalSeperatorPtr& to)
{
    for (const CVerticalSeperatorPtr& v : m_verticals)
    {
        if (Is(v->m_start, from))
            v->m_start = to;
        if (Is(v->m_end, from))
            v->m_end = to;
    }
    for (const CTableCellPtr& c : m_cells)
    {
        if (c->m_top == from)
            c->m_top = to;
        if (c->m_bottom == from)
            c->m_bottom = to;
    }
}

void CTableGrid::RemoveVerticalSeperator(const CVerticalSeperatorPtr& seperator)
{
    RemoveFirst(m_verticals, seperator);
}

void CTableGrid::RemoveHorizontalSeperator(const CHorizontalSeperatorPtr& seperator)
{
    RemoveFirst(m_horizontals, seperator);
}

// Moves from and every horizontal after it in list order by distance; if from is not in the list,
// nothing moves. Verticals and cell contents stay put, so verticals ending on the moved lines
// stretch with them.
void CTableGrid::ShiftHorizontalSeperators(const CHorizontalSeperatorPtr& from, float distance)
{
    bool found = false;
    for (const CHorizontalSeperatorPtr& h : m_horizontals)
    {
        found = found || h == from;
        if (found)
            h->m_position += distance;
    }
}

namespace
{

// One pass of the join over a list; replace re-points every reference.
template <class S, class Replace>
void JoinPass(CAtlArray<std::shared_ptr<S>>& list, Replace replace, std::shared_ptr<S>* track)
{
    // i advances only when a stays; after a join, the next separator has moved into slot i and is
    // examined there.
    size_t i = 0;
    while (i < list.GetCount())
    {
        std::shared_ptr<S> a = list[i];
        bool joined = false;
        for (size_t j = i + 1; j < list.GetCount() && !joined; ++j)
        {
            const std::shared_ptr<S>& b = list[j];
            const float d = a->m_position - b->m_position;
            // Candidates lie within 5 units of a's position across the line, not only at exactly
            // the same position.
            if (!(d < 5.0f && d > -5.0f))
                continue;
            const float aStart = a->GetStartPosition();
            const float aEnd = a->GetEndPosition();
            // Two ways to meet: b starts where a ends, so b takes a's start, or b ends where a
            // starts, so b takes a's end; either way b covers both spans and keeps its own
            // position. Example: horizontal a at y 100 from x 0 to 50 and b at y 102 from 50 to
            // 120 become b at y 102 from 0 to 120.
            float e = b->GetStartPosition() - aEnd;
            if (e < 0.0001f && e > -0.0001f)
                b->m_start = a->m_start;
            else
            {
                e = b->GetEndPosition() - aStart;
                if (!(e < 0.0001f && e > -0.0001f))
                    continue;
                b->m_end = a->m_end;
            }
            // Every reference to a is moved to b before a leaves the list, and the caller's
            // tracked pointer follows, so cells and crossing separators no longer point at the
            // removed separator.
            const std::shared_ptr<S> survivor = b;
            replace(a, survivor);
            if (track && *track == a)
                *track = survivor;
            list.RemoveAt(i);
            joined = true;
        }
        if (!joined)
            ++i;
    }
}

} // namespace

// Horizontals are joined first, then verticals; the track pointers, either of which may be null,
// let a caller follow a separator it holds when that separator is joined away.
void CTableGrid::JoinSeperators(CVerticalSeperatorPtr* trackVertical,
                                CHorizontalSeperatorPtr* trackHorizontal)
{
    JoinPass(
        m_horizontals,
        [this](const CHorizontalSeperatorPtr& a, const CHorizontalSeperatorPtr& b)
        { ReplaceHorizontalSeperator(a, b); },
        trackHorizontal);
    JoinPass(
        m_verticals,
        [this](const CVerticalSeperatorPtr& a, const CVerticalSeperatorPtr& b)
        { ReplaceVerticalSeperator(a, b); },
        trackVertical);
}
