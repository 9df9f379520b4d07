// Layout and events of the browse display, measured by a context with fixed
// per-character metrics (6 wide, 12 high) and watched by a recording window.
#include "drawing/VDGraphicsContext.h"
#include "gallery/view/GalleryBrowseDisplay.h"
#include "gallery/view/tests/GalleryTreeHelpers.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Every string measures 6 units per character by 12 high, placed at the given origin, so
// "Untitled" is 48 wide and the layouts below can be worked out by hand.
class FixedMetricsContext : public VDGraphicsContext
{
public:
    HRESULT MeasureString(const CAtlString& text, int, const VDFont*, const VDPointF* origin,
                          VDRectF* result) override
    {
        *result = VDRectF(origin->x, origin->y, 6.0f * float(text.GetLength()), 12);
        return S_OK;
    }
};

// Records each callback's name in calls and its node in last; repaints counts invalidations, and
// selection changes are ignored.
class Window : public GalleryView::IGalleryDisplayWnd
{
public:
    void InvalidateRect(VDRectF) override { ++repaints; }
    // The comma operator records the name first and then the node.
    void OpenNode(CGalleryNode* n) override { calls.push_back("open"), last = n; }
    void ActivateNode(CGalleryNode* n) override { calls.push_back("activate"), last = n; }
    void ShowContextMenu(const VDPointF*, CGalleryNode* n) override { calls.push_back("menu"), last = n; }
    void OnItemSelectionChanged(CGalleryNode*) override {}
    void BeginRename(CGalleryNode* n, const VDRectF*) override { calls.push_back("rename"), last = n; }
    void OnCategoryToggled() override { calls.push_back("toggled"); }
    int repaints = 0;
    std::vector<std::string> calls;
    CGalleryNode* last = nullptr;
};

class GalleryBrowseLayoutTest : public vxtest::SandboxTest
{
protected:
    // Adds one item per title to a new top category, a null title giving an item with no text
    // pairs, and keeps each node for comparing with window.last; folder categories are added after
    // the items, so their display items follow the file items.
    void Fill(std::initializer_list<const wchar_t*> titles, int folders = 0)
    {
        CGalleryActivity* c = tree.AddCategory(nullptr, L"Top");
        for (const wchar_t* t : titles)
        {
            CGalleryFile* f = t ? tree.AddItem(c, {{L"en", t}}) : tree.AddItem(c, {});
            nodes.push_back(reinterpret_cast<CGalleryNode*>(f));
        }
        for (int i = 0; i < folders; ++i)
            tree.AddCategory(c, (L"Folder " + std::to_wstring(i)).c_str());
        display.SetContent(c->GetFiles(), c->GetChildActivities());
        display.SetWindow(&window);
    }
    // Lays out in a 600-high area of the given width and returns the content height the display
    // reports.
    float Layout(float width)
    {
        const VDRectF area(0, 0, width, 600);
        VDSizeF size;
        display.Layout(&gc, &area, &size);
        return size.height;
    }
    CGalleryDisplay::Item item(size_t i) const { return display.GetItems()[i]; }

    galtest::GalleryTree tree;
    std::vector<CGalleryNode*> nodes;
    CGalleryBrowseDisplay display{L"Untitled", nullptr};
    FixedMetricsContext gc;
    Window window;
};

TEST(GalleryBrowseColumns, WidthGivesColumns)
{
    // Columns step every 107 units: 218 is the first width with two, 325 the first with three and
    // 432 gives four.
    const std::pair<float, int> cases[] = {{100, 1}, {217, 1}, {218, 2}, {324, 2}, {325, 3}, {432, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.second, CGalleryBrowseDisplay::ColumnCount(c.first)) << c.first;
}

TEST_F(GalleryBrowseLayoutTest, GridHeaderAndRowGaps)
{
    Fill({L"Item 0", L"Item 1", L"Item 2", L"Item 3"});
    // Header: "Untitled" and "4 items", one line each: height 48 + 6.
    const float height = Layout(325);
    EXPECT_EQ(54, display.GetHeaderHeight());
    EXPECT_EQ(5, display.GetTitleRect().x);
    EXPECT_EQ(3, display.GetTitleRect().y);
    EXPECT_EQ(15, display.GetCountRect().y);
    // The icon sits at the right: width minus the 3 margin minus its 48 width.
    EXPECT_EQ(325 - 3 - 48, display.GetIconRect().x);
    const auto& heading = display.GetCategories()[2]; // interactive and multimedia
    EXPECT_EQ(4, heading->m_count);
    // The heading starts one below the 54-high header and spans the full width.
    EXPECT_EQ(55, heading->m_rect.y);
    EXPECT_EQ(325, heading->m_rect.width);
    // Three columns 107 apart, cells 84 + 3 + 12 high, rows 5 apart.
    const float xs[] = {5, 112, 219, 5};
    const float ys[] = {88, 88, 88, 192};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(xs[i], item(i)->m_rect.x) << i;
        EXPECT_EQ(ys[i], item(i)->m_rect.y) << i;
        EXPECT_EQ(99, item(i)->m_rect.height) << i;
    }
    // An unfinished second row ends 2 below it.
    EXPECT_EQ(192 + 99 + 2, height);
    // Three items: a finished row ends 7 below it.
    display.RemoveAllItems();
    // The same nodes re-added after RemoveAllItems fill exactly one row: 88 + 99 + 7 = 194.
    for (size_t i = 0; i < 3; ++i)
        display.AddItem(nodes[i]);
    EXPECT_EQ(88 + 99 + 7, Layout(325));
}

TEST_F(GalleryBrowseLayoutTest, LabelsCollapsedHeadingsAndRightToLeft)
{
    // Width 218 gives two columns; the 17-character title is 102 wide, and one folder is added.
    Fill({nullptr, L"A title of 17 ch.", L"Short"}, 1);
    Layout(218);
    EXPECT_EQ(84, item(0)->m_rect.height);          // untitled: measures "M" only
    // 102 is wider than the 94 label width, so the title takes two 12-high lines.
    EXPECT_EQ(84 + 3 + 24, item(1)->m_rect.height); // 102 wide: two lines
    EXPECT_EQ(94, item(1)->m_labelRect.width);
    EXPECT_EQ(84 + 3 + 12, item(2)->m_rect.height);
    // The folder heading comes first.
    EXPECT_EQ(55, display.GetCategories()[0]->m_rect.y);
    EXPECT_EQ(eCategoryFolders, item(3)->m_category);
    // After collapsing the folder heading, the next layout moves its item to (-1000, -1000), and
    // the following heading starts 27 lower, the collapsed heading's height.
    display.GetCategories()[0]->m_bCollapsed = true;
    const float collapsedHeight = Layout(218);
    EXPECT_EQ(-1000, item(3)->m_rect.x);
    EXPECT_EQ(-1000, item(3)->m_rect.y);
    EXPECT_EQ(55 + 27, display.GetCategories()[2]->m_rect.y); // right after the collapsed heading
    EXPECT_LT(collapsedHeight, 500);
    // Widget and heading text rectangles, then mirrored.
    const auto& folders = display.GetCategories()[0];
    VDRectF w = display.GetExpandWidgetRect(folders);
    // The widget sits 3 in from the left and 9 below the heading's top; the heading text starts
    // after the 11-wide widget and spans the width less 6 of margins and the widget.
    EXPECT_EQ(3, w.x);
    EXPECT_EQ(55 + 9, w.y);
    EXPECT_EQ(3 + 11, display.GetHeadingTextRect(folders, true).x);
    EXPECT_EQ(218 - 6 - 11, display.GetHeadingTextRect(folders, true).width);
    // Mirrored with the area moved 20 right: the icon moves to the left edge and the title is
    // right-aligned, while the widget and heading-text values are checked without the 20 offset.
    display.SetRightToLeft(true);
    const VDRectF area(20, 0, 218, 600);
    VDSizeF size;
    display.Layout(&gc, &area, &size);
    EXPECT_EQ(20 + 3, display.GetIconRect().x);
    EXPECT_EQ(20 + 218 - 48 - 5, display.GetTitleRect().x); // "Untitled" is 48 wide
    w = display.GetExpandWidgetRect(folders);
    EXPECT_EQ(218 - 3 - 11, w.x);
    EXPECT_EQ(0, display.GetHeadingTextRect(folders, true).x);
}

TEST_F(GalleryBrowseLayoutTest, ScrollToSelectionAndNavigationKeys)
{
    Fill({L"a", L"b", L"c", L"d", L"e"});
    const float content = Layout(218); // two columns: rows at 88, 192, 296
    // With no view rectangle there is nothing to scroll to.
    EXPECT_EQ(-1, display.GetScrollToSelection(nullptr, &content, false));
    VDRectF view(0, 100, 218, 60);
    int scroll = 0;
    // No selection: any key selects the first visible item.
    EXPECT_EQ(S_OK, display.OnNavigationKey(eKeyDown, &view, &content, &scroll));
    EXPECT_EQ(item(0), display.GetSelection()[0]);
    // In a view starting at 100, the item top 88 lies above it, giving 88 - 5 + 1 = 84.
    EXPECT_EQ(88 - 5 + 1, display.GetScrollToSelection(&view, &content, false));
    view.y = 0;
    // bottom 88 + 99 + 4 = 191: 191 - 60
    EXPECT_EQ(131, display.GetScrollToSelection(&view, &content, false));
    // The last argument set returns the item's top position, 84, in place of aligning its bottom.
    EXPECT_EQ(84, display.GetScrollToSelection(&view, &content, true));

    // With two columns Down and Up move by two items and Right and Left by one; each move reports
    // scroll -1.
    const struct
    {
        int key;
        size_t from, to;
    } moves[] = {{eKeyRight, 0, 1}, {eKeyLeft, 1, 0}, {eKeyDown, 0, 2}, {eKeyDown, 2, 4},
                 {eKeyUp, 4, 2},    {eKeyHome, 3, 0}, {eKeyEnd, 0, 4}};
    for (const auto& m : moves)
    {
        display.SelectItemEx(item(m.from), true, false);
        EXPECT_EQ(S_OK, display.OnNavigationKey(m.key, &view, &content, &scroll)) << m.key;
        EXPECT_EQ(-1, scroll);
        EXPECT_EQ(item(m.to), display.GetSelection()[0]) << m.key << " from " << m.from;
    }
    // Down on the last row: scroll to the end, or nothing when it shows.
    display.SelectItemEx(item(4), true, false);
    // Down on the last row scrolls to the end of the content, content - 60 for a 60-high view.
    EXPECT_EQ(S_OK, display.OnNavigationKey(eKeyDown, &view, &content, &scroll));
    EXPECT_EQ(int(content - 60), scroll);
    view.y = content - 60;
    // Once the end is showing, Down fails and reports no scroll.
    EXPECT_EQ(E_FAIL, display.OnNavigationKey(eKeyDown, &view, &content, &scroll));
    EXPECT_EQ(-1, scroll);
    // A key code the display does not handle fails.
    EXPECT_EQ(E_FAIL, display.OnNavigationKey(4, &view, &content, &scroll));
}

TEST_F(GalleryBrowseLayoutTest, TypeAheadWalksAndWraps)
{
    Fill({L"Bear", L"apple", L"bat", L"Ball", nullptr});
    Layout(400);
    // Repeated 'b' walks the matches regardless of case, Bear, bat, Ball, skips apple, and wraps
    // back to Bear.
    const size_t expected[] = {0, 2, 3, 0};
    for (size_t want : expected)
    {
        EXPECT_EQ(S_OK, display.OnCharacter(L'b'));
        ASSERT_EQ(1u, display.GetSelection().GetCount());
        EXPECT_EQ(item(want), display.GetSelection()[0]);
    }
    // A space selects the untitled item, and a character with no match fails.
    EXPECT_EQ(S_OK, display.OnCharacter(L' '));
    EXPECT_EQ(item(4), display.GetSelection()[0]);
    EXPECT_EQ(E_FAIL, display.OnCharacter(L'z'));
}

TEST_F(GalleryBrowseLayoutTest, PointerClicksMarqueeRenameAndWidgets)
{
    Fill({L"a", L"b", L"c"}, 1);
    Layout(400);
    // Folder heading at y 55; its widget at (3, 64).
    const VDPointF widget(4, 65);
    // A press inside the widget toggles the heading and tells the window once.
    display.OnMouseDown(&widget, true, false);
    EXPECT_TRUE(display.GetCategories()[0]->m_bCollapsed);
    EXPECT_EQ(std::vector<std::string>{"toggled"}, window.calls);

    // Relaid out after the collapse so item rectangles are current before they are used.
    Layout(400);
    const VDPointF inA(item(0)->m_rect.x + 10, item(0)->m_rect.y + 10);
    display.OnMouseDown(&inA, true, false);
    EXPECT_TRUE(item(0)->m_bSelected);
    // The title area of the only selected item starts a rename.
    const VDPointF title(item(0)->m_rect.x + 10, item(0)->m_labelRect.y + 2);
    // A press on the label of the only selected item starts a rename and keeps it selected.
    display.OnMouseDown(&title, true, false);
    EXPECT_EQ("rename", window.calls.back());
    EXPECT_TRUE(item(0)->m_bSelected);
    // The options button of a selected item opens the menu.
    const VDRectF button = display.GetOptionsButtonRect(item(0));
    const VDPointF onButton(button.x + 9, button.y + 1);
    display.OnMouseDown(&onButton, true, false);
    EXPECT_EQ("menu", window.calls.back());

    // Empty space with exclusive and extend: cleared, then a marquee.
    const VDPointF empty(390, 590);
    // A press on empty space with the last two arguments set clears the selection and starts a
    // marquee.
    display.OnMouseDown(&empty, true, true);
    EXPECT_EQ(0u, display.GetSelection().GetCount());
    EXPECT_TRUE(display.IsMarqueeActive());
    const VDPointF over(item(1)->m_rect.x + 5, item(1)->m_rect.y + 5);
    // At width 400 the three items share one row; the marquee from the lower right reaches into
    // item 1, so it covers items 1 and 2 but not item 0 to their left.
    display.OnMouseMove(&over);
    EXPECT_TRUE(item(1)->m_bSelected);
    EXPECT_TRUE(item(2)->m_bSelected);
    EXPECT_FALSE(item(0)->m_bSelected);
    // Shrinking the marquee back to its start deselects what it had covered.
    display.OnMouseMove(&empty); // the marquee leaves them
    EXPECT_FALSE(item(1)->m_bSelected);
    display.OnMouseUp(&empty);
    EXPECT_FALSE(display.IsMarqueeActive());
    EXPECT_EQ(0u, display.GetSelection().GetCount());

    // Double clicks: a file is activated, a folder opened.
    display.OnDoubleClick(&inA);
    EXPECT_EQ("activate", window.calls.back());
    EXPECT_EQ(nodes[0], window.last);
    // Expanded and relaid out so the folder item has a cell again before it is double clicked.
    display.GetCategories()[0]->m_bCollapsed = false;
    Layout(400);
    const VDPointF inFolder(item(3)->m_rect.x + 5, item(3)->m_rect.y + 5);
    display.OnDoubleClick(&inFolder);
    EXPECT_EQ("open", window.calls.back());
    const VDPointF nowhere(399, 599);
    // A context click on empty space still opens the menu, with a null node.
    display.OnContextClick(&nowhere);
    EXPECT_EQ("menu", window.calls.back());
    EXPECT_EQ(nullptr, window.last);
}

} // namespace
