// The ZIP layer over libzip: the kit operations the helpers rely on.
#include "platform/archive/ZipArchive.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <dirent.h>

using namespace ziptest;

namespace
{

class ZipArchiveTest : public ::testing::Test
{
protected:
    vxtest::TempDir dir{"ziparchive"};
    std::string zipPath = dir.file("a.zip");
};

std::string ReadEntry(CZipArchive& archive, unsigned index, size_t limit = 1 << 20)
{
    CZipMemFile mem;
    EXPECT_TRUE(archive.ExtractFile(index, mem, true, limit));
    return std::string(reinterpret_cast<const char*>(mem.GetData()), mem.GetLength());
}

// Names in a folder, hidden temporary files included.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ZipArchiveTest, WritesDeflatedFilesAndFolderEntriesReadableElsewhere)
{
    dir.write("src/tiny.txt", "x");
    dir.write("src/sub/b.txt", std::string(5000, 'b'));
    {
        CZipArchive archive;
        archive.Open(zipPath, CZipArchive::zipCreate);
        archive.SetRootPath(dir.file("src"));
        EXPECT_TRUE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src")))); // own entry: not written
        EXPECT_TRUE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src/tiny.txt"))));
        EXPECT_TRUE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src/sub"))));
        EXPECT_TRUE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src/sub/b.txt"))));
        EXPECT_FALSE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src/missing.txt"))));
        // Appending a second entry of an existing name is refused.
        EXPECT_FALSE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src/tiny.txt"))));
        archive.Close();
    }
    std::string bad;
    const auto listed = ListZip(zipPath, &bad);
    ASSERT_EQ(Names(listed), (std::vector<std::string>{"tiny.txt", "sub/", "sub/b.txt"}));
    EXPECT_EQ(bad, "");
    EXPECT_EQ(listed[0].method, 8) << "even a one-byte file is deflated";
    EXPECT_TRUE(listed[1].dir);
    EXPECT_EQ(listed[2].size, 5000);

    CZipArchive archive;
    archive.Open(zipPath, CZipArchive::zipOpenReadOnly);
    EXPECT_EQ(archive.GetCount(), 3u);
    EXPECT_TRUE(archive.IsDirectoryEntry(1));
    EXPECT_FALSE(archive.IsDirectoryEntry(2));
    EXPECT_EQ(ReadEntry(archive, 2), std::string(5000, 'b'));
    EXPECT_THROW(archive.GetEntryName(3), CZipException);
}

TEST_F(ZipArchiveTest, OpenFailuresAreRaised)
{
    CZipArchive archive;
    try
    {
        archive.Open(dir.file("missing.zip"), CZipArchive::zipOpen);
        FAIL() << "no exception";
    }
    catch (const CZipException& e)
    {
        EXPECT_EQ(e.GetCause(), CZipException::noArchive);
    }
    dir.write("text.zip", "this is not an archive, only some text of some length");
    try
    {
        archive.Open(dir.file("text.zip"), CZipArchive::zipOpenReadOnly);
        FAIL() << "no exception";
    }
    catch (const CZipException& e)
    {
        EXPECT_EQ(e.GetCause(), CZipException::badArchive);
    }
    EXPECT_FALSE(Exists(dir.file("missing.zip")));
}

TEST_F(ZipArchiveTest, CreatedArchiveWithoutEntriesStillExists)
{
    dir.write("a.zip", "old contents");
    {
        CZipArchive archive;
        archive.Open(zipPath, CZipArchive::zipCreate);
        archive.Close();
    }
    EXPECT_TRUE(ListZip(zipPath).empty());
    CZipArchive archive;
    archive.Open(zipPath, CZipArchive::zipOpenReadOnly);
    EXPECT_EQ(archive.GetCount(), 0u);
}

TEST_F(ZipArchiveTest, UnclosedArchiveLeavesTheFileUnchanged)
{
    MakeZip(zipPath, {{"keep.txt", "kept", {}}});
    dir.write("new.txt", "new");
    {
        CZipArchive archive;
        archive.Open(zipPath, CZipArchive::zipCreate);
        archive.AddNewFile(CZipAddNewFileInfo(dir.file("new.txt")));
    }
    EXPECT_EQ(Names(ListZip(zipPath)), std::vector<std::string>{"keep.txt"});
}

TEST_F(ZipArchiveTest, SafeEntryNames)
{
    struct Case
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"a.txt", true},  {"a/b/c.txt", true},  {"dir/", true},      {"a\\b.txt", true},  {"..a/b..", true},
        {"./a", true},    {"", false},          {"/etc/x", false},   {"\\etc\\x", false}, {"../x", false},
        {"..\\x", false}, {"a/../../x", false}, {"a\\..\\x", false}, {"a/..", false},     {"..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZipArchive::IsSafeEntryName(c.name), c.safe) << c.name;
}

TEST_F(ZipArchiveTest, ExtractionRefusesUnsafeEntriesAndLeavesNoPartialFile)
{
    MakeZip(zipPath, {{"../x", "up", {}},
                      {"link", "/etc/passwd", Flags({{"symlink", true}})},
                      {"bad.txt", "payload", Flags({{"badcrc", true}})},
                      // declares 1,000 bytes, inflates to 4 MiB (its CRC is right)
                      {"liar.bin", "z", Flags({{"repeat", 4 << 20}, {"size", 1000}})},
                      {"good.txt", "fine", {}}});
    const std::string out = dir.file("out");
    CZipArchive archive;
    archive.Open(zipPath, CZipArchive::zipOpenReadOnly);
    struct Case
    {
        unsigned index;
        CZipException::Cause cause;
    } cases[] = {{0, CZipException::unsafeEntry},
                 {1, CZipException::unsafeEntry},
                 {2, CZipException::damagedEntry},
                 {3, CZipException::damagedEntry}};
    for (const Case& c : cases)
    {
        try
        {
            archive.ExtractFile(c.index, out, true);
            ADD_FAILURE() << "entry " << c.index << " extracted";
        }
        catch (const CZipException& e)
        {
            EXPECT_EQ(e.GetCause(), c.cause) << c.index << ": " << e.what();
        }
    }
    archive.ExtractFile(4, out, true);
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{"good.txt"});
    EXPECT_FALSE(Exists(dir.file("x")));
    EXPECT_EQ(archive.PredictExtractedFileName("a\\b/c.txt", "/t", true), "/t/a/b/c.txt");
    EXPECT_EQ(archive.PredictExtractedFileName("a\\b/c.txt", "/t", false, "n.wav"), "/t/n.wav");
}

TEST_F(ZipArchiveTest, MemoryExtractionIsCappedAndChecksItsData)
{
    MakeZip(zipPath, {{"big.bin", "z", Flags({{"repeat", 3 << 20}})},
                      // declares 100 bytes but inflates to 2 MiB
                      {"liar.bin", "z", Flags({{"repeat", 2 << 20}, {"size", 100}})},
                      {"damaged.txt", "payload", Flags({{"badcrc", true}})},
                      {"small.txt", "hello", {}}});
    CZipArchive archive;
    archive.Open(zipPath, CZipArchive::zipOpenReadOnly);
    for (unsigned index : {0u, 1u})
    {
        CZipMemFile mem;
        try
        {
            archive.ExtractFile(index, mem, true, 1 << 20);
            ADD_FAILURE() << "entry " << index << " held";
        }
        catch (const CZipException& e)
        {
            EXPECT_TRUE(e.GetCause() == CZipException::tooLarge ||
                        e.GetCause() == CZipException::damagedEntry)
                << e.what();
        }
        EXPECT_LE(mem.GetLength(), size_t(1) << 20);
    }
    CZipMemFile mem;
    EXPECT_THROW(archive.ExtractFile(2, mem, true, 1 << 20), CZipException);
    EXPECT_EQ(ReadEntry(archive, 3), "hello");

    CZipMemFile file;
    file.Write("abcdef", 6);
    char buf[4];
    EXPECT_EQ(file.Read(buf, 4), 0u) << "read position stays behind written data";
    file.SeekToBegin();
    EXPECT_EQ(file.Read(buf, 4), 4u);
    EXPECT_EQ(file.Read(buf, 4), 2u);
    unsigned char* block = file.Detach();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 6), "abcdef");
    free(block);
    EXPECT_EQ(file.GetLength(), 0u);
}

TEST_F(ZipArchiveTest, AtMost65535Entries)
{
    const std::string folder = dir.file("f");
    vxtest::makeDirs(folder);
    CZipArchive archive;
    archive.Open(zipPath, CZipArchive::zipCreate);
    for (unsigned i = 0; i < CZipArchive::maxEntries; ++i)
    {
        CZipAddNewFileInfo info(folder);
        info.m_nameInZip = std::to_string(i);
        ASSERT_TRUE(archive.AddNewFile(info)) << i;
    }
    CZipAddNewFileInfo info(folder);
    info.m_nameInZip = "one-too-many";
    EXPECT_FALSE(archive.AddNewFile(info));
    EXPECT_EQ(archive.GetCount(), CZipArchive::maxEntries);
}

} // namespace
