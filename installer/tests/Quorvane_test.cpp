// The program itself in the sandbox: streams and exit codes of help and
// parameter errors, the console path without a display, the single-instance
// lock, and the relaunch with administrator rights through fake privilege
// tools (run as "nobody" through setpriv when the test runs as root).
#include "installer/tests/RunProgram.h"
#include "platform/core/AtlString.h"
#include "platform/services/SingleInstance.h"
#include "testing/ProgramCopy.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>

#include <arpa/inet.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using installertest::Outcome;
using installertest::RunProgram;

std::string ReadAll(const std::string& path)
{
    return vxtest::readFile(path).value_or(std::string());
}

std::string Program()
{
    char resolved[PATH_MAX];
    return realpath(QUORVANE_PATH, resolved) ? std::string(resolved) : std::string(QUORVANE_PATH);
}

// The usage text as it must stand, typos of the option names included.
const std::string kUsage =
    "\nUsage:\nCommon options:\n"
    "\t[<-overrideproxy> [-proxy proxyhost:port]] [-username name] [-password pass] [-verbose]\n"
    "GUI:\n\t[-source path] {common options} [-authorized]\n"
    "Install everything:\n\t--installall [-destination path] <-source path | -allowdownload> <-configuration "
    "path "
    "| -guid gallery_id> [-remote] {common options}\n"
    "Install selected:\n\t--installsome [-destination path] <-source path | -allowdownload> [-remote] "
    "<-configuration path | -guid gallery_id> <-c alias1 [-c alias2 ...]> {common options}\n"
    "Create full local source:\n\t--dowloadall <-destination path> <-configuration path | -guid gallery_id> "
    "[-source url] {common options}\n"
    "Create partial local source:\n\t--dowloadsome <-destination path> <-configuration path | -guid "
    "gallery_id> "
    "[-source url] <-c alias1 [-c alias2 ...]> {common options}\n"
    "Uninstall:\n\t--uninstall <-configuration path | -guid gallery_id>]\n"
    "Register with Pagora:\n\t--register [-destination path] [-configuration path] [-remote]\n\n";
const std::string kNoDisplay[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
// A console action without a configuration: the message and why.
const std::string kNoConfiguration =
    "Could not load the configuration.\nQuorvane: no configuration was named: -configuration takes a "
    "collection file or its folder, -guid the id of a registered gallery\n";

class QuorvaneTest : public vxtest::SandboxTest
{
protected:
    // Runs the program without a display and with the Qt plugin folders
    // pointing at an empty folder.
    Outcome RunConsole(const std::vector<std::string>& args)
    {
        installertest::Environment env;
        for (const std::string& name : kNoDisplay)
            env.emplace_back(name, nullptr);
        env.emplace_back("QT_PLUGIN_PATH", noPlugins.path().c_str());
        env.emplace_back("QT_QPA_PLATFORM_PLUGIN_PATH", noPlugins.path().c_str());
        return RunProgram(Program(), args, env);
    }

    vxtest::TempDir scratch{"quorvane-run"};
    vxtest::TempDir noPlugins{"quorvane-no-plugins"};
};

TEST_F(QuorvaneTest, HelpAndParameterErrorsRunWithoutDisplay)
{
    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const std::string illegalDownload = "Errors in parameters:\n   Illegal: \"downloadall\"\n\n";
    const Case cases[] = {
        {{"-h"}, 154, ""},
        {{"-?"}, 154, ""},
        {{"--help"}, 154, ""},
        {{"\\help"}, 154, ""},
        {{"-installall", "-downloadall"}, 154, illegalDownload},
        // One parameter under three names reports its text once per name.
        {{"-downloadall", "-help"},
         154,
         "Errors in parameters:\n   Illegal: \"help\"\n   Illegal: \"help\"\n   Illegal: \"help\"\n\n"},
        {{"-source"}, 154, "Errors in parameters:\n   Missing value: \"source\"\n\n"},
        {{"-installall", "-source"}, 154, "Errors in parameters:\n   Missing value: \"source\"\n\n"},
        {{"-installall", "-?"},
         154,
         "Errors in parameters:\n   Illegal: \"?\"\n   Illegal: \"?\"\n   Illegal: \"?\"\n\n"},
        // Qt's GUI options are taken out on the console path as well.
        {{"-style", "fusion", "-h"}, 154, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.front());
        const Outcome outcome = RunConsole(c.args);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, kUsage);
    }
}

TEST_F(QuorvaneTest, ConsoleActionsPrintTheReportFirst)
{
    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const Case cases[] = {
        {{"-installall", "-source", "/cd"}, 1, kNoConfiguration},
        {{"-source", "-installall"},
         1,
         "Errors in parameters:\n   Missing value: \"source\"\n\n" + kNoConfiguration},
        // A collection given without -configuration is named as ignored.
        {{"-installall", "a b.gallerycollection", "-source", "/cd"},
         1,
         "Could not load the configuration.\nQuorvane: no configuration was named: -configuration takes a "
         "collection file or its folder, -guid the id of a registered gallery; \"a b.gallerycollection\" was "
         "ignored (-configuration takes it)\n"},
        // Nothing to register without a configuration.
        {{"-register", "-frob:1"}, 0, "Errors in parameters:\n   Unknown: \"frob\"\n\n"},
        {{"-configuration", "/nonexistent/x", "-uninstall"},
         1,
         "Could not load the configuration.\nQuorvane: /nonexistent/x: missing\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.front());
        const Outcome outcome = RunConsole(c.args);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, "");
    }
}

TEST_F(QuorvaneTest, HeldLockGivesMessage13AndExitCode1)
{
    CSingleInstanceSemaphore holder(CAtlStringA(Program().c_str()), 'q');
    ASSERT_TRUE(holder.m_bHeld);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"-installall"}})
    {
        const Outcome outcome = RunConsole(args);
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(outcome.err, "Another instance of this application is running. Please use it instead.\n");
        EXPECT_EQ(outcome.out, "");
    }
}

// Every console action and the help run with no display and no Qt platform
// plugin (the plugin folders point at an empty folder); an interactive run
// there says in one line that it has no display and ends with 1, where it
// once ended in Qt's abort.
TEST_F(QuorvaneTest, ConsolePathNeedsNoDisplayNorPlatformPlugin)
{
    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const std::string noConfiguration = kNoConfiguration;
    const Case cases[] = {
        {{"-h"}, 154, ""},
        {{"-installall", "-source", "/cd"}, 1, noConfiguration},
        {{"-installsome", "-source", "/cd", "-c", "a"}, 1, noConfiguration},
        {{"-downloadall", "-destination", scratch.path() + "/d"}, 1, noConfiguration},
        {{"-downloadsome", "-destination", scratch.path() + "/d", "-c", "a"}, 1, noConfiguration},
        {{"-register"}, 0, ""},
        {{"-configuration", "/nonexistent/x", "-uninstall"},
         1,
         "Could not load the configuration.\nQuorvane: /nonexistent/x: missing\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args.front());
        const Outcome outcome = RunConsole(c.args);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.out, c.code == 154 ? kUsage : "");
    }

    const Outcome interactive = RunConsole({"-waitforcd", "-authorized"});
    EXPECT_EQ(interactive.code, 1);
    EXPECT_EQ(interactive.err, "Quorvane: no display to show the installer on; run a console action instead "
                               "(Quorvane -h lists them)\n");
}

// Fake privilege tools in a folder "nobody" can use: each logs its argv and
// runs what it was given, or ends with a fixed code. The program runs from
// a copy that user can reach wherever the build lies.
class RelaunchTest : public QuorvaneTest
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to run the program as nobody";
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "setpriv missing";
        copy = std::make_unique<vxtest::ProgramCopy>(std::vector<std::string>{QUORVANE_PATH});
        if (!copy->WhyNot().empty())
            GTEST_SKIP() << copy->WhyNot();
        char pattern[] = "/tmp/quorvane-relaunch-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        shared = pattern;
        const passwd* nobody = getpwnam("nobody");
        ASSERT_TRUE(nobody);
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
        for (const char* dir : {"/bin", "/home", "/tmp", "/run"})
        {
            const std::string path = shared + dir;
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            ASSERT_EQ(chown(path.c_str(), uid, gid), 0);
        }
        ASSERT_EQ(chmod((shared + "/run").c_str(), 0700), 0);
    }
    void TearDown() override
    {
        if (!shared.empty())
            vxtest::removeTree(shared);
    }

    void Tool(const std::string& name, const std::string& body)
    {
        const std::string path = shared + "/bin/" + name;
        FILE* file = fopen(path.c_str(), "w");
        ASSERT_TRUE(file);
        fprintf(file, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s/tmp/%s.log'\n%s\n",
                shared.c_str(), name.c_str(), body.c_str());
        fclose(file);
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }

    // The program with args, as nobody (through setpriv) or as this user.
    std::vector<std::string> Command(bool asNobody, const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv;
        if (asNobody)
            argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                    "--clear-groups", "--"};
        argv.push_back(Program());
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // Starts the program with the shared folder's tools, home and temp folder.
    std::unique_ptr<QProcess> StartAs(bool asNobody, const std::vector<std::string>& args)
    {
        const std::vector<std::string> argv = Command(asNobody, args);
        const std::string path = shared + "/bin:/usr/bin:/bin";
        const std::string home = shared + "/home";
        const std::string tmp = shared + "/tmp";
        const std::string run = shared + "/run";
        return installertest::StartProgram(argv.front(), {argv.begin() + 1, argv.end()},
                                           {{"PATH", path.c_str()},
                                            {"HOME", home.c_str()},
                                            {"TMPDIR", tmp.c_str()},
                                            {"XDG_RUNTIME_DIR", run.c_str()},
                                            {"XDG_CONFIG_HOME", nullptr},
                                            {"QT_QPA_PLATFORM", "offscreen"}});
    }

    Outcome RunAs(bool asNobody, const std::vector<std::string>& args)
    {
        return installertest::Finish(*StartAs(asNobody, args));
    }

    std::string Log(const std::string& tool) { return ReadAll(shared + "/tmp/" + tool + ".log"); }
    // The copy of the program, as it names itself.
    std::string Program() const
    {
        char resolved[PATH_MAX];
        const std::string path = copy->Path(QUORVANE_PATH);
        return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    }

    std::unique_ptr<vxtest::ProgramCopy> copy;
    std::string shared;
    uid_t uid = 0;
    gid_t gid = 0;
};

TEST_F(RelaunchTest, KdesuRunsTheProgramWithAuthorizedAndPassesItsCodeBack)
{
    Tool("kdesu", "shift; exec /bin/sh -c \"$1\"");
    Tool("sudo", "exit 99");
    // Removing all galleries with none registered opens no window and ends
    // with 0.
    const Outcome outcome = RunAs(true, {"-uninstallall", "-locale", "it's"});
    EXPECT_EQ(Log("kdesu"), "--\n'" + Program() + "' '-uninstallall' '-locale' 'it'\\''s' '-authorized'\n");
    EXPECT_EQ(Log("sudo"), "");
    // The relaunched copy ran the action and its code came back.
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("Quorvane:"), std::string::npos) << outcome.err;
}

TEST_F(RelaunchTest, SudoGetsAnArgumentListAndTheToolsCodeIsTheExitCode)
{
    Tool("sudo", "exit 7");
    const Outcome outcome = RunAs(true, {"-uninstallall", "w1"});
    EXPECT_EQ(Log("sudo"), "-p\nPASSWORD:\n-S\n--\n" + Program() + "\n-uninstallall\nw1\n-authorized\n");
    EXPECT_EQ(outcome.code, 7);

    Tool("sudo", "while [ \"$1\" != -- ]; do shift; done; shift; exec \"$@\"");
    const Outcome ran = RunAs(true, {"-uninstallall"});
    EXPECT_EQ(ran.code, 0) << ran.out;
    EXPECT_EQ(ran.out.find("Quorvane:"), std::string::npos) << ran.out;
}

TEST_F(RelaunchTest, RootNeverRelaunchesAndNoToolIsAnError)
{
    Tool("sudo", "exit 99");
    const Outcome root = RunAs(false, {"-uninstallall"});
    EXPECT_EQ(Log("sudo"), "");
    EXPECT_EQ(root.code, 0) << root.err;
    EXPECT_EQ(root.err.find("Quorvane:"), std::string::npos) << root.err;
}

// What another unprivileged user reads in /proc/<pid>/cmdline, the words
// joined by blanks.
std::string CommandLineSeenByAnotherUser(qint64 pid)
{
    const Outcome read =
        RunProgram("/usr/bin/setpriv", {"--reuid=64123", "--regid=64123", "--clear-groups", "--", "/bin/cat",
                                        "/proc/" + std::to_string(pid) + "/cmdline"});
    std::string words = read.out;
    for (char& c : words)
        if (c == '\0')
            c = ' ';
    return words;
}

// Waits (bounded) until the file exists.
bool AwaitFile(const std::string& path)
{
    for (int i = 0; i < 6000 && access(path.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    return access(path.c_str(), F_OK) == 0;
}

// A user's wizard with -password: the relaunch through "sudo" carries no
// password on any command line; the elevated run takes it from the private
// file it is handed, which is gone afterwards. The same when the option's
// name is followed by a byte that is not UTF-8: the parser reads the
// argument up to that byte, so it is the password option all the same.
TEST_F(RelaunchTest, ThePasswordNeverReachesACommandLine)
{
    const std::string tmp = shared + "/tmp";
    Tool("sudo", "while [ \"$1\" != -- ]; do shift; done; shift\n"
                 "file=; prev=\n"
                 "for a in \"$@\"; do [ \"$prev\" = -passwordfile ] && file=$a; prev=$a; done\n"
                 "cat \"$file\" > '" +
                     tmp +
                     "/handed'\n"
                     "echo $$ > '" +
                     tmp +
                     "/sudo.pid'\n"
                     "i=0; while [ ! -e '" +
                     tmp +
                     "/go' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                     "\"$@\"; code=$?\n"
                     "if [ -e \"$file\" ]; then echo kept; else echo taken; fi > '" +
                     tmp +
                     "/after'\n"
                     "exit $code");
    // The option as the program gets it: a test's arguments pass through
    // QProcess as text, so a shell puts the stray byte in.
    const struct
    {
        const char* option;
        const char* shell; // printf format that makes it
    } cases[] = {{"-password", "%s"}, {"-password\xff", "%s\\377"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shell);
        for (const char* left : {"/handed", "/sudo.pid", "/after", "/sudo.log"})
            unlink((tmp + left).c_str());
        rmdir((tmp + "/go").c_str());
        std::vector<std::string> argv = Command(true, {"-uninstallall", "@option@", "SEKRET"});
        const std::string rewrite = std::string("for a do shift; [ \"$a\" = @option@ ] && a=$(printf '") +
                                    c.shell + "' -password); set -- \"$@\" \"$a\"; done; exec \"$@\"";
        argv.insert(argv.begin(), {"-c", rewrite, "sh"});
        const std::unique_ptr<QProcess> process =
            installertest::StartProgram("/bin/sh", argv,
                                        {{"PATH", (shared + "/bin:/usr/bin:/bin").c_str()},
                                         {"HOME", (shared + "/home").c_str()},
                                         {"TMPDIR", tmp.c_str()},
                                         {"XDG_RUNTIME_DIR", (shared + "/run").c_str()},
                                         {"XDG_CONFIG_HOME", nullptr},
                                         {"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_TRUE(process->waitForStarted());
        const bool waiting = AwaitFile(tmp + "/sudo.pid");
        const std::string wizard = CommandLineSeenByAnotherUser(process->processId());
        const std::string tool = CommandLineSeenByAnotherUser(std::atol(ReadAll(tmp + "/sudo.pid").c_str()));
        ASSERT_EQ(mkdir((tmp + "/go").c_str(), 0755), 0);
        const Outcome outcome = installertest::Finish(*process);
        ASSERT_TRUE(waiting) << outcome.err;

        EXPECT_NE(wizard.find(std::string(c.option) + " xxxxxx"), std::string::npos) << wizard;
        EXPECT_EQ(wizard.find("SEKRET"), std::string::npos) << wizard;
        EXPECT_NE(tool.find("-authorized"), std::string::npos) << tool;
        EXPECT_EQ(tool.find("SEKRET"), std::string::npos) << tool;
        const std::string recorded = Log("sudo");
        EXPECT_EQ(recorded.find("SEKRET"), std::string::npos) << recorded;
        EXPECT_EQ(recorded.find("-password\n"), std::string::npos) << recorded;
        EXPECT_EQ(recorded.find("-password\xff"), std::string::npos) << recorded;
        EXPECT_EQ(recorded.find("-password\xef\xbf\xbd"), std::string::npos) << recorded;
        // The elevated run found the password where it was handed over and took it.
        EXPECT_EQ(ReadAll(tmp + "/handed"), "SEKRET");
        EXPECT_EQ(ReadAll(tmp + "/after"), "taken\n");
        EXPECT_EQ(outcome.code, 0) << outcome.err;
        // Nothing of the hand-over is left in the user's temp folder.
        EXPECT_EQ(QDir(QString::fromStdString(tmp + "/nobody"))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
    }
}

// A console install with -password (by root, as IT staff run it): while the
// run waits on its proxy, another user reads no password in its command line.
TEST_F(RelaunchTest, AConsoleRunHidesThePasswordAtOnce)
{
    ASSERT_EQ(RunProgram(SAMPLE_PATH, {shared + "/cd", "--default-source", "http://gallery.invalid/g"}).code,
              0);
    const int proxy = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(proxy, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(listen(proxy, 4), 0);
    ASSERT_EQ(getsockname(proxy, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    const std::vector<std::string> argv =
        Command(false, {"--installall", "-configuration", shared + "/cd/Sample Science.gallerycollection",
                        "-allowdownload", "-destination", shared + "/home/gallery", "-overrideproxy",
                        "-proxy", "127.0.0.1:" + port, "-username", "teacher", "-password:SEKRET"});
    const std::string home = shared + "/home";
    const std::string tmp = shared + "/tmp";
    const std::unique_ptr<QProcess> process = installertest::StartProgram(
        argv.front(), {argv.begin() + 1, argv.end()},
        {{"HOME", home.c_str()}, {"TMPDIR", tmp.c_str()}, {"XDG_CONFIG_HOME", nullptr}});
    ASSERT_TRUE(process->waitForStarted());
    // The run asks its proxy: it is well past its start.
    bool asked = false;
    for (int waited = 0;
         !asked && waited < installertest::kTimeLimitMs && process->state() == QProcess::Running;
         waited += 100)
    {
        pollfd entry{proxy, POLLIN, 0};
        asked = poll(&entry, 1, 100) == 1;
    }
    const int connection = asked ? accept(proxy, nullptr, nullptr) : -1;
    const std::string seen = CommandLineSeenByAnotherUser(process->processId());
    process->kill();
    process->waitForFinished(-1);
    if (connection >= 0)
        close(connection);
    close(proxy);
    ASSERT_TRUE(asked) << process->readAllStandardError().toStdString();
    EXPECT_NE(seen.find("-password:xxxxxx"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("SEKRET"), std::string::npos) << seen;
}

// Tests with a real display (Xvfb, label x11) and xdotool for the keyboard.
class DisplayRelaunchTest : public RelaunchTest
{
protected:
    void SetUp() override
    {
        RelaunchTest::SetUp();
        if (IsSkipped())
            return;
        if (!getenv("DISPLAY") || !getenv("VX_TEST_USE_X11") || access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "runs under Xvfb with xdotool (label x11)";
        // The display's cookie, readable by the user the program runs as.
        if (const char* authority = getenv("XAUTHORITY"))
        {
            cookie = shared + "/home/Xauthority";
            const std::string text = ReadAll(authority);
            FILE* file = fopen(cookie.c_str(), "wb");
            ASSERT_TRUE(file);
            ASSERT_EQ(fwrite(text.data(), 1, text.size(), file), text.size());
            ASSERT_EQ(fclose(file), 0);
            ASSERT_EQ(chmod(cookie.c_str(), 0644), 0);
        }
        path = shared + "/bin";
        home = shared + "/home";
        tmp = shared + "/tmp";
        run = shared + "/run";
    }

    // The program as nobody on the display, with the sandbox's folders and
    // the given language variables.
    std::unique_ptr<QProcess> StartOnDisplay(const installertest::Environment& language)
    {
        installertest::Environment environment{{"PATH", path.c_str()},       {"HOME", home.c_str()},
                                               {"TMPDIR", tmp.c_str()},      {"XDG_RUNTIME_DIR", run.c_str()},
                                               {"XDG_CONFIG_HOME", nullptr}, {"QT_QPA_PLATFORM", "xcb"}};
        if (!cookie.empty())
            environment.emplace_back("XAUTHORITY", cookie.c_str());
        environment.insert(environment.end(), language.begin(), language.end());
        const std::vector<std::string> argv = Command(true, {});
        return installertest::StartProgram(argv.front(), {argv.begin() + 1, argv.end()}, environment);
    }

    // The id of a visible window of that title that is not among the ones
    // already used (each box and each question is a window of its own),
    // waited for up to a minute; "" when none came.
    std::string NextWindow(const std::string& title, std::vector<std::string>& used)
    {
        for (int round = 0; round < 600; ++round)
        {
            const std::string command =
                "/usr/bin/xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null";
            FILE* pipe = popen(command.c_str(), "r");
            if (!pipe)
                return std::string();
            char line[64];
            std::string found;
            while (fgets(line, sizeof line, pipe))
            {
                std::string id(line);
                id.erase(id.find_last_not_of("\n") + 1);
                if (!id.empty() && std::find(used.begin(), used.end(), id) == used.end())
                    found = id;
            }
            pclose(pipe);
            if (!found.empty())
            {
                used.push_back(found);
                return found;
            }
            usleep(100000);
        }
        return std::string();
    }

    // Focuses the window and types the text (may be empty), then the key:
    // as the keyboard does (XTEST), to whatever has the focus; keys sent to
    // a named window would be synthetic events, which Qt ignores.
    static int Type(const std::string& window, const std::string& text, const char* key)
    {
        std::string command = "/usr/bin/xdotool windowfocus --sync " + window;
        if (!text.empty())
            command += " && /usr/bin/xdotool type --delay 20 '" + text + "'";
        command += std::string(" && /usr/bin/xdotool key ") + key;
        return system(command.c_str());
    }

    std::string cookie, path, home, tmp, run;
};

// No elevation tool on the path of a user with a display: the wizard shows
// why in a box (answered here by keyboard) and on standard error, and ends
// with 1. Under Xvfb only (label x11): the box needs someone to answer it.
TEST_F(DisplayRelaunchTest, NoToolIsToldInABoxAndOnStandardError)
{
    const std::unique_ptr<QProcess> process = StartOnDisplay({});
    ASSERT_TRUE(process->waitForStarted()) << process->errorString().toStdString();
    // The box, found and answered by keyboard; every wait is bounded.
    const int answered = system("id=$(timeout 60 /usr/bin/xdotool search --sync --onlyvisible --name "
                                "'^Quorvane$' | tail -n 1) && sleep 0.3 && "
                                "/usr/bin/xdotool windowfocus --sync \"$id\" key Return");
    if (answered != 0)
        process->kill();
    const Outcome outcome = installertest::Finish(*process);
    const std::string& err = outcome.err;
    EXPECT_EQ(answered, 0) << err;
    ASSERT_TRUE(outcome.exited) << err;
    EXPECT_EQ(outcome.code, 1) << err;
    EXPECT_NE(
        err.find("Quorvane: administrator rights are needed, but none of kdesu, gksudo and sudo was found"),
        std::string::npos)
        << err;
}

// The password question of the relaunch through sudo, by keyboard alone:
// what the user types at once goes into the password field; Return with
// the right password starts the wizard as the elevated run; three refused
// passwords end with a box saying that the rights were not granted. In a
// German session the question and its boxes are German (their titles
// here; their texts in the platform's dialog tests).
TEST_F(DisplayRelaunchTest, PasswordQuestionByKeyboard)
{
    // A sudo of three tries, as the real one behaves: prompt, "Sorry, try
    // again.", and after the last refusal its own "sudo:" line and 1.
    Tool("sudo", "while [ $# -gt 0 ]; do case \"$1\" in -p) prompt=$2; shift 2;; --) shift; break;; "
                 "*) shift;; esac; done\n"
                 "tries=0\n"
                 "while [ $tries -lt 3 ]; do\n"
                 "  printf '%s' \"$prompt\"\n"
                 "  IFS= read -r pw || exit 1\n"
                 "  if [ \"$pw\" = 'Secret7' ]; then exec \"$@\"; fi\n"
                 "  tries=$((tries+1))\n"
                 "  [ $tries -lt 3 ] && echo 'Sorry, try again.'\n"
                 "done\n"
                 "echo 'sudo: 3 incorrect password attempts'\n"
                 "exit 1");
    const struct
    {
        const char* name;
        installertest::Environment language;
        std::vector<std::string> passwords;
        const char* question; // the title of the question and its boxes
        const char* wizard;   // the first window of the elevated run, or ""
        int code;
    } cases[] = {
        {"right at once",
         {{"LANG", "C.UTF-8"}, {"LANGUAGE", nullptr}},
         {"Secret7"},
         "Authentication",
         "Select a Gallery",
         0},
        {"three refused, German",
         {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de"}},
         {"wrong1", "wrong2", "wrong3"},
         "Authentifizierung",
         "",
         1},
        {"right at once, German",
         {{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de"}},
         {"Secret7"},
         "Authentifizierung",
         "Galerie auswählen",
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QProcess> process = StartOnDisplay(c.language);
        ASSERT_TRUE(process->waitForStarted()) << process->errorString().toStdString();
        std::vector<std::string> used;
        bool answered = true;
        for (size_t i = 0; i < c.passwords.size() && answered; ++i)
        {
            const std::string question = NextWindow(c.question, used);
            answered = !question.empty() && Type(question, c.passwords[i], "Return") == 0;
            // A refusal is told in a box (of the same title): "try again"
            // after the first two, "not granted" after the last.
            if (answered && c.code != 0)
            {
                const std::string box = NextWindow(c.question, used);
                answered = !box.empty() && Type(box, "", "Return") == 0;
            }
        }
        if (answered && *c.wizard)
        {
            // The elevated run's first window, closed by keyboard.
            const std::string wizard = NextWindow(c.wizard, used);
            answered = !wizard.empty() && Type(wizard, "", "Escape") == 0;
        }
        if (!answered)
            process->kill();
        const Outcome outcome = installertest::Finish(*process);
        EXPECT_TRUE(answered) << outcome.err;
        ASSERT_TRUE(outcome.exited) << outcome.err;
        EXPECT_EQ(outcome.code, c.code) << outcome.err;
        // Every question and box was answered; none stayed open.
        EXPECT_EQ(used.size(), c.passwords.size() * (c.code != 0 ? 2 : 1) + (*c.wizard ? 1 : 0));
    }
}

} // namespace
