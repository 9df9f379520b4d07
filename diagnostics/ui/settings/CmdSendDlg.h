// The "Send Command" dialog: a line of comma-separated hexadecimal bytes,
// checked as a whole by parseCmd and then sent to the controller of the
// board selected at the moment of sending, as four-byte commands below
// model code 140 and as one raw block from 140 on. Modeless; deletes
// itself when closed.
//
// Thread: the GUI thread.
#pragma once

#include "diagnostics/core/SendCommandParser.h"

#include <QDialog>

#include <memory>

namespace Ui
{
class CCmdSendDlg;
}

class CVXSDK2Diag;
class CVXSDK2DidirSettings;

namespace vxdiag
{

class CVXDiagWorkbench;

class CCmdSendDlg : public QDialog
{
    Q_OBJECT

public:
    CCmdSendDlg(CVXDiagWorkbench* workbench, QWidget* parent);
    ~CCmdSendDlg() override;

    bool IsSyntaxErrorShown() const;

public slots:
    void sendCmd();
    void clearCmdField();
    void checkErrorMsgFlag(const QString& text);

private:
    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2Diag* m_pDiagSDK;
    CVXSDK2DidirSettings* m_pDidirSettingsSDK;
    int m_nDidir;
    CControllerCommandTable m_table;
    bool m_errorMsgFlag = false;
    std::unique_ptr<Ui::CCmdSendDlg> m_ui;
};

} // namespace vxdiag
