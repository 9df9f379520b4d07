#include "diagnostics/ui/DiagMainWindow.h"

#include "diagnostics/core/ProgramSettings.h"
#include "diagnostics/core/ServiceLogFollower.h"
#include "diagnostics/ui/DiagWorkbench.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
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
// The log's text goes in as plain text, one new paragraph per read, at the
// end whatever the user's cursor or selection: markup in a service's line is
// shown as written and never makes the view load anything. What one read
// adds is bounded by the follower (1 MB, lines of at most 4 KiB), what the
// view keeps by its line and character bounds.
void showChunk(QTextEdit* view, const CServiceLogFollower::Chunk& chunk)
{
    if (chunk.clear)
        view->clear();
    if (chunk.text.isEmpty())
        return;
    QTextDocument* document = view->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        end.insertBlock();
    end.insertText(chunk.text);
    // The oldest whole lines go once the text is past its bound.
    const int excess = document->characterCount() - CVXDiagnosticsQt::kLogViewMaxChars;
    if (excess > 0)
    {
        const QTextBlock last = document->findBlock(excess);
        QTextCursor oldest(document);
        oldest.setPosition(qMin(last.position() + last.length(), document->characterCount() - 1),
                           QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}
} // namespace

QString CVXDiagnosticsQt::SettingsFile()
{
    return CDiagProgramSettings::File();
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
    // stays bounded (Qt keeps no undo history for such a document).
    m_pWorkbench->GetLogView()->document()->setMaximumBlockCount(kLogViewMaxLines);
    // Pasted or dropped text goes in as plain text too.
    m_pWorkbench->GetLogView()->setAcceptRichText(false);
    showChunk(m_pWorkbench->GetLogView(), m_follower->Start());

    m_pRefreshTimer = new QTimer(this);
    m_pRefreshTimer->setObjectName(QStringLiteral("refreshTimer"));
    connect(m_pRefreshTimer, &QTimer::timeout, this, &CVXDiagnosticsQt::updateVXDiag);
    m_pRefreshTimer->start(500);
    m_pConnectionTimer = new QTimer(this);
    connect(m_pConnectionTimer, &QTimer::timeout, this, &CVXDiagnosticsQt::checkForSDKConnection);
    m_pConnectionTimer->start(200);

    const WindowPlace place = CDiagProgramSettings::ReadWindowPlace();
    setMinimumSize(160, 100);
    resize(place.size);
    move(place.position);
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
    CDiagProgramSettings::WriteWindowPlace(WindowPlace{pos(), size()});
    if (m_pWorkbench->GetLoggingMask() != 1 &&
        QMessageBox::warning(this, tr("VXDiagnostics"),
                             tr("Would you like all FLAG settings set back to normal?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
        m_pWorkbench->SetLoggingMask(1);
    event->accept();
}

} // namespace vxdiag
