// The wizard's category trees over 2,000 categories (half installed, a
// quarter of those with an update): building both trees and a click on
// "All Categories" through the controllers, the rows and the shared
// wrappers, against a bare QTreeWidget of the same items whose check
// states are set in one loop.
#include "installer/wizard/ContentChooserControllers.h"
#include "installer/wizard/tests/ContentFixture.h"
#include "testing/BenchmarkPairs.h"

#include <QApplication>
#include <QTreeWidget>

#include <cstdlib>

namespace
{

// The number of categories Specs builds, and the number of leaves in the bare root-click tree.
constexpr int kCategories = 2000;

// For index i, the flags are i % 2 == 0 and i % 8 == 0, the number is 1000 + i, and the last value
// cycles through 1, 2, 3. For example, i = 8 gives true, true, 1008 and 3, and i = 3 gives false,
// false, 1003 and 1. Of 2,000 indices, 1,000 are even and 250 are multiples of 8; every multiple
// of 8 is even, so the 250 fall among the 1,000.
std::vector<contenttest::CategorySpec> Specs()
{
    std::vector<contenttest::CategorySpec> specs;
    for (int i = 0; i < kCategories; ++i)
        specs.push_back({"Category " + std::to_string(i), i % 2 == 0, i % 8 == 0, 1000 + i, 1 + i % 3});
    return specs;
}

// A function-local static, built on the first call and then shared by every benchmark in the
// process. Anything a benchmark changes on these categories carries over into the benchmarks that
// run after it.
const contenttest::Categories& Categories()
{
    static const contenttest::Categories categories(Specs());
    return categories;
}

// Members are built in declaration order. The observer is declared before the categories
// controller, so it already exists when that controller is given its address.
struct Chooser
{
    // An observer that does nothing when totals change, so the timings leave out any reaction to
    // totals.
    struct NoTotals : quorvane::ITotalObserver
    {
        void OnTotalsChanged() override {}
    } observer;
    QTreeWidget categoryTree;
    QTreeWidget updateTree;
    quorvane::CCategoriesCheckboxController categories{&observer};
    quorvane::CUpdatesCheckboxController updates;

    // Two columns, matching BM_BareFill, which puts the title in column 0 and the disk size in
    // column 1.
    Chooser() { categoryTree.setColumnCount(2); }
    // Builds both trees from the shared categories. The lambda captures list by reference, and the
    // static it refers to outlives every call.
    void Fill()
    {
        const contenttest::Categories& list = Categories();
        quorvane::BuildContentTrees(categoryTree, updateTree, categories, updates, unsigned(list.size()),
                                    [&list](unsigned i) { return list[i]; });
    }
};

void BM_FillTrees(benchmark::State& state)
{
    // The same chooser is refilled on each iteration.
    Chooser chooser;
    for (auto _ : state)
        chooser.Fill();
}
BENCHMARK(BM_FillTrees)->Unit(benchmark::kMillisecond);

// The same items with their texts, sizes and marks, set in one loop.
void BM_BareFill(benchmark::State& state)
{
    QTreeWidget categoryTree;
    QTreeWidget updateTree;
    categoryTree.setColumnCount(2);
    const contenttest::Categories& list = Categories();
    for (auto _ : state)
    {
        // Clearing deletes the items built by the previous pass, so each pass builds both trees
        // from empty.
        categoryTree.clear();
        updateTree.clear();
        auto* categoryRoot = new QTreeWidgetItem(&categoryTree);
        auto* updateRoot = new QTreeWidgetItem(&updateTree);
        // The root states are fixed here rather than derived from the children.
        categoryRoot->setCheckState(0, Qt::PartiallyChecked);
        updateRoot->setCheckState(0, Qt::Unchecked);
        for (size_t i = 0; i < list.size(); ++i)
        {
            auto* item = new QTreeWidgetItem(categoryRoot);
            // The same category getters supply every item's title, size and check state.
            item->setText(0, QString::fromWCharArray(list[i]->GetTitle(nullptr)));
            item->setText(1, QString::number(list[i]->GetDiskSize()));
            item->setCheckState(0, list[i]->IsInstalled() ? Qt::Checked : Qt::Unchecked);
            auto* update = new QTreeWidgetItem(updateRoot);
            // The update item reuses the title already set on its category item.
            update->setText(0, item->text(0));
            update->setCheckState(0, Qt::Unchecked);
            // An update item stays visible only for a category whose update is available.
            update->setHidden(!list[i]->IsUpdateAvailable());
        }
        categoryRoot->setExpanded(true);
    }
}
BENCHMARK(BM_BareFill)->Unit(benchmark::kMillisecond);

void BM_RootClick(benchmark::State& state)
{
    Chooser chooser;
    chooser.Fill();
    for (auto _ : state)
    {
        // The batch is created and destroyed inside each iteration, so its construction and
        // destruction are timed together with the click.
        quorvane::ContentChooserBatch batch(chooser.categories, chooser.updates);
        // Id 1 is the item toggled on each pass.
        chooser.categories.Toggle(1);
    }
    // After timing, both controllers are cleared and every shared category's action is reset to 0.
    // Without this, actions left by the clicks would carry into later benchmarks through the
    // static Categories().
    chooser.categories.Clear();
    chooser.updates.Clear();
    for (unsigned i = 0; i < Categories().size(); ++i)
        Categories()[i]->SetAction(0);
}
BENCHMARK(BM_RootClick)->Unit(benchmark::kMillisecond);

void BM_BareRootClick(benchmark::State& state)
{
    QTreeWidget tree;
    auto* root = new QTreeWidgetItem(&tree);
    for (int i = 0; i < kCategories; ++i)
        new QTreeWidgetItem(root);
    // Expanded, like the category root in BM_BareFill.
    root->setExpanded(true);
    int step = 0;
    for (auto _ : state)
    {
        // Qt::CheckState's values are 0, 1 and 2 (Unchecked, PartiallyChecked, Checked), so step %
        // 3 cycles the root through all three. For example, step 4 gives 4 % 3 = 1, which is
        // PartiallyChecked.
        const Qt::CheckState value = Qt::CheckState(step++ % 3);
        root->setCheckState(0, value);
        for (int i = 0; i < kCategories; ++i)
            root->child(i)->setCheckState(0, value == Qt::PartiallyChecked ? Qt::Checked : value);
    }
}
BENCHMARK(BM_BareRootClick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Two pairs, each a benchmark through the controllers beside its bare Qt loop.
    VxBenchmarkPairs::Run(&argc, argv, 5, "input: 2,000 categories in the wizard's two trees",
                          {{"fill both trees", "BM_FillTrees", "BM_BareFill"},
                           {"root click", "BM_RootClick", "BM_BareRootClick"}});
    return 0;
}
