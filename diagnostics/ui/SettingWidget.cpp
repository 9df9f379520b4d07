/*
 * Runs the board strip of the diagnostics window. It shows a three-column table of the workbench's
 * boards, the status sentence of the selected board, its projected/non-projected choice, and the
 * Orient and serial-port buttons. A refresh copies the workbench's board list and either rebuilds
 * the rows or only their mode icons. SelectCurrentDidir then passes the chosen board id to the
 * workbench and redraws the status and buttons from that record. Serial ports picked in the port
 * dialog are added and checked by a timer that takes one step every two seconds. Mode changes,
 * orientation and disabling go to the SDK settings facade by board id.
 */
#include "diagnostics/ui/SettingWidget.h"

#include "diagnostics/core/DiagUtils.h"
#include "diagnostics/core/DidirProperty.h"
#include "diagnostics/core/DidirToolsLauncher.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/LaunchWarnings.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDKAdvanced.h"
#include "didir/client/VXSDKTest.h"

#include "ui_SettingWidget.h"

#include <QHeaderView>

#include <QItemSelectionModel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

namespace vxdiag
{

namespace
{

// Controller models whose mode the user may choose.
bool IsModeSelectable(int model)
{
    // Only these controller model codes get enabled mode radios; any other model is shown as
    // projected with both radios disabled (see UpdateModeButtons).
    switch (model)
    {
    case 128:
    case 129:
    case 130:
    case 133:
    case 143:
    case 146:
        return true;
    default:
        return false;
    }
}

// The third-column icon comes from two flags of the record, projected or not and working or not,
// which gives four images.
QIcon ModeIcon(const CVXDiagDidirProperty* record)
{
    if (record->IsProjected())
        return QIcon(record->IsWorking() ? QStringLiteral(":/imgs/Projected.png")
                                         : QStringLiteral(":/imgs/ProjectedError.png"));
    return QIcon(record->IsWorking() ? QStringLiteral(":/imgs/NonProjected.png")
                                     : QStringLiteral(":/imgs/NonProjectedError.png"));
}

// Time between two steps of serial port detection. With two ports, the five steps (two adds, two
// checks and the stop) end about ten seconds after the start.
const int kDetectionIntervalMs = 2000;
// State code passed to SetDidirState to disable a board; the same index picks the disabled
// sentence in the status list.
const int kDisabledState = 8;

} // namespace

CVXSettingWidget::CVXSettingWidget(CVXDiagWorkbench* workbench, QWidget* parent)
    : QFrame(parent), m_ui(new Ui::CVXSettingWidget), m_pParent(parent), m_pWorkbench(workbench),
      m_pDidirSettingsSDK(workbench->GetDidirSettingsSDK()), m_pAdvancedSDK(workbench->GetAdvancedSDK()),
      m_pUtils(workbench->GetDiagUtils())
{
    // The position in the list is the key. Entries 0 to 9 follow the board state codes read by
    // StatusTextForState, and 10 to 12 are the StatusIndex values, so a new text must go at its
    // code's place.
    m_listStatusTexts
        << tr("This Veltra Didir interactive whiteboard is working properly.")
        << tr("This Veltra Didir interactive whiteboard is not currently active.")
        << tr("The port for this device is in use by another application.")
        << tr("The port for this device could not be found. ")
        << tr("This Veltra Didir is upplugged or not available.")
        << tr("No data is being received on this port.")
        << tr("Analyzing incoming data to determine if it is a Veltra Didir interactive whiteboard.")
        << tr("Data is being received, but communication to the interactive whiteboard is not working "
              "correctly. The LEDs will not function properly.")
        << tr("This Veltra Didir interactive whiteboard is disabled. ")
        << tr("Veltra Didir interactive whiteboard not connected to Veltra USB Adapter.")
        << tr("The status for this interactive whiteboard could not be determined.")
        << tr("No Veltra Boards are connected. ") << tr("The Veltra Didir Service is not running");

    m_ui->setupUi(this);
    setObjectName(QStringLiteral("settingWidget"));
    // Starts with two empty rows; the first refresh removes every row and builds one row per
    // board.
    m_pModel = new QStandardItemModel(2, 3, this);
    m_ui->boardTable->setModel(m_pModel);
    // Taken after setModel, because the view creates a new selection model for each model it is
    // given.
    m_pSelectionModel = m_ui->boardTable->selectionModel();
    m_ui->boardTable->setColumnWidth(0, 25);
    m_ui->boardTable->setColumnWidth(1, 200);
    m_ui->boardTable->setColumnWidth(2, 25);
    // Shown until the first refresh tells whether the service is connected.
    m_ui->statusLabel->setText(m_listStatusTexts[StatusNotRunning]);
    // The sizes of the form hold the English texts; a longer translation
    // makes its control larger instead of being cut, and the status group,
    // whose sentence wraps, gives up that width so the strip keeps its size.
    int grown = 0;
    for (QWidget* control :
         {static_cast<QWidget*>(m_ui->serialPortsGroup), static_cast<QWidget*>(m_ui->modeGroup),
          static_cast<QWidget*>(m_ui->orientButton)})
    {
        // fit is never narrower than the form's minimum, so each control adds zero or more to
        // grown.
        const QSize fit = control->minimumSizeHint().expandedTo(control->minimumSize());
        grown += fit.width() - control->minimumWidth();
        control->setFixedSize(fit);
    }
    // Example: a group with a minimum width of 150 whose translation needs 170 adds 20, and a
    // status group 400 wide drops to 380; the status group never goes below 160.
    if (grown > 0)
        m_ui->statusGroup->setFixedWidth(std::max(m_ui->statusGroup->minimumWidth() - grown, 160));

    // Not started here; StartDetectingSerialPorts starts it once the port dialog has handed over
    // its ports.
    m_pDetectionTimer = new QTimer(parent);
    m_pDetectionTimer->setInterval(kDetectionIntervalMs);
    connect(m_pDetectionTimer, &QTimer::timeout, this, &CVXSettingWidget::detectingSerialPorts);

    // Mouse and keyboard moves of the current row both arrive here, so the workbench's current
    // board follows the table.
    connect(m_pSelectionModel, &QItemSelectionModel::currentRowChanged, this,
            &CVXSettingWidget::updateDidirSelection);
    connect(m_ui->orientButton, &QPushButton::clicked, this, &CVXSettingWidget::runOrient);
    connect(m_ui->projectedRadio, &QRadioButton::clicked, this, &CVXSettingWidget::changeProjectedMode);
    connect(m_ui->nonProjectedRadio, &QRadioButton::clicked, this, &CVXSettingWidget::changeProjectedMode);
    connect(m_ui->connectButton, &QPushButton::clicked, this, &CVXSettingWidget::launchComPortDlg);
    connect(m_ui->disconnectButton, &QPushButton::clicked, this, &CVXSettingWidget::removeComPort);
    // No board has been read yet, so this empties and disables the mode radios and the disconnect
    // button, while connect follows the SDK connection.
    UpdateModeButtons();
    m_ui->orientButton->setEnabled(false);
}

CVXSettingWidget::~CVXSettingWidget()
{
    // The table's models go with the child widgets, after this body: their
    // signals must not reach the panel's slots any more.
    disconnect(m_pSelectionModel, nullptr, this, nullptr);
    // Only the pointers are dropped; the records stay with the workbench.
    m_listDidirProperty.clear();
    delete m_pDetectionTimer; // a child of the parent widget, which may outlive the panel
}

QString CVXSettingWidget::StatusTextForState(int state) const
{
    // The unsigned cast also sends negative codes to the undetermined text, because -1 becomes a
    // value far above 9. Code 3, for example, gives the port-not-found sentence.
    return unsigned(state) <= 9u ? m_listStatusTexts[state] : m_listStatusTexts[StatusUndetermined];
}

CVXDiagDidirProperty* CVXSettingWidget::currentRecord() const
{
    // Null when the row is outside the copied list, for example after a refresh found fewer boards
    // than the row index.
    return m_nCurrentRow >= 0 && m_nCurrentRow < m_listDidirProperty.size()
               ? m_listDidirProperty[m_nCurrentRow]
               : nullptr;
}

bool CVXSettingWidget::takeBoardList()
{
    // The list is copied even when the result is false, so m_nDidirCount can be above zero while
    // the SDK is disconnected; that is why callers test both.
    m_listDidirProperty = m_pWorkbench->GetDidirPropertyList();
    m_nDidirCount = int(m_listDidirProperty.size());
    return m_pWorkbench->IsSDKConnected() && m_nDidirCount > 0;
}

void CVXSettingWidget::setModeIcon(int row)
{
    // Column 2 holds only the mode icon, and the row must already exist in the model.
    m_pModel->setData(m_pModel->index(row, 2), ModeIcon(m_listDidirProperty[row]), Qt::DecorationRole);
}

void CVXSettingWidget::updateListForTableWidget()
{
    // Rows are removed first, so a failed refresh leaves an empty table rather than stale boards.
    m_pModel->removeRows(0, m_pModel->rowCount());
    if (!takeBoardList())
    {
        // The workbench still gets the previous board id, and the status and buttons show the
        // searching, not-running or no-boards state.
        SelectCurrentDidir();
        return;
    }
    // Every rebuild selects the first board, whichever row was chosen before.
    m_nCurrentRow = 0;
    for (int i = 0; i < m_listDidirProperty.size(); ++i)
    {
        const CVXDiagDidirProperty* record = m_listDidirProperty[i];
        m_pModel->insertRow(i);
        m_pModel->setData(m_pModel->index(i, 0),
                          QIcon(record->IsUSB() ? QStringLiteral(":/imgs/Usb.png")
                                                : QStringLiteral(":/imgs/SerialPort.png")),
                          Qt::DecorationRole);
        m_pModel->setData(m_pModel->index(i, 1), record->GetDidirName(), Qt::DisplayRole);
        setModeIcon(i);
    }
    // The row's three cells at once (selected one by one with the Current
    // flag, each would replace the one before); the current index stays.
    m_pSelectionModel->select(
        QItemSelection(m_pModel->index(m_nCurrentRow, 0), m_pModel->index(m_nCurrentRow, 2)),
        QItemSelectionModel::ClearAndSelect);
    // Set directly because select() does not move the current index, so currentRowChanged, which
    // updateDidirSelection listens to, is not emitted.
    m_nCurrentDidir = m_listDidirProperty[m_nCurrentRow]->GetDidirId();
    SelectCurrentDidir();
}

void CVXSettingWidget::updateIconForTableWidget()
{
    if (!takeBoardList())
    {
        SelectCurrentDidir();
        return;
    }
    // Bounded by both sizes: if the workbench list grew or shrank since the last rebuild, only
    // rows present in both get new icons.
    for (int i = 0; i < m_listDidirProperty.size() && i < m_pModel->rowCount(); ++i)
        setModeIcon(i);
    SelectCurrentDidir();
}

void CVXSettingWidget::updateDidirSelection(const QModelIndex& current, const QModelIndex& previous)
{
    if (m_listDidirProperty.isEmpty())
        return;
    // When the current index becomes invalid, the previous row is taken as the choice.
    const int row = current.isValid() ? current.row() : previous.row();
    // Rows outside the list are ignored, which leaves the current board unchanged.
    if (row < 0 || row >= m_listDidirProperty.size())
        return;
    m_nCurrentRow = row;
    m_nCurrentDidir = m_listDidirProperty[row]->GetDidirId();
    SelectCurrentDidir();
}

void CVXSettingWidget::SelectCurrentDidir()
{
    // The workbench is told first so that its actions, the status text and the buttons all read
    // the same board.
    m_pWorkbench->SetCurrentDidir(m_nCurrentDidir);
    m_pWorkbench->UpdateDidirActions();
    UpdateStatusText();
    UpdateModeButtons();
    // Orient needs both the service connection and at least one board; runOrient checks again for
    // a current record.
    m_ui->orientButton->setEnabled(m_pWorkbench->IsSDKConnected() && m_nDidirCount > 0);
}

void CVXSettingWidget::UpdateStatusText()
{
    // Checked in this order: no service (searching or not running), no boards, the current board's
    // state, and finally the undetermined text when the row has no record.
    QString text;
    if (!m_pWorkbench->IsSDKConnected())
        text = m_pWorkbench->IsSearching() ? tr("Searching for the Veltra Didir Service...")
                                           : m_listStatusTexts[StatusNotRunning];
    else if (m_nDidirCount == 0)
        text = m_listStatusTexts[StatusNoBoards];
    else if (const CVXDiagDidirProperty* record = currentRecord())
        text = StatusTextForState(record->GetDidirState());
    else
        text = m_listStatusTexts[StatusUndetermined];
    m_ui->statusLabel->setText(text);
}

void CVXSettingWidget::UpdateModeButtons()
{
    const bool connected = m_pWorkbench->IsSDKConnected();
    // Connect depends only on the service connection, not on a selected board.
    m_ui->connectButton->setEnabled(connected);
    const CVXDiagDidirProperty* record = currentRecord();
    if (!connected || m_nDidirCount == 0 || !record)
    {
        // Unchecking one radio button of an exclusive pair needs the
        // exclusivity off for a moment.
        m_ui->projectedRadio->setAutoExclusive(false);
        m_ui->nonProjectedRadio->setAutoExclusive(false);
        m_ui->projectedRadio->setChecked(false);
        m_ui->nonProjectedRadio->setChecked(false);
        m_ui->projectedRadio->setAutoExclusive(true);
        m_ui->nonProjectedRadio->setAutoExclusive(true);
        m_ui->projectedRadio->setEnabled(false);
        m_ui->nonProjectedRadio->setEnabled(false);
        m_ui->disconnectButton->setEnabled(false);
        return;
    }
    if (IsModeSelectable(record->GetControllerModel()))
    {
        m_ui->projectedRadio->setEnabled(true);
        m_ui->nonProjectedRadio->setEnabled(true);
        (record->IsProjected() ? m_ui->projectedRadio : m_ui->nonProjectedRadio)->setChecked(true);
    }
    else
    {
        // A model without a mode choice is always shown as projected and cannot be changed.
        m_ui->projectedRadio->setChecked(true);
        m_ui->projectedRadio->setEnabled(false);
        m_ui->nonProjectedRadio->setEnabled(false);
    }
    // Disconnect disables a serial board; for USB boards it stays greyed out.
    m_ui->disconnectButton->setEnabled(!record->IsUSB());
}

void CVXSettingWidget::changeProjectedMode()
{
    const CVXDiagDidirProperty* record = currentRecord();
    // Zero is the starting id, before any board was chosen; the radios act only on a board with an
    // id above zero and a record.
    if (m_nCurrentDidir <= 0 || !record)
        return;
    // Only a real change reaches the SDK; clicking the radio that already matches the record does
    // nothing.
    if (m_ui->projectedRadio->isChecked() && !record->IsProjected())
    {
        m_pDidirSettingsSDK->SetProjectedMode(m_nCurrentDidir, true);
        return;
    }
    if (m_ui->nonProjectedRadio->isChecked() && record->IsProjected())
    {
        const QMessageBox::StandardButton answer = QMessageBox::warning(
            m_pParent, tr("VXDiagnostics"),
            tr("Are you sure you want to switch to Non-Projected mode? In this\nmode, you'll lose the "
               "ability to control your computer by touching \nthe interactive whiteboard. If you do want "
               "to switch to Non-Projected \nmode, use Pagora software to capture your notes.\n\n"),
            QMessageBox::No | QMessageBox::Yes);
        // On No, the projected radio is checked again and auto-exclusivity unchecks non-projected,
        // so the radios match the unchanged record.
        if (answer == QMessageBox::Yes)
            m_pDidirSettingsSDK->SetProjectedMode(m_nCurrentDidir, false);
        else
            m_ui->projectedRadio->setChecked(true);
    }
}

void CVXSettingWidget::runOrient()
{
    const CVXDiagDidirProperty* record = currentRecord();
    if (m_nCurrentDidir <= 0 || !record)
        return;
    // Stops before anything is sent when the orient program is missing; the warning has already
    // been shown by then.
    if (!LaunchWarnings::ToolIsThere(m_pParent, kOrientProgram))
        return;
    if (m_pDidirSettingsSDK->IsSeriesKController(m_nCurrentDidir))
        m_pWorkbench->GetTestSDK()->SendTestMessage(m_nCurrentDidir, 38, 4);
    // The mode argument comes from the record, not from the radios, so a switch that was not
    // confirmed cannot change it.
    m_pUtils->RunOrient(record->IsProjected() ? 0 : 8, m_nCurrentDidir, false);
}

void CVXSettingWidget::launchComPortDlg()
{
    // The dialog hands its choice back through SetSerialPortList and
    // StartDetectingSerialPorts.
    m_pComPortDlg = new CComPortDlg(m_pWorkbench, this);
    // Modal, so the panel waits until the dialog closes; a new dialog is built on each click.
    m_pComPortDlg->exec();
}

void CVXSettingWidget::removeComPort()
{
    // Uses the same disabled state code as the serial port check, and does nothing when no board
    // has been chosen.
    if (m_nCurrentDidir > 0)
        m_pDidirSettingsSDK->SetDidirState(m_nCurrentDidir, kDisabledState);
}

void CVXSettingWidget::SetSerialPortList(const QStringList& ports)
{
    // Must come before StartDetectingSerialPorts, because the step count is read from m_nPortCount
    // on each tick.
    m_listPorts = ports;
    m_nPortCount = int(ports.size());
}

void CVXSettingWidget::StartDetectingSerialPorts()
{
    // Restarts the sequence at step 0 and drops the ids of any earlier run; a timer that is
    // already running is restarted.
    m_nDetectionStep = 0;
    m_listAnsweredIds.clear();
    m_pDetectionTimer->start();
}

void CVXSettingWidget::detectingSerialPorts()
{
    // Each tick does one step: steps 0 to n-1 add port s and keep the id it answers, steps n to
    // 2n-1 check the id of port s-n, and step 2n stops the timer. With ports A and B the ticks are
    // add A, add B, check A, check B, stop; with no ports the first tick stops.
    const int n = m_nPortCount, s = m_nDetectionStep;
    if (s < n)
    {
        const CAtlString port = CVXDiagUtils::ToAtlString(m_listPorts.value(s));
        // An id is appended for every port, so index s-n in the check phase lines up with port
        // s-n.
        m_listAnsweredIds.append(m_pDidirSettingsSDK->AddSerialPort(static_cast<const wchar_t*>(port)));
    }
    else if (s < 2 * n)
    {
        // value() gives 0 for a missing entry, and any id below 1 is skipped.
        const int board = m_listAnsweredIds.value(s - n);
        if (board >= 1)
        {
            const int state = m_pAdvancedSDK->GetDidirState(board);
            // A board in state 0 or 6 (the working and analyzing sentences of the status list) is
            // left alone; any other state found at check time disables it.
            if (state != 0 && state != 6)
                m_pDidirSettingsSDK->SetDidirState(board, kDisabledState);
        }
    }
    else
    {
        m_pDetectionTimer->stop();
    }
    // Keeps counting after the stop step; the next start resets it.
    ++m_nDetectionStep;
}

} // namespace vxdiag
