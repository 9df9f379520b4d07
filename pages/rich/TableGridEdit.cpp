// Editing a table grid: merging, splitting, deleting rows and columns,
// dragging separators, cell contents, selection and hover.
#include "pages/AnnotationProperties.h"
#include "pages/PageWriter.h"
#include "pages/rich/CoAnnotationTable.h"
#include "pages/rich/RichTextRuns.h"
#include "pages/rich/TableGrid.h"
#include "pages/rich/TextLayout.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <vector>

namespace
{

// True when the weak end and the shared pointer share one owner, which identifies one separator
// without locking the end. The expired check keeps an empty end from matching an empty pointer.
template <class T, class U> bool Is(const std::weak_ptr<T>& end, const std::shared_ptr<U>& seperator)
{
    return !end.owner_before(seperator) && !seperator.owner_before(end) && !end.expired();
}

} // namespace

// --- Merging --------------------------------------------------------------------

void CTableGrid::MergeCells(const CCellList& cells)
{
    // Every check comes first. The merge then works on the selected cells: their outer separators
    // and their first cell.
    if (!CanMergeCells(cells))
        return;
    CVerticalSeperatorPtr L, R;
    CHorizontalSeperatorPtr T, B;
    GetSelectionBounds(L, T, R, B);
    // The first selected cell survives with its left and top borders, its objects and its fill,
    // and is stretched to the selection's right and bottom.
    const CTableCellPtr merged = GetSelectedCell(0);
    merged->m_right = R;
    merged->m_bottom = B;
    // Index 1 is removed each time because each removal shifts the rest down. The surviving cell
    // stays at selection index 0 throughout.
    while (GetSelectedCellCount() >= 2)
        m_cells.RemoveAt(size_t(GetSelectedCellIndex(1)));

    const float l = L->m_position, r = R->m_position, t = T->m_position, b = B->m_position;
    // Removed separators stay alive until the end: the other kind's ends
    // may still name them while the second walk reads their positions.
    std::vector<CVerticalSeperatorPtr> removed;
    for (size_t i = 0; i < m_verticals.GetCount();)
    {
        const CVerticalSeperatorPtr v = m_verticals[i];
        if (!(v->m_position > l && v->m_position < r))
        {
            ++i;
            continue;
        }
        // A vertical's start and end positions are the heights of the horizontals it hangs from. s
        // and e say whether each end lies on or within the merged cell's top and bottom.
        const float ys = v->GetStartPosition(), ye = v->GetEndPosition();
        const bool s = ys >= t && ys <= b;
        const bool e = ye >= t && ye <= b;
        // Both ends inside means the piece runs only through the merged cell, so it goes. i is not
        // advanced because RemoveAt shifts the next separator into slot i.
        if (s && e)
        {
            removed.push_back(v);
            m_verticals.RemoveAt(i);
            continue;
        }
        // A piece that starts inside and runs on below now starts at the merged cell's bottom. One
        // that ends inside now ends at its top.
        if (s)
            v->m_start = B;
        else if (e)
            v->m_end = T;
        else if (ys < t && ye > b)
        {
            auto n = std::make_shared<CVerticalSeperator>(v->m_position, B, v->m_end.lock());
            v->m_end = T;
            // Horizontals at or below b that ended on v now end on the lower piece. Those above
            // keep v.
            for (const CHorizontalSeperatorPtr& h : m_horizontals)
            {
                if (h->m_position < b)
                    continue;
                if (Is(h->m_start, v))
                    h->m_start = n;
                if (Is(h->m_end, v))
                    h->m_end = n;
            }
            // Cells whose top lies at or below b border the lower piece, so they take n in place
            // of v.
            for (const CTableCellPtr& c : m_cells)
            {
                if (c->m_top->m_position < b)
                    continue;
                if (c->m_left == v)
                    c->m_left = n;
                if (c->m_right == v)
                    c->m_right = n;
            }
            // Whether n lands before or after slot i, a second visit does nothing new. n starts at
            // B, so only the start branch applies to it. A revisited v now ends at T, so only the
            // end branch applies.
            InsertVerticalSeperator(n);
        }
        ++i;
    }
    for (size_t i = 0; i < m_horizontals.GetCount();)
    {
        const CHorizontalSeperatorPtr h = m_horizontals[i];
        // The horizontals are handled in the same way as the verticals, crossed left to right
        // instead of top to bottom.
        if (!(h->m_position > t && h->m_position < b))
        {
            ++i;
            continue;
        }
        const float xs = h->GetStartPosition(), xe = h->GetEndPosition();
        const bool s = xs >= l && xs <= r;
        const bool e = xe >= l && xe <= r;
        if (s && e)
        {
            m_horizontals.RemoveAt(i);
            continue;
        }
        if (s)
            h->m_start = R;
        else if (e)
            h->m_end = L;
        else if (xs < l && xe > r)
        {
            auto n = std::make_shared<CHorizontalSeperator>(h->m_position);
            n->m_start = R;
            n->m_end = h->m_end;
            h->m_end = L;
            for (const CVerticalSeperatorPtr& v : m_verticals)
            {
                if (v->m_position < r)
                    continue;
                if (Is(v->m_start, h))
                    v->m_start = n;
                if (Is(v->m_end, h))
                    v->m_end = n;
            }
            for (const CTableCellPtr& c : m_cells)
            {
                if (c->m_left->m_position < r)
                    continue;
                if (c->m_top == h)
                    c->m_top = n;
                if (c->m_bottom == h)
                    c->m_bottom = n;
            }
            InsertHorizontalSeperator(n);
        }
        ++i;
    }
    // An edge of the merged cell may run along several touching pieces of
    // one line (the cells merged named different ones); they become one
    // separator, so the cell's border covers its whole side.
    JoinSeperators();
    // The pieces added above may sit out of order in the arrays.
    RestoreOrder();
    // Removing the merged cells can leave the hover index past the end of the array.
    ForgetRemovedHoverCell();
}

// --- Splitting -------------------------------------------------------------------

bool CTableGrid::SplitCell(int32_t cell, int32_t rows, int32_t columns)
{
    // Counts and cell are checked before the selection is cleared, so a rejected split leaves the
    // selection as it was.
    if (rows < 1 || rows > 100 || columns < 1 || columns > 100 || !IsValidCell(cell))
        return false;
    // Cleared so that, afterwards, exactly the split's pieces are selected.
    ClearSelection();
    const CTableCellPtr split = m_cells[size_t(cell)];
    const VDRectF r = GetCellRect(cell);
    // Example: a cell at x 10, width 90, split into 3 columns gives a step of 30 and new lines at
    // 40 and 70.
    const float columnStep = r.width / float(columns);
    const float rowStep = r.height / float(rows);
    // The line lists run in order of position. Each new line is inserted just before the far
    // border, so entries c and c+1 are always the two sides of column c.
    std::vector<CVerticalSeperatorPtr> columnLines{split->m_left, split->m_right};
    std::vector<CHorizontalSeperatorPtr> rowLines{split->m_top, split->m_bottom};
    for (int k = 1; k < columns; ++k)
    {
        // New verticals hang from the split cell's top and bottom. New horizontals run from its
        // left to its right border.
        auto v =
            std::make_shared<CVerticalSeperator>(columnStep * float(k) + r.x, split->m_top, split->m_bottom);
        InsertVerticalSeperator(v);
        columnLines.insert(columnLines.begin() + k, v);
    }
    for (int k = 1; k < rows; ++k)
    {
        auto h = std::make_shared<CHorizontalSeperator>(rowStep * float(k) + r.y);
        h->m_start = split->m_left;
        h->m_end = split->m_right;
        InsertHorizontalSeperator(h);
        rowLines.insert(rowLines.begin() + k, h);
    }
    for (int c = 0; c < columns; ++c)
        for (int row = 0; row < rows; ++row)
        {
            // The original cell becomes the top-left piece, so it keeps its objects and its fill.
            // Only its right and bottom borders move inward.
            if (c == 0 && row == 0)
            {
                split->m_right = columnLines[1];
                split->m_bottom = rowLines[1];
                split->m_selected = true;
                continue;
            }
            auto piece = std::make_shared<CTableCell>(columnLines[size_t(c)], rowLines[size_t(row)],
                                                      columnLines[size_t(c) + 1], rowLines[size_t(row) + 1]);
            piece->m_selected = true;
            InsertCell(piece);
        }
    // A new line may continue an existing piece across the split cell's border.
    JoinSeperators();
    RestoreOrder();
    return true;
}

// --- Deleting rows and columns ---------------------------------------------------

bool CTableGrid::CanDeleteRow(const CCellList& cells) const
{
    // The list must name exactly the selected cells, and a grid with only two horizontal
    // separators keeps its row.
    if (m_horizontals.GetCount() == 2 || cells.IsEmpty() || m_verticals.IsEmpty() || !IsSelectionList(cells))
        return false;
    // The arrays are kept in position order, so the last vertical is the table's right edge, and
    // the row's last cell must reach it.
    const CTableCell& last = *m_cells[size_t(cells[cells.GetCount() - 1])];
    if (last.m_right != m_verticals[m_verticals.GetCount() - 1])
        return false;
    // The cells must share one top and one bottom and chain from the left edge, each left border
    // being the previous cell's right. Example: borders v0|v1|v2|v3 for three cells.
    const CTableCellPtr first = GetSelectedCell(0);
    CVerticalSeperatorPtr expectedLeft = m_verticals[0];
    for (int32_t index : cells)
    {
        const CTableCell& c = *m_cells[size_t(index)];
        if (c.m_top != first->m_top || c.m_bottom != first->m_bottom || c.m_left != expectedLeft)
            return false;
        expectedLeft = c.m_right;
    }
    return true;
}

// The mirror of CanDeleteRow: the cells share left and right borders, and they chain down from the
// first horizontal to the last.
bool CTableGrid::CanDeleteColumn(const CCellList& cells) const
{
    if (m_verticals.GetCount() == 2 || cells.IsEmpty() || m_horizontals.IsEmpty() || !IsSelectionList(cells))
        return false;
    const CTableCell& last = *m_cells[size_t(cells[cells.GetCount() - 1])];
    if (last.m_bottom != m_horizontals[m_horizontals.GetCount() - 1])
        return false;
    const CTableCell& first = *m_cells[size_t(cells[0])];
    CHorizontalSeperatorPtr expectedTop = m_horizontals[0];
    for (int32_t index : cells)
    {
        const CTableCell& c = *m_cells[size_t(index)];
        if (c.m_top != expectedTop || c.m_left != first.m_left || c.m_right != first.m_right)
            return false;
        expectedTop = c.m_bottom;
    }
    return true;
}

void CTableGrid::DeleteRow(const CCellList& cells)
{
    if (!CanDeleteRow(cells))
        return;
    // The row's top separator goes away. Cells and verticals that ended on it are moved onto its
    // bottom, so the row above grows down into the gap.
    const CTableCellPtr first = GetSelectedCell(0);
    const CHorizontalSeperatorPtr top = first->m_top;
    const CHorizontalSeperatorPtr bottom = first->m_bottom;
    const bool firstRow = m_horizontals[0] == top;
    // The local top still holds the removed separator, so the vertical walk below can still match
    // ends against it.
    RemoveHorizontalSeperator(top);
    for (size_t i = 0; i < m_cells.GetCount();)
    {
        CTableCell& c = *m_cells[i];
        if (c.m_selected)
        {
            m_cells.RemoveAt(i);
            continue;
        }
        if (c.m_bottom == top)
            c.m_bottom = bottom;
        ++i;
    }
    // A vertical from top to bottom belongs only to the deleted row. Those that ended at top now
    // reach bottom, and those that started at top start at bottom.
    for (size_t i = 0; i < m_verticals.GetCount();)
    {
        CVerticalSeperator& v = *m_verticals[i];
        if (Is(v.m_start, top) && Is(v.m_end, bottom))
        {
            m_verticals.RemoveAt(i);
            continue;
        }
        if (Is(v.m_end, top))
            v.m_end = bottom;
        else if (Is(v.m_start, top))
            v.m_start = bottom;
        ++i;
    }
    // The row below grows up over a deleted first row: the table's top
    // border stays where it was.
    if (firstRow)
        bottom->m_position = top->m_position;
    ForgetRemovedHoverCell();
}

// Works like DeleteRow on the column's left separator, so the column to the left grows right. A
// deleted first column is not compensated, so the table's left edge becomes the old right border.
void CTableGrid::DeleteColumn(const CCellList& cells)
{
    if (!CanDeleteColumn(cells))
        return;
    const CTableCellPtr first = GetSelectedCell(0);
    const CVerticalSeperatorPtr left = first->m_left;
    const CVerticalSeperatorPtr right = first->m_right;
    RemoveVerticalSeperator(left);
    for (size_t i = 0; i < m_cells.GetCount();)
    {
        CTableCell& c = *m_cells[i];
        if (c.m_selected)
        {
            m_cells.RemoveAt(i);
            continue;
        }
        if (c.m_right == left)
            c.m_right = right;
        ++i;
    }
    for (size_t i = 0; i < m_horizontals.GetCount();)
    {
        CHorizontalSeperator& h = *m_horizontals[i];
        if (Is(h.m_start, left) && Is(h.m_end, right))
        {
            m_horizontals.RemoveAt(i);
            continue;
        }
        if (Is(h.m_end, left))
            h.m_end = right;
        else if (Is(h.m_start, left))
            h.m_start = right;
        ++i;
    }
    ForgetRemovedHoverCell();
}

// --- Separator dragging ----------------------------------------------------------

std::shared_ptr<CSeperator> CTableGrid::SeperatorFromPoint(const VDPointF& point) const
{
    // Verticals are tested first, so at a crossing the vertical separator wins.
    for (const CVerticalSeperatorPtr& v : m_verticals)
        if (v->HitTest(point))
            return v;
    for (const CHorizontalSeperatorPtr& h : m_horizontals)
        if (h->HitTest(point))
            return h;
    return nullptr;
}

namespace
{

// Ends this close meet, as the join takes them.
bool Touching(float a, float b)
{
    // True when the two values differ by less than 0.0001 either way.
    return a - b < 0.0001f && b - a < 0.0001f;
}

// The pieces that the join folds into one line with s: positions less than
// 5 apart and meeting end to end, directly or through another such piece;
// s comes first.
template <class S>
std::vector<std::shared_ptr<S>> JoinedLine(const CAtlArray<std::shared_ptr<S>>& list,
                                           const std::shared_ptr<S>& s)
{
    // The line grows while it is walked. Every piece added is compared with the whole list in its
    // turn, so chains of pieces are followed. Example: verticals at x 100 spanning 0 to 50 and at
    // x 102 spanning 50 to 90 are 2 apart and meet at 50, so they join.
    std::vector<std::shared_ptr<S>> line{s};
    for (size_t n = 0; n < line.size(); ++n)
        for (const std::shared_ptr<S>& u : list)
        {
            if (std::find(line.begin(), line.end(), u) != line.end())
                continue;
            const S& piece = *line[n];
            const float d = u->m_position - piece.m_position;
            if (d < 5.0f && d > -5.0f &&
                (Touching(u->GetStartPosition(), piece.GetEndPosition()) ||
                 Touching(u->GetEndPosition(), piece.GetStartPosition())))
                line.push_back(u);
        }
    return line;
}

// Narrows a drag range for k. Every other separator whose span overlaps k's span keeps k 20 away
// from itself: ones at or before k's position raise lowest, ones after it lower highest. Example:
// k at 200 spanning 0 to 100 and a neighbour at 150 spanning 50 to 150 give a lowest of at least
// 170.
template <class S>
void NarrowRange(const CAtlArray<std::shared_ptr<S>>& list, const std::shared_ptr<S>& k, float* lowest,
                 float* highest)
{
    const float kStart = k->GetStartPosition(), kEnd = k->GetEndPosition();
    for (const std::shared_ptr<S>& u : list)
    {
        if (u == k)
            continue;
        if (!(u->GetStartPosition() < kEnd && kStart < u->GetEndPosition()))
            continue;
        if (u->m_position <= k->m_position)
            *lowest = std::max(*lowest, u->m_position + 20.0f);
        else
            *highest = std::min(*highest, u->m_position - 20.0f);
    }
}

// The move of a horizontal separator joins its line into one piece (the
// last of them in the list) and carries that piece and every separator
// after it in the list by the same distance, while those before it stay. A
// separator on the same height further along, or below it, would be carried
// up past the lines above it unless the range keeps each carried one 20
// below every staying line that runs beside it.
void KeepCarriedBelowStaying(const CAtlArray<CHorizontalSeperatorPtr>& list,
                             const CHorizontalSeperatorPtr& moved, float* lowest)
{
    const std::vector<CHorizontalSeperatorPtr> line = JoinedLine(list, moved);
    auto inLine = [&line](const CHorizontalSeperatorPtr& h)
    { return std::find(line.begin(), line.end(), h) != line.end(); };
    // Despite its name, first ends as the last index in the list that belongs to the line. The
    // join keeps that piece, and its position is the one the drag moves.
    size_t first = 0;
    for (size_t i = 0; i < list.GetCount(); ++i)
        if (inLine(list[i]))
            first = i;
    const float survivor = list[first]->m_position;
    for (size_t m = 0; m < list.GetCount(); ++m)
    {
        if (m < first && !inLine(list[m]))
            continue;
        const CHorizontalSeperator& carried = *list[m];
        const float start = carried.GetStartPosition(), end = carried.GetEndPosition();
        // A carried separator ends at target + offset, because it moves by target − survivor.
        // Staying + 20 − offset is therefore the lowest target that keeps it 20 clear. Example:
        // survivor 100, carried 160, staying 140 gives a lowest target of 100.
        const float offset = inLine(list[m]) ? 0.0f : carried.m_position - survivor;
        for (size_t u = 0; u < first; ++u)
        {
            const CHorizontalSeperator& staying = *list[u];
            if (!inLine(list[u]) && staying.GetStartPosition() < end && start < staying.GetEndPosition())
                *lowest = std::max(*lowest, staying.m_position + 20.0f - offset);
        }
    }
}

} // namespace

HRESULT CTableGrid::GetSeperatorDragInfo(const VDPointF& p, VDPointF* start, VDPointF* end, VDPointF* lowest,
                                         VDPointF* highest) const
{
    // E_INVALIDARG when no separator lies under the point.
    const std::shared_ptr<CSeperator> s = SeperatorFromPoint(p);
    if (!s)
        return E_INVALIDARG;
    s->GetEndpoints(start, end);
    // The range starts 300 either side of the point along the drag axis. The other coordinate
    // stays the point's.
    if (!s->IsVertical())
    {
        *lowest = VDPointF(p.x, p.y - 300.0f);
        *highest = VDPointF(p.x, p.y + 300.0f);
        // The horizontal range is narrowed around the first horizontal in list order whose
        // position exceeds p.y − 5.
        CHorizontalSeperatorPtr k;
        for (const CHorizontalSeperatorPtr& h : m_horizontals)
            if (h->m_position > p.y - 5.0f)
            {
                k = h;
                break;
            }
        if (k)
            NarrowRange(m_horizontals, k, &lowest->y, &highest->y);
        KeepCarriedBelowStaying(m_horizontals, std::static_pointer_cast<CHorizontalSeperator>(s), &lowest->y);
    }
    else
    {
        *lowest = VDPointF(p.x - 300.0f, p.y);
        *highest = VDPointF(p.x + 300.0f, p.y);
        // A vertical is narrowed around the hit separator itself. Carrying does not apply, because
        // MoveSeperator moves only that vertical.
        NarrowRange(m_verticals, std::static_pointer_cast<CVerticalSeperator>(s), &lowest->x, &highest->x);
    }
    return S_OK;
}

void CTableGrid::MoveSeperator(const VDPointF& from, const VDPointF& to)
{
    const std::shared_ptr<CSeperator> s = SeperatorFromPoint(from);
    if (!s)
        return;
    if (!s->IsVertical())
    {
        CHorizontalSeperatorPtr h = std::static_pointer_cast<CHorizontalSeperator>(s);
        // A join that removes the dragged piece hands the drag to the piece
        // that took its place on the line, which lands where the drag ends.
        JoinSeperators(nullptr, &h);
        // Shifting by the target minus the current position lands the tracked piece at to.y, and
        // carries everything after it in the list along with it.
        ShiftHorizontalSeperators(h, to.y - h->m_position);
        RestoreOrder();
        // Cell rectangles changed, so every cell's text and object are placed again.
        FitAllCellObjects();
    }
    else
    {
        CVerticalSeperatorPtr v = std::static_pointer_cast<CVerticalSeperator>(s);
        // The new position is set before the join, so the join sees the pieces the separator now
        // meets at its new place.
        v->m_position = to.x;
        JoinSeperators(&v, nullptr);
        RestoreOrder();
        FitAllCellObjects();
        // The cells on both sides changed width. Their text is rewrapped, and their rows may grow.
        FitCellsToTextAlong(v);
    }
}

// --- Cell contents -----------------------------------------------------------------

void CTableGrid::FitObjectIntoCell(IAnnotation4Base* object, int32_t cell)
{
    if (object == nullptr || !IsValidCell(cell))
        return;
    float x = 0, y = 0, width = 0, height = 0;
    // Only the size is used. The position is replaced below.
    object->GetRect(&x, &y, &width, &height);
    const VDRectF r = GetCellRect(cell);
    // Text sits 3 units in from the cell's left edge and at its top, keeping its size.
    if (IsTextAnnotation(object))
    {
        object->SetRect(r.x + 3.0f, r.y, width, height);
        return;
    }
    // 6 units in from the left and top, centred on an axis with more room.
    const float margin = 6.0f;
    const float spareX = (r.width - width) / 2.0f;
    const float spareY = (r.height - height) / 2.0f;
    // Example: in a 100 wide cell, an object 40 wide has 30 spare on each side and is centred. One
    // 95 wide has only 2.5 spare, so it sits 6 in.
    const float nx = r.x + (spareX > margin ? spareX : margin);
    const float ny = r.y + (spareY > margin ? spareY : margin);
    object->SetRect(nx, ny, width, height);
}

void CTableGrid::FitAllCellObjects()
{
    for (size_t i = 0; i < m_cells.GetCount(); ++i)
    {
        const CTableCellPtr cell = m_cells[i];
        if (cell->m_text)
            FitObjectIntoCell(cell->m_text, int32_t(i));
        if (cell->m_object)
            FitObjectIntoCell(cell->m_object, int32_t(i));
    }
}

void CTableGrid::FitCellToText(int32_t cell)
{
    if (!IsValidCell(cell))
        return;
    const CTableCellPtr c = m_cells[size_t(cell)];
    if (!c->m_text)
        return;
    const VDRectF r = GetCellRect(cell);
    CTextPropertiesPtr read(PropTextProperties, nullptr);
    if (FAILED(c->m_text->GetProperty(&read)) || read.value == nullptr)
        return;
    // The read value is taken over here and freed on every return below.
    std::unique_ptr<CTextProperties> content(read.value);
    // 6 units narrower than the cell, matching the 3 unit inset on each side that text is given
    // elsewhere.
    std::unique_ptr<CTextProperties> wrapped(WrapParagraphs(*content, r.width - 6.0f));
    if (!wrapped)
        return;
    CTextPropertiesPtr write(PropTextProperties, wrapped.get());
    c->m_text->SetProperty(&write);
    const float height = wrapped->GetEditHeight();
    // Text taller than the cell pushes the cell's bottom down by the difference, and everything
    // after it in the list with it. Example: a cell 40 high holding text 55 high shifts by 15.
    if (height > r.height)
    {
        ShiftHorizontalSeperators(c->m_bottom, height - r.height);
        RestoreOrder();
    }
}

void CTableGrid::FitCellsToTextAlong(const CVerticalSeperatorPtr& seperator)
{
    // A growing row may reorder the cells, so they are taken first and
    // looked up again by identity.
    std::vector<CTableCellPtr> beside;
    for (const CTableCellPtr& cell : m_cells)
        if (cell->m_left == seperator || cell->m_right == seperator)
            beside.push_back(cell);
    for (const CTableCellPtr& cell : beside)
        for (size_t i = 0; i < m_cells.GetCount(); ++i)
            if (m_cells[i] == cell)
            {
                FitCellToText(int32_t(i));
                break;
            }
}

int32_t CTableGrid::SetCellText(int32_t cell, IAnnotation4Base* object)
{
    if (!IsValidCell(cell))
        return -1;
    CTableCell& c = *m_cells[size_t(cell)];
    // The previous id is read before the replacement releases the old object.
    const int32_t previous = c.m_text ? GetAnnotationId(c.m_text) : -1;
    if (object)
        FitObjectIntoCell(object, cell);
    c.m_text = object;
    return previous;
}

int32_t CTableGrid::SetCellObject(int32_t cell, IAnnotation4Base* object)
{
    if (!IsValidCell(cell))
        return -1;
    CTableCell& c = *m_cells[size_t(cell)];
    const int32_t previous = c.m_object ? GetAnnotationId(c.m_object) : -1;
    // Unlike SetCellText, the new object is stored without being placed into the cell.
    c.m_object = object;
    return previous;
}

void CTableGrid::DropObjectIntoCell(const VDPointF& point, const CAnnotationArray& objects,
                                    CAtlArray<CCellObjectChange>* changes, CCellList* indices)
{
    // Only the first object of the drop is used.
    if (objects.IsEmpty() || !objects[0])
        return;
    const int32_t i = FindCellAt(point);
    if (i < 0)
        return;
    // The cell index is reported even when the dropped object is a table, which changes nothing.
    if (indices)
        indices->Add(i);
    IAnnotation4Base* o = objects[0];
    CTableCell& c = *m_cells[size_t(i)];
    const int type = o->GetAnnotationType();
    if (type == AnnotationTypeText)
    {
        FitObjectIntoCell(o, i);
        const int32_t previous = c.m_text ? GetAnnotationId(c.m_text) : -1;
        if (changes)
            changes->Add(CCellObjectChange{i, previous, GetAnnotationId(o), true});
        c.m_text = o;
        // The cell is then rewrapped to its width, and it may grow to the new text's height.
        FitCellToText(i);
    }
    else if (type == AnnotationTypeTable)
    {
        IAnnotation4Table* table = nullptr;
        if (SUCCEEDED(o->QueryInterface(IID_IAnnotation4Table, reinterpret_cast<void**>(&table))) && table)
            table->Release();
    }
    else
    {
        FitObjectIntoCell(o, i);
        const int32_t previous = c.m_object ? GetAnnotationId(c.m_object) : -1;
        if (changes)
            changes->Add(CCellObjectChange{i, previous, GetAnnotationId(o), false});
        c.m_object = o;
    }
}

CComPtr<IAnnotation4Base> CTableGrid::GetSelectedCellText(VDRectF* rect, int32_t* cell) const
{
    const int32_t index = GetSelectedCellIndex(0);
    if (cell)
        *cell = index;
    if (index < 0)
        return CComPtr<IAnnotation4Base>();
    const VDRectF r = GetCellRect(index);
    // The same 3 unit inset on each side that FitCellToText wraps to.
    if (rect)
        *rect = VDRectF(r.x + 3.0f, r.y, r.width - 6.0f, r.height);
    return m_cells[size_t(index)]->m_text;
}

// Searches cells in order, text before object, and replaces only the first place holding from. A
// null from matches the first empty place. Returns the cell index, or −1 when no place holds it.
int32_t CTableGrid::ReplaceCellObject(IAnnotation4Base* from, IAnnotation4Base* to)
{
    for (size_t i = 0; i < m_cells.GetCount(); ++i)
    {
        CTableCell& c = *m_cells[i];
        CComPtr<IAnnotation4Base>* places[] = {std::addressof(c.m_text), std::addressof(c.m_object)};
        for (CComPtr<IAnnotation4Base>* place : places)
        {
            if (place->p != from)
                continue;
            // CComPtr's Release drops the old reference and clears the pointer. The assignment
            // then adds a reference to the new object.
            place->Release();
            *place = to;
            return int32_t(i);
        }
    }
    return -1;
}

// --- Selection and hover ------------------------------------------------------

bool CTableGrid::SetSelectedCells(const CCellList& cells)
{
    // All indices are checked before anything changes. Duplicates just select a cell twice.
    for (int32_t index : cells)
        if (!IsValidCell(index))
            return false;
    ClearSelection();
    for (int32_t index : cells)
        m_cells[size_t(index)]->m_selected = true;
    return true;
}

void CTableGrid::ClearSelection()
{
    for (const CTableCellPtr& cell : m_cells)
        cell->m_selected = false;
}

bool CTableGrid::GetCellsInRect(float x, float y, float w, float h, CCellList* cells) const
{
    // A zero-size rectangle, as from a click, is widened to 1 so that it can still cover a cell.
    w = w < 1.0f ? 1.0f : w;
    h = h < 1.0f ? 1.0f : h;
    bool differs = false;
    for (size_t i = 0; i < m_cells.GetCount(); ++i)
    {
        const VDRectF r = GetCellRect(int32_t(i));
        const float ow = std::min(r.x + r.width, x + w) - std::max(r.x, x);
        const float oh = std::min(r.y + r.height, y + h) - std::max(r.y, y);
        // Only an overlap of positive area counts, so a cell merely touching the rectangle's edge
        // is left out.
        const bool covered = ow > FLT_EPSILON && oh > FLT_EPSILON;
        if (covered && cells)
            cells->Add(int32_t(i));
        // The result says whether the covered cells differ from the current selection. The list
        // may be null when only that answer is wanted.
        differs = differs || covered != m_cells[i]->m_selected;
    }
    return differs;
}

int32_t CTableGrid::CellFromPoint(const VDPointF& point, int32_t* cell) const
{
    const int32_t i = FindCellAt(point);
    if (cell)
        *cell = i;
    // 0 when the point lands on the only selected cell, otherwise 1. The index written out is −1
    // when the point is off every cell.
    return (GetSelectedCellCount() == 1 && i >= 0 && m_cells[size_t(i)]->m_selected) ? 0 : 1;
}

HRESULT CTableGrid::GetSelectionProperty(CAnnProp* property) const
{
    if (property == nullptr)
        return E_POINTER;
    const uint32_t n = GetSelectedCellCount();
    bool answered = false;
    for (uint32_t k = 0; k < n; ++k)
    {
        const CTableCellPtr cell = GetSelectedCell(k);
        if (!cell->m_text)
            continue;
        // Each text answers into a fresh copy of the request, so the first answer stays to compare
        // later ones against.
        std::unique_ptr<CAnnProp> q(property->Clone());
        if (!q || cell->m_text->GetProperty(q.get()) < 0)
            continue;
        if (!answered)
        {
            property->CopyValue(*q);
            answered = true;
        }
        else if (!property->Equals(*q))
        {
            // Selected texts disagreeing leaves the property at its default and returns S_FALSE.
            // E_NOTIMPL means no selected text answered.
            property->SetDefault();
            return S_FALSE;
        }
    }
    return answered ? S_OK : E_NOTIMPL;
}

void CTableGrid::GetSelectedObjectIds(CAtlArray<int32_t>* ids) const
{
    if (ids == nullptr)
        return;
    // Ids come in cell order, with a cell's text before its object.
    for (const CTableCellPtr& cell : m_cells)
    {
        if (!cell->m_selected)
            continue;
        if (cell->m_text)
            ids->Add(GetAnnotationId(cell->m_text));
        if (cell->m_object)
            ids->Add(GetAnnotationId(cell->m_object));
    }
}

int32_t CTableGrid::SetHoverCellAtPoint(const VDPointF& point)
{
    const int32_t i = FindCellAt(point);
    // Returns 1 only when the hover cell changed, including a change to −1 when the point leaves
    // the cells.
    if (m_hoverCell == i)
        return 0;
    m_hoverCell = i;
    return 1;
}
