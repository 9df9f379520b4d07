// What a program learns about its own process and its desktop, and how it
// hands URLs and documents to desktop programs: its own command line, name
// and folder, its build version as numbers, how many processes of a name run,
// the desktop kind, and starting browsers, document and PDF viewers and
// calculators found on PATH.
//
// No command text is ever built: programs are started with argument lists,
// and a URL or path is always one argument, passed on as it is. The process
// facts come from /proc. None of these functions touches the Qt names or the
// registry emulation's default store.
//
// Thread: any thread; the desktop openers keep the calling thread's events
// running while they wait (see below).
#pragma once

#include "platform/app/ProcessList.h"

#include <QString>
#include <QStringList>

// The desktop the session runs, from DESKTOP_SESSION (and, for a "default"
// session, GNOME_DESKTOP_SESSION_ID and KDE_FULL_SESSION).
enum DesktopKind
{
    DesktopKindNone = 0, // DESKTOP_SESSION not set
    DesktopKindKde = 1,
    DesktopKindGnome = 2,
    DesktopKindOther = 3,
};

DesktopKind GetDesktopKind();

// The own command line: the words of /proc/self/cmdline joined by blanks;
// "" when it cannot be read.
QString GetOwnCommandLine();
// The name the program was started by: the first word of the command line
// after its last "/" (arguments are not looked at).
QString GetOwnProgramName();
// GetOwnProgramName() before its last "." (all of it without one).
QString GetOwnProgramBaseName();
// The canonical folder of the running program file (/proc/self/exe), no
// trailing "/"; "" when it cannot be found.
QString GetOwnProgramFolder();

// The build number text (BuildNumberText(), "a.b.c.d") as two words: a << 16
// | b and c << 16 | d, each part kept to 16 bits; parts that are not present
// are 0. Both words are 0 without a build number.
void GetBuildVersionNumbers(unsigned* first, unsigned* second);
// The two words back as "a.b.c.d".
QString GetBuildVersionString();

// The number of the user's own running processes (ListOwnProcesses) whose
// command name (the kernel's name of the program, at most 15 bytes) holds the
// name cut to its first 15 bytes; a program counts itself when it has that
// name. 0 for an empty name. Processes that ended and wait for their parent
// do not count.
int CountRunningProcesses(const QString& name, const QString& procRoot = DefaultProcRoot());

// Starts the first listed program found on PATH (FindFirstProgramOnPath:
// absolute folders only, in order, within each folder the names in list
// order, so an early folder holding a late name wins), detached, with the
// arguments as they are. True when a program was found and started; false
// when PATH is unset or holds none of the names.
bool RunFirstOnPath(const QStringList& programs, const QStringList& arguments);

// The desktop openers: "gnome-www-browser <url>", "kfmclient openURL <url>",
// "kfmclient exec <path>" and "gnome-open <path>". True when the opener
// started and ended within the opener time limit, whatever its exit code;
// false when it could not be started or overran the limit (it is then
// killed). While waiting, the calling thread's timers, repaints and other
// events keep running; user input is held back until the wait is over.
bool OpenWithGnomeWwwBrowser(const QString& url);
bool OpenWithKfmclientOpenUrl(const QString& url);
bool OpenWithKfmclientExec(const QString& path);
bool OpenWithGnomeOpen(const QString& path);
// The opener time limit, 30000 ms unless changed; returns the previous one.
int SetDesktopOpenerTimeLimit(int milliseconds);

// The first of "firefox", "mozilla", "netscape", "opera", "konqueror" on PATH,
// with the URL as its one argument.
bool OpenInKnownBrowser(const QString& url);
// KDE: the known browsers, then kfmclient; GNOME: gnome-www-browser, then the
// known browsers; otherwise the known browsers.
bool OpenInBrowserGenericFirst(const QString& url);
// KDE: kfmclient, then the known browsers; GNOME: gnome-www-browser, then the
// known browsers; otherwise the known browsers. A program that wants this
// order for every page it opens installs it as its URL opener.
bool OpenInBrowserDesktopFirst(const QString& urlOrPath);
// The programs OpenInBrowserDesktopFirst tries on this desktop, in its order
// (for a message that says which browser was not found).
QStringList BrowserProgramsDesktopFirst();
// The first of "xpdf", "acroread", "kpdf", "evince", "gpdf" on PATH, with the
// path as its one argument.
bool OpenInKnownPdfViewer(const QString& path);
// False for a file that does not exist. KDE: "kfmclient exec", then the PDF
// viewers; GNOME: gnome-open, then the PDF viewers; otherwise the PDF viewers.
bool OpenDocument(const QString& path);

// Calculators: "xcalc"; "gnome-calculator" or "xcalc"; "kcalc" or "xcalc".
bool RunXcalc();
bool RunGnomeCalculator();
bool RunKcalc();
// KDE: RunKcalc, GNOME: RunGnomeCalculator; when that fails, and on any
// other desktop, RunXcalc.
bool RunCalculator();
