#include "diagnostics/ui/DiagMainWindow.h"

#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/core/ServiceLogFollower.h"
#include "diagnostics/ui/DiagWorkbench.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

// Q_INIT_RESOURCE declares the initialiser where it is used: outside the
// program namespace, where the resource compiler defines it.
static void InitDiagnosticsResources()
{
    Q_INIT_RESOURCE(diagnostics); // the resources live in a static library
}

namespace vxdiag
{

namespace
{
const char kPositionKey[] = "VXDiagnostics/Settings/Position";
const char kSizeKey[] = "VXDiagnostics/Settings/Size";

// The log's text goes in as plain text, one new paragraph per read, at the
// end whatever the user's cursor or selection: markup in a service's line is
// shown as written and never makes the view load anything.
void showChunk(QTextEdit* view, const CServiceLogFollower::Chunk& chunk)
{
    if (chunk.clear)
        view->clear();
    if (chunk.text.isEmpty())
        return;
    QTextDocument* document = view->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    if (!document->isEmpty())
        end.insertBlock();
    end.insertText(chunk.text);
    end.endEditBlock();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}
} // namespace

QString CVXDiagnosticsQt::SettingsFile()
{
    return diag::SettingsFile();
}

CVXDiagnosticsQt::CVXDiagnosticsQt()
{
    InitDiagnosticsResources();
    setObjectName(QStringLiteral("diagnosticsMainWindow"));
    setWindowIcon(QIcon(QStringLiteral(":/imgs/Diagnostics.png")));
    setWindowTitle(tr("Veltra Didir Diagnostics"));
    m_pWorkbench = new CVXDiagWorkbench(this);
    setMenuBar(m_pWorkbench->GetMenuBar());
    addToolBar(m_pWorkbench->GetToolBar());
    setStatusBar(m_pWorkbench->GetStatusBar());
    setCentralWidget(m_pWorkbench->GetCentralWidget());

    CVXDiagWorkbench* workbench = m_pWorkbench;
    m_follower.reset(new CServiceLogFollower([workbench] { return workbench->GetServiceLogPath(); },
                                             [workbench] { return workbench->IsSDKConnected(); }));
    // The view keeps the newest lines only, so a window left open all day
    // stays bounded.
    m_pWorkbench->GetLogView()->document()->setMaximumBlockCount(kLogViewMaxLines);
    showChunk(m_pWorkbench->GetLogView(), m_follower->Start());

    m_pRefreshTimer = new QTimer(this);
    connect(m_pRefreshTimer, &QTimer::timeout, this, &CVXDiagnosticsQt::updateVXDiag);
    m_pRefreshTimer->start(500);
    m_pConnectionTimer = new QTimer(this);
    connect(m_pConnectionTimer, &QTimer::timeout, this, &CVXDiagnosticsQt::checkForSDKConnection);
    m_pConnectionTimer->start(200);

    QSettings settings(SettingsFile(), QSettings::IniFormat);
    const QPoint position = settings.value(QLatin1String(kPositionKey), QPoint(0, 0)).toPoint();
    const QSize size = settings.value(QLatin1String(kSizeKey), QSize(980, 600)).toSize();
    setMinimumSize(160, 100);
    resize(size);
    move(position);
}

CVXDiagnosticsQt::~CVXDiagnosticsQt()
{
    m_pRefreshTimer->stop();
    delete m_pWorkbench;
}

void CVXDiagnosticsQt::updateVXDiag()
{
    showChunk(m_pWorkbench->GetLogView(), m_follower->Poll());
    m_pWorkbench->CheckConnectionLost();
}

bool CVXDiagnosticsQt::CopyServiceLog(const QString& target)
{
    switch (m_follower->CopyLog(target))
    {
    case CServiceLogFollower::CopyResult::Copied:
        return true;
    case CServiceLogFollower::CopyResult::LogMissing:
        QMessageBox::warning(this, tr("Application"), tr("The original log file doesn't exist."),
                             QMessageBox::Ok);
        return true; // the caller shows no second message
    case CServiceLogFollower::CopyResult::NoLogKnown:
    case CServiceLogFollower::CopyResult::Failed:
        break;
    }
    return false;
}

void CVXDiagnosticsQt::checkForSDKConnection()
{
    m_pConnectionTimer->stop();
}

void CVXDiagnosticsQt::closeEvent(QCloseEvent* event)
{
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(QLatin1String(kPositionKey), pos());
    settings.setValue(QLatin1String(kSizeKey), size());
    settings.sync();
    if (m_pWorkbench->GetLoggingMask() != 1 &&
        QMessageBox::warning(this, tr("VXDiagnostics"),
                             tr("Would you like all FLAG settings set back to normal?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
        m_pWorkbench->SetLoggingMask(1);
    event->accept();
}

} // namespace vxdiag
