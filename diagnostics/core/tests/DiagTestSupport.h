// Test support of the diagnostics core: the installation record, stub
// programs that record their arguments, /proc fixtures and waiting for a
// detached program's record.
#pragma once

#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/core/ProcessTable.h"
#include "testing/ArgsRecord.h"
#include "testing/Sandbox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace vxdiag;

namespace diagtest
{

inline void SetDidirDirectory(const std::string& folder)
{
    ASSERT_EQ(0, RegistryWriteString(
                     diag::SettingsStore(), RegistryRootMachine, CAtlString(kInstallInformationKey),
                     CAtlString(kInstallInfoDidirDirectory), CAtlString(QString::fromStdString(folder)),
                     CAtlString(kVeltraRegistryRootIdentifier)));
}

// An executable shell script at path.
inline void WriteScript(const vxtest::TempDir& dir, const std::string& rel, const std::string& body)
{
    const std::string path = dir.write(rel, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// A program of that command name that waits, without ever starting another
// process, until it is ended: it reads its standard input, which QProcess
// keeps open. (A shell loop around sleep forks copies of itself that carry the
// command name until they exec, and the last process listed with the name may
// be such a copy.)
inline void WriteIdleProgram(const vxtest::TempDir& dir, const std::string& rel)
{
    WriteScript(dir, rel, "read line\n");
}

// A stub that records its arguments in record.
inline void WriteRecorder(const vxtest::TempDir& dir, const std::string& rel, const std::string& record)
{
    WriteScript(dir, rel,
                vxtest::RecordArgsLine(record + ".part") + "mv '" + record + ".part' '" + record + "'\n");
}

// Waits (bounded, generously) for a file a detached program writes.
inline bool WaitForFile(const std::string& path, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!QFileInfo::exists(QString::fromStdString(path)))
    {
        if (timer.elapsed() > limitMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

struct FakeProcess
{
    int pid;
    std::string comm;
    std::vector<std::string> cmdline;
    char state = 'S'; // Z: ended, waiting for its parent
    long user = -1;   // effective uid; -1: the test's own
};

// A /proc stand-in holding the given processes, handed to the objects that
// read /proc as Root().
class FakeProc
{
public:
    explicit FakeProc(const std::vector<FakeProcess>& processes)
    {
        for (const FakeProcess& p : processes)
        {
            const std::string dir = std::to_string(p.pid);
            m_dir.write(dir + "/comm", p.comm + "\n");
            std::string cmdline;
            for (const std::string& word : p.cmdline)
                cmdline += word + '\0';
            m_dir.write(dir + "/cmdline", cmdline);
            const long user = p.user < 0 ? long(geteuid()) : p.user;
            m_dir.write(dir + "/status",
                        "Name:\t" + p.comm + "\nUid:\t0\t" + std::to_string(user) + "\t0\t0\n");
            m_dir.write(dir + "/stat", std::to_string(p.pid) + " (" + p.comm + ") " + p.state + " 1 1 1\n");
        }
        m_dir.write("self/comm", "x\n"); // not a process id: ignored
    }
    QString Root() const { return QString::fromStdString(m_dir.path()); }

private:
    vxtest::TempDir m_dir{"fakeproc"};
};

} // namespace diagtest
