// The suite's four programs with windows, started the way they would be over
// SSH, from cron or in a container: no DISPLAY, no WAYLAND_DISPLAY and no
// QT_QPA_PLATFORM. Each says in one line on standard error what to do
// instead and ends with 1, never with Qt's abort; the offscreen platform,
// when the caller chooses it, still opens the window.
#include "installer/tests/RunProgram.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QProcess>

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
