/*
 * Reads facts about the running process from /proc (its command words, program name and folder),
 * works out the desktop kind from environment variables, packs the build number text into two
 * version words, counts the user's own processes with a matching command name, and starts
 * browsers, PDF viewers and calculators. GetDesktopKind drives every desktop-aware chooser. On KDE
 * and GNOME, most choosers try that desktop's opener first and then the first program of a fixed
 * list found on PATH. Desktop openers go through RunAndWait under one shared atomic time limit.
 * List programs start detached and are not waited for.
 */
#include "platform/app/DesktopHelpers.h"

#include "platform/app/BuildInfo.h"
#include "platform/app/ProcessList.h"
#include "platform/app/RunAndWait.h"
#include "platform/files/ProgramSearch.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

// A command line is at most a few MiB (the kernel's argument limit).
constexpr int kMaxCommandLineBytes = 8 * 1024 * 1024;

// Milliseconds each desktop opener may run; atomic so SetDesktopOpenerTimeLimit can swap it while
// another thread reads it in RunDesktopOpener.
std::atomic<int> g_openerTimeLimit{30000};

const QStringList& KnownBrowsers()
{
    // Built once on first call; the order is the order in which RunFirstOnPath tries the names.
    static const QStringList list{"firefox", "mozilla", "netscape", "opera", "konqueror"};
    return list;
}

const QStringList& KnownPdfViewers()
{
    static const QStringList list{"xpdf", "acroread", "kpdf", "evince", "gpdf"};
    return list;
}

// The words of the own command line, each decoded as a file-name text.
QStringList OwnCommandWords()
{
    // Words in /proc/self/cmdline each end in a NUL, so splitting "prog\0-x\0" gives "prog", "-x"
    // and a trailing "".
    const QByteArray content = ReadProcFile(QStringLiteral("/proc/self/cmdline"), kMaxCommandLineBytes);
    QStringList words;
    for (const QByteArray& word : content.split('\0'))
        words.append(QFile::decodeName(word));
    // Drops that trailing empty piece; an empty read splits into one empty word, which leaves an
    // empty list.
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return words;
}

// Runs a desktop opener and waits for it within the time limit.
bool RunDesktopOpener(const QString& program, const QStringList& arguments)
{
    // Only whether the opener ended in time is used; its exit code and output are ignored.
    return RunAndWait(program, arguments, g_openerTimeLimit.load(), QByteArray(), ProgramOutput::Discarded)
        .ended;
}

using TargetOpener = bool (*)(const QString& target);

// The desktop's own opener first (KDE, GNOME), then the fall-back.
bool DesktopOpenerFirst(TargetOpener kde, TargetOpener gnome, TargetOpener fallback, const QString& target)
{
    // The || stops at the first opener that reports success, so the fall-back runs only when the
    // desktop's own opener fails.
    switch (GetDesktopKind())
    {
    case DesktopKindKde:
        return kde(target) || fallback(target);
    case DesktopKindGnome:
        return gnome(target) || fallback(target);
    default:
        return fallback(target);
    }
}

} // namespace

DesktopKind GetDesktopKind()
{
    const char* value = getenv("DESKTOP_SESSION");
    if (!value)
        return DesktopKindNone;
    const std::string session(value);
    const auto holds = [&session](const char* text) { return session.find(text) != std::string::npos; };
    // Substring tests, with KDE tested before GNOME, so a session naming both counts as KDE; a set
    // but empty value matches nothing and gives DesktopKindOther.
    if (holds("kde") || holds("KDE"))
        return DesktopKindKde;
    if (holds("gnome") || holds("GNOME"))
        return DesktopKindGnome;
    // Only a session naming "default" falls through to the two extra variables, and GNOME wins
    // when both are set.
    if (!holds("default") && !holds("DEFAULT"))
        return DesktopKindOther;
    if (getenv("GNOME_DESKTOP_SESSION_ID"))
        return DesktopKindGnome;
    if (getenv("KDE_FULL_SESSION"))
        return DesktopKindKde;
    return DesktopKindOther;
}

QString GetOwnCommandLine()
{
    return OwnCommandWords().join(QLatin1Char(' '));
}

QString GetOwnProgramName()
{
    const QStringList words = OwnCommandWords();
    if (words.isEmpty())
        return QString();
    const QString& program = words.first();
    // With no "/" lastIndexOf gives -1, so mid(0) keeps the whole word; "/usr/bin/app" gives
    // "app".
    return program.mid(program.lastIndexOf(QLatin1Char('/')) + 1);
}

QString GetOwnProgramBaseName()
{
    const QString name = GetOwnProgramName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // "tool.bin.x" gives "tool.bin"; ".rc" has its dot at 0 and gives "".
    return dot < 0 ? name : name.left(dot);
}

QString GetOwnProgramFolder()
{
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    // canonicalPath is empty when the program file no longer exists.
    return program.isEmpty() ? QString() : QFileInfo(program).canonicalPath();
}

void GetBuildVersionNumbers(unsigned* first, unsigned* second)
{
    unsigned parts[4] = {0, 0, 0, 0};
    const char* text = BuildNumberText();
    if (text)
        std::sscanf(text, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    for (unsigned& part : parts)
        part &= 0xFFFFu;
    if (first)
        *first = parts[0] << 16 | parts[1];
    if (second)
        *second = parts[2] << 16 | parts[3];
}

QString GetBuildVersionString()
{
    unsigned first = 0, second = 0;
    GetBuildVersionNumbers(&first, &second);
    // Unpacks the two words in the same order they were packed, so each part reads back as its
    // 16-bit value.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(first >> 16)
        .arg(first & 0xFFFFu)
        .arg(second >> 16)
        .arg(second & 0xFFFFu);
}

int CountRunningProcesses(const QString& name, const QString& procRoot)
{
    // An empty cut means there is nothing to match. contains() is a substring test, so "app" also
    // counts a process named "myapp2".
    const QString cut = CommandNameCut(name);
    if (cut.isEmpty())
        return 0;
    int count = 0;
    for (const CProcessInfo& process : ListOwnProcesses(procRoot))
        if (process.commandName.contains(cut))
            ++count;
    return count;
}

bool RunFirstOnPath(const QStringList& programs, const QStringList& arguments)
{
    const QString program = FindFirstProgramOnPath(programs);
    // The search has found nothing when the result is empty, and startDetached is then never
    // called.
    return !program.isEmpty() && QProcess::startDetached(program, arguments);
}

bool OpenWithGnomeWwwBrowser(const QString& url)
{
    return RunDesktopOpener(QStringLiteral("gnome-www-browser"), {url});
}

bool OpenWithKfmclientOpenUrl(const QString& url)
{
    return RunDesktopOpener(QStringLiteral("kfmclient"), {QStringLiteral("openURL"), url});
}

bool OpenWithKfmclientExec(const QString& path)
{
    return RunDesktopOpener(QStringLiteral("kfmclient"), {QStringLiteral("exec"), path});
}

bool OpenWithGnomeOpen(const QString& path)
{
    return RunDesktopOpener(QStringLiteral("gnome-open"), {path});
}

int SetDesktopOpenerTimeLimit(int milliseconds)
{
    // exchange stores the new limit and returns the old one in one step.
    return g_openerTimeLimit.exchange(milliseconds);
}

bool OpenInKnownBrowser(const QString& url)
{
    return RunFirstOnPath(KnownBrowsers(), {url});
}

bool OpenInBrowserGenericFirst(const QString& url)
{
    switch (GetDesktopKind())
    {
    case DesktopKindKde:
        // On KDE this tries the known browsers before kfmclient, the reverse of
        // OpenInBrowserDesktopFirst.
        return OpenInKnownBrowser(url) || OpenWithKfmclientOpenUrl(url);
    case DesktopKindGnome:
        return OpenWithGnomeWwwBrowser(url) || OpenInKnownBrowser(url);
    default:
        return OpenInKnownBrowser(url);
    }
}

bool OpenInBrowserDesktopFirst(const QString& urlOrPath)
{
    return DesktopOpenerFirst(OpenWithKfmclientOpenUrl, OpenWithGnomeWwwBrowser, OpenInKnownBrowser,
                              urlOrPath);
}

QStringList BrowserProgramsDesktopFirst()
{
    switch (GetDesktopKind())
    {
    case DesktopKindKde:
        // This list has to follow the order that OpenInBrowserDesktopFirst passes to
        // DesktopOpenerFirst.
        return QStringList{QStringLiteral("kfmclient")} + KnownBrowsers();
    case DesktopKindGnome:
        return QStringList{QStringLiteral("gnome-www-browser")} + KnownBrowsers();
    default:
        return KnownBrowsers();
    }
}

bool OpenInKnownPdfViewer(const QString& path)
{
    return RunFirstOnPath(KnownPdfViewers(), {path});
}

bool OpenDocument(const QString& path)
{
    // A missing file stops the || chain here, before any opener runs.
    return QFileInfo::exists(path) &&
           DesktopOpenerFirst(OpenWithKfmclientExec, OpenWithGnomeOpen, OpenInKnownPdfViewer, path);
}

bool RunXcalc()
{
    return RunFirstOnPath({QStringLiteral("xcalc")}, {});
}

bool RunGnomeCalculator()
{
    return RunFirstOnPath({QStringLiteral("gnome-calculator"), QStringLiteral("xcalc")}, {});
}

bool RunKcalc()
{
    return RunFirstOnPath({QStringLiteral("kcalc"), QStringLiteral("xcalc")}, {});
}

bool RunCalculator()
{
    // The kind is read once so that both checks see the same value.
    const DesktopKind kind = GetDesktopKind();
    if (kind == DesktopKindKde && RunKcalc())
        return true;
    if (kind == DesktopKindGnome && RunGnomeCalculator())
        return true;
    // Reached on other desktops, or when the desktop's calculator list found nothing to start.
    return RunXcalc();
}
