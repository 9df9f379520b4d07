#include "diagnostics/ui/settings/ComPortDlg.h"

#include "diagnostics/core/DiagUtils.h"
#include "diagnostics/core/SerialPortList.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "didir/client/VXDidirSettings.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace
{
QStringList s_comPortList;
}

QStringList CComPortDlg::ComPortList()
{
    return s_comPortList;
}

CComPortDlg::CComPortDlg(CVXDiagWorkbench* workbench, ISerialPortReceiver* boardList)
    : QDialog(nullptr), m_pWorkbench(workbench), m_pBoardList(boardList)
{
    s_comPortList.clear();
    enumerateComPorts();
    createControls();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    setMinimumSize(300, 180);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Select COM Port"));
    m_pSettingsSDK = workbench->GetDidirSettingsSDK();
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pSelect, &QPushButton::clicked, this, &CComPortDlg::addOneComPort);
    connect(m_pDetect, &QPushButton::clicked, this, &CComPortDlg::runAutoDetecting);
}

void CComPortDlg::enumerateComPorts()
{
    if (m_hal.m_pEnumerator)
        s_comPortList = ListSerialPorts(*m_hal.m_pEnumerator);
}

void CComPortDlg::createControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* automatic = new QGroupBox(QStringLiteral("Automatic"), this);
    auto* automaticLayout = new QVBoxLayout(automatic);
    auto* automaticText =
        new QLabel(tr("Initiate automatic Veltra hardware detection on local ports."), automatic);
    automaticText->setMaximumWidth(300);
    automaticText->setWordWrap(true);
    automaticLayout->addWidget(automaticText);
    auto* detectRow = new QHBoxLayout;
    detectRow->addStretch();
    m_pDetect = new QPushButton(QStringLiteral("Detect Veltra Hardware"), automatic);
    m_pDetect->setObjectName(QStringLiteral("detectButton"));
    detectRow->addWidget(m_pDetect);
    automaticLayout->addLayout(detectRow);

    auto* manual = new QGroupBox(QStringLiteral("Manual"), this);
    auto* manualLayout = new QVBoxLayout(manual);
    auto* manualText =
        new QLabel(tr("Select the serial communication port from the list or enter the name if it "
                      "does not appear in the list."),
                   manual);
    manualText->setMaximumWidth(300);
    manualText->setWordWrap(true);
    manualLayout->addWidget(manualText);
    auto* selectRow = new QHBoxLayout;
    m_pPortCombo = new QComboBox(manual);
    m_pPortCombo->setObjectName(QStringLiteral("portCombo"));
    s_comPortList.sort();
    m_pPortCombo->addItems(s_comPortList);
    m_pPortCombo->setEditable(true);
    selectRow->addWidget(m_pPortCombo);
    selectRow->addStretch();
    m_pSelect = new QPushButton(tr("Select"), manual);
    m_pSelect->setObjectName(QStringLiteral("selectButton"));
    selectRow->addWidget(m_pSelect);
    manualLayout->addLayout(selectRow);

    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch();
    m_pCancel = new QPushButton(tr("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("cancelButton"));
    cancelRow->addWidget(m_pCancel);

    layout->addWidget(automatic);
    layout->addWidget(manual);
    layout->addLayout(cancelRow);
}

void CComPortDlg::addOneComPort()
{
    // The current item, not the edit field's text.
    const QString port = m_pPortCombo->itemText(m_pPortCombo->currentIndex());
    const CAtlString wide = CVXDiagUtils::ToAtlString(port);
    if (m_pSettingsSDK)
        m_pSettingsSDK->AddSerialPort(static_cast<const wchar_t*>(wide));
    close();
}

void CComPortDlg::runAutoDetecting()
{
    if (m_pBoardList)
    {
        m_pBoardList->SetSerialPortList(s_comPortList);
        m_pBoardList->StartDetectingSerialPorts();
    }
    close();
}
