/*
 * Tests CVeltraFilePath, CVeltraDirectoryPath and the file helpers beside them. Text-only tests of
 * normal form, parts, prefixes and validity run without touching disk. The FilePathTest fixture
 * builds real trees under the sandbox's "/work" folder through put and dir, then checks listing,
 * deletion that never follows symbolic links, copy and move, whole-file reads and writes, stream
 * modes measured against fopen, shortcuts, names that are not UTF-8 and the choice of temp folder.
 * Tests that change process-wide state (locale, resource limits, the SIGXFSZ handler, TMPDIR, the
 * temp directory override) set it back before they return. The deep-tree case lowers its
 * descriptor limit only inside a forked child.
 */
#include "platform/files/FilePath.h"

#include "platform/files/FileApi.h"
#include "platform/files/SystemPlaces.h"
#include "testing/OutsideTextProbe.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <tuple>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Converts through QString, whose toStdString yields UTF-8, so every expectation can be written as
// a narrow literal.
std::string str(const CAtlString& s)
{
    return QString(s).toStdString();
}

// Wraps a narrow sandbox path in the path classes' string type; the inverse of str for the paths
// these tests build.
CAtlString cs(const std::string& s)
{
    return CAtlString(s.c_str());
}

// Collects GetString of each element in array order, so a comparison against a vector checks the
// order of a listing as well as its members.
template <class T> std::vector<std::string> texts(const CAtlArray<T>& a)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < a.GetCount(); ++i)
        out.push_back(str(a[i].GetString()));
    return out;
}

// Uses lstat, so a symbolic link reports its own mode and never its target's. Only the permission,
// set-id and sticky bits (07777) are kept. A missing path gives 0.
mode_t modeOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Uses lstat as well, so a dangling link still counts as existing here.
bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(PathText, NormalFormAndParts)
{
    // Backslashes become slashes and a single trailing slash is dropped. "/" becomes "", and
    // "/a//" keeps one slash as "/a/", which shows only one slash is trimmed.
    struct
    {
        const wchar_t* in;
        const char* normal;
    } forms[] = {
        {L"C:\\dir\\file.txt", "C:/dir/file.txt"}, {L"/tmp/x/", "/tmp/x"}, {L"/", ""}, {L"/a//", "/a/"}};
    for (const auto& f : forms)
    {
        // Both path classes must give the same normal form for every input.
        EXPECT_EQ(f.normal, str(CVeltraFilePath(CAtlString(f.in)).GetString()));
        EXPECT_EQ(f.normal, str(CVeltraDirectoryPath(CAtlString(f.in)).GetString()));
    }
    // Joining a directory and a name inserts one slash. Joining onto an empty directory roots the
    // name, giving "/b".
    EXPECT_EQ("/a/b", str(CVeltraFilePath(CVeltraDirectoryPath(L"/a"), CAtlString(L"b")).GetString()));
    EXPECT_EQ("/b", str(CVeltraFilePath(CVeltraDirectoryPath(), CAtlString(L"b")).GetString()));

    // The title is the name without its last extension. A name that starts with a dot is all
    // extension and has an empty title. A dot in a directory component is never an extension. A
    // top-level file's directory is "", matching the normal form of "/".
    struct
    {
        const wchar_t* path;
        const char* name;
        const char* title;
        const char* extension;
        const char* directory;
    } parts[] = {
        {L"/a.b/c", "c", "c", "", "/a.b"},
        {L"/a/c.tar.gz", "c.tar.gz", "c.tar", ".gz", "/a"},
        {L"/a/.profile", ".profile", "", ".profile", "/a"},
        {L"/top", "top", "top", "", ""},
        {L"plain.txt", "plain.txt", "plain", ".txt", ""},
    };
    for (const auto& p : parts)
    {
        CVeltraFilePath f(p.path);
        EXPECT_EQ(p.name, str(f.GetFileName()));
        EXPECT_EQ(p.title, str(f.GetFileTitle()));
        EXPECT_EQ(p.extension, str(f.GetExtension()));
        EXPECT_EQ(p.directory, str(f.GetDirectory().GetString()));
    }
    CVeltraFilePath f(L"/a.b/c");
    // With no extension present, SetExtension appends. The second call replaces ".xml" rather than
    // stacking ".txt" after it.
    f.SetExtension(CAtlString(L".xml"));
    EXPECT_EQ("/a.b/c.xml", str(f.GetString()));
    f.SetExtension(CAtlString(L".txt"));
    EXPECT_EQ("/a.b/c.txt", str(f.GetString()));

    // Equality ignores case.
    EXPECT_TRUE(CVeltraFilePath(L"/Tmp/A") == CVeltraFilePath(L"/tmp/a"));
    // The extension checks ignore case too: ".URL" counts as an internet shortcut.
    EXPECT_TRUE(CVeltraFilePath(L"/x.URL").IsInternetShortcut());
    EXPECT_TRUE(CVeltraFilePath(L"/x.lnk").IsShellLink());

    CVeltraDirectoryPath d(L"/usr/lib");
    EXPECT_EQ("lib", str(d.GetName()));
    // The appended trailing slash is normalized away, as in the constructor.
    d.Append(CAtlString(L"x/"));
    EXPECT_EQ("/usr/lib/x", str(d.GetString()));
    EXPECT_TRUE(d.RemoveLastComponent());
    EXPECT_EQ("/usr/lib", str(d.GetString()));
    CVeltraDirectoryPath noSlash(L"rel");
    EXPECT_FALSE(noSlash.RemoveLastComponent());
}

TEST(PathText, StartsWithRespectsComponentBoundaries)
{
    // A prefix matches only at a component boundary ("/a/bc" does not start with "/a/b"), ignores
    // case, and includes the equal path. An empty path or an empty prefix never matches.
    struct
    {
        const wchar_t* path;
        const wchar_t* prefix;
        bool starts;
    } cases[] = {
        {L"/a/b/c", L"/a/b", true}, {L"/a/bc", L"/a/b", false}, {L"/A/B", L"/a/b", true},
        {L"/a/b", L"/a/b", true},   {L"/a", L"/a/b", false},    {L"", L"/a", false},
        {L"/a", L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.starts, CVeltraDirectoryPath(c.path).StartsWith(CVeltraDirectoryPath(c.prefix)))
            << QString::fromWCharArray(c.path).toStdString() << " / "
            << QString::fromWCharArray(c.prefix).toStdString();
}

TEST(PathText, ValidityAndCleaning)
{
    // A colon is accepted only as the drive mark after a single first letter: "ab:\\x" and
    // "c:\\a:b" are refused, and so is '?'.
    for (const wchar_t* ok : {L"c:\\dir", L"/tmp/x"})
        EXPECT_TRUE(CVeltraFilePath::IsValidPath(CAtlString(ok)));
    for (const wchar_t* bad : {L"ab:\\x", L"c:\\a:b", L"/tmp/a?"})
        EXPECT_FALSE(CVeltraFilePath::IsValidPath(CAtlString(bad)));
    EXPECT_FALSE(CVeltraFilePath::IsValidFileName(CAtlString(L"a:b")));
    EXPECT_TRUE(CVeltraFilePath::IsValidFileName(CAtlString(L"a b.txt")));

    CAtlString text(L"c:\\a:b?.txt");
    // Works in place. The drive colon and the backslashes stay, while the later ':' and the '?'
    // go: "c:\\a:b?.txt" becomes "c:\\ab.txt".
    CVeltraFilePath::RemoveInvalidPathCharacters(text);
    EXPECT_EQ("c:\\ab.txt", str(text));
    // For a single name, separators count as illegal too: "a/b:c" becomes "abc".
    EXPECT_EQ("abc", str(CVeltraFilePath::RemoveIllegalCharacters(CAtlString(L"a/b:c"))));

    struct
    {
        const wchar_t* in;
        const char* out;
    } valid[] = {
        {L"/d/a?b", "/d/ab"}, {L"/d/.hidden", "/d/x.hidden"}, {L"/d/??", "/d/x"}, {L"name", "/name"}};
    for (const auto& v : valid)
    {
        CVeltraFilePath p(v.in);
        p.MakeValid(CAtlString(L"x"));
        EXPECT_EQ(v.out, str(p.GetString()));
    }

    CVeltraFilePath url;
    EXPECT_TRUE(url.SetFromFileUrl(CAtlString(L"file:///home/u/a.txt")));
    EXPECT_EQ("/home/u/a.txt", str(url.GetString()));
    EXPECT_FALSE(url.SetFromFileUrl(CAtlString(L"http://x")));
    EXPECT_EQ("/home/u/a.txt", str(url.GetString()));
}

// Each test gets a fresh sandbox. All files live under its "/work" folder.
class FilePathTest : public vxtest::SandboxTest
{
protected:
    std::string base() const { return sandbox.root() + "/work"; }
    // Creates parent folders first. "wb" truncates, so calling put again on the same path replaces
    // the content. Returns the full path.
    std::string put(const std::string& rel, const std::string& content = "x") const
    {
        std::string p = base() + "/" + rel;
        vxtest::makeDirs(p.substr(0, p.rfind('/')));
        FILE* f = fopen(p.c_str(), "wb");
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
        return p;
    }
    // An empty relative part gives the work folder itself.
    CVeltraDirectoryPath dir(const std::string& rel = "") const
    {
        return CVeltraDirectoryPath(cs(rel.empty() ? base() : base() + "/" + rel));
    }
};

TEST_F(FilePathTest, ListingsFilterAndOrder)
{
    put("list/a.xml");
    put("list/B.XML");
    put("list/.hidden.xml");
    vxtest::makeDirs(base() + "/list/sub.xml");
    CAtlArray<CVeltraFilePath> files;
    // Only "a.xml" is found. "B.XML" does not match "*.xml", so matching on disk is case-sensitive
    // here. The dot file is skipped, and so is the folder "sub.xml", because only files are
    // listed.
    dir("list").FindFiles(CAtlString(L"*.xml"), files);
    EXPECT_EQ(std::vector<std::string>{base() + "/list/a.xml"}, texts(files));

    vxtest::makeDirs(base() + "/tree/b");
    vxtest::makeDirs(base() + "/tree/a/c");
    vxtest::makeDirs(base() + "/tree/.git");
    vxtest::makeDirs(base() + "/outside");
    symlink((base() + "/outside").c_str(), (base() + "/tree/link").c_str());
    CAtlArray<CVeltraDirectoryPath> folders;
    // The recursive listing gives the whole top level (a, b) before a/c. ".git" is skipped, and
    // the link to "outside" is neither reported nor descended into.
    dir("tree").FindDirectories(CAtlString(L"*"), folders, true);
    EXPECT_EQ((std::vector<std::string>{base() + "/tree/a", base() + "/tree/b", base() + "/tree/a/c"}),
              texts(folders));

    CAtlArray<CVeltraDirectoryPath> flat;
    // Without recursion, an exact name works as a pattern.
    dir("tree").FindDirectories(CAtlString(L"b"), flat, false);
    EXPECT_EQ(std::vector<std::string>{base() + "/tree/b"}, texts(flat));
}

// A backslash in a name on disk is part of the name: the listing reports
// that file, and deleting what it reported deletes that file, not the one
// the name would give with the backslash read as a separator.
TEST_F(FilePathTest, ListingKeepsBackslashesInNames)
{
    struct Case
    {
        const char* name;      // on disk, in the listed folder
        const char* lookalike; // the file the name would be with "/" for "\\"
    } const cases[] = {
        {"a\\b.xml", "a/b.xml"},
        {"\\lead.xml", ""},
        {"trail\\.xml", ""},
        {"two\\\\parts.xml", "two/parts.xml"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vxtest::makeDirs(base() + "/bs");
        const std::string file = put(std::string("bs/") + c.name, "named");
        // An empty lookalike means no second file is made for that case.
        const std::string other =
            *c.lookalike ? put(std::string("bs/") + c.lookalike, "other") : std::string();
        CAtlArray<CVeltraFilePath> found;
        dir("bs").FindFiles(CAtlString(L"*.xml"), found);
        ASSERT_EQ(std::vector<std::string>{file}, texts(found));
        // The reported name keeps its backslash, so a name read from disk is not turned into
        // separators.
        EXPECT_EQ(c.name, QString(found[0].GetFileName()).toStdString());
        EXPECT_TRUE(found[0].Exists());
        // Deletes through the reported path. The checks after it show the named file is gone while
        // the lookalike keeps its "other" content.
        found[0].Delete();
        EXPECT_FALSE(exists(file));
        if (!other.empty())
            EXPECT_EQ(vxtest::readFile(other).value_or(""), "other");
        EXPECT_TRUE(dir("bs").DeleteTree());
    }
}

TEST_F(FilePathTest, DeleteTreeNeverFollowsLinks)
{
    std::string secret = put("outside/secret.txt", "keep me");
    chmod(secret.c_str(), 0444);
    vxtest::makeDirs(base() + "/outside/inner");
    put("victim/sub/deep/file.txt");
    put("victim/ro.txt");
    // A read-only file inside the tree must still be removed.
    chmod((base() + "/victim/ro.txt").c_str(), 0444);
    // One link to a folder and one to a file, both pointing outside the tree being deleted.
    symlink((base() + "/outside").c_str(), (base() + "/victim/sub/dirlink").c_str());
    symlink(secret.c_str(), (base() + "/victim/filelink").c_str());

    EXPECT_TRUE(dir("victim").DeleteTree());
    EXPECT_FALSE(exists(base() + "/victim"));
    EXPECT_EQ(std::optional<std::string>("keep me"), vxtest::readFile(secret));
    EXPECT_EQ(mode_t(0444), modeOf(secret)) << "a link's target is never chmodded";
    EXPECT_TRUE(exists(base() + "/outside/inner"));

    // Names starting with "." survive, and so does their folder.
    put("kept/.keep");
    put("kept/gone.txt");
    EXPECT_FALSE(dir("kept").DeleteTree());
    EXPECT_TRUE(exists(base() + "/kept/.keep"));
    EXPECT_FALSE(exists(base() + "/kept/gone.txt"));

    // A folder path that is itself a symlink is not emptied through the link.
    symlink((base() + "/outside").c_str(), (base() + "/alias").c_str());
    // The path is itself a link to "outside". The secret behind it must remain.
    dir("alias").DeleteContents();
    EXPECT_TRUE(exists(secret));
}

// Trees as deep as an extracted archive can make are removed whole, with
// few descriptors: each case runs in a child whose descriptor limit is
// lowered, and links at the bottom are removed, never followed.
TEST_F(FilePathTest, DeleteTreeOfAnyDepthWithFewDescriptors)
{
    const std::string secret = put("outside/secret.txt", "keep");
    struct Case
    {
        int levels;
        rlim_t limit;
        bool filesAtEachLevel;
    } cases[] = {{600, 1024, false}, {600, 1024, true}, {3000, 16, true}};
    for (const Case& c : cases)
    {
        // Built one level at a time, holding one descriptor.
        vxtest::makeDirs(base() + "/deep");
        // Building relative to a held descriptor means no call needs the full path, which grows by
        // two characters per level (6000 at 3000 levels).
        int fd = open((base() + "/deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < c.levels; ++i)
        {
            if (c.filesAtEachLevel)
            {
                // Mode 0444, so each of these files is read-only.
                int f = openat(fd, "f.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0444);
                ASSERT_GE(f, 0);
                close(f);
                ASSERT_EQ(0, symlinkat((base() + "/outside").c_str(), fd, "link"));
            }
            ASSERT_EQ(0, mkdirat(fd, "d", 0755));
            int sub = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(sub, 0);
            close(fd);
            fd = sub;
        }
        // A link at the very bottom points at the secret. Deletion must remove the link without
        // touching its target.
        ASSERT_EQ(0, symlinkat(secret.c_str(), fd, "secret-link"));
        close(fd);

        // The lowered limit applies only in the child, so the test process keeps its own
        // descriptors.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            struct rlimit lim;
            getrlimit(RLIMIT_NOFILE, &lim);
            // The soft limit cannot exceed the hard one, hence the min.
            lim.rlim_cur = std::min(lim.rlim_max, c.limit);
            if (setrlimit(RLIMIT_NOFILE, &lim) != 0)
                _exit(3);
            // _exit skips the test framework's exit handlers in the child.
            _exit(dir("deep").DeleteTree() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << c.levels << " levels, limit " << c.limit;
        EXPECT_FALSE(exists(base() + "/deep")) << c.levels << " levels, limit " << c.limit;
        EXPECT_EQ(vxtest::readFile(secret), "keep");
        // Clears any remains so the next case starts from an empty "deep".
        vxtest::removeTree(base() + "/deep");
    }
}

// Deleting a name never changes what a link points to, and a dangling link
// is a name like any other.
TEST_F(FilePathTest, DeleteRemovesLinksNotTheirTargets)
{
    const std::string target = put("outside/ro.txt", "keep");
    ASSERT_EQ(0, chmod(target.c_str(), 0444));
    vxtest::makeDirs(base() + "/outside/folder");
    struct Case
    {
        const char* what;
        std::string pointsTo;
    } cases[] = {
        {"link to a read-only file", target},
        {"dangling link", base() + "/outside/missing"},
        {"link to a folder", base() + "/outside/folder"},
    };
    for (const Case& c : cases)
    {
        const std::string link = base() + "/links/" + c.what;
        vxtest::makeDirs(base() + "/links");
        ASSERT_EQ(0, symlink(c.pointsTo.c_str(), link.c_str())) << c.what;
        const CVeltraFilePath path(cs(link));
        // Exists is true even for the dangling link, so it looks at the link itself.
        EXPECT_TRUE(path.Exists()) << c.what;
        EXPECT_TRUE(path.Delete()) << c.what;
        EXPECT_FALSE(exists(link)) << c.what;
        EXPECT_FALSE(path.Exists()) << c.what;
    }
    // The same through DeleteFiles over a folder.
    ASSERT_EQ(0, symlink(target.c_str(), (base() + "/links/again.txt").c_str()));
    // Same rule through the folder-wide call: the link goes and its target stays.
    EXPECT_TRUE(dir("links").DeleteFiles(CAtlString(L"*")));
    EXPECT_FALSE(exists(base() + "/links/again.txt"));

    EXPECT_EQ(mode_t(0444), modeOf(target)) << "a link's target is never chmodded";
    EXPECT_EQ(vxtest::readFile(target), "keep");
    EXPECT_TRUE(exists(base() + "/outside/folder"));
    // A read-only file itself is deleted, a missing one is already gone.
    EXPECT_TRUE(CVeltraFilePath(cs(target)).Delete());
    EXPECT_FALSE(exists(target));
    EXPECT_TRUE(CVeltraFilePath(cs(target)).Delete());
}

TEST_F(FilePathTest, MoveAndCopyContents)
{
    put("src/one.txt", "1");
    put("src/sub/two.txt", "2");
    put("src/.dot", "d");
    std::string secret = put("outside/secret.txt", "s");
    symlink(secret.c_str(), (base() + "/src/link.txt").c_str());

    // With false, the contents are copied. Dot names and links are skipped, the source stays, and
    // the "copy" destination is created as needed.
    EXPECT_EQ(S_OK, dir("src").MoveContentsTo(dir("copy"), false));
    EXPECT_EQ(std::optional<std::string>("1"), vxtest::readFile(base() + "/copy/one.txt"));
    EXPECT_EQ(std::optional<std::string>("2"), vxtest::readFile(base() + "/copy/sub/two.txt"));
    EXPECT_FALSE(exists(base() + "/copy/.dot"));
    EXPECT_FALSE(exists(base() + "/copy/link.txt")) << "links are skipped, not followed";
    EXPECT_TRUE(exists(base() + "/src/one.txt"));

    // With true, the contents move and the source files are gone.
    EXPECT_EQ(S_OK, dir("src").MoveContentsTo(dir("moved"), true));
    EXPECT_FALSE(exists(base() + "/src/one.txt"));
    EXPECT_FALSE(exists(base() + "/src/sub/two.txt"));
    EXPECT_TRUE(exists(base() + "/moved/sub/two.txt"));
    // A missing source gives E_FAIL.
    EXPECT_EQ(E_FAIL, dir("nothing").MoveContentsTo(dir("x"), true));
}

TEST_F(FilePathTest, CreateDeleteAndWholeFiles)
{
    CVeltraDirectoryPath deep = dir("p/q/r");
    // Creates every missing level down to "r".
    EXPECT_TRUE(deep.Create());
    EXPECT_TRUE(deep.Exists());
    // Removing the non-empty "p" fails. Removing a missing folder succeeds.
    EXPECT_TRUE(dir("p").Remove() == false);
    EXPECT_TRUE(dir("missing").Remove());

    CVeltraFilePath missing(cs(base() + "/none"));
    EXPECT_TRUE(missing.Delete());
    std::string ro = put("ro.txt", "abc");
    chmod(ro.c_str(), 0444);
    CVeltraFilePath roPath(cs(ro));
    EXPECT_FALSE(roPath.IsWritable());
    EXPECT_TRUE(roPath.Delete());
    EXPECT_FALSE(exists(ro));

    std::string three = put("three.txt", "xyz");
    CVeltraFilePath threePath(cs(three));
    EXPECT_EQ(3, threePath.GetSize());
    CAtlStringA text;
    // The third argument is a prefix placed before the content: "p" + "xyz". The next call,
    // without it, replaces the text rather than appending to it.
    EXPECT_EQ(S_OK, ReadFileToStringA(threePath, text, "p"));
    EXPECT_STREQ("pxyz", text.GetString());
    EXPECT_EQ(S_OK, ReadFileToStringA(threePath, text));
    EXPECT_STREQ("xyz", text.GetString());
    // An empty path is refused with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, ReadFileToStringA(CVeltraFilePath(), text));
    // CRC32 of the three bytes "abc". An empty file gives 0.
    EXPECT_EQ(0x2C17398Cu, CVeltraFilePath(cs(put("abc.txt", "abc"))).GetCRC32());
    EXPECT_EQ(0u, CVeltraFilePath(cs(put("empty.txt", ""))).GetCRC32());

    // The whole file or nothing: a FIFO (no writer) answers at once, never
    // opened; a file larger than the bound is refused, not cut.
    vxtest::FifoProbe fifo(base() + "/fifo");
    ASSERT_TRUE(fifo.Made());
    // bound is the largest accepted size. The 3-byte file passes with bound 3 and is refused with
    // bound 2 (-1, no buffer). The empty file answers 0. A missing file, the FIFO, a folder and a
    // device all answer -1.
    struct
    {
        std::string path;
        size_t bound;
        long answer;
        std::string bytes;
    } reads[] = {
        {three, 3, 3, "xyz"},
        {three, 2, -1, ""},
        {put("none.txt", ""), 10, 0, ""},
        {base() + "/missing", 10, -1, ""},
        {base() + "/fifo", 10, -1, ""},
        {base(), 10, -1, ""},
        {"/dev/zero", 10, -1, ""},
    };
    for (const auto& r : reads)
    {
        SCOPED_TRACE(r.path + " bound " + std::to_string(r.bound));
        unsigned char* data = nullptr;
        EXPECT_EQ(r.answer, CVeltraFilePath(cs(r.path)).ReadAll(&data, r.bound));
        // A buffer is returned exactly when bytes are expected, so an empty file yields a null
        // pointer.
        EXPECT_EQ(r.bytes.empty(), data == nullptr);
        if (data)
            EXPECT_EQ(r.bytes, std::string(reinterpret_cast<const char*>(data), r.bytes.size()));
        // The caller owns the buffer and frees it with delete[].
        delete[] data;
    }
    EXPECT_FALSE(fifo.Opened()) << "the FIFO was opened";

    CVeltraFilePath out(cs(base() + "/out.bin"));
    // A zero length is refused before any file is created.
    EXPECT_EQ(E_INVALIDARG, WriteBufferToFile(out, "x", 0));
    EXPECT_FALSE(out.Exists());
    chmod(three.c_str(), 0640);
    EXPECT_EQ(S_OK, WriteBufferToFile(threePath, "hello", 5));
    EXPECT_EQ(std::optional<std::string>("hello"), vxtest::readFile(three));
    EXPECT_EQ(mode_t(0640), modeOf(three)) << "a replaced file keeps its permissions";
    // 027 removes group write and every bit for others. The expected 0640 is what that leaves of
    // 0666.
    mode_t oldMask = umask(027);
    EXPECT_EQ(S_OK, WriteBufferToFile(out, "new", 3));
    umask(oldMask);
    EXPECT_EQ(mode_t(0640), modeOf(base() + "/out.bin")) << "a new file follows the umask";

    // A target that cannot be replaced (a folder) fails and leaves no temp file.
    vxtest::makeDirs(base() + "/only/dir");
    EXPECT_EQ(E_INVALIDARG, WriteBufferToFile(CVeltraFilePath(cs(base() + "/only/dir")), "x", 1));
    DIR* d = opendir((base() + "/only").c_str());
    int entries = 0;
    // Counts every entry except "." and "..". Exactly one (the folder "dir") means no temporary
    // file was left next to it.
    while (dirent* e = readdir(d))
        entries += e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."));
    closedir(d);
    EXPECT_EQ(1, entries);
}

// A stream opens in the modes fopen takes, the text letter and a UTF-8 ccs
// suffix among them, and its bytes are the file's (no line ends changed);
// an update mode ("+"), a letter fopen does not define and a ccs naming
// another encoding are refused, through both openers.
TEST_F(FilePathTest, StreamModesAsFopenTakesThem)
{
    const std::string old = "old\r\n";
    const std::string added = "new\r\n";
    // The file starts holding "old\r\n", and text modes must keep those line ends. "x" on an
    // existing file gives EEXIST. Update modes, undefined or wrongly cased letters, a ccs other
    // than a UTF-8 spelling, and a bare trailing comma all give EINVAL and leave the file alone.
    const struct
    {
        const char* mode;
        bool exists;     // the file is there before, holding old
        int error;       // 0: opened
        std::string now; // what the file holds after (what was read, for "r")
    } cases[] = {
        {"r", true, 0, old},
        {"rt", true, 0, old},
        {"rb", true, 0, old},
        {"rbe", true, 0, old},
        {"rtmc", true, 0, old},
        {"r, ccs=UTF-8", true, 0, old},
        {"rt,ccs=utf-8", true, 0, old},
        {"r", false, ENOENT, ""},
        {"w", false, 0, added},
        {"wt", true, 0, added},
        {"wbe", true, 0, added},
        {"w, ccs=UTF-8", true, 0, added},
        {"wx", false, 0, added},
        {"wxt", true, EEXIST, old},
        {"at", true, 0, old + added},
        {"ab", false, 0, added},
        {"a,ccs=UTF8", true, 0, old + added},
        {"", true, EINVAL, old},
        {"r+", true, EINVAL, old},
        {"rb+", true, EINVAL, old},
        {"w+", true, EINVAL, old},
        {"a+t", true, EINVAL, old},
        {"rw", true, EINVAL, old},
        {"R", true, EINVAL, old},
        {"wT", true, EINVAL, old},
        {"rD", true, EINVAL, old},
        {"r, ccs=UTF-16LE", true, EINVAL, old},
        {"w, ccs=UNICODE", true, EINVAL, old},
        {"r,", true, EINVAL, old},
    };
    const struct
    {
        const char* name;
        std::function<FILE*(const std::string& path, const char* mode)> open;
    } openers[] = {
        {"Open",
         [](const std::string& path, const char* mode) { return CVeltraFilePath(cs(path)).Open(mode); }},
        {"_wfopen",
         [](const std::string& path, const char* mode)
         {
             // Modes are ASCII, so widening byte by byte gives the wide mode string.
             const std::string bytes = mode;
             return _wfopen(cs(path).GetString(), std::wstring(bytes.begin(), bytes.end()).c_str());
         }},
    };
    // Counts across both openers, so every case of every opener gets its own file.
    int n = 0;
    for (const auto& opener : openers)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(opener.name) + " \"" + c.mode + "\"");
            const std::string path = base() + "/modes/" + std::to_string(++n);
            vxtest::makeDirs(base() + "/modes");
            if (c.exists)
                put("modes/" + std::to_string(n), old);
            // Cleared so that a failed open is judged only by the errno it set itself.
            errno = 0;
            FILE* stream = opener.open(path, c.mode);
            EXPECT_EQ(c.error == 0, stream != nullptr);
            // errno is compared only when the open failed. An opened stream must expect error 0.
            EXPECT_EQ(c.error, stream ? 0 : errno);
            std::string read;
            // Read modes read up to 64 bytes. Every other mode writes "new\r\n" once.
            if (stream && c.mode[0] == 'r')
            {
                char bytes[64];
                read.assign(bytes, fread(bytes, 1, sizeof bytes, stream));
            }
            else if (stream)
                EXPECT_EQ(1u, fwrite(added.data(), added.size(), 1, stream));
            if (stream)
                EXPECT_EQ(0, fclose(stream));
            // For a successful read, compare what was read. Otherwise compare what the file holds
            // after the stream is closed.
            EXPECT_EQ(c.mode[0] == 'r' && c.error == 0 ? read : vxtest::readFile(path).value_or(""), c.now);
        }
}

// A mode is read as the C library's fopen reads it: its first character and
// at most six more, then a ",ccs=" suffix wherever it lies past them. Each
// mode opens (or not) as fopen opens the same mode on a twin file, and the
// file then holds what it holds after fopen's stream: an "x" or "+" past
// the seven characters is not read ("wbbbbbbx" truncates), one among them
// is. Where a mode asks what the suite refuses (an update, a letter of
// another system among the seven, a ccs naming another encoding), it is
// refused with EINVAL and the file is left as it was, whatever fopen does.
TEST_F(FilePathTest, StreamModesReadAsFopenReadsThem)
{
    const std::string old = "old\r\n";
    const std::string added = "new\r\n";
    // The first character plus the next six are read as the mode. In "wbbbbbbx" the x is the
    // eighth character and is ignored, so an existing file is truncated. In "wbbbbbx" it is the
    // seventh and counts. Likewise "+" or "T" in seventh place is refused ("wbbbbb+", "rbbbbbT"),
    // but in eighth place it is ignored ("wbbbbbb+", "rbbbbbbT").
    const struct
    {
        const char* mode;
        bool exists;
        bool asFopen;      // false: refused with EINVAL, the file left as it was
        // When false, the stream is neither read nor written. Only the open result and the file's
        // content are compared.
        bool bytes = true; // the bytes compared (fopen's stream with a ccs is one of wide characters)
    } cases[] = {
        {"wbbbbbbx", true, true},
        {"abbbbbbx", true, true},
        {"wbbbbbx", true, true},
        {"wbbbbbbx", false, true},
        {"wbbbbbb+", true, true},
        {"rbbbbbb+", true, true},
        {"rbbbbbbT", true, true},
        {"webmcbxQ", true, true},
        {"rbbbbbb,ccs=UTF-8", true, true, false},
        {"rbbbbbbbbb,ccs=utf8", true, true, false},
        {"wb,ccs=UTF-8", true, true, false},
        {"rbbbbbT", true, false},
        {"wbbbbb+", true, false},
        {"wbbbbbb,ccs=ISO-8859-1", true, false},
        {"rbbbbbbbbbbbbb,ccs=UTF-16LE", true, false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.mode + "\"");
        vxtest::makeDirs(base() + "/fopen");
        const std::string ours = base() + "/fopen/ours" + std::to_string(++n);
        const std::string theirs = base() + "/fopen/theirs" + std::to_string(n);
        if (c.exists)
        {
            put("fopen/ours" + std::to_string(n), old);
            put("fopen/theirs" + std::to_string(n), old);
        }
        // The stream's outcome: opened or the error, what was read, and
        // what the file holds after it.
        const auto use = [&](FILE* stream, const std::string& path)
        {
            const int error = stream ? 0 : errno;
            std::string read;
            if (stream && c.mode[0] == 'r' && c.bytes)
            {
                char bytes[64];
                read.assign(bytes, fread(bytes, 1, sizeof bytes, stream));
            }
            else if (stream && c.bytes)
            {
                EXPECT_EQ(1u, fwrite(added.data(), added.size(), 1, stream));
            }
            if (stream)
            {
                EXPECT_EQ(0, fclose(stream));
            }
            // The whole outcome is compared as one tuple: the error, the bytes read and the file's
            // content.
            return std::make_tuple(error, read, vxtest::readFile(path));
        };
        errno = 0;
        const auto got = use(CVeltraFilePath(cs(ours)).Open(c.mode), ours);
        if (c.asFopen)
        {
            errno = 0;
            // fopen runs on the twin file, which started with the same content, so both outcomes
            // must be equal.
            EXPECT_EQ(use(fopen(theirs.c_str(), c.mode), theirs), got);
        }
        else
        {
            // A refusal means EINVAL, nothing read, and the file unchanged, or still absent if it
            // never existed.
            EXPECT_EQ(std::make_tuple(EINVAL, std::string(),
                                      c.exists ? std::optional<std::string>(old) : std::nullopt),
                      got);
        }
    }
}

TEST_F(FilePathTest, ShortcutsRoundTrip)
{
    CVeltraFilePath url(cs(base() + "/site.url"));
    vxtest::makeDirs(base());
    EXPECT_EQ(S_OK, CreateInternetShortcutFile(CAtlString(L"www.example.org"), url));
    EXPECT_EQ(std::optional<std::string>("[InternetShortcut]\nURL=http://www.example.org\n"),
              vxtest::readFile(base() + "/site.url"));
    EXPECT_EQ("http://www.example.org", str(ReadInternetShortcutUrl(url)));
    EXPECT_EQ(S_OK, CreateInternetShortcutFile(CAtlString(L"other"), url))
        << "an existing file is left alone";
    // A folder cannot be a shortcut target path.
    EXPECT_EQ(E_INVALIDARG, CreateInternetShortcutFile(CAtlString(L"x"), CVeltraFilePath(cs(base()))));
    // CRLF line ends and lines around the section are tolerated.
    put("crlf.url", "junk\r\n[InternetShortcut]\r\nURL=http://a/b\r\nmore\r\n");
    EXPECT_EQ("http://a/b", str(ReadInternetShortcutUrl(CVeltraFilePath(cs(base() + "/crlf.url")))));
    // A URL line with no line end yields "", so the line must be terminated to count.
    put("nolf.url", "[InternetShortcut]\nURL=http://a");
    EXPECT_EQ("", str(ReadInternetShortcutUrl(CVeltraFilePath(cs(base() + "/nolf.url")))));

    CVeltraFilePath link(cs(base() + "/doc.lnk"));
    CVeltraFilePath target(L"/home/r\u00e9mi/Caf\u00e9.txt");
    // The link file holds the target path as UTF-8 text, and resolving it gives back an equal
    // path.
    EXPECT_EQ(S_OK, link.CreateShellLink(target));
    EXPECT_EQ(std::optional<std::string>("/home/r\xc3\xa9mi/Caf\xc3\xa9.txt"),
              vxtest::readFile(base() + "/doc.lnk"));
    EXPECT_TRUE(ResolveShellLink(link) == target);
    EXPECT_EQ(E_INVALIDARG, link.CreateShellLink(CVeltraFilePath()));
    EXPECT_TRUE(ResolveShellLink(CVeltraFilePath(cs(base() + "/none.lnk"))).IsEmpty());
}

TEST_F(FilePathTest, FailedShortcutWriteLeavesNoFile)
{
    // A file-size limit below the shortcut's length makes the write fail.
    vxtest::makeDirs(base());
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    rlimit small = old;
    small.rlim_cur = 8;
    // Ignoring SIGXFSZ turns an oversized write into a failed call rather than the process being
    // killed.
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    CVeltraFilePath url(cs(base() + "/cut.url"));
    const HRESULT hr = CreateInternetShortcutFile(CAtlString(L"http://www.example.org/long/enough"), url);
    // The limit and handler are restored before any check, so a failing expectation cannot leave
    // them changed.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(E_FAIL, hr);
    EXPECT_FALSE(vxtest::readFile(base() + "/cut.url")) << "a retry must not find a cut-off shortcut";
}

TEST_F(FilePathTest, NonAsciiNamesUnderTheCLocale)
{
    // Under the C locale, conversions cannot lean on a locale's character set. Names must still
    // reach the disk as the UTF-8 bytes written below.
    std::string saved = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, "C");
    CVeltraDirectoryPath folder(cs(base() + "/D\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xe6\x9c\xac"));
    EXPECT_TRUE(folder.Create());
    EXPECT_TRUE(exists(base() + "/D\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xe6\x9c\xac"));
    // The narrow form returned is exactly the UTF-8 bytes on disk.
    EXPECT_STREQ((base() + "/D\xc3\xa9j\xc3\xa0 \xe6\x97\xa5\xe6\x9c\xac").c_str(),
                 folder.GetStringA().GetString());
    CVeltraFilePath file(folder, CAtlString(L"\u00fcber.txt"));
    EXPECT_EQ(S_OK, WriteBufferToFile(file, "u", 1));
    EXPECT_STREQ("\xc3\xbc"
                 "ber.txt",
                 file.GetFileNameA().GetString());
    CAtlArray<CVeltraFilePath> found;
    folder.FindFiles(CAtlString(L"*.txt"), found);
    ASSERT_EQ(1u, found.GetCount());
    // A path found by listing equals the one built from wide text.
    EXPECT_TRUE(found[0] == file);
    CVeltraFilePath copy(folder, CAtlString(L"\u00e9t\u00e9.txt"));
    EXPECT_TRUE(file.CopyTo(copy, true));
    EXPECT_TRUE(copy.Exists());
    // The UTF-8 helpers round-trip wide text.
    EXPECT_EQ("\u00e9t\u00e9",
              QString(UTF8ToCAtlString(CAtlStringToUTF8(CAtlString(L"\u00e9t\u00e9")))).toStdString());
    // Restores the locale that was active before the test.
    setlocale(LC_ALL, saved.c_str());
}

// Names on disk that are not UTF-8 (an old archive extracted them) keep
// their bytes through listing, copying, moving and deleting.
TEST_F(FilePathTest, NamesThatAreNotUtf8RoundTrip)
{
    const std::vector<std::string> names = {
        "caf\xe9.txt",           // Latin-1
        "\xff\xfe",              // no character at all
        "a\xed\xa0\x80.txt",     // an encoded surrogate
        "b\xf4\x90\x80\x80.txt", // a value above 10FFFF
        "cut\xe2\x82",           // a sequence cut by the end
        "gr\xc3\xbc\xc3\x9f"
        "e.txt", // well-formed, for comparison
    };
    for (const std::string& name : names)
        put("src/" + name, name);
    // One name is repeated in a subfolder, so the recursive copy, move and listing all meet it.
    put("src/sub/caf\xe9", "sub");

    CAtlArray<CVeltraFilePath> files;
    dir("src").FindFiles(CAtlString(L"*"), files);
    std::vector<std::string> listed;
    for (size_t i = 0; i < files.GetCount(); ++i)
    {
        listed.push_back(files[i].GetFileNameA().GetString());
        // The narrow full path is the work path plus the raw name bytes, unchanged.
        EXPECT_EQ(base() + "/src/" + listed.back(), files[i].GetStringA().GetString());
        EXPECT_TRUE(files[i].Exists()) << listed.back();
        // Each file holds its own name, so a read through the listed path proves it opened the
        // right file.
        EXPECT_EQ(vxtest::readFile(files[i].GetStringA().GetString()), listed.back());
    }
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listed);

    // Each file copied by itself, then the whole folder copied and moved.
    ASSERT_TRUE(dir("single").Create());
    // Copies each listed file on its own into a folder that already exists.
    for (size_t i = 0; i < files.GetCount(); ++i)
        EXPECT_TRUE(files[i].CopyToDirectory(dir("single"), false)) << files[i].GetFileNameA().GetString();
    EXPECT_EQ(S_OK, dir("src").MoveContentsTo(dir("copy"), false));
    EXPECT_EQ(S_OK, dir("copy").MoveContentsTo(dir("moved"), true));
    for (const std::string& name : names)
    {
        EXPECT_EQ(vxtest::readFile(base() + "/single/" + name), name);
        EXPECT_EQ(vxtest::readFile(base() + "/moved/" + name), name);
        EXPECT_FALSE(exists(base() + "/copy/" + name));
    }
    EXPECT_EQ(vxtest::readFile(base() + "/moved/sub/caf\xe9"), "sub");

    CAtlArray<CVeltraDirectoryPath> folders;
    dir("moved").FindDirectories(CAtlString(L"*"), folders, true);
    ASSERT_EQ(1u, folders.GetCount());
    EXPECT_TRUE(folders[0].Exists());

    // Deleting by "*" removes every file, whatever its bytes.
    EXPECT_TRUE(dir("src").DeleteFiles(CAtlString(L"*")));
    for (const std::string& name : names)
        EXPECT_FALSE(exists(base() + "/src/" + name)) << name;
    EXPECT_TRUE(dir("moved").DeleteTree());
    EXPECT_FALSE(exists(base() + "/moved"));
}

// A copy or move of a folder that fails on any entry says so, after trying
// every entry.
TEST_F(FilePathTest, FolderCopyReportsAFailedEntry)
{
    // block fills the target so that one entry cannot be written there.
    struct Case
    {
        const char* what;
        bool move;
        std::function<void(const std::string& target)> block;
    } cases[] = {
        {"a folder where a file goes", false,
         [](const std::string& target) { vxtest::makeDirs(target + "/b.txt/inner"); }},
        {"a folder where a file moves", true,
         [](const std::string& target) { vxtest::makeDirs(target + "/b.txt/inner"); }},
        {"a file where a sub-folder goes", false,
         [](const std::string& target)
         {
             vxtest::makeDirs(target);
             FILE* f = fopen((target + "/sub").c_str(), "w");
             fclose(f);
         }},
    };
    for (const Case& c : cases)
    {
        // Each case starts from an empty work folder.
        vxtest::removeTree(base());
        put("src/a.txt", "a");
        put("src/b.txt", "b");
        put("src/c.txt", "c");
        put("src/sub/d.txt", "d");
        c.block(base() + "/target");
        EXPECT_EQ(E_FAIL, dir("src").MoveContentsTo(dir("target"), c.move)) << c.what;
        // c.txt arrives even though b.txt or sub failed, so entries after a failure are still
        // tried.
        EXPECT_EQ(vxtest::readFile(base() + "/target/c.txt"), "c") << c.what << ": the rest is still done";
    }
}

TEST_F(FilePathTest, UniqueNamesAreReserved)
{
    vxtest::makeDirs(base() + "/u/x");
    vxtest::makeDirs(base() + "/u/x1");
    // "x" and "x1" are taken, so the next free name is "x2", and the folder is created.
    CVeltraDirectoryPath sub = dir("u").MakeUniqueSubdirectory(CAtlString(L"x"));
    EXPECT_EQ(base() + "/u/x2", str(sub.GetString()));
    EXPECT_TRUE(sub.Exists());

    // The file is created, which reserves the name. The second call then gets a "thumb(" variant.
    CVeltraFilePath first =
        CVeltraFilePath::MakeUniqueFilePath(dir("u"), CAtlString(L"thumb"), CAtlString(L".png"));
    EXPECT_EQ(base() + "/u/thumb.png", str(first.GetString()));
    EXPECT_TRUE(first.Exists());
    CVeltraFilePath second =
        CVeltraFilePath::MakeUniqueFilePath(dir("u"), CAtlString(L"thumb"), CAtlString(L".png"));
    EXPECT_FALSE(second == first);
    EXPECT_EQ(0u, str(second.GetString()).find(base() + "/u/thumb("));
    EXPECT_TRUE(second.Exists());
    // A reserved name can be copied over.
    std::string src = put("src.png", "png");
    // Copying over the reserved empty file succeeds even with false as the flag.
    EXPECT_TRUE(CVeltraFilePath(cs(src)).CopyTo(second, false));
    EXPECT_EQ(std::optional<std::string>("png"), vxtest::readFile(str(second.GetString())));
}

TEST_F(FilePathTest, TempFolders)
{
    const std::string login = SystemLoginName();
    const std::string personal = sandbox.tmp() + "/" + login;
    // An empty path clears the override.
    CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath());
    // The system temp folder is the login name under TMPDIR, created with mode 0700.
    EXPECT_EQ(personal, str(CVeltraDirectoryPath::GetSystemTempDirectory().GetString()));
    EXPECT_EQ(mode_t(0700), modeOf(personal));
    // With an empty second argument the name is "PGRTemp" plus the extension.
    CVeltraFilePath temp = CVeltraFilePath::MakeTempFilePath(CAtlString(L".rawstream"), CAtlString());
    EXPECT_EQ(personal + "/PGRTemp.rawstream", str(temp.GetString()));
    EXPECT_EQ(personal + "/Veltra Technologies/abc/TempFiles",
              str(CVeltraDirectoryPath::GetTempFilesDirectory(CAtlString(L"abc")).GetString()));
    EXPECT_EQ(personal + "/Veltra Technologies/Veltra Pagora",
              str(CVeltraDirectoryPath::GetPagoraTempDirectory().GetString()));

    CVeltraDirectoryPath::SetTempDirectory(dir("override"));
    EXPECT_EQ(base() + "/override", str(CVeltraDirectoryPath::GetTempDirectory().GetString()));
    EXPECT_EQ(personal + "/Veltra Technologies/abc/TempFiles",
              str(CVeltraDirectoryPath::GetTempFilesDirectory(CAtlString(L"abc")).GetString()));
    // Cleared again so no later test sees the override.
    CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath());
}

TEST_F(FilePathTest, HostileTempFolderIsNotUsed)
{
    const std::string login = SystemLoginName();
    struct Setup
    {
        const char* what;
        std::function<void(const std::string&, const std::string&)> make;
    } setups[] = {
        {"symlink",
         [](const std::string& personal, const std::string& elsewhere)
         {
             vxtest::makeDirs(elsewhere);
             symlink(elsewhere.c_str(), personal.c_str());
         }},
        {"foreign owner",
         [](const std::string& personal, const std::string&)
         {
             mkdir(personal.c_str(), 0700);
             if (chown(personal.c_str(), 65534, 65534) != 0)
                 rmdir(personal.c_str());
         }},
        {"plain file",
         [](const std::string& personal, const std::string&)
         {
             FILE* f = fopen(personal.c_str(), "w");
             fclose(f);
         }},
    };
    for (const Setup& s : setups)
    {
        vxtest::TempDir tmp("vxtmp");
        sandbox.setEnv("TMPDIR", tmp.path());
        const std::string personal = tmp.path() + "/" + login;
        s.make(personal, tmp.path() + "/elsewhere");
        if (std::string(s.what) == "foreign owner" && geteuid() != 0)
            continue; // cannot give a folder away without root
        const std::string used = SystemUserTempFolder();
        EXPECT_NE(personal, used) << s.what;
        EXPECT_EQ(0u, used.find(personal + "-")) << s.what;
        struct stat st;
        ASSERT_EQ(0, lstat(used.c_str(), &st)) << s.what;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(geteuid(), st.st_uid);
        EXPECT_EQ(mode_t(0700), st.st_mode & 07777);
        EXPECT_EQ(used + "/", str(CVeltraDirectoryPath::GetSystemTempDirectory().GetString()) + "/");
        EXPECT_FALSE(exists(tmp.path() + "/elsewhere/PGRTemp.x"));
        CVeltraFilePath::MakeTempFilePath(CAtlString(L".x"), CAtlString());
        // No temp file is ever made through the link.
        EXPECT_FALSE(exists(tmp.path() + "/elsewhere/PGRTemp.x")) << s.what;
    }

    // An own folder found open to others is never reused (nor made private
    // again): what others planted in it while it was open stays out of reach.
    for (const mode_t open : {mode_t(0755), mode_t(0777), mode_t(0701)})
    {
        vxtest::TempDir tmp("vxtmp");
        sandbox.setEnv("TMPDIR", tmp.path());
        const std::string personal = tmp.path() + "/" + login;
        vxtest::makeDirs(tmp.path() + "/victim");
        ASSERT_EQ(0, mkdir(personal.c_str(), 0700));
        ASSERT_EQ(0, chmod(personal.c_str(), open));
        // A link planted inside the open folder points at "victim".
        ASSERT_EQ(0, symlink((tmp.path() + "/victim").c_str(), (personal + "/Veltra Technologies").c_str()));
        const std::string used = SystemUserTempFolder();
        EXPECT_EQ(0u, used.find(personal + "-")) << std::oct << open;
        EXPECT_EQ(mode_t(0700), modeOf(used));
        // The open folder's mode is left as found.
        EXPECT_EQ(open, modeOf(personal));
        CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath());
        CVeltraDirectoryPath::GetTempFilesDirectory(CAtlString(L"abc")).Create();
        // Nothing is created through the planted link. The files go under the "-" folder instead.
        EXPECT_FALSE(exists(tmp.path() + "/victim/abc")) << std::oct << open;
        EXPECT_TRUE(exists(used + "/Veltra Technologies/abc/TempFiles"));
    }
}

// With no temp folder at all nothing is reserved anywhere, least of all in
// the root folder.
TEST_F(FilePathTest, NoTempFolderReservesNothing)
{
    // A TMPDIR that does not exist, two levels deep.
    sandbox.setEnv("TMPDIR", sandbox.root() + "/missing/deeper");
    CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath());
    ASSERT_TRUE(CVeltraDirectoryPath::GetTempDirectory().IsEmpty());
    // The process id keeps the name apart from any other run.
    const std::string name = "vx-reserve-" + std::to_string(getpid());
    struct Case
    {
        const char* what;
        std::function<CAtlString()> make;
    } cases[] = {
        {"MakeUniqueFilePath",
         [&] {
             return CVeltraFilePath::MakeUniqueFilePath(CVeltraDirectoryPath(), cs(name), cs(".tmp"))
                 .GetString();
         }},
        {"MakeTempFilePath",
         [&] { return CVeltraFilePath::MakeTempFilePath(cs(".tmp"), cs(name)).GetString(); }},
        {"MakeUniqueSubdirectory",
         [&] { return CVeltraDirectoryPath().MakeUniqueSubdirectory(cs(name)).GetString(); }},
    };
    for (const Case& c : cases)
    {
        const std::string made = str(c.make());
        EXPECT_EQ("", made) << c.what;
        EXPECT_FALSE(exists("/" + name + ".tmp")) << c.what;
        EXPECT_FALSE(exists("/" + name)) << c.what;
        // Put the root folder back as it was if an old build wrote there.
        unlink(("/" + name + ".tmp").c_str());
        rmdir(("/" + name).c_str());
    }
}

TEST(SystemPlaces, EnvironmentRedirects)
{
    // The sandbox sets its own prefix and configuration paths in the environment.
    vxtest::Sandbox sb;
    EXPECT_EQ(sb.prefix(), SystemPrefixFolder());
    EXPECT_EQ(sb.configDirs(), SystemMachineConfigFolder());
    EXPECT_EQ(sb.configHome(), SystemUserConfigFolder());
    // Only the first entry of the list is used, with its trailing slash dropped.
    sb.setEnv("XDG_CONFIG_DIRS", sb.root() + "/first/:/second");
    EXPECT_EQ(sb.root() + "/first", SystemMachineConfigFolder());
    // With the variables unset, the fixed defaults apply, and the user folder falls back to
    // ".config" under home.
    sb.unsetEnv("XDG_CONFIG_DIRS");
    sb.unsetEnv("VELTRA_PREFIX");
    sb.unsetEnv("XDG_CONFIG_HOME");
    EXPECT_EQ("/etc/xdg", SystemMachineConfigFolder());
    EXPECT_EQ("/usr/local", SystemPrefixFolder());
    EXPECT_EQ(sb.home() + "/.config", SystemUserConfigFolder());
}

} // namespace
