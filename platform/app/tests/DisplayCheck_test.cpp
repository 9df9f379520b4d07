// The display check before a widget application: which platform and display
// settings pass, against sockets the test listens on (an abstract X socket at
// an unused display number, a loopback X port, a Wayland socket below a
// private runtime folder) and sockets nobody listens on.
#include "platform/app/DisplayCheck.h"

#include "testing/DisplayServer.h"
#include "testing/Sandbox.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QLibraryInfo>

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
// after the check: each is no display, and the check returns on its own.
TEST_F(DisplayCheckTest, ServersThatDoNotAnswerAsADisplayAreNone)
{
    const std::string x11Path = "/tmp/.X11-unix/X" + std::to_string(x11Number);
    const std::string x11 = ":" + std::to_string(x11Number);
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
        bool expected;
    } cases[] = {
        {"X socket with a full backlog",
         [&](Listener& l) { return l.ListenUnix(x11Path, true, 0) && l.FillBacklog(); }, Answer::None,
         x11.c_str(), nullptr, nullptr, false},
        {"X socket that accepts and never answers", [&](Listener& l) { return l.ListenUnix(x11Path, true); },
         Answer::Hang, x11.c_str(), nullptr, nullptr, false},
        {"X socket that answers what no X server says",
         [&](Listener& l) { return l.ListenUnix(x11Path, true); }, Answer::Garbage, x11.c_str(), nullptr,
         nullptr, false},
        {"X server that wants a cookie", [&](Listener& l) { return l.ListenUnix(x11Path, true); },
         Answer::XCookie, x11.c_str(), nullptr, nullptr, true},
        {"Wayland socket that accepts and never answers",
         [&](Listener& l) { return l.ListenUnix(runtime + "/wayland-hang", false); }, Answer::Hang, nullptr,
         "wayland-hang", nullptr, false},
        {"Wayland socket outside the runtime folder by ../",
         [&](Listener& l) { return l.ListenUnix(outside, false); }, Answer::Wayland, nullptr, "../other/wl",
         nullptr, false},
        {"Wayland socket in a folder below the runtime folder",
         [&](Listener& l)
         { return vxtest::makeDirs(runtime + "/sub") && l.ListenUnix(runtime + "/sub/wl", false); },
         Answer::Wayland, nullptr, "sub/wl", nullptr, false},
        {"Wayland socket where Qt has no Wayland plugin",
         [&](Listener& l) { return l.ListenUnix(runtime + "/wayland-0", false); }, Answer::Wayland, nullptr,
         "wayland-0", "/nonexistent", qtHasWayland},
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
        EXPECT_EQ(Check({}), c.expected);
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

TEST_F(DisplayCheckTest, TheSentenceOnlyWithoutADisplay)
{
    const char* argv[] = {"program"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RequireDisplay(1, argv, "program: no display to show the window on"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "program: no display to show the window on\n");

    sandbox.setEnv("QT_QPA_PLATFORM", "offscreen");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RequireDisplay(1, argv, "program: no display to show the window on"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
