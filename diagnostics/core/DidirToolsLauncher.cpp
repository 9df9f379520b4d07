/*
 * Finds the tools folder and starts programs from it as detached processes, passing the argument
 * text split at blanks. The folder comes from the machine-wide installation record, then the own
 * program folder, then a fixed default. Each tool-table method goes through LaunchTool, which
 * joins the folder and the program name and hands the path to StartProgram. StartProgram skips the
 * start when the path already shows in a command line of the user's processes. The only state kept
 * is the key path set at construction.
 */
#include "diagnostics/core/DidirToolsLauncher.h"

#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/core/ProcessTable.h"
#include "ipc/IPCAppNumbers.h"
#include "platform/app/DesktopHelpers.h"
#include "platform/files/InstallInformation.h"
#include "platform/files/Registry.h"

#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace vxdiag
{

CDidirToolsLauncher::CDidirToolsLauncher() : m_keyPath(kInstallInformationKey) {}

CDidirToolsLauncher::~CDidirToolsLauncher() = default;

CAtlString CDidirToolsLauncher::GetToolsFolder()
{
    int status = 0;
    // The status is not consulted, so a missing value and a failed read both fall through to the
    // fallbacks.
    QString folder = RegistryReadString(diag::SettingsStore(), RegistryRootMachine, m_keyPath,
                                        CAtlString(kInstallInfoDidirDirectory), CAtlString(), status,
                                        CAtlString(kVeltraRegistryRootIdentifier));
    // Only a folder from the registry gets "/bin" appended; the own program folder and the default
    // are used as they are.
    bool fromRegistry = true;
    if (folder.isEmpty())
    {
        folder = GetOwnProgramFolder();
        fromRegistry = false;
    }
    if (folder.isEmpty())
        folder = QString::fromUtf8(kDefaultToolsFolder);
    // One trailing slash is removed. From the registry, "/opt/x/" becomes "/opt/x/bin", and
    // "/opt/x/bin/" stays "/opt/x/bin".
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (fromRegistry && !folder.isEmpty() && !folder.endsWith(QLatin1String("/bin")))
        folder += QLatin1String("/bin");
    return CAtlString(folder);
}

int CDidirToolsLauncher::LaunchTool(const CAtlString& program, const CAtlString& arguments, int showCommand)
{
    // Whether the file exists is not checked. An empty program name still gives a path ending in
    // "/", which is not empty.
    const QString path = QString(GetToolsFolder()) + QLatin1Char('/') + QString(program);
    return StartProgram(CAtlString(path), arguments, showCommand);
}

QStringList CDidirToolsLauncher::SplitArguments(const QString& arguments)
{
    // Quotes are not honoured. Runs of blanks give no empty arguments, and an empty text gives an
    // empty list.
    return arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool CDidirToolsLauncher::IsRunning(const QString& path, const QString& procRoot)
{
    QString search = path;
    // Only one slash is removed, so "///x" is searched as "//x".
    if (search.startsWith(QLatin1String("//")))
        search.remove(0, 1);
    return diag::AnyCommandLineHolds(search, procRoot);
}

int CDidirToolsLauncher::StartProgram(CAtlString path, CAtlString arguments, int showCommand)
{
    (void)showCommand; // no effect on this platform
    const QString program = path;
    if (program.isEmpty())
        return -1;
    // The running test is a substring search, so a process that only mentions the path in its
    // arguments also counts as running.
    if (!program.contains(QLatin1String("Screen Capture")) && IsRunning(program))
        return 0;
    // The result of the start is not checked, so 0 is returned either way.
    QProcess::startDetached(program, SplitArguments(arguments));
    return 0;
}

bool CDidirToolsLauncher::FileExists(const CAtlString& path)
{
    const QByteArray narrow = QFile::encodeName(QString(path));
    // An empty encoded name is rejected before the call. F_OK tests existence only, not permission
    // to read or run.
    return !narrow.isEmpty() && ::access(narrow.constData(), F_OK) == 0;
}

int CDidirToolsLauncher::LaunchVistrelView(const CAtlString& arguments)
{
    return LaunchTool(CAtlString(kVistrelViewProgram), arguments, 1);
}

int CDidirToolsLauncher::LaunchVistrelTracker(const CAtlString& arguments)
{
    return LaunchTool(CAtlString(kVistrelTrackerProgram), arguments, 1);
}

int CDidirToolsLauncher::LaunchOrient(CAtlString mode, CAtlString board)
{
    return LaunchTool(CAtlString(kOrientProgram),
                      CAtlString(QString(mode) + QLatin1Char(' ') + QString(board)), 1);
}

int CDidirToolsLauncher::StartService()
{
    return LaunchTool(CAtlString(kServiceProgram), CAtlString("-start"), 1);
}

int FindToolWindow(const wchar_t* windowClass, const wchar_t* windowTitle)
{
    (void)windowTitle;
    return static_cast<int>(ipc::FindIPCApplication(windowClass));
}

} // namespace vxdiag
