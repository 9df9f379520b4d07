// The content chooser's rows and controllers over two real trees: clicks
// become category actions and show in both trees, update rows are offered
// and hidden by the category's state, roots follow their enabled rows, the
// source's absence keeps new categories out, and the totals follow every
// change. The trees are built as the main window builds them.
#include "installer/wizard/ContentChooserControllers.h"
#include "installer/wizard/tests/ContentFixture.h"

#include <QTreeWidget>
#include <QLocale>

#include <gtest/gtest.h>

#include <QTreeWidget>
#include <memory>

using namespace quorvane;
using contenttest::CategorySpec;

namespace
{

struct CountingObserver : ITotalObserver
{
    void OnTotalsChanged() override { ++calls; }
    int calls = 0;
};

// Two trees over the categories: roots id 1, categories 2 + index.
struct Trees
{
    explicit Trees(const std::vector<CategorySpec>& specs, bool sourceAvailable = true, bool batched = true)
        : list(specs)
    {
        EXPECT_TRUE(list.ok());
        categoryTree.setColumnCount(2);
        categories.SetSourceUnavailable(!sourceAvailable);
        updates.SetSourceUnavailable(!sourceAvailable);
        if (batched)
        {
            const ContentTreeRoots roots =
                BuildContentTrees(categoryTree, updateTree, categories, updates, unsigned(list.size()),
                                  [this](unsigned i) { return list[i]; });
            roots.updates->setExpanded(true);
            return;
        }
        // The same rows, every change handled at once.
        categories.SetCheckColumn(0);
        updates.SetCheckColumn(0);
        categories.SetSizeColumn(1);
        categoryTree.setColumnCount(2);
        auto* categoryRoot = new QTreeWidgetItem(&categoryTree);
        auto* updateRoot = new QTreeWidgetItem(&updateTree);
        categories.AddBox(1, 0, categoryRoot);
        updates.AddBox(1, 0, updateRoot);
        for (size_t i = 0; i < list.size(); ++i)
        {
            const int id = 2 + static_cast<int>(i);
            auto wrapper = std::make_shared<GalleryItemWrapper>(list[i]);
            categories.AddBox(id, 1, new QTreeWidgetItem(categoryRoot));
            categories.SetItem(id, wrapper);
            updates.AddBox(id, 1, new QTreeWidgetItem(updateRoot));
            updates.SetItem(id, wrapper);
        }
        categories.Recount();
        categoryRoot->setExpanded(true);
        updateRoot->setExpanded(true);
    }

    void ClickCategory(int id)
    {
        ContentChooserBatch batch(categories, updates);
        categories.Toggle(id);
    }
    void ClickUpdate(int id)
    {
        ContentChooserBatch batch(categories, updates);
        updates.Toggle(id);
    }
    int Action(size_t index) const { return list[index]->GetAction(); }
    int CategoryMark(int id) const { return categories.GetBox(id)->GetState(); }
    int UpdateMark(int id) const { return updates.GetBox(id)->GetState(); }
    Qt::CheckState ShownCategoryMark(int id) const { return categories.GetBox(id)->GetItem()->checkState(0); }
    bool UpdateOffered(int id) const
    {
        CContentChooserCheckBox* box = updates.GetBox(id);
        return box->IsEnabled() && !box->GetItem()->isHidden();
    }

    contenttest::Categories list;
    QTreeWidget categoryTree;
    QTreeWidget updateTree;
    CountingObserver observer;
    CCategoriesCheckboxController categories{&observer};
    CUpdatesCheckboxController updates;
};

} // namespace

TEST(ContentChooser, ClicksBecomeActionsAcrossBothTrees)
{
    Trees t({{"new"}, {"kept", true}, {"old", true, true}});
    ASSERT_EQ(t.list.size(), 3u);
    // Rows bound: marks from the records; only the old one offers an update.
    EXPECT_EQ(t.CategoryMark(2), 0);
    EXPECT_EQ(t.CategoryMark(3), 1);
    EXPECT_EQ(t.CategoryMark(4), 1);
    EXPECT_EQ(t.CategoryMark(1), 2);
    EXPECT_FALSE(t.UpdateOffered(2));
    EXPECT_FALSE(t.UpdateOffered(3));
    EXPECT_TRUE(t.UpdateOffered(4));
    EXPECT_EQ(t.categories.GetBox(3)->GetItem()->text(0), QStringLiteral("kept"));

    struct Step
    {
        const char* what;
        bool updateTree;
        int id;
        int actions[3];
        int categoryMarks[3];
        int updateMark; // the old category's update row
        bool updateOffered;
        int categoryRoot;
        int updateRoot;
    } steps[] = {
        {"tick new", false, 2, {1, 0, 0}, {1, 1, 1}, 0, true, 1, 0},
        {"clear new", false, 2, {0, 0, 0}, {0, 1, 1}, 0, true, 2, 0},
        {"clear kept", false, 3, {0, 4, 0}, {0, 0, 1}, 0, true, 2, 0},
        {"tick kept", false, 3, {0, 0, 0}, {0, 1, 1}, 0, true, 2, 0},
        {"tick update", true, 4, {0, 0, 3}, {0, 1, 1}, 1, true, 2, 1},
        // Clearing the category replaces the update by a removal and hides
        // the row; the updates root, left without rows, keeps its mark.
        {"clear old", false, 4, {0, 0, 4}, {0, 1, 0}, 0, false, 2, 1},
        {"tick old", false, 4, {0, 0, 0}, {0, 1, 1}, 0, true, 2, 0},
    };
    for (const Step& s : steps)
    {
        if (s.updateTree)
            t.ClickUpdate(s.id);
        else
            t.ClickCategory(s.id);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(t.Action(i), s.actions[i]) << s.what << " category " << i;
            EXPECT_EQ(t.CategoryMark(2 + i), s.categoryMarks[i]) << s.what << " category " << i;
            EXPECT_EQ(t.ShownCategoryMark(2 + i), ToQtCheckState(s.categoryMarks[i])) << s.what;
        }
        EXPECT_EQ(t.UpdateMark(4), s.updateMark) << s.what;
        EXPECT_EQ(t.UpdateOffered(4), s.updateOffered) << s.what;
        EXPECT_EQ(t.CategoryMark(1), s.categoryRoot) << s.what;
        EXPECT_EQ(t.UpdateMark(1), s.updateRoot) << s.what;
    }
    // The updates root has no offered row while the old category goes.
    t.ClickCategory(4);
    EXPECT_FALSE(t.updates.GetBox(1)->IsEnabled());
    t.ClickCategory(4);
    EXPECT_TRUE(t.updates.GetBox(1)->IsEnabled());
}

TEST(ContentChooser, RootClicksCycleAndDriveEnabledRows)
{
    Trees t({{"new"}, {"kept", true}});
    t.ClickCategory(2); // both ticked now: the root is checked
    ASSERT_EQ(t.CategoryMark(1), 1);
    struct
    {
        int root;
        int actions[2];
    } cycle[] = {
        {2, {1, 0}}, // partial: each row back to its own choice
        {0, {0, 4}}, // cleared: the new one not added, the kept one removed
        {1, {1, 0}}, // ticked: everything present afterwards
    };
    for (const auto& c : cycle)
    {
        t.ClickCategory(1);
        EXPECT_EQ(t.CategoryMark(1), c.root);
        EXPECT_EQ(t.Action(0), c.actions[0]) << c.root;
        EXPECT_EQ(t.Action(1), c.actions[1]) << c.root;
    }
    // Category rows have two states only.
    Trees single({{"one"}});
    single.ClickCategory(2);
    single.ClickCategory(2);
    EXPECT_EQ(single.CategoryMark(2), 0);
}

TEST(ContentChooser, WithoutSourceNewCategoriesStayOut)
{
    Trees t({{"new"}, {"kept", true}, {"old", true, true}}, false);
    EXPECT_FALSE(t.categories.GetBox(2)->IsEnabled());
    EXPECT_TRUE(t.categories.GetBox(3)->IsEnabled());
    for (int id : {2, 3, 4})
        EXPECT_FALSE(t.UpdateOffered(id)) << id;
    EXPECT_FALSE(t.updates.GetBox(1)->IsEnabled());

    t.ClickCategory(2); // disabled: nothing
    EXPECT_EQ(t.Action(0), 0);
    EXPECT_EQ(t.CategoryMark(2), 0);
    // Clearing and ticking the root changes only the enabled rows; the root
    // follows them alone.
    t.ClickCategory(1);
    t.ClickCategory(1);
    EXPECT_EQ(t.Action(0), 0);
    EXPECT_EQ(t.Action(1), 4);
    EXPECT_EQ(t.Action(2), 4);
    t.ClickCategory(1);
    EXPECT_EQ(t.CategoryMark(1), 1);
    EXPECT_EQ(t.Action(0), 0);
    EXPECT_EQ(t.Action(1), 0);
}

TEST(ContentChooser, SourceLostLaterDisablesButNeverReenables)
{
    Trees t({{"new"}, {"kept", true}});
    t.categories.SetSourceUnavailable(true);
    t.categories.InitAllBoxes();
    EXPECT_FALSE(t.categories.GetBox(2)->IsEnabled());
    EXPECT_TRUE(t.categories.GetBox(3)->IsEnabled());
    t.categories.SetSourceUnavailable(false);
    t.categories.InitAllBoxes();
    EXPECT_FALSE(t.categories.GetBox(2)->IsEnabled());
}

TEST(ContentChooser, EmptyCollectionRootsStayPlain)
{
    Trees t({});
    for (CContentChooserCheckboxController* c :
         {static_cast<CContentChooserCheckboxController*>(&t.categories),
          static_cast<CContentChooserCheckboxController*>(&t.updates)})
    {
        CContentChooserCheckBox* root = c->GetBox(1);
        EXPECT_TRUE(root->IsEnabled());
        EXPECT_FALSE(root->IsTristate());
        c->Toggle(1);
        EXPECT_EQ(root->GetState(), 1);
        c->Toggle(1);
        EXPECT_EQ(root->GetState(), 0);
    }
}

// The size column in the user's locale: a German window writes "9,9 KB".
TEST(ContentChooser, SizesUseTheLocalesDecimalSeparator)
{
    const QLocale before;
    const struct
    {
        QLocale::Language language;
        const char* shown;
    } cases[] = {{QLocale::German, "9,9 KB"}, {QLocale::English, "9.9 KB"}};
    for (const auto& c : cases)
    {
        QLocale::setDefault(QLocale(c.language));
        Trees t({{"a", false, false, 10137, 3}});
        EXPECT_EQ(t.categories.GetBox(2)->GetItem()->text(1), QString::fromUtf8(c.shown));
    }
    QLocale::setDefault(before);
}

TEST(ContentChooser, TotalsFollowEveryChange)
{
    Trees t({{"a", false, false, 1000, 3}, {"b", false, false, 2000, 5}, {"c", true, false, 700, 2}});
    EXPECT_EQ(t.categories.GetTotals().installedSize, 700);
    EXPECT_EQ(t.categories.GetTotals().installedFiles, 2);
    EXPECT_EQ(t.categories.GetBox(2)->GetItem()->text(1), QStringLiteral("1000 bytes"));
    const int before = t.observer.calls;
    t.ClickCategory(2);
    t.ClickCategory(3);
    EXPECT_EQ(t.categories.GetTotals().addSize, 3000);
    EXPECT_EQ(t.categories.GetTotals().addFiles, 8);
    t.ClickCategory(4);
    EXPECT_EQ(t.categories.GetTotals().removeSize, 700);
    t.ClickCategory(3);
    EXPECT_EQ(t.categories.GetTotals().addSize, 1000);
    EXPECT_EQ(t.categories.GetTotals().addFiles, 3);
    // One recount per click, not one per row.
    EXPECT_EQ(t.observer.calls - before, 4);
    t.categories.Clear();
    EXPECT_EQ(t.categories.GetTotals(), ContentTotals());
}

TEST(ContentChooser, BatchedAndImmediateGiveTheSameTrees)
{
    const std::vector<CategorySpec> specs = {{"a"}, {"b", true}, {"c", true, true}, {"d"}};
    Trees batched(specs, true, true);
    Trees immediate(specs, true, false);
    auto state = [](Trees& t)
    {
        std::vector<int> s;
        for (int id = 1; id <= 5; ++id)
            s.insert(s.end(), {t.CategoryMark(id), t.UpdateMark(id), int(t.UpdateOffered(id))});
        for (size_t i = 0; i < t.list.size(); ++i)
            s.push_back(t.Action(i));
        return s;
    };
    EXPECT_EQ(state(batched), state(immediate));
    for (int id : {1, 3, 1, 4})
    {
        batched.ClickCategory(id);
        immediate.categories.Toggle(id);
        EXPECT_EQ(state(batched), state(immediate)) << id;
    }
    batched.ClickUpdate(1);
    immediate.updates.Toggle(1);
    EXPECT_EQ(state(batched), state(immediate));
}
