// The "Select COM Port" dialog: lists the local serial ports through the
// device layer's enumerator, hands one chosen port to the board service
// ("Select") or all of them to the board list's detection run ("Detect
// Veltra Hardware"). Deletes itself when closed.
//
// Thread: the GUI thread.
#pragma once

#include "didir/pointer/HAL.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui
{
class CComPortDlg;
}

class CVXSDK2DidirSettings;

namespace vxdiag
{

class CVXDiagWorkbench;

// What the board list offers the dialog: the ports to detect and the start
// of its detection run.
class ISerialPortReceiver
{
public:
    virtual ~ISerialPortReceiver() = default;
    virtual void SetSerialPortList(const QStringList& ports) = 0;
    virtual void StartDetectingSerialPorts() = 0;
};

class CComPortDlg : public QDialog
{
    Q_OBJECT

public:
    CComPortDlg(CVXDiagWorkbench* workbench, ISerialPortReceiver* boardList);
    ~CComPortDlg() override;

    // The ports the last dialog listed.
    static QStringList ComPortList();

public slots:
    void addOneComPort();
    void runAutoDetecting();

private:
    void enumerateComPorts();
    void createControls();

    CHAL m_hal;
    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2DidirSettings* m_pSettingsSDK = nullptr;
    ISerialPortReceiver* m_pBoardList;
    std::unique_ptr<Ui::CComPortDlg> m_ui;
};

} // namespace vxdiag
