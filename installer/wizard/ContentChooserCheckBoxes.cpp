/*
 * Ties category records to tree rows through a shared wrapper. A row's SetState turns its mark
 * into an action by the ContentChoice rules and stores it through the wrapper. The wrapper then
 * signals with the row as sender, and each other connected row rebuilds its mark from the new
 * action and tells its observer. An action equal to the stored one stops at the wrapper, so no
 * other row refreshes.
 */
#include "installer/wizard/ContentChooserCheckBoxes.h"

#include "gallery/install/GalleryCategory.h"
#include "installer/core/ContentChoice.h"

#include <QTreeWidgetItem>

namespace quorvane
{

GalleryItemWrapper::GalleryItemWrapper(CGalleryCategory* category) : m_category(category) {}

CAtlString GalleryItemWrapper::GetTitle() const
{
    return CAtlString(m_category->GetTitle(nullptr));
}

void GalleryItemWrapper::SetAction(int action, CContentChooserCheckBox* sender)
{
    // Without this check, storing an unchanged action would still make every other bound row
    // refresh and notify its observer.
    if (m_category->GetAction() == action)
        return;
    m_category->SetAction(action);
    emit ActionChangedSignal(sender);
}

int GalleryItemWrapper::GetAction() const
{
    return m_category->GetAction();
}

bool GalleryItemWrapper::IsInstalled() const
{
    return m_category->IsInstalled();
}

bool GalleryItemWrapper::IsUpdateAvailable() const
{
    return m_category->IsUpdateAvailable();
}

int GalleryItemWrapper::GetDiskSize() const
{
    return m_category->GetDiskSize();
}

int GalleryItemWrapper::GetFileCount() const
{
    // The record's file count is narrowed to int.
    return static_cast<int>(m_category->GetFileCount());
}

CContentChooserCheckBox::CContentChooserCheckBox(int32_t id, IBoxObserver* observer)
    : CQtTreeCheckBox(id, observer)
{
}

void CContentChooserCheckBox::SetWrapper(std::shared_ptr<GalleryItemWrapper> wrapper)
{
    if (m_wrapper)
        disconnect(m_wrapper.get(), nullptr, this, nullptr);
    m_wrapper = std::move(wrapper);
    if (m_wrapper)
        connect(m_wrapper.get(), &GalleryItemWrapper::ActionChangedSignal, this,
                &CContentChooserCheckBox::ItemActionChangedSlot);
}

void CContentChooserCheckBox::SetEnabled(bool enabled)
{
    // Unchanged flags are not set again: every setting makes the tree redraw.
    if (enabled == m_enabled && GetItem()->flags().testFlag(Qt::ItemIsEnabled) == enabled)
        return;
    m_enabled = enabled;
    CQtTreeCheckBox::SetEnabled(enabled);
}

void CContentChooserCheckBox::SetVisible(bool visible)
{
    // The requested visibility is cached before it is forwarded, so IsVisible answers it even for
    // an item outside any tree.
    m_visible = visible;
    CQtTreeCheckBox::SetVisible(visible);
}

void CContentChooserCheckBox::SetAction(int action)
{
    // A root row has no wrapper, so setting an action on it does nothing.
    if (m_wrapper)
        m_wrapper->SetAction(action, this);
}

void CContentChooserCheckBox::OnItemActionChanged(CContentChooserCheckBox* sender)
{
    // The row that made the change already shows it; only the other rows rebuild their mark.
    if (sender != this)
        Refresh();
}

void CContentChooserCheckBox::ItemActionChangedSlot(CContentChooserCheckBox* sender)
{
    OnItemActionChanged(sender);
}

void CContentChooserCheckBox::ShowAndNotify(int32_t state)
{
    ShowChosenState(state);
    GetObserver()->OnStateChanged(this);
}

void CCategoryCheckBox::SetState(int32_t state)
{
    // A disabled row ignores the call entirely.
    if (!IsEnabled())
        return;
    CQtTreeCheckBox::SetState(state);
    if (!m_wrapper)
        return;
    // The mark is stored first; the action then comes from the new mark, whether the category is
    // installed and its current action.
    SetAction(CategoryActionForState(state, m_wrapper->IsInstalled(), m_wrapper->GetAction()));
}

void CCategoryCheckBox::Refresh()
{
    // A root row is not refreshed here, having no record to read.
    if (m_wrapper)
        ShowAndNotify(CategoryStateForAction(m_wrapper->GetAction(), m_wrapper->IsInstalled()));
}

void CUpdateCheckBox::SetState(int32_t state)
{
    if (!IsEnabled())
        return;
    CQtTreeCheckBox::SetState(state);
    if (!m_wrapper)
        return;
    // For the update tree the action depends only on the mark and the current action.
    SetAction(UpdateActionForState(state, m_wrapper->GetAction()));
}

void CUpdateCheckBox::Refresh()
{
    if (m_wrapper)
        ShowAndNotify(UpdateStateForAction(m_wrapper->GetAction()));
}

} // namespace quorvane
