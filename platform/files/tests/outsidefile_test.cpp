// The opener for files from outside: what it answers for each kind of name,
// under the link rule (as root only root-owned links are followed, on the
// way and at the last name; an ordinary user follows links), and its
// bounded read.
#include "platform/files/OutsideFile.h"

#include "testing/OutsideTextProbe.h"
#include "testing/Sandbox.h"
#include "testing/SecondUser.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

class OutsideFileTest : public vxtest::SandboxTest
{
protected:
    std::string Root() const { return sandbox.root(); }
};

TEST_F(OutsideFileTest, AnswersForEachKindOfName)
{
    const bool asRoot = geteuid() == 0;
    const std::string r = Root();
    vxtest::FifoProbe fifo(r + "/fifo");
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(vxtest::makeDirs(r + "/folder"));
    ASSERT_TRUE(vxtest::makeDirs(r + "/secret"));
    const std::string text = "plain text\n";
    ASSERT_TRUE(vxtest::makeDirs(r + "/docs"));
    {
        FILE* f = fopen((r + "/docs/plain.txt").c_str(), "w");
        ASSERT_TRUE(f);
        fputs(text.c_str(), f);
        fclose(f);
        f = fopen((r + "/secret/only.txt").c_str(), "w");
        ASSERT_TRUE(f);
        fputs("root only\n", f);
        fclose(f);
    }
    ASSERT_EQ(chmod((r + "/secret").c_str(), 0700), 0);
    ASSERT_EQ(symlink("docs/plain.txt", (r + "/ownLink").c_str()), 0);
    ASSERT_EQ(symlink((r + "/secret/only.txt").c_str(), (r + "/otherLink").c_str()), 0);
    ASSERT_EQ(symlink("secret", (r + "/otherFolderLink").c_str()), 0);
    ASSERT_EQ(symlink("otherLink", (r + "/ownToOther").c_str()), 0);
    ASSERT_EQ(symlink("fifo", (r + "/toFifo").c_str()), 0);
    if (asRoot)
    {
        ASSERT_TRUE(vxtest::GiveToSecondUser(r + "/otherLink"));
        ASSERT_TRUE(vxtest::GiveToSecondUser(r + "/otherFolderLink"));
    }
    const OutsideFileError otherLink = asRoot ? OutsideFileError::Link : OutsideFileError::None;
    struct
    {
        std::string path;
        OutsideFileError answer;
        std::string read;
    } cases[] = {
        {r + "/docs/plain.txt", OutsideFileError::None, text},
        {r + "/fifo", OutsideFileError::NotRegular, ""},
        {r + "/toFifo", OutsideFileError::NotRegular, ""},
        {"/dev/null", OutsideFileError::NotRegular, ""},
        {r + "/folder", OutsideFileError::NotRegular, ""},
        {r + "/folder/", OutsideFileError::NotRegular, ""},
        {r + "/folder/.", OutsideFileError::NotRegular, ""},
        {r + "/docs/..", OutsideFileError::NotRegular, ""},
        {"/", OutsideFileError::NotRegular, ""},
        {r + "/missing", OutsideFileError::Missing, ""},
        {r + "/missing/deeper", OutsideFileError::Missing, ""},
        // A link the running user made (root-owned as root): followed.
        {r + "/ownLink", OutsideFileError::None, text},
        // Another user's link, at the last name and on the way.
        {r + "/otherLink", otherLink, asRoot ? "" : "root only\n"},
        {r + "/otherFolderLink/only.txt", otherLink, asRoot ? "" : "root only\n"},
        {r + "/ownToOther", otherLink, asRoot ? "" : "root only\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string read = "left over";
        std::string message;
        EXPECT_EQ(ReadOutsideFile(c.path, 1024, read, nullptr, &message), c.answer) << message;
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(message.empty(), c.answer == OutsideFileError::None) << message;
    }
    EXPECT_FALSE(fifo.Opened()) << "the FIFO was opened";

    // A link is never followed where the caller asks for none.
    OutsideFileError error = OutsideFileError::None;
    EXPECT_FALSE(COutsideFile::Open(r + "/ownLink", &error, nullptr, OutsideLinks::Never).IsOpen());
    EXPECT_EQ(error, OutsideFileError::Link);

    // The message may go to a terminal as it is: a name's control
    // characters and stray bytes are escaped.
    const std::string odd = r + "/a\x1b[2J\nb\xff";
    ASSERT_TRUE(vxtest::makeDirs(odd));
    std::string message;
    EXPECT_FALSE(COutsideFile::Open(odd, &error, &message).IsOpen());
    EXPECT_EQ(message, "cannot read " + r + "/a\\x1b[2J\\nb\\xff: it is not a regular file");
}

// Root reads for a user only what that user could read: with root rights a
// file in a folder the second user owns is read when that user could read
// it (their own, hard-linked or not, and a file anyone may read, whatever
// its names), and a root-only file given a name there is refused; a file
// in a root-only folder is read. An ordinary user's run reads such files as
// far as its permissions let it. As root, the ordinary run is the second
// user's, in a child.
TEST_F(OutsideFileTest, RootReadsForAUserOnlyWhatThatUserCouldRead)
{
    const bool asRoot = geteuid() == 0;
    const std::string r = Root();
    const auto write = [](const std::string& path, const char* text, mode_t mode)
    {
        FILE* f = fopen(path.c_str(), "w");
        const bool ok = f && fputs(text, f) >= 0;
        return f && fclose(f) == 0 && ok && chmod(path.c_str(), mode) == 0;
    };
    ASSERT_EQ(chmod(r.c_str(), 0755), 0);
    ASSERT_TRUE(vxtest::makeDirs(r + "/secret"));
    ASSERT_EQ(chmod((r + "/secret").c_str(), 0700), 0);
    ASSERT_TRUE(write(r + "/secret/only.txt", "root only\n", 0600));
    ASSERT_TRUE(write(r + "/shared.txt", "shared\n", 0644));
    const std::string users = r + "/users";
    ASSERT_TRUE(vxtest::makeDirs(users));
    ASSERT_TRUE(write(users + "/own.txt", "own\n", 0644));
    ASSERT_TRUE(write(users + "/private.txt", "private\n", 0600));
    ASSERT_TRUE(write(users + "/twice.txt", "twice\n", 0600));
    ASSERT_EQ(link((users + "/twice.txt").c_str(), (users + "/twice2.txt").c_str()), 0);
    ASSERT_EQ(link((r + "/shared.txt").c_str(), (users + "/toShared").c_str()), 0);
    if (asRoot)
    {
        // Made by root, as a user could where the kernel lets them link
        // files of others.
        ASSERT_EQ(link((r + "/secret/only.txt").c_str(), (users + "/toSecret").c_str()), 0);
        ASSERT_TRUE(write(users + "/rootsOwn.txt", "root's own\n", 0600));
        for (const char* name : {"", "/own.txt", "/private.txt", "/twice.txt"})
            ASSERT_TRUE(vxtest::GiveToSecondUser(users + name));
    }
    struct Case
    {
        std::string path;
        OutsideFileError withRootRights;
        OutsideFileError ordinary;
        std::string read; // by the ordinary run
    };
    const OutsideFileError refused = OutsideFileError::NotReadableByUser;
    const Case cases[] = {
        {users + "/own.txt", OutsideFileError::None, OutsideFileError::None, "own\n"},
        {users + "/private.txt", OutsideFileError::None, OutsideFileError::None, "private\n"},
        {users + "/twice2.txt", OutsideFileError::None, OutsideFileError::None, "twice\n"},
        {users + "/toShared", OutsideFileError::None, OutsideFileError::None, "shared\n"},
        {users + "/toSecret", refused, OutsideFileError::Unreadable, ""},
        {users + "/rootsOwn.txt", refused, OutsideFileError::Unreadable, ""},
        {r + "/secret/only.txt", OutsideFileError::None, OutsideFileError::Unreadable, ""},
    };
    // The answer of the running process's opener, by both link rules.
    const auto answers = [](const std::string& path, OutsideFileError expected, const std::string& text)
    {
        std::string read;
        std::string message;
        OutsideFileError never = OutsideFileError::None;
        COutsideFile::Open(path, &never, nullptr, OutsideLinks::Never);
        return ReadOutsideFile(path, 1024, read, nullptr, &message) == expected && never == expected &&
               read == text && message.empty() == (expected == OutsideFileError::None);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        if (!asRoot)
        {
            if (c.path.find("/users/") != std::string::npos && c.ordinary == OutsideFileError::None)
            {
                EXPECT_TRUE(answers(c.path, c.ordinary, c.read));
            }
            continue;
        }
        std::string read = "left over";
        std::string message;
        EXPECT_EQ(ReadOutsideFile(c.path, 1024, read, nullptr, &message), c.withRootRights) << message;
        if (c.withRootRights == refused)
        {
            EXPECT_EQ(read, "");
            EXPECT_EQ(message, "cannot read " + c.path +
                                   ": it lies where another user can change it, and that user could "
                                   "not read it");
        }
        else
        {
            EXPECT_NE(read, "");
        }
        if (c.path.find("/users/") != std::string::npos)
        {
            EXPECT_EQ(vxtest::RunAsSecondUser([&] { return answers(c.path, c.ordinary, c.read); }), 1);
        }
    }
}

TEST_F(OutsideFileTest, BoundedRead)
{
    const std::string path = Root() + "/big.txt";
    const std::string all(10000, 'x');
    {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        fwrite(all.data(), 1, all.size(), f);
        fclose(f);
    }
    struct
    {
        size_t bound;
        size_t read;
        bool cut;
    } cases[] = {{100, 100, true}, {9999, 9999, true}, {10000, 10000, false}, {1 << 20, 10000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bound);
        std::string read;
        bool cut = !c.cut;
        EXPECT_EQ(ReadOutsideFile(path, c.bound, read, &cut), OutsideFileError::None);
        EXPECT_EQ(read.size(), c.read);
        EXPECT_EQ(cut, c.cut);
    }
    // From an offset, and the file's status as opened.
    const COutsideFile file = COutsideFile::Open(path);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Status().st_size, 10000);
    std::string tail;
    bool cut = true;
    ASSERT_TRUE(file.ReadBounded(50, tail, &cut, 9990));
    EXPECT_EQ(tail, std::string(10, 'x'));
    EXPECT_FALSE(cut);
}

} // namespace
