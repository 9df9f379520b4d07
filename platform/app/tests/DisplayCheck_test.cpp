// The display check before a widget application: which platform and display
// settings pass, against sockets the test listens on (an abstract X socket at
// an unused display number, a loopback X port, a Wayland socket below a
// private runtime folder) and sockets nobody listens on.
#include "platform/app/DisplayCheck.h"

#include "testing/DisplayServer.h"
#include "testing/Sandbox.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QLibraryInfo>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

using Listener = vxtest::DisplayServer;
using Answer = vxtest::DisplayAnswer;

class DisplayCheckTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            sandbox.unsetEnv(name);
        runtime = sandbox.root() + "/run";
        ASSERT_TRUE(vxtest::makeDirs(runtime));
        sandbox.setEnv("XDG_RUNTIME_DIR", runtime);
        // Qt's Wayland plugin, as far as the check looks: a file of its name
        // in a platform plugin folder.
        plugins = sandbox.root() + "/plugins";
        ASSERT_TRUE(vxtest::makeDirs(plugins + "/platforms"));
        std::ofstream(plugins + "/platforms/libqwayland-generic.so").put('\0');
        sandbox.setEnv("QT_PLUGIN_PATH", plugins);
        sandbox.unsetEnv("QT_QPA_PLATFORM_PLUGIN_PATH");
        // Two display numbers no X server of this machine uses (one to
        // listen on, the next to find nobody), and two free loopback ports.
        for (int number = 4700; number < 4800 && x11Number < 0; ++number)
            if (FreeX11(number) && FreeX11(number + 1))
                x11Number = number;
        ASSERT_GE(x11Number, 0);
        for (int number = 4800; number < 4900 && tcpNumber < 0; ++number)
            if (FreeLoopback(6000 + number) && FreeLoopback(6001 + number))
                tcpNumber = number;
        ASSERT_GE(tcpNumber, 0);
    }

    static bool FreeX11(int number)
    {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        Listener probe;
        return access(path.c_str(), F_OK) != 0 && probe.ListenUnix(path, true);
    }
    static bool FreeLoopback(int port)
    {
        Listener probe;
        return probe.ListenLoopback(port);
    }
    static bool Check(const std::vector<const char*>& arguments)
    {
        std::vector<const char*> argv{"program"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return CanOpenDisplay(static_cast<int>(argv.size()), argv.data());
    }
    static DisplayState CheckState(const std::vector<const char*>& arguments)
    {
        std::vector<const char*> argv{"program"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return CheckDisplay(static_cast<int>(argv.size()), argv.data()).State();
    }

    std::string runtime;
    std::string plugins;
    int x11Number = -1;
    int tcpNumber = -1;
};

TEST_F(DisplayCheckTest, PlatformsAndDisplaysThatAnswer)
{
    Listener x11(Answer::X);
    ASSERT_TRUE(x11.ListenUnix("/tmp/.X11-unix/X" + std::to_string(x11Number), true));
    Listener tcp(Answer::X);
    ASSERT_TRUE(tcp.ListenLoopback(6000 + tcpNumber));
    Listener wayland(Answer::Wayland);
    ASSERT_TRUE(wayland.ListenUnix(runtime + "/wayland-test", false));
    Listener stale; // a socket file whose server has gone
    ASSERT_TRUE(stale.ListenUnix(runtime + "/wayland-stale", false));
    close(stale.fd);
    stale.fd = -1;

    const std::string live = ":" + std::to_string(x11Number);
    const std::string dead = ":" + std::to_string(x11Number + 1);
    const std::string forwarded = "localhost:" + std::to_string(tcpNumber) + ".0";
    const std::string forwardedDead = "127.0.0.1:" + std::to_string(tcpNumber + 1);
    const std::string liveScreen = live + ".0";
    const std::string liveUnix = "unix" + live;
    const std::string waylandPath = runtime + "/wayland-test";
    const struct
    {
        const char* display;
        const char* wayland;
        const char* platform;
        std::vector<const char*> arguments;
        bool expected;
    } cases[] = {
        // Nothing set: no display.
        {nullptr, nullptr, nullptr, {}, false},
        {"", "", "", {}, false},
        // X: local sockets, the screen part, the unix host, loopback TCP.
        {live.c_str(), nullptr, nullptr, {}, true},
        {liveScreen.c_str(), nullptr, nullptr, {}, true},
        {liveUnix.c_str(), nullptr, nullptr, {}, true},
        {dead.c_str(), nullptr, nullptr, {}, false},
        {forwarded.c_str(), nullptr, nullptr, {}, true},
        {forwardedDead.c_str(), nullptr, nullptr, {}, false},
        {"not a display", nullptr, nullptr, {}, false},
        // Another host is Qt's to try.
        {"board-room.example:0", nullptr, nullptr, {}, true},
        // Wayland: a live socket below the runtime folder, a stale one, an absolute path.
        {nullptr, "wayland-test", nullptr, {}, true},
        {nullptr, "wayland-stale", nullptr, {}, false},
        {nullptr, waylandPath.c_str(), nullptr, {}, true},
        {dead.c_str(), "wayland-test", nullptr, {}, true},
        // A platform the caller named.
        {nullptr, nullptr, "offscreen", {}, true},
        {nullptr, nullptr, "minimal:enable_fonts", {}, true},
        {nullptr, nullptr, "xcb", {}, false},
        {live.c_str(), nullptr, "xcb", {}, true},
        {nullptr, "wayland-test", "xcb", {}, false},
        {live.c_str(), nullptr, "wayland", {}, false},
        {nullptr, "wayland-test", "wayland-egl", {}, true},
        {live.c_str(), nullptr, "wayland;xcb", {}, true},
        {nullptr, nullptr, "wayland;xcb", {}, false},
        // The arguments Qt reads come before the environment.
        {nullptr, nullptr, nullptr, {"-platform", "offscreen"}, true},
        {nullptr, nullptr, "offscreen", {"--platform", "xcb"}, false},
        {nullptr, nullptr, nullptr, {"-display", live.c_str()}, true},
        {live.c_str(), nullptr, nullptr, {"-display", dead.c_str()}, false},
        {nullptr, nullptr, nullptr, {"-platform"}, false},
        // Qt loads platform plugins from the folder of these two as well.
        {nullptr, "wayland-test", nullptr, {"-platformpluginpath", "/nonexistent"}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(unset)") +
                     " WAYLAND_DISPLAY=" + (c.wayland ? c.wayland : "(unset)") +
                     " QT_QPA_PLATFORM=" + (c.platform ? c.platform : "(unset)") +
                     " arguments=" + std::to_string(c.arguments.size()));
        const std::pair<const char*, const char*> variables[] = {
            {"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland}, {"QT_QPA_PLATFORM", c.platform}};
        for (const auto& [name, value] : variables)
        {
            if (value)
                sandbox.setEnv(name, value);
            else
                sandbox.unsetEnv(name);
        }
        EXPECT_EQ(Check(c.arguments), c.expected);
    }
}

// Sockets that would hold the program before any sentence, or let Qt abort
// after the check (its X library waits for the whole set-up reply and then
// for the replies to its requests, and aborts the program on any answer but
// a success): each is no display, or a display that refused access, and
// the check returns on its own.
TEST_F(DisplayCheckTest, ServersThatDoNotAnswerAsADisplayAreNone)
{
    const std::string x11Path = "/tmp/.X11-unix/X" + std::to_string(x11Number);
    const std::string x11 = ":" + std::to_string(x11Number);
    const std::string socketFile = sandbox.root() + "/X0";
    ASSERT_TRUE(vxtest::makeDirs(sandbox.root() + "/other"));
    const std::string outside = sandbox.root() + "/other/wl";
    const std::string qtPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
    const bool qtHasWayland = !QDir(QString::fromStdString(qtPlugins))
                                   .entryList({QStringLiteral("libqwayland-*.so")}, QDir::Files)
                                   .isEmpty();
    const struct
    {
        const char* what;
        std::function<bool(Listener&)> listen;
        Answer answer;
        const char* display;
        const char* wayland;
        const char* pluginPath;
        DisplayState expected;
    } cases[] = {
        {"X socket with a full backlog",
         [&](Listener& l) { return l.ListenUnix(x11Path, true, 0) && l.FillBacklog(); }, Answer::None,
         x11.c_str(), nullptr, nullptr, DisplayState::Missing},
        {"X socket that accepts and never answers", [&](Listener& l) { return l.ListenUnix(x11Path, true); },
         Answer::Hang, x11.c_str(), nullptr, nullptr, DisplayState::Missing},
        {"X socket that answers what no X server says",
         [&](Listener& l) { return l.ListenUnix(x11Path, true); }, Answer::Garbage, x11.c_str(), nullptr,
         nullptr, DisplayState::Missing},
        {"X server that refuses the set-up (it wants a cookie)",
         [&](Listener& l) { return l.ListenUnix(x11Path, true); }, Answer::XFailed, x11.c_str(), nullptr,
         nullptr, DisplayState::Refused},
        {"X server that asks to authenticate", [&](Listener& l) { return l.ListenUnix(x11Path, true); },
         Answer::XAuthenticate, x11.c_str(), nullptr, nullptr, DisplayState::Refused},
        {"X socket that sends a success header and falls silent",
         [&](Listener& l) { return l.ListenUnix(x11Path, true); }, Answer::XHeaderOnly, x11.c_str(), nullptr,
         nullptr, DisplayState::Missing},
        {"X server that answers the set-up and then no request",
         [&](Listener& l) { return l.ListenUnix(x11Path, true); }, Answer::XSetupOnly, x11.c_str(), nullptr,
         nullptr, DisplayState::Missing},
        {"X socket that closes after the set-up", [&](Listener& l) { return l.ListenUnix(x11Path, true); },
         Answer::XClose, x11.c_str(), nullptr, nullptr, DisplayState::Missing},
        {"X socket that announces every length at its largest",
         [&](Listener& l) { return l.ListenUnix(x11Path, true); }, Answer::XLargest, x11.c_str(), nullptr,
         nullptr, DisplayState::Missing},
        {"X socket file that sends a success header and falls silent",
         [&](Listener& l) { return l.ListenUnix(sandbox.root() + "/X0", false); }, Answer::XHeaderOnly,
         socketFile.c_str(), nullptr, nullptr, DisplayState::Missing},
        {"Wayland socket that accepts and never answers",
         [&](Listener& l) { return l.ListenUnix(runtime + "/wayland-hang", false); }, Answer::Hang, nullptr,
         "wayland-hang", nullptr, DisplayState::Missing},
        {"Wayland socket that sends half an event and falls silent",
         [&](Listener& l) { return l.ListenUnix(runtime + "/wayland-half", false); }, Answer::WaylandHeadOnly,
         nullptr, "wayland-half", nullptr, DisplayState::Missing},
        {"Wayland socket that answers what no compositor says",
         [&](Listener& l) { return l.ListenUnix(runtime + "/wayland-text", false); }, Answer::Garbage,
         nullptr, "wayland-text", nullptr, DisplayState::Missing},
        {"Wayland socket outside the runtime folder by ../",
         [&](Listener& l) { return l.ListenUnix(outside, false); }, Answer::Wayland, nullptr, "../other/wl",
         nullptr, DisplayState::Missing},
        {"Wayland socket in a folder below the runtime folder",
         [&](Listener& l)
         { return vxtest::makeDirs(runtime + "/sub") && l.ListenUnix(runtime + "/sub/wl", false); },
         Answer::Wayland, nullptr, "sub/wl", nullptr, DisplayState::Missing},
        {"Wayland socket where Qt has no Wayland plugin",
         [&](Listener& l) { return l.ListenUnix(runtime + "/wayland-0", false); }, Answer::Wayland, nullptr,
         "wayland-0", "/nonexistent", qtHasWayland ? DisplayState::Found : DisplayState::Missing},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Listener server(c.answer);
        ASSERT_TRUE(c.listen(server));
        const std::pair<const char*, const char*> variables[] = {
            {"DISPLAY", c.display},
            {"WAYLAND_DISPLAY", c.wayland},
            {"QT_PLUGIN_PATH", c.pluginPath ? c.pluginPath : plugins.c_str()}};
        for (const auto& [name, value] : variables)
        {
            if (value)
                sandbox.setEnv(name, value);
            else
                sandbox.unsetEnv(name);
        }
        EXPECT_EQ(CheckState({}), c.expected);
    }
    // A stalled X display leaves a live compositor its own time.
    Listener stalled(Answer::Hang);
    ASSERT_TRUE(stalled.ListenUnix(x11Path, true));
    Listener compositor(Answer::Wayland);
    ASSERT_TRUE(compositor.ListenUnix(runtime + "/wayland-1", false));
    sandbox.setEnv("DISPLAY", x11);
    sandbox.setEnv("WAYLAND_DISPLAY", "wayland-1");
    sandbox.setEnv("QT_PLUGIN_PATH", plugins);
    EXPECT_TRUE(Check({}));
}

// The X set-up reply as the check reads it: a display only for a complete
// success whose lengths agree.
TEST(XSetupReplyTest, OnlyACompleteConsistentSuccessCounts)
{
    const std::string success = vxtest::XSetupSuccess();
    const auto changed = [&](size_t at, unsigned char value)
    {
        std::string reply = success;
        reply[at] = static_cast<char>(value);
        return reply;
    };
    // The success's fields: header length at 6, vendor length at 24,
    // screens at 28, formats at 29; the screen's depth count at 40 + 4 + 8
    // + 39, its depth's visual count 2 bytes further on.
    const size_t screen = 40 + 4 + 8;
    std::string longer = changed(6, success[6] + 1);
    longer.append(4, '\0');
    std::string largest("\x01\x00\x0b\x00\x00\x00\xff\xff", 8);
    largest.append(16, '\0');
    largest += std::string("\xff\xff\xff\xff\xff\xff", 6);
    largest.resize(8 + 4 * 0xffff, '\xff');
    std::string noScreens = success.substr(0, screen);
    noScreens[6] = static_cast<char>(noScreens.size() / 4 - 2);
    noScreens[28] = 0;
    const struct
    {
        const char* what;
        std::string reply;
        XSetupReply expected;
    } cases[] = {
        {"complete success", success, XSetupReply::Success},
        {"success announcing one unit more than it holds", longer, XSetupReply::Invalid},
        {"vendor longer than the reply leaves", changed(24, 6), XSetupReply::Invalid},
        {"two screens where one is", changed(28, 2), XSetupReply::Invalid},
        {"no pixmap format where one is", changed(29, 0), XSetupReply::Invalid},
        {"two depths where one is", changed(screen + 39, 2), XSetupReply::Invalid},
        {"two visuals where one is", changed(screen + 40 + 2, 2), XSetupReply::Invalid},
        {"lengths that agree on no screen", noScreens, XSetupReply::Invalid},
        {"largest lengths with every count at its largest", largest, XSetupReply::Invalid},
        {"largest length announced, nothing after the header", largest.substr(0, 8), XSetupReply::Short},
        {"success header announcing nothing", std::string("\x01\x00\x0b\x00\x00\x00\x00\x00", 8),
         XSetupReply::Invalid},
        {"success cut one byte short", success.substr(0, success.size() - 1), XSetupReply::Short},
        {"success with a byte after it", success + '\0', XSetupReply::Invalid},
        {"success header alone", success.substr(0, 8), XSetupReply::Short},
        {"less than a header", success.substr(0, 5), XSetupReply::Short},
        {"nothing", std::string(), XSetupReply::Short},
        {"protocol 10", changed(2, 10), XSetupReply::Invalid},
        {"failed", std::string("\x00\x04\x0b\x00\x00\x00\x02\x00nope\0\0\0\0", 16), XSetupReply::Failed},
        {"failed, header only", std::string("\x00\x04\x0b\x00\x00\x00\x02\x00", 8), XSetupReply::Failed},
        {"authenticate", std::string("\x02\x00\x00\x00\x00\x00\x02\x00more\0\0\0\0", 16),
         XSetupReply::Authenticate},
        {"garbage first byte", "HTTP/1.1 400 Bad Request\r\n\r\n", XSetupReply::Invalid},
        {"first byte 3", changed(0, 3), XSetupReply::Invalid},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ParseXSetupReply(reinterpret_cast<const unsigned char*>(c.reply.data()), c.reply.size()),
                  c.expected);
    }
}

// An X server with access control lets in only the holder of its cookie:
// the check sends the one the user's Xauthority file holds for the display,
// found as Qt's X library finds it, so the display counts exactly when Qt
// would be let in.
TEST_F(DisplayCheckTest, TheUsersCookieOpensADisplayWithAccessControl)
{
    const std::string cookie = "0123456789abcdef";
    Listener local(Answer::XCookie);
    local.SetCookie(cookie);
    ASSERT_TRUE(local.ListenUnix("/tmp/.X11-unix/X" + std::to_string(x11Number), true));
    Listener tcp(Answer::XCookie);
    tcp.SetCookie(cookie);
    ASSERT_TRUE(tcp.ListenLoopback(6000 + tcpNumber));
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    const std::string host = name;
    const std::string number = std::to_string(x11Number);
    const std::string mit = "MIT-MAGIC-COOKIE-1";
    const auto entry = [&](uint16_t family, const std::string& address, const std::string& display,
                           const std::string& kind, const std::string& data)
    { return vxtest::XauthorityEntry(family, address, display, kind, data); };
    const std::string right = entry(256, host, number, mit, cookie);
    const std::string forTcp = entry(256, host, std::to_string(tcpNumber), mit, cookie);
    const std::string local6 = ":" + number;
    const std::string localTcp = "localhost:" + std::to_string(tcpNumber);
    const std::string loopbackTcp = "127.0.0.1:" + std::to_string(tcpNumber) + ".0";
    const std::string fifo = sandbox.root() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        const char* what;
        std::string file;  // the Xauthority file's bytes
        const char* where; // "XAUTHORITY", "HOME" (.Xauthority there), or a path for XAUTHORITY
        const std::string& display;
        bool expected;
    } cases[] = {
        {"no Xauthority file", "", nullptr, local6, false},
        {"the display's cookie for this host", right, "XAUTHORITY", local6, true},
        {"the cookie in HOME's .Xauthority", right, "HOME", local6, true},
        {"a wild entry for every display", entry(65535, "", "", mit, cookie), "XAUTHORITY", local6, true},
        {"this host's entry for every display", entry(256, host, "", mit, cookie), "XAUTHORITY", local6,
         true},
        {"the cookie after entries for others",
         entry(256, host, "7", mit, "another cookie!!") +
             entry(0, std::string("\x7f\0\0\x01", 4), number, mit, "x") + right,
         "XAUTHORITY", local6, true},
        {"another display's cookie", entry(256, host, number + "1", mit, cookie), "XAUTHORITY", local6,
         false},
        {"another host's cookie", entry(256, host + "-other", number, mit, cookie), "XAUTHORITY", local6,
         false},
        {"a wrong cookie", entry(256, host, number, mit, "fedcba9876543210"), "XAUTHORITY", local6, false},
        {"another kind of authorisation only", entry(256, host, number, "XDM-AUTHORIZATION-1", cookie),
         "XAUTHORITY", local6, false},
        {"the entry cut short", right.substr(0, right.size() - 3), "XAUTHORITY", local6, false},
        {"a FIFO as the Xauthority file", "", fifo.c_str(), local6, false},
        {"a forwarded display by name", forTcp, "XAUTHORITY", localTcp, true},
        {"a forwarded display by address", forTcp, "XAUTHORITY", loopbackTcp, true},
        {"a forwarded display without its cookie", right, "XAUTHORITY", localTcp, false},
    };
    const std::string authority = sandbox.root() + "/Xauthority";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::remove(authority.c_str());
        std::remove((sandbox.home() + "/.Xauthority").c_str());
        sandbox.setEnv("DISPLAY", c.display);
        if (!c.where)
            sandbox.setEnv("XAUTHORITY", sandbox.root() + "/none");
        else if (std::string(c.where) == "HOME")
        {
            ASSERT_TRUE(vxtest::makeDirs(sandbox.home()));
            std::ofstream(sandbox.home() + "/.Xauthority", std::ios::binary) << c.file;
            sandbox.unsetEnv("XAUTHORITY");
        }
        else if (std::string(c.where) == "XAUTHORITY")
        {
            std::ofstream(authority, std::ios::binary) << c.file;
            sandbox.setEnv("XAUTHORITY", authority);
        }
        else
            sandbox.setEnv("XAUTHORITY", c.where);
        EXPECT_EQ(Check({"-platform", "xcb"}), c.expected);
    }
}

// The check's connection to the X server that answered stays open until
// the caller closes it (once its own application is connected): a server
// that resets when its last client leaves never resets between the two.
TEST_F(DisplayCheckTest, TheConnectionStaysOpenUntilClosed)
{
    Listener x11(Answer::X);
    ASSERT_TRUE(x11.ListenUnix("/tmp/.X11-unix/X" + std::to_string(x11Number), true));
    sandbox.setEnv("DISPLAY", ":" + std::to_string(x11Number));
    const char* argv[] = {"program", "-platform", "xcb"};
    CheckedDisplay checked = CheckDisplay(3, argv);
    ASSERT_TRUE(checked);
    EXPECT_TRUE(x11.HasOpenClient());
    CheckedDisplay moved = std::move(checked);
    EXPECT_TRUE(x11.HasOpenClient());
    moved.Close();
    EXPECT_TRUE(x11.WaitUntilNoClient());
}

// An X server resetting after its last client left closes the connections
// that arrive meanwhile before any answer (the client reads the end of the
// connection, or a reset one), and a server's socket file refuses while it
// starts: the check asks again, until its time is up, and finds the
// display once the server answers (a reset on a busy machine closes
// connections for more than a second). An answer is final: a refused
// cookie after the reset is told at once, without asking again, and a
// server that closes every connection is no display once the time is up.
TEST_F(DisplayCheckTest, AServerThatClosesBeforeAnsweringIsAskedAgain)
{
    const std::string abstractPath = "/tmp/.X11-unix/X" + std::to_string(x11Number);
    const std::string abstractDisplay = ":" + std::to_string(x11Number);
    const std::string filePath = sandbox.root() + "/X0";
    const std::string tcpDisplay = "127.0.0.1:" + std::to_string(tcpNumber);
    const std::function<bool(Listener&)> onAbstract = [&](Listener& l)
    { return l.ListenUnix(abstractPath, true); };
    const std::function<bool(Listener&)> onFile = [&](Listener& l) { return l.ListenUnix(filePath, false); };
    const std::function<bool(Listener&)> onTcp = [&](Listener& l)
    { return l.ListenLoopback(6000 + tcpNumber); };
    const struct
    {
        const char* what;
        const std::function<bool(Listener&)>& listen;
        const std::string& display;
        int closed;
        bool unread;
        Answer answer;
        DisplayState expected;
        int minTaken; // connections the server took, at least and at most
        int maxTaken;
    } cases[] = {
        {"one connection ended after its set-up", onAbstract, abstractDisplay, 1, false, Answer::X,
         DisplayState::Found, 2, 2},
        {"three connections reset unread", onAbstract, abstractDisplay, 3, true, Answer::X,
         DisplayState::Found, 4, 4},
        {"eight connections reset unread, a long reset", onAbstract, abstractDisplay, 8, true, Answer::X,
         DisplayState::Found, 9, 9},
        {"two connections ended on a socket file", onFile, filePath, 2, false, Answer::X, DisplayState::Found,
         3, 3},
        {"two connections ended on a loopback port", onTcp, tcpDisplay, 2, false, Answer::X,
         DisplayState::Found, 3, 3},
        {"a cookie refused after the reset", onAbstract, abstractDisplay, 2, false, Answer::XFailed,
         DisplayState::Refused, 3, 3},
        {"a cookie refused at once", onAbstract, abstractDisplay, 0, false, Answer::XFailed,
         DisplayState::Refused, 1, 1},
        {"an answer no X server gives", onAbstract, abstractDisplay, 0, false, Answer::Garbage,
         DisplayState::Missing, 1, 1},
        {"every connection ended after its set-up", onAbstract, abstractDisplay, 0, false, Answer::XClose,
         DisplayState::Missing, 2, 40},
        {"every connection reset unread", onFile, filePath, 1000, true, Answer::X, DisplayState::Missing, 2,
         40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::remove(filePath.c_str());
        Listener server(c.answer);
        server.CloseFirst(c.closed, c.unread);
        ASSERT_TRUE(c.listen(server));
        sandbox.setEnv("DISPLAY", c.display);
        EXPECT_EQ(CheckState({"-platform", "xcb"}), c.expected);
        EXPECT_GE(server.Taken(), c.minTaken);
        EXPECT_LE(server.Taken(), c.maxTaken);
    }

    // A socket file whose server is gone, or not yet listening, refuses
    // every connection: no display, once the time is up.
    std::remove(filePath.c_str());
    Listener stale;
    ASSERT_TRUE(stale.ListenUnix(filePath, false));
    close(stale.fd);
    stale.fd = -1;
    sandbox.setEnv("DISPLAY", filePath);
    EXPECT_EQ(CheckState({"-platform", "xcb"}), DisplayState::Missing);
}

TEST_F(DisplayCheckTest, TheSentenceOnlyWithoutADisplay)
{
    Listener refusing(Answer::XFailed);
    ASSERT_TRUE(refusing.ListenUnix("/tmp/.X11-unix/X" + std::to_string(x11Number), true));
    const std::string refusingDisplay = ":" + std::to_string(x11Number);
    const char* sentence = "program: no display to show the window on";
    const std::string refused = "program: the display " + refusingDisplay +
                                " refused access; set XAUTHORITY to the file that holds its cookie\n";
    const struct
    {
        const char* platform;
        const char* display;
        bool found;
        std::string written;
    } cases[] = {
        {nullptr, nullptr, false, std::string(sentence) + "\n"},
        {"offscreen", nullptr, true, ""},
        {nullptr, refusingDisplay.c_str(), false, refused},
        {"xcb", refusingDisplay.c_str(), false, refused},
    };
    const char* argv[] = {"program"};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "-") + " " + (c.display ? c.display : "-"));
        for (const auto& [name, value] :
             {std::pair{"QT_QPA_PLATFORM", c.platform}, std::pair{"DISPLAY", c.display}})
        {
            if (value)
                sandbox.setEnv(name, value);
            else
                sandbox.unsetEnv(name);
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(static_cast<bool>(RequireDisplay(1, argv, sentence)), c.found);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
    }
}

} // namespace
