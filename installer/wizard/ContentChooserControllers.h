// The controllers of the wizard's two trees. Each creates its kind of row
// for the tree items it is handed, registers it by id (1 for the root, 2 +
// index for a category, 0 for no parent), binds it to the category's
// wrapper and keeps root and rows consistent. The categories controller
// also writes each category's size beside it and keeps the totals of what
// the chosen changes add and remove; the updates controller offers a row
// only where an update applies (ContentChoice.h).
//
// A batch (ContentChooserBatch) defers the work that every row change would
// otherwise repeat over all rows (the root's recomputation, the totals)
// until the batch ends, so a root click or a fill stays linear in the
// number of categories. GUI thread only.
#pragma once

#include "installer/core/ContentChoice.h"
#include "installer/wizard/ContentChooserCheckBoxes.h"

#include <functional>
#include <memory>
#include <set>

class CGalleryCategory;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvane
{

class ITotalObserver
{
public:
    virtual ~ITotalObserver() = default;
    virtual void OnTotalsChanged() = 0;
};

class CContentChooserCheckboxController : public CHeckBoxController
{
public:
    CContentChooserCheckboxController() = default;

    void SetCheckColumn(int column) { m_checkColumn = column; }
    // Takes effect at the rows' next InitBox or state change.
    void SetSourceUnavailable(bool unavailable) { m_sourceUnavailable = unavailable; }
    bool IsSourceUnavailable() const { return m_sourceUnavailable; }

    void Clear() override;
    void OnStateChanged(CHeckBox* box) override;
    virtual void AddBox(int32_t id, int32_t parentId, QTreeWidgetItem* item) = 0;
    // Nothing for an empty wrapper or an id without a row.
    virtual void SetItem(int32_t id, std::shared_ptr<GalleryItemWrapper> wrapper) = 0;
    virtual void InitBox(CContentChooserCheckBox* box) = 0;
    void InitAllBoxes();

    CContentChooserCheckBox* GetBox(int32_t id) const;
    size_t GetBoxCount() const { return m_boxes.size(); }

    void BeginBatch();
    void EndBatch();

protected:
    void RegisterBox(int32_t id, int32_t parentId, std::shared_ptr<CContentChooserCheckBox> box);
    // Creates the tree's kind of row on the item's check column and registers it.
    template <class Box> void AddBoxOf(int32_t id, int32_t parentId, QTreeWidgetItem* item)
    {
        auto box = std::make_shared<Box>(id, this);
        box->SetItem(item, m_checkColumn);
        RegisterBox(id, parentId, std::move(box));
    }
    // The rules of the tree for one changed row, before the consistency step.
    virtual void ApplyRules(CContentChooserCheckBox*) {}
    // After the consistency step (and at the end of a batch).
    virtual void AfterChange() {}

    bool m_sourceUnavailable = false;
    int m_checkColumn = -1;

private:
    int m_batchDepth = 0;
    std::set<CHeckBox*> m_pendingParents;
    bool m_changePending = false;
};

class CCategoriesCheckboxController : public CContentChooserCheckboxController
{
public:
    explicit CCategoriesCheckboxController(ITotalObserver* observer) : m_observer(observer) {}

    void SetSizeColumn(int column) { m_sizeColumn = column; }
    void Clear() override;
    void AddBox(int32_t id, int32_t parentId, QTreeWidgetItem* item) override;
    void SetItem(int32_t id, std::shared_ptr<GalleryItemWrapper> wrapper) override;
    void InitBox(CContentChooserCheckBox* box) override;
    // Recomputes the add and remove totals and tells the observer.
    void Recount();
    void ClearTotals() { m_totals = ContentTotals(); }
    const ContentTotals& GetTotals() const { return m_totals; }

protected:
    void AfterChange() override { Recount(); }

private:
    int m_sizeColumn = -1;
    ContentTotals m_totals;
    ITotalObserver* m_observer;
};

class CUpdatesCheckboxController : public CContentChooserCheckboxController
{
public:
    void AddBox(int32_t id, int32_t parentId, QTreeWidgetItem* item) override;
    void SetItem(int32_t id, std::shared_ptr<GalleryItemWrapper> wrapper) override;
    void InitBox(CContentChooserCheckBox* box) override;

protected:
    void ApplyRules(CContentChooserCheckBox* box) override;
};

// Batches both controllers for its lifetime.
class ContentChooserBatch
{
public:
    ContentChooserBatch(CContentChooserCheckboxController& first, CContentChooserCheckboxController& second);
    ~ContentChooserBatch();
    ContentChooserBatch(const ContentChooserBatch&) = delete;
    ContentChooserBatch& operator=(const ContentChooserBatch&) = delete;

private:
    CContentChooserCheckboxController& m_first;
    CContentChooserCheckboxController& m_second;
};

// The two trees as the main window shows them, both emptied first: a root
// (id 1) in each and under it one row per category (id 2 + index, the id
// also under Qt::UserRole of column 0), the two rows of a category sharing
// one wrapper; marks in column 0, sizes in column 1 of the categories tree
// (right-aligned). Rows take no toggling of their own from the view. The
// totals are recounted at the end.
struct ContentTreeRoots
{
    QTreeWidgetItem* categories = nullptr;
    QTreeWidgetItem* updates = nullptr;
};
ContentTreeRoots BuildContentTrees(QTreeWidget& categoryTree, QTreeWidget& updateTree,
                                   CCategoriesCheckboxController& categories,
                                   CUpdatesCheckboxController& updates, unsigned count,
                                   const std::function<CGalleryCategory*(unsigned)>& category);

} // namespace quorvane
