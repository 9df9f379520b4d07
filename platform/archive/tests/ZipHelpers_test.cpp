// The ZIP helpers: round trips, lookups, replace, damaged entries and
// hostile archives. Fixtures are written by Python's zipfile at test time.
#include "platform/archive/ZipHelpers.h"
#include "platform/archive/ZipArchive.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "testing/Sandbox.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ziptest;

namespace
{

CVeltraFilePath FilePath(const std::string& path)
{
    // The helpers take path types built from a CAtlString, so a std::string path is wrapped
    // through its C string.
    return CVeltraFilePath(CAtlString(path.c_str()));
}

CVeltraDirectoryPath FolderPath(const std::string& path)
{
    return CVeltraDirectoryPath(CAtlString(path.c_str()));
}

std::string Content(const std::string& path)
{
    // A missing file reads as "<missing>", so a comparison with expected text fails and shows a
    // readable value.
    return vxtest::readFile(path).value_or("<missing>");
}

class ZipHelpersTest : public ::testing::Test
{
protected:
    // A fresh folder per test; everything a test writes stays below it.
    vxtest::TempDir dir{"ziphelpers"};
    std::string zipPath = dir.file("a.zip");

    std::string ReadToMemory(const std::string& archive, const wchar_t* name, bool* ok = nullptr)
    {
        // data and size are preset to non-zero values, so the checks below can see that a failed
        // lookup resets them to nullptr and 0.
        BYTE* data = reinterpret_cast<BYTE*>(1);
        DWORD size = 77;
        const bool found = ExtractZipEntryToMemory(FilePath(archive), name, &data, &size);
        if (ok)
            *ok = found;
        if (!found)
        {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0u);
            return std::string();
        }
        std::string text(reinterpret_cast<char*>(data), size);
        // On success the helper hands over a buffer that the caller frees with free().
        free(data);
        return text;
    }
};

TEST_F(ZipHelpersTest, ZipFolderRoundTrip)
{
    dir.write("src/top.txt", "top");
    // Hidden names (".hidden", ".dot/") are placed at two depths to show they are skipped at any
    // level, along with everything below a hidden folder.
    dir.write("src/.hidden", "hidden");
    dir.write("src/sub/c.txt", std::string(100000, 'c'));
    dir.write("src/sub/.dot/d.txt", "d");
    dir.write("src/Alpha/e.txt", "");
    dir.write("src/Grüße/ü.txt", "umlaut");
    // An empty folder must still come out as its own folder entry.
    vxtest::makeDirs(dir.file("src/empty"));
    // An older non-ZIP file at the archive path must be replaced, not appended to or parsed.
    dir.write("a.zip", "an older file at the archive path");

    ASSERT_TRUE(ZipFolder(FolderPath(dir.file("src")), FilePath(zipPath)));
    std::string bad;
    const auto listed = ListZip(zipPath, &bad);
    EXPECT_EQ(bad, "");
    // Depth first: each folder's entry, its files, then its sub-folders sorted
    // by name (case-sensitive); names starting with "." are left out.
    EXPECT_EQ(Names(listed), (std::vector<std::string>{"top.txt", "Alpha/", "Alpha/e.txt", "Grüße/",
                                                       "Grüße/ü.txt", "empty/", "sub/", "sub/c.txt"}));
    // Every file entry is deflated. Folder entries carry no data, so their method is not checked.
    for (const Listed& l : listed)
    {
        if (!l.dir)
        {
            EXPECT_EQ(l.method, 8) << l.name;
        }
    }

    const std::string out = dir.file("out");
    // ZipUnpackBound derives a bound from the archive itself. The round trip must fit within that
    // bound.
    ASSERT_TRUE(ExtractZipToFolder(FilePath(zipPath), FolderPath(out), ZipUnpackBound(FilePath(zipPath))));
    EXPECT_EQ(vxtest::treePaths(out),
              (std::vector<std::string>{"Alpha", "Alpha/e.txt", "Grüße", "Grüße/ü.txt", "empty", "sub",
                                        "sub/c.txt", "top.txt"}));
    EXPECT_EQ(Content(out + "/sub/c.txt"), std::string(100000, 'c'));
    EXPECT_EQ(Content(out + "/Grüße/ü.txt"), "umlaut");

    // Extraction replaces existing files.
    dir.write("out/top.txt", "changed");
    ASSERT_TRUE(ExtractZipToFolder(FilePath(zipPath), FolderPath(out), ZipUnpackBound(FilePath(zipPath))));
    EXPECT_EQ(Content(out + "/top.txt"), "top");

    // A missing source folder, a missing archive and a non-archive file each make the helper
    // return false.
    EXPECT_FALSE(ZipFolder(FolderPath(dir.file("missing")), FilePath(dir.file("b.zip"))));
    EXPECT_FALSE(ExtractZipToFolder(FilePath(dir.file("missing.zip")), FolderPath(out),
                                    ZipUnpackBound(FilePath(dir.file("missing.zip")))));
    dir.write("text.zip", "not an archive at all, just words");
    EXPECT_FALSE(ExtractZipToFolder(FilePath(dir.file("text.zip")), FolderPath(out),
                                    ZipUnpackBound(FilePath(dir.file("text.zip")))));
}

// Names on disk that are not UTF-8 are zipped with their bytes and come
// back as they were.
TEST_F(ZipHelpersTest, ZipFolderKeepsNamesThatAreNotUtf8)
{
    const std::vector<std::string> names = {"caf\xe9.txt", "\xff\xfe", "a\xed\xa0\x80", "sub\xe9/in\xe9.txt",
                                            "gr\xc3\xbc\xc3\x9f"
                                            "e.txt"};
    // Each file holds its own name as content, so reading it back by the same name checks both the
    // name and the data.
    for (const std::string& name : names)
        dir.write("src/" + name, name);

    // On failure, the last error text is streamed into the assertion message.
    ASSERT_TRUE(ZipFolder(FolderPath(dir.file("src")), FilePath(zipPath))) << GetLastZipErrorText();
    const std::string out = dir.file("out");
    ASSERT_TRUE(ExtractZipToFolder(FilePath(zipPath), FolderPath(out), ZipUnpackBound(FilePath(zipPath))))
        << GetLastZipErrorText();
    for (const std::string& name : names)
        EXPECT_EQ(Content(out + "/" + name), name);
}

// A ZipFolder that fails part-way leaves what was at the archive path and
// nothing else: no partial archive, no temp file. The unreadable file is
// read by a child as uid 65534 (root could read it).
TEST_F(ZipHelpersTest, FailedZipFolderLeavesNoPartialArchive)
{
    // The run happens once with no file at the archive path and once with an older file there that
    // must survive.
    for (const bool archiveExists : {false, true})
    {
        vxtest::removeTree(dir.file("src"));
        vxtest::removeTree(dir.file("out"));
        dir.write("src/a.txt", "a");
        dir.write("src/b.txt", "b");
        const std::string locked = dir.write("src/locked.txt", "secret");
        dir.write("src/z/z.txt", "z");
        const std::string archive = dir.file("out/archive.zip");
        if (archiveExists)
            dir.write("out/archive.zip", "what the user had");
        else
            vxtest::makeDirs(dir.file("out"));
        // Mode 0 makes locked.txt unreadable to its owner. The other files stay readable, so the
        // failure comes part-way through.
        ASSERT_EQ(0, chmod(locked.c_str(), 0));
        // The fixture folder gets mode 0755 so the child, running as another user, can still reach
        // the tree below it.
        ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
        if (geteuid() == 0)
        {
            // As root, every path except locked.txt is handed to uid 65534. The child can then
            // read them and write into out, but cannot read locked.txt.
            for (const char* rel : {"src", "src/a.txt", "src/b.txt", "src/z", "src/z/z.txt", "out"})
                ASSERT_EQ(0, chown(dir.file(rel).c_str(), 65534, 65534));
        }
        // The child exits 0 if ZipFolder succeeds and 1 if it fails. Exit code 3 means dropping to
        // uid 65534 failed, so the test tells that apart from the result.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            _exit(ZipFolder(FolderPath(dir.file("src")), FilePath(archive)) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(1, WEXITSTATUS(status)) << "ZipFolder must fail";
        // out may hold only the user's earlier file, or nothing. A partial archive or a leftover
        // temporary file would show up in this listing.
        EXPECT_EQ(vxtest::treePaths(dir.file("out")),
                  archiveExists ? std::vector<std::string>{"archive.zip"} : std::vector<std::string>{});
        if (archiveExists)
        {
            EXPECT_EQ(Content(archive), "what the user had");
        }
    }
}

TEST_F(ZipHelpersTest, ZipFolderSkipsLinksOutOfTheTree)
{
    dir.write("src/top.txt", "top");
    dir.write("outside/secret.txt", "secret");
    // The links set up are: a file outside the tree, a folder outside, a link back to src that
    // would loop, and a relative link to top.txt inside.
    ASSERT_EQ(symlink(dir.file("outside/secret.txt").c_str(), dir.file("src/out-link.txt").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("outside").c_str(), dir.file("src/out-dir").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("src").c_str(), dir.file("src/loop").c_str()), 0);
    ASSERT_EQ(symlink("top.txt", dir.file("src/in-link.txt").c_str()), 0);

    ASSERT_TRUE(ZipFolder(FolderPath(dir.file("src")), FilePath(zipPath)));
    auto names = Names(ListZip(zipPath));
    std::sort(names.begin(), names.end());
    // Only the inside link is packed, as a file under its own name. The names are sorted first, so
    // walk order does not matter.
    EXPECT_EQ(names, (std::vector<std::string>{"in-link.txt", "top.txt"}));
}

TEST_F(ZipHelpersTest, LookupsIgnoreCaseOfTheWholeName)
{
    // Several names match "metadata.xml" when case is ignored: one in a sub-folder, and two at the
    // top that differ only in case.
    MakeZip(zipPath, {{"sub/metadata.xml", "inner", {}},
                      {"METADATA.XML", "outer", {}},
                      {"metadata.xml", "second match", {}},
                      {"page0.svg", std::string(300, 's'), {}},
                      {"empty.txt", "", {}},
                      {"damaged.txt", "payload", Flags({{"badcrc", true}})}});
    // The whole name is compared, ignoring case, and the first match wins. METADATA.XML is chosen
    // over the later exact-case metadata.xml and over sub/metadata.xml.
    EXPECT_EQ(ReadToMemory(zipPath, L"metadata.xml"), "outer");
    EXPECT_EQ(ReadToMemory(zipPath, L"Page0.SVG"), std::string(300, 's'));

    bool ok = true;
    // A missing name, a damaged entry and a name that is only a prefix of an entry ("metadata")
    // all fail.
    for (const wchar_t* name : {L"nothing.xml", L"damaged.txt", L"metadata"})
    {
        ReadToMemory(zipPath, name, &ok);
        EXPECT_FALSE(ok) << QString::fromWCharArray(name).toStdString();
    }
    ReadToMemory(dir.file("missing.zip"), L"metadata.xml", &ok);
    EXPECT_FALSE(ok);

    // The x folder does not exist yet. The successful extraction below shows the parent folder is
    // created.
    const std::string target = dir.file("x/preview.png");
    EXPECT_TRUE(ExtractZipEntryToFile(FilePath(zipPath), L"Metadata.Xml", FilePath(target)));
    EXPECT_EQ(Content(target), "outer");
    // A failed lookup writes no file at the target path.
    EXPECT_FALSE(ExtractZipEntryToFile(FilePath(zipPath), L"missing", FilePath(dir.file("x/none"))));
    EXPECT_FALSE(Exists(dir.file("x/none")));

    char buffer[1000];
    memset(buffer, 0, sizeof buffer);
    EXPECT_TRUE(ExtractZipEntryToBuffer(FilePath(zipPath), L"page0.svg", buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), std::string(300, 's'));
    // A buffer of 5 bytes for a 300-byte entry still returns true, so a short buffer is accepted
    // rather than treated as an error.
    EXPECT_TRUE(ExtractZipEntryToBuffer(FilePath(zipPath), L"page0.svg", buffer, 5));
    // An empty entry returns false even though it exists and is undamaged.
    EXPECT_FALSE(ExtractZipEntryToBuffer(FilePath(zipPath), L"empty.txt", buffer, sizeof buffer));
    EXPECT_FALSE(ExtractZipEntryToBuffer(FilePath(zipPath), L"damaged.txt", buffer, sizeof buffer));
}

TEST_F(ZipHelpersTest, AddFileToZipReplacesAnEntryOfThatName)
{
    MakeZip(zipPath, {{"a.txt", "a", {}}, {"metadata.xml", "old", {}}, {"z.txt", "z", {}}});
    dir.write("new.xml", "new");
    ASSERT_TRUE(AddFileToZip(FilePath(zipPath), L"metadata.xml", FilePath(dir.file("new.xml"))));
    // The replaced entry keeps its place between a.txt and z.txt instead of moving to the end.
    EXPECT_EQ(Names(ListZip(zipPath)), (std::vector<std::string>{"a.txt", "metadata.xml", "z.txt"}));
    EXPECT_EQ(ReadToMemory(zipPath, L"metadata.xml"), "new");

    // A name not yet in the archive is appended after the existing entries.
    ASSERT_TRUE(AddFileToZip(FilePath(zipPath), L"i18n.xml", FilePath(dir.file("new.xml"))));
    EXPECT_EQ(Names(ListZip(zipPath)).back(), "i18n.xml");

    // AddFileToZip does not create a missing archive. A missing source file also makes it fail.
    EXPECT_FALSE(AddFileToZip(FilePath(dir.file("none.zip")), L"x", FilePath(dir.file("new.xml"))));
    EXPECT_FALSE(Exists(dir.file("none.zip")));
    EXPECT_FALSE(AddFileToZip(FilePath(zipPath), L"x", FilePath(dir.file("missing.xml"))));

    // ZipFile replaces the archive by one holding only the file, under its bare name.
    ASSERT_TRUE(ZipFile(FilePath(dir.file("new.xml")), FilePath(zipPath)));
    EXPECT_EQ(Names(ListZip(zipPath)), std::vector<std::string>{"new.xml"});
}

TEST_F(ZipHelpersTest, DamagedEntryIsSkippedWhileTheRestExtract)
{
    MakeZip(zipPath, {{"first.txt", "1", {}},
                      {"bad.txt", "payload", Flags({{"badcrc", true}})},
                      {"sub/last.txt", "3", {}}});
    const std::string out = dir.file("out");
    // A file of the damaged entry's name already exists and must not be overwritten or removed.
    dir.write("out/bad.txt", "what was there before");
    // The whole extraction still reports true when one entry is damaged. The damaged entry is
    // skipped while the others are written.
    ASSERT_TRUE(ExtractZipToFolder(FilePath(zipPath), FolderPath(out), ZipUnpackBound(FilePath(zipPath))));
    EXPECT_EQ(vxtest::treePaths(out),
              (std::vector<std::string>{"bad.txt", "first.txt", "sub", "sub/last.txt"}));
    EXPECT_EQ(Content(out + "/bad.txt"), "what was there before");
}

TEST_F(ZipHelpersTest, HostileArchiveWritesNothingOutsideTheTarget)
{
    const std::string out = dir.file("work/out");
    dir.write("work/outside/victim.txt", "untouched");
    vxtest::makeDirs(out);
    // Links already in the target folder, pointing out of it.
    ASSERT_EQ(symlink(dir.file("work/outside").c_str(), (out + "/escape").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("work/outside/victim.txt").c_str(), (out + "/file-link").c_str()), 0);

    // Six names climb out of the folder or start at the root, two entries are symlinks, two go
    // through or over the links already in out, and one stored entry of 1000 bytes has its header
    // sizes set to 0x80000000.
    MakeZip(zipPath, {{"../x", "dotdot", {}},
                      {"/etc/x", "absolute", {}},
                      {"a/../../x", "inner dotdot", {}},
                      {"..\\x", "backslash dotdot", {}},
                      {"a\\..\\..\\x", "inner backslash dotdot", {}},
                      {"\\x", "backslash absolute", {}},
                      {"link", "/", Flags({{"symlink", true}})},
                      {"link2", "../outside", Flags({{"symlink", true}})},
                      {"escape/pwned.txt", "through the link", {}},
                      {"file-link", "replaced", {}},
                      {"bomb.bin", "x",
                       Flags({{"stored", true},
                              {"repeat", 1000},
                              {"size", qint64(0x80000000)},
                              {"csize", qint64(0x80000000)}})},
                      {"good.txt", "good", {}}});

    // A bound above what the bomb declares: here the names are refused, not sizes.
    ASSERT_TRUE(ExtractZipToFolder(FilePath(zipPath), FolderPath(out), 4LL << 30));
    // Nothing is added anywhere except good.txt and the replaced file-link. There is no pwned.txt
    // in outside, no link entries and no bomb.bin.
    EXPECT_EQ(vxtest::treePaths(dir.file("work")),
              (std::vector<std::string>{"out", "out/escape", "out/file-link", "out/good.txt", "outside",
                                        "outside/victim.txt"}));
    EXPECT_TRUE(IsSymlink(out + "/escape"));
    EXPECT_FALSE(IsSymlink(out + "/file-link")) << "the link is replaced, not followed";
    EXPECT_EQ(Content(out + "/file-link"), "replaced");
    EXPECT_EQ(Content(dir.file("work/outside/victim.txt")), "untouched");
    EXPECT_EQ(Content(out + "/good.txt"), "good");
    EXPECT_FALSE(Exists(dir.file("x")));

    // The bomb and the refused entries fail cleanly on the other paths too.
    bool ok = true;
    // The bomb entry must also be refused by memory extraction and by single-entry extraction.
    ReadToMemory(zipPath, L"bomb.bin", &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(ExtractZipEntryToFile(FilePath(zipPath), L"bomb.bin", FilePath(dir.file("t/bomb"))));
    EXPECT_FALSE(ExtractZipEntryToFile(FilePath(zipPath), L"../x", FilePath(dir.file("t/x"))));
    EXPECT_FALSE(ExtractZipEntryToFile(FilePath(zipPath), L"link", FilePath(dir.file("t/link"))));
    // None of the refused single-entry extractions leaves anything under t.
    EXPECT_EQ(vxtest::treePaths(dir.file("t")), std::vector<std::string>{});
}

} // namespace

namespace
{

TEST_F(ZipHelpersTest, FailuresKeepTheirReason)
{
    dir.write("src/a.txt", "a");
    // A successful helper call leaves the last error text empty.
    ASSERT_TRUE(ZipFolder(FolderPath(dir.file("src")), FilePath(zipPath)));
    EXPECT_EQ(GetLastZipErrorText(), "");

    struct Case
    {
        const char* what;
        std::function<bool()> call;
        const char* reasonHas;
    };
    char buffer[4];
    const std::vector<Case> cases = {
        {"missing archive",
         [&]
         { return ExtractZipEntryToFile(FilePath(dir.file("none.zip")), L"a.txt", FilePath(dir.file("o"))); },
         "cannot open"},
        {"missing entry", [&] { return ExtractZipEntryToBuffer(FilePath(zipPath), L"b.txt", buffer, 4); },
         "no entry named \"b.txt\""},
        {"not an archive",
         [&] { return ZipFile(FilePath(dir.file("none.txt")), FilePath(dir.file("n.zip"))); },
         "none.txt\" could not be added"},
    };
    // Each failing call must return false and leave a reason that contains the expected fragment.
    for (const Case& c : cases)
    {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_NE(GetLastZipErrorText().find(c.reasonHas), std::string::npos)
            << c.what << ": " << GetLastZipErrorText();
    }
    dir.write("bad.zip", "not a zip archive at all");
    EXPECT_FALSE(ExtractZipToFolder(FilePath(dir.file("bad.zip")), FolderPath(dir.file("out")),
                                    ZipUnpackBound(FilePath(dir.file("bad.zip")))));
    // An archive that cannot be parsed also leaves a non-empty reason.
    EXPECT_FALSE(GetLastZipErrorText().empty());
    // A successful call clears the reason left by the previous failure.
    EXPECT_TRUE(ExtractZipEntryToBuffer(FilePath(zipPath), L"a.txt", buffer, 1));
    EXPECT_EQ(GetLastZipErrorText(), "");
}

} // namespace

TEST_F(ZipHelpersTest, ArchiveOfMoreEntriesThanAddressableIsRefusedWhole)
{
    // One entry past the 16-bit index: nothing is read in part, and the
    // reason says why.
    MakeManyEntryZip(zipPath, CZipArchive::maxEntries + 1);
    const std::string out = dir.file("out");
    EXPECT_FALSE(ExtractZipToFolder(FilePath(zipPath), FolderPath(out), ZipUnpackBound(FilePath(zipPath))));
    // The reason names the real entry count, which is one past the limit.
    EXPECT_NE(GetLastZipErrorText().find("65536 entries"), std::string::npos) << GetLastZipErrorText();
    // The archive is refused before any entry is written, so the target stays empty.
    EXPECT_TRUE(vxtest::treePaths(out).empty());
    bool found = true;
    // A lookup of the first entry fails as well: the whole archive is refused, not only the
    // entries past the limit.
    ReadToMemory(zipPath, L"e0", &found);
    EXPECT_FALSE(found);

    CZipArchive archive;
    try
    {
        // Open throws tooManyEntries and leaves the archive closed.
        archive.Open(zipPath, CZipArchive::zipOpenReadOnly);
        ADD_FAILURE() << "opened";
    }
    catch (const CZipException& e)
    {
        EXPECT_EQ(e.GetCause(), CZipException::tooManyEntries) << e.what();
    }
    EXPECT_FALSE(archive.IsOpen());
}

// A bounded extraction: what the entries declare together is checked before
// anything is written, and an entry whose data run past what it declares
// stops it there (the entry leaves no file). Without a bound nothing is
// unpacked at all.
TEST_F(ZipHelpersTest, BoundedExtractionStopsAtItsBoundAndAtALyingEntry)
{
    MakeZip(zipPath, {{"a.txt", "first", {}},
                      {"sub/b.txt", "next", {}},
                      // declares 1,000 bytes, inflates to 4 MiB
                      {"liar.bin", "z", Flags({{"repeat", 4 << 20}, {"size", 1000}})},
                      {"z.txt", "last", {}}});
    // The four declared sizes are 5 ("first"), 4 ("next"), 1000 (liar.bin) and 4 ("last"), so 1013
    // in all.
    const long long declared = 5 + 4 + 1000 + 4;
    struct Case
    {
        const char* what;
        long long bound;
        bool result;
        bool pastBound;
        std::vector<std::string> left;
        const char* reasonHas;
    } const cases[] = {
        {"no bound", -1, false, true, {}, "no bound was given"},
        {"the archive's own bound",
         ZipUnpackBound(FilePath(zipPath)),
         false,
         true,
         {"a.txt", "sub", "sub/b.txt"},
         "entry liar.bin holds more data than the 1000 bytes it declares"},
        {"a byte below what they declare",
         declared - 1,
         false,
         true,
         {},
         "declare 1013 bytes, more than the 1012"},
        {"what they declare",
         declared,
         false,
         true,
         {"a.txt", "sub", "sub/b.txt"},
         "entry liar.bin holds more data than the 1000 bytes it declares"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case extracts into its own folder, so what one case leaves cannot show up in
        // another case's listing.
        const std::string out = dir.file(std::string("out ") + c.what);
        // pastBound starts at the opposite of the expected value, so the check shows that the call
        // set it.
        bool pastBound = !c.pastBound;
        EXPECT_EQ(ExtractZipToFolder(FilePath(zipPath), FolderPath(out), c.bound, &pastBound), c.result);
        EXPECT_EQ(pastBound, c.pastBound);
        EXPECT_EQ(vxtest::treePaths(out), c.left);
        EXPECT_NE(GetLastZipErrorText().find(c.reasonHas), std::string::npos) << GetLastZipErrorText();
    }
}

// Taking one entry out to a file is bounded by the archive's own bound: an
// entry of zeros that declares 512 MiB from a package of some KiB is refused
// before anything is written; a real entry beside it comes out.
TEST_F(ZipHelpersTest, EntryToFileKeepsToTheArchivesBound)
{
    // preview.png holds real data. padding.bin is 512 MiB of zeros that compress to a few KiB.
    MakeZerosZip(zipPath, {{"preview.png", "picture"}}, {{"padding.bin", 512LL << 20}});
    // The archive's own bound is below padding.bin's declared size, so that entry is refused on
    // its declaration alone.
    EXPECT_LT(ZipUnpackBound(FilePath(zipPath)), 512LL << 20);
    const std::string out = dir.file("out");
    vxtest::makeDirs(out);
    EXPECT_FALSE(ExtractZipEntryToFile(FilePath(zipPath), L"padding.bin", FilePath(out + "/padding.bin")));
    EXPECT_NE(GetLastZipErrorText().find("bytes the archive may unpack to"), std::string::npos)
        << GetLastZipErrorText();
    // The refusal is per entry: the small entry beside it still extracts, and it is the only file
    // in out.
    EXPECT_TRUE(ExtractZipEntryToFile(FilePath(zipPath), L"preview.png", FilePath(out + "/preview.png")));
    EXPECT_EQ(vxtest::treePaths(out), std::vector<std::string>{"preview.png"});
}

namespace
{

// What ExtractZipToFolder reported, run in a child whose files cannot grow
// past fileLimit bytes (a write past it fails with EFBIG instead of
// writing), so a run that wrote past its bound would fail with that error
// rather than stop at the bound.
struct LimitedExtraction
{
    // ran stays false unless the child exited 0 with a full report. The other defaults apply only
    // in that case.
    bool ran = false;
    bool result = true;
    bool pastBound = false;
    std::string reason;
};

LimitedExtraction ExtractUnderFileLimit(const std::string& archive, const std::string& folder,
                                        long long bound, long long fileLimit)
{
    // The parent gets the child's result through a pipe, because the extraction runs in a forked
    // process.
    LimitedExtraction done;
    int channel[2];
    if (pipe(channel) != 0)
        return done;
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child, so the child can still report.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are both fileLimit, so no file the child writes can grow past that
        // many bytes.
        const rlimit limit{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        bool pastBound = false;
        const bool result = ExtractZipToFolder(FilePath(archive), FolderPath(folder), bound, &pastBound);
        // The report is one character for the result and one for pastBound ('1' or '0'), followed
        // by the error text. For example, "01entry ..." means failed and past the bound.
        const std::string report =
            std::string(result ? "1" : "0") + (pastBound ? "1" : "0") + GetLastZipErrorText();
        const bool sent = write(channel[1], report.data(), report.size()) == ssize_t(report.size());
        // The child exits 0 only if the whole report was written. Exit 2 means setrlimit failed.
        _exit(sent ? 0 : 3);
    }
    // The parent closes its write end, so read returns 0 once the child has exited and closed its
    // end.
    close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    // A failed fork, an abnormal exit, a non-zero status or a report shorter than two characters
    // all return done with ran false.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        report.size() < 2)
        return done;
    done.ran = true;
    done.result = report[0] == '1';
    done.pastBound = report[1] == '1';
    done.reason = report.substr(2);
    return done;
}

} // namespace

// A bomb of 3 GiB of zeros in a file of 3 MB: declared as it is, it is
// refused by the archive's own bound before anything is written; declaring
// exactly its bound (and holding GiBs more), it is stopped once it reaches
// the bound, having written no byte past it, and its entry leaves no file.
TEST_F(ZipHelpersTest, AZipBombStopsAtItsBoundAndLeavesNothing)
{
    const long long threeGiB = 3LL << 30;
    const std::string declared = dir.file("declared.zip");
    // 3 GiB of zeros declared at its real size.
    MakeZerosZip(declared, {}, {{"zeros.bin", threeGiB}});
    const long long small = 4LL << 20; // a bound through the API keeps the test quick
    const std::string lying = dir.file("lying.zip");
    // The same zeros, but the entry declares only 4 MiB, so its data runs past what it declares.
    MakeZerosZip(lying, {}, {}, {{"zeros.bin", threeGiB, small}});
    // Both archives are under 4 MiB on disk, though each inflates to 3 GiB.
    for (const std::string& bomb : {declared, lying})
        ASSERT_LT(Content(bomb).size(), size_t(4) << 20);
    const long long ownBound = ZipUnpackBound(FilePath(declared));
    // For an archive this small, the bound it derives for itself is the floor constant, as
    // asserted.
    ASSERT_EQ(ownBound, kZipUnpackFloorBytes);
    struct Case
    {
        const char* what;
        std::string archive;
        long long bound;
        std::string reasonHas;
    } const cases[] = {
        {"3 GiB declared, the archive's own bound", declared, ownBound,
         "declare " + std::to_string(threeGiB) + " bytes, more than the " + std::to_string(ownBound)},
        {"3 GiB declaring the bound", lying, small,
         "zeros.bin holds more data than the " + std::to_string(small) + " bytes it declares"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string out = dir.file(std::string("out ") + c.what);
        // The file size limit equals the bound. A run that wrote past the bound would fail with
        // EFBIG and a different reason, not the expected one.
        const LimitedExtraction run = ExtractUnderFileLimit(c.archive, out, c.bound, c.bound);
        ASSERT_TRUE(run.ran);
        EXPECT_FALSE(run.result);
        EXPECT_TRUE(run.pastBound);
        EXPECT_NE(run.reason.find(c.reasonHas), std::string::npos) << run.reason;
        // Neither case leaves a file. The lying entry, stopped part-way, is removed too.
        EXPECT_EQ(vxtest::treePaths(out), std::vector<std::string>{});
    }
}

TEST_F(ZipHelpersTest, ZipFolderKeepsTheExecutableBit)
{
    const std::string tool = dir.write("src/run.sh", "#!/bin/sh\n");
    // Only run.sh gets the owner's execute bit. plain.txt is left as written.
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    dir.write("src/plain.txt", "text");
    ASSERT_TRUE(ZipFolder(FolderPath(dir.file("src")), FilePath(zipPath)));
    ASSERT_TRUE(ExtractZipToFolder(FilePath(zipPath), FolderPath(dir.file("out")),
                                   ZipUnpackBound(FilePath(zipPath))));
    struct stat st;
    ASSERT_EQ(stat(dir.file("out/run.sh").c_str(), &st), 0);
    // The owner's execute bit survives zipping and extraction. The plain file comes out without
    // it.
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    ASSERT_EQ(stat(dir.file("out/plain.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IXUSR, 0u);
}
