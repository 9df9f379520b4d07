// Cache files: exact layout, round trip into a caller's collection, refusal
// of damaged files, freshness against the XML and the atomic replacement.
#include "gallery/model/GalleryCacheFile.h"

#include "gallery/model/GalleryCacheBlock.h"
#include "gallery/model/GalleryCrc32.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryText.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

CVeltraFilePath PathOf(const std::string& path)
{
    return CVeltraFilePath(CAtlString(path.c_str()));
}

uint32_t Word(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A collection with one organization, a category and one item.
CGalleryManifest* MakeTree()
{
    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    m->SetManifestPath(L"/srv/gallery/Animals/imsmanifest.xml");
    m->metadata->SetIdentifier(L"collection");
    m->metadata->GetTitles()->Append(L"en", L"Animals");
    m->metadata->GetTitles()->Append(L"fr", L"Animaux");
    CGalleryOrganization* org = nullptr;
    CGalleryOrganization::Create(&org);
    org->metadata->SetIdentifier(L"org");
    org->manifest = m;
    m->organizations->Add(org);
    CGalleryActivity* top = nullptr;
    CGalleryActivity::Create(&top);
    top->metadata->SetIdentifier(L"top");
    top->organization = org;
    org->activities->Add(top);
    CGalleryFile* file = nullptr;
    CGalleryFile::Create(&file);
    file->SetHref(L"cats/cat.png");
    file->metadata->SetCreationTime(1204243200);
    file->activity = top;
    top->files->Add(file);
    return m;
}

void Free(CGalleryManifest*& m)
{
    m->Cleanup();
    CGalleryManifest::Destroy(&m);
}

void SetMtime(const std::string& path, time_t t)
{
    struct timeval times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

time_t Mtime(const std::string& path)
{
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

class GalleryCacheFile : public ::testing::Test
{
protected:
    void SetUp() override { GalleryCacheCompleteSignature(); }
};

TEST_F(GalleryCacheFile, MinimalFileIsExactlyTheDocumentedBytes)
{
    CGalleryManifest* m = nullptr;
    ASSERT_EQ(CGalleryManifest::Create(&m), S_OK);
    m->SetManifestPath(L"/a/b/c.xml");
    Bytes bytes;
    ASSERT_EQ(GalleryCacheBuildFile(m, &bytes), S_OK);
    ASSERT_EQ(bytes.size(), 280u);
    const std::string signature(bytes.begin(), bytes.begin() + 64);
    EXPECT_EQ(signature, "Veltra Pagora Binary Manifest\r\nFormat: 2006-11-27(a)\r\n\f.abcd....");
    EXPECT_EQ(
        Word(bytes, 64), 0u +
                             [&]
                             {
                                 GalleryCrc32 crc;
                                 crc.Init();
                                 crc.Update(bytes.data() + 68, bytes.size() - 68);
                                 return crc.GetValue();
                             }());
    const uint32_t record[] = {164, 4, 108, 152, 0, 0, 272, 156, 0, 0};
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(Word(bytes, 68 + 4 * i), record[i]) << i;
    Free(m);
}

TEST_F(GalleryCacheFile, ARichTreeLoadsIntoTheCallersCollection)
{
    vxtest::TempDir dir("galcache");
    const CVeltraFilePath cache = PathOf(dir.file("caches/animals.cache")); // folder made on demand
    CGalleryManifest* tree = MakeTree();
    ASSERT_EQ(GalleryCacheWriteFile(tree, cache), S_OK);

    CGalleryManifest* target = MakeTree(); // a stale tree to be replaced
    target->SetModified(true);
    target->metadata->SetIdentifier(L"stale");
    ASSERT_EQ(GalleryCacheLoadManifestFile(target, cache, L"/x/imsmanifest.xml", L"/x/pack.gallery"), S_OK);
    EXPECT_STREQ(target->metadata->GetIdentifier(), L"collection");
    EXPECT_STREQ(target->metadata->GetTitles()->Get(L"fr"), L"Animaux");
    EXPECT_STREQ(target->GetSourcePath(), L"/x/pack.gallery");
    EXPECT_STREQ(target->GetManifestPath(), L"/x/imsmanifest.xml");
    EXPECT_FALSE(target->IsModified());
    EXPECT_TRUE(GalleryFileTime::IsValid(target->timeStamp));
    ASSERT_EQ(target->organizations->count, 1u);
    CGalleryOrganization* org = target->organizations->data[0];
    EXPECT_EQ(org->manifest, target);
    CGalleryActivity* top = org->activities->data[0];
    ASSERT_EQ(top->files->count, 1u);
    EXPECT_STREQ(top->files->data[0]->href, L"cats/cat.png");
    EXPECT_EQ(top->files->data[0]->metadata->GetCreationTime(), 1204243200);
    EXPECT_TRUE(GalleryIsCachedPointer(top));
    EXPECT_TRUE(CGalleryManifest::IsValid(target, true));
    Free(target);
    Free(tree);
}

TEST_F(GalleryCacheFile, DamagedFilesAreRefusedAndLeaveTheCollectionAlone)
{
    CGalleryManifest* tree = MakeTree();
    Bytes good;
    ASSERT_EQ(GalleryCacheBuildFile(tree, &good), S_OK);
    Bytes older = good; // written before the signature was completed
    std::memcpy(older.data() + 56, "....", 4);

    std::vector<std::pair<std::string, Bytes>> cases = {{"old signature", older}};
    for (size_t at = 64; at < good.size(); at += 7)
    {
        Bytes b = good;
        b[at] ^= 0x01;
        cases.push_back({"flip " + std::to_string(at), b});
    }
    for (size_t size : {size_t(0), size_t(67), size_t(68), good.size() - 4})
        cases.push_back({"cut " + std::to_string(size), Bytes(good.begin(), good.begin() + long(size))});

    CGalleryManifest* target = MakeTree();
    target->metadata->SetIdentifier(L"mine");
    const size_t blocks = GalleryCacheBlockCount();
    for (const auto& c : cases)
    {
        EXPECT_TRUE(
            FAILED(GalleryCacheLoadManifest(target, c.second.data(), c.second.size(), L"/m.xml", L"")))
            << c.first;
        EXPECT_STREQ(target->metadata->GetIdentifier(), L"mine") << c.first;
        EXPECT_EQ(GalleryCacheBlockCount(), blocks) << c.first;
    }
    Free(target);
    Free(tree);
}

TEST_F(GalleryCacheFile, FreshnessFollowsTheModificationTimes)
{
    vxtest::TempDir dir("galfresh");
    const std::string xml = dir.file("imsmanifest.xml");
    const std::string cache = dir.file("animals.cache");
    std::ofstream(xml) << "<manifest/>";
    std::ofstream(cache) << "x";
    SetMtime(xml, 1700000000);

    SetMtime(cache, 1700000000);
    EXPECT_TRUE(GalleryCacheIsFresh(PathOf(cache), PathOf(xml))) << "equal times";
    SetMtime(cache, 1699999999);
    EXPECT_FALSE(GalleryCacheIsFresh(PathOf(cache), PathOf(xml))) << "one second older";
    EXPECT_FALSE(GalleryCacheIsFresh(PathOf(dir.file("none.cache")), PathOf(xml))) << "missing";

    // A rewrite stamps the cache 7 s after the XML; touching the XML later
    // makes it stale again.
    GalleryFileTime* stamp = nullptr;
    ASSERT_EQ(GalleryFileTime::Create(&stamp), S_OK);
    ASSERT_EQ(stamp->FromFile(PathOf(xml)), S_OK);
    GalleryCacheStampFile(stamp, PathOf(cache));
    EXPECT_EQ(*stamp->value, 1700000007);
    EXPECT_EQ(Mtime(cache), 1700000007);
    GalleryFileTime::Destroy(&stamp);
    SetMtime(xml, 1700000008);
    EXPECT_FALSE(GalleryCacheIsFresh(PathOf(cache), PathOf(xml)));
}

TEST_F(GalleryCacheFile, AFailedWriteLeavesTheOldCache)
{
    vxtest::TempDir dir("galwrite");
    CGalleryManifest* tree = MakeTree();
    // The cache's folder is a plain file: nothing can be written there.
    std::ofstream(dir.file("blocked")) << "file";
    EXPECT_EQ(GalleryCacheWriteFile(tree, PathOf(dir.file("blocked/a.cache"))), E_FAIL);
    // A directory in the cache's place is never replaced.
    const std::string cache = dir.file("taken.cache");
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    EXPECT_EQ(GalleryCacheWriteFile(tree, PathOf(cache)), E_FAIL);
    struct stat st = {};
    EXPECT_EQ(stat(cache.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    Free(tree);
}

} // namespace
