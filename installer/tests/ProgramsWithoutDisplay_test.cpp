// The suite's four programs with windows, started the way they would be over
// SSH, from cron or in a container: no DISPLAY, no WAYLAND_DISPLAY and no
// QT_QPA_PLATFORM. Each says in one line on standard error what to do
// instead and ends with 1, never with Qt's abort; the offscreen platform,
// when the caller chooses it, still opens the window.
#include "installer/tests/RunProgram.h"
#include "testing/DisplayServer.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLibraryInfo>
#include <QProcess>

#include <unistd.h>

#include <cstdlib>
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
// full backlog, one that takes the connection and never answers, a Wayland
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
        {"Wayland socket outside the runtime folder",
         Answer::Wayland,
         [&](vxtest::DisplayServer& s) { return s.ListenUnix(other + "/wl", false); },
         {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", "../other/wl"}, {"XDG_RUNTIME_DIR", runtime.c_str()}}},
        {"Wayland socket without Qt's Wayland plugin",
         Answer::Wayland,
         [&](vxtest::DisplayServer& s) { return s.ListenUnix(runtime + "/wayland-0", false); },
         {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", runtime.c_str()}}},
    };
    const std::pair<const char*, const char*> programs[] = {{QUORVANE_PATH, kQuorvane},
                                                            {UPDATE_PATH, kUpdate},
                                                            {VXDIAGNOSTICS_PATH, kDiagnostics},
                                                            {TACTIVA_PATH, kTactiva}};
    for (const auto& server : servers)
    {
        vxtest::DisplayServer socket(server.answer);
        ASSERT_TRUE(server.listen(socket)) << server.what;
        Environment environment = server.environment;
        environment.emplace_back("QT_QPA_PLATFORM", nullptr);
        for (const auto& [path, sentence] : programs)
        {
            SCOPED_TRACE(std::string(server.what) + ": " + path);
            // Generous: the check itself ends within about 2 seconds.
            const std::unique_ptr<QProcess> process = installertest::StartProgram(path, {}, environment);
            const Outcome outcome = installertest::Finish(*process, 60000);
            EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
            EXPECT_EQ(outcome.code, 1);
            EXPECT_EQ(outcome.err, std::string(sentence) + "\n");
        }
    }
}

// Under Xvfb (label x11): a real X server still opens every window.
TEST_F(ProgramsWithoutDisplay, ARealXServerOpensTheWindow)
{
    if (!std::getenv("VX_TEST_USE_X11") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "runs under Xvfb (label x11)";
    Environment x11{{"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", "xcb"}};
    for (const char* path : {QUORVANE_PATH, UPDATE_PATH, VXDIAGNOSTICS_PATH, TACTIVA_PATH})
    {
        SCOPED_TRACE(path);
        std::string written;
        EXPECT_NE(FirstWindow(path, x11, &written), "") << written;
    }
}

// In a German session the sentence is German: each program loads its
// catalogue for it (from beside the built program).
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
}

TEST_F(ProgramsWithoutDisplay, OffscreenStillOpensTheWindow)
{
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
