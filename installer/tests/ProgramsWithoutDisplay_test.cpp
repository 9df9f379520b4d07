// The suite's four programs with windows, started the way they would be over
// SSH, from cron or in a container: no DISPLAY, no WAYLAND_DISPLAY and no
// QT_QPA_PLATFORM. Each says in one line on standard error what to do
// instead and ends with 1, never with Qt's abort; the offscreen platform,
// when the caller chooses it, still opens the window.
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

using Environment = std::vector<std::pair<std::string, const char*>>; // value null: unset

const Environment kNoDisplay{
    {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"QT_QPA_PLATFORM", nullptr}};

// Starts argv with the environment changes, standard input from /dev/null,
// standard output to /dev/null and standard error to a pipe; returns the
// child's pid and the pipe's reading end.
std::pair<pid_t, int> Start(const std::vector<std::string>& argv, const Environment& environment)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {-1, -1};
    const pid_t pid = fork();
    if (pid == 0)
    {
        for (const auto& [name, value] : environment)
        {
            if (value)
                setenv(name.c_str(), value, 1);
            else
                unsetenv(name.c_str());
        }
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[0]);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    return {pid, pipeEnds[0]};
}

struct Outcome
{
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string err;
};

Outcome RunToEnd(const std::vector<std::string>& argv, const Environment& environment)
{
    const auto [pid, err] = Start(argv, environment);
    Outcome outcome;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(err, buffer, sizeof buffer)) > 0)
        outcome.err.append(buffer, static_cast<size_t>(n));
    close(err);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exited = WIFEXITED(status);
    outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

// The first "shown:" line of the window trace, then the program is killed;
// "" with everything it wrote when it ended without showing a window.
std::string FirstWindow(const std::vector<std::string>& argv, Environment environment, std::string* written)
{
    environment.emplace_back("QT_LOGGING_RULES", "vx.windows.debug=true");
    const auto [pid, err] = Start(argv, environment);
    std::string text;
    std::string line;
    char buffer[4096];
    ssize_t n = 0;
    while (line.empty() && (n = read(err, buffer, sizeof buffer)) > 0)
    {
        text.append(buffer, static_cast<size_t>(n));
        const size_t start = text.find("shown: ");
        if (start != std::string::npos && text.find('\n', start) != std::string::npos)
            line = text.substr(start, text.find('\n', start) - start);
    }
    kill(pid, SIGKILL);
    close(err);
    waitpid(pid, nullptr, 0);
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
        std::vector<std::string> argv{c.path};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(c.path + (c.arguments.empty() ? std::string() : " " + c.arguments.front()));
        const Outcome outcome = RunToEnd(argv, kNoDisplay);
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.code, c.code);
        if (c.err)
            EXPECT_EQ(outcome.err, std::string(c.err) + "\n");
        else
            EXPECT_EQ(outcome.err.find("no display"), std::string::npos) << outcome.err;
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
        EXPECT_NE(FirstWindow({path}, offscreen, &written), "") << written;
    }
}

} // namespace
