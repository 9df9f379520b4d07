#include "platform/app/ProcessList.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace
{

// The kernel keeps a process's command name in 16 bytes with its NUL.
constexpr int kCommandNameLength = 15;
constexpr int kMaxSmallFileBytes = 64 * 1024;

// The effective uid of the "Uid:" line of a status file.
bool EffectiveUser(const QByteArray& status, unsigned& user)
{
    int at = status.startsWith("Uid:") ? 0 : status.indexOf("\nUid:");
    if (at < 0)
        return false;
    if (at > 0)
        ++at;
    unsigned long real = 0, effective = 0;
    if (std::sscanf(status.constData() + at + 4, "%lu %lu", &real, &effective) != 2)
        return false;
    user = unsigned(effective);
    return true;
}

// The state of a stat file: the letter after the command name in
// parentheses, which may itself hold ")"; 0 when there is none.
char StateOf(const QByteArray& stat)
{
    const int close = stat.lastIndexOf(')');
    return close >= 0 && stat.size() > close + 2 ? stat.at(close + 2) : '\0';
}

// State Z (zombie) or X (dead) of a stat file.
bool HasEnded(const QByteArray& stat)
{
    const char state = StateOf(stat);
    return state == 'Z' || state == 'X';
}

} // namespace

QString DefaultProcRoot()
{
    return QStringLiteral("/proc");
}

QByteArray ReadProcFile(const QString& path, int maxBytes)
{
    QFile file(path);
    // Unbuffered: files of /proc report size 0 and are produced as read.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    QByteArray content;
    char buffer[4096];
    while (content.size() < maxBytes)
    {
        const qint64 got = file.read(buffer, std::min<qint64>(sizeof buffer, maxBytes - content.size()));
        if (got <= 0)
            break;
        content.append(buffer, int(got));
    }
    return content;
}

std::vector<CProcessInfo> ListUserProcesses(const QString& procRoot, unsigned user)
{
    std::vector<CProcessInfo> out;
    const QStringList names = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names)
    {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (!ok || pid <= 0 || name.at(0) == QLatin1Char('+'))
            continue;
        const QString dir = procRoot + QLatin1Char('/') + name;
        unsigned owner = 0;
        if (!EffectiveUser(ReadProcFile(dir + QStringLiteral("/status"), kMaxSmallFileBytes), owner) ||
            owner != user)
            continue;
        if (HasEnded(ReadProcFile(dir + QStringLiteral("/stat"), kMaxSmallFileBytes)))
            continue;
        const QByteArray comm = ReadProcFile(dir + QStringLiteral("/comm"), kCommandNameLength + 2);
        if (comm.isEmpty())
            continue; // gone meanwhile
        CProcessInfo entry;
        entry.pid = pid;
        entry.commandName = QFile::decodeName(comm.endsWith('\n') ? comm.chopped(1) : comm);
        const QByteArray cmdline = ReadProcFile(dir + QStringLiteral("/cmdline"), kMaxSmallFileBytes);
        for (const QByteArray& word : cmdline.split('\0'))
            entry.commandLine << QFile::decodeName(word);
        if (!entry.commandLine.isEmpty() && entry.commandLine.last().isEmpty())
            entry.commandLine.removeLast();
        out.push_back(entry);
    }
    std::sort(out.begin(), out.end(),
              [](const CProcessInfo& a, const CProcessInfo& b) { return a.pid < b.pid; });
    return out;
}

std::vector<CProcessInfo> ListOwnProcesses(const QString& procRoot)
{
    return ListUserProcesses(procRoot, unsigned(geteuid()));
}

bool IsZombieProcess(const QString& procRoot, int pid)
{
    return HasEnded(ReadProcFile(procRoot + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"),
                                 kMaxSmallFileBytes));
}

bool ReadSchedulingTimes(const QString& procRoot, int pid, CSchedulingTimes& times)
{
    const QString process = procRoot + QLatin1Char('/') + QString::number(pid);
    const QByteArray line = ReadProcFile(process + QStringLiteral("/schedstat"), kMaxSmallFileBytes);
    if (std::sscanf(line.constData(), "%lld %lld", &times.running, &times.waiting) != 2 ||
        times.running < 0 || times.waiting < 0)
        return false;
    const QByteArray stat = ReadProcFile(process + QStringLiteral("/stat"), kMaxSmallFileBytes);
    const char state = StateOf(stat);
    times.runnable = state == 'R';
    if (state == '\0')
        return false;
    // Counts of zero for a process that has run (its user and system ticks,
    // fields 14 and 15, after the state and ten more) are no counts.
    unsigned long long user = 0, system = 0;
    const bool ran =
        std::sscanf(stat.constData() + stat.lastIndexOf(')') + 2,
                    "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) == 2 &&
        user + system > 0;
    return !(ran && times.running == 0 && times.waiting == 0);
}

QString CommandNameCut(const QString& name)
{
    QByteArray bytes = QFile::encodeName(name);
    bytes.truncate(kCommandNameLength);
    return QFile::decodeName(bytes);
}
