// The display check's cookie as root: an Xauthority file in a folder of the
// second user's is used when that user could read it (their own, however
// many names it has) and never when it is a second name of a root-only
// file there; the X server in the test lets in only the cookie's holder.
// Runs as root; skipped otherwise.
#include "platform/app/DisplayCheck.h"

#include "testing/DisplayServer.h"
#include "testing/LinkRacer.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using Listener = vxtest::DisplayServer;

class DisplayCookieReadTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        user = vxtest::OtherUser();
        if (!user)
            GTEST_SKIP() << "needs root and a second user (\"nobody\")";
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            sandbox.unsetEnv(name);
        for (int number = 4900; number < 5000 && x11Number < 0; ++number)
        {
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            Listener probe;
            if (access(path.c_str(), F_OK) != 0 && probe.ListenUnix(path, true))
                x11Number = number;
        }
        ASSERT_GE(x11Number, 0);
    }

    static bool Check()
    {
        const char* argv[] = {"program", "-platform", "xcb"};
        return CanOpenDisplay(3, argv);
    }

    const passwd* user = nullptr;
    int x11Number = -1;
};

TEST_F(DisplayCookieReadTest, RootUsesACookieOnlyWhenTheFoldersUserCouldReadIt)
{
    const std::string cookie = "0123456789abcdef";
    Listener server(vxtest::DisplayAnswer::XCookie);
    server.SetCookie(cookie);
    ASSERT_TRUE(server.ListenUnix("/tmp/.X11-unix/X" + std::to_string(x11Number), true));
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    const std::string entry =
        vxtest::XauthorityEntry(256, name, std::to_string(x11Number), "MIT-MAGIC-COOKIE-1", cookie);

    const std::string r = sandbox.root();
    ASSERT_EQ(chmod(r.c_str(), 0755), 0);
    ASSERT_TRUE(vxtest::makeDirs(r + "/secret"));
    ASSERT_EQ(chmod((r + "/secret").c_str(), 0700), 0);
    std::ofstream(r + "/secret/Xauthority", std::ios::binary) << entry;
    ASSERT_EQ(chmod((r + "/secret/Xauthority").c_str(), 0600), 0);
    const std::string users = r + "/users";
    ASSERT_TRUE(vxtest::makeDirs(users));
    std::ofstream(users + "/own", std::ios::binary) << entry;
    ASSERT_EQ(chmod((users + "/own").c_str(), 0600), 0);
    ASSERT_EQ(link((users + "/own").c_str(), (users + "/ownAgain").c_str()), 0);
    // Made by root, as the user could where the kernel lets them.
    ASSERT_EQ(link((r + "/secret/Xauthority").c_str(), (users + "/toRoots").c_str()), 0);
    for (const std::string& path : {users, users + "/own"})
        ASSERT_EQ(lchown(path.c_str(), user->pw_uid, user->pw_gid), 0);

    sandbox.setEnv("DISPLAY", ":" + std::to_string(x11Number));
    const struct
    {
        const char* file;
        bool opens;
    } cases[] = {
        {"/users/own", true},
        {"/users/ownAgain", true},
        {"/users/toRoots", false},
        {"/secret/Xauthority", true}, // root's own, in root's folder
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        sandbox.setEnv("XAUTHORITY", r + c.file);
        EXPECT_EQ(Check(), c.opens);
    }
}

} // namespace
