// The rows of the wizard's two trees as check boxes bound to categories.
// GalleryItemWrapper stands for one category record of the open
// installation and is shared by the category's row in both trees: a row
// that changes the action tells the wrapper, which tells the other row.
// CCategoryCheckBox (checked: present after the changes) and
// CUpdateCheckBox (checked: updated) turn marks into actions and actions
// into marks by the rules of ContentChoice.h. Root rows have no wrapper.
// GUI thread only.
#pragma once

#include "installer/wizard/CheckBoxAdapters.h"

#include <QObject>

#include <memory>

class CGalleryCategory;

namespace quorvane
{

class CContentChooserCheckBox;

class GalleryItemWrapper : public QObject
{
    Q_OBJECT
public:
    // The record is not owned; it belongs to the open installation.
    explicit GalleryItemWrapper(CGalleryCategory* category);

    CAtlString GetTitle() const;
    // Stores a new action and tells every bound row (the sender ignores
    // it); the action the record already has changes nothing.
    void SetAction(int action, CContentChooserCheckBox* sender);
    int GetAction() const;
    bool IsInstalled() const;
    bool IsUpdateAvailable() const;
    int GetDiskSize() const;
    int GetFileCount() const;
    CGalleryCategory* GetCategory() const { return m_category; }

signals:
    void ActionChangedSignal(quorvane::CContentChooserCheckBox* sender);

private:
    CGalleryCategory* m_category;
};

class CContentChooserCheckBox : public CQtTreeCheckBox
{
    Q_OBJECT
public:
    CContentChooserCheckBox(int32_t id, IBoxObserver* observer);

    // Binds the row to the category; a second call replaces the first.
    void SetWrapper(std::shared_ptr<GalleryItemWrapper> wrapper);
    const std::shared_ptr<GalleryItemWrapper>& GetWrapper() const { return m_wrapper; }
    void SetAction(int action);
    // The mark from the record's action, then the observer is told.
    virtual void Refresh() = 0;
    // The row's own enabled state. A tree item under a disabled item reads
    // as disabled whatever it was given, so a root disabled for want of
    // enabled rows would keep every row disabled for good; the controllers
    // therefore decide on the rows' own states.
    bool IsEnabled() const override { return m_enabled; }
    void SetEnabled(bool enabled) override;
    // Whether the controller shows the row (asking the tree costs a search
    // among the item's siblings).
    bool IsVisible() const override { return m_visible; }
    void SetVisible(bool visible) override;
    virtual void OnItemActionChanged(CContentChooserCheckBox* sender);

public slots:
    void ItemActionChangedSlot(quorvane::CContentChooserCheckBox* sender);

protected:
    // Shows the state as own and shown state, then tells the observer.
    void ShowAndNotify(int32_t state);

    std::shared_ptr<GalleryItemWrapper> m_wrapper;

private:
    bool m_enabled = true;
    bool m_visible = true;
};

class CCategoryCheckBox : public CContentChooserCheckBox
{
    Q_OBJECT
public:
    using CContentChooserCheckBox::CContentChooserCheckBox;
    // A disabled row changes neither mark nor action.
    void SetState(int32_t state) override;
    void Refresh() override;
};

class CUpdateCheckBox : public CContentChooserCheckBox
{
    Q_OBJECT
public:
    using CContentChooserCheckBox::CContentChooserCheckBox;
    void SetState(int32_t state) override;
    void Refresh() override;
};

} // namespace quorvane
