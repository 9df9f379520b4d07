// The gallery view model without a window system: a recording window sees
// every callback and repaint rectangle; items get their cells by hand.
#include "drawing/VDImage.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/view/GalleryBrowseDisplay.h"
#include "gallery/view/GalleryDisplayResources.h"
#include "gallery/view/tests/GalleryTreeHelpers.h"
#include "testing/Sandbox.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{

// Records every callback from the display, so tests can count repaints and selection changes and
// see which node each one names.
class RecordingWindow : public GalleryView::IGalleryDisplayWnd
{
public:
    void InvalidateRect(VDRectF rect) override { repaints.push_back(rect); }
    void OpenNode(CGalleryNode* node) override { opened.push_back(node); }
    void ActivateNode(CGalleryNode* node) override { activated.push_back(node); }
    void ShowContextMenu(const VDPointF*, CGalleryNode* node) override { menus.push_back(node); }
    void OnItemSelectionChanged(CGalleryNode* node) override { selectionChanges.push_back(node); }
    void BeginRename(CGalleryNode* node, const VDRectF*) override { renames.push_back(node); }
    void OnCategoryToggled() override { ++toggles; }
    // Assigning a fresh object empties every vector and resets the toggle count in one step.
    void Clear() { *this = RecordingWindow(); }

    std::vector<VDRectF> repaints;
    std::vector<CGalleryNode*> opened, activated, menus, selectionChanges, renames;
    int toggles = 0;
};

class GalleryDisplayTest : public vxtest::SandboxTest
{
protected:
    // Four items in one category, each given a cell by hand: item i sits at x = 5 + 107i, y 50,
    // 100 by 120, so the cells span 5–105, 112–212, 219–319 and 326–426 with 7-pixel gaps, and
    // each title strip is 94 by 20 at y 140. The window is attached last, so callbacks from adding
    // items cannot reach it.
    void SetUp() override
    {
        category = tree.AddCategory(nullptr, L"Things");
        for (int i = 0; i < 4; ++i)
        {
            nodes.push_back(reinterpret_cast<CGalleryNode*>(
                tree.AddItem(category, {{L"en", (L"Item " + std::to_wstring(i)).c_str()}})));
            display.AddItem(nodes.back());
            // A row of 100 x 120 cells, 7 apart.
            display.GetItems()[size_t(i)]->m_rect = VDRectF(5 + 107.0f * float(i), 50, 100, 120);
            display.GetItems()[size_t(i)]->m_labelRect = VDRectF(8 + 107.0f * float(i), 140, 94, 20);
        }
        display.SetWindow(&window);
    }
    CGalleryDisplay::Item item(size_t i) const { return display.GetItems()[i]; }
    // Selected flags in display order, compared as whole vectors so a stray mark on any item
    // fails.
    std::vector<bool> Marks() const
    {
        std::vector<bool> marks;
        for (const auto& it : display.GetItems())
            marks.push_back(it->m_bSelected);
        return marks;
    }

    galtest::GalleryTree tree;
    CGalleryActivity* category = nullptr;
    std::vector<CGalleryNode*> nodes;
    CGalleryBrowseDisplay display{L"Untitled", nullptr};
    RecordingWindow window;
};

TEST_F(GalleryDisplayTest, ClickRuleTable)
{
    // Each row clicks item 1 and gives the expected flags, repaint count and selection-change
    // count. With items 0 and 1 selected, an exclusive click repaints three times: once clearing
    // item 0 and twice as item 1 is deselected and reselected, with one change callback. An extend
    // click on a selected item does nothing; a plain click toggles.
    const struct
    {
        bool preselected; // item 1 selected beforehand, item 0 too
        bool exclusive, extend;
        std::vector<bool> marks;
        size_t repaints, changes;
    } cases[] = {
        // exclusive + extend on a selected item: nothing at all.
        {true, true, true, {true, true, false, false}, 0, 0},
        // exclusive: the others cleared, the item deselected and reselected.
        {true, true, false, {false, true, false, false}, 3, 1},
        {false, true, false, {false, true, false, false}, 1, 1},
        {false, true, true, {false, true, false, false}, 1, 1},
        // extend adds.
        {true, false, true, {true, true, false, false}, 0, 0},
        {false, false, true, {false, true, false, false}, 1, 1},
        // neither: a toggle.
        {true, false, false, {true, false, false, false}, 1, 1},
        {false, false, false, {false, true, false, false}, 1, 1},
    };
    for (const auto& c : cases)
    {
        display.ClearSelection();
        if (c.preselected)
        {
            display.SelectItemEx(item(0), false, true);
            display.SelectItemEx(item(1), false, true);
        }
        // Cleared after the preselection so only the click under test is counted.
        window.Clear();
        display.SelectItemEx(item(1), c.exclusive, c.extend);
        EXPECT_EQ(c.marks, Marks()) << c.preselected << c.exclusive << c.extend;
        EXPECT_EQ(c.repaints, window.repaints.size()) << c.preselected << c.exclusive << c.extend;
        EXPECT_EQ(c.changes, window.selectionChanges.size()) << c.preselected << c.exclusive << c.extend;
    }
    // The repaint rectangle is the cell grown by 5.
    display.ClearSelection();
    window.Clear();
    display.SelectItemEx(item(2), true, false);
    ASSERT_EQ(1u, window.repaints.size());
    // Item 2's cell is (219, 50, 100, 120); grown by 5 on each side it becomes (214, 45, 110,
    // 130).
    EXPECT_EQ(214, window.repaints[0].x);
    EXPECT_EQ(45, window.repaints[0].y);
    EXPECT_EQ(110, window.repaints[0].width);
    EXPECT_EQ(130, window.repaints[0].height);
    EXPECT_EQ(nodes[2], window.selectionChanges[0]);
}

TEST_F(GalleryDisplayTest, SelectNodesSelectsATwiceListedNodeOnce)
{
    display.AddItem(nodes[0]); // a second item showing node 0
    CAtlArray<CGalleryNode*> wanted;
    wanted.Add(nodes[0]);
    wanted.Add(nodes[2]);
    wanted.Add(nodes[0]);
    EXPECT_EQ(S_OK, display.SelectNodes(wanted));
    // Only the first item showing node 0 is marked, once; the later item showing it stays clear.
    EXPECT_EQ((std::vector<bool>{true, false, true, false, false}), Marks());
    CAtlArray<CGalleryNode*> selected;
    // The count of 2 shows GetSelectedNodes empties the array, dropping this placeholder, before
    // filling it.
    selected.Add(nullptr);
    display.GetSelectedNodes(selected);
    ASSERT_EQ(2u, selected.GetCount());
    EXPECT_EQ(nodes[0], selected[0]);
    EXPECT_EQ(nodes[2], selected[1]);

    CAtlArray<CGalleryNode*> none;
    none.Add(reinterpret_cast<CGalleryNode*>(category)); // shown by no item
    // A request matching no item fails, and the earlier selection of two is gone too, so the old
    // selection is cleared before matching.
    EXPECT_EQ(E_FAIL, display.SelectNodes(none));
    EXPECT_EQ(0u, display.GetSelection().GetCount());
}

TEST_F(GalleryDisplayTest, SelectAllAndClearMakeNoSelectionCallbacks)
{
    display.SelectAll();
    EXPECT_EQ((std::vector<bool>{true, true, true, true}), Marks());
    EXPECT_EQ(4u, display.GetSelection().GetCount());
    display.ClearSelection();
    EXPECT_EQ((std::vector<bool>{false, false, false, false}), Marks());
    EXPECT_EQ(0u, display.GetSelection().GetCount());
    EXPECT_TRUE(window.selectionChanges.empty());
    // Four repaints for selecting all and four for clearing, but no selection-change callback for
    // either.
    EXPECT_EQ(8u, window.repaints.size());
}

// Shared edges are no overlap: item 0 ends at x 105 and item 1 starts at 112, so a rectangle
// spanning exactly 105 to 112 selects neither, while 104.5 to 112.5 overlaps each by half a pixel.
// Cell bottoms lie at y 170, so the third row only meets that edge; the fourth reaches x 230 and
// overlaps item 2 by 11 pixels.
TEST_F(GalleryDisplayTest, MarqueeRectangleNeedsARealOverlap)
{
    const struct
    {
        VDRectF rect;
        std::vector<bool> marks;
    } cases[] = {
        {VDRectF(105, 0, 7, 300), {false, false, false, false}}, // touches item 0's right edge only
        {VDRectF(104.5f, 0, 8, 300), {true, true, false, false}},
        {VDRectF(0, 170, 500, 10), {false, false, false, false}}, // below, sharing the bottom edge
        {VDRectF(0, 169, 230, 10), {true, true, true, false}},
    };
    for (const auto& c : cases)
    {
        display.ClearSelection();
        display.SetSelectionInRect(&c.rect, true);
        EXPECT_EQ(c.marks, Marks()) << c.rect.x << "," << c.rect.y;
    }
    // Deselecting through the marquee keeps the list in step with the marks.
    const VDRectF first(0, 0, 50, 300);
    // The last case left items 0 to 2 marked; this rectangle covers only item 0, which is unmarked
    // and dropped from the list.
    display.SetSelectionInRect(&first, false);
    EXPECT_EQ((std::vector<bool>{false, true, true, false}), Marks());
    EXPECT_EQ(2u, display.GetSelection().GetCount());
    EXPECT_TRUE(window.selectionChanges.empty());
}

// Cells are half-open: left and top edges inside, right and bottom outside. The button spans x 89
// to 107 and y 48 to 66, sticking out 2 pixels above and right of the cell, and counts only when
// buttons are tested; item 1's button starts at 196.
TEST_F(GalleryDisplayTest, HitTestsOnCellAndButtonEdges)
{
    // Item 0: cell (5, 50, 100, 120); options button (89, 48, 18, 18).
    const struct
    {
        float x, y;
        bool withButtons;
        int item; // -1: none
    } cases[] = {
        {5, 50, false, 0},     {104.99f, 169.99f, false, 0},
        {105, 100, false, -1}, // right edge: outside
        {50, 170, false, -1},  // bottom edge: outside
        {100, 49, false, -1},  // above the cell, inside the button
        {100, 49, true, 0},    {106.9f, 49, true, 0},
        {107, 49, true, -1}, // past the button's right edge
        {111, 49, true, -1}, // between the cells: item 1's button is at its right end
        {200, 49, true, 1},
    };
    for (const auto& c : cases)
    {
        const VDPointF p(c.x, c.y);
        const CGalleryDisplay::Item hit = display.HitTestItem(&p, c.withButtons);
        const int index = hit ? int(display.FindItemIndex(hit)) : -1;
        EXPECT_EQ(c.item, index) << c.x << "," << c.y << " " << c.withButtons;
    }
    const VDPointF nan(std::numeric_limits<float>::quiet_NaN(), 60);
    EXPECT_FALSE(display.HitTestItem(&nan, true));
    // A probe walks a third of a cell at a time.
    const VDPointF gap(106, 60);
    // The point lies in the gap between items 0 and 1: with the last flag set the probe finds item
    // 1, cleared it finds item 0.
    EXPECT_EQ(item(1), display.ProbeForItem(&gap, false, true));
    EXPECT_EQ(item(0), display.ProbeForItem(&gap, false, false));
    const VDPointF below(50, 400);
    EXPECT_FALSE(display.ProbeForItem(&below, true, true));
    // Below the row the probe reaches item 0 from y 400 but not from y 500, so its walk has a
    // bounded reach.
    EXPECT_EQ(item(0), display.ProbeForItem(&below, true, false)); // 7 steps up
    const VDPointF farBelow(50, 500);
    EXPECT_FALSE(display.ProbeForItem(&farBelow, true, false)); // ten probes reach 200 at most
    // The rename area is the title strip of the cell.
    const VDPointF label(20, 139);
    // y 139 lies one pixel above the label rectangle (140 to 160) and still counts; an empty item
    // handle never matches.
    EXPECT_TRUE(display.PtInRenameRect(item(0), &label));
    EXPECT_FALSE(display.PtInRenameRect(CGalleryDisplay::Item(), &label));
}

TEST_F(GalleryDisplayTest, LookupsAndTheirEmptyAnswers)
{
    EXPECT_EQ(0u, display.FindItemIndex(item(0)));
    // A fresh item for node 0 is found at index 0, so lookup matches by node, not by handle.
    EXPECT_EQ(0u, display.FindItemIndex(std::make_shared<CGalleryDisplay::CItemData>(nodes[0])));
    EXPECT_EQ(3u, display.FindItemIndex(item(3)));
    VDRectF out(1, 2, 3, 4);
    // Index 4 is past the last of four items: E_FAIL, and the output rectangle keeps its old
    // values.
    EXPECT_EQ(E_FAIL, display.GetItemRect(4, &out));
    EXPECT_EQ(1, out.x);
    EXPECT_EQ(S_OK, display.GetItemRect(3, &out));
    // Item 3's cell starts at 5 + 3 × 107 = 326.
    EXPECT_EQ(326, out.x);
    EXPECT_EQ(eCategoryInteractive, display.GetNodeCategory(nodes[1]));
    EXPECT_EQ(0, display.GetNodeCategory(nullptr));
    const VDPointF p(10, 60);
    EXPECT_EQ(nodes[0], display.GetNodeAtPoint(&p));
    EXPECT_EQ("Item 0", QString(item(0)->m_title).toStdString());
    // A copy keeps everything but the cell.
    const CGalleryDisplay::CItemData copy(*item(3));
    EXPECT_EQ(0, copy.m_rect.x);
    EXPECT_EQ(nodes[3], copy.m_pNode);
}

TEST_F(GalleryDisplayTest, SetActiveRepaintsTheSelectionOnlyOnChange)
{
    display.SelectItemEx(item(1), false, true);
    display.SelectItemEx(item(2), false, true);
    window.Clear();
    // No repaints for false, so the display was already inactive; true repaints each of the two
    // selected items once, and repeating true repaints nothing.
    display.SetActive(false);
    EXPECT_TRUE(window.repaints.empty());
    display.SetActive(true);
    EXPECT_EQ(2u, window.repaints.size());
    display.SetActive(true);
    EXPECT_EQ(2u, window.repaints.size());
}

TEST_F(GalleryDisplayTest, WithoutAWindowNothingIsCalled)
{
    // Selection still works detached: item 0 is selected, toggled off by the plain click, then all
    // four are selected, and nothing reaches the recorder.
    display.SetWindow(nullptr);
    display.SelectItemEx(item(0), true, false);
    display.SelectItemEx(item(0), false, false);
    display.SelectAll();
    display.SetActive(true);
    EXPECT_EQ(4u, display.GetSelection().GetCount());
    EXPECT_TRUE(window.repaints.empty());
    EXPECT_TRUE(window.selectionChanges.empty());
}

TEST_F(GalleryDisplayTest, RemoveAllItemsEmptiesTheSelectionToo)
{
    display.SelectAll();
    const CGalleryDisplay::Item kept = item(0);
    window.Clear();
    // Removing everything clears the flags and the list without any repaint or selection callback;
    // the held handle lets the flag be checked afterwards.
    display.RemoveAllItems();
    EXPECT_EQ(0u, display.GetItems().GetCount());
    CAtlArray<CGalleryNode*> selected;
    display.GetSelectedNodes(selected);
    EXPECT_EQ(0u, selected.GetCount());
    EXPECT_FALSE(kept->m_bSelected);
    EXPECT_TRUE(window.repaints.empty());
    EXPECT_TRUE(window.selectionChanges.empty());
}

TEST_F(GalleryDisplayTest, RightToLeftMirrorsTheDisplaysOwnCopies)
{
    // A 4 by 1 white image with a red leftmost pixel: mirrored, the red moves to x 3.
    QImage picture(4, 1, QImage::Format_ARGB32);
    picture.fill(0xFFFFFFFF);
    picture.setPixel(0, 0, 0xFFFF0000);
    VDBitmap icon(picture), widget(picture);
    CGalleryDisplayResources resources;
    resources.m_pExpandWidget = &widget;
    {
        CGalleryBrowseDisplay rtl(L"Untitled", &icon, &resources), other(L"Untitled", &icon, &resources);
        rtl.SetRightToLeft(true);
        // A second call with the same value must not flip the copy back.
        rtl.SetRightToLeft(true); // no second mirroring
        other.SetRightToLeft(true);
        for (CGalleryDisplay* d :
             {static_cast<CGalleryDisplay*>(&rtl), static_cast<CGalleryDisplay*>(&other)})
        {
            EXPECT_EQ(0xFFFF0000u, d->GetHeaderIcon()->GetQImage()->pixel(3, 0));
            EXPECT_EQ(0xFFFF0000u, d->GetExpandWidget()->GetQImage()->pixel(3, 0));
        }
        // The shared originals keep red at x 0 while both displays hold mirrored copies, and again
        // after the displays are destroyed.
        EXPECT_EQ(0xFFFF0000u, icon.GetQImage()->pixel(0, 0)); // the shared images stay
        EXPECT_EQ(0xFFFF0000u, widget.GetQImage()->pixel(0, 0));
        rtl.SetRightToLeft(false);
        // Turning right-to-left off gives back the shared icon itself.
        EXPECT_EQ(&icon, rtl.GetHeaderIcon());
    }
    EXPECT_EQ(0xFFFF0000u, icon.GetQImage()->pixel(0, 0));
    resources.m_pExpandWidget = nullptr; // not the resources' to free
}

// ---- Browse display content and walk -----------------------------------------

int Collect(void* context, CGalleryNode* node)
{
    // Appends each visited node; returning 0 lets the walk go on.
    static_cast<std::vector<CGalleryNode*>*>(context)->push_back(node);
    return 0;
}

TEST_F(GalleryDisplayTest, ContentCountTextAndTheWalkInDisplayOrder)
{
    CGalleryActivity* sub = tree.AddCategory(category, L"Sub");
    CGalleryBrowseDisplay browse(L"Untitled", nullptr);
    EXPECT_EQ(6u, browse.GetCategories().GetCount());
    EXPECT_EQ("Related Folders", QString(browse.GetCategories()[0]->m_title).toStdString());
    EXPECT_EQ(eCategoryLessonActivities, browse.GetCategories()[3]->m_kind);

    browse.SetContent(nullptr, nullptr);
    // No content reads "0 items"; four files plus one child folder give 5, and a single item takes
    // the singular text.
    EXPECT_EQ("0 items", QString(browse.GetCountText()).toStdString());
    CGalleryFileArray* files = category->GetFiles();
    browse.SetContent(files, category->GetChildActivities());
    EXPECT_EQ("5 items", QString(browse.GetCountText()).toStdString());
    CGalleryBrowseDisplay one(L"Untitled", nullptr);
    one.AddItem(nodes[0]);
    EXPECT_EQ("1 item", QString(one.GetCountText()).toStdString());

    // Folders come first whatever the item order; collapsed headings count.
    browse.GetCategories()[0]->m_bCollapsed = true;
    std::vector<CGalleryNode*> walked;
    // The child folder comes first although its heading is collapsed, then the four files in item
    // order.
    EXPECT_EQ(0, browse.EnumerateNodes(&walked, Collect));
    EXPECT_EQ((std::vector<CGalleryNode*>{reinterpret_cast<CGalleryNode*>(sub), nodes[0], nodes[1], nodes[2],
                                          nodes[3]}),
              walked);
    // The first non-zero answer ends the walk.
    int calls = 0;
    // The callback answers 7 on its second call; the walk stops there and returns that 7.
    EXPECT_EQ(7, browse.EnumerateNodes(&calls, [](void* c, CGalleryNode*)
                                       { return ++*static_cast<int*>(c) == 2 ? 7 : 0; }));
    EXPECT_EQ(2, calls);
    // Selecting everything skips the collapsed heading's items.
    browse.SelectAll();
    // The collapsed folder heading's item is skipped, leaving the four files.
    EXPECT_EQ(4u, browse.GetSelection().GetCount());
    CAtlArray<CGalleryNode*> filesOnly;
    browse.GetNodes(filesOnly, true);
    EXPECT_EQ(4u, filesOnly.GetCount());
    browse.GetNodes(filesOnly, false);
    // The second call appends all five nodes to the four already there, giving 9, unlike
    // GetSelectedNodes, which empties its array first.
    EXPECT_EQ(9u, filesOnly.GetCount()); // appended, not emptied
}

} // namespace

namespace
{

// Items take heading and badges from the classification of their format;
// a node without a record falls back to its kind.
TEST(GalleryDisplayItems, CategoryAndBadgesFromTheFormat)
{
    // A null format means no metadata record, so the node kind decides: a file goes under
    // interactive and an activity under folders.
    const struct
    {
        const wchar_t* format; // null: no metadata record
        GalleryNodeKind kind;
        int category;
        bool flash, sound;
        int backdrop;
    } cases[] = {
        {L"image/png", GalleryNodeKind::File, eCategoryPictures, false, false, 0},
        {L"application/x-shockwave-flash", GalleryNodeKind::File, eCategoryInteractive, true, false, 0},
        {L"audio/mpeg;x-veltrasoft-pagora-sound=yes", GalleryNodeKind::File, eCategoryInteractive, false,
         true, 0},
        {L"application/x-veltrasoft-pagora", GalleryNodeKind::File, eCategoryLessonFiles, false, false, 4},
        {nullptr, GalleryNodeKind::File, eCategoryInteractive, false, false, 0},
        {nullptr, GalleryNodeKind::Activity, eCategoryFolders, false, false, 0},
    };
    for (const auto& c : cases)
    {
        CGalleryMetadata* metadata = nullptr;
        if (c.format)
        {
            // A record is made only for rows with a format and freed after both the item and its
            // copy are checked.
            ASSERT_EQ(CGalleryMetadata::Create(&metadata), S_OK);
            metadata->SetFormat(c.format);
        }
        CGalleryNode node{metadata, c.kind};
        const CGalleryDisplay::CItemData item(&node);
        const CGalleryDisplay::CItemData copy(item);
        // Checking the copy too shows copying keeps the heading and badges.
        for (const CGalleryDisplay::CItemData* i : {&item, &copy})
        {
            EXPECT_EQ(i->m_category, c.category) << (c.format ? "format" : "none");
            EXPECT_EQ(i->m_bFlash, c.flash);
            EXPECT_EQ(i->m_bSound, c.sound);
            EXPECT_EQ(i->m_backdropKind, c.backdrop);
        }
        if (metadata)
        {
            metadata->FreeContents();
            delete metadata;
        }
    }
}

} // namespace
