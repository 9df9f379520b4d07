/*
 * Binds CHeckBox nodes to Qt widgets in one direction at a time. A click on the widget only calls
 * Toggle, and the box's own logic then picks the next state. SetState and ShowState store that
 * state in the box and push the matching Qt check state onto the check box or the tree item. Every
 * accessor reads the bound widget or item directly, so SetCheckBox or SetItem must have run before
 * any of them.
 */
#include "installer/wizard/CheckBoxAdapters.h"

#include <QCheckBox>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace quorvane
{

Qt::CheckState ToQtCheckState(int32_t state)
{
    // Only the two named states map to their own Qt state; any other value falls through to
    // unchecked.
    switch (state)
    {
    case BoxChecked:
        return Qt::Checked;
    case BoxPartial:
        return Qt::PartiallyChecked;
    default:
        return Qt::Unchecked;
    }
}

// The QObject has no parent, so its lifetime is not tied to the widget it shows on.
CQtCheckBox::CQtCheckBox(int32_t id, IBoxObserver* observer) : QObject(nullptr), CHeckBox(id, observer) {}

void CQtCheckBox::SetCheckBox(QCheckBox* checkBox)
{
    m_checkBox = checkBox;
    // A null check box is kept as it is and nothing is connected to it.
    if (m_checkBox)
        connect(m_checkBox, &QCheckBox::clicked, this, &CQtCheckBox::OnClicked);
}

void CQtCheckBox::OnClicked(bool)
{
    // The clicked value is ignored: the next state comes from the box's own state, not from the
    // widget.
    Toggle();
}

bool CQtCheckBox::IsTristate() const
{
    return m_checkBox->isTristate();
}

void CQtCheckBox::SetText(const CAtlString& text)
{
    m_checkBox->setText(QString(text));
}

bool CQtCheckBox::IsEnabled() const
{
    return m_checkBox->isEnabled();
}

void CQtCheckBox::SetEnabled(bool enabled)
{
    m_checkBox->setEnabled(enabled);
}

void CQtCheckBox::SetState(int32_t state)
{
    // The box state is stored before the widget shows it. setCheckState emits no clicked signal,
    // so it never calls back into Toggle.
    CHeckBox::SetState(state);
    m_checkBox->setCheckState(ToQtCheckState(state));
}

CQtTreeCheckBox::CQtTreeCheckBox(int32_t id, IBoxObserver* observer)
    : QObject(nullptr), CHeckBox(id, observer)
{
}

void CQtTreeCheckBox::SetItem(QTreeWidgetItem* item, int column)
{
    m_item = item;
    m_column = column;
}

void CQtTreeCheckBox::OnClicked(bool)
{
    Toggle();
}

bool CQtTreeCheckBox::IsTristate() const
{
    return m_tristate;
}

void CQtTreeCheckBox::SetText(const CAtlString& text)
{
    // The text goes to the display role of the bound column only; other columns keep theirs.
    m_item->setData(m_column, Qt::DisplayRole, QString(text));
}

bool CQtTreeCheckBox::IsEnabled() const
{
    return m_item->flags().testFlag(Qt::ItemIsEnabled);
}

void CQtTreeCheckBox::SetEnabled(bool enabled)
{
    // The other item flags are kept, and only ItemIsEnabled follows the argument.
    Qt::ItemFlags flags = m_item->flags();
    flags.setFlag(Qt::ItemIsEnabled, enabled);
    m_item->setFlags(flags);
}

bool CQtTreeCheckBox::IsVisible() const
{
    // An item not yet in a tree reads as visible.
    if (m_item->treeWidget() == nullptr)
        return true;
    return !m_item->isHidden();
}

void CQtTreeCheckBox::SetVisible(bool visible)
{
    // Hiding only applies to an item in a tree; the parent is re-expanded only when the item is
    // made visible and that parent is in a tree.
    if (m_item->treeWidget() != nullptr)
        m_item->setHidden(!visible);
    QTreeWidgetItem* parent = m_item->parent();
    if (visible && parent != nullptr && parent->treeWidget() != nullptr)
    {
        parent->setExpanded(false);
        parent->setExpanded(true);
    }
}

void CQtTreeCheckBox::SetState(int32_t state)
{
    CHeckBox::SetState(state);
    ShowOnItem(state);
}

void CQtTreeCheckBox::ShowState(int32_t state)
{
    CHeckBox::ShowState(state);
    ShowOnItem(state);
}

void CQtTreeCheckBox::ShowOnItem(int32_t state)
{
    // The check state is stored as an int in the bound column's CheckStateRole.
    m_item->setData(m_column, Qt::CheckStateRole, int(ToQtCheckState(state)));
}

} // namespace quorvane
