// The Qt adapters of the check-box tree: the box's own cycle on a QCheckBox,
// check states on tree items, visibility in and out of a tree.
#include "installer/wizard/CheckBoxAdapters.h"

#include <QCheckBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quorvane;

namespace
{

// Test controller that creates boxes on demand: Add builds a box of the requested type bound to
// this controller, files it in m_boxes under the id and hands back a raw pointer. The map's
// shared_ptr keeps that pointer valid until Clear or until another Add with the same id replaces
// the entry.
class Controller : public CHeckBoxController
{
public:
    template <typename Box> Box* Add(int32_t id)
    {
        auto box = std::make_shared<Box>(id, this);
        m_boxes[id] = box;
        return box.get();
    }
    // Drops every box; raw pointers returned by Add must not be used after this.
    void Clear() override { m_boxes.clear(); }
};

// Check box whose visibility goes straight to the QCheckBox, so SetCheckBox must be called before
// IsVisible or SetVisible.
class PlainCheckBox : public CQtCheckBox
{
public:
    using CQtCheckBox::CQtCheckBox;
    bool IsVisible() const override { return GetCheckBox()->isVisible(); }
    void SetVisible(bool visible) override { GetCheckBox()->setVisible(visible); }
};

} // namespace

TEST(CheckBoxAdapters, StateMapping)
{
    EXPECT_EQ(ToQtCheckState(0), Qt::Unchecked);
    EXPECT_EQ(ToQtCheckState(1), Qt::Checked);
    EXPECT_EQ(ToQtCheckState(2), Qt::PartiallyChecked);
    // A state outside 0 to 2, such as 7, falls back to Unchecked.
    EXPECT_EQ(ToQtCheckState(7), Qt::Unchecked);
}

TEST(CheckBoxAdapters, QCheckBoxShowsTheBoxCycle)
{
    // Qt's own tri-state cycle is unchecked, partial, checked; the box's
    // cycle (unchecked, checked, partial) decides what is shown.
    for (bool tristate : {true, false})
    {
        Controller controller;
        QCheckBox widget;
        widget.setTristate(tristate);
        auto* box = controller.Add<PlainCheckBox>(1);
        box->SetCheckBox(&widget);
        // With tristate the box cycles unchecked, checked, partial, so four clicks from unchecked
        // give Checked, Partial, Unchecked, Checked. Without tristate the clicks simply alternate.
        const std::vector<Qt::CheckState> expected =
            tristate
                ? std::vector<Qt::CheckState>{Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked, Qt::Checked}
                : std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
        for (size_t i = 0; i < expected.size(); ++i)
        {
            widget.click();
            EXPECT_EQ(widget.checkState(), expected[i]) << "tristate " << tristate << " click " << i + 1;
            // The box's own state must agree with the widget after every click.
            EXPECT_EQ(ToQtCheckState(box->GetState()), expected[i]);
        }
        // Non-ASCII letters check that the wide text arrives in the widget unchanged.
        box->SetText(CAtlString(L"Größe"));
        EXPECT_EQ(widget.text(), QString::fromUtf8("Größe"));
        box->SetEnabled(false);
        EXPECT_FALSE(widget.isEnabled());
    }
}

TEST(CheckBoxAdapters, TreeItemsFollowARootClick)
{
    QTreeWidget tree;
    Controller controller;
    auto* rootItem = new QTreeWidgetItem(&tree);
    auto* root = controller.Add<CQtTreeCheckBox>(1);
    root->SetItem(rootItem, 0);
    // Tristate lets the root show a partial mark when only some leaves are ticked.
    root->m_tristate = true;
    std::vector<CQtTreeCheckBox*> leaves;
    for (int32_t id = 2; id <= 4; ++id)
    {
        auto* leaf = controller.Add<CQtTreeCheckBox>(id);
        leaf->SetItem(new QTreeWidgetItem(rootItem), 0);
        root->AddChild(leaf);
        leaves.push_back(leaf);
    }
    leaves[1]->ShowChosenState(1);
    // With one of the three leaves ticked, the recount sets the root to partial.
    controller.OnStateChanged(leaves[1]); // as the content chooser does
    EXPECT_EQ(rootItem->checkState(0), Qt::PartiallyChecked);

    const std::vector<std::vector<Qt::CheckState>> expected{
        {Qt::Unchecked, Qt::Unchecked, Qt::Unchecked},
        {Qt::Checked, Qt::Checked, Qt::Checked},
        {Qt::Unchecked, Qt::Checked, Qt::Unchecked},
    };
    for (const auto& states : expected)
    {
        // From partial the root clears every leaf, then ticks every leaf, then returns to partial,
        // which restores each leaf's own choice (only the middle one ticked).
        controller.Toggle(1);
        for (size_t i = 0; i < leaves.size(); ++i)
            EXPECT_EQ(leaves[i]->GetItem()->checkState(0), states[i]) << i;
    }

    leaves[2]->SetText(CAtlString(L"Shells"));
    EXPECT_EQ(leaves[2]->GetItem()->text(0), QStringLiteral("Shells"));
    leaves[0]->SetEnabled(false);
    EXPECT_FALSE(leaves[0]->GetItem()->flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_FALSE(leaves[0]->IsEnabled());
    // SetEnabled clears only ItemIsEnabled and leaves the item's other flags as they were.
    EXPECT_TRUE(leaves[0]->GetItem()->flags().testFlag(Qt::ItemIsSelectable)); // other flags kept
}

TEST(CheckBoxAdapters, TreeItemVisibility)
{
    Controller controller;
    auto* loose = controller.Add<CQtTreeCheckBox>(1);
    QTreeWidgetItem looseItem;
    loose->SetItem(&looseItem, 0);
    EXPECT_TRUE(loose->IsVisible());
    // The item is in no tree, so hiding it has no effect and it still reports visible.
    loose->SetVisible(false); // no tree: nothing to hide
    EXPECT_TRUE(loose->IsVisible());

    QTreeWidget tree;
    auto* parentItem = new QTreeWidgetItem(&tree);
    auto* childItem = new QTreeWidgetItem(parentItem);
    parentItem->setExpanded(true);
    auto* child = controller.Add<CQtTreeCheckBox>(2);
    child->SetItem(childItem, 0);

    std::vector<std::string> order;
    QObject::connect(&tree, &QTreeWidget::itemCollapsed,
                     [&](QTreeWidgetItem*) { order.push_back("collapse"); });
    QObject::connect(&tree, &QTreeWidget::itemExpanded, [&](QTreeWidgetItem*) { order.push_back("expand"); });
    child->SetVisible(false);
    EXPECT_FALSE(child->IsVisible());
    EXPECT_TRUE(childItem->isHidden());
    // Hiding the row must not collapse or expand its parent.
    EXPECT_TRUE(order.empty());
    child->SetVisible(true);
    EXPECT_TRUE(child->IsVisible());
    // Showing the row collapses and then re-expands the parent, which ends up expanded as before.
    EXPECT_EQ(order, (std::vector<std::string>{"collapse", "expand"}));
    EXPECT_TRUE(parentItem->isExpanded());
}
