// The button pages of camera-based controllers: the pen display's page and
// the camera board's page. Each press takes the workbench's current board
// and opens a dialog (modal, created anew) or starts a tool.
//
// Thread: the GUI thread.
#pragma once

#include <QFrame>

class QPushButton;

namespace vxdiag
{

class CVXDiagUtils;
class CVXDiagWorkbench;

class CVXQL770barWidget : public QFrame
{
    Q_OBJECT

public:
    CVXQL770barWidget(CVXDiagWorkbench* workbench, QWidget* parent);

public slots:
    void runView();
    void launchVersionDlg();
    void launchRegisterDlg();
    void runCalibration();
    void runTracker();

private:
    int takeBoard();

    CVXDiagWorkbench* m_pWorkbench;
    CVXDiagUtils* m_pDiagUtils;
    int m_nDidir = 0;
};

class CVXVistrelbarWidget : public QFrame
{
    Q_OBJECT

public:
    CVXVistrelbarWidget(CVXDiagWorkbench* workbench, QWidget* parent);

    QPushButton* GetSystemTypeButton() const { return m_pSystemType; }
    QPushButton* GetEnumerationButton() const { return m_pEnumeration; }

public slots:
    void launchVistrelVersionDlg();
    void launchVistrelRegisterDlg();
    void launchVistrelResetDlg();
    void launchVistrelSysTypeDlg();
    void runView();
    void runCalibration();
    void runEnumeration();
    void runTracker();

private:
    int takeBoard();

    CVXDiagWorkbench* m_pWorkbench;
    CVXDiagUtils* m_pDiagUtils;
    int m_nDidir = 0;
    QPushButton* m_pSystemType;
    QPushButton* m_pEnumeration;
};

} // namespace vxdiag
