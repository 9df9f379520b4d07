/*
 * Wraps the platform process lister and fills in the default proc root when none is given. Adds
 * lookups by command name and by command-line text, and a helper that ends a process with SIGTERM,
 * then SIGKILL. Each lookup lists the processes anew, so its answer reflects the moment of the
 * call.
 */
#include "diagnostics/core/ProcessTable.h"

#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vxdiag
{

namespace diag
{

namespace
{

QString rootOrDefault(const QString& procRoot)
{
    return procRoot.isEmpty() ? DefaultProcRoot() : procRoot;
}

} // namespace

QString ProcPath(const QString& procRoot, const QString& relative)
{
    return rootOrDefault(procRoot) + QLatin1Char('/') + relative;
}

std::vector<ProcessEntry> ListOwnProcesses(const QString& procRoot)
{
    return ::ListOwnProcesses(rootOrDefault(procRoot));
}

int FindProcessByCommandName(const QString& name, const QString& procRoot)
{
    if (name.isEmpty())
        return 0;
    // The name is cut the way the kernel cuts command names. Each match overwrites the last, so
    // with the list in rising id order the highest pid wins.
    const QString cut = CommandNameCut(name);
    int found = 0;
    for (const ProcessEntry& entry : diag::ListOwnProcesses(procRoot))
        if (entry.commandName == cut)
            found = entry.pid;
    return found;
}

bool AnyCommandLineHolds(const QString& text, const QString& procRoot)
{
    if (text.isEmpty())
        return false;
    for (const ProcessEntry& entry : diag::ListOwnProcesses(procRoot))
        if (entry.commandLine.join(QLatin1Char(' ')).contains(text))
            return true;
    return false;
}

namespace
{
// Gone, or a zombie waiting for its parent.
bool hasEnded(int pid)
{
    // Signal 0 only probes; any result other than ESRCH means the process is still there.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    return IsZombieProcess(DefaultProcRoot(), pid);
}
} // namespace

bool EndProcess(int pid, int graceMs)
{
    // Zero or a negative pid would address process groups, so these are refused along with the own
    // pid.
    if (pid <= 0 || pid == getpid())
        return false;
    if (::kill(pid, SIGTERM) != 0)
        return false;
    // Checks every 20 ms; a graceMs of 100 gives five checks. A graceMs of 0 sends SIGKILL right
    // after SIGTERM.
    for (int waited = 0; waited < graceMs; waited += 20)
    {
        if (hasEnded(pid))
            return true;
        QThread::msleep(20);
    }
    ::kill(pid, SIGKILL);
    return true;
}

} // namespace diag

} // namespace vxdiag
