/*
 * Lists the machine's serial ports in an editable combo box, then either passes the selected port
 * to the board settings service or hands the whole list to a board-list receiver for detection;
 * both actions close the dialog. The list lives in a file-level variable that each new dialog
 * clears and refills, and ComPortList returns a copy of it.
 */
#include "diagnostics/ui/settings/ComPortDlg.h"

#include "diagnostics/core/DiagUtils.h"
#include "diagnostics/core/SerialPortList.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "didir/client/VXDidirSettings.h"

#include "ui_CComPortDlg.h"

#include <QPushButton>

namespace vxdiag
{

namespace
{
QStringList s_comPortList;
}

QStringList CComPortDlg::ComPortList()
{
    return s_comPortList;
}

CComPortDlg::CComPortDlg(CVXDiagWorkbench* workbench, ISerialPortReceiver* boardList)
    : QDialog(nullptr), m_pWorkbench(workbench), m_pBoardList(boardList), m_ui(new Ui::CComPortDlg)
{
    // Cleared first, so without an enumerator the list stays empty instead of keeping an earlier
    // dialog's ports; enumeration must run before createControls fills the combo box.
    s_comPortList.clear();
    enumerateComPorts();
    createControls();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    setMinimumSize(300, 180);
    setAttribute(Qt::WA_DeleteOnClose);
    // Set after the controls are built; addOneComPort checks it for null before use.
    m_pSettingsSDK = workbench->GetDidirSettingsSDK();
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->selectButton, &QPushButton::clicked, this, &CComPortDlg::addOneComPort);
    connect(m_ui->detectButton, &QPushButton::clicked, this, &CComPortDlg::runAutoDetecting);
}

CComPortDlg::~CComPortDlg() = default;

void CComPortDlg::enumerateComPorts()
{
    if (m_hal.m_pEnumerator)
        s_comPortList = ListSerialPorts(*m_hal.m_pEnumerator);
}

void CComPortDlg::createControls()
{
    m_ui->setupUi(this);
    // Sorting the shared list here also changes the order that ComPortList and the detection run
    // see.
    s_comPortList.sort();
    m_ui->portCombo->addItems(s_comPortList);
    // Editable in the form already: an edit field made only now would sit
    // at the end of the Tab chain, and Shift+Tab would circle.
    m_ui->portCombo->setEditable(true);
}

void CComPortDlg::addOneComPort()
{
    // The current item, not the edit field's text.
    const QString port = m_ui->portCombo->itemText(m_ui->portCombo->currentIndex());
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

} // namespace vxdiag
