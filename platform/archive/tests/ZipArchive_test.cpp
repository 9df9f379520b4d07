// The ZIP layer over libzip: the kit operations the helpers rely on.
#include "platform/archive/ZipArchive.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace ziptest;

namespace
{

class ZipArchiveTest : public ::testing::Test
{
protected:
    vxtest::TempDir dir{"ziparchive"};
    std::string zipPath = dir.file("a.zip");
};

// Extracts the entry at index into a memory file capped at limit bytes (1 << 20, that is
// 1,048,576, unless a caller passes more) and returns its bytes as a string. A false result is
// only a non-fatal expectation failure, so the test goes on and compares whatever the memory file
// holds.
std::string ReadEntry(CZipArchive& archive, unsigned index, size_t limit = 1 << 20)
{
    CZipMemFile mem;
    EXPECT_TRUE(archive.ExtractFile(index, mem, true, limit));
    return std::string(reinterpret_cast<const char*>(mem.GetData()), mem.GetLength());
}

// Names in a folder, hidden temporary files included.
std::vector<std::string> FolderNames(const std::string& folder)
{
    // Uses opendir/readdir directly rather than a tree helper, so that hidden temporary files left
    // beside the extracted ones also show up in the result.
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str()))
    {
        // readdir also yields "." and "..". They are dropped so an untouched folder lists only
        // what was written into it.
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir order depends on the file system. Sorting lets tests compare the result with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ZipArchiveTest, WritesDeflatedFilesAndFolderEntriesReadableElsewhere)
{
    // A one-byte file and a 5000-byte file in a sub-folder. This covers both a tiny input and one
    // large enough to compress.
    dir.write("src/tiny.txt", "x");
    dir.write("src/sub/b.txt", std::string(5000, 'b'));
    {
        CZipArchive archive;
        archive.Open(zipPath, CZipArchive::zipCreate);
        // Entry names are taken relative to this root. For example, src/sub/b.txt becomes
        // sub/b.txt and src/sub becomes the folder entry sub/.
        archive.SetRootPath(dir.file("src"));
        // Adding the root itself succeeds but writes no entry. That is why the listing below has
        // three names for four successful adds.
        EXPECT_TRUE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src")))); // own entry: not written
        EXPECT_TRUE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src/tiny.txt"))));
        EXPECT_TRUE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src/sub"))));
        EXPECT_TRUE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src/sub/b.txt"))));
        // A missing source file makes AddNewFile return false instead of throwing, and the archive
        // stays usable for the next call.
        EXPECT_FALSE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src/missing.txt"))));
        // Appending a second entry of an existing name is refused.
        EXPECT_FALSE(archive.AddNewFile(CZipAddNewFileInfo(dir.file("src/tiny.txt"))));
        archive.Close();
    }
    std::string bad;
    // The listing comes from the test support reader, not from CZipArchive, so the written file is
    // checked by a second reader. bad must stay empty for the archive to count as well formed.
    const auto listed = ListZip(zipPath, &bad);
    ASSERT_EQ(Names(listed), (std::vector<std::string>{"tiny.txt", "sub/", "sub/b.txt"}));
    EXPECT_EQ(bad, "");
    // Method 8 is deflate in the ZIP format. Stored (method 0) would be the other common choice
    // for a one-byte file.
    EXPECT_EQ(listed[0].method, 8) << "even a one-byte file is deflated";
    EXPECT_TRUE(listed[1].dir);
    EXPECT_EQ(listed[2].size, 5000);

    CZipArchive archive;
    archive.Open(zipPath, CZipArchive::zipOpenReadOnly);
    // Index order follows the order of the adds: 0 is tiny.txt, 1 is sub/ and 2 is sub/b.txt.
    EXPECT_EQ(archive.GetCount(), 3u);
    EXPECT_TRUE(archive.IsDirectoryEntry(1));
    EXPECT_FALSE(archive.IsDirectoryEntry(2));
    EXPECT_EQ(ReadEntry(archive, 2), std::string(5000, 'b'));
    // Index 3 is one past the last entry. An out-of-range index throws rather than returning an
    // empty name.
    EXPECT_THROW(archive.GetEntryName(3), CZipException);
}

TEST_F(ZipArchiveTest, OpenFailuresAreRaised)
{
    CZipArchive archive;
    try
    {
        // zipOpen on a path with no file raises noArchive. The check at the end of the test shows
        // that this mode does not create the file either.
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
        // A file that exists but holds no ZIP structure raises badArchive, which is a different
        // cause from a missing file.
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
    // Old non-ZIP contents sit at the archive path. zipCreate must replace them, not parse them.
    dir.write("a.zip", "old contents");
    {
        CZipArchive archive;
        archive.Open(zipPath, CZipArchive::zipCreate);
        // Closing with no entries still writes a valid empty archive, which both readers below
        // open with zero entries.
        archive.Close();
    }
    EXPECT_TRUE(ListZip(zipPath).empty());
    CZipArchive archive;
    archive.Open(zipPath, CZipArchive::zipOpenReadOnly);
    EXPECT_EQ(archive.GetCount(), 0u);
}

TEST_F(ZipArchiveTest, UnclosedArchiveLeavesTheFileUnchanged)
{
    // MakeZip builds the starting archive with the test support helper.
    MakeZip(zipPath, {{"keep.txt", "kept", {}}});
    dir.write("new.txt", "new");
    {
        CZipArchive archive;
        archive.Open(zipPath, CZipArchive::zipCreate);
        // The archive goes out of scope without Close. The checked state shows that nothing is
        // written until Close, and the old archive with keep.txt stays as it was.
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
    // Five entries: a parent-folder name, a symlink entry, one with a wrong CRC, one whose
    // inflated data runs far past its declared size, and a plain file that must still come out.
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
                 {3, CZipException::pastDeclaredSize}};
    for (const Case& c : cases)
    {
        try
        {
            // Each refused entry must throw with its own cause. An entry that extracts without
            // throwing is recorded as a failure for that index.
            archive.ExtractFile(c.index, out, true);
            ADD_FAILURE() << "entry " << c.index << " extracted";
        }
        catch (const CZipException& e)
        {
            EXPECT_EQ(e.GetCause(), c.cause) << c.index << ": " << e.what();
        }
    }
    archive.ExtractFile(4, out, true);
    // Only good.txt is in out. None of the refused entries, including the one stopped part-way,
    // leaves a file or a temporary file behind.
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{"good.txt"});
    // "../x" extracted into out would have landed at dir/x, so nothing may exist there.
    EXPECT_FALSE(Exists(dir.file("x")));
    // Both backslash and slash split the stored name into folders: with the flag true the whole
    // path is kept under /t. With false and a name given, that name is used directly under /t.
    EXPECT_EQ(archive.PredictExtractedFileName("a\\b/c.txt", "/t", true), "/t/a/b/c.txt");
    EXPECT_EQ(archive.PredictExtractedFileName("a\\b/c.txt", "/t", false, "n.wav"), "/t/n.wav");
}

TEST_F(ZipArchiveTest, MemoryExtractionIsCappedAndChecksItsData)
{
    // With the 1 MiB cap used below, big.bin (3 MiB) is larger than the cap. liar.bin declares 100
    // bytes but inflates to 2 MiB.
    MakeZip(zipPath, {{"big.bin", "z", Flags({{"repeat", 3 << 20}})},
                      // declares 100 bytes but inflates to 2 MiB
                      {"liar.bin", "z", Flags({{"repeat", 2 << 20}, {"size", 100}})},
                      {"damaged.txt", "payload", Flags({{"badcrc", true}})},
                      {"small.txt", "hello", {}}});
    CZipArchive archive;
    archive.Open(zipPath, CZipArchive::zipOpenReadOnly);
    const std::pair<unsigned, CZipException::Cause> refused[] = {{0u, CZipException::tooLarge},
                                                                 {1u, CZipException::pastDeclaredSize}};
    for (const auto& [index, cause] : refused)
    {
        CZipMemFile mem;
        try
        {
            // Both entries are refused. tooLarge and pastDeclaredSize are kept apart, so the
            // declared size of big.bin is judged against the cap before data is read.
            archive.ExtractFile(index, mem, true, 1 << 20);
            ADD_FAILURE() << "entry " << index << " held";
        }
        catch (const CZipException& e)
        {
            EXPECT_EQ(e.GetCause(), cause) << e.what();
        }
        // Even when refused, the memory file never holds more than the cap. Extraction stops at
        // the limit instead of buffering the whole entry.
        EXPECT_LE(mem.GetLength(), size_t(1) << 20);
    }
    CZipMemFile mem;
    // A CRC mismatch throws in memory extraction too, so damaged data is not handed back as good.
    EXPECT_THROW(archive.ExtractFile(2, mem, true, 1 << 20), CZipException);
    EXPECT_EQ(ReadEntry(archive, 3), "hello");

    CZipMemFile file;
    // Write leaves the position at the end of the data. The first Read below therefore gets 0
    // bytes until SeekToBegin moves back.
    file.Write("abcdef", 6);
    char buf[4];
    EXPECT_EQ(file.Read(buf, 4), 0u) << "read position stays behind written data";
    file.SeekToBegin();
    // After the seek, the 6 bytes come back as 4 and then the remaining 2.
    EXPECT_EQ(file.Read(buf, 4), 4u);
    EXPECT_EQ(file.Read(buf, 4), 2u);
    // Detach hands the buffer to the caller, who frees it with free(). The memory file is left
    // empty, with length 0.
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
    // Each add is a folder entry named by its index, which keeps the archive small while reaching
    // the limit. Every add up to maxEntries must succeed.
    for (unsigned i = 0; i < CZipArchive::maxEntries; ++i)
    {
        CZipAddNewFileInfo info(folder);
        info.m_nameInZip = std::to_string(i);
        ASSERT_TRUE(archive.AddNewFile(info)) << i;
    }
    CZipAddNewFileInfo info(folder);
    info.m_nameInZip = "one-too-many";
    // The entry past maxEntries is refused with false rather than an exception, and the count
    // stays at the limit.
    EXPECT_FALSE(archive.AddNewFile(info));
    EXPECT_EQ(archive.GetCount(), CZipArchive::maxEntries);
}

} // namespace

namespace
{

// Whether any entry of the archive holds the text (the archive may be missing).
bool ArchiveHolds(const std::string& zipPath, const std::string& text)
{
    // A missing archive counts as not holding the text. This lets callers check after a Close that
    // threw and may have left no file.
    if (!Exists(zipPath))
        return false;
    CZipArchive archive;
    archive.Open(zipPath, CZipArchive::zipOpenReadOnly);
    // Folder entries are skipped. Each file entry is read through ReadEntry and so is capped at 1
    // MiB.
    for (unsigned i = 0; i < archive.GetCount(); ++i)
        if (!archive.IsDirectoryEntry(i) && ReadEntry(archive, i).find(text) != std::string::npos)
            return true;
    return false;
}

TEST_F(ZipArchiveTest, ArchivesTheFileItCheckedNotWhatWasSwappedIn)
{
    // A file checked by AddNewFile is replaced or changed before Close: the
    // archive is never written with what came in its place, nor with the
    // file cut or grown.
    const std::string secret = dir.write("outside/secret.txt", "secret");
    // Each case changes the checked file in a different way after AddNewFile and before Close.
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> swap;
    } cases[] = {
        {"link to an outside file",
         [&](const std::string& path)
         {
             ASSERT_EQ(unlink(path.c_str()), 0);
             ASSERT_EQ(symlink(secret.c_str(), path.c_str()), 0);
         }},
        {"another file renamed over it",
         [&](const std::string& path)
         {
             const std::string other = dir.write("outside/other.txt", "secret too");
             ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
         }},
        {"a FIFO (must not block)",
         [&](const std::string& path)
         {
             ASSERT_EQ(unlink(path.c_str()), 0);
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         }},
        // The file added, changed since: packed neither cut nor grown.
        {"appended to", [&](const std::string& path) { std::ofstream(path, std::ios::app) << " secret"; }},
        {"cut", [&](const std::string& path) { ASSERT_EQ(truncate(path.c_str(), 2), 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The previous case's source tree and archive are removed, so each case starts with a
        // fresh a.txt and no archive.
        vxtest::removeTree(dir.file("src"));
        remove(zipPath.c_str());
        const std::string file = dir.write("src/a.txt", "checked");
        CZipArchive archive;
        archive.Open(zipPath, CZipArchive::zipCreate);
        archive.SetRootPath(dir.file("src"));
        CZipAddNewFileInfo info(file);
        // m_noLinks asks AddNewFile to refuse symbolic links. The swap then tries to bring in a
        // link after the check has passed.
        info.m_noLinks = true;
        ASSERT_TRUE(archive.AddNewFile(info));
        // The data is read at Close, not at AddNewFile. Swapping here tests whether what was
        // checked at add time is what gets packed.
        c.swap(file);
        // Every swap must make Close throw. For the FIFO case, Close must also return instead of
        // waiting for a writer that never comes.
        EXPECT_THROW(archive.Close(), CZipException);
        // "secret" appears in the outside file, in the renamed file and in the appended text.
        // Finding none of it shows that no swapped-in or grown data was packed.
        EXPECT_FALSE(ArchiveHolds(zipPath, "secret"));
    }
}

TEST_F(ZipArchiveTest, AddRefusesWhatItMayNotOpen)
{
    const std::string secret = dir.write("outside/secret.txt", "secret");
    dir.write("src/in.txt", "inside");
    ASSERT_EQ(symlink(secret.c_str(), dir.file("src/out-link.txt").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("src/out-dir").c_str()), 0);
    ASSERT_EQ(symlink("in.txt", dir.file("src/in-link.txt").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("src/fifo").c_str(), 0600), 0);
    // The root is resolved with realpath, so m_within is compared with a path that has no links in
    // it.
    char* real = realpath(dir.file("src").c_str(), nullptr);
    const std::string root = real;
    free(real);
    struct Case
    {
        const char* path;
        bool noLinks;
        bool added;
    } cases[] = {
        {"src/in.txt", true, true},
        {"src/in-link.txt", false, true},        // a link that stays inside
        {"src/in-link.txt", true, false},        // no links at all
        {"src/out-link.txt", false, false},      // leads outside
        {"src/out-dir/secret.txt", true, false}, // a folder on the way leads outside
        {"src/fifo", true, false},               // not a regular file, and no wait
    };
    CZipArchive archive;
    archive.Open(zipPath, CZipArchive::zipCreate);
    archive.SetRootPath(root);
    for (const Case& c : cases)
    {
        CZipAddNewFileInfo info(dir.file(c.path));
        // The .1/.2 suffix keeps the two in-link.txt cases from sharing an entry name, since a
        // second entry of an existing name would be refused on that ground alone.
        info.m_nameInZip = std::string(c.path) + (c.noLinks ? ".1" : ".2");
        info.m_noLinks = c.noLinks;
        // m_within limits where a path, after following links, may lead. Here it is the resolved
        // source folder.
        info.m_within = root;
        EXPECT_EQ(archive.AddNewFile(info), c.added) << c.path;
    }
    archive.Close();
    // Whatever the cases added, no entry may carry the outside file's text.
    EXPECT_FALSE(ArchiveHolds(zipPath, "secret"));
    // Close leaves the archive closed, so IsOpen reports false afterwards.
    EXPECT_EQ(archive.IsOpen(), false);
}

// A log that keeps growing once added (written while the archive is
// packed) is packed as large as it was when checked: a writer appends all
// through Close, and the entry holds the checked bytes only.
TEST_F(ZipArchiveTest, AGrowingFileIsPackedAsChecked)
{
    // The same check runs twice, once with the file opened by path and once with m_outside set.
    for (const bool outside : {false, true})
    {
        SCOPED_TRACE(outside ? "opened as a file from outside" : "opened by path");
        remove(zipPath.c_str());
        // 1 MiB of 'c' is the size the file has when AddNewFile checks it.
        const std::string checked(1 << 20, 'c');
        const std::string file = dir.write("src/growing.log", checked);
        CZipArchive archive;
        archive.Open(zipPath, CZipArchive::zipCreate);
        CZipAddNewFileInfo info(file);
        info.m_nameInZip = "growing.log";
        info.m_outside = outside;
        info.m_growing = true;
        ASSERT_TRUE(archive.AddNewFile(info));
        std::atomic<bool> stop{false};
        std::atomic<long long> appended{0};
        // The writer appends 64 KiB chunks until told to stop or until 64 MiB have been added.
        // This keeps the file growing while Close reads it.
        std::thread writer(
            [&]
            {
                const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                const std::string more(64 << 10, 'g');
                while (fd >= 0 && !stop && appended < (64 << 20))
                    if (write(fd, more.data(), more.size()) > 0)
                        appended += static_cast<long long>(more.size());
                if (fd >= 0)
                    close(fd);
            });
        // Waiting for the first chunk makes sure the file is already larger than its checked size
        // before Close starts reading.
        while (appended == 0) // the file grows before the read begins
            std::this_thread::yield();
        archive.Close();
        stop = true;
        writer.join();
        CZipArchive read;
        read.Open(zipPath, CZipArchive::zipOpenReadOnly);
        ASSERT_EQ(read.GetCount(), 1u);
        // The 128 MiB cap is above the 1 MiB checked plus at most 64 MiB appended, so a grown
        // entry would be read whole and caught by the size check instead of being refused by the
        // cap.
        const std::string packed = ReadEntry(read, 0, 128 << 20);
        EXPECT_EQ(packed.size(), checked.size());
        EXPECT_TRUE(packed == checked);
    }
}

} // namespace
