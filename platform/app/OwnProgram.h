// A program of the suite's own, started beside the running program under
// limits and spoken to over a socket pair: the one home of finding it, of
// the rule for which file may be started, of its limits and of its end.
//
// Finding it: the install rules put the suite's programs into one bin/, and
// the build places copies beside the programs that start them, so a program
// of the suite's own is looked for beside the running program (never on
// PATH).
//
// The rule for the file, for every user alike, with root rights or without:
// a regular file with its owner's execute bit, opened without following a
// link at its name (a link there is refused: the file started is the one
// the name holds), that the running user (its effective user) or root owns
// and no other user can write (neither group nor others may write it; with
// an access list the group bits are its mask), reached from "/" through
// folders no other user could change, as the held folder's rule counts them
// with "the user or root" in place of "root" (WalkTrust::UserOrRoot and
// FolderChangers in platform/files/HeldFolder.h: a folder's owner, who may
// write it, a group that may write it, whoever its members are, and a
// sticky folder others may write, where any of them may have made the
// file's own name); a link on the way is followed only when the user or
// root owns it. For root this is root's own file on root's way; for a user
// the user's or root's (a build tree or a prefix of the user's, an
// installed tree of root's, a folder of the user's own below /tmp), never a
// name in a folder others may write, such as /tmp itself. The file is
// opened once, checked on the descriptor and started through that very
// descriptor (fexecve), so a file swapped in after the check is never run.
//
// Its limits: processor time (the soft limit in whole seconds, raised by the
// program itself between jobs up to the hard limit, which ends it), memory
// (its data segment and private mappings; not in sanitized builds, whose
// shadow memory does not go with a limit), no core files, no new
// privileges. It holds no descriptor but its socket (standard input and
// output) and standard error, which it shares with its parent.
//
// Its end: killed and reaped by Stop or the destructor, whatever it was
// doing. It outlives the thread that started it (any thread of the program
// may go on using it) but not the program: a program started here must end
// at the end of its input, which comes when the program that started it
// ends (the kernel closes its end of the socket then), and one busy at that
// moment is ended by its processor-time limit, or by SIGPIPE when it writes
// its answer to no reader. One that ended by itself (killed from outside,
// say) is found by Running, which reaps it.
//
// A COwnProgram is used by one thread at a time (the caller serialises it);
// it starts no thread and runs no event loop (its waits block the calling
// thread, each within a deadline the caller gives).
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
    NotRootsOwn, // neither the running user's nor root's, for every user: a link at its name or one
                 // that another user owns on the way, or another user owns or may change the file or
                 // a folder on its way from "/" (the reason too when something else failed on such a
                 // way: a missing name there may be that user's doing)
    NoResources, // no socket pair or no process
};

// What a refusal for the way (NotRootsOwn) found at fault, for the message
// that tells what to do: the first file, folder or link on the way that
// another user owns or may change, and how.
struct OwnProgramFault
{
    enum class Kind
    {
        None,             // nothing found (the way changed since, say)
        OthersMayWrite,   // the user's or root's, but group or others may write it
        AnotherUsersOwn,  // another user owns it
        AnotherUsersLink, // a link that another user owns
        SharedFolder,     // a sticky folder others may write, where anyone may have made the name
    };
    QString path;
    Kind kind = Kind::None;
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

// How one ended.
struct OwnProgramEnd
{
    int status = -1;               // its wait status; -1 when none was running
    bool stopped = false;          // killed by Stop while it still ran
    bool atProcessorLimit = false; // it had used all its processor time (the hard limit's signal is SIGKILL)

    // Whether a signal it did not bring on itself ended it: neither a fault
    // of its own (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS) nor its
    // own abort, nor a timer, limit or write of its own (SIGPROF, SIGALRM,
    // SIGVTALRM, SIGXCPU, SIGXFSZ, SIGKILL at the processor-time limit,
    // SIGPIPE), nor Stop: a kill from outside (SIGKILL, SIGTERM, ...).
    bool KilledFromOutside() const;
};

class COwnProgram
{
public:
    COwnProgram();
    // Reads the kernel's accounting of the program below procRoot in place
    // of /proc (DefaultProcRoot): tests hand in their own.
    explicit COwnProgram(const QString& procRoot);
    ~COwnProgram();
    COwnProgram(const COwnProgram&) = delete;
    COwnProgram& operator=(const COwnProgram&) = delete;

    // Starts it (ending one started before); why it was not started, and
    // in fault, when given, what was at fault on a way refused for another
    // user (NotRootsOwn).
    OwnProgramRefusal Start(const OwnProgramStart& start, OwnProgramFault* fault = nullptr);
    // Whether it runs: one that has ended (killed while it waited for its
    // next input, say) is reaped here, and Stop then tells how it ended.
    bool Running();

    // Sends out to it and reads its answer of wanted bytes. The deadline
    // follows the program's own time, not the wall clock, so that a busy
    // machine, which gives it a processor less often, does not end the
    // wait early: the wait for each part of the answer (from the call, or
    // from the last part) ends once the program has used deadline of
    // processor time, or has been held up for deadline while this side
    // waited (neither running nor waiting for a processor: stopped, asleep,
    // or blocked on anything), as the kernel's accounting of its main thread
    // tells ("schedstat"; without it, or with counts of zero that a kernel
    // keeping none gives, the time waited counts as held up). Behind it the
    // whole call has wallBound of wall time: a program a busy machine
    // starves (runnable, given no processor) is not waited for past it, and
    // pastWallBound, when given, tells that the wait ended there.
    // The bytes of the answer read before it ended, stopped answering or the
    // deadline or the bound passed.
    QByteArray Exchange(const QByteArray& out, std::size_t wanted, std::chrono::milliseconds deadline,
                        std::chrono::milliseconds wallBound, bool* pastWallBound = nullptr);

    // Kills and reaps it, or reaps it when it has ended; how it ended (and
    // forgets that). One that has closed its end of the socket, as a
    // program does when it ends, is given up to ending to end by itself
    // before it is killed, so that its own end is told, not Stop's kill.
    OwnProgramEnd Stop(std::chrono::milliseconds ending = std::chrono::milliseconds(0));

private:
    // Reaps it (waiting with wait, else only when it has ended); whether it
    // was reaped.
    bool Reap(bool wait);

    QString m_procRoot;
    pid_t m_pid = -1;
    int m_socket = -1;
    std::uint64_t m_processorHardSeconds = 0;
    OwnProgramEnd m_end;
};
