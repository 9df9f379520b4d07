#include "diagnostics/ui/DiagWorkbench.h"

#include "diagnostics/core/DiagUtils.h"
#include "diagnostics/core/DiagnosticsReport.h"
#include "diagnostics/core/DidirTracker.h"
#include "diagnostics/core/LoggingState.h"
#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/ui/about/AboutBoxDialog.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKAdvanced.h"
#include "didir/client/VXSDKDiagnostics.h"
#include "didir/client/VXSDKTest.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>

namespace
{

ReportFrontEnd WidgetFrontEnd()
{
    ReportFrontEnd frontEnd;
    frontEnd.ask = [](const QString& title, const QString& question, QString* answer)
    {
        bool ok = false;
        *answer = QInputDialog::getText(QApplication::activeWindow(), title, question, QLineEdit::Normal,
                                        QString(), &ok);
        return ok;
    };
    frontEnd.information = [](const QString& title, const QString& text)
    { QMessageBox::information(QApplication::activeWindow(), title, text, QMessageBox::Ok); };
    frontEnd.warning = [](const QString& title, const QString& text)
    { QMessageBox::warning(QApplication::activeWindow(), title, text, QMessageBox::Ok); };
    return frontEnd;
}

} // namespace

CVXDiagWorkbench::CVXDiagWorkbench(QMainWindow* mainWindow) : QObject(mainWindow), m_pMainWindow(mainWindow)
{
    m_pSDK.reset(new CVXSDK2(false));
    m_pAdvancedSDK.reset(new CVXSDK2Advanced(m_pSDK.get()));
    m_pDidirSettingsSDK.reset(new CVXSDK2DidirSettings(m_pSDK.get()));
    m_pDiagSDK.reset(new CVXSDK2Diag(m_pSDK.get()));
    m_pTestSDK.reset(new CVXSDK2Test(m_pSDK.get()));
    m_pEventHandler.reset(new CVXSDK2AllHandlerImp([this] { return m_nCurrentDidir; }));
    m_pSDK->SetEventHandler(m_pEventHandler.get());
    m_pAdvancedSDK->SetEventHandler(m_pEventHandler.get());
    m_pDidirSettingsSDK->SetEventHandler(m_pEventHandler.get());
    m_pDiagSDK->SetEventHandler(m_pEventHandler.get());
    m_pTestSDK->SetEventHandler(m_pEventHandler.get());
    m_pSource.reset(new CSdkDidirSource(m_pSDK.get(), m_pAdvancedSDK.get(), m_pDidirSettingsSDK.get()));
    m_pTracker.reset(new CDidirTracker(m_pSource.get()));
    m_pDiagUtils.reset(new CVXDiagUtils);
    m_pLogging.reset(new CLoggingState([this](int mask) { SetLoggingMask(mask); }));
    connect(m_pTracker.get(), &CDidirTracker::didirListChanged, this, &CVXDiagWorkbench::didirListChanged);
    connect(m_pTracker.get(), &CDidirTracker::didirStatusChanged, this,
            &CVXDiagWorkbench::didirStatusChanged);
    connect(m_pTracker.get(), &CDidirTracker::connectionChanged, this,
            [this](bool connected)
            {
                updateServiceActions(connected);
                if (connected)
                {
                    m_pLogging->Connected(m_pDiagSDK->GetLoggingMask());
                    UpdateLoggingActions();
                }
            });
    connect(m_pEventHandler.get(), &CVXSDK2AllHandlerImp::didirStatusChanged, this,
            &CVXDiagWorkbench::updateWorkbench, Qt::QueuedConnection);
    connect(m_pEventHandler.get(), &CVXSDK2AllHandlerImp::messageReceived, this,
            &CVXDiagWorkbench::processMessage, Qt::QueuedConnection);
    CDiagnosticsReport::GetInstance()->SetFrontEnd(WidgetFrontEnd());
    createUserInterface();
}

CVXDiagWorkbench::~CVXDiagWorkbench()
{
    // The client must not call into the bridge once it is gone.
    m_pSDK->SetEventHandler(nullptr);
    m_pAdvancedSDK->SetEventHandler(nullptr);
    m_pDidirSettingsSDK->SetEventHandler(nullptr);
    m_pDiagSDK->SetEventHandler(nullptr);
    m_pTestSDK->SetEventHandler(nullptr);
    m_pDiagUtils.reset();
    m_pLogging.reset();
    m_pEventHandler.reset();
    m_pAdvancedSDK.reset();
    m_pDidirSettingsSDK.reset();
    m_pDiagSDK.reset();
    m_pTestSDK.reset();
    CDiagnosticsReport::ReleaseInstance();
    m_pTracker.reset();
    m_pSource.reset();
    m_pSDK.reset();
}

QAction* CVXDiagWorkbench::addAction(const char* objectName, const QString& caption, const QString& tip,
                                     const char* slot)
{
    auto* action = new QAction(caption, m_pMainWindow);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setStatusTip(tip);
    if (slot)
        connect(action, SIGNAL(triggered()), this, slot);
    return action;
}

QAction* CVXDiagWorkbench::FindAction(const QString& objectName) const
{
    return m_pMainWindow->findChild<QAction*>(objectName);
}

void CVXDiagWorkbench::createUserInterface()
{
    m_pMenuBar = new QMenuBar(m_pMainWindow);
    m_pToolBar = new QToolBar(tr("ToolBar"), m_pMainWindow);
    m_pToolBar->setObjectName(QStringLiteral("toolBar"));
    m_pStatusBar = new QStatusBar(m_pMainWindow);
    m_pStatusBar->showMessage(tr("Ready"));
    m_pLogView = new QTextEdit(m_pMainWindow);
    m_pLogView->setObjectName(QStringLiteral("logView"));

    QMenu* file = m_pMenuBar->addMenu(tr("&File"));
    file->addAction(addAction("saveLogAction", tr("Save as..."),
                              tr("Save the active document with a new name"), SLOT(saveLogFileAs())));
    file->addSeparator();
    QAction* exit = addAction("exitAction", tr("Exit"), tr("Quit the application"), nullptr);
    connect(exit, &QAction::triggered, m_pMainWindow, &QMainWindow::close);
    file->addAction(exit);

    QMenu* messages = m_pMenuBar->addMenu(tr("Messages"));
    messages->addAction(addAction("stopLoggingAction", tr("Stop Logging"),
                                  tr("Starts/stops logging messages"), SLOT(stopLogging())));
    messages->addSeparator();
    const struct
    {
        const char* name;
        const char* caption;
        const char* tip;
        const char* slot;
    } shows[] = {
        {"showVerboseAction", QT_TR_NOOP("Show Verbose"), QT_TR_NOOP("Show verbose messages"),
         SLOT(showVerbose())},
        {"showProcessedDataAction", QT_TR_NOOP("Show Processed Data"),
         QT_TR_NOOP("Show processed data messages"), SLOT(showProcessedData())},
        {"showRawDataAction", QT_TR_NOOP("Show Raw Data"), QT_TR_NOOP("Show raw data messages"),
         SLOT(showRawData())},
        {"showXYDataAction", QT_TR_NOOP("Show XY Data"), QT_TR_NOOP("Show XY data messages"),
         SLOT(showXYData())},
    };
    for (const auto& show : shows)
    {
        QAction* action = addAction(show.name, tr(show.caption), tr(show.tip), show.slot);
        action->setCheckable(true);
        messages->addAction(action);
    }
    messages->addSeparator();
    QAction* clear =
        addAction("clearLogAction", tr("Clear Log"), tr("Clears the message log"), SLOT(clearLogFile()));
    messages->addAction(clear);

    QMenu* service = m_pMenuBar->addMenu(tr("&Service"));
    service->addAction(
        addAction("startAction", tr("Start"), tr("Start Veltra Didir Service"), SLOT(startVXService())));
    service->addAction(
        addAction("stopAction", tr("Stop"), tr("Stop Veltra Didir Service"), SLOT(stopVXService())));

    QMenu* local = m_pMenuBar->addMenu(tr("Report"))->addMenu(tr("Local"));
    local->addAction(addAction("saveReportAction", tr("Save As..."),
                               tr("Save the current report with a new name"), SLOT(saveAsReport())));
    QAction* view = addAction("viewReportAction", tr("View..."),
                              tr("View the active report with default brower"), SLOT(viewReport()));
    local->addAction(view);
    local->addAction(addAction("sendReportAction", tr("Send..."),
                               tr("Send the active report with default Mail tool"), SLOT(sendReport())));

    QMenu* help = m_pMenuBar->addMenu(tr("Help"));
    help->addAction(addAction("helpAction", tr("Help Topic"),
                              tr("Launch the help web page with default brower"), SLOT(launchHelpHTML())));
    help->addAction(addAction("aboutAction", tr("About VXDiagnostics..."),
                              tr("Display program information, version number and copyright"),
                              SLOT(launchAboutBox())));

    QAction* clearTool =
        addAction("clearLogTool", tr("Clear Log (Del)"), tr("Clears the message log"), SLOT(clearLogFile()));
    clearTool->setIcon(QIcon(QStringLiteral(":/imgs/clear.png")));
    QAction* reportTool = addAction("reportTool", tr("Report"),
                                    tr("View the active report with default brower"), SLOT(viewReport()));
    reportTool->setIcon(QIcon(QStringLiteral(":/imgs/report.png")));
    m_pToolBar->addAction(clearTool);
    m_pToolBar->addAction(reportTool);

    const bool connected = IsSDKConnected();
    m_pTracker->SetConnected(connected);
    updateServiceActions(connected);
}

void CVXDiagWorkbench::updateServiceActions(bool connected)
{
    FindAction(QStringLiteral("startAction"))->setEnabled(!connected);
    FindAction(QStringLiteral("stopAction"))->setEnabled(connected);
}

bool CVXDiagWorkbench::IsSDKConnected()
{
    return m_pAdvancedSDK->IsConnected();
}

int CVXDiagWorkbench::GetLoggingMask() const
{
    return m_pLogging->Mask();
}

void CVXDiagWorkbench::showBit(const char* actionName, int bit)
{
    m_pLogging->SetBit(bit, FindAction(QString::fromLatin1(actionName))->isChecked());
}

void CVXDiagWorkbench::showVerbose()
{
    showBit("showVerboseAction", LoggingVerbose);
}

void CVXDiagWorkbench::showProcessedData()
{
    showBit("showProcessedDataAction", LoggingProcessedData);
}

void CVXDiagWorkbench::showRawData()
{
    showBit("showRawDataAction", LoggingRawData);
}

void CVXDiagWorkbench::showXYData()
{
    showBit("showXYDataAction", LoggingXyData);
}

void CVXDiagWorkbench::stopLogging()
{
    m_pLogging->Toggle();
    FindAction(QStringLiteral("stopLoggingAction"))
        ->setText(m_pLogging->IsStopped() ? tr("Start Logging") : tr("Stop Logging"));
}

void CVXDiagWorkbench::UpdateLoggingActions()
{
    const int mask = m_pLogging->Mask();
    FindAction(QStringLiteral("stopLoggingAction"))->setText(mask ? tr("Stop Logging") : tr("Start Logging"));
    if (!mask)
        return;
    const struct
    {
        const char* name;
        int bit;
    } shows[] = {{"showVerboseAction", LoggingVerbose},
                 {"showProcessedDataAction", LoggingProcessedData},
                 {"showRawDataAction", LoggingRawData},
                 {"showXYDataAction", LoggingXyData}};
    for (const auto& show : shows)
        if (mask & show.bit)
            FindAction(QString::fromLatin1(show.name))->setChecked(true);
}

void CVXDiagWorkbench::SetLoggingMask(int mask)
{
    if (IsSDKConnected())
        m_pDiagSDK->SetLoggingMask(mask);
}

void CVXDiagWorkbench::CheckConnectionLost()
{
    m_pTracker->CheckConnectionLost();
}

QString CVXDiagWorkbench::GetServiceLogPath()
{
    wchar_t* path = nullptr;
    m_pDiagSDK->GetServiceLogFile(&path);
    const QString text = CVXDiagUtils::ToQString(path);
    delete[] path;
    return text;
}

void CVXDiagWorkbench::processMessage()
{
    if (m_pSDK)
        m_pSDK->ProcessMessages();
}

void CVXDiagWorkbench::updateWorkbench()
{
    m_pTracker->UpdateConnection();
}

void CVXDiagWorkbench::saveLogFileAs()
{
    const QString name = QFileDialog::getSaveFileName(
        m_pMainWindow, tr("Save As"), tr("/usr/tmp/VeltraBoardserivce.log"), tr("VXDiag Files(*.log)"));
    if (name.isEmpty())
        return;
    const QString log = GetServiceLogPath();
    if (log.isEmpty() || !QFile::exists(log))
    {
        QMessageBox::warning(m_pMainWindow, tr("Application"), tr("The original log file doesn't exist."),
                             QMessageBox::Ok);
        return;
    }
    QFile::remove(name);
    if (!QFile::copy(log, name))
        QMessageBox::warning(m_pMainWindow, tr("Application"), tr("Cannot save log file as %1. ").arg(name),
                             QMessageBox::Ok);
}

void CVXDiagWorkbench::clearLogFile()
{
    m_pDiagSDK->ClearMessageLog();
    m_pLogView->clear();
}

void CVXDiagWorkbench::startVXService()
{
    m_launcher.StartService();
}

void CVXDiagWorkbench::stopVXService()
{
    m_pDiagUtils->KillProgram(CAtlString(kServiceProgram));
}

void CVXDiagWorkbench::saveAsReport()
{
    const QString name =
        QFileDialog::getSaveFileName(m_pMainWindow, tr("Save As"), tr("/home/ReportLog.html"), tr("*.html"));
    if (name.isEmpty())
        return;
    m_strReportPath = name;
    CDiagnosticsReport::GetInstance()->SaveReport(CAtlString(m_strReportPath), REPORT_ALL);
}

void CVXDiagWorkbench::viewReport()
{
    CDiagnosticsReport::GetInstance()->ViewReport(CAtlString(m_strReportPath), REPORT_ALL);
}

void CVXDiagWorkbench::sendReport()
{
    CDiagnosticsReport* report = CDiagnosticsReport::GetInstance();
    const QString bin = QString(report->GetDidirDirectory()) + QStringLiteral("/bin");
    report->SendReport(CAtlString(bin), CAtlString(m_strReportPath), REPORT_ALL);
}

void CVXDiagWorkbench::launchHelpHTML()
{
    CVXDiagUtils::LaunchHelp();
}

void CVXDiagWorkbench::launchAboutBox()
{
    CAboutBoxDialog::execAboutBox(
        m_pMainWindow, tr("About Veltra Didir Diagnostics Application"), tr("VXDiagnostics"),
        tr("Use this program to test the functionality of connected Veltra Didir interactive whiteboards."));
}
