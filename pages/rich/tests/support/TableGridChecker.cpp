/*
 * Checks a table grid's link and layout rules and reports the first broken rule as text, or an
 * empty string when all of them hold. CheckTableLinks collects the addresses of the vertical and
 * horizontal separators into sets, then runs CheckEnds on each kind against the other kind's set,
 * verticals first. CheckTableGrid runs that link check first. It then tests the position order of
 * both separator arrays, each cell's borders, size, bounds, reading order and overlap with earlier
 * cells, the summed cell area against the bounds area, and finally the hover index. Every failure
 * returns at once, so later rules are only checked on grids that passed the earlier ones.
 */
#include "pages/rich/tests/support/TableGridChecker.h"

#include <cmath>
#include <sstream>
#include <unordered_set>

namespace tabletest
{

namespace
{

// Collects raw addresses so that separators can be found by identity rather than by position.
// Duplicate pointers collapse into one entry, and a null entry adds a null address to the set.
template <class S> std::unordered_set<const void*> Members(const CAtlArray<std::shared_ptr<S>>& list)
{
    std::unordered_set<const void*> set;
    for (const std::shared_ptr<S>& s : list)
        set.insert(s.get());
    return set;
}

// S is the kind of separator being checked and O is the kind its ends point to. The ends are weak
// references, so lock() gives null once the target is gone or was never set. Returns the message
// for the first failing separator, naming its kind, index and position, or an empty string.
template <class S, class O>
std::string CheckEnds(const CAtlArray<std::shared_ptr<S>>& list,
                      const std::unordered_set<const void*>& others, const char* kind)
{
    for (size_t i = 0; i < list.GetCount(); ++i)
    {
        const S& s = *list[i];
        std::shared_ptr<O> start = s.m_start.lock();
        std::shared_ptr<O> end = s.m_end.lock();
        // The prefix is built before any test so that every message carries the same kind, index
        // and position text.
        std::ostringstream out;
        out << kind << " separator " << i << " at " << s.m_position;
        if (!start || !end)
            return out.str() + ": an end is missing";
        // Matching is by identity, not by value: an end with the same position as a grid separator
        // but a different object still fails.
        if (others.count(start.get()) == 0 || others.count(end.get()) == 0)
            return out.str() + ": an end is not in the grid";
        // Written as a negated less-than so that equal positions fail too. For example, a
        // horizontal whose start and end are both the vertical at 250 is reported, and so is a NaN
        // position.
        if (!(start->m_position < end->m_position))
        {
            out << ": start " << start->m_position << " not before end " << end->m_position;
            return out.str();
        }
    }
    return std::string();
}

} // namespace

std::string CheckTableLinks(const CTableGrid& grid)
{
    // Both sets are built up front, but the horizontal check runs only if the vertical one found
    // nothing, so at most one message is returned.
    const auto verticals = Members(grid.m_verticals);
    const auto horizontals = Members(grid.m_horizontals);
    std::string problem =
        CheckEnds<CVerticalSeperator, CHorizontalSeperator>(grid.m_verticals, horizontals, "vertical");
    if (problem.empty())
        problem =
            CheckEnds<CHorizontalSeperator, CVerticalSeperator>(grid.m_horizontals, verticals, "horizontal");
    return problem;
}

std::string CheckTableGrid(const CTableGrid& grid)
{
    std::string problem = CheckTableLinks(grid);
    if (!problem.empty())
        return problem;
    const auto verticals = Members(grid.m_verticals);
    const auto horizontals = Members(grid.m_horizontals);
    // Only a strictly smaller position after a larger one counts. Equal neighbours pass, because
    // pieces of one line share a position, as in 0, 75, 150, 150, 300.
    for (size_t i = 1; i < grid.m_verticals.GetCount(); ++i)
        if (grid.m_verticals[i]->m_position < grid.m_verticals[i - 1]->m_position)
            return "verticals out of order at " + std::to_string(i);
    for (size_t i = 1; i < grid.m_horizontals.GetCount(); ++i)
        if (grid.m_horizontals[i]->m_position < grid.m_horizontals[i - 1]->m_position)
            return "horizontals out of order at " + std::to_string(i);
    const VDRectF bounds = grid.GetBounds();
    double area = 0;
    for (size_t i = 0; i < grid.m_cells.GetCount(); ++i)
    {
        const CTableCellPtr& cell = grid.m_cells[i];
        const std::string name = "cell " + std::to_string(i);
        if (!cell)
            return name + " is empty";
        // Cells hold their borders as shared pointers, so each border is looked up by address in
        // the set of its own kind.
        if (verticals.count(cell->m_left.get()) == 0 || verticals.count(cell->m_right.get()) == 0 ||
            horizontals.count(cell->m_top.get()) == 0 || horizontals.count(cell->m_bottom.get()) == 0)
            return name + ": a border is not in the grid";
        const VDRectF r = grid.GetCellRect(int32_t(i));
        if (r.width < 0 || r.height < 0)
            return name + " has a negative size";
        // A tolerance of 0.01 on each side absorbs float rounding in the separator positions.
        if (r.x < bounds.x - 0.01f || r.y < bounds.y - 0.01f ||
            r.x + r.width > bounds.x + bounds.width + 0.01f ||
            r.y + r.height > bounds.y + bounds.height + 0.01f)
            return name + " lies outside the bounds";
        // Each area is formed in double, so the products of float sizes are summed without float
        // rounding.
        area += double(r.width) * double(r.height);
        if (i > 0)
        {
            const VDRectF p = grid.GetCellRect(int32_t(i - 1));
            // Reading order means top to bottom, then left to right among cells with the same top.
            // A cell at (0,150) after one at (250,0) passes; a cell at (0,0) after one at (250,0)
            // fails.
            if (r.y < p.y || (r.y == p.y && r.x < p.x))
                return name + " is out of reading order";
        }
        // Every earlier cell is compared, so this check costs time quadratic in the cell count.
        for (size_t j = 0; j < i; ++j)
        {
            const VDRectF q = grid.GetCellRect(int32_t(j));
            // w and h are the overlap extents along each axis. A negative value means the cells
            // are apart, and up to 0.01 still counts as merely touching.
            const float w = std::fmin(r.x + r.width, q.x + q.width) - std::fmax(r.x, q.x);
            const float h = std::fmin(r.y + r.height, q.y + q.height) - std::fmax(r.y, q.y);
            if (w > 0.01f && h > 0.01f)
                return name + " overlaps cell " + std::to_string(j);
        }
    }
    const double expected = double(bounds.width) * double(bounds.height);
    // The allowed difference is 0.01 plus a relative part. For 500 x 300 the expected area is
    // 150000, which allows a difference of 1.51. Since overlaps were already ruled out, a smaller
    // sum means a gap.
    if (std::fabs(area - expected) > 0.01 + 1e-5 * expected)
    {
        std::ostringstream out;
        out << "cells cover " << area << " of bounds " << expected;
        return out.str();
    }
    // -1 means no cell is hovered; any other value must name an existing cell.
    if (grid.m_hoverCell != -1 && !grid.IsValidCell(grid.m_hoverCell))
        return "hover cell " + std::to_string(grid.m_hoverCell) + " is not a cell";
    return std::string();
}

} // namespace tabletest
