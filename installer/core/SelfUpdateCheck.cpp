// The wizard's self-update check. Only an installer fetched over https
// whose SHA-256 digest matches the remote description is started
// (RunSelfUpdate); anything else shows message 11 and the wizard goes on.
// The command line is stored for the restart (RestartArguments.cpp).
#include "installer/core/Configuration.h"
#include "installer/core/GalleryDownloader.h"
#include "installer/core/Output.h"
#include "installer/core/WorkFlow.h"

#include <QProcess>

namespace quorvane
{

bool CWorkFlow::CheckForSelfUpdate(CWorkFlowContext context, SelfUpdateUi ui,
                                   const CAtlString& localDescription)
{
    CSelfUpdate update(L"Quorvane.xml");
    if (!localDescription.IsEmpty())
        update.m_strLocalPath = localDescription;
    update.m_pDownloader = context.m_downloader;
    const auto warn = []() { Output::ShowMessage(kMsgCouldNotDownloadUpdate, true); };
    if (!ui.warnDownloadFailed)
        ui.warnDownloadFailed = warn;
    if (!ui.offerWebPage)
        ui.offerWebPage = [warn](const CAtlString&) { warn(); };
    const auto start = ui.startDetached;
    const QStringList arguments = context.m_context.GetArguments();
    ui.startDetached = [start, arguments](const QString& program, const QStringList& programArguments)
    {
        SaveRestartArguments(arguments);
        return start ? start(program, programArguments) : QProcess::startDetached(program, programArguments);
    };
    return RunSelfUpdate(update, ui) == SelfUpdateResult::Started;
}

} // namespace quorvane
