// The processes of one user as a /proc tree shows them: id, command name
// (the kernel's name of the program, at most 15 bytes) and command line. The
// one place that walks /proc; programs find, count and test processes through
// it and never read the output of "ps".
//
// The rules: a process belongs to the user named by the effective uid of its
// "status" file (the folder's owner is root for a process that is not
// dumpable, so it would hide such processes); a process that has ended and
// waits for its parent (state Z or X in "stat") is no longer running and is
// left out; a process whose files vanish while they are read is skipped.
//
// The /proc root is an argument, so tests can hand in a fake tree.
//
// Thread: any thread; no state.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct CProcessInfo
{
    int pid = 0;
    QString commandName;     // "comm" without its line end
    QStringList commandLine; // the NUL-separated words of "cmdline"
};

// "/proc".
QString DefaultProcRoot();

// The running processes of the given effective user below the root, lowest
// id first.
std::vector<CProcessInfo> ListUserProcesses(const QString& procRoot, unsigned user);
// The same for the calling process's effective user.
std::vector<CProcessInfo> ListOwnProcesses(const QString& procRoot = DefaultProcRoot());

// Whether the process below the root has ended and waits for its parent.
bool IsZombieProcess(const QString& procRoot, int pid);

// The kernel's accounting of a process's main thread ("schedstat"): how
// long it has run on a processor and how long it has waited for one while
// it could run, in nanoseconds since it started (a wait is counted once it
// has ended), and whether it can run now (state R of "stat": running or
// waiting for a processor). False when the files cannot be read (a kernel
// without them, a process gone and reaped), and when the kernel keeps no
// counts: "schedstat" reads zero for a process that has used processor time
// (its ticks in "stat"), as a kernel with its scheduler statistics switched
// off answers.
struct CSchedulingTimes
{
    long long running = 0;
    long long waiting = 0;
    bool runnable = false;
};
bool ReadSchedulingTimes(const QString& procRoot, int pid, CSchedulingTimes& times);

// The kernel's cut of a program name: its first 15 bytes (file-name
// encoding).
QString CommandNameCut(const QString& name);

// At most maxBytes of a file of /proc (their size is not known before they
// are read); an empty array when it cannot be opened.
QByteArray ReadProcFile(const QString& path, int maxBytes);
