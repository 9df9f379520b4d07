// The camera board's reset dialog (B0 commands for all or chosen cameras)
// and its system type dialog (camera-system type and three-camera support
// mode).
//
// Thread: the GUI thread.
#pragma once

#include <QDialog>

#include <array>
#include <memory>

namespace Ui
{
class CVistrelResetDlg;
class CVistrelSysTypeDlg;
} // namespace Ui

class CVXSDK2Diag;
class CVXSDK2DidirSettings;
class QCheckBox;

namespace vxdiag
{

class CVXDiagWorkbench;
class CVXSDK2AllHandlerImp;

class CVistrelResetDlg : public QDialog
{
    Q_OBJECT

public:
    CVistrelResetDlg(CVXDiagWorkbench* workbench, QWidget* parent);
    ~CVistrelResetDlg() override;

    int ApplicationVersion() const { return m_nAppVersion; }

public slots:
    void resetCameras();
    void enableAllCameras(int state);
    void setVistrelFwVersions(int part, unsigned char kind, int first, int second);

private:
    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2Diag* m_pDiagSDK;
    CVXSDK2AllHandlerImp* m_pBridge;
    int m_nDidir;
    int m_nSystemType;
    int m_nAppVersion = 0;
    std::unique_ptr<Ui::CVistrelResetDlg> m_ui;
    std::array<QCheckBox*, 4> m_cameras{};
};

class CVistrelSysTypeDlg : public QDialog
{
    Q_OBJECT

public:
    CVistrelSysTypeDlg(CVXDiagWorkbench* workbench, QWidget* parent);
    ~CVistrelSysTypeDlg() override;

    int ChosenType() const { return m_nType; }

public slots:
    void getCurrentIndex(int index);
    void setCameraSystem();
    void setVXSDK3CameraSupportMode(bool on);

private:
    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2DidirSettings* m_pSettingsSDK;
    CVXSDK2AllHandlerImp* m_pBridge;
    int m_nDidir;
    int m_nType = 4;
    std::unique_ptr<Ui::CVistrelSysTypeDlg> m_ui;
};

} // namespace vxdiag
