// The options dialog: one page choosing the optional items of the Messages
// menu. Applying a changed page writes the three settings, flushed, and
// then emits messageMenuChanged(), which the dialog connects to the
// workbench's Messages menu rebuild when the workbench has one.
//
// Thread: the GUI thread.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>

namespace Ui
{
class CMessageMenuOptWidget;
}

class QPushButton;
class QTabWidget;

namespace vxdiag
{

class CVXDiagWorkbench;
class CMessageMenuOptWidget;

class COptionsDlg : public QDialog
{
    Q_OBJECT

public:
    COptionsDlg(CVXDiagWorkbench* workbench, QWidget* parent);

    void applyTab(int index);
    CMessageMenuOptWidget* MessageMenuPage() const { return m_pPage; }

public slots:
    void okBtnClicked();
    void applyBtnClicked();
    void applyButtonEnabled();
    void tabWidgetChanged(int index);

private:
    CVXDiagWorkbench* m_pWorkbench;
    CMessageMenuOptWidget* m_pPage;
    int m_nCurrentTab = 0;
    bool m_changed[1] = {false};
    QTabWidget* m_pTabs;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    QPushButton* m_pApply;
};

class CMessageMenuOptWidget : public QWidget
{
    Q_OBJECT

public:
    CMessageMenuOptWidget(CVXDiagWorkbench* workbench, QWidget* parent);
    ~CMessageMenuOptWidget() override;

    void applySetting();

signals:
    void messageMenuChanged();
    void messageMenuCheckBoxesChanged();

public slots:
    void checkBoxesClicked();

private:
    CVXDiagWorkbench* m_pWorkbench;
    bool m_bChanged = false;
    std::unique_ptr<Ui::CMessageMenuOptWidget> m_ui;
};

} // namespace vxdiag
