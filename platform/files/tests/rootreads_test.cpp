// Root reads for a user only what that user could read: both doors of a
// read (the outside-file opener and the held folder) answer the same for
// files in folders that other users can change in each way a folder can be
// changed (its owner, its group, everyone, a sticky folder), and a name
// another user keeps switching to a root-only file never yields its bytes.
// Runs as root; skipped otherwise.
#include "platform/files/FileApi.h"
#include "platform/files/FilePath.h"
#include "platform/files/HeldFolder.h"
#include "platform/files/OutsideFile.h"

#include "testing/AccessList.h"
#include "testing/LinkRacer.h"
#include "testing/Sandbox.h"
#include "testing/SecondUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr gid_t kLoneGroup = 47113; // a group no user is listed in

bool writeFile(const std::string& path, const std::string& text, mode_t mode, uid_t owner = 0,
               gid_t group = 0)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f)
        return false;
    const bool ok = fputs(text.c_str(), f) >= 0;
    return fclose(f) == 0 && ok && chown(path.c_str(), owner, group) == 0 && chmod(path.c_str(), mode) == 0;
}

bool makeFolder(const std::string& path, mode_t mode, uid_t owner = 0, gid_t group = 0)
{
    return mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), owner, group) == 0 &&
           chmod(path.c_str(), mode) == 0;
}

CVeltraDirectoryPath folderPath(const std::string& path)
{
    return CVeltraDirectoryPath(CAtlString(path.c_str()));
}

class RootReadsTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        user = vxtest::OtherUser();
        if (!user)
            GTEST_SKIP() << "needs root and a second user (\"nobody\")";
        r = sandbox.root();
        ASSERT_EQ(chmod(r.c_str(), 0755), 0);
        ASSERT_TRUE(makeFolder(r + "/secret", 0700));
        ASSERT_TRUE(writeFile(r + "/secret/only", "root only", 0600));
        ASSERT_TRUE(writeFile(r + "/public", "public", 0644));
    }

    // The opener's answer and the held folder's (the sandbox held, the file
    // read below it) for path; both must agree.
    void expectBothDoors(const std::string& relative, bool read, const std::string& text)
    {
        SCOPED_TRACE(relative);
        std::string bytes = "left over";
        std::string message;
        const OutsideFileError error = ReadOutsideFile(r + "/" + relative, 1024, bytes, nullptr, &message);
        EXPECT_EQ(error, read ? OutsideFileError::None : OutsideFileError::NotReadableByUser) << message;
        EXPECT_EQ(bytes, read ? text : "");
        if (!read)
        {
            EXPECT_EQ(message, "cannot read " + r + "/" + relative +
                                   ": it lies where another user can change it, and that user could "
                                   "not read it");
        }

        const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(folderPath(r));
        ASSERT_TRUE(held);
        bytes = "left over";
        errno = 0;
        EXPECT_EQ(held->ReadFile(relative, bytes, 1024), read);
        EXPECT_EQ(bytes, read ? text : "");
        if (!read)
        {
            EXPECT_EQ(errno, EACCES);
        }
        // Held nearer: what was on the way to the held folder still counts.
        const size_t slash = relative.rfind('/');
        if (slash != std::string::npos)
        {
            const std::shared_ptr<CHeldFolder> below = held->HoldBelow(relative.substr(0, slash));
            ASSERT_TRUE(below);
            const int fd = below->OpenFile(relative.substr(slash + 1), O_RDONLY | O_NONBLOCK);
            EXPECT_EQ(fd >= 0, read);
            if (fd >= 0)
                close(fd);
            const std::shared_ptr<CHeldFolder> direct =
                CHeldFolder::Hold(folderPath(r + "/" + relative.substr(0, slash)));
            ASSERT_TRUE(direct);
            EXPECT_EQ(direct->ReadFile(relative.substr(slash + 1), bytes, 1024), read);
        }
    }

    const passwd* user = nullptr;
    std::string r;
};

// Who could change a folder, and what root then reads there: the second
// user's folder, a folder of a group no user is listed in, one everyone
// may write, a sticky one everyone may write, and root's own. The hard
// links are made by root, as a user may where the kernel lets them link
// files of others.
TEST_F(RootReadsTest, EachKindOfFolderAsBothDoorsReadIt)
{
    const uid_t nobody = user->pw_uid;
    const gid_t nobodyGroup = user->pw_gid;
    // The second user's folder.
    ASSERT_TRUE(makeFolder(r + "/users", 0755, nobody, nobodyGroup));
    ASSERT_EQ(link((r + "/secret/only").c_str(), (r + "/users/toSecret").c_str()), 0);
    ASSERT_EQ(link((r + "/public").c_str(), (r + "/users/toPublic").c_str()), 0);
    ASSERT_TRUE(writeFile(r + "/users/own", "own", 0600, nobody, nobodyGroup));
    ASSERT_EQ(link((r + "/users/own").c_str(), (r + "/users/own2").c_str()), 0);
    ASSERT_TRUE(writeFile(r + "/users/roots", "root's", 0600));
    ASSERT_TRUE(makeFolder(r + "/users/rootsFolder", 0755));
    ASSERT_TRUE(writeFile(r + "/users/rootsFolder/inner", "inner", 0600));
    // A folder its group may write.
    ASSERT_TRUE(makeFolder(r + "/group", 0775, 0, kLoneGroup));
    ASSERT_EQ(link((r + "/secret/only").c_str(), (r + "/group/toSecret").c_str()), 0);
    ASSERT_TRUE(writeFile(r + "/group/groups", "group's", 0640, 0, kLoneGroup));
    ASSERT_TRUE(writeFile(r + "/group/groupCannot", "not the group's", 0600, 0, kLoneGroup));
    // Folders everyone may write: sticky and not.
    ASSERT_TRUE(makeFolder(r + "/sticky", 01777));
    ASSERT_EQ(link((r + "/secret/only").c_str(), (r + "/sticky/toSecret").c_str()), 0);
    ASSERT_EQ(link((r + "/public").c_str(), (r + "/sticky/toPublic").c_str()), 0);
    ASSERT_TRUE(makeFolder(r + "/sticky/rootsFolder", 0755));
    ASSERT_TRUE(writeFile(r + "/sticky/rootsFolder/inner", "inner", 0600));
    ASSERT_TRUE(makeFolder(r + "/world", 0777));
    ASSERT_TRUE(makeFolder(r + "/world/rootsFolder", 0755));
    ASSERT_TRUE(writeFile(r + "/world/rootsFolder/inner", "inner", 0600));
    ASSERT_TRUE(writeFile(r + "/world/rootsFolder/forAll", "for all", 0644));
    // Root's own folder.
    ASSERT_TRUE(makeFolder(r + "/roots", 0755));
    ASSERT_TRUE(writeFile(r + "/roots/inner", "inner", 0600));

    const struct
    {
        const char* relative;
        bool read;
        const char* text;
    } cases[] = {
        {"users/toSecret", false, ""},          // a root-only file's second name
        {"users/roots", false, ""},             // root's file the user could not read
        {"users/rootsFolder/inner", false, ""}, // below a root folder the user can swap
        {"users/toPublic", true, "public"},     // anyone may read it, whatever its names
        {"users/own", true, "own"},             // the user's own, hard-linked
        {"users/own2", true, "own"},
        {"group/toSecret", false, ""},
        {"group/groupCannot", false, ""},
        {"group/groups", true, "group's"},
        {"sticky/toSecret", false, ""}, // anyone may have made the last name
        {"sticky/toPublic", true, "public"},
        {"sticky/rootsFolder/inner", true, "inner"}, // nobody else changes root's folder there
        {"world/rootsFolder/inner", false, ""},      // anyone may swap the folder
        {"world/rootsFolder/forAll", true, "for all"},
        {"roots/inner", true, "inner"},
        {"secret/only", true, "root only"},
    };
    for (const auto& c : cases)
        expectBothDoors(c.relative, c.read, c.text);
}

// Whether the second user may open name in folder for reading, as the
// kernel answers: 1 or 0, -1 when it could not be asked. The folder is
// opened first, so the folders above it (the sandbox's may be private)
// play no part.
int kernelLetsSecondUserRead(const std::string& folder, const std::string& name)
{
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    const int answer = vxtest::RunAsSecondUser(
        [&]
        {
            const int fd = openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
            if (fd >= 0)
                close(fd);
            return fd >= 0;
        });
    close(dir);
    return answer;
}

// Where a file or a folder on the way has an access list, the list decides
// who could read it and who could change the folder, as the kernel decides:
// each row's answer through both doors is the one the kernel gives the
// second user opening the file, for grants and denials alike. The files
// are root's, given their names by root as a user could where the kernel
// lets them link.
TEST_F(RootReadsTest, AnAccessListDecidesAsTheKernelDoes)
{
    if (!vxtest::AccessListsWork(r))
        GTEST_SKIP() << "the sandbox's file system keeps no access lists (or setfacl is missing)";
    const uid_t nobody = user->pw_uid;
    const gid_t nobodyGroup = user->pw_gid;
    ASSERT_TRUE(makeFolder(r + "/users", 0755, nobody, nobodyGroup));
    ASSERT_TRUE(makeFolder(r + "/share", 0775, 0, nobodyGroup)); // the second user's group may write it
    ASSERT_TRUE(makeFolder(r + "/world", 0777));
    ASSERT_TRUE(makeFolder(r + "/listed", 0755)); // only its list lets the second user write it
    ASSERT_TRUE(vxtest::SetAccessList(r + "/listed", "u:" + std::to_string(nobody) + ":rwx"));

    const struct
    {
        const char* relative;
        mode_t mode;
        bool usersGroup;     // the file's group is the second user's, else root's
        const char* entries; // U and G stand for the second user and their group
        bool read;
    } cases[] = {
        {"users/deniesUser", 0644, false, "u:U:---", false},       // a named entry refuses what others grant
        {"share/deniesGroup", 0640, true, "g::---,m::r--", false}, // the owning group's entry, not the mask
        {"users/grantsUser", 0600, false, "u:U:r--", true},        // only the list lets the user read
        {"users/grantsGroup", 0600, false, "g:G:r--", true},       // a named group the user is in
        {"share/maskedGroup", 0600, false, "g:G:r--,m::---", false}, // the mask bounds named entries
        {"world/deniesUser", 0644, false, "u:U:---", false},         // everyone may have named it
        {"listed/groupReads", 0640, true, "", true},                 // the listed user counts, not everyone
        {"listed/rootOnly", 0600, false, "", false},
    };
    for (const auto& c : cases)
    {
        const std::string relative = c.relative;
        const std::string name = relative.substr(relative.find('/') + 1);
        const std::string original = r + "/secret/" + name;
        ASSERT_TRUE(writeFile(original, name, c.mode, 0, c.usersGroup ? nobodyGroup : 0));
        std::string entries = c.entries;
        const std::pair<std::string, unsigned> ids[] = {{":U:", nobody}, {":G:", nobodyGroup}};
        for (const auto& [mark, id] : ids)
            for (size_t at = entries.find(mark); at != std::string::npos; at = entries.find(mark))
                entries.replace(at, mark.size(), ":" + std::to_string(id) + ":");
        if (!entries.empty())
        {
            ASSERT_TRUE(vxtest::SetAccessList(original, entries)) << entries;
        }
        ASSERT_EQ(link(original.c_str(), (r + "/" + relative).c_str()), 0);
        EXPECT_EQ(kernelLetsSecondUserRead(r + "/" + relative.substr(0, relative.find('/')), name),
                  c.read ? 1 : 0)
            << relative;
        expectBothDoors(relative, c.read, name);
        // A look without reading (O_PATH) asks the same list.
        const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(folderPath(r));
        ASSERT_TRUE(held);
        const int looked = held->OpenFile(relative, O_PATH);
        EXPECT_EQ(looked >= 0, c.read) << relative;
        if (looked >= 0)
            close(looked);
    }
}

// Every open of the held folder that can read asks the read rule, for
// reading and writing (O_RDWR) as for reading alone: a root-only file's
// second name in the user's folder is refused. Where the rule lets root
// read, and for a file the open itself makes, it opens and reads.
TEST_F(RootReadsTest, AnOpenForReadingAndWritingAsksTheReadRule)
{
    ASSERT_TRUE(makeFolder(r + "/users", 0755, user->pw_uid, user->pw_gid));
    ASSERT_EQ(link((r + "/secret/only").c_str(), (r + "/users/toSecret").c_str()), 0);
    ASSERT_TRUE(writeFile(r + "/users/own", "own", 0600, user->pw_uid, user->pw_gid));
    const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(folderPath(r));
    ASSERT_TRUE(held);
    const struct
    {
        const char* relative;
        int flags;
        std::optional<std::string> bytes; // none: refused
    } cases[] = {
        {"users/toSecret", O_RDWR, std::nullopt},
        {"users/toSecret", O_RDONLY, std::nullopt},
        {"users/own", O_RDWR, std::string("own")},
        {"secret/only", O_RDWR, std::string("root only")},
        {"users/made", O_RDWR | O_CREAT | O_EXCL, std::string()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.relative) + (c.flags & O_CREAT ? ", made" : ""));
        errno = 0;
        const int fd = held->OpenFile(c.relative, c.flags, 0600);
        std::optional<std::string> bytes;
        if (fd >= 0)
        {
            char buffer[64];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            bytes = std::string(buffer, size_t(std::max<ssize_t>(got, 0)));
            close(fd);
        }
        EXPECT_EQ(bytes, c.bytes);
        if (!c.bytes)
        {
            EXPECT_EQ(errno, EACCES);
        }
    }
}

// Whatever the flags, an open of the held folder asks the rule before it
// can change or read an existing file: root's 0600 file in the second
// user's folder is neither emptied nor opened (that user could not write
// it), by an open that only writes, truncates or appends, nor by a look
// (O_PATH) whose other flags the kernel ignores. The same opens of root's
// file in root's folder, and of the user's own file there (the user could
// write it themselves), go through, truncating where asked; a name that
// is not there is made by the opens that create, and only by them.
TEST_F(RootReadsTest, EveryOpenAsksTheRuleBeforeItCanChangeTheFile)
{
    ASSERT_TRUE(makeFolder(r + "/users", 0755, user->pw_uid, user->pw_gid));
    ASSERT_TRUE(makeFolder(r + "/roots", 0755));
    const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(folderPath(r));
    ASSERT_TRUE(held);
    const int flagsTried[] = {
        O_WRONLY,
        O_WRONLY | O_TRUNC,
        O_RDONLY | O_TRUNC,
        O_RDWR | O_TRUNC,
        O_WRONLY | O_APPEND,
        O_WRONLY | O_CREAT,
        O_WRONLY | O_CREAT | O_TRUNC,
        O_RDONLY | O_CREAT,
        O_PATH | O_WRONLY,
        O_PATH | O_CREAT | O_EXCL,
        O_PATH | O_RDWR | O_TRUNC,
    };
    const struct
    {
        const char* relative;
        uid_t owner;
        bool opens;
    } files[] = {
        {"users/roots", 0, false},
        {"users/own", user->pw_uid, true},
        {"roots/roots", 0, true},
    };
    for (const int flags : flagsTried)
        for (const auto& f : files)
        {
            SCOPED_TRACE(std::string(f.relative) + ", flags " + std::to_string(flags));
            ASSERT_TRUE(writeFile(r + "/" + f.relative, "kept", 0600, f.owner, f.owner ? user->pw_gid : 0));
            errno = 0;
            const int fd = held->OpenFile(f.relative, flags, 0600);
            const int error = errno;
            if (fd >= 0)
                close(fd);
            EXPECT_EQ(f.opens, fd >= 0);
            if (!f.opens)
            {
                EXPECT_EQ(EACCES, error);
            }
            const bool emptied = f.opens && (flags & O_TRUNC) != 0 && (flags & O_PATH) == 0;
            EXPECT_EQ(std::optional<std::string>(emptied ? "" : "kept"),
                      vxtest::readFile(r + "/" + f.relative));
            // A name that is not there is made by the opens that create,
            // and by no other.
            const bool makes = (flags & O_CREAT) != 0 && (flags & O_PATH) == 0;
            const std::string made = std::string(f.relative) + ".new";
            const int fresh = held->OpenFile(made, flags, 0600);
            EXPECT_EQ(makes, fresh >= 0) << made;
            if (fresh >= 0)
                close(fresh);
            EXPECT_EQ(makes, unlink((r + "/" + made).c_str()) == 0) << made;
        }
}

// The readers that take a path (a stream, a read-only handle, a copy) open
// it through the opener: a root-only file's second name in the user's
// folder is refused by each of them, a file anyone may read is read.
TEST_F(RootReadsTest, ReadersByPathAnswerAsTheOpener)
{
    ASSERT_TRUE(makeFolder(r + "/users", 0755, user->pw_uid, user->pw_gid));
    ASSERT_EQ(link((r + "/secret/only").c_str(), (r + "/users/toSecret").c_str()), 0);
    ASSERT_EQ(link((r + "/public").c_str(), (r + "/users/toPublic").c_str()), 0);
    const auto wide = [](const std::string& path) { return std::wstring(path.begin(), path.end()); };
    const auto drain = [](FILE* f) -> std::optional<std::string>
    {
        if (!f)
            return std::nullopt;
        std::string bytes(64, '\0');
        bytes.resize(fread(&bytes[0], 1, bytes.size(), f));
        fclose(f);
        return bytes;
    };
    const struct
    {
        const char* reader;
        std::function<std::optional<std::string>(const std::string&)> read;
    } readers[] = {
        {"CVeltraFilePath::Open", [&](const std::string& path)
         { return drain(CVeltraFilePath(CAtlString(path.c_str())).Open("rb")); }},
        {"_wfopen", [&](const std::string& path) { return drain(_wfopen(wide(path).c_str(), L"r")); }},
        {"CreateFile, read only",
         [&](const std::string& path) -> std::optional<std::string>
         {
             HANDLE h = CreateFile(wide(path).c_str(), 8, 0, nullptr, 3, 0);
             if (h == INVALID_HANDLE_VALUE)
                 return std::nullopt;
             char bytes[64];
             DWORD got = 0;
             const bool read = ReadFile(h, bytes, sizeof bytes, &got, nullptr);
             CloseHandle(h);
             return read ? std::optional<std::string>(std::string(bytes, got)) : std::nullopt;
         }},
        {"CopyFileContents",
         [&](const std::string& path) -> std::optional<std::string>
         {
             const std::string copy = r + "/copy";
             unlink(copy.c_str());
             std::string bytes;
             if (CopyFileContents(path.c_str(), copy.c_str()) != 0 ||
                 ReadOutsideFile(copy, 1024, bytes) != OutsideFileError::None)
                 return std::nullopt;
             return bytes;
         }},
    };
    const struct
    {
        const char* relative;
        std::optional<std::string> bytes;
    } cases[] = {
        {"users/toSecret", std::nullopt},
        {"users/toPublic", std::string("public")},
        {"secret/only", std::string("root only")},
    };
    for (const auto& reader : readers)
        for (const auto& c : cases)
            EXPECT_EQ(reader.read(r + "/" + c.relative), c.bytes) << reader.reader << " " << c.relative;
}

// A name in the second user's folder that the user keeps switching between
// their own file and a second name of a root-only file (each step one
// exchange, so the name is never missing): however the reads fall, root
// never gets the root-only bytes, and reads the user's own file between.
// VX_ROOT_READS_RACE_TRIES sets the number of reads (a count, not a time).
TEST_F(RootReadsTest, ANameSwitchedToARootOnlyFileNeverYieldsIt)
{
    const std::string users = r + "/users";
    ASSERT_TRUE(makeFolder(users, 0755, user->pw_uid, user->pw_gid));
    ASSERT_TRUE(writeFile(users + "/item", "own", 0644, user->pw_uid, user->pw_gid));
    ASSERT_EQ(link((r + "/secret/only").c_str(), (users + "/item.other").c_str()), 0);
    const char* given = getenv("VX_ROOT_READS_RACE_TRIES");
    const long tries = given ? std::atol(given) : 3000;
    vxtest::LinkRacer racer(*user, users + "/item", users + "/item.other", 0, 0);
    ASSERT_TRUE(racer.Start());
    const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(folderPath(users));
    ASSERT_TRUE(held);
    long own = 0, secret = 0, refused = 0;
    for (long i = 0; i < tries; ++i)
    {
        std::string bytes;
        const bool opener = i % 2 == 0;
        const bool read = opener ? ReadOutsideFile(users + "/item", 1024, bytes) == OutsideFileError::None
                                 : held->ReadFile("item", bytes, 1024);
        if (!read)
            ++refused;
        else if (bytes == "root only")
            ++secret;
        else if (bytes == "own")
            ++own;
    }
    racer.Stop();
    std::printf("%ld reads: %ld of the user's file, %ld refused, %ld of the root-only file\n", tries, own,
                refused, secret);
    EXPECT_EQ(secret, 0);
    EXPECT_EQ(own + refused, tries);
}

} // namespace
