// Seeded random edit sequences on tables of random size: after every step
// the grid keeps its rules. A failure names the seed and the steps taken.
#include "pages/rich/RichPageObjects.h"
#include "pages/rich/TextObjectBuilders.h"
#include "pages/rich/tests/TableTestSupport.h"
#include "pages/rich/tests/support/TableGridChecker.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <random>
#include <sstream>

using namespace tabletest;

namespace
{

// TableSequence drives one random table through a chain of edits. Every random choice is drawn
// from m_random in a fixed order, so a seed always replays the same table size and the same steps.
// Each Step applies one edit through the table's public calls, appends what it did to m_log, and
// then checks the grid.
class TableSequence
{
public:
    // Declarators in one declaration are initialised in order, so rows (1 to 6) is always drawn
    // before columns (1 to 8). This holds in every build, unlike the order of a call's arguments.
    explicit TableSequence(uint32_t seed) : m_random(seed)
    {
        const int rows = Pick(1, 6), columns = Pick(1, 8);
        m_object = NewTable(rows, columns);
        m_table = AsTable(m_object);
        m_log << "table " << rows << " x " << columns << "\n";
    }
    // Only the snapshot needs an explicit Release. m_object is a CComPtr and releases the table
    // itself, and m_table is just a view into it.
    ~TableSequence()
    {
        if (m_snapshot)
            m_snapshot->Release();
    }

    // One random step; false when the grid broke a rule (the log says why).
    bool Step()
    {
        // Reading the environment draws nothing from m_random. A traced run therefore takes
        // exactly the same steps as an untraced one.
        if (std::getenv("TABLE_TRACE") != nullptr)
            m_log << SaveText(m_object) << "\n";
        // Ten equally likely values give merge and drag 2 chances in 10 each. Split, delete row,
        // delete column, drop and copy get 1 in 10 each. The default branch is reached only by 9,
        // so snapshot or restore gets 1 in 10.
        switch (Pick(0, 9))
        {
        case 0:
        case 1:
            Merge();
            break;
        case 2:
            Split();
            break;
        case 3:
            DeleteLine(true);
            break;
        case 4:
            DeleteLine(false);
            break;
        case 5:
        case 6:
            Drag();
            break;
        case 7:
            Drop();
            break;
        case 8:
            Copy();
            break;
        default:
            Snapshot();
            break;
        }
        // The grid is checked after every step, including edits the table declined. An empty
        // string means no rule was broken.
        const std::string problem = CheckTableGrid(m_table->GetGrid());
        if (!problem.empty())
            m_log << "BROKEN: " << problem << "\n";
        return problem.empty();
    }

    std::string Log() const { return m_log.str(); }

private:
    // uniform_int_distribution includes both ends, so Pick(1, 6) can return 6. The distribution is
    // rebuilt on each call, so all state lives in m_random.
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    // The real distribution covers [low, high). A point picked with it can lie on the left or top
    // edge of the bounds but not on the far edges.
    float PickF(float low, float high) { return std::uniform_real_distribution<float>(low, high)(m_random); }

    // Picks a point inside the grid's current bounds. The bounds can change from one step to the
    // next after drags, splits and deletions.
    VDPointF RandomPoint()
    {
        const VDRectF b = m_table->GetGrid().GetBounds();
        // One pick after the other: compilers order a call's arguments
        // differently, and a seed must give the same steps in every build.
        const float x = PickF(b.x, b.x + b.width);
        const float y = PickF(b.y, b.y + b.height);
        return VDPointF(x, y);
    }

    // The two corners come from two declarators, so a is drawn before b. The rectangle may be
    // degenerate or reversed, and the logged cell count shows what GetCellsInRect made of it.
    void SelectRect()
    {
        const VDPointF a = RandomPoint(), b = RandomPoint();
        CCellList cells;
        m_table->GetCellsInRect(a, b, &cells);
        m_table->SetSelectedCells(cells);
        m_log << "select (" << a.x << "," << a.y << ")-(" << b.x << "," << b.y << "): " << cells.GetCount()
              << " cells\n";
    }

    // The selection is read back from the cells' m_selected flags rather than reused from what
    // SetSelectedCells was given. Each operation therefore acts on what the table actually marked.
    // The indices are positions in grid.m_cells.
    CCellList Selection()
    {
        CCellList list;
        const CTableGrid& grid = m_table->GetGrid();
        for (size_t i = 0; i < grid.m_cells.GetCount(); ++i)
            if (grid.m_cells[i]->m_selected)
                list.Add(int32_t(i));
        return list;
    }

    // CanMergeCells is only logged. MergeCells is called either way, so refused merges are
    // exercised too.
    void Merge()
    {
        SelectRect();
        const CCellList list = Selection();
        m_log << "merge " << m_table->CanMergeCells(list) << "\n";
        m_table->MergeCells(list);
    }

    void Split()
    {
        // The cell index is drawn from 0 to count − 1, so this relies on the grid holding at least
        // one cell.
        const int32_t cell = Pick(0, int(m_table->GetGrid().m_cells.GetCount()) - 1);
        const VDRectF r = m_table->GetGrid().GetCellRect(cell);
        // Limits the split so each part stays roughly 12 units or more, up to 4 parts. For
        // example, a width of 50 gives int(4.17) = 4, so up to 4 columns. A width of 20 gives 1,
        // and a width of 5 gives max(1, 0) = 1.
        const int maxColumns = std::min(4, std::max(1, int(r.width / 12.0f)));
        const int maxRows = std::min(4, std::max(1, int(r.height / 12.0f)));
        const int rows = Pick(1, maxRows), columns = Pick(1, maxColumns);
        m_log << "split " << cell << " into " << rows << " x " << columns << "\n";
        m_table->SplitCell(cell, rows, columns);
    }

    // Draws a line through the centre of a random cell across the whole table. The line is inset
    // 0.5 from each outer edge so both ends fall inside the bounds. For a row the line is
    // horizontal; for a column it is vertical. Whatever cells it crosses become the selection.
    void DeleteLine(bool row)
    {
        const CTableGrid& grid = m_table->GetGrid();
        const int32_t cell = Pick(0, int(grid.m_cells.GetCount()) - 1);
        const VDRectF r = grid.GetCellRect(cell);
        const VDRectF b = grid.GetBounds();
        VDPointF a, c;
        if (row)
            a = VDPointF(b.x + 0.5f, r.y + r.height / 2),
            c = VDPointF(b.x + b.width - 0.5f, r.y + r.height / 2);
        else
            a = VDPointF(r.x + r.width / 2, b.y + 0.5f),
            c = VDPointF(r.x + r.width / 2, b.y + b.height - 0.5f);
        CCellList cells;
        m_table->GetCellsInRect(a, c, &cells);
        m_table->SetSelectedCells(cells);
        const CCellList list = Selection();
        // The Can… answer is logged, and the delete is attempted regardless of it.
        if (row)
        {
            m_log << "delete row at " << a.y << ": " << m_table->CanDeleteRow(list) << "\n";
            m_table->DeleteRow(list);
        }
        else
        {
            m_log << "delete column at " << a.x << ": " << m_table->CanDeleteColumn(list) << "\n";
            m_table->DeleteColumn(list);
        }
    }

    // Starts at the midpoint of a random vertical or horizontal separator. GetSeperatorDragInfo
    // gives the range the separator may move in. If lowest and highest differ in x the move is
    // along x, otherwise along y. A failed query or a reversed range skips the step. Skipped steps
    // draw fewer numbers, but they do so the same way for a given seed.
    void Drag()
    {
        const CTableGrid& grid = m_table->GetGrid();
        const bool vertical = Pick(0, 1) == 0;
        VDPointF s, e;
        if (vertical)
            grid.m_verticals[size_t(Pick(0, int(grid.m_verticals.GetCount()) - 1))]->GetEndpoints(&s, &e);
        else
            grid.m_horizontals[size_t(Pick(0, int(grid.m_horizontals.GetCount()) - 1))]->GetEndpoints(&s, &e);
        const VDPointF from((s.x + e.x) / 2, (s.y + e.y) / 2);
        VDPointF start, end, lowest, highest;
        if (FAILED(m_table->GetSeperatorDragInfo(from, &start, &end, &lowest, &highest)))
            return;
        VDPointF to = from;
        if (lowest.x != highest.x)
        {
            if (lowest.x > highest.x)
                return;
            to.x = PickF(lowest.x, highest.x);
        }
        else
        {
            if (lowest.y > highest.y)
                return;
            to.y = PickF(lowest.y, highest.y);
        }
        m_log << "drag (" << from.x << "," << from.y << ") to (" << to.x << "," << to.y << ")\n";
        m_table->MoveSeperator(from, to);
    }

    // Drops a text object with a random font size (8 to 30) and a random width (20 to 200) at a
    // random point. Afterwards a hover cell is set at a second random point. The change and cell
    // lists it returns are not examined.
    void Drop()
    {
        const VDPointF at = RandomPoint();
        CAnnotationArray objects;
        CTextCharFormat format(L"Arial", 0, float(Pick(8, 30)), false, false, false, 0);
        objects.Add(CreateTextObject(L"Cell text that may wrap", format, nullptr, Pick(20, 200), 100, true));
        CAtlArray<CCellObjectChange> changes;
        CCellList cells;
        m_log << "drop text at (" << at.x << "," << at.y << ")\n";
        m_table->DropObjectIntoCell(at, objects, &changes, &cells);
        m_table->SetHoverCellAtPoint(RandomPoint());
    }

    // The source's saved text must be byte-identical before and after CopySelection. When the copy
    // is itself a table, its links are checked with CheckTableLinks. Failures are written to the
    // log before the assertion, which prints the whole log.
    void Copy()
    {
        SelectRect();
        const std::string before = SaveText(m_object);
        CComPtr<IAnnotation4Base> copy;
        const HRESULT hr = m_table->CopySelection(&copy);
        m_log << "copy " << std::hex << hr << std::dec << "\n";
        if (SaveText(m_object) != before)
            m_log << "BROKEN: the copy changed the source\n";
        if (CoAnnotationTable* table = AsTable(copy))
        {
            const std::string problem = CheckTableLinks(table->GetGrid());
            if (!problem.empty())
                m_log << "BROKEN copy: " << problem << "\n";
        }
        ASSERT_EQ(SaveText(m_object), before) << m_log.str();
    }

    void Snapshot()
    {
        // Short-circuit evaluation means the coin is drawn only while a snapshot is held. When it
        // comes up 0, the snapshot is restored and then dropped; otherwise the old snapshot is
        // replaced by a new one.
        if (m_snapshot && Pick(0, 1) == 0)
        {
            // Restoring shares the snapshot's cells with the table, so a host
            // takes a new snapshot before it restores again.
            m_log << "restore\n";
            m_table->RestoreSnapshot(m_snapshot);
            m_snapshot->Release();
            m_snapshot = nullptr;
            return;
        }
        if (m_snapshot)
            m_snapshot->Release();
        m_log << "snapshot\n";
        m_snapshot = m_table->CreateSnapshot();
    }

    // This is the sole source of randomness for a sequence. Any extra draw added anywhere shifts
    // every later step of every seed.
    std::mt19937 m_random;
    CComPtr<IAnnotation4Base> m_object;
    // A raw view into m_object, valid for as long as m_object holds the table.
    CoAnnotationTable* m_table = nullptr;
    // A snapshot owned by this object. It is released when replaced, after a restore, or in the
    // destructor.
    IUnknown* m_snapshot = nullptr;
    std::ostringstream m_log;
};

} // namespace

// Runs 300 seeds of 30 steps each, with a fresh table per seed. The object types are registered
// first, before any table is created. The first broken step stops the test and reports its seed
// together with the full log of steps.
TEST(TableRandomEdits, GridKeepsItsRulesAfterEveryStep)
{
    RegisterRichPageObjects();
    for (uint32_t seed = 1; seed <= 300; ++seed)
    {
        TableSequence sequence(seed);
        for (int step = 0; step < 30; ++step)
            ASSERT_TRUE(sequence.Step()) << "seed " << seed << "\n" << sequence.Log();
    }
}
