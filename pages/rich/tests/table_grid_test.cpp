// The table grid: construction, geometry, list upkeep, merging, splitting,
// deleting rows and columns, dragging, copying and the SVG format.
#include "pages/rich/RichPageObjects.h"
#include "pages/rich/TableSnapshot.h"
#include "pages/rich/tests/TableTestSupport.h"
#include "pages/rich/tests/support/TableGridChecker.h"
#include "platform/xml/XmlHelpers.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <vector>

using namespace tabletest;

namespace
{

// Positions in array order, so the tests also see the order and any duplicate pieces.
std::vector<float> Positions(const CAtlArray<CVerticalSeperatorPtr>& list)
{
    std::vector<float> out;
    for (const auto& s : list)
        out.push_back(s->m_position);
    return out;
}

std::vector<float> Positions(const CAtlArray<CHorizontalSeperatorPtr>& list)
{
    std::vector<float> out;
    for (const auto& s : list)
        out.push_back(s->m_position);
    return out;
}

// The cell rectangle as x, y, width and height, so whole vectors can be compared.
std::vector<float> Rect(const CTableGrid& grid, int32_t cell)
{
    const VDRectF r = grid.GetCellRect(cell);
    return {r.x, r.y, r.width, r.height};
}

// An ASSERT inside a void helper ends only the helper, not the calling test.
void Select(CTableGrid& grid, std::initializer_list<int32_t> cells)
{
    ASSERT_TRUE(grid.SetSelectedCells(Cells(cells)));
}

class TableGridTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterRichPageObjects(); }
    // Each fixture test starts from a 500 x 300 grid with 2 rows and 2 columns.
    CTableGrid grid{500, 300, 2, 2};
};

} // namespace

TEST(TableGridConstruction, SeparatorsAndCells)
{
    struct Case
    {
        int width, height, rows, columns;
        std::vector<float> verticals, horizontals;
        size_t cells;
        std::vector<float> bounds;
    };
    // Steps are the size divided by the count, truncated: 500 / 3 gives 166, so three columns end
    // at 498 and the bounds shrink to 498. Zero or negative counts give no separators and no
    // cells.
    const Case cases[] = {
        {500, 300, 2, 2, {0, 250, 500}, {0, 150, 300}, 4, {0, 0, 500, 300}},
        {500, 300, 3, 3, {0, 166, 332, 498}, {0, 100, 200, 300}, 9, {0, 0, 498, 300}},
        {0, 0, 0, 0, {}, {}, 0, {0, 0, 0, 0}},
        {500, 300, -1, 2, {}, {}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        CTableGrid grid(c.width, c.height, c.rows, c.columns);
        EXPECT_EQ(Positions(grid.m_verticals), c.verticals);
        EXPECT_EQ(Positions(grid.m_horizontals), c.horizontals);
        EXPECT_EQ(grid.m_cells.GetCount(), c.cells);
        EXPECT_EQ(grid.m_hoverCell, -1);
        const VDRectF b = grid.GetBounds();
        EXPECT_EQ((std::vector<float>{b.x, b.y, b.width, b.height}), c.bounds);
        EXPECT_EQ(CheckTableGrid(grid), "");
    }
    CTableGrid grid(500, 300, 2, 2);
    // Cells run row by row: cell 1 is the top right cell and cell 2 the bottom left.
    EXPECT_EQ(Rect(grid, 1), (std::vector<float>{250, 0, 250, 150}));
    EXPECT_EQ(Rect(grid, 2), (std::vector<float>{0, 150, 250, 150}));
}

TEST_F(TableGridTest, HalfOpenCellLookupAndHitBand)
{
    // Lookups are half-open: a point on a cell's left or top edge belongs to that cell, and one on
    // the grid's right or bottom edge belongs to none. For example, (250,150) is cell 3.
    const std::pair<VDPointF, int32_t> lookups[] = {{{0, 0}, 0},     {{250, 10}, 1},  {{250, 150}, 3},
                                                    {{500, 10}, -1}, {{10, 300}, -1}, {{-1, 10}, -1}};
    for (const auto& [point, cell] : lookups)
        EXPECT_EQ(grid.FindCellAt(point), cell) << point.x << "," << point.y;
    const CVerticalSeperator& middle = *grid.m_verticals[1];
    // The hit band around the line at 250 reaches 252 but not 254.
    EXPECT_TRUE(middle.HitTest(VDPointF(252, 100)));
    EXPECT_FALSE(middle.HitTest(VDPointF(254, 100)));
    VDPointF start, end;
    middle.GetEndpoints(&start, &end);
    EXPECT_EQ(start.y, 0);
    EXPECT_EQ(end.y, 300);
}

TEST_F(TableGridTest, CloneOffsetAndFill)
{
    // SetCellFillColor returns the previous colour, which is white for a fresh cell and all bits
    // set for an index past the cells.
    EXPECT_EQ(grid.SetCellFillColor(0, 0x0000FF), 0xFFFFFFu);
    EXPECT_EQ(grid.SetCellFillColor(4, 0x0000FF), 0xFFFFFFFFu);
    grid.m_cells[0]->m_selected = true;
    // The clone keeps the fill and shares the border separators, but it is not selected.
    const CTableCellPtr copy = CloneCell(*grid.m_cells[0]);
    EXPECT_EQ(copy->m_fillColor, 0xFFFFFFu);
    EXPECT_FALSE(copy->m_selected);
    EXPECT_EQ(copy->m_left, grid.m_cells[0]->m_left);
    grid.Offset(10, -5);
    const VDRectF b = grid.GetBounds();
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.y, -5);
}

TEST_F(TableGridTest, BuildCellsOfAMergedLayout)
{
    // The middle vertical runs only from the middle horizontal down.
    CTableGrid loaded;
    // The separators are wired by hand as a loader would wire them. The middle vertical starts at
    // the middle horizontal, so the top row is a single cell.
    for (float y : {0.0f, 150.0f, 300.0f})
        loaded.m_horizontals.Add(std::make_shared<CHorizontalSeperator>(y));
    const auto& h = loaded.m_horizontals;
    loaded.m_verticals.Add(std::make_shared<CVerticalSeperator>(0.0f, h[0], h[2]));
    loaded.m_verticals.Add(std::make_shared<CVerticalSeperator>(250.0f, h[1], h[2]));
    loaded.m_verticals.Add(std::make_shared<CVerticalSeperator>(500.0f, h[0], h[2]));
    for (const auto& s : h)
    {
        s->m_start = loaded.m_verticals[0];
        s->m_end = loaded.m_verticals[2];
    }
    // BuildCells derives the cells from the separators alone, in reading order.
    loaded.BuildCells();
    ASSERT_EQ(loaded.m_cells.GetCount(), 3u);
    EXPECT_EQ(Rect(loaded, 0), (std::vector<float>{0, 0, 500, 150}));
    EXPECT_EQ(Rect(loaded, 1), (std::vector<float>{0, 150, 250, 150}));
    EXPECT_EQ(Rect(loaded, 2), (std::vector<float>{250, 150, 250, 150}));
    EXPECT_EQ(CheckTableGrid(loaded), "");
}

TEST(TableGridUpkeep, JoinTolerances)
{
    struct Case
    {
        float secondY;     // position of the right piece
        float gap;         // between the left piece's end and the right one's start
        size_t separators; // horizontal pieces at the line afterwards
    };
    // The pieces meet at x 250. A position difference under 5 (104.9) joins them, while 5 does
    // not, and a gap of 0.01 between one's end and the next one's start keeps them apart. The
    // joined line is the right piece, which then starts at 0 and keeps its own position.
    const Case cases[] = {{100, 0, 1}, {104.9f, 0, 1}, {105, 0, 2}, {100, 0.01f, 2}};
    for (const Case& c : cases)
    {
        CTableGrid grid;
        const auto a = std::make_shared<CHorizontalSeperator>(100.0f);
        const auto b = std::make_shared<CHorizontalSeperator>(c.secondY);
        const auto v0 = std::make_shared<CVerticalSeperator>(0.0f, a, a);
        const auto v1 = std::make_shared<CVerticalSeperator>(250.0f, a, a);
        const auto v1b = std::make_shared<CVerticalSeperator>(250.0f + c.gap, b, b);
        const auto v2 = std::make_shared<CVerticalSeperator>(500.0f, b, b);
        a->m_start = v0;
        a->m_end = v1;
        b->m_start = v1b;
        b->m_end = v2;
        grid.m_horizontals.Add(a);
        grid.m_horizontals.Add(b);
        for (const auto& v : {v0, v1, v1b, v2})
            grid.m_verticals.Add(v);
        grid.JoinSeperators();
        EXPECT_EQ(grid.m_horizontals.GetCount(), c.separators) << c.secondY << " gap " << c.gap;
        if (c.separators == 1)
        {
            EXPECT_EQ(grid.m_horizontals[0], b);
            EXPECT_EQ(b->GetStartPosition(), 0);
            EXPECT_EQ(b->m_position, c.secondY);
        }
    }
}

TEST(TableGridUpkeep, ThreeTouchingPiecesJoinIntoTheLast)
{
    CTableGrid grid;
    std::vector<CVerticalSeperatorPtr> verticals;
    for (float x : {0.0f, 100.0f, 200.0f, 300.0f})
        verticals.push_back(std::make_shared<CVerticalSeperator>(x, nullptr, nullptr));
    for (int i = 0; i < 3; ++i)
    {
        auto piece = std::make_shared<CHorizontalSeperator>(100.0f);
        piece->m_start = verticals[size_t(i)];
        piece->m_end = verticals[size_t(i) + 1];
        grid.m_horizontals.Add(piece);
    }
    // The three pieces span 0 to 100, 100 to 200 and 200 to 300. They join into the last one,
    // which then spans 0 to 300.
    const CHorizontalSeperatorPtr right = grid.m_horizontals[2];
    grid.JoinSeperators();
    ASSERT_EQ(grid.m_horizontals.GetCount(), 1u);
    EXPECT_EQ(grid.m_horizontals[0], right);
    EXPECT_EQ(right->GetStartPosition(), 0);
    EXPECT_EQ(right->GetEndPosition(), 300);
}

TEST_F(TableGridTest, ShiftHorizontalSeparators)
{
    // Shifting from the middle line moves it and every line below it by 50. A separator that is
    // not in the grid changes nothing.
    grid.ShiftHorizontalSeperators(grid.m_horizontals[1], 50);
    EXPECT_EQ(Positions(grid.m_horizontals), (std::vector<float>{0, 200, 350}));
    grid.ShiftHorizontalSeperators(std::make_shared<CHorizontalSeperator>(0.0f), 50);
    EXPECT_EQ(Positions(grid.m_horizontals), (std::vector<float>{0, 200, 350}));
}

TEST_F(TableGridTest, SelectionQueriesAndMergeCheck)
{
    EXPECT_EQ(grid.GetSelectedCellCount(), 0u);
    EXPECT_EQ(grid.GetSelectedCellIndex(0), -1);
    EXPECT_FALSE(grid.GetSelectedCell(0));
    struct Case
    {
        std::vector<int32_t> selected;
        std::vector<int32_t> list;
        bool canMerge;
    };
    // Merging needs at least two selected cells forming a rectangle, named exactly by the list in
    // ascending order without repeats. A diagonal pair, an L of three cells, a single cell,
    // reversed or repeated indices, unselected or out-of-range cells and an empty selection all
    // fail.
    const std::vector<Case> cases = {
        {{0, 1}, {0, 1}, true},
        {{0, 2}, {0, 2}, true},
        {{0, 3}, {0, 3}, false},
        {{0, 1, 2}, {0, 1, 2}, false},
        {{0}, {0}, false},
        {{0, 1}, {1, 0}, false},
        {{0, 1}, {0, 1, 1}, false},
        {{0, 1}, {0, 2}, false},
        {{0, 1}, {0, 7}, false},
        {{}, {0, 1}, false},
        {{0, 1, 2, 3}, {0, 1, 2, 3}, true},
    };
    for (const Case& c : cases)
    {
        grid.ClearSelection();
        for (int32_t s : c.selected)
            grid.m_cells[size_t(s)]->m_selected = true;
        CCellList list;
        for (int32_t i : c.list)
            list.Add(i);
        EXPECT_EQ(grid.CanMergeCells(list), c.canMerge) << c.list.size();
    }
    // GetSelectedCellIndex(n) gives the cell index of the n-th selected cell, or -1 past the last
    // one.
    Select(grid, {0, 1, 3});
    EXPECT_EQ(grid.GetSelectedCellIndex(2), 3);
    EXPECT_EQ(grid.GetSelectedCellIndex(3), -1);
    Select(grid, {3});
    CVerticalSeperatorPtr l, r;
    CHorizontalSeperatorPtr t, b;
    // With one cell selected, the selection bounds are that cell's four borders.
    grid.GetSelectionBounds(l, t, r, b);
    EXPECT_EQ(l, grid.m_cells[3]->m_left);
    EXPECT_EQ(b, grid.m_cells[3]->m_bottom);
}

TEST(TableGridMerge, Layouts)
{
    struct Case
    {
        int rows, columns;
        std::vector<int32_t> cells;
        size_t cellsAfter;
        std::vector<float> verticalStarts; // start y of every vertical
        std::vector<float> horizontalStarts;
    };
    // Starts are listed per separator, in array order. Merging across a line cuts it into pieces
    // that start later, while merging the whole grid leaves only the outer lines.
    const std::vector<Case> cases = {
        {2, 2, {0, 1}, 3, {0, 150, 0}, {0, 0, 0}},
        {2, 2, {0, 2}, 3, {0, 0, 0}, {0, 250, 0}},
        {2, 2, {0, 1, 2, 3}, 1, {0, 0}, {0, 0}},
        // The middle row of 3 x 3 cuts both inner verticals in two.
        {3, 3, {3, 4, 5}, 7, {0, 0, 200, 0, 200, 0}, {0, 0, 0, 0}},
        // The middle cell and the one below cut the line at y 200.
        {3, 3, {4, 7}, 8, {0, 0, 0, 0}, {0, 0, 0, 332, 0}},
    };
    for (const Case& c : cases)
    {
        CTableGrid grid(500, 300, c.rows, c.columns);
        CCellList list;
        for (int32_t i : c.cells)
            list.Add(i);
        ASSERT_TRUE(grid.SetSelectedCells(list));
        grid.MergeCells(list);
        EXPECT_EQ(grid.m_cells.GetCount(), c.cellsAfter);
        std::vector<float> vs, hs;
        for (const auto& v : grid.m_verticals)
            vs.push_back(v->GetStartPosition());
        for (const auto& h : grid.m_horizontals)
            hs.push_back(h->GetStartPosition());
        EXPECT_EQ(vs, c.verticalStarts) << c.rows << "x" << c.columns << " first " << c.cells[0];
        EXPECT_EQ(hs, c.horizontalStarts) << c.rows << "x" << c.columns << " first " << c.cells[0];
        EXPECT_EQ(CheckTableGrid(grid), "");
    }
}

TEST(TableGridMerge, AnEdgeAlongTouchingPiecesBecomesOneLine)
{
    // 3 x 2: merging the middle row cuts the line at x 250 in two, and
    // deleting that row leaves the pieces touching at y 200. The left
    // column merged over both is bounded by one line from 0 to 300, so a
    // drag moves the whole of it.
    CTableGrid grid(500, 300, 3, 2);
    ASSERT_TRUE(grid.SetSelectedCells(Cells({2, 3})));
    grid.MergeCells(Cells({2, 3}));
    ASSERT_TRUE(grid.SetSelectedCells(Cells({2})));
    grid.DeleteRow(Cells({2}));
    ASSERT_EQ(Positions(grid.m_verticals), (std::vector<float>{0, 250, 250, 500}));
    ASSERT_TRUE(grid.SetSelectedCells(Cells({0, 2})));
    grid.MergeCells(Cells({0, 2}));
    ASSERT_EQ(Positions(grid.m_verticals), (std::vector<float>{0, 250, 500}));
    EXPECT_EQ(grid.m_verticals[1]->GetStartPosition(), 0);
    EXPECT_EQ(grid.m_verticals[1]->GetEndPosition(), 300);
    // The point (250,250) lies on the joined line, so all of it moves to 300 and the merged left
    // cell widens to 300 x 300.
    grid.MoveSeperator(VDPointF(250, 250), VDPointF(300, 250));
    EXPECT_EQ(Positions(grid.m_verticals), (std::vector<float>{0, 300, 500}));
    EXPECT_EQ(Rect(grid, 0), (std::vector<float>{0, 0, 300, 300}));
    EXPECT_EQ(CheckTableGrid(grid), "");
}

TEST_F(TableGridTest, SplitCells)
{
    // Arguments are the cell, the rows and the columns. Splitting cell 0 into two columns gives
    // halves 125 wide, and both new cells are selected.
    ASSERT_TRUE(grid.SplitCell(0, 1, 2));
    ASSERT_EQ(grid.m_cells.GetCount(), 5u);
    EXPECT_EQ(Rect(grid, 0), (std::vector<float>{0, 0, 125, 150}));
    EXPECT_EQ(Rect(grid, 1), (std::vector<float>{125, 0, 125, 150}));
    EXPECT_EQ(Rect(grid, 2), (std::vector<float>{250, 0, 250, 150}));
    EXPECT_EQ(grid.GetSelectedCellCount(), 2u);
    EXPECT_TRUE(grid.m_cells[1]->m_selected);

    CTableGrid thirds(500, 300, 2, 2);
    ASSERT_TRUE(thirds.SplitCell(0, 1, 3));
    // Thirds of 250 are kept as floats, 83.333336 and 166.66667, unlike the truncated steps used
    // in construction.
    EXPECT_FLOAT_EQ(thirds.m_verticals[1]->m_position, 83.333336f);
    EXPECT_FLOAT_EQ(thirds.m_verticals[2]->m_position, 166.66667f);

    // Splitting a merged upper row back restores the whole middle line.
    CTableGrid merged(500, 300, 2, 2);
    Select(merged, {0, 1});
    merged.MergeCells(Cells({0, 1}));
    ASSERT_TRUE(merged.SplitCell(0, 1, 2));
    EXPECT_EQ(merged.m_cells.GetCount(), 4u);
    ASSERT_EQ(merged.m_verticals.GetCount(), 3u);
    EXPECT_EQ(merged.m_verticals[1]->GetStartPosition(), 0);
    EXPECT_EQ(merged.m_verticals[1]->GetEndPosition(), 300);
    EXPECT_EQ(CheckTableGrid(merged), "");

    CTableGrid one(500, 300, 2, 2);
    // A 1 x 1 split leaves the cells as they are and selects the cell.
    ASSERT_TRUE(one.SplitCell(3, 1, 1));
    EXPECT_EQ(one.GetSelectedCellIndex(0), 3);
    EXPECT_EQ(one.m_cells.GetCount(), 4u);
}

TEST_F(TableGridTest, DeleteRowsAndColumns)
{
    struct Case
    {
        std::vector<int32_t> cells;
        bool row, column;
        std::vector<float> verticals, horizontals;
        std::vector<float> bounds;
    };
    // Each case runs both deletes, and only the permitted one changes the grid. Removing the
    // bottom row or the right column lets what remains grow to the old bounds, while removing the
    // left column moves the left edge to 250. A single cell deletes nothing.
    const std::vector<Case> cases = {
        {{2, 3}, true, false, {0, 250, 500}, {0, 300}, {0, 0, 500, 300}},
        {{1, 3}, false, true, {0, 500}, {0, 150, 300}, {0, 0, 500, 300}},
        {{0, 2}, false, true, {250, 500}, {0, 150, 300}, {250, 0, 250, 300}},
        // The first row: the row below grows up, the top stays.
        {{0, 1}, true, false, {0, 250, 500}, {0, 300}, {0, 0, 500, 300}},
        {{2}, false, false, {0, 250, 500}, {0, 150, 300}, {0, 0, 500, 300}},
    };
    for (const Case& c : cases)
    {
        CTableGrid g(500, 300, 2, 2);
        CCellList list;
        for (int32_t i : c.cells)
            list.Add(i);
        ASSERT_TRUE(g.SetSelectedCells(list));
        EXPECT_EQ(g.CanDeleteRow(list), c.row);
        EXPECT_EQ(g.CanDeleteColumn(list), c.column);
        g.DeleteRow(list);
        g.DeleteColumn(list);
        EXPECT_EQ(Positions(g.m_verticals), c.verticals);
        EXPECT_EQ(Positions(g.m_horizontals), c.horizontals);
        const VDRectF b = g.GetBounds();
        EXPECT_EQ((std::vector<float>{b.x, b.y, b.width, b.height}), c.bounds);
        EXPECT_EQ(CheckTableGrid(g), "");
    }
    Select(grid, {2, 3});
    // A list out of ascending order is refused, and so is deleting the only row.
    EXPECT_FALSE(grid.CanDeleteRow(Cells({3, 2})));
    CTableGrid single(500, 300, 1, 2);
    Select(single, {0, 1});
    EXPECT_FALSE(single.CanDeleteRow(Cells({0, 1})));
}

TEST_F(TableGridTest, DragInformationAndMoves)
{
    VDPointF start, end, lowest, highest;
    // A drag stays 20 away from the neighbouring lines: the middle vertical may move between 20
    // and 480, and the middle horizontal between 20 and 280.
    ASSERT_EQ(grid.GetSeperatorDragInfo(VDPointF(250, 100), &start, &end, &lowest, &highest), S_OK);
    EXPECT_EQ((std::vector<float>{start.x, start.y, end.x, end.y, lowest.x, highest.x}),
              (std::vector<float>{250, 0, 250, 300, 20, 480}));
    ASSERT_EQ(grid.GetSeperatorDragInfo(VDPointF(100, 150), &start, &end, &lowest, &highest), S_OK);
    EXPECT_EQ((std::vector<float>{start.x, end.x, lowest.y, highest.y}),
              (std::vector<float>{0, 500, 20, 280}));
    EXPECT_TRUE(grid.SeperatorFromPoint(VDPointF(251, 150))->IsVertical());
    // A point on no separator returns E_INVALIDARG and leaves the outputs unchanged.
    VDPointF untouched(7, 7);
    EXPECT_EQ(grid.GetSeperatorDragInfo(VDPointF(100, 100), &untouched, &end, &lowest, &highest),
              E_INVALIDARG);
    EXPECT_EQ(untouched.x, 7);

    struct Move
    {
        VDPointF from, to;
        std::vector<float> verticals, horizontals;
    };
    // A vertical drag uses only x, so the move from (250,100) to (300,40) moves the line to 300.
    // Moving a horizontal also shifts every line below it: the middle line to 200 takes the bottom
    // to 350, and the top line moved to 50 moves all three. The left edge moves alone, and a drag
    // starting on no line moves nothing.
    const Move moves[] = {
        {{250, 100}, {300, 40}, {0, 300, 500}, {0, 150, 300}},
        {{100, 152}, {0, 200}, {0, 250, 500}, {0, 200, 350}},
        {{100, 1}, {100, 50}, {0, 250, 500}, {50, 200, 350}},
        {{1, 100}, {40, 100}, {40, 250, 500}, {0, 150, 300}},
        {{100, 100}, {140, 100}, {0, 250, 500}, {0, 150, 300}},
    };
    for (const Move& m : moves)
    {
        CTableGrid g(500, 300, 2, 2);
        g.MoveSeperator(m.from, m.to);
        EXPECT_EQ(Positions(g.m_verticals), m.verticals);
        EXPECT_EQ(Positions(g.m_horizontals), m.horizontals);
        EXPECT_EQ(CheckTableGrid(g), "");
    }
}

TEST_F(TableGridTest, DraggingAPieceJoinedAwayMovesTheLine)
{
    // A loaded middle line in two touching pieces: dragging the left one
    // (which the join removes) still moves the whole line.
    const char* xml =
        "<g class=\"table\"><g class=\"vertlines\">"
        "<line x1=\"0\" y1=\"0\" y2=\"300\"/><line x1=\"250\" y1=\"0\" y2=\"300\"/>"
        "<line x1=\"500\" y1=\"0\" y2=\"300\"/></g><g class=\"horzlines\">"
        "<line x1=\"0\" x2=\"500\" y1=\"0\"/><line x1=\"0\" x2=\"250\" y1=\"150\"/>"
        "<line x1=\"250\" x2=\"500\" y1=\"150\"/><line x1=\"0\" x2=\"500\" y1=\"300\"/></g></g>";
    CComPtr<IAnnotation4Base> object;
    // Loaded as a table object, whose load joins the two touching pieces of the middle line.
    ASSERT_TRUE(SUCCEEDED(LoadAnnotationFromXmlText(xml, nullptr, &object)));
    CoAnnotationTable* table = AsTable(object);
    ASSERT_NE(table, nullptr);
    table->MoveSeperator(VDPointF(100, 150), VDPointF(100, 180));
    EXPECT_EQ(Positions(table->GetGrid().m_horizontals), (std::vector<float>{0, 180, 330}));
    EXPECT_EQ(CheckTableGrid(table->GetGrid()), "");
}

TEST(TableGridDrag, PiecesOfOneLineAroundAMergedCell)
{
    struct Case
    {
        VDPointF from;
        std::vector<float> horizontals;
    };
    // 2 x 3 with the middle column merged: the middle line is two pieces,
    // the left one first in the array.
    const Case cases[] = {{{50, 150}, {0, 200, 200, 350}}, {{400, 150}, {0, 150, 200, 350}}};
    for (const Case& c : cases)
    {
        CTableGrid grid(500, 300, 2, 3);
        ASSERT_TRUE(grid.SetSelectedCells(Cells({1, 4})));
        grid.MergeCells(Cells({1, 4}));
        ASSERT_EQ(grid.m_horizontals.GetCount(), 4u);
        // Dragging the left piece, which comes first in the array, carries the right piece with
        // it, while dragging the right piece moves it alone. In both cases the bottom line shifts
        // by 50.
        grid.MoveSeperator(c.from, VDPointF(c.from.x, 200));
        EXPECT_EQ(Positions(grid.m_horizontals), c.horizontals) << c.from.x;
        EXPECT_EQ(CheckTableGrid(grid), "");
    }
}

TEST(TableGridDrag, RangeKeepsCarriedPiecesBelowTheLinesThatStay)
{
    // 2 x 3 with the middle column merged and the top right cell split in
    // two rows: the middle line is two pieces, the left one first in the
    // array, and a line at y 75 runs above the right piece only. Dragging
    // the left piece carries the right one; upwards it must stay 20 below
    // the line at 75, not only below the lines beside the left piece.
    CTableGrid grid(500, 300, 2, 3);
    ASSERT_TRUE(grid.SetSelectedCells(Cells({1, 4})));
    grid.MergeCells(Cells({1, 4}));
    ASSERT_TRUE(grid.SplitCell(2, 2, 1));
    ASSERT_EQ(Positions(grid.m_horizontals), (std::vector<float>{0, 75, 150, 150, 300}));
    VDPointF start, end, lowest, highest;
    ASSERT_EQ(grid.GetSeperatorDragInfo(VDPointF(50, 150), &start, &end, &lowest, &highest), S_OK);
    // lowest.y is 75 + 20 = 95, although the lines beside the left piece alone would allow 20.
    // highest.y is 300 - 20, and the piece spans 0 to 166.
    EXPECT_EQ((std::vector<float>{start.x, end.x, lowest.y, highest.y}),
              (std::vector<float>{0, 166, 95, 280}));
    // From the right piece the range is the same.
    ASSERT_EQ(grid.GetSeperatorDragInfo(VDPointF(400, 150), &start, &end, &lowest, &highest), S_OK);
    EXPECT_EQ(lowest.y, 95);
    grid.MoveSeperator(VDPointF(50, 150), VDPointF(50, lowest.y));
    // Both pieces move 55 up to 95, and the bottom line shifts with them from 300 to 245.
    EXPECT_EQ(Positions(grid.m_horizontals), (std::vector<float>{0, 75, 95, 95, 245}));
    EXPECT_EQ(CheckTableGrid(grid), "");
}

TEST(TableGridChecker, NamesEveryBrokenRule)
{
    struct Case
    {
        const char* name;
        void (*breakIt)(CTableGrid&);
    };
    // Each case breaks one rule of a fresh 2 x 2 grid, and the checker must report something. For
    // example, giving cell 0 the right edge as its right border makes it overlap cell 1, and
    // removing cell 3 leaves a gap in the area.
    const Case cases[] = {
        {"dangling end", [](CTableGrid& g) { g.m_verticals[1]->m_end.reset(); }},
        {"end outside the grid",
         [](CTableGrid& g) { g.m_verticals[1]->m_end = std::make_shared<CHorizontalSeperator>(300.0f); }},
        {"start after end", [](CTableGrid& g) { g.m_horizontals[1]->m_start = g.m_verticals[2]; }},
        {"border outside the grid",
         [](CTableGrid& g)
         {
             // A new vertical at the position of the left edge still fails, because borders are
             // matched by identity.
             g.m_cells[0]->m_left =
                 std::make_shared<CVerticalSeperator>(0.0f, g.m_horizontals[0], g.m_horizontals[2]);
         }},
        {"overlap", [](CTableGrid& g) { g.m_cells[0]->m_right = g.m_verticals[2]; }},
        {"gap", [](CTableGrid& g) { g.m_cells.RemoveAt(3); }},
        {"order", [](CTableGrid& g) { std::swap(g.m_cells[0], g.m_cells[1]); }},
        {"hover", [](CTableGrid& g) { g.m_hoverCell = 4; }},
    };
    for (const Case& c : cases)
    {
        CTableGrid grid(500, 300, 2, 2);
        c.breakIt(grid);
        EXPECT_NE(CheckTableGrid(grid), "") << c.name;
    }
}
