/*
 * Drives the two content trees. Each controller keeps its boxes in a map ordered by id and links
 * each child under its parent. On a state change it applies its own rules to the box, then either
 * runs the base propagation or, inside a batch, updates the children at once and defers the
 * parents and AfterChange until EndBatch. BuildContentTrees clears both trees, adds a root with id
 * 1 to each, and then, inside one batch, adds one row per category to both trees sharing a single
 * wrapper. The categories controller also keeps size totals: installed sizes as rows are set, and
 * pending additions and removals in Recount.
 */
#include "installer/wizard/ContentChooserControllers.h"

#include "gallery/install/GallerySizeText.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QLocale>

namespace
{
// The size text as the window shows it: the decimal separator of the
// user's locale ("9,9 KB" in German); FormatByteSize itself stays
// locale-free for files and logs.
QString ShownByteSize(unsigned bytes)
{
    // With a "," decimal separator, "9.9 KB" becomes "9,9 KB". Only the first dot is replaced, and
    // a text without a dot, or with one at position 0, is left alone.
    QString text = QString(FormatByteSize(bytes));
    const QString point = QLocale().decimalPoint();
    const int dot = text.indexOf(QLatin1Char('.'));
    if (dot > 0 && point != QLatin1String("."))
        text.replace(dot, 1, point);
    return text;
}
} // namespace

namespace quorvane
{

void CContentChooserCheckboxController::Clear()
{
    // Pending parents point into the boxes, so they are dropped together with them.
    m_pendingParents.clear();
    m_boxes.clear();
}

CContentChooserCheckBox* CContentChooserCheckboxController::GetBox(int32_t id) const
{
    auto found = m_boxes.find(id);
    // The cast holds because RegisterBox only takes CContentChooserCheckBox boxes.
    return found == m_boxes.end() ? nullptr : static_cast<CContentChooserCheckBox*>(found->second.get());
}

void CContentChooserCheckboxController::RegisterBox(int32_t id, int32_t parentId,
                                                    std::shared_ptr<CContentChooserCheckBox> box)
{
    CContentChooserCheckBox* added = box.get();
    // A repeated id replaces the earlier box in the map.
    m_boxes[id] = std::move(box);
    // Parent id 0 marks a root, so nothing is linked.
    if (parentId == 0)
        return;
    CContentChooserCheckBox* parent = GetBox(parentId);
    // An unknown parent id, or a box given as its own parent, is skipped.
    if (parent == nullptr || parent == added)
        return;
    parent->AddChild(added);
    parent->m_tristate = true;
}

void CContentChooserCheckboxController::OnStateChanged(CHeckBox* box)
{
    // The rules run first, so the enabled and visible states are current before anything
    // propagates.
    ApplyRules(static_cast<CContentChooserCheckBox*>(box));
    if (m_batchDepth > 0)
    {
        // The set holds each parent once: 50 changed rows under one root lead to a single
        // UpdateParent at EndBatch.
        if (box->GetParent() != nullptr)
            m_pendingParents.insert(box->GetParent());
        UpdateChildren(box);
        m_changePending = true;
        return;
    }
    // Outside a batch, propagation and AfterChange happen at once.
    CHeckBoxController::OnStateChanged(box);
    AfterChange();
}

void CContentChooserCheckboxController::InitAllBoxes()
{
    // The map is ordered by id; InitBox never adds or removes boxes.
    for (auto& entry : m_boxes)
        InitBox(static_cast<CContentChooserCheckBox*>(entry.second.get()));
}

void CContentChooserCheckboxController::BeginBatch()
{
    ++m_batchDepth;
}

void CContentChooserCheckboxController::EndBatch()
{
    // An EndBatch without a matching BeginBatch is ignored. Nested batches flush only at the
    // outermost end: depth 2 goes to 1 and returns, and 1 goes to 0 and flushes.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    std::set<CHeckBox*> parents;
    // The member is swapped out before the loop, so it is left empty and the loop runs over a set
    // that nothing else changes.
    parents.swap(m_pendingParents);
    for (CHeckBox* parent : parents)
        UpdateParent(parent);
    if (m_changePending)
    {
        // The flag is cleared before AfterChange runs.
        m_changePending = false;
        AfterChange();
    }
}

void CCategoriesCheckboxController::Clear()
{
    CContentChooserCheckboxController::Clear();
    // The totals are reset along with the boxes.
    m_totals = ContentTotals();
}

void CCategoriesCheckboxController::AddBox(int32_t id, int32_t parentId, QTreeWidgetItem* item)
{
    AddBoxOf<CCategoryCheckBox>(id, parentId, item);
}

void CCategoriesCheckboxController::SetItem(int32_t id, std::shared_ptr<GalleryItemWrapper> wrapper)
{
    CContentChooserCheckBox* box = GetBox(id);
    if (!wrapper || box == nullptr)
        return;
    // Installed size and file count grow once for each SetItem of an installed category; Recount
    // leaves them untouched.
    if (wrapper->IsInstalled())
    {
        m_totals.installedSize += wrapper->GetDiskSize();
        m_totals.installedFiles += wrapper->GetFileCount();
    }
    box->SetText(wrapper->GetTitle());
    // The size column is written only when one is set (0 or more) and the row has an item; the
    // disk size is passed as unsigned.
    if (m_sizeColumn >= 0 && box->GetItem() != nullptr)
        box->GetItem()->setText(m_sizeColumn, ShownByteSize(static_cast<unsigned>(wrapper->GetDiskSize())));
    // The wrapper is bound before InitBox, which reads it.
    box->SetWrapper(std::move(wrapper));
    InitBox(box);
}

void CCategoriesCheckboxController::InitBox(CContentChooserCheckBox* box)
{
    const std::shared_ptr<GalleryItemWrapper>& wrapper = box->GetWrapper();
    // A row is disabled when its category cannot be chosen given whether the source is available;
    // root rows, having no wrapper, stay enabled. Nothing here enables a row again.
    if (wrapper && !IsCategoryChoosable(!m_sourceUnavailable, wrapper->IsInstalled()))
        box->SetEnabled(false);
    box->Refresh();
}

void CCategoriesCheckboxController::Recount()
{
    // The addition and removal totals are rebuilt from scratch on each call, from every row with a
    // record.
    m_totals.addSize = m_totals.addFiles = m_totals.removeSize = m_totals.removeFiles = 0;
    for (const auto& entry : m_boxes)
    {
        auto* box = static_cast<CContentChooserCheckBox*>(entry.second.get());
        const std::shared_ptr<GalleryItemWrapper>& wrapper = box->GetWrapper();
        if (!wrapper)
            continue;
        CountChange(m_totals, wrapper->GetAction(), wrapper->GetDiskSize(), wrapper->GetFileCount());
    }
    // The observer is optional.
    if (m_observer != nullptr)
        m_observer->OnTotalsChanged();
}

void CUpdatesCheckboxController::AddBox(int32_t id, int32_t parentId, QTreeWidgetItem* item)
{
    AddBoxOf<CUpdateCheckBox>(id, parentId, item);
}

void CUpdatesCheckboxController::SetItem(int32_t id, std::shared_ptr<GalleryItemWrapper> wrapper)
{
    CContentChooserCheckBox* box = GetBox(id);
    if (!wrapper || box == nullptr)
        return;
    // Update rows show no size and add nothing to the totals.
    box->SetText(wrapper->GetTitle());
    box->SetWrapper(std::move(wrapper));
    InitBox(box);
}

void CUpdatesCheckboxController::InitBox(CContentChooserCheckBox* box)
{
    box->Refresh();
}

void CUpdatesCheckboxController::ApplyRules(CContentChooserCheckBox* box)
{
    const std::shared_ptr<GalleryItemWrapper>& wrapper = box->GetWrapper();
    if (!wrapper)
        return;
    // Enabled and visible both follow whether an update is offered for the row.
    const bool offered = IsUpdateOffered(!m_sourceUnavailable, wrapper->IsInstalled(),
                                         wrapper->IsUpdateAvailable(), wrapper->GetAction());
    box->SetEnabled(offered);
    // Showing a row expands its parent; a row that already shows is left
    // alone, so a change of many rows does not lay the tree out again each time.
    if (box->IsVisible() != offered)
        box->SetVisible(offered);
}

ContentChooserBatch::ContentChooserBatch(CContentChooserCheckboxController& first,
                                         CContentChooserCheckboxController& second)
    : m_first(first), m_second(second)
{
    // Both batches begin here and end in the same order when the object goes out of scope, so the
    // categories controller flushes before the updates controller.
    m_first.BeginBatch();
    m_second.BeginBatch();
}

ContentChooserBatch::~ContentChooserBatch()
{
    m_first.EndBatch();
    m_second.EndBatch();
}

namespace
{
QTreeWidgetItem* NewRow(QTreeWidgetItem* parent, int id)
{
    auto* item = new QTreeWidgetItem(parent);
    // The boxes decide every mark: the view's own toggling stays off.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The row's id is stored in column 0 under UserRole, so the item carries its box id.
    item->setData(0, Qt::UserRole, id);
    return item;
}
} // namespace

ContentTreeRoots BuildContentTrees(QTreeWidget& categoryTree, QTreeWidget& updateTree,
                                   CCategoriesCheckboxController& categories,
                                   CUpdatesCheckboxController& updates, unsigned count,
                                   const std::function<CGalleryCategory*(unsigned)>& category)
{
    // Category i gets id i + 2: category 0 is 2 and category 4 is 6. Id 0 is kept for "no parent".
    constexpr int kRootId = 1;
    // The boxes are dropped before the trees delete their items, so no box stays bound to a
    // deleted item.
    categories.Clear();
    updates.Clear();
    categoryTree.clear();
    updateTree.clear();
    categories.SetCheckColumn(0);
    updates.SetCheckColumn(0);
    categories.SetSizeColumn(1);
    ContentTreeRoots roots;
    roots.categories = NewRow(categoryTree.invisibleRootItem(), kRootId);
    categories.AddBox(kRootId, 0, roots.categories);
    roots.updates = NewRow(updateTree.invisibleRootItem(), kRootId);
    updates.AddBox(kRootId, 0, roots.updates);
    {
        // One batch covers every row: each root's mark is worked out once at the end, and
        // AfterChange runs once for each controller.
        ContentChooserBatch batch(categories, updates);
        for (unsigned i = 0; i < count; ++i)
        {
            const int id = kRootId + 1 + static_cast<int>(i);
            // A single wrapper serves the category's row in both trees, and category(i) is called
            // once for each index.
            auto wrapper = std::make_shared<GalleryItemWrapper>(category(i));
            QTreeWidgetItem* item = NewRow(roots.categories, id);
            item->setData(1, Qt::TextAlignmentRole, int(Qt::AlignRight));
            categories.AddBox(id, kRootId, item);
            // SetItem finds the box by id and does nothing without it, so AddBox must come first.
            categories.SetItem(id, wrapper);
            updates.AddBox(id, kRootId, NewRow(roots.updates, id));
            updates.SetItem(id, wrapper);
        }
    }
    roots.categories->setExpanded(true);
    // Recount runs after the batch has closed, so it counts the final actions.
    categories.Recount();
    return roots;
}

} // namespace quorvane
