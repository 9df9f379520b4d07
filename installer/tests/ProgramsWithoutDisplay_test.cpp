// The suite's four programs with windows, started the way they would be over
// SSH, from cron or in a container: no DISPLAY, no WAYLAND_DISPLAY and no
// QT_QPA_PLATFORM. Each says in one line on standard error what to do
// instead and ends with 1, never with Qt's abort; the offscreen platform,
// when the caller chooses it, still opens the window.
#include "installer/tests/RunProgram.h"
#include "testing/DisplayServer.h"
#include "testing/PrivatePids.h"
#include "testing/ProgramCopy.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using installertest::Environment;
using installertest::Outcome;

const Environment kNoDisplay{
    {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}};

// The first "shown:" line of the window trace, then the program is killed;
// "" with everything it wrote when it ended without showing a window.
// VXDiagnostics and TactivaPreferences end at once when the user runs
// another copy (they count the user's processes of their name): the tests
// that open windows run in a PID namespace of their own (PrivatePids.h).
std::string FirstWindow(const std::string& program, Environment environment, std::string* written)
{
    environment.emplace_back("QT_LOGGING_RULES", "vx.windows.debug=true");
    const std::unique_ptr<QProcess> process = installertest::StartProgram(program, {}, environment);
    process->setReadChannel(QProcess::StandardError);
    std::string text;
    std::string line;
    while (line.empty() && process->waitForReadyRead(installertest::kTimeLimitMs))
    {
        text += process->readAllStandardError().toStdString();
        const size_t start = text.find("shown: ");
        if (start != std::string::npos && text.find('\n', start) != std::string::npos)
            line = text.substr(start, text.find('\n', start) - start);
    }
    text += process->readAllStandardError().toStdString();
    process->kill();
    process->waitForFinished(-1);
    *written = text;
    return line;
}

struct Program
{
    const char* path;
    std::vector<std::string> arguments;
    int code;
    const char* err;
};

const char kQuorvane[] =
    "Quorvane: no display to show the installer on; run a console action instead (Quorvane -h lists them)";
const char kUpdate[] =
    "VeltraProductUpdate: no display to show the update tool on; start it in a desktop session "
    "(DISPLAY or WAYLAND_DISPLAY set)";
const char kDiagnostics[] =
    "VXDiagnostics: no display to show the diagnostics window on; start it in a desktop "
    "session (DISPLAY or WAYLAND_DISPLAY set)";
const char kTactiva[] =
    "TactivaPreferences: no display to show the preferences on; start it in a desktop session "
    "(DISPLAY or WAYLAND_DISPLAY set)";

const std::pair<const char*, const char*> kPrograms[] = {{QUORVANE_PATH, kQuorvane},
                                                         {UPDATE_PATH, kUpdate},
                                                         {VXDIAGNOSTICS_PATH, kDiagnostics},
                                                         {TACTIVA_PATH, kTactiva}};

// The sentence of a program (named by its no-display sentence) for an X
// display that refused access.
std::string RefusedSentence(const char* sentence, const std::string& display)
{
    const std::string program = std::string(sentence).substr(0, std::string(sentence).find(": "));
    return program + ": the display " + display +
           " refused access; set XAUTHORITY to the file that holds its cookie";
}

// Starts the four programs at once in the environment and expects of each
// its sentence (the one for a display that refused access when `refusing`
// names it) and exit code 1, by itself (generous: the check ends within
// about 2 seconds for each display server).
void ExpectSentenceFromEach(const Environment& environment, const std::string& refusing = std::string())
{
    std::vector<std::unique_ptr<QProcess>> started;
    for (const auto& program : kPrograms)
        started.push_back(installertest::StartProgram(program.first, {}, environment));
    for (size_t i = 0; i < started.size(); ++i)
    {
        SCOPED_TRACE(kPrograms[i].first);
        const Outcome outcome = installertest::Finish(*started[i], 60000);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.code, 1);
        const std::string sentence =
            refusing.empty() ? kPrograms[i].second : RefusedSentence(kPrograms[i].second, refusing);
        EXPECT_EQ(outcome.err, sentence + "\n");
    }
}

class ProgramsWithoutDisplay : public vxtest::SandboxTest
{
};

// Every form that would open a window; help and parameter errors, which
// need no display, as before.
TEST_F(ProgramsWithoutDisplay, OneSentenceAndExitCodeOne)
{
    const Program cases[] = {
        {QUORVANE_PATH, {}, 1, kQuorvane},
        {QUORVANE_PATH, {"--"}, 1, kQuorvane},
        {UPDATE_PATH, {}, 1, kUpdate},
        {UPDATE_PATH, {"-silent"}, 1, kUpdate},
        {VXDIAGNOSTICS_PATH, {}, 1, kDiagnostics},
        {TACTIVA_PATH, {}, 1, kTactiva},
        {QUORVANE_PATH, {"-h"}, 154, nullptr},
        {QUORVANE_PATH, {"-source"}, 154, nullptr},
        {UPDATE_PATH, {"--"}, 0, nullptr},
        {UPDATE_PATH, {"-nosuchoption"}, 0, nullptr},
    };
    for (const Program& c : cases)
    {
        SCOPED_TRACE(c.path + (c.arguments.empty() ? std::string() : " " + c.arguments.front()));
        const Outcome outcome = installertest::RunProgram(c.path, c.arguments, kNoDisplay);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.code, c.code);
        if (c.err)
            EXPECT_EQ(outcome.err, std::string(c.err) + "\n");
        else
            EXPECT_EQ(outcome.err.find("no display"), std::string::npos) << outcome.err;
    }
}

// Display servers that would hold a program before its sentence, or let Qt
// abort after the check (as another user may set them up: an X socket with a
// full backlog, one that takes the connection and never answers, one that
// answers the set-up and then no request, a Wayland
// socket outside the runtime folder, a Wayland socket where Qt has no
// Wayland plugin): each program says its sentence and ends with 1 by itself.
TEST_F(ProgramsWithoutDisplay, DisplaysThatCannotBeUsedGiveTheSentence)
{
    int number = -1;
    for (int candidate = 4900; candidate < 5000 && number < 0; ++candidate)
    {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(candidate);
        vxtest::DisplayServer probe;
        if (access(path.c_str(), F_OK) != 0 && probe.ListenUnix(path, true))
            number = candidate;
    }
    ASSERT_GE(number, 0);
    const std::string x11Path = "/tmp/.X11-unix/X" + std::to_string(number);
    const std::string x11 = ":" + std::to_string(number);
    const std::string runtime = sandbox.root() + "/run";
    const std::string other = sandbox.root() + "/other";
    ASSERT_TRUE(vxtest::makeDirs(runtime) && vxtest::makeDirs(other));
    const std::string qtPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
    if (!QDir(QString::fromStdString(qtPlugins)).entryList({QStringLiteral("libqwayland-*.so")}).isEmpty())
        GTEST_SKIP() << "Qt's Wayland plugin is installed here";

    using Answer = vxtest::DisplayAnswer;
    const struct
    {
        const char* what;
        Answer answer;
        std::function<bool(vxtest::DisplayServer&)> listen;
        Environment environment;
    } servers[] = {
        {"X socket with a full backlog",
         Answer::None,
         [&](vxtest::DisplayServer& s) { return s.ListenUnix(x11Path, true, 0) && s.FillBacklog(); },
         {{"DISPLAY", x11.c_str()}, {"WAYLAND_DISPLAY", nullptr}}},
        {"X socket that accepts and never answers",
         Answer::Hang,
         [&](vxtest::DisplayServer& s) { return s.ListenUnix(x11Path, true); },
         {{"DISPLAY", x11.c_str()}, {"WAYLAND_DISPLAY", nullptr}}},
        {"X server that answers the set-up and then no request",
         Answer::XSetupOnly,
         [&](vxtest::DisplayServer& s) { return s.ListenUnix(x11Path, true); },
         {{"DISPLAY", x11.c_str()}, {"WAYLAND_DISPLAY", nullptr}}},
        {"Wayland socket outside the runtime folder",
         Answer::Wayland,
         [&](vxtest::DisplayServer& s) { return s.ListenUnix(other + "/wl", false); },
         {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", "../other/wl"}, {"XDG_RUNTIME_DIR", runtime.c_str()}}},
        {"Wayland socket without Qt's Wayland plugin",
         Answer::Wayland,
         [&](vxtest::DisplayServer& s) { return s.ListenUnix(runtime + "/wayland-0", false); },
         {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", runtime.c_str()}}},
    };
    for (const auto& server : servers)
    {
        vxtest::DisplayServer socket(server.answer);
        ASSERT_TRUE(server.listen(socket)) << server.what;
        SCOPED_TRACE(server.what);
        Environment environment = server.environment;
        environment.emplace_back("QT_QPA_PLATFORM", nullptr);
        ExpectSentenceFromEach(environment);
    }
}

constexpr char kInNamespace[] = "VX_NO_DISPLAY_IN_PRIVATE_NAMESPACE";
constexpr char kStandinCopy[] = "VX_NO_DISPLAY_STANDIN_COPY";

// Another user's socket where an X server would be (the abstract name
// "@/tmp/.X11-unix/X272", which anyone may bind, or the socket file in
// /tmp/.X11-unix) that answers the set-up with a success header and then
// nothing, answers the whole set-up and then no request, closes, sends
// garbage, announces every length at its largest, or refuses ("failed",
// "authenticate"), also after ending the first connections unanswered. Qt's X library would wait forever for
// the rest or abort the program; each program says its sentence (for a refusal, that the display refused
// access) and ends with 1. Runs in private mount and network namespaces (a /tmp/.X11-unix and abstract names
// of its own; the rest of /tmp, where the test and its build may lie, stays), the socket's server as
// "nobody".
TEST_F(ProgramsWithoutDisplay, AnotherUsersDisplayThatDoesNotAnswerInFull)
{
    if (!std::getenv(kInNamespace))
    {
        if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0 || access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "needs root, unshare and setpriv";
        // "nobody" runs a copy of the stand-in, which it can reach wherever
        // the build lies.
        const vxtest::ProgramCopy standin({DISPLAY_STANDIN_PATH});
        if (!standin.WhyNot().empty())
            GTEST_SKIP() << standin.WhyNot();
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const Outcome inner = installertest::RunProgram(
            "/usr/bin/unshare",
            {"--mount", "--net", "--", "/bin/sh", "-c",
             "mkdir -p -m 1777 /tmp/.X11-unix && mount -t tmpfs -o mode=1777 vxtest /tmp/.X11-unix && "
             "exec \"$0\" \"$@\"",
             self, "--gtest_filter=ProgramsWithoutDisplay.AnotherUsersDisplayThatDoesNotAnswerInFull"},
            {{kInNamespace, "1"},
             {kStandinCopy, standin.Path(DISPLAY_STANDIN_PATH).c_str()},
             {"TMPDIR", nullptr}});
        EXPECT_EQ(inner.code, 0) << inner.out << inner.err;
        EXPECT_NE(inner.out.find("[  PASSED  ] 1 test"), std::string::npos) << inner.out;
        return;
    }

    const passwd* nobody = getpwnam("nobody");
    ASSERT_TRUE(nobody);
    ASSERT_TRUE(std::getenv(kStandinCopy));
    const QString standin = QString::fromLocal8Bit(std::getenv(kStandinCopy));
    const std::string socket = "/tmp/.X11-unix/X272";
    const std::string noAuthority = sandbox.root() + "/none";
    const Environment environment{{"DISPLAY", ":272"},
                                  {"WAYLAND_DISPLAY", nullptr},
                                  {"QT_QPA_PLATFORM", nullptr},
                                  {"XAUTHORITY", noAuthority.c_str()}};
    for (const char* where : {"abstract", "file"})
    {
        // The last two end the four programs' first connections before
        // any answer, as a server does while it resets, and then refuse.
        for (const char* row :
             {"x-header-only", "x-setup-only", "x-close", "garbage", "x-largest", "x-failed",
              "x-authenticate", "x-failed reset-first=4", "x-authenticate close-first=4"})
        {
            SCOPED_TRACE(std::string(row) + " on the " + where + " socket");
            const QStringList words = QString::fromUtf8(row).split(' ');
            const std::string answer = words.front().toStdString();
            QProcess server;
            server.start("/usr/bin/setpriv",
                         QStringList{"--reuid=" + QString::number(nobody->pw_uid),
                                     "--regid=" + QString::number(nobody->pw_gid), "--clear-groups", "--",
                                     standin, words.front(), QString::fromStdString(socket), where} +
                             words.mid(1));
            std::string said;
            while (said.find("listening\n") == std::string::npos &&
                   server.waitForReadyRead(installertest::kTimeLimitMs))
                said += server.readAllStandardOutput().toStdString();
            ASSERT_EQ(said, "listening\n") << server.readAllStandardError().toStdString();
            if (std::string(where) == "file")
            {
                struct stat status = {};
                EXPECT_TRUE(stat(socket.c_str(), &status) == 0 && status.st_uid == nobody->pw_uid);
            }

            const bool refuses = answer == "x-failed" || answer == "x-authenticate";
            ExpectSentenceFromEach(environment, refuses ? ":272" : "");

            server.closeWriteChannel();
            EXPECT_TRUE(server.waitForFinished(installertest::kTimeLimitMs));
        }
    }
}

// Under Xvfb (label x11): a real X server still opens every window.
TEST_F(ProgramsWithoutDisplay, ARealXServerOpensTheWindow)
{
    if (!std::getenv("VX_TEST_USE_X11") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "runs under Xvfb (label x11)";
    VX_IN_PRIVATE_PIDS();
    Environment x11{{"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", "xcb"}};
    for (const char* path : {QUORVANE_PATH, UPDATE_PATH, VXDIAGNOSTICS_PATH, TACTIVA_PATH})
    {
        SCOPED_TRACE(path);
        std::string written;
        EXPECT_NE(FirstWindow(path, x11, &written), "") << written;
    }
}

// An Xvfb of the test's own, on the display number it picks itself
// (-displayfd writes it once the server listens), with access control by
// the cookies of `authFile` when one is given.
class OwnXvfb
{
public:
    explicit OwnXvfb(const std::string& authFile)
    {
        // It does not reset when its last client leaves: a reset takes
        // more than a second on a busy machine, and a program started
        // meanwhile would find no display by the machine's load.
        QStringList arguments{"-displayfd",   "1",         "-screen", "0",
                              "1280x1024x24", "-nolisten", "tcp",     "-noreset"};
        if (!authFile.empty())
            arguments << "-auth" << QString::fromStdString(authFile);
        m_server.setStandardInputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start("Xvfb", arguments);
        std::string said;
        while (said.find('\n') == std::string::npos && m_server.waitForReadyRead(installertest::kTimeLimitMs))
            said += m_server.readAllStandardOutput().toStdString();
        if (said.find('\n') != std::string::npos)
            m_number = said.substr(0, said.find('\n'));
    }
    ~OwnXvfb()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(installertest::kTimeLimitMs))
            m_server.kill();
        m_server.waitForFinished(-1);
    }
    // The display number, empty when the server did not start.
    const std::string& number() const { return m_number; }

private:
    QProcess m_server;
    std::string m_number;
};

// Real X servers the test starts (label x11): one without access control,
// where no cookie is needed, and one that wants a cookie. Every program
// opens its window when the user's Xauthority file holds the cookie for the
// display (or none is needed), each start right after the previous one
// ended, and says that the display
// refused access, exit code 1, where Qt would not be let in (no file, a
// wrong cookie, the cookie of another display) instead of Qt's abort.
TEST_F(ProgramsWithoutDisplay, ARealXServerWithAndWithoutACookie)
{
    if (!std::getenv("VX_TEST_USE_X11") || QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "runs with Xvfb (label x11)";
    VX_IN_PRIVATE_PIDS();
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    const std::string cookie = "\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xf0\x0f";
    const std::string mit = "MIT-MAGIC-COOKIE-1";
    const auto save = [&](const std::string& file, const std::string& bytes)
    {
        std::ofstream out(sandbox.root() + "/" + file, std::ios::binary);
        out << bytes;
        return sandbox.root() + "/" + file;
    };
    const std::string serverAuth = save("server-auth", vxtest::XauthorityEntry(256, name, "", mit, cookie));
    const std::string none = sandbox.root() + "/none";

    OwnXvfb plain(std::string{});
    ASSERT_FALSE(plain.number().empty()) << "Xvfb did not start";
    OwnXvfb guarded(serverAuth);
    ASSERT_FALSE(guarded.number().empty()) << "Xvfb with a cookie did not start";
    const std::string plainDisplay = ":" + plain.number();
    const std::string guardedDisplay = ":" + guarded.number();
    const std::string right =
        save("right", vxtest::XauthorityEntry(256, name, guarded.number(), mit, cookie));
    const std::string wrong =
        save("wrong", vxtest::XauthorityEntry(256, name, guarded.number(), mit, std::string(16, 'x')));
    const std::string stray =
        save("stray", vxtest::XauthorityEntry(256, name, plain.number(), mit, std::string(16, 'x')));
    const std::string otherDisplay =
        save("other", vxtest::XauthorityEntry(256, name, guarded.number() + "0", mit, cookie));

    const struct
    {
        const char* what;
        const std::string& display;
        const std::string& authority;
        bool opens;
    } cases[] = {
        {"no access control, no Xauthority file", plainDisplay, none, true},
        {"no access control, a cookie it does not know", plainDisplay, stray, true},
        {"the display's cookie", guardedDisplay, right, true},
        {"no Xauthority file", guardedDisplay, none, false},
        {"a wrong cookie", guardedDisplay, wrong, false},
        {"the cookie for another display", guardedDisplay, otherDisplay, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Environment x11{{"DISPLAY", c.display.c_str()},
                              {"XAUTHORITY", c.authority.c_str()},
                              {"WAYLAND_DISPLAY", nullptr},
                              {"QT_QPA_PLATFORM", "xcb"}};
        if (!c.opens)
        {
            ExpectSentenceFromEach(x11, c.display);
            continue;
        }
        for (const auto& program : kPrograms)
        {
            SCOPED_TRACE(program.first);
            std::string written;
            EXPECT_NE(FirstWindow(program.first, x11, &written), "") << written;
        }
    }
}

// In a German session the sentence is German: each program loads its
// catalogue for it (from beside the built program); so is the one for a
// display that refused access.
TEST_F(ProgramsWithoutDisplay, TheSentenceInTheUsersLanguage)
{
    Environment german = kNoDisplay;
    german.emplace_back("LANG", "de_DE.UTF-8");
    german.emplace_back("LANGUAGE", "de");
    german.emplace_back("LC_ALL", nullptr);
    german.emplace_back("LC_MESSAGES", nullptr);
    const struct
    {
        const char* path;
        const char* err;
    } cases[] = {
        {QUORVANE_PATH,
         "Quorvane: keine Anzeige, um das Installationsprogramm zu zeigen; führen Sie stattdessen "
         "eine Konsolenaktion aus (Quorvane -h listet sie auf)"},
        {UPDATE_PATH,
         "VeltraProductUpdate: keine Anzeige, um das Aktualisierungsprogramm zu zeigen; starten Sie "
         "es in einer Desktop-Sitzung (DISPLAY oder WAYLAND_DISPLAY gesetzt)"},
        {VXDIAGNOSTICS_PATH,
         "VXDiagnostics: keine Anzeige, um das Diagnosefenster zu zeigen; starten Sie es in "
         "einer Desktop-Sitzung (DISPLAY oder WAYLAND_DISPLAY gesetzt)"},
        {TACTIVA_PATH,
         "TactivaPreferences: keine Anzeige, um die Einstellungen zu zeigen; starten Sie es in einer "
         "Desktop-Sitzung (DISPLAY oder WAYLAND_DISPLAY gesetzt)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const Outcome outcome = installertest::RunProgram(c.path, {}, german);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(outcome.err, std::string(c.err) + "\n");
    }

    int number = -1;
    vxtest::DisplayServer refusing(vxtest::DisplayAnswer::XFailed);
    for (int candidate = 4900; candidate < 5000 && number < 0; ++candidate)
    {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(candidate);
        if (access(path.c_str(), F_OK) != 0 && refusing.ListenUnix(path, true))
            number = candidate;
    }
    ASSERT_GE(number, 0);
    const std::string display = ":" + std::to_string(number);
    const std::string noAuthority = sandbox.root() + "/none";
    for (auto& variable : german)
        if (variable.first == "DISPLAY")
            variable.second = display.c_str();
    german.emplace_back("XAUTHORITY", noAuthority.c_str());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " on a display that refuses access");
        const Outcome outcome = installertest::RunProgram(c.path, {}, german);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.code, 1);
        const std::string program = std::string(c.err).substr(0, std::string(c.err).find(": "));
        EXPECT_EQ(outcome.err,
                  program + ": die Anzeige " + display +
                      " hat den Zugang verweigert; setzen Sie XAUTHORITY auf die Datei mit ihrem "
                      "Cookie\n");
    }
}

TEST_F(ProgramsWithoutDisplay, OffscreenStillOpensTheWindow)
{
    VX_IN_PRIVATE_PIDS();
    Environment offscreen = kNoDisplay;
    offscreen.emplace_back("QT_QPA_PLATFORM", "offscreen");
    for (const char* path : {QUORVANE_PATH, UPDATE_PATH, VXDIAGNOSTICS_PATH, TACTIVA_PATH})
    {
        SCOPED_TRACE(path);
        std::string written;
        EXPECT_NE(FirstWindow(path, offscreen, &written), "") << written;
    }
}

} // namespace
