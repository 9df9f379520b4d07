// A root click over 5,000 leaves through the check-box controller and the
// tree-item adapters, against setting the check state of the same 5,000
// items in one loop.
#include "installer/wizard/CheckBoxAdapters.h"
#include "testing/BenchmarkPairs.h"

#include <QApplication>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

namespace
{

// The leaf count shared by both benchmarks, so each pass of either changes the check state of the
// same 5,000 leaves.
constexpr int kLeaves = 5000;

// A concrete controller for the benchmark: it holds every box it creates as a shared pointer in
// m_boxes, which keeps the boxes alive for as long as the tree uses them.
class Controller : public quorvane::CHeckBoxController
{
public:
    // Creates a box with the given id and this controller, binds it to column 0 of item, and
    // stores it in m_boxes under id. The returned raw pointer stays valid until Clear drops the
    // stored shared pointer.
    quorvane::CQtTreeCheckBox* Add(int32_t id, QTreeWidgetItem* item)
    {
        auto box = std::make_shared<quorvane::CQtTreeCheckBox>(id, this);
        box->SetItem(item, 0);
        m_boxes[id] = box;
        return box.get();
    }
    // Empties m_boxes, releasing every box this controller created.
    void Clear() override { m_boxes.clear(); }
};

void BM_ControllerRootClick(benchmark::State& state)
{
    QTreeWidget tree;
    Controller controller;
    // The root item gets the tree as its parent, so the tree deletes it and all its children when
    // the benchmark returns.
    auto* rootItem = new QTreeWidgetItem(&tree);
    quorvane::CQtTreeCheckBox* root = controller.Add(0, rootItem);
    // The root takes id 0 and the leaves take ids 1 to kLeaves. Each leaf item is a child of
    // rootItem, and its box is added as a child of the root box.
    for (int i = 1; i <= kLeaves; ++i)
        root->AddChild(controller.Add(i, new QTreeWidgetItem(rootItem)));
    // Each iteration is one click on the root box, addressed by its id 0.
    for (auto _ : state)
        controller.Toggle(0);
}
BENCHMARK(BM_ControllerRootClick)->Unit(benchmark::kMicrosecond);

void BM_SetCheckStateLoop(benchmark::State& state)
{
    QTreeWidget tree;
    auto* rootItem = new QTreeWidgetItem(&tree);
    for (int i = 0; i < kLeaves; ++i)
        new QTreeWidgetItem(rootItem);
    // Flipped at the start of each pass, so the passes alternate between checked and unchecked,
    // like repeated clicks.
    bool checked = false;
    for (auto _ : state)
    {
        checked = !checked;
        const Qt::CheckState value = checked ? Qt::Checked : Qt::Unchecked;
        // The root is set first, then each leaf by its index.
        rootItem->setCheckState(0, value);
        for (int i = 0; i < kLeaves; ++i)
            rootItem->child(i)->setCheckState(0, value);
    }
}
BENCHMARK(BM_SetCheckStateLoop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The last argument, 0, keeps any QT_QPA_PLATFORM already set. Otherwise the offscreen
    // platform is used, so the run needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    // Reports the controller's root click beside the bare loop as one pair under "root click".
    VxBenchmarkPairs::Run(&argc, argv, 5, "input: one root over 5,000 leaf items in a QTreeWidget",
                          {{"root click", "BM_ControllerRootClick", "BM_SetCheckStateLoop"}});
    return 0;
}
