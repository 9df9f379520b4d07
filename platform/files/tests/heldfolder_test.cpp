// The held folder: once open, a swap of its path for a link changes nothing
// for what is written below it; the walk to it follows links only where the
// running user may trust them.
#include "platform/files/FileApi.h"
#include "platform/files/HeldFolder.h"

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QString>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

CVeltraDirectoryPath dir(const std::string& path)
{
    return CVeltraDirectoryPath(CAtlString(path.c_str()));
}

std::string str(const CAtlString& text)
{
    return QString(text).toStdString();
}

// The names in a folder ("." and ".." left out).
std::vector<std::string> entries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str()))
    {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

bool isFile(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

class HeldFolderTest : public vxtest::SandboxTest
{
protected:
    std::string Root() const { return sandbox.root(); }
};

// Held, the folder keeps taking the writes after its path was swapped for a
// link: files, folders, copies, removals and later holds below it all land
// in the folder that was opened; the link's target gets nothing.
TEST_F(HeldFolderTest, WritesGoToTheFolderAsHeldAfterItsPathIsSwapped)
{
    const std::string gallery = Root() + "/G";
    const std::string canary = Root() + "/canary";
    ASSERT_TRUE(vxtest::makeDirs(gallery + "/old"));
    ASSERT_TRUE(vxtest::makeDirs(canary + "/old"));
    const std::string source = Root() + "/source.txt";
    {
        FILE* f = fopen(source.c_str(), "w");
        ASSERT_TRUE(f);
        fputs("item", f);
        fclose(f);
    }

    CAtlString why;
    const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(dir(gallery), false, &why);
    ASSERT_TRUE(held) << str(why);
    ASSERT_EQ(rename(gallery.c_str(), (gallery + ".real").c_str()), 0);
    ASSERT_EQ(symlink(canary.c_str(), gallery.c_str()), 0);

    // The same path asked for again while it is held: the same folder.
    EXPECT_EQ(CHeldFolder::Hold(dir(gallery)), held);
    const int file = held->OpenFile("new.txt", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(file, 0);
    close(file);
    const int made = held->OpenFolder("a/b", true);
    ASSERT_GE(made, 0);
    EXPECT_EQ(CopyFileContentsAt(source.c_str(), made, "copy.txt", false), 0);
    close(made);
    // A folder below a held one is reached from it.
    const std::shared_ptr<CHeldFolder> below = CHeldFolder::Hold(dir(gallery + "/a"));
    ASSERT_TRUE(below);
    EXPECT_TRUE(below->RemoveFile("b/copy.txt"));
    EXPECT_TRUE(held->RemoveFolder("old"));

    EXPECT_EQ(entries(canary), std::vector<std::string>{"old"});
    EXPECT_TRUE(isFile(gallery + ".real/new.txt"));
    EXPECT_EQ(entries(gallery + ".real/a/b"), std::vector<std::string>{});
    EXPECT_EQ(entries(gallery + ".real/a"), std::vector<std::string>{"b"});

    // Nothing below the held folder follows a link.
    ASSERT_EQ(symlink(canary.c_str(), (gallery + ".real/link").c_str()), 0);
    EXPECT_LT(held->OpenFolder("link/x", true), 0);
    EXPECT_LT(held->OpenFile("link/old", O_RDONLY), 0);
    EXPECT_EQ(entries(canary), std::vector<std::string>{"old"});
    std::string relative;
    EXPECT_TRUE(held->Below(CAtlString((gallery + "/a/b/c.txt").c_str()), relative));
    EXPECT_EQ(relative, "a/b/c.txt");
    EXPECT_FALSE(held->Below(CAtlString((gallery + "x/c.txt").c_str()), relative));
}

// Links on the way to the folder: followed when the running user may trust
// them; as root a link another user owns is refused, named, wherever it is
// on the way (a link's target is walked by the same rule).
TEST_F(HeldFolderTest, LinksOnTheWayAreFollowedOnlyWhenTrusted)
{
    const passwd* nobody = getpwnam("nobody");
    const bool asRoot = geteuid() == 0;
    const std::string r = Root();
    ASSERT_TRUE(vxtest::makeDirs(r + "/real/G"));
    ASSERT_EQ(symlink("real", (r + "/own").c_str()), 0);
    ASSERT_EQ(symlink((r + "/real").c_str(), (r + "/other").c_str()), 0);
    ASSERT_EQ(symlink("other", (r + "/ownToOther").c_str()), 0);
    ASSERT_EQ(symlink("../real/G", (r + "/real/up").c_str()), 0);
    if (asRoot)
    {
        ASSERT_TRUE(nobody);
        ASSERT_EQ(lchown((r + "/other").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    struct
    {
        std::string path;
        std::string refusedLink; // when run as root; "" for none
    } cases[] = {
        {r + "/real/G", ""},
        {r + "/own/G", ""},
        {r + "/real/up", ""},
        {r + "/./own/../own/G", ""},
        {r + "/other/G", r + "/other"},
        {r + "/ownToOther/G", r + "/other"},
    };
    struct stat target;
    ASSERT_EQ(stat((r + "/real/G").c_str(), &target), 0);
    for (const auto& c : cases)
    {
        std::string refusal;
        const int fd = OpenFolderWalkingLinks(c.path, false, &refusal);
        if (asRoot && !c.refusedLink.empty())
        {
            EXPECT_LT(fd, 0) << c.path;
            EXPECT_EQ(errno, ELOOP) << c.path;
            EXPECT_EQ(refusal, "refused: " + c.refusedLink + " is a link that another user owns") << c.path;
            CAtlString why;
            EXPECT_FALSE(CHeldFolder::Hold(dir(c.path), true, &why)) << c.path;
            EXPECT_EQ(str(why), refusal);
            continue;
        }
        ASSERT_GE(fd, 0) << c.path << ": " << refusal;
        struct stat st;
        ASSERT_EQ(fstat(fd, &st), 0);
        EXPECT_TRUE(st.st_ino == target.st_ino && st.st_dev == target.st_dev) << c.path;
        close(fd);
    }
    // Missing parts are made (never through a refused link).
    const int made = OpenFolderWalkingLinks(r + "/own/G/new/deeper", true);
    EXPECT_GE(made, 0);
    if (made >= 0)
        close(made);
    EXPECT_EQ(entries(r + "/real/G/new"), std::vector<std::string>{"deeper"});
    if (asRoot)
    {
        EXPECT_LT(OpenFolderWalkingLinks(r + "/other/G/made", true), 0);
        EXPECT_EQ(entries(r + "/real/G/new"), std::vector<std::string>{"deeper"});
        EXPECT_FALSE(vxtest::readFile(r + "/real/G/made/x").has_value());
        struct stat st;
        EXPECT_NE(lstat((r + "/real/G/made").c_str(), &st), 0);
    }
}

} // namespace
