// The wizard's self-update check and the hand-over of the command line
// across the restart the update program makes ("-justupdated" reads it
// back). Only an installer fetched over https whose SHA-256 digest matches
// the remote description is started (RunSelfUpdate); anything else shows
// message 11 and the wizard goes on. The stored arguments never hold the
// proxy password: "-password" and its value are left out.
#include "installer/core/Configuration.h"
#include "installer/core/GalleryDownloader.h"
#include "installer/core/Output.h"
#include "installer/core/WorkFlow.h"
#include "platform/files/Registry.h"

#include <QProcess>

namespace quorvane
{

namespace
{

const wchar_t kRestartKey[] = L"Software\\Veltra Technologies Inc.\\Quorvane\\Temp";
const wchar_t kRootIdentifier[] = L"com.veltrasoft.Registry";

bool IsPasswordOption(const QString& argument)
{
    QString name = argument;
    while (name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('\\')))
        name.remove(0, 1);
    return name == QLatin1String("password") || name.startsWith(QLatin1String("password:"));
}

} // namespace

bool CWorkFlow::SaveRestartArguments(const QStringList& arguments)
{
    QStringList kept;
    for (int i = 0; i < arguments.size(); ++i)
    {
        if (IsPasswordOption(arguments[i]))
        {
            if (!arguments[i].contains(QLatin1Char(':')))
                ++i; // its value
            continue;
        }
        kept << arguments[i];
    }
    RegistryDeleteKey(RegistryRootUser, kRestartKey, kRootIdentifier);
    if (RegistryWriteInteger(RegistryRootUser, kRestartKey, L"count", kept.size(), kRootIdentifier) !=
        RegistryStatusOK)
        return false;
    bool ok = true;
    for (int i = 0; i < kept.size(); ++i)
        ok = RegistryWriteString(RegistryRootUser, kRestartKey, CAtlString(QString::number(i)),
                                 CAtlString(kept[i]), kRootIdentifier) == RegistryStatusOK &&
             ok;
    return ok;
}

bool CWorkFlow::LoadRestartArguments(QStringList& arguments)
{
    int status = 0;
    const int count =
        RegistryReadInteger(RegistryRootUser, kRestartKey, L"count", 0, status, kRootIdentifier);
    bool ok = true;
    if (status == RegistryStatusOK)
    {
        for (int i = 0; i < count; ++i)
        {
            int itemStatus = 0;
            const CAtlString text =
                RegistryReadString(RegistryRootUser, kRestartKey, CAtlString(QString::number(i)),
                                   CAtlString(), itemStatus, kRootIdentifier);
            ok = itemStatus == RegistryStatusOK && ok;
            arguments << QString(text);
        }
    }
    RegistryDeleteKey(RegistryRootUser, kRestartKey, kRootIdentifier);
    return ok;
}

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
