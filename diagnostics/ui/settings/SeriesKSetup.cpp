/*
 * A K-Series controller setup page whose three buttons open a board model dialog, switch the board
 * into the default orientation mode, or launch a chosen flash file. The default-orientation path
 * sends a test message, runs the orient tool for the current board, and lets a five-second timer
 * send the normal-mode message afterwards. The model dialog asks the controller for its screen
 * size as soon as it is built and selects the matching entry when the answer arrives through the
 * workbench's event handler. On OK it writes the chosen size as two raw blocks and closes, which
 * also deletes it.
 */
#include "diagnostics/ui/settings/SeriesKSetup.h"

#include "diagnostics/core/ControllerCommands.h"
#include "diagnostics/core/DiagUtils.h"
#include "diagnostics/core/DidirToolsLauncher.h"
#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/DialogButtons.h"
#include "diagnostics/ui/LaunchWarnings.h"
#include "didir/client/VXSDKTest.h"

#include "ui_CSeriesKScreenSizeDlg.h"
#include "ui_CVXSeriesKWidget.h"

#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

namespace vxdiag
{

CVXSeriesKWidget::CVXSeriesKWidget(CVXDiagWorkbench* workbench, QWidget* parent)
    : QFrame(parent), m_pWorkbench(workbench), m_pTestSDK(workbench->GetTestSDK()),
      m_pDiagUtils(workbench->GetDiagUtils()), m_ui(new Ui::CVXSeriesKWidget)
{
    m_ui->setupUi(this);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setMinimumSize(980, 110);

    // Parented to the widget, so the timer is destroyed with it; its timeout is what ends the
    // default-orientation mode.
    m_pNormalModeTimer = new QTimer(this);
    m_pNormalModeTimer->setInterval(5000);
    // Default picker; SetFilePicker replaces it, and an empty result from any picker cancels the
    // flash step.
    m_picker = [](QWidget* parent, const QString& folder)
    { return QFileDialog::getOpenFileName(parent, tr("Choose a file"), folder, tr("File (*)")); };

    connect(m_ui->didirModelButton, &QPushButton::clicked, this, &CVXSeriesKWidget::launchScreenSizeDlg);
    connect(m_ui->defaultOrientButton, &QPushButton::clicked, this, &CVXSeriesKWidget::runDefaultOrient);
    connect(m_ui->flashButton, &QPushButton::clicked, this, &CVXSeriesKWidget::runFlashWizard);
    connect(m_pNormalModeTimer, &QTimer::timeout, this, &CVXSeriesKWidget::setNormalMode);
}

CVXSeriesKWidget::~CVXSeriesKWidget() = default;

QPushButton* CVXSeriesKWidget::GetFlashButton() const
{
    return m_ui->flashButton;
}

void CVXSeriesKWidget::launchScreenSizeDlg()
{
    // Not deleted here: the dialog sets WA_DeleteOnClose, so closing it by OK or Cancel frees it
    // once exec() returns.
    auto* dialog = new CSeriesKScreenSizeDlg(m_pWorkbench, this);
    dialog->exec();
}

void CVXSeriesKWidget::runDefaultOrient()
{
    // Read once, so the mode message and the orient run both go to the board that was selected at
    // the press.
    const int board = m_pWorkbench->GetCurrentDidir();
    // The tool check runs only when diagnostics utilities exist; without them the mode message is
    // still sent and no tool is run.
    if (m_pDiagUtils && !LaunchWarnings::ToolIsThere(this, kOrientProgram))
        return;
    m_pTestSDK->SendTestMessage(board, kOrientModeTestCode, kOrientModeDefault);
    // Restarting the timer on every press pushes the normal-mode message back to five seconds
    // after the latest press.
    m_pNormalModeTimer->start(5000);
    if (m_pDiagUtils)
        m_pDiagUtils->RunOrient(8, board, false);
}

void CVXSeriesKWidget::setNormalMode()
{
    // Uses the board selected now, not the one saved at the press; stopping the timer makes each
    // press send normal mode only once.
    m_pTestSDK->SendTestMessage(m_pWorkbench->GetCurrentDidir(), kOrientModeTestCode, kOrientModeNormal);
    m_pNormalModeTimer->stop();
}

void CVXSeriesKWidget::runFlashWizard()
{
    const QString folder = CVXDiagUtils::ToQString(CVXDiagUtils::GetDidirDirectory());
    const QString path = m_picker(this, folder);
    if (path.isEmpty())
        return;
    // Started with an argument list: the path stays one name, whatever it
    // holds.
    CVXDiagUtils::LaunchProgram(CVXDiagUtils::ToAtlString(path), CAtlString());
}

CSeriesKScreenSizeDlg::CSeriesKScreenSizeDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench), m_pTestSDK(workbench->GetTestSDK()),
      m_nDidir(workbench->GetCurrentDidir()), m_ui(new Ui::CSeriesKScreenSizeDlg)
{
    // Filled before the form is set up, so setScreenSize can always index the same list the combo
    // shows.
    for (int size : kSeriesKScreenSizes)
        m_sizes << size;
    m_ui->setupUi(this);
    NameStandardButtons(m_ui->buttonBox);
    // Set before the signal is connected, so it does not reach getCurrentIndex; m_nCurrentIndex
    // already starts at 0.
    m_ui->modelCombo->setCurrentIndex(0);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setFixedSize(250, 120);
    setAttribute(Qt::WA_DeleteOnClose);

    connect(m_ui->modelCombo, &QComboBox::currentIndexChanged, this, &CSeriesKScreenSizeDlg::getCurrentIndex);
    connect(m_ui->buttonBox->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
            &CSeriesKScreenSizeDlg::setScreenSize);
    connect(m_ui->buttonBox->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::close);
    // The answer slot is connected before the read request below is sent. Without an event handler
    // no answer reaches the dialog and the combo stays at entry 0.
    if (CVXSDK2AllHandlerImp* bridge = workbench->GetEventHandler())
        connect(bridge, &CVXSDK2AllHandlerImp::DidirTestMsgReceived, this,
                &CSeriesKScreenSizeDlg::getScreenSize);
    sendBlock(ScreenSizeReadBlock());
}

CSeriesKScreenSizeDlg::~CSeriesKScreenSizeDlg() = default;

void CSeriesKScreenSizeDlg::sendBlock(const std::vector<unsigned char>& bytes)
{
    // The SDK gets a pointer into a local copy rather than into the caller's vector.
    std::vector<unsigned char> copy = bytes;
    m_pTestSDK->SendRawDataToController(m_nDidir, 0, copy.data(), int(copy.size()));
}

void CSeriesKScreenSizeDlg::getCurrentIndex(int index)
{
    m_nCurrentIndex = index;
}

void CSeriesKScreenSizeDlg::getScreenSize(int code, int value)
{
    // Other test messages from the board pass through the same signal and are ignored.
    if (code != kScreenSizeTestCode)
        return;
    m_nCurrentIndex = ScreenModelIndex(value);
    // A changed index also fires currentIndexChanged, which writes the same value into
    // m_nCurrentIndex again.
    m_ui->modelCombo->setCurrentIndex(m_nCurrentIndex);
}

void CSeriesKScreenSizeDlg::setScreenSize()
{
    // An index outside the list, such as -1 from an empty combo, falls back to the first size.
    m_nChosenSize = m_sizes.value(m_nCurrentIndex, m_sizes.first());
    // The write block goes before the companion block. close() then deletes the dialog through
    // WA_DeleteOnClose.
    sendBlock(ScreenSizeWriteBlock(m_nChosenSize));
    sendBlock(ScreenSizeCompanionBlock(m_nChosenSize));
    close();
}

} // namespace vxdiag
