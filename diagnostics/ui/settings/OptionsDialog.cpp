/*
 * Shows an Options dialog with one tab for choosing which items the Messages menu shows, kept in
 * the program settings. The page loads its three check boxes from the stored settings, marks
 * itself changed on any click and tells the dialog to enable Apply. applySetting writes the boxes
 * only when something changed, then signals the workbench to rebuild the menu. Apply and Ok both
 * go through applyTab(0); Cancel closes and drops clicks not yet applied.
 */
#include "diagnostics/ui/settings/OptionsDialog.h"

#include "diagnostics/core/ProgramSettings.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/DialogButtons.h"

#include "ui_CMessageMenuOptWidget.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace vxdiag
{

COptionsDlg::COptionsDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench)
{
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    // Created without a parent; addTab reparents the page to the tab widget, which then owns it.
    m_pPage = new CMessageMenuOptWidget(workbench, nullptr);
    m_pTabs->addTab(m_pPage, tr("Messages Menu"));
    auto* buttons =
        NamedButtonBox(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    m_pCancel = buttons->button(QDialogButtonBox::Cancel);
    m_pApply = buttons->button(QDialogButtonBox::Apply);
    m_pApply->setEnabled(false);
    layout->addWidget(m_pTabs);
    layout->addSpacerItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Maximum));
    layout->addWidget(buttons);

    setWindowTitle(tr("Options"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(400, 250);
    setAttribute(Qt::WA_DeleteOnClose);

    connect(m_pPage, &CMessageMenuOptWidget::messageMenuCheckBoxesChanged, this,
            &COptionsDlg::applyButtonEnabled);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pOk, &QPushButton::clicked, this, &COptionsDlg::okBtnClicked);
    connect(m_pApply, &QPushButton::clicked, this, &COptionsDlg::applyBtnClicked);
    connect(m_pTabs, &QTabWidget::currentChanged, this, &COptionsDlg::tabWidgetChanged);
}

void COptionsDlg::applyTab(int index)
{
    if (index == 0)
        m_pPage->applySetting();
}

void COptionsDlg::applyButtonEnabled()
{
    m_pApply->setEnabled(true);
    // m_changed here only drives the Apply button; whether anything is written is decided by the
    // page's own m_bChanged.
    if (m_nCurrentTab == 0)
        m_changed[0] = true;
}

void COptionsDlg::tabWidgetChanged(int index)
{
    m_nCurrentTab = index;
    // With a single tab, any index other than 0 disables Apply.
    m_pApply->setEnabled(index == 0 && m_changed[0]);
}

void COptionsDlg::applyBtnClicked()
{
    applyTab(m_nCurrentTab);
    if (m_nCurrentTab == 0)
        m_changed[0] = false;
    m_pApply->setEnabled(false);
}

void COptionsDlg::okBtnClicked()
{
    // Ok writes only if the page saw a click since its last write, so Ok with no edits leaves the
    // stored settings as they are.
    applyTab(0);
    close();
}

CMessageMenuOptWidget::CMessageMenuOptWidget(CVXDiagWorkbench* workbench, QWidget* parent)
    : QWidget(parent), m_pWorkbench(workbench), m_ui(new Ui::CMessageMenuOptWidget)
{
    m_ui->setupUi(this);
    // The boxes start from the stored settings rather than from the current menu.
    const MessageMenuItems items = CDiagProgramSettings::ReadMessageMenuItems();
    m_ui->debugCheck->setChecked(items.debug);
    m_ui->sdkCheck->setChecked(items.sdk);
    m_ui->fileInfoCheck->setChecked(items.fileInfo);

    // clicked, not toggled, so the setChecked calls above count as no change; the
    // messageMenuChanged link below is made by name, and only when the workbench's meta-object
    // lists resetMessageMenu().
    for (QCheckBox* box : {m_ui->debugCheck, m_ui->sdkCheck, m_ui->fileInfoCheck})
        connect(box, &QCheckBox::clicked, this, &CMessageMenuOptWidget::checkBoxesClicked);
    // The workbench's rebuild of the Messages menu, when it offers one.
    if (workbench && workbench->metaObject()->indexOfSlot("resetMessageMenu()") >= 0)
        connect(this, SIGNAL(messageMenuChanged()), workbench, SLOT(resetMessageMenu()));
}

CMessageMenuOptWidget::~CMessageMenuOptWidget() = default;

void CMessageMenuOptWidget::checkBoxesClicked()
{
    m_bChanged = true;
    emit messageMenuCheckBoxesChanged();
}

void CMessageMenuOptWidget::applySetting()
{
    if (!m_bChanged)
        return;
    CDiagProgramSettings::WriteMessageMenuItems(MessageMenuItems{
        m_ui->debugCheck->isChecked(), m_ui->sdkCheck->isChecked(), m_ui->fileInfoCheck->isChecked()});
    // Cleared before the signal, so a second apply without a new click writes nothing and triggers
    // no rebuild.
    m_bChanged = false;
    emit messageMenuChanged();
}

} // namespace vxdiag
