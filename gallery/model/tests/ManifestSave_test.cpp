// Saving collections: target kinds, the cache beside the manifest, and
// failures part-way that must leave the old manifest and cache whole.
#include "gallery/model/GalleryCacheFile.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Widens byte by byte: each char becomes one wchar_t of the same value, with no multibyte
// decoding.
std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Lists one folder's entry names without recursing and sorts them, so listings taken before and
// after a save compare equal whatever order the directory iterator yields.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the save in a child process after prepare; true when it failed.
bool SaveFailsInChild(CGalleryManifest* m, const std::string& path, const std::function<void()>& prepare)
{
    // The child works on its own copy of the process, so prepare can lower limits or drop
    // privileges without touching the test process, while its file writes still land in the
    // sandbox the parent checks afterwards.
    const pid_t pid = fork();
    if (pid == 0)
    {
        prepare();
        // _exit skips the test framework's exit handling in the child; the code is inverted, 0
        // meaning the save failed, so a save that unexpectedly succeeds yields 1.
        _exit(FAILED(m->Save(Wide(path).c_str(), true)) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal, or one that prepare ends with a nonzero code, counts as not
    // failed, so the calling expectation fails.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each test gets an Animals folder in the sandbox with imsmanifest.xml as the manifest target; the
// cache path comes from GalleryGetCacheFilePath for that manifest path, so the tests follow
// wherever the library places it.
class ManifestSave : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        GalleryCacheCompleteSignature();
        folder = sandbox.root() + "/Animals";
        vxtest::makeDirs(folder);
        xml = folder + "/imsmanifest.xml";
        CVeltraFilePath cache;
        GalleryGetCacheFilePath(cache, CVeltraFilePath(CAtlString(xml.c_str())));
        cachePath = cache.GetStringA().GetString();
    }
    std::string folder, xml, cachePath;
};

TEST_F(ManifestSave, TargetKinds)
{
    CGalleryManifest* m = galtest::MakeCollection(2);
    // With the second argument true, a save to the manifest path also writes the cache file.
    ASSERT_EQ(m->Save(Wide(xml).c_str(), true), S_OK);
    EXPECT_TRUE(fs::exists(cachePath));
    CGalleryManifest* back = nullptr;
    CGalleryManifest::Create(&back);
    ASSERT_EQ(back->Open(Wide(xml).c_str(), nullptr, false), S_OK);
    EXPECT_EQ(back->organizations->data[0]->activities->data[0]->files->count, 2u);
    galtest::FreeCollection(back);

    const std::string other = sandbox.root() + "/other";
    vxtest::makeDirs(other);
    // Only the exact lower-case .pgc extension is turned away with E_NOTIMPL; the upper-case
    // spelling is saved as an ordinary file and succeeds.
    EXPECT_EQ(m->Save(Wide(other + "/x.PGC").c_str(), false), S_OK) << "not .pgc: a cache file";
    EXPECT_TRUE(fs::exists(other + "/x.PGC"));
    EXPECT_EQ(m->Save(Wide(other + "/x.pgc").c_str(), false), E_NOTIMPL);
    // Folder and package targets copy the item files: a collection with no
    // content folder has none to copy, and nothing is written.
    for (const std::string& target : {other + "/x.GALLERY", other + "/newfolder"})
        EXPECT_TRUE(FAILED(m->Save(Wide(target).c_str(), false))) << target;
    EXPECT_FALSE(fs::exists(other + "/x.GALLERY"));
    EXPECT_FALSE(fs::exists(other + "/newfolder/imsmanifest.xml"));
    EXPECT_EQ(m->Save(nullptr, false), E_INVALIDARG);

    // A collection unpacked from a package never gets a cache file.
    fs::remove(cachePath);
    m->SetExtracted(true);
    EXPECT_EQ(m->Save(Wide(xml).c_str(), true), S_OK);
    EXPECT_FALSE(fs::exists(cachePath));
    // Cleared again so the in-place save below writes a cache file once more.
    m->SetExtracted(false);

    // SaveInPlace takes its target from SetManifestPath and clears the modified flag; the cache
    // was deleted above, so its existence afterwards proves it was rewritten.
    m->SetManifestPath(Wide(xml).c_str());
    EXPECT_EQ(m->SaveInPlace(), S_OK);
    EXPECT_FALSE(m->IsModified());
    EXPECT_TRUE(fs::exists(cachePath));
    galtest::FreeCollection(m);
}

TEST_F(ManifestSave, AFailedSaveLeavesTheOldFilesWhole)
{
    CGalleryManifest* small = galtest::MakeCollection(1);
    // A one-item collection saved first gives the baseline manifest and cache whose bytes must
    // survive both failures below.
    ASSERT_EQ(small->Save(Wide(xml).c_str(), true), S_OK);
    const auto oldXml = vxtest::readFile(xml);
    const auto oldCache = vxtest::readFile(cachePath);
    ASSERT_TRUE(oldXml && oldCache);
    // The sorted listing catches any temporary file a failed save leaves beside the manifest.
    const std::vector<std::string> before = Names(folder);
    // 300 items make the new manifest larger than the old one, so a size limit just above the old
    // size is crossed part-way through writing.
    CGalleryManifest* big = galtest::MakeCollection(300);

    // The disk fills up part-way (the file size limit stands in for it).
    EXPECT_TRUE(SaveFailsInChild(big, xml,
                                 [&]
                                 {
                                     // Ignoring SIGXFSZ makes a write past the limit return an
                                     // error instead of killing the child, which SaveFailsInChild
                                     // would report as false.
                                     signal(SIGXFSZ, SIG_IGN);
                                     // Each file the child writes is capped at the old manifest's
                                     // size plus 100 bytes: an old manifest of 2,000 bytes allows
                                     // 2,100, less than the 300-item manifest needs.
                                     const rlimit limit = {static_cast<rlim_t>(oldXml->size() + 100),
                                                           static_cast<rlim_t>(oldXml->size() + 100)};
                                     setrlimit(RLIMIT_FSIZE, &limit);
                                 }));
    EXPECT_EQ(vxtest::readFile(xml), oldXml);
    EXPECT_EQ(vxtest::readFile(cachePath), oldCache);
    EXPECT_EQ(Names(folder), before) << "no temp file left";

    // A folder the user cannot write to.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_TRUE(SaveFailsInChild(big, xml,
                                 [&]
                                 {
                                     // Permission bits don't stop root, so a child running as root
                                     // drops to an unprivileged group and then user; the group
                                     // goes first because after setuid it may no longer be
                                     // changeable, and a failed drop exits 2.
                                     if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                                         _exit(2);
                                 }));
    // Write permission is given back as soon as the child ends, before any of the checks below.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(vxtest::readFile(xml), oldXml);
    EXPECT_EQ(vxtest::readFile(cachePath), oldCache);
    EXPECT_EQ(Names(folder), before);
    galtest::FreeCollection(big);
    galtest::FreeCollection(small);
}

// Folder and package targets carry the item files along; a failure part-way
// is reported and leaves no package and no temp folder.
TEST_F(ManifestSave, FolderAndPackageTargets)
{
    CGalleryManifest* m = galtest::MakeCollection(2);
    // The manifest path gives the collection a content folder, the source that folder and package
    // targets copy item files from.
    m->SetManifestPath(Wide(xml).c_str());
    // Distinct contents let the checks below tell which item file ended up where.
    std::ofstream(folder + "/item0.png") << "zero";
    std::ofstream(folder + "/item1.png") << "one";
    ASSERT_EQ(m->Save(Wide(xml).c_str(), false), S_OK);

    // Neither level of copy/deeper exists yet; the folder save creates them.
    const std::string copy = sandbox.root() + "/copy/deeper";
    ASSERT_EQ(m->Save(Wide(copy).c_str(), true), S_OK);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"imsmanifest.xml", "item0.png", "item1.png"}));
    EXPECT_EQ(vxtest::readFile(copy + "/item1.png"), "one");
    // Saving onto its own folder copies nothing onto itself.
    ASSERT_EQ(m->Save(Wide(folder).c_str(), false), S_OK);
    EXPECT_EQ(vxtest::readFile(folder + "/item0.png"), "zero");

    // The mixed-case .Gallery suffix is taken as a package, like the .GALLERY and .gallery targets
    // elsewhere in these tests.
    const std::string package = sandbox.root() + "/out.Gallery";
    ASSERT_EQ(m->Save(Wide(package).c_str(), true), S_OK);
    CGalleryManifest* back = nullptr;
    CGalleryManifest::Create(&back);
    // Opening the package unpacks it; GetFilePath then gives where the second item file was
    // unpacked, and its bytes must match the source.
    ASSERT_EQ(back->Open(Wide(package).c_str(), nullptr, false), S_OK);
    EXPECT_EQ(back->organizations->data[0]->activities->data[0]->files->count, 2u);
    CVeltraFilePath unpacked;
    back->organizations->data[0]->activities->data[0]->files->data[1]->GetFilePath(unpacked);
    EXPECT_EQ(vxtest::readFile(unpacked.GetStringA().GetString()), "one");
    galtest::FreeCollection(back);

    // An item file gone: the package save fails and writes nothing.
    fs::remove(folder + "/item1.png");
    const std::string failed = sandbox.root() + "/failed.gallery";
    EXPECT_TRUE(FAILED(m->Save(Wide(failed).c_str(), false)));
    EXPECT_FALSE(fs::exists(failed));
    // Any entry in the system temp folder whose name starts with gallery is flagged; rfind at
    // position 0 is a prefix test.
    const std::string tempFolder = CVeltraDirectoryPath::GetTempDirectory().GetStringA().GetString();
    for (const std::string& name : Names(tempFolder))
        EXPECT_NE(name.rfind("gallery", 0), 0u) << "temp folder left: " << name;
    galtest::FreeCollection(m);
}

} // namespace
