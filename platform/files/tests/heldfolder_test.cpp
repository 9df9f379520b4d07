// The held folder: once open, a swap of its path for a link changes nothing
// for what is written below it; the walk to it follows links only where the
// running user may trust them.
#include "platform/files/FileApi.h"
#include "platform/files/FileReplacement.h"
#include "platform/files/HeldFolder.h"

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>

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

bool writeFile(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f)
        return false;
    const bool ok = fputs(text.c_str(), f) >= 0;
    return fclose(f) == 0 && ok;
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

    const int file = held->OpenFile("new.txt", O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(file, 0);
    close(file);
    const std::shared_ptr<CHeldFolder> made = held->HoldBelow("a/b", true);
    ASSERT_TRUE(made);
    EXPECT_EQ(CopyFileContentsAt(source.c_str(), made->Fd(), "copy.txt", false), 0);
    // A folder below a held one is held from it, never by its path.
    const std::shared_ptr<CHeldFolder> below = held->HoldBelow("a");
    ASSERT_TRUE(below);
    EXPECT_EQ(str(below->Path().GetString()), gallery + "/a");
    EXPECT_TRUE(below->RemoveFile("b/copy.txt"));
    EXPECT_TRUE(held->RemoveFolder("old"));

    EXPECT_EQ(entries(canary), std::vector<std::string>{"old"});
    EXPECT_TRUE(isFile(gallery + ".real/new.txt"));
    EXPECT_EQ(entries(gallery + ".real/a/b"), std::vector<std::string>{});
    EXPECT_EQ(entries(gallery + ".real/a"), std::vector<std::string>{"b"});

    // ".." never climbs out of the held folder.
    EXPECT_FALSE(held->HoldBelow("a/../..", false));
    EXPECT_EQ(errno, EINVAL);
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

// Links below the held folder, by the same rule as on the way to it: a
// link another user planted is refused as root and followed for an
// ordinary user; a link root owns is followed by everyone. Read, listed,
// stat'ed through the link, written through a linked folder; a replaced
// name that is a link is replaced itself, never its target.
TEST_F(HeldFolderTest, LinksBelowTheHeldFolderFollowTheOneRule)
{
    const passwd* nobody = getpwnam("nobody");
    const bool asRoot = geteuid() == 0;
    if (asRoot)
        ASSERT_TRUE(nobody);
    const std::string r = Root();
    ASSERT_TRUE(vxtest::makeDirs(r + "/G"));
    ASSERT_TRUE(vxtest::makeDirs(r + "/elsewhere/Uninstall"));
    ASSERT_TRUE(writeFile(r + "/elsewhere/Uninstall/record.xml", "record"));
    ASSERT_TRUE(writeFile(r + "/elsewhere/item.txt", "item"));
    struct
    {
        const char* name;
        bool otherUser; // owned by the other user (only as root)
    } cases[] = {{"own", false}, {"planted", true}};
    for (const auto& c : cases)
    {
        const std::string link = r + "/G/" + c.name;
        ASSERT_EQ(symlink((r + "/elsewhere").c_str(), link.c_str()), 0);
        ASSERT_EQ(symlink((r + "/elsewhere/item.txt").c_str(), (link + ".txt").c_str()), 0);
        if (asRoot && c.otherUser)
        {
            ASSERT_EQ(lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
            ASSERT_EQ(lchown((link + ".txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        }
    }
    const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(dir(r + "/G"));
    ASSERT_TRUE(held);
    for (const auto& c : cases)
    {
        const bool followed = !(asRoot && c.otherUser);
        const std::string name = c.name;
        std::string bytes;
        EXPECT_EQ(held->ReadFile(name + "/Uninstall/record.xml", bytes, 100), followed) << name;
        EXPECT_EQ(bytes, followed ? "record" : "") << name;
        EXPECT_EQ(held->ReadFile(name + ".txt", bytes, 100), followed) << name;
        EXPECT_EQ(held->Exists(name + ".txt"), followed) << name;
        const std::vector<std::string> listed = held->List(name + "/Uninstall");
        EXPECT_EQ(listed.size(), followed ? 1u : 0u) << name;
        const bool made = held->HoldBelow(name + "/made-" + name, true) != nullptr;
        EXPECT_EQ(made, followed) << name;
        if (!followed)
            EXPECT_EQ(errno, ELOOP) << name;
        // A write never goes through a link at the last name.
        EXPECT_LT(held->OpenFile(name + ".txt", O_WRONLY | O_TRUNC), 0) << name;
    }
    std::vector<std::string> made = entries(r + "/elsewhere");
    std::sort(made.begin(), made.end());
    std::vector<std::string> expected = {"Uninstall", "item.txt", "made-own"};
    if (!asRoot)
        expected.push_back("made-planted");
    EXPECT_EQ(made, expected);
    EXPECT_EQ(vxtest::readFile(r + "/elsewhere/item.txt").value_or(""), "item");
}

// A replaced item never lends a set-user-ID, set-group-ID or sticky bit,
// and takes the old mode only from a file of the replacing user's with one
// name: an update over a hard link to a set-user-ID program gives a plain
// file, and the program keeps its bytes and bits. The same for the
// replacement by copy.
TEST_F(HeldFolderTest, AReplacedFileLendsNoSpecialBits)
{
    const std::string r = Root();
    ASSERT_TRUE(vxtest::makeDirs(r + "/G"));
    ASSERT_TRUE(vxtest::makeDirs(r + "/system"));
    ASSERT_TRUE(writeFile(r + "/new.txt", "new"));
    ASSERT_EQ(chmod((r + "/new.txt").c_str(), 0640), 0);
    const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(dir(r + "/G"));
    ASSERT_TRUE(held);
    const mode_t mask = umask(022);
    umask(mask);
    const struct
    {
        const char* name;
        mode_t oldMode;
        bool hardLink;   // the item is a second name of a file elsewhere
        mode_t expected; // after a write; a copy takes the source's 0640 instead of the default
        mode_t copied;
    } cases[] = {
        {"suid-link.txt", 04755, true, 0666 & ~mask, 0640},
        {"sgid-own.txt", 02775, false, 0775, 0775},
        {"sticky-own.txt", 01644, false, 0644, 0644},
        {"plain-own.txt", 0600, false, 0600, 0600},
    };
    for (const auto& c : cases)
    {
        const std::string item = r + "/G/" + c.name;
        const std::string program = r + "/system/" + c.name;
        ASSERT_TRUE(writeFile(c.hardLink ? program : item, "program"));
        if (c.hardLink)
            ASSERT_EQ(link(program.c_str(), item.c_str()), 0);
        ASSERT_EQ(chmod(item.c_str(), c.oldMode), 0);

        EXPECT_TRUE(ReplaceFileContents(*held, c.name, "bytes", 5)) << c.name;
        struct stat st;
        ASSERT_EQ(lstat(item.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.name;
        EXPECT_EQ(st.st_nlink, 1u) << c.name;
        EXPECT_EQ(vxtest::readFile(item).value_or(""), "bytes") << c.name;

        // Once more by copy, over the same kind of file.
        ASSERT_EQ(unlink(item.c_str()), 0);
        if (c.hardLink)
            ASSERT_EQ(link(program.c_str(), item.c_str()), 0);
        else
            ASSERT_TRUE(writeFile(item, "program"));
        ASSERT_EQ(chmod(item.c_str(), c.oldMode), 0);
        EXPECT_EQ(CopyFileContentsAt((r + "/new.txt").c_str(), held->Fd(), c.name, false), 0) << c.name;
        ASSERT_EQ(lstat(item.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.copied) << c.name;
        EXPECT_EQ(vxtest::readFile(item).value_or(""), "new") << c.name;
        if (c.hardLink)
        {
            ASSERT_EQ(lstat(program.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.oldMode) << c.name;
            EXPECT_EQ(vxtest::readFile(program).value_or(""), "program") << c.name;
        }
    }
}

} // namespace
