// The table page object: its SVG element, identities, hit codes, cell
// contents, selection and hover through the interface, snapshots, index
// checks and drawing.
#include "drawing/VDBackingStore.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/RichPageObjects.h"
#include "pages/rich/TableSnapshot.h"
#include "pages/rich/TextObjectBuilders.h"
#include "pages/rich/tests/TableTestSupport.h"
#include "pages/rich/tests/support/TableGridChecker.h"
#include "pages/tests/support/TestAnnotation.h"
#include "platform/xml/XmlHelpers.h"

#include <QImage>
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <vector>

using namespace tabletest;

namespace
{

// Shared format for every text built by Text, so texts holding the same string are measured the
// same way in every case.
const CTextCharFormat kArial12(L"Arial", 0, 12, false, false, false, 0);

// Stores id under PropTableValue and hands the object back in a smart pointer that takes its own
// reference, so the caller keeps whatever reference it already held.
CComPtr<IAnnotation4Base> WithId(IAnnotation4Base* object, int32_t id)
{
    CLongProp prop(PropTableValue, id);
    object->SetProperty(&prop);
    return CComPtr<IAnnotation4Base>(object);
}

// Builds a text of the given width and height 20 and stamps id under PropTableValue. That id is
// what comes back as previousId, newId and in GetSelectedObjectIds.
CComPtr<IAnnotation4Base> Text(const wchar_t* text, int32_t id, int width = 80)
{
    CComPtr<IAnnotation4Base> object = CreateTextObject(text, kArial12, nullptr, width, 20, true);
    CLongProp prop(PropTableValue, id);
    object->SetProperty(&prop);
    return object;
}

// A non-text object drawn as a black rectangle.
CComPtr<IAnnotation4Base> Picture(int32_t id, float x, float y, float w, float h)
{
    // Attach adopts the new object without adding a reference, so the returned pointer is the only
    // holder the function creates.
    auto* picture = new pagestest::CTestAnnotation(nullptr, AnnotationTypeRasterImage);
    picture->SetRect(x, y, w, h);
    CComPtr<IAnnotation4Base> held;
    held.Attach(picture);
    CLongProp prop(PropTableValue, id);
    held->SetProperty(&prop);
    return held;
}

// Returns a null pointer when reading fails; callers that need the reason pass result.
CComPtr<IAnnotation4Base> Load(const std::string& xml, HRESULT* result = nullptr)
{
    CComPtr<IAnnotation4Base> object;
    const HRESULT hr = LoadAnnotationFromXmlText(xml.c_str(), nullptr, &object);
    if (result)
        *result = hr;
    return object;
}

// Builds a table element with the vertlines group first and horzlines second, the order the reader
// demands. rest is appended after both groups as further children, such as cell contents.
std::string Table(const std::string& verticals, const std::string& horizontals, const std::string& rest = "")
{
    return "<g class=\"table\"><g class=\"vertlines\">" + verticals + "</g><g class=\"horzlines\">" +
           horizontals + "</g>" + rest + "</g>";
}

// Vertical line given only by x1, y1 and y2. The reader takes the x from x1 alone, while the saved
// form also writes x2.
std::string V(const std::string& x, const std::string& y1, const std::string& y2)
{
    return "<line x1=\"" + x + "\" y1=\"" + y1 + "\" y2=\"" + y2 + "\"/>";
}

std::string H(const std::string& y, const std::string& x1, const std::string& x2)
{
    return "<line x1=\"" + x1 + "\" x2=\"" + x2 + "\" y1=\"" + y + "\"/>";
}

// Verticals at 0, 250 and 500 and horizontals at 0, 150 and 300, each spanning the full table.
// Together they give the 500 by 300 grid a new 2 by 2 table writes.
const std::string kVerticals = V("0", "0", "300") + V("250", "0", "300") + V("500", "0", "300");
const std::string kHorizontals = H("0", "0", "500") + H("150", "0", "500") + H("300", "0", "500");

// Each case starts from a fresh 2 by 2 table at the origin, 500 wide and 300 high, split at x 250
// and y 150. Cells are numbered row by row: 0 top-left, 1 top-right, 2 bottom-left, 3
// bottom-right.
class TableObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Registered before any table is made or read, as every test in this file does first.
        RegisterRichPageObjects();
        object = NewTable(2, 2);
        // table is a borrowed view of the same object; the reference is held by object.
        table = AsTable(object);
        ASSERT_NE(table, nullptr);
    }
    CComPtr<IAnnotation4Base> object;
    CoAnnotationTable* table = nullptr;
};

} // namespace

TEST_F(TableObjectTest, WritesTheTableElement)
{
    const std::string text = SaveText(object);
    const std::string lines =
        "<g class=\"vertlines\">"
        "<line x1=\"0.00\" y1=\"0.00\" x2=\"0.00\" y2=\"300.00\" stroke-linecap=\"round\"/>"
        "<line x1=\"250.00\" y1=\"0.00\" x2=\"250.00\" y2=\"300.00\" stroke-linecap=\"round\"/>"
        "<line x1=\"500.00\" y1=\"0.00\" x2=\"500.00\" y2=\"300.00\" stroke-linecap=\"round\"/></g>"
        "<g class=\"horzlines\">"
        "<line x1=\"0.00\" y1=\"0.00\" x2=\"500.00\" y2=\"0.00\" stroke-linecap=\"round\"/>"
        "<line x1=\"0.00\" y1=\"150.00\" x2=\"500.00\" y2=\"150.00\" stroke-linecap=\"round\"/>"
        "<line x1=\"0.00\" y1=\"300.00\" x2=\"500.00\" y2=\"300.00\" stroke-linecap=\"round\"/></g></g>";
    // rfind from position 0 only matches at the start, so this checks that the saved text begins
    // with the table element.
    EXPECT_EQ(text.rfind("<g class=\"table\"", 0), 0u) << text;
    EXPECT_NE(text.find(lines), std::string::npos) << text;
    EXPECT_EQ(table->GetAnnotationType(), 15);
    EXPECT_FALSE(table->CanResize());
    EXPECT_TRUE(table->ShowsLeftCornerButton());
    // Preset to true so that reading back false proves GetProperty wrote the value.
    CBoolProp groupable(PropGroupable, true);
    table->GetProperty(&groupable);
    EXPECT_FALSE(groupable.value);
    // Flipped tables in modes 1 and 2 are written as pictures.
    CBoolProp flip(PropFlipHorizontal, true);
    // Once flipped, the mode 1 save no longer contains the table class.
    table->SetProperty(&flip);
    EXPECT_EQ(SaveText(object, 1).find("class=\"table\""), std::string::npos);
}

// A grid with content and an offset must save, read and save again to the same bytes. The offset
// of 20, 10 must move the grid without resizing it.
TEST_F(TableObjectTest, RoundTripsGridContentsAndBytes)
{
    table->SetCellText(3, Text(L"Hello", 5));
    table->Offset(20, 10);
    const std::string first = SaveText(object);
    CComPtr<IAnnotation4Base> again = Load(first);
    ASSERT_NE(AsTable(again), nullptr);
    EXPECT_EQ(SaveText(again), first);
    // CheckTableGrid returns an empty string when the grid is consistent, and a description
    // otherwise.
    EXPECT_EQ(CheckTableGrid(AsTable(again)->GetGrid()), "");
    ASSERT_TRUE(AsTable(again)->GetGrid().m_cells[3]->m_text);
    float x, y, w, h;
    again->GetRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{20, 10, 500, 300}));
}

TEST(TableObjectReader, RefusesMalformedTables)
{
    RegisterRichPageObjects();
    const std::string good = Table(kVerticals, kHorizontals);
    struct Case
    {
        const char* name;
        std::string xml;
    };
    // Each case breaks one reading rule. Examples: 500.01 passes the rightmost vertical at 500; a
    // vertical ending at 200 meets no horizontal, since those lie at 0, 150 and 300; 1e39 lies
    // above the largest float.
    const std::vector<Case> refused = {
        {"one child", "<g class=\"table\"><g class=\"vertlines\"/></g>"},
        {"capital V", "<g class=\"table\"><g class=\"Vertlines\">" + kVerticals +
                          "</g><g class=\"horzlines\">" + kHorizontals + "</g></g>"},
        {"groups swapped", "<g class=\"table\"><g class=\"horzlines\">" + kHorizontals +
                               "</g><g class=\"vertlines\">" + kVerticals + "</g></g>"},
        {"x2 beyond the last line",
         Table(kVerticals, H("0", "0", "500") + H("150", "0", "500.01") + H("300", "0", "500"))},
        {"unlinked vertical end",
         Table(V("0", "0", "300") + V("250", "0", "200") + V("500", "0", "300"), kHorizontals)},
        {"no lines", Table("", "")},
        {"lines enclosing no cell", Table(V("0", "0", "300"), H("0", "0", "0") + H("300", "0", "0"))},
        {"first line lacks x1", Table("<line y1=\"0\" y2=\"300\"/>" + V("500", "0", "300"), kHorizontals)},
        {"infinite coordinate", Table(V("0", "0", "inf") + V("500", "0", "300"), kHorizontals)},
        {"later line beyond the float range",
         Table(V("0", "0", "300") + V("500", "0", "1e39"), kHorizontals)},
        {"verticals out of order",
         Table(V("500", "0", "300") + V("0", "0", "300") + V("250", "0", "300"), kHorizontals)},
        {"horizontals out of order",
         Table(kVerticals, H("150", "0", "500") + H("0", "0", "500") + H("300", "0", "500"))},
        {"line upside down",
         Table(V("0", "300", "0") + V("500", "300", "0"), H("0", "0", "500") + H("300", "0", "500"))},
    };
    // Each bad text is tried two ways: loaded into an existing table, and through the factory.
    for (const Case& c : refused)
    {
        TiXmlDocument document;
        ASSERT_EQ(ParseXmlText(document, c.xml.c_str()), S_OK) << c.name;
        CComPtr<IAnnotation4Base> object = NewTable(2, 2);
        // A refused load leaves the target with no cells at all rather than its previous four.
        EXPECT_EQ(object->LoadFromElement(document.RootElement()), E_INVALIDARG) << c.name;
        EXPECT_EQ(AsTable(object)->GetGrid().m_cells.GetCount(), 0u) << c.name;
        EXPECT_FALSE(Load(c.xml)) << c.name;
    }
    TiXmlDocument document;
    ASSERT_EQ(ParseXmlText(document, good.c_str()), S_OK);
    CComPtr<IAnnotation4Base> read = NewTable(1, 1);
    // Reading a good element into a 1 by 1 table reports S_FALSE, not S_OK.
    EXPECT_EQ(read->LoadFromElement(document.RootElement()), S_FALSE);
    // A missing y2 takes the previous line's.
    CComPtr<IAnnotation4Base> inherited =
        Load(Table(V("0", "0", "300") + "<line x1=\"250\" y1=\"0\"/>" + V("500", "0", "300"), kHorizontals));
    ASSERT_TRUE(inherited);
    // The middle line omits y2 and takes 300 from the line before it.
    EXPECT_EQ(AsTable(inherited)->GetGrid().m_verticals[1]->GetEndPosition(), 300);
}

// A new table keeps every row and column at least one unit wide, so what it
// saves reads back as the same grid; other sizes are refused at creation.
TEST(TableObjectCreation, RefusesSizesThatWouldNotReadBack)
{
    RegisterRichPageObjects();
    struct Case
    {
        int rows;
        int columns;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {0, 2, false},   {-1, 2, false}, {301, 2, false}, {10000, 2, false}, {2, 0, false},
        {2, 501, false}, {1, 1, true},   {300, 1, true},  {1, 500, true},    {2, 2, true},
    };
    for (const Case& c : cases)
    {
        const std::string name = std::to_string(c.rows) + "x" + std::to_string(c.columns);
        // Preset to S_FALSE, so a refusal that never wrote hr would fail the check.
        HRESULT hr = S_FALSE;
        // The accepted limits shown are 300 rows and 500 columns; one more in either count is
        // refused, as are zero and negative counts.
        CComPtr<IAnnotation4Base> object = CreateTableAnnotation(nullptr, c.rows, c.columns, &hr);
        if (!c.accepted)
        {
            EXPECT_EQ(hr, E_INVALIDARG) << name;
            EXPECT_FALSE(object) << name;
            continue;
        }
        EXPECT_EQ(hr, S_OK) << name;
        ASSERT_NE(AsTable(object), nullptr) << name;
        // Every accepted size must read back with rows times columns cells, e.g. 300 by 1 gives
        // 300.
        CComPtr<IAnnotation4Base> again = Load(SaveText(object));
        ASSERT_NE(AsTable(again), nullptr) << name;
        EXPECT_EQ(AsTable(again)->GetGrid().m_cells.GetCount(), size_t(c.rows) * size_t(c.columns)) << name;
    }
}

// Cell contents are matched to cells by where they lie on reading, not by the order they were
// saved in.
TEST(TableObjectReader, PlacesCellContentByPosition)
{
    RegisterRichPageObjects();
    CComPtr<IAnnotation4Base> source = NewTable(2, 2);
    AsTable(source)->SetCellText(0, Text(L"One", 1));
    AsTable(source)->SetCellText(3, Text(L"Two", 2));
    // A text on the right border belongs to no cell.
    CComPtr<IAnnotation4Base> outside = Text(L"Out", 3);
    const std::string saved = SaveText(source);
    CComPtr<IAnnotation4Base> loaded = Load(saved);
    ASSERT_TRUE(loaded);
    const CTableGrid& grid = AsTable(loaded)->GetGrid();
    EXPECT_TRUE(grid.m_cells[0]->m_text);
    EXPECT_FALSE(grid.m_cells[1]->m_text);
    EXPECT_TRUE(grid.m_cells[3]->m_text);
    outside->SetRect(500, 10, 50, 20);
    // The outside text is wrapped in its own group after the two line groups. At x 500 it sits on
    // the right border, so every cell must come back empty.
    const std::string withOutside = Table(kVerticals, kHorizontals, "<g>" + SaveText(outside) + "</g>");
    CComPtr<IAnnotation4Base> dropped = Load(withOutside);
    ASSERT_TRUE(dropped);
    for (const CTableCellPtr& cell : AsTable(dropped)->GetGrid().m_cells)
        EXPECT_FALSE(cell->m_text);
}

// A copy keeps only the lines bounding the selected cells, at their original positions. For
// example, the top row {0, 1} keeps horizontals 0 and 150.
TEST_F(TableObjectTest, CopySelection)
{
    struct Case
    {
        std::vector<int32_t> cells;
        std::vector<float> verticals, horizontals; // positions in the copy
        size_t cellCount;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2, 3}, {0, 250, 500}, {0, 150, 300}, 4},
        {{0, 1}, {0, 250, 500}, {0, 150}, 2},
        {{0, 2}, {0, 250}, {0, 150, 300}, 2},
        // A diagonal: neither cell shrinks the other's territory.
        {{0, 3}, {0, 500}, {0, 300}, 1},
    };
    for (const Case& c : cases)
    {
        CCellList list;
        for (int32_t i : c.cells)
            list.Add(i);
        table->SetSelectedCells(list);
        CComPtr<IAnnotation4Base> copy;
        // The selection size is streamed only to name the failing case.
        ASSERT_TRUE(SUCCEEDED(table->CopySelection(&copy))) << c.cells.size();
        CoAnnotationTable* t = AsTable(copy);
        ASSERT_NE(t, nullptr);
        std::vector<float> vs, hs;
        for (const auto& v : t->GetGrid().m_verticals)
            vs.push_back(v->m_position);
        for (const auto& h : t->GetGrid().m_horizontals)
            hs.push_back(h->m_position);
        EXPECT_EQ(vs, c.verticals);
        EXPECT_EQ(hs, c.horizontals);
        EXPECT_EQ(t->GetGrid().m_cells.GetCount(), c.cellCount);
        EXPECT_EQ(CheckTableGrid(t->GetGrid()), "");
    }
    // All cells: the same table.
    table->SetSelectedCells(Cells({0, 1, 2, 3}));
    CComPtr<IAnnotation4Base> all;
    table->CopySelection(&all);
    table->ClearSelection();
    // With every cell selected, the copy saves exactly like the source.
    EXPECT_EQ(SaveText(all), SaveText(object));
    // None: nothing written; one: its text before its picture.
    IAnnotation4Base* none = reinterpret_cast<IAnnotation4Base*>(0x1);
    EXPECT_EQ(table->CopySelection(&none), S_OK);
    EXPECT_EQ(none, reinterpret_cast<IAnnotation4Base*>(0x1));
    CComPtr<IAnnotation4Base> text = Text(L"T", 4);
    table->SetCellText(1, text);
    table->SetCellObject(1, Picture(5, 260, 10, 20, 20));
    table->SetSelectedCells(Cells({1}));
    CComPtr<IAnnotation4Base> one;
    EXPECT_EQ(table->CopySelection(&one), S_OK);
    // The copy of a single cell with text is that cell's text object itself, the same pointer, not
    // a new table.
    EXPECT_EQ(one.p, text.p);
}

// The table interface and IUnknown are distinct pointers but share one reference count.
TEST_F(TableObjectTest, IdentitiesShareOneCount)
{
    IAnnotation4Table* itable = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IAnnotation4Table, reinterpret_cast<void**>(&itable)), S_OK);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_NE(static_cast<void*>(itable), static_cast<void*>(unknown));
    itable->SetSelectedCells(Cells({2}));
    EXPECT_EQ(table->GetSelectedCellCount(), 1u);
    // The count is 3 here: the fixture's reference plus the two QueryInterface calls. Releasing
    // through either pointer lowers the same count, to 2 and then 1.
    EXPECT_EQ(unknown->Release(), 2u);
    EXPECT_EQ(itable->Release(), 1u);
    void* other = reinterpret_cast<void*>(0x1);
    // A failed QueryInterface writes null over the sentinel, as COM requires.
    EXPECT_EQ(object->QueryInterface(IID_IFlashAnnotation, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

// Cell 1 is selected before probing. A point inside cell 0 and one inside the selected cell 1 give
// different codes, and points on the outer border at x 500 or y 300 give 1.
TEST_F(TableObjectTest, HitCodes)
{
    struct Case
    {
        float x, y;
        int flags;
        int code;
    };
    table->SetSelectedCells(Cells({1}));
    const Case cases[] = {
        {100, 100, 0x1002, 0x2000}, {300, 100, 0x1002, 0x4000}, {251, 100, 0x1002, 0x1000},
        {251, 100, 0x0002, 0x4000}, {100, 151, 0x1002, 0x800},  {500, 100, 0x1002, 1},
        {100, 300, 0x1002, 1},
    };
    // At 251,100, one unit right of the middle vertical, dropping the 0x1000 flag bit changes the
    // result from 0x1000 to the selected cell's code.
    for (const Case& c : cases)
        EXPECT_EQ(table->HitTestBody(VDPointF(c.x, c.y), 1.0f, c.flags), c.code) << c.x << "," << c.y;
    // A table turned half way: the page point of the top-left cell's
    // centre lies at the bottom right, and hits that cell once mapped.
    table->SetRotation(180.0f);
    EXPECT_EQ(table->HitTest(375, 225, 1.0f, 0x2002, nullptr), 0x2000);
    EXPECT_EQ(table->HitTest(125, 225, 1.0f, 0x2002, nullptr), 0x4000);
    int32_t cell = -1;
    // CellFromPoint also takes a page point and applies the rotation before finding the cell.
    table->CellFromPoint(VDPointF(375, 225), &cell);
    EXPECT_EQ(cell, 0);
}

// The object rectangle and the grid are kept apart. Setting the bounds to 690 by 480 leaves the
// grid at 500 by 300, shifted to 10,20.
TEST_F(TableObjectTest, MovesKeepTheRectangle)
{
    table->SetBoundsLTRB(10, 20, 700, 500);
    float x, y, w, h;
    table->GetRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{10, 20, 690, 480}));
    const VDRectF b = table->GetGrid().GetBounds();
    EXPECT_EQ((std::vector<float>{b.x, b.y, b.width, b.height}), (std::vector<float>{10, 20, 500, 300}));
    // The horizontal now lies at 20 + 150 = 170, so 171 grabs it. Dragging it 49 down and 1
    // further ends at y 220 relative to the page. The rectangle is then rebuilt from the grid:
    // width 500, height 300 + 50 = 350.
    table->MoveSeperator(VDPointF(110, 171), VDPointF(110, 220));
    table->GetRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{10, 20, 500, 350}));
}

TEST_F(TableObjectTest, CellContents)
{
    CComPtr<IAnnotation4Base> first = Text(L"One", 11);
    first->SetRect(10, 10, 80, 20);
    // The returned record carries the id of what the cell held before, -1 when it was empty. The
    // new text is moved into the cell, from 10,10 to 253,0, three units in from the cell's left
    // edge at 250.
    EXPECT_EQ(table->SetCellText(1, first).id, -1);
    float x, y, w, h;
    first->GetRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<float>{x, y}), (std::vector<float>{253, 0}));
    // Clearing with a null pointer returns the id 11 of the text it removes.
    EXPECT_EQ(table->SetCellText(1, nullptr).id, 11);
    EXPECT_FALSE(table->GetGrid().m_cells[1]->m_text);

    EXPECT_EQ(table->SetCellObject(3, Picture(7, 0, 0, 20, 20)).id, -1);
    CAnnotationArray drop;
    drop.Add(Picture(8, 0, 0, 40, 40));
    CAtlArray<CCellObjectChange> changes;
    CCellList cells;
    // Hover is set here so the drop below can be seen clearing it.
    table->SetHoverCellAtPoint(VDPointF(10, 10));
    // The drop at 300,200 lands in cell 3 and replaces picture 7 with picture 8. The change names
    // the cell and both ids, and marks the content as not text.
    table->DropObjectIntoCell(VDPointF(300, 200), drop, &changes, &cells);
    ASSERT_EQ(changes.GetCount(), 1u);
    EXPECT_EQ((std::vector<int32_t>{changes[0].cell, changes[0].previousId, changes[0].newId}),
              (std::vector<int32_t>{3, 7, 8}));
    EXPECT_FALSE(changes[0].text);
    EXPECT_EQ(table->GetGrid().m_hoverCell, -1);
    // The picture is centred in its cell, and stays when placed again.
    drop[0]->GetRect(&x, &y, &w, &h);
    // Cell 3 spans 250 to 500 by 150 to 300, so its centre is 375,225. A 40 by 40 picture centred
    // there starts at 355,205.
    EXPECT_EQ((std::vector<float>{x, y}), (std::vector<float>{355, 205}));
    table->GetGrid().FitAllCellObjects();
    drop[0]->GetRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<float>{x, y}), (std::vector<float>{355, 205}));

    // A table dropped onto a table only reports the cell.
    CAnnotationArray tables;
    tables.Add(NewTable(1, 1));
    table->DropObjectIntoCell(VDPointF(10, 10), tables, &changes, &cells);
    EXPECT_EQ(changes.GetCount(), 1u);
    EXPECT_EQ((std::vector<int32_t>{cells[0], cells[1]}), (std::vector<int32_t>{3, 0}));
    CAnnotationArray empty;
    // Neither an empty drop nor a drop on the right border at x 500 adds a cell, so the list stays
    // at two.
    table->DropObjectIntoCell(VDPointF(10, 10), empty, &changes, &cells);
    table->DropObjectIntoCell(VDPointF(500, 100), drop, &changes, &cells);
    EXPECT_EQ(cells.GetCount(), 2u);

    // Replacing finds the object by identity.
    CComPtr<IAnnotation4Base> replacement = Picture(9, 0, 0, 5, 5);
    // Returns the index of the cell that held the object, or -1 when no cell holds that exact
    // pointer.
    EXPECT_EQ(table->ReplaceCellObject(drop[0], replacement), 3);
    EXPECT_EQ(table->ReplaceCellObject(Picture(10, 0, 0, 5, 5), replacement), -1);

    // With cells 1 and 3 selected, the first selected cell is reported. Its text rectangle is
    // 253,0, 244 wide and 150 high, the cell's 250 width less 3 on each side. No text is returned,
    // since cell 1 was cleared earlier.
    table->SetSelectedCells(Cells({1, 3}));
    VDRectF rect(1, 2, 3, 4);
    int32_t cell = 0;
    CComPtr<IAnnotation4Base> text = table->GetSelectedCellText(&rect, &cell);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ((std::vector<float>{rect.x, rect.y, rect.width, rect.height}),
              (std::vector<float>{253, 0, 244, 150}));
    EXPECT_FALSE(text);
    // With no selection the cell comes back as -1, and the rectangle passed in is left as it was.
    table->ClearSelection();
    rect = VDRectF(1, 2, 3, 4);
    text = table->GetSelectedCellText(&rect, &cell);
    EXPECT_EQ(cell, -1);
    EXPECT_EQ(rect.x, 1);
}

TEST_F(TableObjectTest, DroppedTextWrapsAndGrowsItsRow)
{
    CAnnotationArray drop;
    CAtlString many;
    // 120 words laid out at the cell's width need more than the 150 the row starts with, which is
    // what makes the row grow.
    for (int i = 0; i < 120; ++i)
        many += L"word ";
    drop.Add(Text(many, 21, 600));
    CAtlArray<CCellObjectChange> changes;
    CCellList cells;
    // The 600-wide text is rewrapped to the cell's text width, about 244. Row 0's bottom line
    // moves down while row 1 keeps its 150 height.
    table->DropObjectIntoCell(VDPointF(100, 100), drop, &changes, &cells);
    ASSERT_EQ(changes.GetCount(), 1u);
    EXPECT_EQ((std::vector<int32_t>{changes[0].cell, changes[0].previousId, changes[0].newId}),
              (std::vector<int32_t>{0, -1, 21}));
    EXPECT_TRUE(changes[0].text);
    float x, y, w, h;
    drop[0]->GetRect(&x, &y, &w, &h);
    EXPECT_LE(w, 244.5f);
    const CTableGrid& grid = table->GetGrid();
    EXPECT_GT(grid.m_horizontals[1]->m_position, 150);
    EXPECT_EQ(grid.m_horizontals[2]->m_position - grid.m_horizontals[1]->m_position, 150);
    EXPECT_EQ(CheckTableGrid(grid), "");
}

// GetCellsInRect returns the cells a drag from a to b touches, and whether that set differs from
// the current selection.
TEST_F(TableObjectTest, SelectionAndHoverQueries)
{
    struct Case
    {
        VDPointF a, b;
        std::vector<int32_t> cells;
        bool differs;
    };
    // A drag from 0,0 to 250,150 ends exactly on lines and yields cell 0 alone. A point right of
    // the table yields the single entry -1.
    const Case cases[] = {
        {{100, 100}, {300, 120}, {0, 1}, true}, {{100, 100}, {100, 200}, {0, 2}, true},
        {{0, 0}, {250, 150}, {0}, true},        {{100, 100}, {100, 100}, {0}, true},
        {{600, 100}, {600, 100}, {-1}, true},
    };
    for (const Case& c : cases)
    {
        CCellList cells;
        EXPECT_EQ(table->GetCellsInRect(c.a, c.b, &cells), c.differs);
        EXPECT_EQ(std::vector<int32_t>(cells.begin(), cells.end()), c.cells);
    }
    table->SetSelectedCells(Cells({0, 1}));
    CCellList cells;
    // Once cells 0 and 1 are selected, the same drag reports no change.
    EXPECT_FALSE(table->GetCellsInRect(VDPointF(100, 100), VDPointF(300, 120), &cells));
    int32_t cell = -1;
    EXPECT_EQ(table->CellFromPoint(VDPointF(300, 50), &cell), 1);
    EXPECT_EQ(cell, 1);
    table->SetSelectedCells(Cells({0}));
    EXPECT_EQ(table->CellFromPoint(VDPointF(100, 100), &cell), 0);
    // Reports 1 for a point in a selected cell and 0 for a point outside the table.
    EXPECT_EQ(table->IsCellSelectedAtPoint(VDPointF(100, 100)), 1);
    EXPECT_EQ(table->IsCellSelectedAtPoint(VDPointF(600, 100)), 0);
    // Returns 1 when the hover cell changes and 0 when it stays. A point outside the table clears
    // hover to -1, which also counts as a change.
    EXPECT_EQ(table->SetHoverCellAtPoint(VDPointF(100, 100)), 1);
    EXPECT_EQ(table->SetHoverCellAtPoint(VDPointF(100, 100)), 0);
    EXPECT_EQ(table->SetHoverCellAtPoint(VDPointF(700, 100)), 1);
    EXPECT_EQ(table->GetGrid().m_hoverCell, -1);
}

TEST_F(TableObjectTest, CommonPropertyAndIdsOfTheSelection)
{
    // Selection properties come from the selected cells' texts. With nothing selected yet the
    // result is E_NOTIMPL.
    CLongProp id(PropTableValue, 0);
    EXPECT_EQ(table->GetSelectionProperty(&id), E_NOTIMPL);
    table->SetCellText(0, Text(L"A", 12));
    table->SetCellText(1, Text(L"B", 12));
    table->SetCellText(2, Text(L"C", 14));
    table->SetSelectedCells(Cells({0, 1}));
    // All selected texts share id 12, so S_OK and that value. Mixed ids 12 and 14 give S_FALSE,
    // and a selected cell without text gives E_NOTIMPL.
    EXPECT_EQ(table->GetSelectionProperty(&id), S_OK);
    EXPECT_EQ(id.value, 12);
    table->SetSelectedCells(Cells({0, 2}));
    EXPECT_EQ(table->GetSelectionProperty(&id), S_FALSE);
    table->SetSelectedCells(Cells({3}));
    EXPECT_EQ(table->GetSelectionProperty(&id), E_NOTIMPL);

    table->SetCellText(3, Text(L"D", 5));
    table->SetCellObject(3, Picture(9, 300, 200, 10, 10));
    CAtlArray<int32_t> ids;
    // Cell 3 is still selected and holds both a text and a picture; the text's id 5 is listed
    // before the picture's id 9.
    table->GetSelectedObjectIds(&ids);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{5, 9}));
}

TEST_F(TableObjectTest, Snapshots)
{
    CComPtr<IAnnotation4Base> text = Text(L"A", 1);
    table->SetCellText(1, text);
    table->SetCellFillColor(0, 0x0000FF);
    table->SetSelectedCells(Cells({0}));
    // The caller receives the snapshot holding one reference, as the AddRef and Release counts
    // below show.
    IUnknown* snapshot = table->CreateSnapshot();
    table->MoveSeperator(VDPointF(250, 100), VDPointF(300, 100));
    table->SetSelectedCells(Cells({2, 3}));
    table->MergeCells(Cells({2, 3}));
    // Restoring undoes the separator drag and the merge: four cells again, the vertical back at
    // 250, the rectangle back to 500 by 300. The selection held when the snapshot was taken comes
    // back cleared.
    table->RestoreSnapshot(snapshot);
    const CTableGrid& grid = table->GetGrid();
    EXPECT_EQ(grid.m_cells.GetCount(), 4u);
    EXPECT_EQ(grid.m_verticals[1]->m_position, 250);
    EXPECT_EQ(grid.m_cells[0]->m_fillColor, 0xFFFFFFu);
    EXPECT_FALSE(grid.m_cells[0]->m_selected);
    // The restored cell holds the same text object, not a copy.
    EXPECT_EQ(grid.m_cells[1]->m_text.p, text.p);
    float x, y, w, h;
    table->GetRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{0, 0, 500, 300}));
    // The text the drag moved stays where the drag put it.
    text->GetRect(&x, &y, &w, &h);
    // 303 is the dragged vertical at 300 plus the 3-unit inset; restoring lines does not move
    // contents back.
    EXPECT_EQ(x, 303);
    EXPECT_EQ(CheckTableGrid(grid), "");

    // One reference from creation plus this AddRef gives 2, and the two releases bring it to 0.
    EXPECT_EQ(snapshot->AddRef(), 2u);
    void* other = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(snapshot->QueryInterface(IID_IAnnotation4Table, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(snapshot->Release(), 1u);
    EXPECT_EQ(snapshot->Release(), 0u);

    // Only snapshots are restored.
    const std::string before = SaveText(object);
    // A null pointer and a table object are both ignored, leaving the saved text unchanged.
    table->RestoreSnapshot(nullptr);
    table->RestoreSnapshot(object);
    EXPECT_EQ(SaveText(object), before);

    // An empty grid restores to an empty grid with an empty rectangle. (The
    // factory refuses to create such a table; the class still holds one.)
    CComPtr<IAnnotation4Base> empty;
    // Made through the constructor directly, since CreateTableAnnotation refuses 0 rows or
    // columns; Attach adopts the reference.
    empty.Attach(new CoAnnotationTable(nullptr, 0, 0));
    IUnknown* nothing = AsTable(empty)->CreateSnapshot();
    table->RestoreSnapshot(nothing);
    nothing->Release();
    EXPECT_EQ(table->GetGrid().m_cells.GetCount(), 0u);
    table->GetRect(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<float>{x, y, w, h}), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(TableObjectTest, BadPositionsAndListsChangeNothing)
{
    table->SetSelectedCells(Cells({0, 1}));
    const std::string before = SaveText(object);
    // -1 and 4 fall just outside cells 0 to 3, and 0x7FFFFFFF is the largest int32_t.
    const int32_t huge = 0x7FFFFFFF;
    for (int32_t bad : {-1, 4, huge})
    {
        table->SplitCell(bad, 2, 2);
        EXPECT_EQ(table->SetCellText(bad, Text(L"x", 1)).id, -1);
        EXPECT_EQ(table->SetCellObject(bad, Picture(2, 0, 0, 1, 1)).id, -1);
        // An index out of range returns 0xFFFFFFFF instead of a previous colour.
        EXPECT_EQ(table->SetCellFillColor(bad, 0x00FF00), 0xFFFFFFFFu);
        // A list containing a bad index leaves the selection as it was, still cells 0 and 1 at the
        // end.
        table->SetSelectedCells(Cells({0, bad}));
    }
    for (int32_t count : {0, -1, 101, huge})
    {
        table->SplitCell(0, count, 2);
        table->SplitCell(0, 2, count);
    }
    // The lists are refused for being unordered, duplicated, out of range, a single cell or empty.
    // {2, 3} is a whole row yet is refused while 0 and 1 are the selected cells, and {0, 1} is
    // refused once nothing is selected.
    const std::vector<std::vector<int32_t>> lists = {{1, 0},    {0, 0, 1}, {0, 1, 4}, {0, -1},
                                                     {0, huge}, {2, 3},    {0},       {}};
    for (const auto& l : lists)
    {
        CCellList list;
        for (int32_t i : l)
            list.Add(i);
        EXPECT_EQ(table->CanMergeCells(list), 0);
        EXPECT_EQ(table->CanDeleteRow(list), 0);
        EXPECT_EQ(table->CanDeleteColumn(list), 0);
        table->MergeCells(list);
        table->DeleteRow(list);
        table->DeleteColumn(list);
    }
    // Every refused call leaves the saved text and the two-cell selection unchanged.
    EXPECT_EQ(SaveText(object), before);
    EXPECT_EQ(table->GetSelectedCellCount(), 2u);
    // Nothing selected: no merge, no deletion.
    table->ClearSelection();
    EXPECT_EQ(table->CanMergeCells(Cells({0, 1})), 0);
    table->DeleteRow(Cells({0, 1}));
    EXPECT_EQ(SaveText(object), before);
}

TEST_F(TableObjectTest, DrawsCellsLinesTintHoverAndClippedContents)
{
    // The value 0x0000FF draws as 0xFFFF0000 below, so the fill colour's low byte is the red
    // channel.
    table->SetCellFillColor(3, 0x0000FF); // red
    table->SetSelectedCells(Cells({1}));
    // Hover goes to cell 2, which holds the point 100,200.
    table->SetHoverCellAtPoint(VDPointF(100, 200));
    // A picture wider than its cell is cut at the cell's right border.
    table->SetCellObject(0, Picture(1, 50, 50, 400, 50));
    // The store is 20 units wider and taller than the 500 by 300 table, so its right strip stays
    // the grey it was cleared to.
    VDBackingStore store(520, 320, false);
    store.Clear(VDColor(0xFF808080));
    ASSERT_EQ(table->Render(store.GetGraphics(), 0, 0, 520, 320, 0, 1.0f), S_OK);
    const QImage* image = store.GetBitmap()->GetQImage();
    // Alpha is forced to full so comparisons depend on colour alone.
    auto at = [&](int x, int y) { return image->pixel(x, y) | 0xFF000000u; };
    EXPECT_EQ(at(30, 20), 0xFFFFFFFFu);   // white cell
    EXPECT_EQ(at(400, 250), 0xFFFF0000u); // red cell
    EXPECT_EQ(at(249, 20), 0xFF000000u);  // line
    EXPECT_EQ(at(100, 150), 0xFF000000u);
    EXPECT_EQ(at(510, 20), 0xFF808080u); // outside the table
    // Cell 1 is selected, so its pixels keep full blue with reduced red.
    const QRgb tint = image->pixel(400, 50);
    EXPECT_LT(qRed(tint), 255);
    EXPECT_EQ(qBlue(tint), 255);
    // Near the left edge of hovered cell 2 the pixel is strongly blue, unlike the white fill.
    const QRgb frame = image->pixel(3, 200);
    EXPECT_EQ(qBlue(frame), 255);
    EXPECT_LT(qRed(frame), 100);
    // The picture spans x 50 to 450 inside cell 0. At x 300, past the border at 250, cell 1's tint
    // shows instead of black.
    EXPECT_EQ(at(100, 75), 0xFF000000u);                // the picture inside its cell
    EXPECT_EQ(at(300, 75) & 0xFFFFFF, tint & 0xFFFFFF); // cut at the border
    // Rendering without a graphics context is refused with E_INVALIDARG.
    EXPECT_EQ(table->Render(nullptr, 0, 0, 1, 1, 0, 1.0f), E_INVALIDARG);
}
