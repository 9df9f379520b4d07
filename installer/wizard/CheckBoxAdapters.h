// Check-box tree nodes bound to Qt widgets: CQtCheckBox shows its state on a
// QCheckBox, CQtTreeCheckBox on one column of a QTreeWidgetItem. The box's
// own click cycle decides the state; the widget only shows it. GUI thread.
#pragma once

#include "installer/core/CheckBoxTree.h"

#include <QObject>
#include <Qt>

class QCheckBox;
class QTreeWidgetItem;

namespace quorvane
{

// 0 unchecked, 1 checked, 2 partial; any other value shows as unchecked.
Qt::CheckState ToQtCheckState(int32_t state);

class CQtCheckBox : public QObject, public CHeckBox
{
    Q_OBJECT
public:
    CQtCheckBox(int32_t id, IBoxObserver* observer);

    // Keeps the check box and connects its clicked(bool) to OnClicked.
    void SetCheckBox(QCheckBox* checkBox);
    QCheckBox* GetCheckBox() const { return m_checkBox; }

    bool IsTristate() const override;
    void SetText(const CAtlString& text) override;
    bool IsEnabled() const override;
    void SetEnabled(bool enabled) override;
    void SetState(int32_t state) override;
    // IsVisible and SetVisible are left to derived boxes.

public slots:
    void OnClicked(bool checked);

private:
    QCheckBox* m_checkBox = nullptr;
};

class CQtTreeCheckBox : public QObject, public CHeckBox
{
    Q_OBJECT
public:
    CQtTreeCheckBox(int32_t id, IBoxObserver* observer);

    void SetItem(QTreeWidgetItem* item, int column);
    QTreeWidgetItem* GetItem() const { return m_item; }

    bool IsTristate() const override;
    void SetText(const CAtlString& text) override;
    bool IsEnabled() const override;
    void SetEnabled(bool enabled) override;
    // True for an item that belongs to no tree widget.
    bool IsVisible() const override;
    // Made visible, the parent item is collapsed and expanded again so the
    // tree lays the item out.
    void SetVisible(bool visible) override;
    void SetState(int32_t state) override;
    void ShowState(int32_t state) override;

    // Set by the users of the box (the content choosers set it on every box
    // that receives a child); no operation here changes it.
    bool m_tristate = false;

public slots:
    void OnClicked(bool checked);

private:
    void ShowOnItem(int32_t state);

    QTreeWidgetItem* m_item = nullptr;
    int m_column = 0;
};

} // namespace quorvane
