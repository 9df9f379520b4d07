// A program of the suite's own, started beside the running program under
// limits and spoken to over a socket pair: the one home of finding it, of
// the rule for which file may be started, of its limits and of its end.
//
// Finding it: the install rules put the suite's programs into one bin/, and
// the build places copies beside the programs that start them, so a program
// of the suite's own is looked for beside the running program (never on
// PATH).
//
// The rule for the file: a regular file with its owner's execute bit; run
// with root rights (RunsWithRootRights), only a file that root owns and no
// other user can write (neither group nor others may write it). The file is
// opened once, checked on the descriptor and started through that very
// descriptor (fexecve), so a file swapped in after the check is never run.
//
// Its limits: processor time (the soft limit in whole seconds, raised by the
// program itself between jobs up to the hard limit, which ends it), memory
// (its data segment and private mappings; not in sanitized builds, whose
// shadow memory does not go with a limit), no core files, no new
// privileges, killed when its parent ends. It holds no descriptor but its
// socket (standard input and output) and standard error, which it shares
// with its parent.
//
// Its end: killed and reaped by Stop or the destructor, whatever it was
// doing.
//
// A COwnProgram belongs to the thread that uses it; it starts no thread and
// runs no event loop (its waits block the calling thread, each within a
// deadline the caller gives).
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// The path of the program with that file name beside the running program
// (not checked; empty when the running program's path is unknown).
QString OwnProgramBesideThisOne(const QString& fileName);

// Why a program of the suite's own was not started.
enum class OwnProgramRefusal
{
    None,        // started
    Missing,     // no such file
    NotAProgram, // not a regular file with its owner's execute bit
    NotRootsOwn, // with root rights: another user owns it or may write it
    NoResources, // no socket pair or no process
};

// How to start one.
struct OwnProgramStart
{
    QString program;                    // its path
    std::vector<std::string> arguments; // after its name
    std::vector<std::string> unset;     // variables left out; "NAME*" leaves out a prefix
    std::vector<std::string> variables; // "NAME=value", set for it
    std::uint64_t processorSoftSeconds = 1;
    std::uint64_t processorHardSeconds = 2;
    std::uint64_t memoryBytes = 0; // 0: no memory limit
};

class COwnProgram
{
public:
    COwnProgram() = default;
    ~COwnProgram();
    COwnProgram(const COwnProgram&) = delete;
    COwnProgram& operator=(const COwnProgram&) = delete;

    // Starts it (ending one started before); why it was not started.
    OwnProgramRefusal Start(const OwnProgramStart& start);
    bool Running() const { return m_pid > 0; }

    // Sends out to it and reads its answer of wanted bytes; each read must
    // come within deadline of the last one (or of the call). The bytes of
    // the answer read before it ended, stopped answering or the deadline
    // passed.
    QByteArray Exchange(const QByteArray& out, std::size_t wanted, std::chrono::milliseconds deadline);

    // Kills and reaps it; its wait status (-1 when none was running).
    int Stop();

private:
    pid_t m_pid = -1;
    int m_socket = -1;
};
