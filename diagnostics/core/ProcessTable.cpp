#include "diagnostics/core/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace diag
{

namespace
{

QString& procRoot()
{
    static QString root;
    return root;
}

QString currentRoot()
{
    return procRoot().isEmpty() ? QStringLiteral("/proc") : procRoot();
}

QByteArray readSmall(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(64 * 1024);
}

// A process that ended and waits for its parent to collect it.
bool isZombie(const QString& statPath)
{
    const QByteArray stat = readSmall(statPath);
    const int close = stat.lastIndexOf(')');
    return close >= 0 && stat.size() > close + 2 && (stat.at(close + 2) == 'Z' || stat.at(close + 2) == 'X');
}

} // namespace

QString ProcPath(const QString& relative)
{
    return currentRoot() + QLatin1Char('/') + relative;
}

void SetProcRootForTesting(const QString& root)
{
    procRoot() = root;
}

std::vector<ProcessEntry> ListOwnProcesses()
{
    std::vector<ProcessEntry> out;
    const QString root = currentRoot();
    const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const uid_t me = geteuid();
    for (const QString& name : names)
    {
        bool ok = false;
        const int pid = name.toInt(&ok);
        if (!ok || pid <= 0)
            continue;
        const QString dir = root + QLatin1Char('/') + name;
        struct stat st;
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || st.st_uid != me)
            continue;
        if (isZombie(dir + QStringLiteral("/stat")))
            continue;
        ProcessEntry entry;
        entry.pid = pid;
        entry.commandName = QString::fromUtf8(readSmall(dir + QStringLiteral("/comm"))).trimmed();
        const QByteArray cmdline = readSmall(dir + QStringLiteral("/cmdline"));
        for (const QByteArray& word : cmdline.split('\0'))
            entry.commandLine << QString::fromUtf8(word);
        if (!entry.commandLine.isEmpty() && entry.commandLine.last().isEmpty())
            entry.commandLine.removeLast();
        out.push_back(entry);
    }
    std::sort(out.begin(), out.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return out;
}

QString CommandNameCut(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    bytes.truncate(15);
    return QString::fromUtf8(bytes);
}

int FindProcessByCommandName(const QString& name)
{
    if (name.isEmpty())
        return 0;
    const QString cut = CommandNameCut(name);
    int found = 0;
    for (const ProcessEntry& entry : ListOwnProcesses())
        if (entry.commandName == cut)
            found = entry.pid;
    return found;
}

bool AnyCommandLineHolds(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const ProcessEntry& entry : ListOwnProcesses())
        if (entry.commandLine.join(QLatin1Char(' ')).contains(text))
            return true;
    return false;
}

namespace
{
// Gone, or a zombie waiting for its parent.
bool hasEnded(int pid)
{
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    return isZombie(QStringLiteral("/proc/%1/stat").arg(pid));
}
} // namespace

bool EndProcess(int pid, int graceMs)
{
    if (pid <= 0 || pid == getpid())
        return false;
    if (::kill(pid, SIGTERM) != 0)
        return false;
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
