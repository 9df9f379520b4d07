// Opening collections: the cache in front of the XML, packages unpacked
// safely into a private folder, and the paths that answer without a tree.
#include "gallery/model/GalleryCacheFile.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "testing/PlainGroundPicture.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

namespace fs = std::filesystem;

// Widens byte by byte, which is enough for the ASCII paths these tests build.
std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Returns 0 when stat fails, since st is zero-initialized and the result is not checked.
time_t Mtime(const std::string& path)
{
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

// Sets both access and modification time to t, so freshness checks see an exact, repeatable
// timestamp.
void SetMtime(const std::string& path, time_t t)
{
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// The text of a collection with one category holding one item.
std::string SampleManifest()
{
    CGalleryManifest* m = galtest::MakeCollection(1);
    const std::string xml = galtest::WriteManifestText(m);
    galtest::FreeCollection(m);
    return xml;
}

// Creates a manifest and opens the path in the constructor, keeping the result in hr. The
// destructor runs Cleanup before Destroy, and a package's unpacked folder is expected to be gone
// once an Opened is destroyed.
struct Opened
{
    CGalleryManifest* m = nullptr;
    HRESULT hr;
    Opened(const std::string& path, bool useCache, IGalleryManifestOpenObserver* observer = nullptr)
    {
        CGalleryManifest::Create(&m);
        hr = m->Open(Wide(path).c_str(), observer, useCache);
    }
    ~Opened()
    {
        m->Cleanup();
        CGalleryManifest::Destroy(&m);
    }
    // A collection served from the cache has a source path set, while one parsed from the XML
    // leaves it empty.
    bool FromCache() const { return !GalleryStrIsEmpty(m->GetSourcePath()); }
};

class ManifestOpen : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        GalleryCacheCompleteSignature();
        // Points the temp directory into the sandbox, so unpacked packages land under
        // sandbox.tmp(), where tests check their location and that nothing stays behind.
        CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath(CAtlString(sandbox.tmp().c_str())));
        vxtest::makeDirs(sandbox.tmp());
        folder = sandbox.root() + "/Animals";
        vxtest::makeDirs(folder);
        xml = folder + "/imsmanifest.xml";
        std::ofstream(xml) << SampleManifest();
        CVeltraFilePath cache;
        // The cache file's path is derived from the manifest path, so tests can watch its
        // modification time.
        GalleryGetCacheFilePath(cache, CVeltraFilePath(CAtlString(xml.c_str())));
        cachePath = cache.GetStringA().GetString();
    }
    std::string folder, xml, cachePath;
};

TEST_F(ManifestOpen, TheCacheStandsInForTheXmlWhileItIsFresh)
{
    // Pins the XML's time so the cache's time can be predicted.
    SetMtime(xml, 1700000000);
    {
        Opened first(folder, true); // a folder opens like its manifest file
        ASSERT_EQ(first.hr, S_OK);
        EXPECT_FALSE(first.FromCache());
        EXPECT_EQ(first.m->organizations->count, 1u);
        // The cache written after parsing carries the XML's time plus seven: 1700000000 gives
        // 1700000007.
        EXPECT_EQ(Mtime(cachePath), 1700000007);
    }
    {
        Opened second(xml, true);
        ASSERT_EQ(second.hr, S_OK);
        // The XML time is unchanged, so the cache is used; the manifest path still reports the
        // XML, and the tree reaches down to the file href.
        EXPECT_TRUE(second.FromCache());
        EXPECT_STREQ(second.m->GetManifestPath(), Wide(xml).c_str());
        EXPECT_STREQ(second.m->organizations->data[0]->activities->data[0]->files->data[0]->href,
                     L"item0.png");
    }
    SetMtime(xml, 1700000008); // touched: parsed again, cache rewritten
    {
        Opened touched(xml, true);
        ASSERT_EQ(touched.hr, S_OK);
        EXPECT_FALSE(touched.FromCache());
        // Rewritten with the new XML time plus seven: 1700000008 gives 1700000015.
        EXPECT_EQ(Mtime(cachePath), 1700000015);
    }
    {
        // One flipped byte behind the signature: the XML is read and the
        // cache rewritten whole.
        std::fstream f(cachePath, std::ios::in | std::ios::out | std::ios::binary);
        // The stream is opened for both reading and writing without truncation, so only that one
        // byte changes and the length stays.
        f.seekp(100);
        f.put('\x7f');
    }
    // Restores the cache's time after the write, so the time still matches and only the content
    // check can reject the cache.
    SetMtime(cachePath, 1700000015);
    {
        Opened damaged(xml, true);
        ASSERT_EQ(damaged.hr, S_OK);
        EXPECT_FALSE(damaged.FromCache());
    }
    // The damaged open rewrote the cache, so the next open is served from it again.
    Opened repaired(xml, true);
    EXPECT_TRUE(repaired.FromCache());
    // With caching off, the XML is parsed even though a fresh cache exists.
    Opened noCache(xml, false);
    EXPECT_FALSE(noCache.FromCache());
}

TEST_F(ManifestOpen, PathsWithoutATree)
{
    const std::string empty = sandbox.root() + "/Empty";
    vxtest::makeDirs(empty);
    // A folder without imsmanifest.xml opens with S_FALSE and no tree.
    EXPECT_EQ(Opened(empty, true).hr, S_FALSE);
    Opened missing(empty + "/imsmanifest.xml", true);
    EXPECT_EQ(missing.hr, S_FALSE);
    // Even without a file, the manifest keeps the path it was asked to open.
    EXPECT_STREQ(missing.m->GetManifestPath(), Wide(empty + "/imsmanifest.xml").c_str());
    std::ofstream(empty + "/old.pgc") << "x";
    // The file on disk is old.pgc but the path ends in .PGC. On a case-sensitive file system that
    // path does not exist, so E_NOTIMPL comes from the extension, matched without regard to case.
    EXPECT_EQ(Opened(empty + "/old.PGC", false).hr, E_NOTIMPL);
    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    // A null path is refused with E_INVALIDARG.
    EXPECT_EQ(m->Open(nullptr, nullptr, false), E_INVALIDARG);
    CGalleryManifest::Destroy(&m);
}

TEST_F(ManifestOpen, AReadOnlyManifestGivesReadOnlyOrganizations)
{
    // Running as root lets the file be opened for writing anyway, so the read-only outcome could
    // not occur.
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens any file for writing";
    // Read-only permissions on the file make the loaded organization read-only.
    ASSERT_EQ(chmod(xml.c_str(), 0444), 0);
    Opened opened(xml, false);
    ASSERT_EQ(opened.hr, S_OK);
    EXPECT_TRUE(opened.m->organizations->data[0]->readOnly);
}

TEST_F(ManifestOpen, PackagesUnpackIntoAPrivateFolderOnly)
{
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 missing";
    const std::string script = sandbox.root() + "/make.py";
    // Builds good.GALLERY with the manifest, an item, entries whose names climb out of the target
    // folder by .., an absolute path or backslashes, and a symbolic link entry. It also builds a
    // zip with the manifest only in a subfolder, and a file that starts like a zip but holds only
    // zeros.
    std::ofstream(script)
        << "import sys, zipfile, stat\n"
           "manifest = open(sys.argv[2]).read()\n"
           "with zipfile.ZipFile(sys.argv[1] + '/good.GALLERY', 'w') as z:\n"
           "    z.writestr('imsmanifest.xml', manifest)\n"
           "    z.writestr('item0.png', 'png')\n"
           "    z.writestr('../escaped_dotdot', 'x')\n"
           "    z.writestr('/tmp_escaped_abs', 'x')\n"
           "    z.writestr('..\\\\escaped_backslash', 'x')\n"
           "    z.writestr('sub/../../escaped_nested', 'x')\n"
           "    link = zipfile.ZipInfo('link')\n"
           "    link.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
           "    z.writestr(link, '/etc')\n"
           "with zipfile.ZipFile(sys.argv[1] + '/nomanifest.zip', 'w') as z:\n"
           "    z.writestr('sub/imsmanifest.xml', manifest)\n"
           "open(sys.argv[1] + '/corrupt.zip', 'wb').write(b'PK\\x03\\x04' + b'\\0' * 40)\n";
    const std::string packages = sandbox.root() + "/packages";
    vxtest::makeDirs(packages);
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + packages + "' '" + xml + "'").c_str()), 0);

    std::string content;
    {
        Opened good(packages + "/good.GALLERY", false);
        ASSERT_EQ(good.hr, S_OK);
        // A package is unpacked, and the manifest path points into the unpacked copy.
        EXPECT_TRUE(good.m->IsExtracted());
        content = fs::path(std::string(CAtlStringA(good.m->GetManifestPath()).GetString())).parent_path();
        // rfind at position 0 is a prefix test: the unpacked folder must lie inside the sandbox
        // temp directory.
        EXPECT_EQ(content.rfind(sandbox.tmp(), 0), 0u) << content;
        EXPECT_TRUE(fs::exists(content + "/item0.png"));
        // The link entry is not created, while the ordinary item is.
        EXPECT_FALSE(fs::exists(content + "/link"));
        EXPECT_EQ(good.m->organizations->count, 1u);
    }
    EXPECT_FALSE(fs::exists(content)) << "removed with the collection";
    // No file with escaped in its name may exist anywhere in the sandbox, whichever way its entry
    // was named.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(sandbox.root()))
        EXPECT_EQ(e.path().filename().string().find("escaped"), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists("/tmp_escaped_abs"));

    // A manifest below the package root is not found, and a broken archive fails the same way;
    // neither may leave an unpacked folder.
    for (const char* name : {"/nomanifest.zip", "/corrupt.zip"})
    {
        Opened bad(packages + name, false);
        EXPECT_EQ(bad.hr, E_FAIL) << name;
    }
    EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "no unpacked folder stays behind";
}

// A package of real content opens however well its pictures pack: an item
// package of some KB whose clip-art (a 1024 x 768 BMP on a white ground)
// unpacks to 2.4 MB. A package of 3 GiB of zeros in some MB stops with
// kGalleryPackageTooLarge, whether it declares them or declares a KiB
// behind a sound item, and leaves nothing in the temporary folder.
TEST_F(ManifestOpen, RealPackagesOpenAndBombsLeaveNothing)
{
    // One category with one item whose file is renamed to clipart.bmp, so the real package and
    // both oversized ones share a manifest naming the same picture.
    CGalleryManifest* collection = galtest::MakeCollection(1);
    collection->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0)->GetFiles()->GetAt(0)->SetHref(
        L"clipart.bmp");
    const std::string manifest = galtest::WriteManifestText(collection);
    galtest::FreeCollection(collection);
    const std::string picture = vxtest::PlainGroundBmp(1024, 768);
    const std::string staging = sandbox.root() + "/clipart";
    vxtest::makeDirs(staging);
    std::ofstream(staging + "/imsmanifest.xml") << manifest;
    std::ofstream(staging + "/clipart.bmp", std::ios::binary) << picture;
    const std::string clipart = sandbox.root() + "/clipart.gallery";
    ASSERT_TRUE(ZipFolder(CVeltraDirectoryPath(CAtlString(staging.c_str())),
                          CVeltraFilePath(CAtlString(clipart.c_str()))));
    // 3 shifted left by 30 is 3221225472 bytes.
    const long long threeGiB = 3LL << 30;
    const std::string declared = sandbox.root() + "/declared.zip";
    ziptest::MakeZerosZip(declared, {{"imsmanifest.xml", manifest}}, {{"clipart.bmp", threeGiB}});
    const std::string lying = sandbox.root() + "/lying.zip";
    // Declares only a KiB for clipart.bmp behind an ordinary sound.wav entry, so refusing this
    // package cannot rest on declared sizes alone.
    ziptest::MakeZerosZip(lying, {{"imsmanifest.xml", manifest}, {"sound.wav", "RIFF"}}, {},
                          {{"clipart.bmp", threeGiB, 1024}});

    struct Case
    {
        const char* what;
        std::string package;
        HRESULT hr;
    } const cases[] = {
        {"clip-art on a white ground", clipart, S_OK},
        {"3 GiB of zeros declared", declared, kGalleryPackageTooLarge},
        {"3 GiB of zeros declaring a KiB", lying, kGalleryPackageTooLarge},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            Opened opened(c.package, false);
            EXPECT_EQ(opened.hr, c.hr);
            if (c.hr == S_OK)
            {
                const fs::path content =
                    fs::path(std::string(CAtlStringA(opened.m->GetManifestPath()).GetString())).parent_path();
                std::ifstream in(content / "clipart.bmp", std::ios::binary);
                // Compares the unpacked picture byte for byte with the one that was zipped.
                EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == picture);
            }
        }
        // Checked after each case once its Opened is gone, so a package that failed partway must
        // also have cleaned up.
        EXPECT_TRUE(fs::is_empty(sandbox.tmp())) << "no unpacked folder stays behind";
    }
}

} // namespace
