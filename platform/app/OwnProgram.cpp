#include "platform/app/OwnProgram.h"

#include "platform/app/ProcessList.h"
#include "platform/core/SanitizedBuild.h"
#include "platform/files/HeldFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// Memory limits do not go with the address sanitizer's shadow memory or the
// thread sanitizer's: a sanitized build limits processor time only.
constexpr bool LimitMemory = !VxSanitizedBuild;

// The program opened for starting, or -1 with the reason: a regular file
// with its owner's execute bit, never reached through a link at its name,
// that the running user or root owns and no other user can write, reached
// through folders no other user could change (the held folder's rule, with
// "the user or root" in place of "root": WalkTrust::UserOrRoot).
// What is at fault at path (lstat: a link itself), for the message.
OwnProgramFault FaultAt(const std::string& path)
{
    OwnProgramFault fault;
    struct stat status = {};
    if (path.empty() || lstat(path.c_str(), &status) != 0)
        return fault;
    fault.path = QString::fromLocal8Bit(path.c_str());
    const bool theirs = status.st_uid != 0 && status.st_uid != geteuid();
    const bool othersWrite = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (S_ISLNK(status.st_mode))
        fault.kind = theirs ? OwnProgramFault::Kind::AnotherUsersLink : OwnProgramFault::Kind::None;
    else if (theirs)
        fault.kind = OwnProgramFault::Kind::AnotherUsersOwn;
    else if (S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0 && othersWrite)
        fault.kind = OwnProgramFault::Kind::SharedFolder;
    else if (othersWrite)
        fault.kind = OwnProgramFault::Kind::OthersMayWrite;
    return fault;
}

// The folder that holds path ("/" for a name in it).
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

int OpenOwnProgram(const QString& path, OwnProgramRefusal& why, std::string& atFault)
{
    std::string name = path.toLocal8Bit().toStdString();
    why = OwnProgramRefusal::Missing;
    if (name.empty())
        return -1;
    // The whole way from "/" is walked, also for a path relative to the
    // working folder.
    if (name[0] != '/')
    {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here))
        {
            why = OwnProgramRefusal::NotAProgram;
            return -1;
        }
        name = std::string(here) + "/" + name;
    }
    // The folder that holds it, walked under the link rule; who could change
    // the folders on the way is told in way, also when the walk failed.
    std::string last;
    FolderChangers way;
    const int folder = OpenParentWalkingLinks(name, last, false, nullptr, &way, WalkTrust::UserOrRoot);
    // A way another user could change is the reason, whatever else failed
    // on it: what such a user did there (a folder swapped, a name taken
    // away) is never told as a file that is merely missing.
    if (folder < 0)
    {
        why = way.Any() || errno == ELOOP           ? OwnProgramRefusal::NotRootsOwn
              : errno == ENOENT || errno == ENOTDIR ? OwnProgramRefusal::Missing
                                                    : OwnProgramRefusal::NotAProgram;
        atFault = way.first;
        return -1;
    }
    // The suite's own program, opened to be started through this
    // descriptor; a link at its name is not followed (ELOOP).
    const int fd = openat(folder, last.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    const int error = errno;
    // Anyone who may change the folder that holds it may have made its name.
    struct stat status = {};
    if (fstat(folder, &status) == 0)
        way.Add(folder, status, true);
    else
        way.everyone = true;
    close(folder);
    atFault = !way.first.empty() || !way.Any() ? way.first : FolderOf(name);
    if (fd < 0)
    {
        why = way.Any() || error == ELOOP ? OwnProgramRefusal::NotRootsOwn
              : error == ENOENT           ? OwnProgramRefusal::Missing
                                          : OwnProgramRefusal::NotAProgram;
        return -1;
    }
    // The file: the user's or root's, and no other user may write it (with
    // an access list the group bits are its mask, which bounds every named
    // user's and group's entry).
    why = OwnProgramRefusal::None;
    if (way.Any())
        why = OwnProgramRefusal::NotRootsOwn;
    else if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || (status.st_mode & S_IXUSR) == 0)
        why = OwnProgramRefusal::NotAProgram;
    else if ((status.st_uid != 0 && status.st_uid != geteuid()) ||
             (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    {
        why = OwnProgramRefusal::NotRootsOwn;
        atFault = name;
    }
    if (why != OwnProgramRefusal::None)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// The signals a program brings on itself: its faults, its abort, its
// timers, its limits and its writes to no reader.
bool OwnSignal(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
    case SIGPROF:
    case SIGALRM:
    case SIGVTALRM:
    case SIGXCPU:
    case SIGXFSZ:
    case SIGPIPE:
        return true;
    default:
        return false;
    }
}

bool LeftOut(const std::string& name, const std::vector<std::string>& unset)
{
    for (const std::string& pattern : unset)
    {
        if (!pattern.empty() && pattern.back() == '*')
        {
            if (name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0)
                return true;
        }
        else if (name == pattern)
            return true;
    }
    return false;
}

// The parent's environment less what is left out, with what is set.
std::vector<std::string> Environment(const OwnProgramStart& start)
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& set : start.variables)
            replaced = replaced || set.compare(0, name.size() + 1, name + '=') == 0;
        if (!replaced && !LeftOut(name, start.unset))
            environment.push_back(variable);
    }
    environment.insert(environment.end(), start.variables.begin(), start.variables.end());
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void CloseDescriptorsFrom(unsigned first, unsigned last)
{
#ifdef SYS_close_range
    if (first <= last)
        syscall(SYS_close_range, first, last, 0);
#else
    for (unsigned fd = first; fd <= last && fd < 65536; ++fd)
        close(int(fd));
#endif
}

} // namespace

QString OwnProgramBesideThisOne(const QString& fileName)
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return QString();
    const QString self = QString::fromLocal8Bit(path, int(length));
    const int slash = self.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return self.left(slash + 1) + fileName;
}

bool OwnProgramEnd::KilledFromOutside() const
{
    if (stopped || status < 0 || !WIFSIGNALED(status))
        return false;
    const int signal = WTERMSIG(status);
    return !OwnSignal(signal) && !(signal == SIGKILL && atProcessorLimit);
}

COwnProgram::COwnProgram() : m_procRoot(DefaultProcRoot()) {}

COwnProgram::COwnProgram(const QString& procRoot) : m_procRoot(procRoot) {}

COwnProgram::~COwnProgram()
{
    Stop();
}

OwnProgramRefusal COwnProgram::Start(const OwnProgramStart& start, OwnProgramFault* fault)
{
    Stop();
    OwnProgramRefusal why = OwnProgramRefusal::None;
    std::string atFault;
    const int program = OpenOwnProgram(start.program, why, atFault);
    if (fault != nullptr)
        *fault = why == OwnProgramRefusal::NotRootsOwn ? FaultAt(atFault) : OwnProgramFault();
    if (program < 0)
        return why;
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    {
        close(program);
        return OwnProgramRefusal::NoResources;
    }
    const int slash = start.program.lastIndexOf(QLatin1Char('/'));
    std::vector<std::string> arguments = {start.program.mid(slash + 1).toStdString()};
    arguments.insert(arguments.end(), start.arguments.begin(), start.arguments.end());
    std::vector<std::string> environment = Environment(start);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const rlimit processor = {rlim_t(start.processorSoftSeconds),
                              rlim_t(std::max(start.processorSoftSeconds, start.processorHardSeconds))};
    const rlimit memory = {rlim_t(start.memoryBytes), rlim_t(start.memoryBytes)};
    const rlimit noCore = {0, 0};
    const int socket = sockets[1];

    const pid_t pid = fork();
    if (pid == 0)
    {
        // The child: system calls only until the program runs. It is not
        // tied to the thread that forks it (PR_SET_PDEATHSIG would follow
        // that thread): it ends at the end of its input, when the program
        // ends.
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        setrlimit(RLIMIT_CPU, &processor);
        setrlimit(RLIMIT_CORE, &noCore);
        if (LimitMemory && start.memoryBytes > 0)
            setrlimit(RLIMIT_DATA, &memory);
        if (dup2(socket, STDIN_FILENO) < 0 || dup2(socket, STDOUT_FILENO) < 0)
            _exit(127);
        int fd = program;
        if (fd <= STDERR_FILENO)
        {
            fd = fcntl(program, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            if (fd < 0)
                _exit(127);
        }
        CloseDescriptorsFrom(STDERR_FILENO + 1, unsigned(fd) - 1);
        CloseDescriptorsFrom(unsigned(fd) + 1, UINT_MAX);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fexecve(fd, argv.data(), envp.data());
        _exit(127);
    }
    close(sockets[1]);
    close(program);
    if (pid < 0)
    {
        close(sockets[0]);
        return OwnProgramRefusal::NoResources;
    }
    m_pid = pid;
    m_socket = sockets[0];
    m_processorHardSeconds = std::max(start.processorSoftSeconds, start.processorHardSeconds);
    m_end = OwnProgramEnd();
    fcntl(m_socket, F_SETFL, fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    return OwnProgramRefusal::None;
}

QByteArray COwnProgram::Exchange(const QByteArray& out, std::size_t wanted,
                                 std::chrono::milliseconds deadline, std::chrono::milliseconds wallBound,
                                 bool* pastWallBound)
{
    using Clock = std::chrono::steady_clock;
    QByteArray answer;
    if (pastWallBound != nullptr)
        *pastWallBound = false;
    if (m_socket < 0)
        return answer;
    // Whatever the program's own time says, the call ends by then.
    const Clock::time_point bound = Clock::now() + wallBound;
    qsizetype sent = 0;
    const long long allowed = std::chrono::nanoseconds(deadline).count();
    // Since the last part of the answer (or the call): the program's time on
    // a processor, as the kernel counted it when last looked at, and the time
    // it was held up otherwise (neither running nor waiting for a
    // processor). Without the kernel's accounting the time waited counts as
    // held up, as a wall clock would.
    CSchedulingTimes since;
    bool counted = ReadSchedulingTimes(m_procRoot, int(m_pid), since);
    long long used = 0;
    long long waited = 0;
    long long heldUp = 0;
    // A wait for a processor is counted once it has ended: a program that
    // can run now is not held up, whatever the count says so far.
    bool runnable = false;
    while (std::size_t(answer.size()) < wanted)
    {
        const long long left = allowed - std::max(used, runnable ? 0 : heldUp);
        if (left <= 0)
            break;
        const Clock::time_point start = Clock::now();
        const long long wallLeft = std::chrono::nanoseconds(bound - start).count();
        if (wallLeft <= 0)
        {
            if (pastWallBound != nullptr)
                *pastWallBound = true;
            break;
        }
        pollfd watched = {m_socket, short(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
        const int ready = poll(
            &watched, 1, int(std::min<long long>((std::min(left, wallLeft) + 999999) / 1000000, INT_MAX)));
        const int error = errno;
        waited += std::chrono::nanoseconds(Clock::now() - start).count();
        CSchedulingTimes now;
        if (counted && ReadSchedulingTimes(m_procRoot, int(m_pid), now))
        {
            used = now.running - since.running;
            heldUp = waited - used - (now.waiting - since.waiting);
            runnable = now.runnable;
        }
        else
        {
            counted = false;
            heldUp = waited;
            runnable = false;
        }
        if (ready < 0 && error == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        if ((watched.revents & POLLOUT) != 0)
        {
            // A socket, unlike a pipe, is written without SIGPIPE when the
            // program has ended.
            const ssize_t written =
                send(m_socket, out.constData() + sent, std::size_t(out.size() - sent), MSG_NOSIGNAL);
            if (written > 0)
                sent += written;
            else if (written < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        if ((watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            char buffer[256];
            const std::size_t size = std::min(sizeof buffer, wanted - std::size_t(answer.size()));
            const ssize_t got = recv(m_socket, buffer, size, 0);
            if (got > 0)
            {
                answer.append(buffer, got);
                counted = ReadSchedulingTimes(m_procRoot, int(m_pid), since);
                used = waited = heldUp = 0;
                runnable = false;
            }
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                break;
        }
    }
    return answer;
}

bool COwnProgram::Reap(bool wait)
{
    int status = 0;
    rusage usage = {};
    pid_t reaped;
    while ((reaped = wait4(m_pid, &status, wait ? 0 : WNOHANG, &usage)) < 0 && errno == EINTR)
    {
    }
    // ECHILD: reaped already, by a program that lets its children go.
    if (reaped < 0 && errno == ECHILD)
    {
        m_pid = -1;
        return true;
    }
    if (reaped != m_pid)
        return false;
    m_end.status = status;
    // The hard limit's SIGKILL comes once the whole seconds used reach it.
    const auto used = static_cast<std::uint64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
    m_end.atProcessorLimit = m_processorHardSeconds > 0 && used >= m_processorHardSeconds;
    m_pid = -1;
    return true;
}

bool COwnProgram::Running()
{
    if (m_pid > 0 && Reap(false) && m_socket >= 0)
    {
        close(m_socket);
        m_socket = -1;
    }
    return m_pid > 0;
}

OwnProgramEnd COwnProgram::Stop(std::chrono::milliseconds ending)
{
    if (m_pid > 0 && !Reap(false))
    {
        // One whose end of the socket has closed is ending: its own end is
        // waited for, within ending.
        pollfd socket = {m_socket, 0, 0};
        const bool closed = m_socket >= 0 && poll(&socket, 1, 0) > 0 && (socket.revents & POLLHUP) != 0;
#ifdef SYS_pidfd_open
        const int process = closed && ending.count() > 0 ? int(syscall(SYS_pidfd_open, m_pid, 0)) : -1;
        if (process >= 0)
        {
            pollfd ended = {process, POLLIN, 0};
            while (poll(&ended, 1, int(std::min<long long>(ending.count(), INT_MAX))) < 0 && errno == EINTR)
            {
            }
            close(process);
            Reap(false);
        }
#else
        (void)closed;
#endif
        if (m_pid > 0)
        {
            kill(m_pid, SIGKILL);
            Reap(true);
            m_pid = -1;
            m_end.stopped = true;
        }
    }
    if (m_socket >= 0)
    {
        close(m_socket);
        m_socket = -1;
    }
    const OwnProgramEnd end = m_end;
    m_end = OwnProgramEnd();
    return end;
}
