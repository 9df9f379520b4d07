/*
 * Checks the process Sandbox and TempDir removal. While a Sandbox lives, HOME, XDG_CONFIG_HOME,
 * XDG_CONFIG_DIRS, TMPDIR and VELTRA_PREFIX name existing folders, QT_QPA_PLATFORM is offscreen,
 * and its root is mode 0700. Once it is destroyed, HOME is back and the root is gone. A TempDir
 * that holds a symlink to another folder deletes the link without touching the folder it points
 * to.
 */
#include "testing/Sandbox.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace vxtest;

TEST(Sandbox, RedirectsEveryFixedPlaceAndRestoresIt)
{
    // Taken before the nested Sandbox exists, so it is the value the Sandbox must put back when it
    // is destroyed.
    std::string outerHome = getenv("HOME");
    std::string root;
    {
        Sandbox sb;
        root = sb.root();
        struct stat st;
        ASSERT_EQ(stat(root.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(std::string(getenv("HOME")), sb.home());
        EXPECT_EQ(std::string(getenv("XDG_CONFIG_HOME")), sb.configHome());
        EXPECT_EQ(std::string(getenv("XDG_CONFIG_DIRS")), sb.configDirs());
        EXPECT_EQ(std::string(getenv("TMPDIR")), sb.tmp());
        EXPECT_EQ(std::string(getenv("VELTRA_PREFIX")), sb.prefix());
        EXPECT_EQ(std::string(getenv("QT_QPA_PLATFORM")), "offscreen");
        for (const auto& d : {sb.home(), sb.configHome(), sb.configDirs(), sb.tmp(), sb.prefix()})
            EXPECT_EQ(stat(d.c_str(), &st), 0) << d;
    }
    EXPECT_EQ(std::string(getenv("HOME")), outerHome);
    EXPECT_NE(access(root.c_str(), F_OK), 0) << "sandbox folder left behind";
}

TEST(Sandbox, RemoveTreeNeverFollowsLinks)
{
    TempDir outside("outside");
    std::string keep = outside.write("keep.txt", "precious");
    std::string removedRoot;
    {
        TempDir dir;
        dir.write("sub/a.txt", "a");
        // The link sits inside a subfolder and points at the other TempDir. If removal followed
        // it, keep.txt would be deleted, which the last check would catch.
        ASSERT_EQ(symlink(outside.path().c_str(), dir.file("sub/link").c_str()), 0);
        removedRoot = dir.path();
    }
    EXPECT_NE(access(removedRoot.c_str(), F_OK), 0);
    EXPECT_EQ(readFile(keep).value_or(""), "precious");
}
