#include "drawing/MarkupLayoutCheck.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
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
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool LimitMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool LimitMemory = false;
#else
constexpr bool LimitMemory = true;
#endif
#else
constexpr bool LimitMemory = true;
#endif

void AppendNumber(QByteArray& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

// The child program opened for starting, or -1: a regular executable file,
// and with root rights one that root owns and no other user can write.
int OpenChildProgram(const QString& path)
{
    const QByteArray name = path.toLocal8Bit();
    if (name.isEmpty())
        return -1;
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status = {};
    bool usable = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR) != 0;
    if (usable && geteuid() == 0)
        usable = status.st_uid == 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    if (!usable)
    {
        close(fd);
        return -1;
    }
    return fd;
}

// The environment of the child: the parent's, without a display, on the
// offscreen platform.
std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "XAUTHORITY" ||
            name.rfind("QT_QPA_", 0) == 0)
            continue;
        environment.push_back(variable);
    }
    environment.push_back("QT_QPA_PLATFORM=offscreen");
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
    (void)first;
    (void)last;
#endif
}

// Starts the child on the program's descriptor with socket as its standard
// input and output; its pid, or -1. Between fork and exec only system calls.
pid_t StartChild(int program, int socket, const MarkupLayoutLimits& limits, std::size_t documents)
{
    const long long budget = std::max<long long>(1, limits.processorTime.count());
    std::vector<std::string> arguments = {MarkupLayoutProgramName,
                                          "--processor-seconds=" + std::to_string(budget)};
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    // Its start-up may take a budget; before each document the child sets
    // a profiling timer to one budget and raises its soft limit to one
    // budget past what it used (in whole seconds), and the hard limit ends
    // it should it not.
    const rlim_t hardProcessor = rlim_t(budget + 1) * rlim_t(documents + 2);
    const rlimit processor = {rlim_t(budget), hardProcessor};
    const rlimit memory = {rlim_t(limits.memoryBytes), rlim_t(limits.memoryBytes)};
    const rlimit noCore = {0, 0};

    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The child.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    setrlimit(RLIMIT_CPU, &processor);
    setrlimit(RLIMIT_CORE, &noCore);
    if (LimitMemory)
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

// Sends the stream to the child and reads one answer per document, each
// within the deadline; the answers read.
QByteArray Exchange(int socket, const QByteArray& stream, std::size_t documents,
                    std::chrono::milliseconds deadline)
{
    using Clock = std::chrono::steady_clock;
    QByteArray answers;
    qsizetype sent = 0;
    Clock::time_point until = Clock::now() + deadline;
    while (std::size_t(answers.size()) < documents)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd watched = {socket, short(POLLIN | (sent < stream.size() ? POLLOUT : 0)), 0};
        const int ready = poll(&watched, 1, int(std::min<long long>(left.count(), INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if ((watched.revents & POLLOUT) != 0)
        {
            const ssize_t written =
                send(socket, stream.constData() + sent, std::size_t(stream.size() - sent), MSG_NOSIGNAL);
            if (written > 0)
                sent += written;
            else if (written < 0 && errno != EAGAIN && errno != EINTR)
                break;
        }
        if ((watched.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        {
            char buffer[256];
            const std::size_t wanted = std::min(sizeof buffer, documents - std::size_t(answers.size()));
            const ssize_t got = recv(socket, buffer, wanted, 0);
            if (got > 0)
            {
                answers.append(buffer, got);
                until = Clock::now() + deadline; // each answer has its own deadline
            }
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                break;
        }
    }
    return answers;
}

// Lays out the documents of stream (count of them) in one child; the
// answers it gave, in order, before it ended or stopped answering.
QByteArray AnswersOfOneChild(const QByteArray& stream, std::size_t count, const MarkupLayoutLimits& limits)
{
    const int program =
        OpenChildProgram(limits.program.isEmpty() ? MarkupLayoutProgramBesideThisOne() : limits.program);
    if (program < 0)
        return QByteArray();
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    {
        close(program);
        return QByteArray();
    }
    const pid_t child = StartChild(program, sockets[1], limits, count);
    close(sockets[1]);
    close(program);
    QByteArray answers;
    if (child > 0)
    {
        fcntl(sockets[0], F_SETFL, fcntl(sockets[0], F_GETFL) | O_NONBLOCK);
        answers = Exchange(sockets[0], stream, count, limits.answerDeadline);
        // Done with it, answered or not.
        kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR)
        {
        }
    }
    close(sockets[0]);
    return answers;
}

} // namespace

QString MarkupLayoutProgramBesideThisOne()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return QString();
    const QString self = QString::fromLocal8Bit(path, int(length));
    const int slash = self.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return self.left(slash + 1) + QLatin1String(MarkupLayoutProgramName);
}

std::vector<bool> LaidOutWithinLimits(const std::vector<MarkupLayoutJob>& jobs,
                                      const MarkupLayoutLimits& limits)
{
    std::vector<bool> laidOut(jobs.size(), false);
    // Each document within the size bound as the child reads it, and its job.
    std::vector<QByteArray> messages;
    std::vector<std::size_t> sentJobs;
    for (std::size_t i = 0; i < jobs.size(); ++i)
    {
        const QByteArray markup = jobs[i].markup.toUtf8();
        const QByteArray font = jobs[i].font.toString().toUtf8();
        if (std::size_t(markup.size()) > MaximumDocumentBytes || std::size_t(font.size()) > MaximumFontBytes)
            continue;
        QByteArray message;
        AppendNumber(message, std::uint32_t(std::clamp(jobs[i].width, 1, MaximumLayoutWidth)));
        AppendNumber(message, std::uint32_t(font.size()));
        AppendNumber(message, std::uint32_t(markup.size()));
        message += font;
        message += markup;
        messages.push_back(message);
        sentJobs.push_back(i);
    }
    // One child for all; when it ends without answering a document, that
    // one is refused and a new child takes the documents after it.
    std::size_t next = 0;
    while (next < messages.size())
    {
        QByteArray stream;
        for (std::size_t i = next; i < messages.size(); ++i)
            stream += messages[i];
        const QByteArray answers = AnswersOfOneChild(stream, messages.size() - next, limits);
        for (const char answer : answers)
            laidOut[sentJobs[next++]] = answer == MarkupLaidOut;
        ++next; // the document it did not answer for
    }
    return laidOut;
}
