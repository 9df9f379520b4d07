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
