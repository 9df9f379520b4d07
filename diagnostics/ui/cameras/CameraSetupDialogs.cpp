/*
 * Two small dialogs for the camera board: one resets chosen cameras, the other sets the camera
 * system type and the three-camera support mode. Both take the SDK objects, the current board and,
 * for reset, the system type from the workbench at construction, and both delete themselves on
 * close. The reset dialog requests firmware versions on opening and passes the application version
 * from the answer into the reset commands. The type dialog reads the current type from the
 * settings SDK and the three-camera mode from a bridge signal.
 */
#include "diagnostics/ui/cameras/CameraSetupDialogs.h"

#include "diagnostics/core/ControllerCommands.h"
#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/DialogButtons.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDKDiagnostics.h"

#include "ui_CVistrelResetDlg.h"
#include "ui_CVistrelSysTypeDlg.h"

#include <QPushButton>

namespace vxdiag
{

CVistrelResetDlg::CVistrelResetDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench), m_pDiagSDK(workbench->GetDiagSDK()),
      m_pBridge(workbench->GetEventHandler()), m_nDidir(workbench->GetCurrentDidir()),
      m_nSystemType(workbench->GetCameraSystemType()), m_ui(new Ui::CVistrelResetDlg)
{
    m_ui->setupUi(this);
    NameStandardButtons(m_ui->buttonBox);
    m_cameras = {m_ui->camera0Check, m_ui->camera1Check, m_ui->camera2Check, m_ui->camera3Check};

    setMinimumSize(250, 200);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    setAttribute(Qt::WA_DeleteOnClose);

    connect(m_ui->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CVistrelResetDlg::resetCameras);
    connect(m_ui->allCamerasCheck, &QCheckBox::stateChanged, this, &CVistrelResetDlg::enableAllCameras);
    // The bridge signal is connected before the request below is sent, so the answer can be
    // received.
    if (m_pBridge)
        connect(m_pBridge, &CVXSDK2AllHandlerImp::VistrelFwVersionsReceived, this,
                &CVistrelResetDlg::setVistrelFwVersions);
    if (m_pDiagSDK)
        m_pDiagSDK->RequestVistrelFwVersions(m_nDidir, 8);
}

CVistrelResetDlg::~CVistrelResetDlg() = default;

void CVistrelResetDlg::setVistrelFwVersions(int part, unsigned char kind, int first, int second)
{
    (void)part;
    (void)second;
    // Only answers of kind 2 set the application version; if none arrives, the reset commands get
    // the member's initial value.
    if (kind == 2)
        m_nAppVersion = first;
}

void CVistrelResetDlg::enableAllCameras(int state)
{
    // Each single-camera box is usable only while all cameras is unchecked and the system type
    // allows resetting that camera.
    for (int camera = 0; camera < 4; ++camera)
        m_cameras[size_t(camera)]->setEnabled(state == Qt::Unchecked &&
                                              ResetCameraAllowed(m_nSystemType, camera));
}

void CVistrelResetDlg::resetCameras()
{
    // The single-camera states are collected even when all cameras is checked; CameraResetCommands
    // receives both.
    std::array<bool, 4> cameras{};
    for (int camera = 0; camera < 4; ++camera)
        cameras[size_t(camera)] = m_cameras[size_t(camera)]->isChecked();
    // With no diag SDK nothing is sent, but the dialog still closes.
    if (m_pDiagSDK)
        for (const ControllerCommand& c :
             CameraResetCommands(m_ui->allCamerasCheck->isChecked(), cameras, m_nAppVersion))
            m_pDiagSDK->SendControllerCommand(m_nDidir, c[0], c[1], c[2], c[3]);
    close();
}

CVistrelSysTypeDlg::CVistrelSysTypeDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench), m_pSettingsSDK(workbench->GetDidirSettingsSDK()),
      m_pBridge(workbench->GetEventHandler()), m_nDidir(workbench->GetCurrentDidir()),
      m_ui(new Ui::CVistrelSysTypeDlg)
{
    m_pSettingsSDK->Request3CameraSupportMode(m_nDidir);
    m_ui->setupUi(this);
    NameStandardButtons(m_ui->buttonBox);
    m_nType = m_pSettingsSDK->GetCameraSystemType(m_nDidir);
    // Type t is shown at combo index t - 2; for example, type 3 appears at index 1. A type with no
    // matching entry clears the selection with index -1.
    m_ui->typeCombo->setCurrentIndex(m_nType - 2 >= 0 && m_nType - 2 < m_ui->typeCombo->count() ? m_nType - 2
                                                                                                : -1);

    setMinimumSize(250, 180);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    setAttribute(Qt::WA_DeleteOnClose);

    if (m_pBridge)
        connect(m_pBridge, &CVXSDK2AllHandlerImp::VXSDK3CameraSupportModeReceived, this,
                &CVistrelSysTypeDlg::setVXSDK3CameraSupportMode);
    connect(m_ui->typeCombo, &QComboBox::currentIndexChanged, this, &CVistrelSysTypeDlg::getCurrentIndex);
    connect(m_ui->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CVistrelSysTypeDlg::setCameraSystem);
}

CVistrelSysTypeDlg::~CVistrelSysTypeDlg() = default;

void CVistrelSysTypeDlg::getCurrentIndex(int index)
{
    // This is the inverse of the constructor's mapping; for example, index 1 gives type 3.
    m_nType = index + 2;
}

void CVistrelSysTypeDlg::setVXSDK3CameraSupportMode(bool on)
{
    m_ui->threeCameraCheck->setChecked(on);
}

void CVistrelSysTypeDlg::setCameraSystem()
{
    // The workbench's copy is updated as well as the board's, so dialogs opened later, such as the
    // reset dialog, read the new type.
    m_pWorkbench->SetCameraSystemType(m_nType);
    m_pSettingsSDK->SetCameraSystemType(m_nDidir, m_nType);
    // The three-camera mode is sent as currently shown, whether it came from the board's answer or
    // from the user.
    m_pSettingsSDK->Set3CameraSupportMode(m_nDidir, m_ui->threeCameraCheck->isChecked());
    close();
}

} // namespace vxdiag
