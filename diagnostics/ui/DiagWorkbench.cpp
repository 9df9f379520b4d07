/*
 * Builds and runs the body of the diagnostics main window: the menus, tool bar, status bar and a
 * central grid holding the board panel, four controller pages and the message log. It owns the SDK
 * facades and the event handler they all report to; the handler's queued signals drive the board
 * tracker, which in turn drives the board panel and the board-dependent actions. A logging state
 * object keeps the message mask and sends it through SetLoggingMask, which reaches the service
 * only while connected. Construction order matters: the actions, tracker and logging state must
 * exist before the menus are built, and the menus and log view before the actions are wired.
 * Destruction detaches the handler from every facade first, then deletes the widgets that refer
 * back to the workbench, then the facades.
 */
#include "diagnostics/ui/DiagWorkbench.h"

#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/core/DiagUtils.h"
#include "diagnostics/core/DiagnosticsReport.h"
#include "diagnostics/core/DiagnosticsReportLinux.h"
#include "diagnostics/core/DidirTracker.h"
#include "diagnostics/core/LoggingState.h"
#include "diagnostics/core/ProgramSettings.h"
#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/ui/DiagMainWindow.h"
#include "diagnostics/ui/DiagTrace.h"
#include "diagnostics/ui/LaunchWarnings.h"
#include "diagnostics/ui/cameras/ControllerBars.h"
#include "diagnostics/ui/settings/AdvancedDidirSettings.h"
#include "diagnostics/ui/settings/CmdSendDlg.h"
#include "diagnostics/ui/settings/GlowbarWidget.h"
#include "diagnostics/ui/settings/OptionsDialog.h"
#include "diagnostics/ui/settings/SeriesKSetup.h"
#include "diagnostics/ui/SettingWidget.h"
#include "diagnostics/ui/about/AboutBoxDialog.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKAdvanced.h"
#include "didir/client/VXSDKDiagnostics.h"
#include "didir/client/VXSDKInternal.h"
#include "didir/client/VXSDKTest.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace vxdiag
{

namespace
{

// A message box with one Ok button whose text (it names files and
// programs) is shown as plain text.
void PlainMessage(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text)
{
    // Built on the stack and run modally, so the call returns only once the user dismisses the
    // box; plain text keeps characters such as < or & in a file name from being read as markup.
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The busy cursor while View or Send builds the report and looks for the
// board service (which takes seconds when the service is not running).
class BusyCursor
{
public:
    // One push of the application's override cursor, popped again in the destructor, so the cursor
    // stack stays balanced on every way out of the scope; copying is deleted so that each push is
    // matched by exactly one pop.
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The normal cursor over a question or message of the report, the busy
// one again afterwards.
class NormalCursorWhileAsking
{
public:
    // Pushes the arrow only when some override cursor is already active, such as a BusyCursor, and
    // remembers that choice so the destructor pops only the cursor it pushed itself.
    NormalCursorWhileAsking() : m_busy(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_busy)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~NormalCursorWhileAsking()
    {
        if (m_busy)
            QGuiApplication::restoreOverrideCursor();
    }
    NormalCursorWhileAsking(const NormalCursorWhileAsking&) = delete;
    NormalCursorWhileAsking& operator=(const NormalCursorWhileAsking&) = delete;

private:
    bool m_busy;
};

// The report's callbacks for questions and messages: each one opens a modal dialog over the active
// window and shows the normal cursor while it is open.
ReportFrontEnd WidgetFrontEnd()
{
    ReportFrontEnd frontEnd;
    // Returns whether the user accepted the dialog; the answer is written in either case, so
    // callers must check the returned flag before using it.
    frontEnd.ask = [](const QString& title, const QString& question, QString* answer)
    {
        NormalCursorWhileAsking normal;
        bool ok = false;
        *answer = QInputDialog::getText(QApplication::activeWindow(), title, question, QLineEdit::Normal,
                                        QString(), &ok);
        return ok;
    };
    frontEnd.information = [](const QString& title, const QString& text)
    {
        NormalCursorWhileAsking normal;
        PlainMessage(QMessageBox::Information, QApplication::activeWindow(), title, text);
    };
    frontEnd.warning = [](const QString& title, const QString& text)
    {
        NormalCursorWhileAsking normal;
        PlainMessage(QMessageBox::Warning, QApplication::activeWindow(), title, text);
    };
    return frontEnd;
}

// The Show items with their bits.
const struct
{
    // The menu action that mirrors each logging bit; UpdateLoggingActions walks this table to
    // check the items whose bits are set in the mask.
    DiagAction action;
    int bit;
} kShowItems[] = {
    {DiagAction::ShowVerbose, LoggingVerbose},   {DiagAction::ShowProcessedData, LoggingProcessedData},
    {DiagAction::ShowRawData, LoggingRawData},   {DiagAction::ShowDebug, LoggingDebug},
    {DiagAction::ShowSDK, LoggingSdk},           {DiagAction::ShowXYData, LoggingXyData},
    {DiagAction::ShowFileInfo, LoggingFileInfo},
};

// The tool indicators and their "on" icon index, tools 1-5.
const DiagAction kIndicators[] = {DiagAction::EraserIndicator, DiagAction::BlackPenIndicator,
                                  DiagAction::BluePenIndicator, DiagAction::RedPenIndicator,
                                  DiagAction::GreenPenIndicator};
// Positions in m_icons after the five "on" icons, which take 0-4 in tool order; InitMembers' path
// array must keep this order. For example, tool 3 (blue pen) shows m_icons[2] while active.
enum IconIndex
{
    IconEraserOff = 5,
    IconPenOff = 6,
    IconStop = 7,
    IconStart = 8,
};

// Switch Setting Test is enabled only for models below this number.
const int kModelRawBlocks = 140; // models from here on take raw byte blocks

} // namespace

// InitMembers runs first so m_nCurrentDidir is already 0 when the handler's callback can first
// read it.
CVXDiagWorkbench::CVXDiagWorkbench(QMainWindow* mainWindow) : QObject(mainWindow), m_pMainWindow(mainWindow)
{
    InitMembers();
    m_pSDK.reset(new CVXSDK2(false));
    // The handler asks for the current board through this callback each time it needs it, so it
    // always sees the latest selection.
    m_pEventHandler.reset(new CVXSDK2AllHandlerImp([this] { return m_nCurrentDidir; }));
    m_pAdvancedSDK.reset(new CVXSDK2Advanced(nullptr));
    m_pDidirSettingsSDK.reset(new CVXSDK2DidirSettings(nullptr));
    m_pDiagSDK.reset(new CVXSDK2Diag(nullptr));
    m_pTestSDK.reset(new CVXSDK2Test(nullptr));
    // The handler's signals reach the window before the handler is set: a
    // background search may connect at any moment from here on, and the
    // event that says so must not be emitted to nobody.
    connect(m_pEventHandler.get(), &CVXSDK2AllHandlerImp::didirStatusChanged, this,
            &CVXDiagWorkbench::updateWorkbench, Qt::QueuedConnection);
    // Queued, so the SDK's pending messages are processed on this object's thread even when the
    // signal is emitted elsewhere.
    connect(m_pEventHandler.get(), &CVXSDK2AllHandlerImp::messageReceived, this,
            &CVXDiagWorkbench::processMessage, Qt::QueuedConnection);
    m_pSDK->SetEventHandler(m_pEventHandler.get());
    m_pAdvancedSDK->SetEventHandler(m_pEventHandler.get());
    m_pDidirSettingsSDK->SetEventHandler(m_pEventHandler.get());
    m_pDiagSDK->SetEventHandler(m_pEventHandler.get());
    m_pTestSDK->SetEventHandler(m_pEventHandler.get());
    // The actions must exist before CreateMenus, which adds them to the menus and uses the
    // Messages separator they provide.
    m_pActions.reset(new CVXDiagActions(this, m_pMainWindow));
    m_pDiagUtils.reset(new CVXDiagUtils);
    // The source reads boards through three of the facades; the tracker works on the source, and
    // CreateMenus already calls the tracker, so both are built here.
    m_pSource.reset(new CSdkDidirSource(m_pSDK.get(), m_pAdvancedSDK.get(), m_pDidirSettingsSDK.get()));
    m_pTracker.reset(new CDidirTracker(m_pSource.get()));
    // Every mask the logging state decides on goes out through SetLoggingMask, which drops it
    // while the service is not connected.
    m_pLogging.reset(new CLoggingState([this](int mask) { SetLoggingMask(mask); }));
    // Read before CreateMenus, which adds the Debug, SDK and File Info items only when these flags
    // are set.
    ReadMessageMenuSettings(&m_bShowDebugItem, &m_bShowSDKItem, &m_bShowFileInfoItem);

    // CreateMenus creates the log view that CreateCentralWidget places, and ConnectActions comes
    // last because it wires the tool bar and log view made here.
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateCentralWidget();
    ConnectActions();

    // These need the board panel, which exists only once CreateCentralWidget has run.
    connect(this, &CVXDiagWorkbench::didirStatusChanged, m_pSettingWidget,
            &CVXSettingWidget::updateIconForTableWidget);
    connect(this, &CVXDiagWorkbench::didirListChanged, m_pSettingWidget,
            &CVXSettingWidget::updateListForTableWidget);
    connect(m_pTracker.get(), &CDidirTracker::didirListChanged, this, &CVXDiagWorkbench::didirListChanged);
    connect(m_pTracker.get(), &CDidirTracker::didirStatusChanged, this,
            &CVXDiagWorkbench::didirStatusChanged);
    // Runs whenever the tracker's connection state changes; a lost connection only updates the
    // Start and Stop Service actions.
    connect(m_pTracker.get(), &CDidirTracker::connectionChanged, this,
            [this](bool connected)
            {
                updateServiceActions(connected);
                if (connected)
                {
                    // Found by the first search: as if the window had been
                    // built connected (the mask is taken, not sent).
                    if (m_bSearching)
                        m_pLogging->Adopt(m_pDiagSDK->GetLoggingMask());
                    else
                        m_pLogging->Connected(m_pDiagSDK->GetLoggingMask());
                    m_bSearching = false;
                    UpdateLoggingActions();
                }
            });
    // From here on the report's questions and messages appear as dialogs over the active window.
    CDiagnosticsReport::GetInstance()->SetFrontEnd(WidgetFrontEnd());

    // Connected while being built: the service's current mask is taken as the starting state and
    // the Show items are checked to match.
    if (m_pTracker->IsConnected())
    {
        m_pLogging->Adopt(m_pDiagSDK->GetLoggingMask());
        UpdateLoggingActions();
    }
    else if (CVXSDKInternal::GetWaits().Connect && CVXSDKInternal::GetWaits().DiscoveryTimeoutMs <= 0)
    {
        // The client did not wait for the service but searches for it in
        // the background; the board panel says so until the service answers
        // or the search's first query went unanswered.
        m_bSearching = true;
        // A negative wait fires at once; endSearch does nothing if the connection already arrived
        // and cleared m_bSearching.
        QTimer::singleShot(std::max(0, CVXSDKInternal::GetWaits().SearchFirstMs), this,
                           &CVXDiagWorkbench::endSearch);
    }
    // The board panel and the board-dependent actions start from the
    // service's picture, not from the table's first states.
    retrieveAllBoardsProperty();
}

CVXDiagWorkbench::~CVXDiagWorkbench()
{
    // The client must not call into the bridge once it is gone.
    m_pSDK->SetEventHandler(nullptr);
    m_pAdvancedSDK->SetEventHandler(nullptr);
    m_pDidirSettingsSDK->SetEventHandler(nullptr);
    m_pDiagSDK->SetEventHandler(nullptr);
    m_pTestSDK->SetEventHandler(nullptr);
    // The panel and the pages refer to the workbench, its actions and its
    // records: they go first.
    delete m_pSettingWidget;
    m_pSettingWidget = nullptr;
    for (QPointer<QWidget>& page : m_pages)
        delete page.data();
    // The actions are deleted only after the widgets that use them, as the comment above requires.
    m_pActions.reset();
    m_pDiagUtils.reset();
    m_pEventHandler.reset();
    m_pAdvancedSDK.reset();
    m_pDidirSettingsSDK.reset();
    m_pDiagSDK.reset();
    m_pTestSDK.reset();
    CDiagnosticsReport::ReleaseInstance();
    // The tracker goes before the source it was built on, which it uses through a pointer.
    m_pTracker.reset();
    m_pSource.reset();
    m_pLogging.reset();
    m_pSDK.reset();
}

// Camera system type 4 is the starting value until a Vistrel board reports its own in
// UpdateControllerBars.
void CVXDiagWorkbench::InitMembers()
{
    m_nCurrentDidir = 0;
    m_nCurrentTool = 0;
    m_nCameraSystemType = 4;
    const char* icons[] = {":/imgs/eraser_on.png", ":/imgs/pen_black.png", ":/imgs/pen_blue.png",
                           ":/imgs/pen_red.png",   ":/imgs/pen_green.png", ":/imgs/eraser_off.png",
                           ":/imgs/pen_off.png",   ":/imgs/stop.png",      ":/imgs/start.png"};
    // The count must stay equal to the nine paths above, which follow the IconIndex layout.
    for (size_t i = 0; i < 9; ++i)
        m_icons[i] = QIcon(QString::fromLatin1(icons[i]));
}

// Reads the three optional Messages items from the program's settings store; used at construction
// and again by resetMessageMenu.
void CVXDiagWorkbench::ReadMessageMenuSettings(bool* debug, bool* sdk, bool* fileInfo) const
{
    const MessageMenuItems items = CDiagProgramSettings::ReadMessageMenuItems();
    *debug = items.debug;
    *sdk = items.sdk;
    *fileInfo = items.fileInfo;
}

// Looks the action up by object name among all of the main window's descendants; null when no
// action has that name.
QAction* CVXDiagWorkbench::FindAction(const QString& objectName) const
{
    return m_pMainWindow->findChild<QAction*>(objectName);
}

// The log view is created here, with the main window as parent, and moved into the central
// widget's grid by CreateCentralWidget.
void CVXDiagWorkbench::CreateMenus()
{
    using A = DiagAction;
    m_pMenuBar = new QMenuBar(m_pMainWindow);
    m_pMenuBar->setObjectName(QStringLiteral("menuBar"));
    m_pLogView = new QTextEdit(m_pMainWindow);
    m_pLogView->setObjectName(QStringLiteral("logView"));
    m_pLogView->setLineWrapMode(QTextEdit::NoWrap);
    // The log shows the service's file: nothing is typed into it, and Tab
    // moves on to the next control.
    m_pLogView->setReadOnly(true);
    m_pLogView->setTabChangesFocus(true);

    QMenu* file = m_pMenuBar->addMenu(tr("&File"));
    file->addAction(Action(A::SaveLogAs));
    file->addSeparator();
    file->addAction(Action(A::PageSetup));
    file->addAction(Action(A::Print));
    file->addAction(Action(A::Exit));

    QMenu* edit = m_pMenuBar->addMenu(tr("&Edit"));
    edit->addAction(Action(A::Undo));
    edit->addSeparator();
    edit->addAction(Action(A::Cut));
    edit->addAction(Action(A::Copy));
    edit->addAction(Action(A::Paste));

    QMenu* view = m_pMenuBar->addMenu(tr("&View"));
    for (A a : {A::ToolBar, A::StatusBar, A::ControlPanelBar, A::VistrelBar, A::QL770Bar, A::SeriesKSetup})
        view->addAction(Action(a));

    m_pMessagesMenu = m_pMenuBar->addMenu(tr("&Messages"));
    m_pMessagesMenu->addAction(Action(A::StopLogging));
    m_pMessagesMenu->addSeparator();
    for (A a : {A::ShowVerbose, A::ShowProcessedData, A::ShowRawData, A::ShowXYData})
        m_pMessagesMenu->addAction(Action(a));
    // Optional items are added before the separator, which resetMessageMenu later uses as its
    // insertion point for items turned on in Options.
    if (m_bShowSDKItem)
        m_pMessagesMenu->addAction(Action(A::ShowSDK));
    if (m_bShowDebugItem)
        m_pMessagesMenu->addAction(Action(A::ShowDebug));
    if (m_bShowFileInfoItem)
        m_pMessagesMenu->addAction(Action(A::ShowFileInfo));
    m_pMessagesMenu->addAction(m_pActions->MessagesSeparator());
    m_pMessagesMenu->addAction(Action(A::ClearLog));

    // The connection state is read once here: the tracker takes it as its first state, and it
    // decides which of Start and Stop Service is enabled.
    const bool connected = IsSDKConnected();
    m_pTracker->SetConnected(connected);
    // When the Service menu is hidden its actions are still created and kept enabled or disabled
    // by updateServiceActions.
    if (!CVXDiagUtils::IsServiceMenuHidden())
    {
        QMenu* service = m_pMenuBar->addMenu(tr("&Service"));
        service->addAction(Action(A::StartService));
        service->addAction(Action(A::StopService));
    }
    updateServiceActions(connected);

    QMenu* local = m_pMenuBar->addMenu(tr("&Report"))->addMenu(tr("&Local"));
    for (A a : {A::SaveReportAs, A::ViewReport, A::SendReport})
        local->addAction(Action(a));

    QMenu* tools = m_pMenuBar->addMenu(tr("&Tools"));
    tools->addAction(Action(A::AdvancedDidirSettings));
    tools->addSeparator();
    for (A a : {A::Trace, A::SendCommand, A::PnPEnumerate, A::SwitchSettingTest})
        tools->addAction(Action(a));
    tools->addSeparator();
    tools->addAction(Action(A::Options));

    QMenu* help = m_pMenuBar->addMenu(tr("&Help"));
    help->addAction(Action(A::HelpTopic));
    help->addAction(Action(A::About));
}

void CVXDiagWorkbench::CreateToolBar()
{
    using A = DiagAction;
    m_pToolBar = new QToolBar(tr("ToolBar"), m_pMainWindow);
    m_pToolBar->setObjectName(QStringLiteral("toolBar"));
    for (A a : {A::ToolCut, A::ToolCopy, A::ToolPaste, A::ToolPrint, A::ToolStartStopLogging, A::ToolClearLog,
                A::ToolTrace, A::ToolReport, A::EraserIndicator, A::BlackPenIndicator, A::BluePenIndicator,
                A::RedPenIndicator, A::GreenPenIndicator})
        m_pToolBar->addAction(Action(a));
    // Only the eraser and black pen indicators get an "off" icon here; setPenIndicator later
    // switches each indicator between its on and off icon.
    Action(A::EraserIndicator)->setIcon(m_icons[IconEraserOff]);
    Action(A::BlackPenIndicator)->setIcon(m_icons[IconPenOff]);
    // The tool bar starts visible, so its View item starts checked.
    Action(A::ToolBar)->setChecked(true);
}

void CVXDiagWorkbench::CreateStatusBar()
{
    m_pStatusBar = new QStatusBar(m_pMainWindow);
    m_pStatusBar->setObjectName(QStringLiteral("statusBar"));
    m_pStatusBar->showMessage(tr("Ready"));
    Action(DiagAction::StatusBar)->setChecked(true);
}

void CVXDiagWorkbench::CreateCentralWidget()
{
    m_pCentralWidget = new QWidget(m_pMainWindow);
    m_pCentralWidget->setObjectName(QStringLiteral("centralWidget"));
    // No margins, so the panel and the log reach the window's edges.
    m_pCentralLayout = new QGridLayout(m_pCentralWidget);
    m_pCentralLayout->setContentsMargins(0, 0, 0, 0);
    m_pSettingWidget = new CVXSettingWidget(this, m_pCentralWidget);
    m_pCentralLayout->addWidget(m_pSettingWidget, 0, 0);
    // Rows 1-4 hold the controller pages, hidden until their View action
    // shows them; row 5 stays empty, row 6 is the message log.
    m_pCentralLayout->addWidget(m_pLogView, 6, 0);
    m_pLogView->setParent(m_pCentralWidget);
    SetControllerPage(ControllerPage::Glowbar, new CVXGlowbarWidget(this, m_pCentralWidget));
    SetControllerPage(ControllerPage::Vistrelbar, new CVXVistrelbarWidget(this, m_pCentralWidget));
    SetControllerPage(ControllerPage::QL770bar, new CVXQL770barWidget(this, m_pCentralWidget));
    SetControllerPage(ControllerPage::SeriesK, new CVXSeriesKWidget(this, m_pCentralWidget));
}

// Replaces whatever page held this slot, deleting the old one. A page goes into grid row 1 plus
// its enum value, so the enum's order decides the rows, and each page starts hidden. QPointer
// slots read as null once a page is deleted elsewhere.
void CVXDiagWorkbench::SetControllerPage(ControllerPage which, QWidget* page)
{
    QPointer<QWidget>& slot = m_pages[size_t(which)];
    delete slot.data();
    slot = page;
    // A null page just empties the slot.
    if (!page)
        return;
    page->setParent(m_pCentralWidget);
    m_pCentralLayout->addWidget(page, 1 + int(which), 0);
    page->hide();
}

// Null for an empty slot or a page already deleted, so callers must check the result.
QWidget* CVXDiagWorkbench::GetControllerPage(ControllerPage which) const
{
    return m_pages[size_t(which)];
}

// One table of action-to-slot pairs; menu items and their tool bar twins share slots, such as
// Print and ToolPrint both calling printLogFile.
void CVXDiagWorkbench::ConnectActions()
{
    using A = DiagAction;
    const struct
    {
        A action;
        void (CVXDiagWorkbench::*slot)();
    } wiring[] = {
        {A::SaveLogAs, &CVXDiagWorkbench::saveLogFileAs},
        {A::Print, &CVXDiagWorkbench::printLogFile},
        {A::PageSetup, &CVXDiagWorkbench::setupPrintPage},
        {A::Undo, &CVXDiagWorkbench::undoEdit},
        {A::ToolBar, &CVXDiagWorkbench::displayToolbar},
        {A::StatusBar, &CVXDiagWorkbench::displayStatusbar},
        {A::ControlPanelBar, &CVXDiagWorkbench::displayGlowbarWidget},
        {A::VistrelBar, &CVXDiagWorkbench::displayVistrelbarWidget},
        {A::QL770Bar, &CVXDiagWorkbench::displayQL770barWidget},
        {A::SeriesKSetup, &CVXDiagWorkbench::displaySeriesKWidget},
        {A::StopLogging, &CVXDiagWorkbench::stopLogging},
        {A::ShowVerbose, &CVXDiagWorkbench::showVerbose},
        {A::ShowProcessedData, &CVXDiagWorkbench::showProcessedData},
        {A::ShowRawData, &CVXDiagWorkbench::showRawData},
        {A::ShowXYData, &CVXDiagWorkbench::showXYData},
        {A::ShowDebug, &CVXDiagWorkbench::showDebug},
        {A::ShowSDK, &CVXDiagWorkbench::showSDK},
        {A::ShowFileInfo, &CVXDiagWorkbench::showFileInfo},
        {A::ClearLog, &CVXDiagWorkbench::clearLogFile},
        {A::StartService, &CVXDiagWorkbench::startVXService},
        {A::StopService, &CVXDiagWorkbench::stopVXService},
        {A::SaveReportAs, &CVXDiagWorkbench::saveAsReport},
        {A::ViewReport, &CVXDiagWorkbench::viewReport},
        {A::SendReport, &CVXDiagWorkbench::sendReport},
        {A::AdvancedDidirSettings, &CVXDiagWorkbench::launchAdvancedDidirSettingsDlg},
        {A::Trace, &CVXDiagWorkbench::launchTrace},
        {A::SendCommand, &CVXDiagWorkbench::launchSendCommandDlg},
        {A::PnPEnumerate, &CVXDiagWorkbench::enumeratePnP},
        {A::SwitchSettingTest, &CVXDiagWorkbench::testSwitchSetting},
        {A::Options, &CVXDiagWorkbench::launchOptionsDlg},
        {A::HelpTopic, &CVXDiagWorkbench::launchHelpHTML},
        {A::About, &CVXDiagWorkbench::launchAboutBox},
        {A::ToolPrint, &CVXDiagWorkbench::printLogFile},
        {A::ToolStartStopLogging, &CVXDiagWorkbench::stopLogging},
        {A::ToolClearLog, &CVXDiagWorkbench::clearLogFile},
        {A::ToolTrace, &CVXDiagWorkbench::launchTrace},
        {A::ToolReport, &CVXDiagWorkbench::viewReport},
    };
    for (const auto& w : wiring)
        connect(Action(w.action), &QAction::triggered, this, w.slot);
    connect(Action(A::Exit), &QAction::triggered, m_pMainWindow, &QMainWindow::close);
    // Cut, Copy and Paste act directly on the log view, whose read-only mode decides what actually
    // changes.
    for (A a : {A::Cut, A::ToolCut})
        connect(Action(a), &QAction::triggered, m_pLogView, &QTextEdit::cut);
    for (A a : {A::Copy, A::ToolCopy})
        connect(Action(a), &QAction::triggered, m_pLogView, &QTextEdit::copy);
    for (A a : {A::Paste, A::ToolPaste})
        connect(Action(a), &QAction::triggered, m_pLogView, &QTextEdit::paste);
    connect(m_pLogView, &QTextEdit::undoAvailable, Action(A::Undo), &QAction::setEnabled);
    // Cut and Copy, in the menu and on the tool bar, are enabled only while text is selected in
    // the log.
    for (A a : {A::Cut, A::Copy, A::ToolCut, A::ToolCopy})
        connect(m_pLogView, &QTextEdit::copyAvailable, Action(a), &QAction::setEnabled);
    // Closing the tool bar from its own toggle action updates View > ToolBar's check mark to the
    // same state.
    connect(m_pToolBar->toggleViewAction(), &QAction::triggered, Action(A::ToolBar), &QAction::setChecked);
    connect(m_pEventHandler.get(), &CVXSDK2AllHandlerImp::penStatusReceived, this,
            &CVXDiagWorkbench::setPenIndicator);

    // Hidden keyboard shortcuts, active while the main window has focus, that unlock controls
    // which are normally disabled.
    auto* dangerous =
        new QShortcut(QKeySequence(QString::fromLatin1(diag::kDangerousButtonsShortcut)), m_pMainWindow);
    dangerous->setObjectName(QStringLiteral("dangerousButtonsShortcut"));
    dangerous->setContext(Qt::WindowShortcut);
    connect(dangerous, &QShortcut::activated, this, &CVXDiagWorkbench::enableDangerousBtn);
    auto* all = new QShortcut(QKeySequence(QString::fromLatin1(diag::kAllDialogsShortcut)), m_pMainWindow);
    all->setObjectName(QStringLiteral("allDialogsShortcut"));
    all->setContext(Qt::WindowShortcut);
    connect(all, &QShortcut::activated, this, &CVXDiagWorkbench::enableAllDialogs);
}

// Ends the background search state; the list signal makes the board panel redraw without its
// searching notice.
void CVXDiagWorkbench::endSearch()
{
    if (!m_bSearching)
        return;
    m_bSearching = false;
    emit didirListChanged();
}

// Exactly one of Start Service and Stop Service is enabled at a time: Start while disconnected,
// Stop while connected.
void CVXDiagWorkbench::updateServiceActions(bool connected)
{
    Action(DiagAction::StartService)->setEnabled(!connected);
    Action(DiagAction::StopService)->setEnabled(connected);
}

// The connection state is read from the advanced facade on each call.
bool CVXDiagWorkbench::IsSDKConnected()
{
    return m_pAdvancedSDK->IsConnected();
}

QList<CVXDiagDidirProperty*> CVXDiagWorkbench::GetDidirPropertyList() const
{
    return m_pTracker->GetDidirPropertyList();
}

int CVXDiagWorkbench::GetLoggingMask() const
{
    return m_pLogging->Mask();
}

bool CVXDiagWorkbench::IsLoggingStopped() const
{
    return m_pLogging->IsStopped();
}

// The mask reaches the service only when connected; otherwise it is dropped, not queued. Called by
// the logging state and on window close.
void CVXDiagWorkbench::SetLoggingMask(int mask)
{
    if (IsSDKConnected())
        m_pDiagSDK->SetLoggingMask(mask);
}

// Logging ------------------------------------------------------------------

void CVXDiagWorkbench::showBit(DiagAction action, int bit)
{
    // Called after the action toggled, so its new check state decides whether the bit is set or
    // cleared.
    m_pLogging->SetBit(bit, Action(action)->isChecked());
}

void CVXDiagWorkbench::showVerbose()
{
    showBit(DiagAction::ShowVerbose, LoggingVerbose);
}

// While the control panel bar is checked, processed data cannot be switched off: unchecking Show
// Processed Data ends with EnsureProcessedData checking it again and keeping its bit set.
void CVXDiagWorkbench::showProcessedData()
{
    if (Action(DiagAction::ControlPanelBar)->isChecked())
        EnsureProcessedData();
    else
        showBit(DiagAction::ShowProcessedData, LoggingProcessedData);
}

void CVXDiagWorkbench::showRawData()
{
    showBit(DiagAction::ShowRawData, LoggingRawData);
}

void CVXDiagWorkbench::showXYData()
{
    showBit(DiagAction::ShowXYData, LoggingXyData);
}

void CVXDiagWorkbench::showDebug()
{
    showBit(DiagAction::ShowDebug, LoggingDebug);
}

void CVXDiagWorkbench::showSDK()
{
    showBit(DiagAction::ShowSDK, LoggingSdk);
}

void CVXDiagWorkbench::showFileInfo()
{
    showBit(DiagAction::ShowFileInfo, LoggingFileInfo);
}

// Returns at once when the item is already checked, so the bit is neither set nor sent twice.
void CVXDiagWorkbench::EnsureProcessedData()
{
    QAction* processed = Action(DiagAction::ShowProcessedData);
    if (processed->isChecked())
        return;
    processed->setChecked(true);
    m_pLogging->EnsureBit(LoggingProcessedData);
}

// The logging state flips first; the menu text and tool bar icon then show the action the next
// click will take.
void CVXDiagWorkbench::stopLogging()
{
    m_pLogging->Toggle();
    const bool stopped = m_pLogging->IsStopped();
    Action(DiagAction::StopLogging)->setText(stopped ? tr("Start Logging") : tr("Stop Logging"));
    Action(DiagAction::ToolStartStopLogging)->setIcon(m_icons[stopped ? IconStart : IconStop]);
}

// A zero mask only relabels the menu item. Otherwise items are checked for each set bit and never
// unchecked here; for example, a mask of LoggingVerbose | LoggingRawData checks only Show Verbose
// and Show Raw Data.
void CVXDiagWorkbench::UpdateLoggingActions()
{
    const int mask = m_pLogging->Mask();
    if (!mask)
    {
        Action(DiagAction::StopLogging)->setText(tr("Start Logging"));
        return;
    }
    Action(DiagAction::ToolStartStopLogging)->setChecked(false);
    Action(DiagAction::ToolStartStopLogging)->setIcon(m_icons[IconStop]);
    Action(DiagAction::StopLogging)->setText(tr("Stop Logging"));
    for (const auto& item : kShowItems)
        if (mask & item.bit)
            Action(item.action)->setChecked(true);
}

// Applies Options changes to the three optional Messages items, touching only those whose stored
// flag differs from the settings store.
void CVXDiagWorkbench::resetMessageMenu()
{
    bool debug = false, sdk = false, fileInfo = false;
    ReadMessageMenuSettings(&debug, &sdk, &fileInfo);
    const struct
    {
        bool now;
        bool* stored;
        DiagAction action;
        int bit;
    } items[] = {{debug, &m_bShowDebugItem, DiagAction::ShowDebug, LoggingDebug},
                 {sdk, &m_bShowSDKItem, DiagAction::ShowSDK, LoggingSdk},
                 {fileInfo, &m_bShowFileInfoItem, DiagAction::ShowFileInfo, LoggingFileInfo}};
    for (const auto& item : items)
    {
        if (item.now == *item.stored)
            continue;
        *item.stored = item.now;
        QAction* action = Action(item.action);
        if (item.now)
        {
            // Inserted before the separator so the item stays above Clear Log.
            m_pMessagesMenu->insertAction(m_pActions->MessagesSeparator(), action);
            continue;
        }
        // A removed item cannot be unchecked by the user any more, so its bit is cleared and sent
        // before it leaves the menu.
        if (action->isChecked())
            m_pLogging->ClearBitAndSend(item.bit);
        m_pMessagesMenu->removeAction(action);
    }
}

// Boards and connection -----------------------------------------------------

void CVXDiagWorkbench::CheckConnectionLost()
{
    m_pTracker->CheckConnectionLost();
}

void CVXDiagWorkbench::retrieveAllBoardsProperty()
{
    m_pTracker->RetrieveAllBoardsProperty();
}

void CVXDiagWorkbench::updateWorkbench()
{
    m_pTracker->UpdateConnection();
}

// The SDK hands back an array that this method converts and frees with delete[]; called by the
// main window's log follower on each poll.
QString CVXDiagWorkbench::GetServiceLogPath()
{
    wchar_t* path = nullptr;
    m_pDiagSDK->GetServiceLogFile(&path);
    const QString text = CVXDiagUtils::ToQString(path);
    delete[] path;
    return text;
}

// Runs on the GUI thread through the queued messageReceived connection.
void CVXDiagWorkbench::processMessage()
{
    if (m_pSDK)
        m_pSDK->ProcessMessages();
}

// The board tools are enabled only when connected with at least one listed board. Enumerate PnP
// also needs a non-USB connection, and Switch Setting Test needs a model number below
// kModelRawBlocks.
void CVXDiagWorkbench::UpdateDidirActions()
{
    using A = DiagAction;
    UpdateControllerBars();
    const bool boards = m_pTracker->IsConnected() && m_pTracker->GetListedBoards() > 0;
    Action(A::Trace)->setEnabled(boards);
    Action(A::SendCommand)->setEnabled(boards);
    Action(A::PnPEnumerate)->setEnabled(boards && !m_pDidirSettingsSDK->IsUSBConnection(m_nCurrentDidir));
    Action(A::SwitchSettingTest)
        ->setEnabled(boards && m_pDidirSettingsSDK->GetControllerModel(m_nCurrentDidir) < kModelRawBlocks);
}

// With no connection or no listed board every controller bar is hidden and disabled. Otherwise the
// control panel bar is enabled, the current board's kind enables its own bar, and the bars of the
// other kinds are hidden and disabled.
void CVXDiagWorkbench::UpdateControllerBars()
{
    using A = DiagAction;
    if (m_pTracker->GetListedBoards() == 0 || !m_pTracker->IsConnected())
    {
        HideAllBars();
        Action(A::ToolTrace)->setEnabled(false);
        return;
    }
    // Null when the page is gone or has another type, in which case the panel is left as it is.
    if (auto* panel = qobject_cast<CVXGlowbarWidget*>(GetControllerPage(ControllerPage::Glowbar)))
        panel->SetCurrentDidir(m_nCurrentDidir);
    Action(A::ToolTrace)->setEnabled(true);
    Action(A::ControlPanelBar)->setEnabled(true);
    if (m_pAdvancedSDK->IsVistrelController(m_nCurrentDidir))
    {
        Action(A::VistrelBar)->setEnabled(true);
        m_nCameraSystemType = m_pDidirSettingsSDK->GetCameraSystemType(m_nCurrentDidir);
        HideQL770bar();
        HideSeriesKWidget();
    }
    else if (m_pAdvancedSDK->IsQL770Controller(m_nCurrentDidir))
    {
        Action(A::QL770Bar)->setEnabled(true);
        HideVistrelbar();
        HideSeriesKWidget();
    }
    else if (m_pDidirSettingsSDK->IsSeriesKController(m_nCurrentDidir))
    {
        Action(A::SeriesKSetup)->setEnabled(true);
        HideQL770bar();
        HideVistrelbar();
    }
    else
    {
        HideVistrelbar();
        HideQL770bar();
        HideSeriesKWidget();
    }
}

// Pages and bars -------------------------------------------------------------

void CVXDiagWorkbench::showPage(ControllerPage page, bool show)
{
    // A missing page is ignored.
    if (QWidget* widget = m_pages[size_t(page)])
        widget->setVisible(show);
}

// Unchecks and hides the page only when it was shown, then disables its View item in every case.
void CVXDiagWorkbench::hideBar(DiagAction action, ControllerPage page)
{
    QAction* item = Action(action);
    if (item->isChecked())
    {
        showPage(page, false);
        item->setChecked(false);
    }
    item->setEnabled(false);
}

void CVXDiagWorkbench::HideGlowbar()
{
    hideBar(DiagAction::ControlPanelBar, ControllerPage::Glowbar);
}

void CVXDiagWorkbench::HideVistrelbar()
{
    hideBar(DiagAction::VistrelBar, ControllerPage::Vistrelbar);
}

void CVXDiagWorkbench::HideQL770bar()
{
    hideBar(DiagAction::QL770Bar, ControllerPage::QL770bar);
}

void CVXDiagWorkbench::HideSeriesKWidget()
{
    hideBar(DiagAction::SeriesKSetup, ControllerPage::SeriesK);
}

void CVXDiagWorkbench::HideAllBars()
{
    HideGlowbar();
    HideVistrelbar();
    HideQL770bar();
    HideSeriesKWidget();
}

void CVXDiagWorkbench::displayToolbar()
{
    m_pToolBar->setVisible(Action(DiagAction::ToolBar)->isChecked());
}

void CVXDiagWorkbench::displayStatusbar()
{
    m_pStatusBar->setVisible(Action(DiagAction::StatusBar)->isChecked());
}

// Showing the control panel turns on processed data logging, if it was off.
void CVXDiagWorkbench::displayGlowbarWidget()
{
    const bool show = Action(DiagAction::ControlPanelBar)->isChecked();
    showPage(ControllerPage::Glowbar, show);
    if (show)
        EnsureProcessedData();
}

// The warning appears each time the bar is checked; it has only an Ok button, so the page is
// always shown afterwards.
void CVXDiagWorkbench::displayVistrelbarWidget()
{
    if (!Action(DiagAction::VistrelBar)->isChecked())
    {
        showPage(ControllerPage::Vistrelbar, false);
        return;
    }
    QMessageBox::warning(m_pMainWindow, QStringLiteral("WARNING"),
                         QStringLiteral("Use of the Vistrel diagnostic tools could render your\nsystem "
                                        "inoperable.\n\nPlease contact Veltra Technical Support before "
                                        "you\n attempt to use the Vistrel diagnostic tools. \n\n"),
                         QMessageBox::Ok);
    showPage(ControllerPage::Vistrelbar, true);
}

void CVXDiagWorkbench::displayQL770barWidget()
{
    showPage(ControllerPage::QL770bar, Action(DiagAction::QL770Bar)->isChecked());
}

void CVXDiagWorkbench::displaySeriesKWidget()
{
    showPage(ControllerPage::SeriesK, Action(DiagAction::SeriesKSetup)->isChecked());
}

void CVXDiagWorkbench::enableDangerousBtn()
{
    // The camera page's "System Type" and "Enumeration" buttons (while
    // "Vistrel Bar" is checked) and the K-Series page's "Flash" button
    // (while "K-Series Setup" is checked).
    if (Action(DiagAction::VistrelBar)->isChecked())
        if (auto* page = qobject_cast<CVXVistrelbarWidget*>(GetControllerPage(ControllerPage::Vistrelbar)))
        {
            page->GetSystemTypeButton()->setEnabled(true);
            page->GetEnumerationButton()->setEnabled(true);
        }
    if (Action(DiagAction::SeriesKSetup)->isChecked())
        if (auto* page = qobject_cast<CVXSeriesKWidget*>(GetControllerPage(ControllerPage::SeriesK)))
            page->GetFlashButton()->setEnabled(true);
}

// Enables all four View page items whatever the board kind; the next UpdateControllerBars call
// disables them again as it sees fit.
void CVXDiagWorkbench::enableAllDialogs()
{
    using A = DiagAction;
    for (A a : {A::ControlPanelBar, A::VistrelBar, A::QL770Bar, A::SeriesKSetup})
        Action(a)->setEnabled(true);
}

// Tools 1-5 map to the indicators in order. The previous tool's indicator goes to its off icon
// (the eraser one for tool 1) and the new tool's to m_icons[tool - 1]; for example, from 2 to 4
// the black pen shows IconPenOff and the red pen m_icons[3]. A value outside 1-5 only turns the
// previous indicator off.
void CVXDiagWorkbench::setPenIndicator(int board)
{
    const int tool = m_pAdvancedSDK->GetPenIndicator(static_cast<unsigned char>(board));
    if (tool != m_nCurrentTool && m_nCurrentTool >= 1 && m_nCurrentTool <= 5)
        Action(kIndicators[m_nCurrentTool - 1])
            ->setIcon(m_icons[m_nCurrentTool == 1 ? IconEraserOff : IconPenOff]);
    if (tool >= 1 && tool <= 5)
        Action(kIndicators[tool - 1])->setIcon(m_icons[tool - 1]);
    m_nCurrentTool = tool;
}

// Log view -------------------------------------------------------------------

void CVXDiagWorkbench::saveLogFileAs()
{
    const QString name = QFileDialog::getSaveFileName(
        m_pMainWindow, tr("Save As"), tr("/usr/tmp/VeltraBoardserivce.log"), tr("VXDiag Files(*.log)"));
    if (name.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* window = qobject_cast<CVXDiagnosticsQt*>(m_pMainWindow);
    // The copy goes through the main window's log follower; any other main window type counts as a
    // failed copy.
    const bool copied = window && window->CopyServiceLog(name);
    QApplication::restoreOverrideCursor();
    // CopyServiceLog already warns about a missing log and returns true, so the user never gets
    // two messages.
    if (!copied)
        PlainMessage(QMessageBox::Warning, m_pMainWindow, tr("Application"),
                     tr("Cannot save log file as %1. ").arg(name));
}

void CVXDiagWorkbench::setupPrintPage()
{
    QPrinter printer(QPrinter::ScreenResolution);
    QPageSetupDialog dialog(&printer, m_pMainWindow);
    dialog.setObjectName(QStringLiteral("pageSetupDialog"));
    dialog.exec();
}

void CVXDiagWorkbench::printLogFile()
{
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintDialog dialog(&printer, m_pMainWindow);
    dialog.setObjectName(QStringLiteral("printDialog"));
    dialog.setWindowTitle(tr("Print Document"));
    // Prints the whole log document, not only a selection.
    if (dialog.exec() == QDialog::Accepted)
        m_pLogView->document()->print(&printer);
}

// Clears the service's message log first and then the view, so the view starts empty along with
// the service's log.
void CVXDiagWorkbench::clearLogFile()
{
    m_pDiagSDK->ClearMessageLog();
    m_pLogView->clear();
}

void CVXDiagWorkbench::undoEdit()
{
    if (m_pLogView->document()->isUndoAvailable())
        m_pLogView->undo();
}

// Service and reports --------------------------------------------------------

void CVXDiagWorkbench::startVXService()
{
    // The service is started only when this check succeeds.
    if (LaunchWarnings::ToolIsThere(m_pMainWindow, kServiceProgram))
        m_launcher.StartService();
}

void CVXDiagWorkbench::stopVXService()
{
    // A second attempt when the first found nothing to end.
    if (!m_pDiagUtils->KillProgram(CAtlString(kServiceProgram)))
        m_pDiagUtils->KillProgram(CAtlString(kServiceProgram));
}

void CVXDiagWorkbench::saveAsReport()
{
    // Proposed in the user's own home folder, which the user can write.
    const QString name = QFileDialog::getSaveFileName(
        m_pMainWindow, tr("Save As"), QDir::homePath() + QStringLiteral("/ReportLog.html"), tr("*.html"));
    if (name.isEmpty())
        return;
    // View and Send use the path only once a report was written there.
    if (CDiagnosticsReport::GetInstance()->SaveReport(CAtlString(name), REPORT_ALL))
        m_strReportPath = name;
}

void CVXDiagWorkbench::viewReport()
{
    // The busy cursor stays up for the whole call, while NormalCursorWhileAsking switches it off
    // over any question the report asks.
    BusyCursor busy;
    CDiagnosticsReport::GetInstance()->ViewReport(CAtlString(m_strReportPath), REPORT_ALL);
}

// Only the platform report knows an archive path; with any other report, or an empty path, nothing
// is said after a failed send.
void CVXDiagWorkbench::sendReport()
{
    CDiagnosticsReport* report = CDiagnosticsReport::GetInstance();
    const QString bin = QString(report->GetDidirDirectory()) + QStringLiteral("/bin");
    // The archive the send step builds: when the send ends without mailing
    // after it was (re)written, the user learns where it was left.
    auto* platform = dynamic_cast<CDiagnosticsReportLinux*>(report);
    const QString archive = platform ? platform->ArchivePath() : QString();
    const QFileInfo before(archive);
    // An archive that does not exist yet gives an invalid time, which differs from any real time
    // read afterwards, so a newly created archive also counts as written.
    const QDateTime writtenBefore = before.exists() ? before.lastModified() : QDateTime();
    bool sent = false;
    {
        BusyCursor busy;
        sent = report->SendReport(CAtlString(bin), CAtlString(m_strReportPath), REPORT_ALL);
    }
    if (sent || archive.isEmpty())
        return;
    const QFileInfo after(archive);
    // Reports only an archive that exists and whose modification time changed during this send, so
    // an old archive left from an earlier send is not mentioned.
    if (after.exists() && after.lastModified() != writtenBefore)
        QMessageBox::information(
            m_pMainWindow, tr("VXDiagnostics"),
            tr("The diagnostics report was not mailed.\nIts archive was left at %1.").arg(archive),
            QMessageBox::Ok);
}

// Dialogs and tools ------------------------------------------------------------

void CVXDiagWorkbench::launchOptionsDlg()
{
    (new COptionsDlg(this, m_pMainWindow))->exec();
}

void CVXDiagWorkbench::launchAdvancedDidirSettingsDlg()
{
    (new CAdvancedDidirSettingsDlg(this, m_pMainWindow))->exec();
}

void CVXDiagWorkbench::launchSendCommandDlg()
{
    // Ok is the default button; Cancel, or closing the box, leaves without opening the dialog.
    const QMessageBox::StandardButton answer = QMessageBox::warning(
        m_pMainWindow, tr("VXDiagnostics"),
        tr("WARNING\n\nUse of this function could render your system inoperable.\n\nPlease contact Veltra "
           "Technical Support at %1 before you attempt to send commands.\n\n")
            .arg(QLatin1String(diag::kSupportPhone)),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer != QMessageBox::Ok)
        return;
    // Modeless; the workbench keeps no pointer to it.
    auto* sender = new CCmdSendDlg(this, m_pMainWindow);
    sender->setModal(false);
    sender->show();
}

void CVXDiagWorkbench::enumeratePnP()
{
    // Acts on the board selected at the time of the click.
    m_pDidirSettingsSDK->EnumeratePnP(m_nCurrentDidir);
}

void CVXDiagWorkbench::testSwitchSetting()
{
    // Acts on the board selected at the time of the click.
    m_pDidirSettingsSDK->TestSwitchSetting(m_nCurrentDidir);
}

void CVXDiagWorkbench::launchHelpHTML()
{
    LaunchWarnings::OpenHelp(m_pMainWindow);
}

void CVXDiagWorkbench::launchAboutBox()
{
    CAboutBoxDialog::execAboutBox(
        m_pMainWindow, tr("About Veltra Didir Diagnostics Application"), tr("VXDiagnostics"),
        tr("Use this program to test the functionality of connected Veltra Didir interactive whiteboards."));
}

void CVXDiagWorkbench::launchTrace()
{
    // No parent: the window deletes itself on close and ends the trace then.
    CVXDiagTrace* trace = new CVXDiagTrace(this);
    trace->ShowFullScreen(); // on the screen holding the board's point, covering it
}

} // namespace vxdiag
