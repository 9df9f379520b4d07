#include "diagnostics/ui/cameras/CameraSetupDialogs.h"

#include "diagnostics/core/ControllerCommands.h"
#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/DialogButtons.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDKDiagnostics.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CVistrelResetDlg::CVistrelResetDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench), m_pDiagSDK(workbench->GetDiagSDK()),
      m_pBridge(workbench->GetEventHandler()), m_nDidir(workbench->GetCurrentDidir()),
      m_nSystemType(workbench->GetCameraSystemType())
{
    auto* layout = new QVBoxLayout(this);
    m_pMaster = new QCheckBox(tr("Master"), this);
    m_pMaster->setObjectName(QStringLiteral("masterCheck"));
    m_pMaster->setChecked(true);
    m_pAll = new QCheckBox(tr("All Cameras"), this);
    m_pAll->setObjectName(QStringLiteral("allCamerasCheck"));
    m_pAll->setChecked(true);
    layout->addWidget(m_pMaster);
    layout->addWidget(m_pAll);
    auto* row = new QHBoxLayout;
    auto* grid = new QGridLayout;
    // Grid places: camera 1 (0,0), 2 (0,1), 0 (1,0), 3 (1,1).
    const int places[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int camera = 0; camera < 4; ++camera)
    {
        m_cameras[size_t(camera)] = new QCheckBox(tr("Camera %1").arg(camera), this);
        m_cameras[size_t(camera)]->setObjectName(QStringLiteral("camera%1Check").arg(camera));
        m_cameras[size_t(camera)]->setEnabled(false);
        grid->addWidget(m_cameras[size_t(camera)], places[camera][0], places[camera][1]);
    }
    row->addLayout(grid);
    row->addSpacerItem(new QSpacerItem(40, 20));
    layout->addLayout(row);
    auto* buttons = NamedButtonBox(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    setMinimumSize(250, 200);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Reset Vistrel Hardware Components"));

    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::close);
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CVistrelResetDlg::resetCameras);
    connect(m_pAll, &QCheckBox::stateChanged, this, &CVistrelResetDlg::enableAllCameras);
    if (m_pBridge)
        connect(m_pBridge, &CVXSDK2AllHandlerImp::VistrelFwVersionsReceived, this,
                &CVistrelResetDlg::setVistrelFwVersions);
    if (m_pDiagSDK)
        m_pDiagSDK->RequestVistrelFwVersions(m_nDidir, 8);
}

void CVistrelResetDlg::setVistrelFwVersions(int part, unsigned char kind, int first, int second)
{
    (void)part;
    (void)second;
    if (kind == 2)
        m_nAppVersion = first;
}

void CVistrelResetDlg::enableAllCameras(int state)
{
    for (int camera = 0; camera < 4; ++camera)
        m_cameras[size_t(camera)]->setEnabled(state == Qt::Unchecked &&
                                              ResetCameraAllowed(m_nSystemType, camera));
}

void CVistrelResetDlg::resetCameras()
{
    std::array<bool, 4> cameras{};
    for (int camera = 0; camera < 4; ++camera)
        cameras[size_t(camera)] = m_cameras[size_t(camera)]->isChecked();
    if (m_pDiagSDK)
        for (const ControllerCommand& c : CameraResetCommands(m_pAll->isChecked(), cameras, m_nAppVersion))
            m_pDiagSDK->SendControllerCommand(m_nDidir, c[0], c[1], c[2], c[3]);
    close();
}

CVistrelSysTypeDlg::CVistrelSysTypeDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench), m_pSettingsSDK(workbench->GetDidirSettingsSDK()),
      m_pBridge(workbench->GetEventHandler()), m_nDidir(workbench->GetCurrentDidir())
{
    m_pSettingsSDK->Request3CameraSupportMode(m_nDidir);
    auto* layout = new QVBoxLayout(this);
    auto* label =
        new QLabel(tr("To change the Vistrel system type select the type from the list and press OK."), this);
    label->setFixedWidth(250);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_pTypeCombo = new QComboBox(this);
    m_pTypeCombo->setObjectName(QStringLiteral("typeCombo"));
    m_pTypeCombo->setMaximumWidth(120);
    m_pTypeCombo->addItems({tr("2 Camera"), tr("3 Camera"), tr("4 Camera")});
    m_nType = m_pSettingsSDK->GetCameraSystemType(m_nDidir);
    m_pTypeCombo->setCurrentIndex(m_nType - 2 >= 0 && m_nType - 2 < 3 ? m_nType - 2 : -1);
    layout->addWidget(m_pTypeCombo);
    layout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pThreeCamera = new QCheckBox(tr("Enable 3 Camera Support Mode"), this);
    m_pThreeCamera->setObjectName(QStringLiteral("threeCameraCheck"));
    layout->addWidget(m_pThreeCamera);
    layout->addSpacerItem(new QSpacerItem(40, 20));
    auto* buttons = NamedButtonBox(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    setMinimumSize(250, 180);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("System Type"));

    if (m_pBridge)
        connect(m_pBridge, &CVXSDK2AllHandlerImp::VXSDK3CameraSupportModeReceived, this,
                &CVistrelSysTypeDlg::setVXSDK3CameraSupportMode);
    connect(m_pTypeCombo, &QComboBox::currentIndexChanged, this, &CVistrelSysTypeDlg::getCurrentIndex);
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::close);
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CVistrelSysTypeDlg::setCameraSystem);
}

void CVistrelSysTypeDlg::getCurrentIndex(int index)
{
    m_nType = index + 2;
}

void CVistrelSysTypeDlg::setVXSDK3CameraSupportMode(bool on)
{
    m_pThreeCamera->setChecked(on);
}

void CVistrelSysTypeDlg::setCameraSystem()
{
    m_pWorkbench->SetCameraSystemType(m_nType);
    m_pSettingsSDK->SetCameraSystemType(m_nDidir, m_nType);
    m_pSettingsSDK->Set3CameraSupportMode(m_nDidir, m_pThreeCamera->isChecked());
    close();
}
