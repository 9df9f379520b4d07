#include "diagnostics/ui/settings/OptionsDialog.h"

#include "diagnostics/core/MessageMenuSettings.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/DialogButtons.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

COptionsDlg::COptionsDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench)
{
    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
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
    if (m_nCurrentTab == 0)
        m_changed[0] = true;
}

void COptionsDlg::tabWidgetChanged(int index)
{
    m_nCurrentTab = index;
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
    applyTab(0);
    close();
}

CMessageMenuOptWidget::CMessageMenuOptWidget(CVXDiagWorkbench* workbench, QWidget* parent)
    : QWidget(parent), m_pWorkbench(workbench)
{
    auto* layout = new QVBoxLayout(this);
    auto* label =
        new QLabel(tr("Select the following menu items that you want to show on Messages menu:"), this);
    label->setWordWrap(true);
    layout->addWidget(label);
    layout->addSpacerItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pDebug = new QCheckBox(tr("Debug"), this);
    m_pDebug->setObjectName(QStringLiteral("debugCheck"));
    m_pSdk = new QCheckBox(tr("SDK"), this);
    m_pSdk->setObjectName(QStringLiteral("sdkCheck"));
    m_pFileInfo = new QCheckBox(tr("File Info"), this);
    m_pFileInfo->setObjectName(QStringLiteral("fileInfoCheck"));
    layout->addWidget(m_pDebug);
    layout->addWidget(m_pSdk);
    layout->addWidget(m_pFileInfo);
    layout->addSpacerItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));

    const MessageMenuItems items = CMessageMenuSettings::Read();
    m_pDebug->setChecked(items.debug);
    m_pSdk->setChecked(items.sdk);
    m_pFileInfo->setChecked(items.fileInfo);

    for (QCheckBox* box : {m_pDebug, m_pSdk, m_pFileInfo})
        connect(box, &QCheckBox::clicked, this, &CMessageMenuOptWidget::checkBoxesClicked);
    // The workbench's rebuild of the Messages menu, when it offers one.
    if (workbench && workbench->metaObject()->indexOfSlot("resetMessageMenu()") >= 0)
        connect(this, SIGNAL(messageMenuChanged()), workbench, SLOT(resetMessageMenu()));
}

void CMessageMenuOptWidget::checkBoxesClicked()
{
    m_bChanged = true;
    emit messageMenuCheckBoxesChanged();
}

void CMessageMenuOptWidget::applySetting()
{
    if (!m_bChanged)
        return;
    CMessageMenuSettings::Write(
        MessageMenuItems{m_pDebug->isChecked(), m_pSdk->isChecked(), m_pFileInfo->isChecked()});
    m_bChanged = false;
    emit messageMenuChanged();
}
