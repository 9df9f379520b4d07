// Desktop and process helpers against stand-in programs in a private folder
// that is the only entry of PATH: each stand-in records its arguments (and
// its process id) in the record folder, then exits with a scripted code,
// sleeps, or waits for a flag file.
#include "platform/app/AppEnvironment.h"
#include "platform/app/BuildInfo.h"
#include "platform/app/DesktopHelpers.h"
#include "platform/files/Registry.h"
#include "testing/ArgsRecord.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

using Words = std::vector<std::string>;

// How a stand-in desktop opener behaves.
enum class Opener
{
    // No program is written, so nothing of that name is on PATH.
    Missing,
    ExitZero,
    // Records its arguments, then exits 7. The browser and document cases show that an opener
    // which ends counts as having opened, whatever its code.
    ExitNonZero,
    Overrun,
};

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// A name of the given length that no other process of the machine has.
QString UniqueName(const char* prefix, int length)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The prefix counts toward the length: "vx" with 18 gives 16 random letters, and a prefix
    // already that long comes back as it is.
    QString name = QString::fromLatin1(prefix);
    while (name.size() < length)
        name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(52)]);
    return name;
}

class DesktopHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        records = sandbox.root() + "/records";
        vxtest::makeDirs(records);
        sandbox.setEnv("PATH", folder("bin"));
        for (const char* name : {"DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"})
            sandbox.unsetEnv(name);
        savedLimit = SetDesktopOpenerTimeLimit(30000);
    }
    void TearDown() override { SetDesktopOpenerTimeLimit(savedLimit); }

    // A folder below the sandbox, made on first use.
    std::string folder(const std::string& label) const
    {
        const std::string path = sandbox.root() + "/" + label;
        vxtest::makeDirs(path);
        return path;
    }

    // Writes the stand-in <label>/<name>; it records as "<label>-<name>".
    void stub(const std::string& label, const std::string& name, const std::string& tail = "exit 0\n") const
    {
        // Arguments go to a .part file that is then renamed to the tag, so awaitRecord sees the
        // final name only once the record is complete. The .pid file lets ended() find the
        // process.
        const std::string tag = records + "/" + label + "-" + name;
        const std::string path = folder(label) + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n"
                            << "echo $$ > '" << tag << ".pid'\n"
                            << vxtest::RecordArgsLine(tag + ".part") << "/bin/mv '" << tag << ".part' '"
                            << tag << "'\n"
                            << tail;
        // The execute bits make the PATH search treat the file as a program.
        chmod(path.c_str(), 0755);
    }

    void opener(const std::string& name, Opener behaviour) const
    {
        switch (behaviour)
        {
        case Opener::Missing:
            return;
        case Opener::ExitZero:
            return stub("bin", name);
        case Opener::ExitNonZero:
            return stub("bin", name, "exit 7\n");
        case Opener::Overrun:
            return stub("bin", name, "exec /bin/sleep 60\n");
        }
    }

    // The stand-ins that ran, by "<label>-<name>".
    std::set<std::string> ran() const
    {
        std::set<std::string> tags;
        for (const QString& entry : QDir(QString::fromStdString(records)).entryList(QDir::Files))
            if (!entry.contains('.') && entry != "flag")
                tags.insert(Utf8(entry));
        return tags;
    }

    // A detached stand-in's record, waited for (bounded).
    std::optional<Words> awaitRecord(const std::string& tag) const
    {
        const std::string path = records + "/" + tag;
        for (int i = 0; i < 2000; ++i)
        {
            if (QFileInfo::exists(QString::fromStdString(path)))
                return vxtest::ReadArgsRecord(path);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // Whether the stand-in that recorded under the tag has ended.
    bool ended(const std::string& tag) const
    {
        const auto text = vxtest::readFile(records + "/" + tag + ".pid");
        if (!text)
            return false;
        const pid_t pid = pid_t(std::atol(text->c_str()));
        return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
    }

    void setSession(const char* session, const char* gnomeId = nullptr, const char* kdeFull = nullptr)
    {
        const std::pair<const char*, const char*> values[] = {{"DESKTOP_SESSION", session},
                                                              {"GNOME_DESKTOP_SESSION_ID", gnomeId},
                                                              {"KDE_FULL_SESSION", kdeFull}};
        for (const auto& [name, value] : values)
        {
            // A null value unsets the variable, which differs from setting it empty.
            if (value)
                sandbox.setEnv(name, value);
            else
                sandbox.unsetEnv(name);
        }
    }

    vxtest::Sandbox sandbox;
    std::string records;
    int savedLimit = 30000;
};

TEST_F(DesktopHelpersTest, DesktopKindFromTheSessionVariables)
{
    struct Case
    {
        const char* session;
        const char* gnomeId;
        const char* kdeFull;
        DesktopKind kind;
    };
    // A session name containing "kde" or "gnome", in any case, decides the kind. With
    // DESKTOP_SESSION unset the other two variables give None; an empty or unknown name gives
    // Other. For "default" in any case, a GNOME id wins over the KDE flag, and the KDE flag counts
    // even when empty.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, DesktopKindNone},
        {nullptr, nullptr, "true", DesktopKindNone},
        {nullptr, "1", "true", DesktopKindNone},
        {"kde-plasma", nullptr, nullptr, DesktopKindKde},
        {"KDE", "1", nullptr, DesktopKindKde},
        {"GNOME", nullptr, "true", DesktopKindGnome},
        {"ubuntu-gnome", nullptr, nullptr, DesktopKindGnome},
        {"xfce", "1", "true", DesktopKindOther},
        {"", nullptr, nullptr, DesktopKindOther},
        {"default", "1", nullptr, DesktopKindGnome},
        {"DEFAULT", "1", "true", DesktopKindGnome},
        {"default", nullptr, "true", DesktopKindKde},
        {"default", nullptr, "", DesktopKindKde},
        {"default", nullptr, nullptr, DesktopKindOther},
    };
    for (const Case& c : cases)
    {
        setSession(c.session, c.gnomeId, c.kdeFull);
        EXPECT_EQ(GetDesktopKind(), c.kind)
            << (c.session ? c.session : "(unset)") << " gnome id " << (c.gnomeId ? c.gnomeId : "(unset)")
            << " kde full " << (c.kdeFull ? c.kdeFull : "(unset)");
    }
}

// PATH order first, then list order; empty parts of PATH are skipped.
TEST_F(DesktopHelpersTest, FirstProgramOnPath)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> stubs; // folder label, name
        std::optional<std::string> path;                        // labels joined by ":", or unset
        const char* started;                                    // "" for none
    };
    // Each letter of path names a sandbox folder and each ":" stays, so "a::b" becomes folder a,
    // an empty entry, and folder b.
    const Case cases[] = {
        {"a late name in an early folder wins",
         {{"a", "konqueror"}, {"b", "firefox"}},
         "a::b",
         "a-konqueror"},
        {"the list order within a folder",
         {{"a", "opera"}, {"a", "mozilla"}, {"b", "firefox"}},
         ":a:b:",
         "a-mozilla"},
        {"a later folder when the early one holds none",
         {{"a", "xcalc"}, {"b", "firefox"}},
         "a::b",
         "b-firefox"},
        {"a file that is not a program is passed over",
         {{"a", "firefox.txt"}, {"b", "netscape"}},
         "a:b",
         "b-netscape"},
        {"nothing listed on PATH", {{"a", "chrome"}}, "a", ""},
        {"PATH unset", {{"a", "firefox"}}, std::nullopt, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vxtest::TempDir caseRecords("records");
        records = caseRecords.path();
        for (const auto& [label, name] : c.stubs)
            stub(label, name);
        // A non-program file named like the first browser in the first folder.
        std::ofstream(folder("a") + "/firefox") << "not a program\n";
        if (c.path)
        {
            std::string path;
            for (char ch : *c.path)
                path += ch == ':' ? std::string(":") : folder(std::string(1, ch));
            sandbox.setEnv("PATH", path);
        }
        else
        {
            sandbox.unsetEnv("PATH");
        }
        const bool started = OpenInKnownBrowser("http://example.invalid/");
        EXPECT_EQ(started, *c.started != '\0');
        if (*c.started)
        {
            EXPECT_EQ(awaitRecord(c.started), Words{"http://example.invalid/"});
            EXPECT_EQ(ran(), std::set<std::string>{c.started});
        }
        else
        {
            EXPECT_TRUE(ran().empty());
        }
        QDir(QString::fromStdString(sandbox.root() + "/a")).removeRecursively();
        QDir(QString::fromStdString(sandbox.root() + "/b")).removeRecursively();
    }
}

// Root with "bin", "." or an empty entry first in PATH, in a working folder
// another user filled with programs of the openers' names: every opener
// starts the program of an absolute PATH folder, or none, never a planted
// one.
TEST_F(DesktopHelpersTest, ProgramsBelowTheWorkingFolderAreNeverStarted)
{
    // The same fake programs go into work/bin and into work itself, so the relative entries "bin"
    // and "." and the empty entry all reach them. Each would record into planted, which must stay
    // empty.
    const std::string work = folder("work");
    const std::string planted = folder("planted");
    const std::vector<std::string> names{"firefox", "gnome-www-browser", "xpdf", "xcalc", "kfmclient"};
    for (const std::string& place : {work + "/bin", work})
    {
        vxtest::makeDirs(place);
        for (const std::string& name : names)
        {
            const std::string path = place + "/" + name;
            std::ofstream(path) << "#!/bin/sh\n"
                                << vxtest::RecordArgsLine(planted + "/" + name) << "exit 0\n";
            chmod(path.c_str(), 0755);
        }
    }
    const std::string document = folder("docs") + "/manual.pdf";
    std::ofstream(document) << "%PDF-1.4\n";
    const QString savedFolder = QDir::currentPath();
    // Relative PATH entries resolve against the working folder, which here holds the planted
    // programs.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(work)));

    struct Case
    {
        const char* what;
        const char* session;
        std::function<bool()> open;
        std::string program; // the stand-in in the absolute folder
    };
    const QString url = QStringLiteral("http://example.invalid/");
    const Case cases[] = {
        {"a known browser", nullptr, [&] { return OpenInKnownBrowser(url); }, "firefox"},
        {"the GNOME opener", "gnome", [&] { return OpenInBrowserDesktopFirst(url); }, "gnome-www-browser"},
        {"the KDE opener", "kde", [&] { return OpenInBrowserDesktopFirst(url); }, "kfmclient"},
        {"a PDF viewer", nullptr, [&] { return OpenDocument(QString::fromStdString(document)); }, "xpdf"},
        {"a calculator", nullptr, [] { return RunCalculator(); }, "xcalc"},
    };
    for (const bool installed : {true, false})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (installed ? ", installed" : ", not installed"));
            vxtest::TempDir caseRecords("records");
            records = caseRecords.path();
            // The real folder is emptied in every case, so in the not-installed round no absolute
            // folder holds the program.
            QDir(QString::fromStdString(sandbox.root() + "/real")).removeRecursively();
            if (installed)
                stub("real", c.program);
            setSession(c.session);
            // The relative entries come first and the one absolute folder comes last.
            sandbox.setEnv("PATH", "bin::.:" + folder("real"));
            const bool started = c.open();
            // Not installed must give false; no opener falls back to a program found through a
            // relative entry.
            EXPECT_EQ(started, installed);
            if (installed)
            {
                EXPECT_TRUE(awaitRecord("real-" + c.program).has_value());
            }
            // In every case, no planted program may have run.
            EXPECT_TRUE(QDir(QString::fromStdString(planted)).isEmpty(QDir::Files));
        }
    }
    QDir::setCurrent(savedFolder);
}

TEST_F(DesktopHelpersTest, CalculatorByDesktopKind)
{
    struct Case
    {
        const char* session;
        std::vector<std::string> installed;
        const char* started; // "" for none
    };
    const std::vector<std::string> all{"kcalc", "gnome-calculator", "xcalc"};
    // KDE prefers its own calculator and GNOME its own. Without a desktop, on another desktop, or
    // when the desktop's own calculator is missing, the X calculator is used. A GNOME session with
    // only the KDE calculator starts nothing: another desktop's calculator is never used.
    const Case cases[] = {
        {nullptr, all, "xcalc"},
        {"xfce", all, "xcalc"},
        {"kde-plasma", all, "kcalc"},
        {"kde-plasma", {"gnome-calculator", "xcalc"}, "xcalc"},
        {"gnome", all, "gnome-calculator"},
        {"gnome", {"kcalc", "xcalc"}, "xcalc"},
        {"gnome", {"kcalc"}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.session ? c.session : "(unset)");
        vxtest::TempDir caseRecords("records");
        records = caseRecords.path();
        // bin is emptied so that only this case's calculators exist.
        QDir(QString::fromStdString(folder("bin"))).removeRecursively();
        for (const std::string& name : c.installed)
            stub("bin", name);
        setSession(c.session);
        EXPECT_EQ(RunCalculator(), *c.started != '\0');
        if (*c.started)
        {
            // The calculator is started with no arguments.
            EXPECT_EQ(awaitRecord(std::string("bin-") + c.started), Words{});
            EXPECT_EQ(ran(), std::set<std::string>{std::string("bin-") + c.started});
        }
        else
        {
            EXPECT_TRUE(ran().empty());
        }
    }
}

// The desktop opener first or the known browsers first, by desktop kind; an
// opener that ends counts whatever its exit code, one that overruns the
// limit is killed and the browsers are tried.
TEST_F(DesktopHelpersTest, BrowserOrderByDesktopKind)
{
    enum Order
    {
        DesktopFirst,
        GenericFirst
    };
    struct Case
    {
        const char* session;
        Order order;
        Opener behaviour; // of kfmclient and gnome-www-browser alike
        bool firefox;
        std::set<std::string> started;
        bool result;
    };
    // Desktop first: an opener that ends is the result whatever its code, and a missing or
    // overrunning one falls through to the browser list. Without a session the openers are not
    // used at all. Generic first on KDE tries the browser list before the opener, and an overrun
    // there gives false while a non-zero exit still counts. On GNOME the opener still runs ahead
    // of the browser that is present.
    const Case cases[] = {
        {"kde-plasma", DesktopFirst, Opener::ExitZero, true, {"bin-kfmclient"}, true},
        {"kde-plasma", DesktopFirst, Opener::ExitNonZero, true, {"bin-kfmclient"}, true},
        {"kde-plasma", DesktopFirst, Opener::Missing, true, {"bin-firefox"}, true},
        {"kde-plasma", DesktopFirst, Opener::Overrun, true, {"bin-kfmclient", "bin-firefox"}, true},
        {"kde-plasma", DesktopFirst, Opener::Missing, false, {}, false},
        {"GNOME", DesktopFirst, Opener::ExitNonZero, true, {"bin-gnome-www-browser"}, true},
        {"GNOME", DesktopFirst, Opener::Overrun, true, {"bin-gnome-www-browser", "bin-firefox"}, true},
        {"xfce", DesktopFirst, Opener::ExitZero, true, {"bin-firefox"}, true},
        {nullptr, DesktopFirst, Opener::ExitZero, false, {}, false},
        {"kde-plasma", GenericFirst, Opener::ExitZero, true, {"bin-firefox"}, true},
        {"kde-plasma", GenericFirst, Opener::ExitNonZero, false, {"bin-kfmclient"}, true},
        {"kde-plasma", GenericFirst, Opener::Overrun, false, {"bin-kfmclient"}, false},
        {"GNOME", GenericFirst, Opener::ExitZero, true, {"bin-gnome-www-browser"}, true},
        {"GNOME", GenericFirst, Opener::Missing, true, {"bin-firefox"}, true},
        {"xfce", GenericFirst, Opener::ExitZero, true, {"bin-firefox"}, true},
    };
    const std::string url = "http://example.invalid/page";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.session ? c.session : "(unset)") +
                     (c.order == DesktopFirst ? " desktop first" : " generic first") + " opener " +
                     std::to_string(int(c.behaviour)) + (c.firefox ? " with firefox" : ""));
        vxtest::TempDir caseRecords("records");
        records = caseRecords.path();
        QDir(QString::fromStdString(folder("bin"))).removeRecursively();
        // Both openers get the same behaviour; the session decides which of them may run.
        opener("kfmclient", c.behaviour);
        opener("gnome-www-browser", c.behaviour);
        if (c.firefox)
            stub("bin", "firefox");
        setSession(c.session);
        // The 2-second limit keeps overrun cases short. The sleep lasts 60 seconds, so ending in
        // time means it was killed.
        SetDesktopOpenerTimeLimit(c.behaviour == Opener::Overrun ? 2000 : 30000);

        const bool result = c.order == DesktopFirst ? OpenInBrowserDesktopFirst(QString::fromStdString(url))
                                                    : OpenInBrowserGenericFirst(QString::fromStdString(url));
        EXPECT_EQ(result, c.result);
        const std::pair<const char*, Words> words[] = {
            {"bin-firefox", {url}}, {"bin-kfmclient", {"openURL", url}}, {"bin-gnome-www-browser", {url}}};
        for (const auto& [tag, expected] : words)
        {
            if (c.started.count(tag))
            {
                EXPECT_EQ(awaitRecord(tag), expected) << tag;
            }
            if (c.started.count(tag) && c.behaviour == Opener::Overrun && std::string(tag) != "bin-firefox")
            {
                EXPECT_TRUE(ended(tag)) << tag << " was killed";
            }
        }
        EXPECT_EQ(ran(), c.started);
    }
}

TEST_F(DesktopHelpersTest, DocumentsByDesktopKind)
{
    struct Case
    {
        const char* session;
        bool exists;
        Opener behaviour; // of kfmclient and gnome-open alike
        std::vector<std::string> viewers;
        std::set<std::string> started;
        Words openerWords; // before the path
    };
    // A missing document starts nothing, even with openers present. The KDE opener gets "exec" and
    // counts whatever its exit code; a missing one falls through to the PDF viewers. An
    // overrunning GNOME opener is killed and a viewer is tried next, and with no opener used, a
    // viewer alone. Which viewer starts follows the helper's own preference, as the started sets
    // show, not the order listed here.
    const Case cases[] = {
        {"kde-plasma", false, Opener::ExitZero, {"xpdf"}, {}, {}},
        {nullptr, false, Opener::ExitZero, {"xpdf"}, {}, {}},
        {"kde-plasma", true, Opener::ExitNonZero, {"xpdf"}, {"bin-kfmclient"}, {"exec"}},
        {"kde-plasma", true, Opener::Missing, {"xpdf"}, {"bin-xpdf"}, {}},
        {"GNOME", true, Opener::ExitZero, {"xpdf"}, {"bin-gnome-open"}, {}},
        {"GNOME", true, Opener::Overrun, {"evince", "gpdf"}, {"bin-gnome-open", "bin-evince"}, {}},
        {"xfce", true, Opener::ExitZero, {"gpdf", "acroread"}, {"bin-acroread"}, {}},
        {"xfce", true, Opener::ExitZero, {}, {}, {}},
    };
    // The blank and the non-ASCII letters check that the path reaches the program byte for byte as
    // UTF-8.
    const std::string document = sandbox.root() + "/docs/Übersicht Δ 文書.pdf";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.session ? c.session : "(unset)") + (c.exists ? "" : " missing file") +
                     " opener " + std::to_string(int(c.behaviour)));
        vxtest::TempDir caseRecords("records");
        records = caseRecords.path();
        QDir(QString::fromStdString(folder("bin"))).removeRecursively();
        // Removed in every case, so a missing-file case really has no file.
        QFile::remove(QString::fromStdString(document));
        opener("kfmclient", c.behaviour);
        opener("gnome-open", c.behaviour);
        for (const std::string& viewer : c.viewers)
            stub("bin", viewer);
        setSession(c.session);
        SetDesktopOpenerTimeLimit(c.behaviour == Opener::Overrun ? 2000 : 30000);
        if (c.exists)
        {
            vxtest::makeDirs(sandbox.root() + "/docs");
            std::ofstream(document) << "%PDF-1.4\n";
        }

        // The result must be true exactly when some program is expected to start.
        EXPECT_EQ(OpenDocument(QString::fromUtf8(document.c_str())), !c.started.empty());
        for (const std::string& tag : c.started)
        {
            // Only the KDE opener gets words before the path; every other program gets the path
            // alone.
            Words expected = tag == "bin-kfmclient" ? c.openerWords : Words{};
            expected.push_back(document);
            EXPECT_EQ(awaitRecord(tag), expected) << tag;
        }
        EXPECT_EQ(ran(), c.started);
    }
}

// Text that a shell would split, expand or run reaches the program as one
// argument, byte for byte, and starts nothing else.
TEST_F(DesktopHelpersTest, ArgumentsReachTheProgramVerbatim)
{
    const std::string planted = records + "/planted";
    // The URL holds command substitution, backquotes, a separator, a background sign, quotes and a
    // backslash. Any of these would create the planted file if a shell ever saw it.
    const std::string url = "http://example.invalid/a b\"c\" $(touch " + planted + ") `touch " + planted +
                            "`; touch " + planted + " & 'q' \\ end";
    const std::string path = sandbox.root() + "/docs/naïve “quoted” €uro — $(id).pdf";
    vxtest::makeDirs(sandbox.root() + "/docs");
    std::ofstream(path) << "%PDF-1.4\n";

    struct Case
    {
        const char* session;
        std::function<bool(const QString&)> open;
        std::string argument;
        const char* tag;
        Words before;
    };
    const Case cases[] = {
        {nullptr, OpenInKnownBrowser, url, "bin-firefox", {}},
        {"kde-plasma", OpenInBrowserDesktopFirst, url, "bin-kfmclient", {"openURL"}},
        {"GNOME", OpenInBrowserDesktopFirst, url, "bin-gnome-www-browser", {}},
        {nullptr, OpenInBrowserDesktopFirst, path, "bin-firefox", {}},
        {"kde-plasma", OpenDocument, path, "bin-kfmclient", {"exec"}},
        {"GNOME", OpenDocument, path, "bin-gnome-open", {}},
        {nullptr, OpenInKnownPdfViewer, path, "bin-xpdf", {}},
    };
    for (const char* name : {"firefox", "kfmclient", "gnome-www-browser", "gnome-open", "xpdf"})
        stub("bin", name);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.tag) + " " + (c.session ? c.session : "(unset)"));
        setSession(c.session);
        ASSERT_TRUE(c.open(QString::fromUtf8(c.argument.c_str())));
        Words expected = c.before;
        expected.push_back(c.argument);
        EXPECT_EQ(awaitRecord(c.tag), expected);
        EXPECT_EQ(ran(), std::set<std::string>{c.tag});
        // The record is removed so that a later case with the same tag waits for its own run
        // rather than finding this one.
        QFile::remove(QString::fromStdString(records + "/" + c.tag));
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(planted)));
}

// The opener's wait runs the caller's events: the stand-in ends only after a
// zero-interval timer of this thread has fired often enough to write its flag.
TEST_F(DesktopHelpersTest, OpenerWaitKeepsTheCallersEventsRunning)
{
    const std::string flag = records + "/flag";
    stub("bin", "gnome-www-browser", "while [ ! -e '" + flag + "' ]; do /bin/sleep 0.01; done\nexit 0\n");
    int ticks = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout,
                     [&]
                     {
                         // The 50th tick writes the flag, so the opener can end only after at
                         // least 50 event-loop turns.
                         if (++ticks == 50)
                             std::ofstream(flag) << "go\n";
                     });
    timer.start();
    EXPECT_TRUE(OpenWithGnomeWwwBrowser("http://example.invalid/"));
    timer.stop();
    EXPECT_GE(ticks, 50);
    EXPECT_EQ(ran(), std::set<std::string>{"bin-gnome-www-browser"});
}

// Children of a copied program under an 18-character name count by the
// kernel's 15-byte command name; a shell whose arguments hold the name does not.
TEST_F(DesktopHelpersTest, CountsRunningProcessesByCommandName)
{
    // At 18 characters the name is longer than the 15 bytes the kernel keeps as a process's
    // command name.
    const QString name = UniqueName("vx", 18);
    const std::string program = folder("procs") + "/" + Utf8(name);
    // A copy of sleep under the new name, so its processes carry that command name.
    ASSERT_TRUE(QFile::copy("/bin/sleep", QString::fromStdString(program)));
    EXPECT_EQ(CountRunningProcesses(name), 0);

    std::vector<std::unique_ptr<QProcess>> children;
    auto start = [&children](const QString& path, const QStringList& arguments)
    {
        children.push_back(std::make_unique<QProcess>());
        children.back()->start(path, arguments);
        return children.back()->waitForStarted();
    };
    // The shell holds the name only as an argument. It stays running while it waits to read its
    // never-written input, and it must not be counted.
    ASSERT_TRUE(start("/bin/sh", {"-c", "read line", name})); // waits on its open input
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(start(QString::fromStdString(program), {"60"}));

    // Each query is cut to 15 characters and matched as part of the command name. So the full
    // name, its first 15, those 15 plus extra text, and 8 characters from the middle all find 3.
    // Changing the 15th character finds none, and an empty name finds none.
    EXPECT_EQ(CountRunningProcesses(name), 3);
    EXPECT_EQ(CountRunningProcesses(name.left(15)), 3);
    EXPECT_EQ(CountRunningProcesses(name.left(15) + "Different"), 3) << "cut to 15 characters";
    EXPECT_EQ(CountRunningProcesses(name.mid(3, 8)), 3) << "a part of the command name";
    EXPECT_EQ(CountRunningProcesses(name.left(14) + "#"), 0);
    EXPECT_EQ(CountRunningProcesses(""), 0);

    // The children are killed and reaped so the last count finds none.
    for (auto& child : children)
    {
        child->kill();
        child->waitForFinished();
    }
    EXPECT_EQ(CountRunningProcesses(name), 0);
}

TEST_F(DesktopHelpersTest, BuildVersionNumbers)
{
    struct Case
    {
        const char* text;
        unsigned first;
        unsigned second;
        const char* formatted;
    };
    const Case cases[] = {
        {"3.1.25.0", 0x00030001u, 0x00190000u, "3.1.25.0"},
        {"1.1.68.0", 0x00010001u, 0x00440000u, "1.1.68.0"},
        {"3.1", 0x00030001u, 0u, "3.1.0.0"},
        {"7.x.2.2", 0x00070000u, 0u, "7.0.0.0"},
        {"", 0u, 0u, "0.0.0.0"},
        {nullptr, 0u, 0u, "0.0.0.0"},
        {"2.70000.1.1", 0x00021170u, 0x00010001u, "2.4464.1.1"},
    };
    // BUILD_ID_NUM is a global pointer, set per case (null included) and restored afterwards.
    const char* saved = BUILD_ID_NUM;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        BUILD_ID_NUM = c.text;
        // Starting both outputs at 99 shows that every case, even the null one, overwrites them.
        unsigned first = 99, second = 99;
        GetBuildVersionNumbers(&first, &second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(GetBuildVersionString(), c.formatted);
    }
    BUILD_ID_NUM = saved;
}

// The probe run of a copy of this test program (see OwnProcessProbe below).
TEST_F(DesktopHelpersTest, OwnCommandLineNameAndFolderOfACopiedProgram)
{
    // The ".run" ending lets the expected base name be the name with its last four characters
    // dropped.
    const QString name = UniqueName("vx", 14) + ".run";
    // A folder name with quotes and blanks, so the command line and folder must come back intact.
    const std::string copyFolder = folder("dir with \"quote\" and blank");
    const std::string copy = copyFolder + "/" + Utf8(name);
    // /proc/self/exe names this test program. The copy runs only the probe test, selected by the
    // gtest filter.
    ASSERT_TRUE(QFile::copy(QFile::symLinkTarget("/proc/self/exe"), QString::fromStdString(copy)));
    const std::string report = records + "/probe";
    const QStringList arguments{"--gtest_filter=OwnProcessProbe.Report", "/opt/x/bin/prog", "--log",
                                "/tmp/a"};

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable turns the probe on and names the file it reports into.
    environment.insert("VX_DESKTOP_PROBE", QString::fromStdString(report));
    probe.setProcessEnvironment(environment);
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QString::fromStdString(copy), arguments);
    ASSERT_TRUE(probe.waitForFinished(120000));
    ASSERT_EQ(probe.exitCode(), 0);

    // The folder is compared in canonical form, with links resolved.
    const std::string canonicalFolder =
        Utf8(QFileInfo(QString::fromStdString(copyFolder)).canonicalFilePath());
    // The command line is the started path and every argument joined by single blanks, unquoted,
    // the filter included. Exactly one process runs under the copy's name: the copy itself.
    const Words expected{
        copy + " " + Utf8(arguments.join(' ')), // command line
        Utf8(name),                             // program name
        Utf8(name.left(name.size() - 4)),       // base name
        canonicalFolder,                        // folder
        canonicalFolder,                        // the application environment's folder
        "1",                                    // running copies under the copy's name
    };
    EXPECT_EQ(vxtest::ReadArgsRecord(report), expected);
}

// Every helper above leaves the process's Qt names and the registry
// emulation's default store as the program set them.
TEST_F(DesktopHelpersTest, LeavesTheProgramsNamesAndDefaultStore)
{
    // Names unlike those the environment sets are put in first, so a helper that reset them would
    // show in the checks at the end.
    QCoreApplication::setOrganizationName("Desktop Test Org");
    QCoreApplication::setApplicationName("Desktop Test App");
    RegistrySetDefaultStore(CAtlString(L"Desktop Test Org"), CAtlString(L"Desktop Test App"));
    // Stand-ins that record nothing: the detached ones are not waited for.
    for (const char* name : {"firefox", "kfmclient", "gnome-www-browser", "gnome-open", "xpdf", "xcalc"})
    {
        const std::string program = folder("bin") + "/" + name;
        std::ofstream(program) << "#!/bin/sh\nexit 0\n";
        chmod(program.c_str(), 0755);
    }
    const std::string document = folder("docs") + "/doc.pdf";
    std::ofstream(document) << "%PDF-1.4\n";
    const QString path = QString::fromStdString(document);

    // Each desktop kind is run, so the KDE, GNOME and other branches of the helpers all get their
    // turn.
    for (const char* session : {"kde-plasma", "GNOME", "xfce"})
    {
        setSession(session);
        EXPECT_NE(GetDesktopKind(), DesktopKindNone);
        EXPECT_TRUE(RunCalculator() && RunXcalc() && RunKcalc() && RunGnomeCalculator());
        EXPECT_TRUE(OpenInKnownBrowser("http://a/") && OpenInBrowserGenericFirst("http://a/") &&
                    OpenInBrowserDesktopFirst("http://a/") && OpenInKnownPdfViewer(path) &&
                    OpenDocument(path));
        EXPECT_TRUE(OpenWithGnomeWwwBrowser("http://a/") && OpenWithKfmclientOpenUrl("http://a/") &&
                    OpenWithKfmclientExec(path) && OpenWithGnomeOpen(path));
        EXPECT_TRUE(RunFirstOnPath({"xcalc"}, {}));
    }
    EXPECT_FALSE(GetOwnCommandLine().isEmpty());
    EXPECT_FALSE(GetOwnProgramName().isEmpty());
    EXPECT_FALSE(GetOwnProgramBaseName().isEmpty());
    EXPECT_FALSE(GetOwnProgramFolder().isEmpty());
    // At least one process carries this program's name: this test process itself.
    EXPECT_GE(CountRunningProcesses(GetOwnProgramName()), 1);
    unsigned first = 0, second = 0;
    GetBuildVersionNumbers(&first, &second);
    // Formatted from the real BUILD_ID_NUM, which the helpers leave unchanged.
    EXPECT_EQ(GetBuildVersionString(), "1.1.68.0");

    EXPECT_EQ(QCoreApplication::organizationName(), "Desktop Test Org");
    EXPECT_EQ(QCoreApplication::applicationName(), "Desktop Test App");
    EXPECT_EQ(RegistryGetDefaultStore().organization, CAtlString(L"Desktop Test Org"));
    EXPECT_EQ(RegistryGetDefaultStore().application, CAtlString(L"Desktop Test App"));
}

// Runs only in the copy started by OwnCommandLineNameAndFolderOfACopiedProgram:
// records what the copy learns about itself, NUL-separated.
TEST(OwnProcessProbe, Report)
{
    // Without the variable the test skips, so in an ordinary run of the suite it does nothing.
    const char* report = getenv("VX_DESKTOP_PROBE");
    if (!report)
        GTEST_SKIP() << "only in the copied program";
    const QStringList facts{
        GetOwnCommandLine(),
        GetOwnProgramName(),
        GetOwnProgramBaseName(),
        GetOwnProgramFolder(),
        CApplicationEnvironment::Instance()->GetApplicationFolder(),
        QString::number(CountRunningProcesses(GetOwnProgramName())),
    };
    // Binary mode writes the NUL separators as they are, in the form ReadArgsRecord reads back in
    // the copying test.
    std::ofstream out(report, std::ios::binary);
    for (const QString& fact : facts)
        out << Utf8(fact) << '\0';
    ASSERT_TRUE(out.good());
}

} // namespace
