// The current user's running processes as /proc shows them (the lister of
// platform/app/ProcessList.h): id, command name (the kernel's name of the
// program, at most 15 bytes) and command line. The diagnostics program finds,
// tests and ends programs through this table; it never reads the output of
// "ps" and never builds command text.
//
// Thread: any thread. Every call takes the folder read as /proc (an empty
// text: the real one), which tests point at a stand-in.
#pragma once

#include "platform/app/ProcessList.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace vxdiag
{

namespace diag
{

using ProcessEntry = CProcessInfo;

// The running processes of the effective user below the /proc root,
// lowest id first (ListOwnProcesses of platform/app).
std::vector<ProcessEntry> ListOwnProcesses(const QString& procRoot);

// A file below the /proc root: "cpuinfo".
QString ProcPath(const QString& procRoot, const QString& relative);

// The last listed (highest id) of the user's processes whose command name is
// the name's cut; 0 when none.
int FindProcessByCommandName(const QString& name, const QString& procRoot);
// Whether a command line of the user's processes (words joined by blanks)
// holds the text anywhere.
bool AnyCommandLineHolds(const QString& text, const QString& procRoot);

// Ends a process: SIGTERM, then SIGKILL when it still exists after the grace
// (milliseconds). True when the signal could be sent.
bool EndProcess(int pid, int graceMs);

} // namespace diag

} // namespace vxdiag
