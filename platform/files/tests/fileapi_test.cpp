/*
 * Tests the Windows-style file, path, handle, event, temp-name, text-conversion and user/time
 * functions of FileApi against real files in a sandbox temp folder. Pure path-text functions run
 * on fixed buffers through tables of cases. FileApiTest cases build files under sandbox.tmp() with
 * path() and write(), call the API on paths widened by W(), then check contents, modes and folder
 * listings with plain POSIX calls. Handle tests build some handle records by hand so
 * WaitForSingleObject can be exercised on each kind. Tests that change umask, locale, TZ or the
 * last error reset them before returning.
 */
#include "platform/files/FileApi.h"
#include "platform/files/FilePath.h"

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Widens byte by byte, so it is only right for ASCII text; the non-ASCII test builds its wide
// names directly instead.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Permission bits including setuid, setgid and sticky, or 0 when the path cannot be stat'ed, so a
// missing file never matches an expected mode.
mode_t modeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Names come in directory order, unsorted; tests compare empty or one-name lists, or sort first. A
// folder that cannot be opened gives an empty list.
std::vector<std::string> listNames(const std::string& folder)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

TEST(PathText, ExtensionAndFileName)
{
    // Only a dot in the last component counts: "/a/c.tar.gz" gives 8, its last dot, and ".profile"
    // gives 0.
    EXPECT_EQ(-1, FindExtensionIndex(L"/a.b/c"));
    EXPECT_EQ(8, FindExtensionIndex(L"/a/c.tar.gz"));
    EXPECT_EQ(0, FindExtensionIndex(L".profile"));
    EXPECT_EQ(-1, FindExtensionIndex(L""));
    EXPECT_EQ(8, FindExtensionIndex("/a/c.tar.gz"));
    // PathFindExtension gives null, not an empty string, when there is no extension.
    EXPECT_EQ(nullptr, PathFindExtension(L"/a.b/c"));

    struct
    {
        const wchar_t* path;
        const wchar_t* name;
    } names[] = {{L"name.txt", L"name.txt"}, {L"/usr/lib", L"lib"}, {L"/usr/lib/", L"lib/"}, {L"", L""}};
    for (const auto& c : names)
        EXPECT_STREQ(c.name, PathFindFileName(c.path)) << c.path;
}

TEST(PathText, InPlaceEdits)
{
    wchar_t buf[MAX_PATH];
    struct
    {
        const wchar_t* in;
        const wchar_t* removeFileSpec;
        const wchar_t* removeBackslash;
        const wchar_t* addBackslash;
    } cases[] = {
        {L"/usr/lib", L"/usr", L"/usr/lib", L"/usr/lib/"},
        {L"/usr", L"", L"/usr", L"/usr/"},
        {L"a//", L"a/", L"a", L"a//"},
        {L"/", L"", L"/", L"/"},
    };
    // Each edit starts from a fresh copy of the input. For "a//", PathRemoveFileSpec drops one
    // slash, PathRemoveBackslash drops both and PathAddBackslash adds none; "/usr" and "/" lose
    // everything to PathRemoveFileSpec.
    for (const auto& c : cases)
    {
        wcscpy(buf, c.in);
        PathRemoveFileSpec(buf);
        EXPECT_STREQ(c.removeFileSpec, buf) << c.in;
        wcscpy(buf, c.in);
        PathRemoveBackslash(buf);
        EXPECT_STREQ(c.removeBackslash, buf) << c.in;
        wcscpy(buf, c.in);
        PathAddBackslash(buf);
        EXPECT_STREQ(c.addBackslash, buf) << c.in;
    }
    // An empty path has no component to remove, so the call reports false.
    buf[0] = 0;
    EXPECT_FALSE(PathRemoveFileSpec(buf));

    wcscpy(buf, L"/a/b.txt");
    EXPECT_TRUE(PathRenameExtension(buf, L"xml"));
    EXPECT_STREQ(L"/a/b.xml", buf);
    // Returns the index where the removed extension began: the dot in "/a/b.xml" is at 4.
    EXPECT_EQ(4, PathRemoveExtension(buf));
    EXPECT_STREQ(L"/a/b", buf);
    // With no extension left there is nothing to rename.
    EXPECT_FALSE(PathRenameExtension(buf, L"xml"));

    wcscpy(buf, L"/a");
    EXPECT_TRUE(PathAppend(buf, L"b"));
    EXPECT_STREQ(L"/a/b", buf);
    // A leading slash on the appended part is not doubled.
    EXPECT_TRUE(PathAppend(buf, L"/c"));
    EXPECT_STREQ(L"/a/b/c", buf);
    // Never past the buffer.
    std::wstring longName(400, L'x');
    // Too long to fit, the append still reports true but stops at MAX_PATH - 1 characters plus the
    // terminator.
    EXPECT_TRUE(PathAppend(buf, longName.c_str()));
    EXPECT_EQ(size_t(MAX_PATH - 1), wcslen(buf));
}

TEST(PathText, Canonicalize)
{
    struct
    {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"/a/b/../c", L"/a/c"}, {L"/a/./b", L"/a/b"}, {L"a/b/..", L"a"},    {L"/../x", L"/x"},
        {L"../x", L"../x"},      {L"a//b", L"a//b"},   {L"/a/b/", L"/a/b/"}, {L"./a", L"a"},
    };
    wchar_t buf[MAX_PATH];
    // ".." never climbs above the root ("/../x" gives "/x") but stays at the start of a relative
    // path; doubled and trailing slashes are kept, and a leading "./" is dropped.
    for (const auto& c : cases)
    {
        ASSERT_TRUE(PathCanonicalize(buf, c.in));
        EXPECT_STREQ(c.out, buf) << c.in;
    }
    EXPECT_FALSE(PathCanonicalize(buf, L""));
    std::wstring tooLong = L"/" + std::wstring(300, L'a');
    // A sentinel: a refused input must leave the output buffer untouched.
    buf[0] = L'#';
    EXPECT_FALSE(PathCanonicalize(buf, tooLong.c_str()));
    EXPECT_EQ(L'#', buf[0]);
    // "/." in the middle is removed just as "./" is at the start.
    EXPECT_TRUE(PathCanonicalize(buf, (L"/x" + std::wstring(L"/.") + L"/y").c_str()));
    EXPECT_STREQ(L"/x/y", buf);
}

// Paths are relative to the sandbox's temp folder; write creates or truncates the file and returns
// its full path.
class FileApiTest : public vxtest::SandboxTest
{
protected:
    std::string path(const std::string& rel) const { return sandbox.tmp() + "/" + rel; }
    std::string write(const std::string& rel, const std::string& content) const
    {
        std::string p = path(rel);
        FILE* f = fopen(p.c_str(), "wb");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        return p;
    }
};

TEST_F(FileApiTest, CopyMoveAndAttributes)
{
    std::string a = write("a.txt", "hello");
    chmod(a.c_str(), 0640);
    // Copying a file onto itself is refused, while moving it onto itself succeeds and keeps the
    // content.
    EXPECT_FALSE(CopyFile(W(a).c_str(), W(a).c_str(), FALSE));
    EXPECT_TRUE(MoveFile(W(a).c_str(), W(a).c_str()));
    EXPECT_EQ(std::optional<std::string>("hello"), vxtest::readFile(a));

    std::string b = path("b.txt");
    // TRUE refuses an existing target, as the next copy onto b shows; a fresh copy takes the
    // source's mode 0640.
    EXPECT_TRUE(CopyFile(W(a).c_str(), W(b).c_str(), TRUE));
    EXPECT_EQ(std::optional<std::string>("hello"), vxtest::readFile(b));
    EXPECT_EQ(mode_t(0640), modeOf(b));
    write("b.txt", "old");
    EXPECT_FALSE(CopyFile(W(a).c_str(), W(b).c_str(), TRUE));
    EXPECT_EQ(std::optional<std::string>("old"), vxtest::readFile(b));
    chmod(b.c_str(), 0604);
    // Only root can give b to another owner; without root the test goes on with b still its own.
    if (geteuid() == 0)
    {
        ASSERT_EQ(0, chown(b.c_str(), 65534, 65534));
    }
    // FALSE lets the copy replace the existing b.
    EXPECT_TRUE(CopyFile(W(a).c_str(), W(b).c_str(), FALSE));
    EXPECT_EQ(std::optional<std::string>("hello"), vxtest::readFile(b));
    if (geteuid() == 0)
    {
        // Another user's file lends nothing: the new one is the copier's,
        // with the source's mode.
        struct stat st;
        ASSERT_EQ(0, stat(b.c_str(), &st));
        EXPECT_EQ(uid_t(0), st.st_uid);
        EXPECT_EQ(mode_t(0640), modeOf(b));
        ASSERT_EQ(0, chown(b.c_str(), 0, 0));
        // With b back in root's hands at mode 0604, the next copy must keep 0604, the same check
        // the non-root path reaches directly.
        chmod(b.c_str(), 0604);
        EXPECT_TRUE(CopyFile(W(a).c_str(), W(b).c_str(), FALSE));
    }
    EXPECT_EQ(mode_t(0604), modeOf(b)) << "a replaced file of our own keeps its permissions";

    std::string c = path("c.txt");
    EXPECT_TRUE(MoveFile(W(b).c_str(), W(c).c_str()));
    EXPECT_FALSE(PathFileExists(W(b).c_str()));
    EXPECT_TRUE(PathFileExists(W(c).c_str()));

    // Read-only is judged from the mode: 0444 maps to FILE_ATTRIBUTE_READONLY.
    chmod(c.c_str(), 0444);
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributes(W(c).c_str()));
    EXPECT_TRUE(SetFileAttributes(W(c).c_str(), FILE_ATTRIBUTE_NORMAL));
    // Clearing read-only from 0444 gives 0664: write is added for owner and group but not for
    // others.
    EXPECT_EQ(mode_t(0664), modeOf(c));
    EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributes(W(c).c_str()));
    EXPECT_TRUE(SetFileAttributes(W(c).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(mode_t(0444), modeOf(c));
    // A folder reports FILE_ATTRIBUTE_DIRECTORY, a missing path INVALID_FILE_ATTRIBUTES.
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributes(W(sandbox.tmp()).c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributes(W(path("none")).c_str()));
}

TEST_F(FileApiTest, FailedCopyLeavesNoPartialFile)
{
    std::string src = write("src.bin", std::string(100000, 'x'));
    // The destination is a folder: the finished copy cannot be put there.
    std::string destDir = path("out/dest");
    vxtest::makeDirs(destDir);
    EXPECT_EQ(-1, CopyFileContents(src.c_str(), destDir.c_str()));
    // Only "dest" is in out: no temp name is left beside it after the failed placement.
    EXPECT_EQ(std::vector<std::string>{"dest"}, listNames(path("out")));

    // A source that is not a regular file never creates anything.
    EXPECT_EQ(-1, CopyFileContents(sandbox.tmp().c_str(), path("out/x").c_str()));
    EXPECT_EQ(std::vector<std::string>{"dest"}, listNames(path("out")));

    // A missing source leaves an existing destination as it was.
    std::string keep = write("out/keep", "keep");
    EXPECT_EQ(-1, CopyFileContents(path("missing").c_str(), keep.c_str()));
    EXPECT_EQ(std::optional<std::string>("keep"), vxtest::readFile(keep));
    // A copy onto its own source is refused too.
    EXPECT_EQ(-1, CopyFileContents(src.c_str(), src.c_str()));
}

// A copy of an open file is of the file checked, as it was checked: the
// same file with the same size, modification and change time. One grown,
// shrunk or rewritten since (even with its modification time set back), or
// another file at the name that was checked, fails the copy and leaves the
// target as it was, with no temp name beside it.
TEST_F(FileApiTest, OpenFileIsCopiedOnlyAsChecked)
{
    const std::string checked(300000, 'c');
    vxtest::makeDirs(path("out"));
    // The target folder is opened once and passed as a descriptor, so every case places target.bin
    // relative to it.
    const int folder = open(path("out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // Restores access and modification times from the checked stat; the change time cannot be set
    // back this way, which is what tells the rewritten and renamed cases apart.
    const auto setBack = [](const std::string& p, const struct stat& st)
    {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    };
    const struct
    {
        const char* name;
        // Changes the source checked as st (by its name) before it is opened.
        std::function<void(const std::string&, const struct stat&)> change;
        bool check; // false: a copy handed no check
        // Whether the copy must succeed and replace "old".
        bool copied;
    } cases[] = {
        {"unchanged", [](const std::string&, const struct stat&) {}, true, true},
        {"grown",
         [](const std::string& p, const struct stat&)
         { std::ofstream(p, std::ios::app) << std::string(1 << 20, 'g'); },
         true, false},
        {"shrunk", [](const std::string& p, const struct stat&) { ASSERT_EQ(truncate(p.c_str(), 1000), 0); },
         true, false},
        {"rewritten, its size and time as they were",
         [&](const std::string& p, const struct stat& st)
         {
             // The kernel stamps a change by its clock tick: the rewrite
             // waits for a tick after the check, so its change time differs.
             const std::string probe = p + ".tick";
             // Rewrites a probe file until its change time differs from the checked one, so the
             // clock has ticked past the check before the real rewrite.
             for (struct stat now = st;
                  now.st_ctim.tv_sec == st.st_ctim.tv_sec && now.st_ctim.tv_nsec == st.st_ctim.tv_nsec;)
             {
                 std::ofstream(probe, std::ios::trunc) << "tick";
                 ASSERT_EQ(stat(probe.c_str(), &now), 0);
             }
             unlink(probe.c_str());
             // Opened without truncation: the first nine bytes are overwritten and the size stays
             // 300000.
             std::ofstream(p, std::ios::in | std::ios::out) << "rewritten";
             setBack(p, st);
         },
         true, false},
        {"another file renamed over its name",
         [&](const std::string& p, const struct stat& st)
         {
             // Same size and, after setBack, same times, but a newly created file renamed over the
             // checked name.
             std::ofstream(p + ".new") << std::string(checked.size(), 'c');
             setBack(p + ".new", st);
             ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
         },
         true, false},
        {"no check", [](const std::string&, const struct stat&) {}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh source and an "old" target, so one case's result never
        // carries into the next.
        const std::string source = write("source.bin", checked);
        write("out/target.bin", "old");
        struct stat st;
        ASSERT_EQ(stat(source.c_str(), &st), 0);
        c.change(source, st);
        // The source is opened only after the change, so the descriptor sees the changed file
        // while the check holds the earlier stat.
        const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // A default CCheckedFile carries no check, and such a copy is refused.
        EXPECT_EQ(CopyOpenFileContentsAt(fd, c.check ? CCheckedFile(st) : CCheckedFile(), folder,
                                         "target.bin", false),
                  c.copied ? 0 : -1);
        close(fd);
        // Compared with == because readFile returns an optional and the expected side is a plain
        // string.
        EXPECT_TRUE(vxtest::readFile(path("out/target.bin")) == (c.copied ? checked : "old"));
        // Exactly one name: a failed copy leaves no temp file in the folder.
        EXPECT_EQ(listNames(path("out")), std::vector<std::string>{"target.bin"});
    }
    close(folder);
}

// A copy placed over a new name, an existing file and a symlink: the link
// itself is replaced (its target untouched) and no temp name is left.
TEST_F(FileApiTest, CopyReplacesNamesNotWhatLinksName)
{
    const std::string src = write("src.txt", "new");
    const std::string target = write("elsewhere.txt", "target");
    vxtest::makeDirs(path("out"));
    write("out/existing", "old");
    ASSERT_EQ(0, symlink(target.c_str(), path("out/link").c_str()));
    // "fresh" does not exist yet, "existing" holds "old", and "link" points to elsewhere.txt
    // outside the folder.
    for (const char* name : {"fresh", "existing", "link"})
    {
        EXPECT_EQ(0, CopyFileContents(src.c_str(), path(std::string("out/") + name).c_str())) << name;
        struct stat st;
        // lstat, not stat, so a link left in place would fail the regular-file check.
        ASSERT_EQ(0, lstat(path(std::string("out/") + name).c_str(), &st)) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        EXPECT_EQ(std::optional<std::string>("new"), vxtest::readFile(path(std::string("out/") + name)));
    }
    // The link's target keeps its content: the link was replaced, not written through.
    EXPECT_EQ(std::optional<std::string>("target"), vxtest::readFile(target));
    std::vector<std::string> names = listNames(path("out"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"existing", "fresh", "link"}), names);
}

// A source that is not a regular file is refused at once: a FIFO with no
// writer never blocks the copy. Each copy runs on a thread; one still
// running after the bound is released by opening the FIFO's other end.
TEST_F(FileApiTest, CopyFromAFifoNeverBlocks)
{
    const std::string fifo = path("in.fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // A link to the FIFO checks that following a link does not get past the refusal.
    ASSERT_EQ(0, symlink(fifo.c_str(), path("fifo-link").c_str()));
    vxtest::makeDirs(path("out"));
    struct Case
    {
        const char* what;
        std::function<bool()> copy;
    } cases[] = {
        {"CopyFile", [&] { return CopyFile(W(fifo).c_str(), W(path("out/a")).c_str(), FALSE) != FALSE; }},
        {"CopyFile through a link",
         [&] { return CopyFile(W(path("fifo-link")).c_str(), W(path("out/b")).c_str(), FALSE) != FALSE; }},
        {"CopyFileContents", [&] { return CopyFileContents(fifo.c_str(), path("out/c").c_str()) == 0; }},
        {"GetCRC32", [&] { return CVeltraFilePath(CAtlString(W(fifo).c_str())).GetCRC32() != 0; }},
        {"GetSize", [&] { return CVeltraFilePath(CAtlString(W(fifo).c_str())).GetSize() != 0; }},
        {"CVeltraFilePath::Open",
         [&] { return CVeltraFilePath(CAtlString(W(fifo).c_str())).Open("rb") != nullptr; }},
        {"_wfopen", [&] { return _wfopen(W(fifo).c_str(), L"rb") != nullptr; }},
        {"CreateFile, read only",
         [&] { return CreateFile(W(fifo).c_str(), 8, 0, nullptr, 3, 0) != INVALID_HANDLE_VALUE; }},
    };
    for (const Case& c : cases)
    {
        std::promise<bool> done;
        std::future<bool> result = done.get_future();
        // c and done are captured by reference; the join below runs before either goes out of
        // scope.
        std::thread worker([&] { done.set_value(c.copy()); });
        // Ten seconds bounds a call blocked opening the FIFO for reading.
        const bool finished = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!finished)
        {
            // Release the blocked open so the test can end.
            const int w = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            if (w >= 0)
                close(w);
        }
        worker.join();
        EXPECT_TRUE(finished) << c.what << " blocked on the FIFO";
        // Each call must report failure, as false, zero, null or INVALID_HANDLE_VALUE according to
        // what it returns.
        EXPECT_FALSE(result.get()) << c.what;
    }
    // None of the refused copies created anything in out.
    EXPECT_EQ(std::vector<std::string>{}, listNames(path("out")));
}

TEST_F(FileApiTest, CreateFileDispositionsAndUmask)
{
    std::string p = path("f.dat");
    // umask is process-wide, so 022 is set only around the create and put back at once.
    mode_t old = umask(022);
    HANDLE h = CreateFile(W(p).c_str(), 0, 0, nullptr, 0, 0);
    umask(old);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(mode_t(0644), modeOf(p)) << "the umask applies to new files";
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(10u, n);
    EXPECT_EQ(10u, GetFileSize(h));
    // Rewinds to offset 0 so the read sees all ten bytes; asking for 100 reads just the 10
    // present.
    EXPECT_EQ(0u, SetFilePointer(h, 0, nullptr, FILE_BEGIN));
    char buf[100];
    EXPECT_TRUE(ReadFile(h, buf, 100, &n, nullptr));
    EXPECT_EQ(10u, n);
    // Method value 7 is refused with 0xFFFFFFFF.
    EXPECT_EQ(0xFFFFFFFFu, SetFilePointer(h, 0, nullptr, 7));
    EXPECT_TRUE(CloseHandle(h));

    h = CreateFile(W(p).c_str(), 0, 0, nullptr, 2, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(10u, GetFileSize(h)) << "disposition 2 keeps the contents";
    CloseHandle(h);
    // Disposition 1 fails on a file that already exists; dispositions 3 and 4 fail on a missing
    // one.
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFile(W(p).c_str(), 0, 0, nullptr, 1, 0));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFile(W(path("none")).c_str(), 0, 0, nullptr, 4, 0));
    EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFile(W(path("none")).c_str(), 0, 0, nullptr, 3, 0));
    h = CreateFile(W(p).c_str(), 0, 0, nullptr, 4, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // Disposition 4 on an existing file opens it emptied, size 0.
    EXPECT_EQ(0u, GetFileSize(h));

    // Read-only handle: writing fails and says so.
    HANDLE r = CreateFile(W(p).c_str(), 8, 0, nullptr, 3, 0);
    ASSERT_NE(INVALID_HANDLE_VALUE, r);
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    // n is set to 0 even though it still held 10 from the earlier read.
    EXPECT_EQ(0u, n);
    CloseHandle(r);
    CloseHandle(h);

    // Null and invalid handles are refused, never dereferenced.
    for (HANDLE bad : {HANDLE(nullptr), INVALID_HANDLE_VALUE})
    {
        EXPECT_FALSE(ReadFile(bad, buf, 1, &n, nullptr));
        EXPECT_FALSE(WriteFile(bad, buf, 1, &n, nullptr));
        EXPECT_EQ(0u, GetFileSize(bad));
        EXPECT_EQ(0xFFFFFFFFu, SetFilePointer(bad, 0, nullptr, 0));
        // A bad handle gives WAIT_FAILED rather than a timeout.
        EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(bad, 0));
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_FALSE(SetEvent(bad));
    }
}

TEST(Events, AutoAndManualReset)
{
    // Second argument FALSE makes it auto-reset; third FALSE starts it unsignaled.
    HANDLE e = CreateEvent(nullptr, FALSE, FALSE);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 0));
    EXPECT_TRUE(SetEvent(e));
    // Setting twice does not count twice: one wait consumes the signal and the next times out
    // after 10 ms.
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 10));
    CloseHandle(e);

    // Manual reset, starting signaled: waits do not consume it, only ResetEvent does.
    HANDLE m = CreateEvent(nullptr, TRUE, TRUE);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0));
    EXPECT_TRUE(ResetEvent(m));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(m, 0));
    CloseHandle(m);
}

TEST(Events, SetFromAnotherThreadWakesTheWaiter)
{
    HANDLE e = CreateEvent(nullptr, FALSE, FALSE);
    std::thread setter(
        [e]
        {
            // The 20 ms sleep makes the waiter most likely already blocked when the event is set;
            // the 10-second bound keeps a lost wakeup from hanging the test.
            Sleep(20);
            SetEvent(e);
        });
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 10000));
    setter.join();
    CloseHandle(e);
}

// Counting objects and waitable pipes are made elsewhere; here they are only
// waited on and closed.
HANDLE makePipeRecord(uint32_t kind, int units, int bytes)
{
    int fds[2];
    // Non-blocking, so a preload write beyond the pipe's space fails instead of blocking.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return nullptr;
    // Puts the requested number of bytes in the pipe before the record exists, e.g. 2 for the
    // counting object.
    for (int i = 0; i < bytes; ++i)
        if (write(fds[1], "u", 1) != 1)
            return nullptr;
    // The record is filled field by field, its mutex initialized here, as no creating function is
    // used.
    HANDLE h = new VeltraHandleRecord();
    h->handleKind = kind;
    h->readFd = fds[0];
    h->writeFd = fds[1];
    h->availableUnits = units;
    pthread_mutex_init(&h->recordLock, nullptr);
    return h;
}

TEST(Events, CountingObjectsAndWaitablePipes)
{
    HANDLE counting = makePipeRecord(VeltraHandleCounting, 2, 2);
    ASSERT_NE(nullptr, counting);
    // Each successful wait takes one unit: two succeed, leaving availableUnits at 0, and a third
    // times out.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(counting, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(counting, 0));
    EXPECT_EQ(0, counting->availableUnits);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(counting, 10));
    EXPECT_TRUE(CloseHandle(counting));

    HANDLE pipeWait = makePipeRecord(VeltraHandlePipeWait, 0, 0);
    ASSERT_NE(nullptr, pipeWait);
    // A pipe-wait handle is signaled while its read end holds data; with the pipe empty it times
    // out.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(pipeWait, 0));
    ASSERT_EQ(1, write(pipeWait->writeFd, "x", 1));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pipeWait, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pipeWait, 0)) << "nothing is consumed";
    EXPECT_TRUE(CloseHandle(pipeWait));
}

TEST(Events, WaitWorksOnDescriptorsAbove1023)
{
    // Hold enough descriptors that the event's pipe lands above 1023.
    std::vector<int> held;
    // Up to 1100 descriptors on /dev/null push the next one opened, the event's pipe, above 1023.
    for (int i = 0; i < 1100; ++i)
    {
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        held.push_back(fd);
    }
    // Skipped, after closing them all, when the limit kept every held descriptor below 1024.
    if (held.empty() || held.back() < 1024)
    {
        for (int fd : held)
            close(fd);
        GTEST_SKIP() << "descriptor limit too low";
    }
    // Auto-reset and starting signaled, so the first wait succeeds and the second finds it reset.
    HANDLE e = CreateEvent(nullptr, FALSE, TRUE);
    ASSERT_NE(nullptr, e);
    // A wait built on a standard fd_set could not watch a descriptor this high; the waits below
    // show this one works.
    EXPECT_GT(e->readFd, 1023);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 100));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 0));
    CloseHandle(e);
    for (int fd : held)
        close(fd);
}

TEST_F(FileApiTest, TempPathAndTempFileNames)
{
    wchar_t small[4];
    wmemset(small, L'#', 4);
    // A three-character buffer is too short: the call returns the length it needs and writes
    // nothing.
    DWORD len = GetTempPath(3, small);
    EXPECT_GT(len, 3u);
    EXPECT_EQ(L'#', small[0]) << "nothing written into a short buffer";

    std::vector<wchar_t> exact(len + 1, L'#');
    // A buffer of exactly len characters has no room for the terminator, so it returns len + 1 and
    // still writes nothing.
    EXPECT_EQ(len + 1, GetTempPath(len, exact.data()));
    EXPECT_EQ(L'#', exact[len]) << "no terminator past an exact-length buffer";
    EXPECT_EQ(L'#', exact[0]);

    wchar_t buf[MAX_PATH];
    // With room, it returns len, the path without the terminator.
    EXPECT_EQ(len, GetTempPath(MAX_PATH, buf));
    std::wstring tempPath(buf);
    EXPECT_EQ(0u, tempPath.find(W(sandbox.tmp() + "/")));
    EXPECT_EQ(L'/', tempPath.back());
    // The temp folder is private, mode 0700.
    EXPECT_EQ(mode_t(0700), modeOf(std::string(tempPath.begin(), tempPath.end())));

    std::string dir = path("names");
    vxtest::makeDirs(dir);
    write("names/abc5", "");
    wchar_t out[MAX_PATH];
    // Only the first three prefix characters are used; unique number 5 is taken by the existing
    // abc5, so the call moves on to 6 and returns it.
    EXPECT_EQ(6u, GetTempFileName(W(dir).c_str(), L"abcd", 5, out));
    EXPECT_EQ(W(dir + "/abc6"), out);
    EXPECT_TRUE(PathFileExists(out)) << "the name is reserved by creating the file";
    // abc6 now exists from the previous call, so the same request yields 7.
    EXPECT_EQ(7u, GetTempFileName(W(dir).c_str(), L"abcd", 5, out));
    // A missing folder yields 0.
    EXPECT_EQ(0u, GetTempFileName(W(path("missing")).c_str(), L"x", 1, out));
}

TEST_F(FileApiTest, NonAsciiPathsUnderTheCLocale)
{
    const char* old = setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    // Under the C locale a locale-based conversion could not handle the accented and CJK
    // characters, so this shows paths are converted as UTF-8 regardless.
    setlocale(LC_ALL, "C");
    std::wstring name = W(sandbox.tmp()) + L"/caf\u00e9-\u65e5\u672c";
    std::string utf8 = sandbox.tmp() + "/caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac";
    EXPECT_TRUE(CreateDirectory(name.c_str()));
    struct stat st;
    EXPECT_EQ(0, stat(utf8.c_str(), &st)) << "the OS sees UTF-8 bytes";
    EXPECT_TRUE(PathIsDirectory(name.c_str()));
    EXPECT_TRUE(RemoveDirectory(name.c_str()));

    wchar_t wide[16];
    // With a buffer the count excludes the terminator, 4 for "café"; a size query with a null
    // buffer counts it, giving 5.
    EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "caf\xc3\xa9", -1, wide, 16));
    EXPECT_STREQ(L"caf\u00e9", wide);
    EXPECT_EQ(5, MultiByteToWideChar(CP_UTF8, 0, "caf\xc3\xa9", -1, nullptr, 0));
    // An invalid byte gives -1.
    EXPECT_EQ(-1, MultiByteToWideChar(CP_UTF8, 0, "a\xff", -1, wide, 16));
    char bytes[16];
    // 5 bytes: three ASCII plus two for é, terminator not counted.
    EXPECT_EQ(5, WideCharToMultiByte(CP_UTF8, 0, L"caf\u00e9", -1, bytes, 16, nullptr, nullptr));
    EXPECT_STREQ("caf\xc3\xa9", bytes);
    // An empty input gives 0.
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "", -1, wide, 16));
    setlocale(LC_ALL, saved.c_str());
}

TEST_F(FileApiTest, UserNameAndTime)
{
    // The user name is read from LOGNAME here, given as UTF-8 with one two-byte character.
    sandbox.setEnv("LOGNAME", "r\xc3\xa9mi");
    wchar_t buf[8];
    DWORD size = 8;
    EXPECT_TRUE(GetUserName(buf, &size));
    EXPECT_STREQ(L"r\u00e9mi", buf);
    // size comes back as 5: four characters plus the terminator.
    EXPECT_EQ(5u, size);
    size = 4;
    // A 4-character buffer is too short for the name and terminator, so the call fails and size
    // stays 4.
    EXPECT_FALSE(GetUserName(buf, &size));
    EXPECT_EQ(4u, size);

    // TZ is pinned to UTC so the conversion does not depend on the host's zone; tzset makes it
    // take effect, and runs again once it is unset.
    sandbox.setEnv("TZ", "UTC");
    tzset();
    // Fields in order: year, month, day of week (left 0), day, hour, minute, second, milliseconds;
    // the expected result fits in the low word, with the high word 0.
    SYSTEMTIME st{2020, 1, 0, 2, 3, 4, 5, 0};
    FILETIME ft{};
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(1577934245u, ft.dwLowDateTime);
    EXPECT_EQ(0u, ft.dwHighDateTime);
    SYSTEMTIME now{};
    GetSystemTime(&now);
    // Only a plausibility check on the clock, not an exact value.
    EXPECT_GE(now.wYear, 2024);
    EXPECT_GE(now.wMonth, 1);
    sandbox.unsetEnv("TZ");
    tzset();

    SetLastError(42);
    EXPECT_EQ(42u, GetLastError());
    // Cleared so later tests start with no leftover error.
    SetLastError(0);
}

} // namespace
