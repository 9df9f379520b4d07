// The X server that the x11 label gives a test (testing/xvfb_run.sh): each
// run gets a display of its own, even when several start at the same moment
// (as two suites on one machine do), reached only with the run's cookie;
// the command's exit status is the run's, and a server that cannot start is
// said, not waited for.
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

bool Found(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The exit status of a shell command, -1 when it did not exit.
int ExitStatus(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class XvfbRun : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        // The build's dependencies install all three: missing, they fail.
        if (!Found("Xvfb") || !Found("xauth") || !Found("xdotool"))
            GTEST_FAIL() << "needs Xvfb, xauth and xdotool (make deps installs them)";
    }
    const std::string script = Quoted(VX_XVFB_RUN);
};

// Sixteen runs started together, each holding its server until all have
// one: sixteen displays, each answering its own run. (xvfb-run -a, which
// guesses a free number and tries again when its server lost it, left two
// of sixteen without a display in every try.)
TEST_F(XvfbRun, RunsStartedTogetherEachGetADisplayOfTheirOwn)
{
    constexpr int runs = 16;
    const std::string root = sandbox.root();
    // Each run writes its display and what its server answered, then waits
    // (within a minute) until every run has written.
    const std::string each =
        "echo \"$DISPLAY\" > " + Quoted(root) + "/display.$0; xdotool getdisplaygeometry > " + Quoted(root) +
        "/answer.$0 2>&1; for i in $(seq 1200); do [ $(ls " + Quoted(root) + " | grep -c '^answer') -ge " +
        std::to_string(runs) + " ] && exit 0; sleep 0.05; done";
    std::string all = "started=";
    for (int run = 0; run < runs; ++run)
        all += "; " + script + " sh -c " + Quoted(each) + " " + std::to_string(run) +
               " & started=\"$started $!\"";
    ASSERT_EQ(0, ExitStatus("sh -c " +
                            Quoted(all + "; status=0; for run in $started; do wait $run || status=1; done; "
                                         "exit $status")));
    std::set<std::string> displays;
    for (int run = 0; run < runs; ++run)
    {
        SCOPED_TRACE(run);
        const std::string display = Read(root + "/display." + std::to_string(run));
        EXPECT_EQ(':', display.empty() ? '\0' : display[0]) << display;
        displays.insert(display);
        EXPECT_EQ("1280 1024\n", Read(root + "/answer." + std::to_string(run)));
    }
    EXPECT_EQ(std::size_t(runs), displays.size());
}

TEST_F(XvfbRun, TheRunsCookieStatusAndAServerThatCannotStart)
{
    const struct
    {
        const char* name;
        std::string arguments;
        int status;
    } cases[] = {
        {"the command's status is the run's", "sh -c 'exit 3'", 3},
        {"the server answers with the run's cookie", "xdotool getdisplaygeometry", 0},
        {"and refuses without it", "env XAUTHORITY=/dev/null xdotool getdisplaygeometry", 1},
        {"a server that cannot start is said", "-s -no-such-option true", 70},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status, ExitStatus(script + " " + c.arguments + " >/dev/null 2>&1"));
    }
}

} // namespace
