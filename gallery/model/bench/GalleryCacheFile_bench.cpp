// A generated collection of 10k items with titles in 3 languages:
// opening it from its cache file against parsing its manifest XML (target:
// the cache at least 20x faster), and writing its cache file against one
// write plus fsync of the same bytes (target: at most 1.5x). Building the
// bytes in memory and the atomic replacement of the file are also timed
// alone. The machine is shared: run with --benchmark_repetitions=5 and
// compare medians.
#include "gallery/model/GalleryCacheFile.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/ManifestReader.h"
#include "gallery/model/ManifestWriter.h"
#include "platform/xml/FileOutput.h"
#include "platform/xml/XmlWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Builds an in-memory collection: one organization and a new category every 100 items, so 10000
// items give 100 categories named category0, category100 and so on. Each item gets three titles,
// one keyword, a format, an href and a creation time one higher than the previous item's. The
// caller owns the returned manifest and must Cleanup and Destroy it.
CGalleryManifest* Generate(int items)
{
    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    m->metadata->SetIdentifier(L"collection");
    CGalleryOrganization* org = nullptr;
    CGalleryOrganization::Create(&org);
    org->metadata->SetIdentifier(L"org");
    org->manifest = m;
    m->organizations->Add(org);
    CGalleryActivity* category = nullptr;
    for (int i = 0; i < items; ++i)
    {
        if (i % 100 == 0)
        {
            category = nullptr;
            CGalleryActivity::Create(&category);
            category->metadata->SetIdentifier((L"category" + std::to_wstring(i)).c_str());
            category->metadata->GetTitles()->Append(L"en", L"Category");
            category->organization = org;
            org->activities->Add(category);
        }
        const std::wstring n = std::to_wstring(i);
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        f->metadata->SetIdentifier((L"http://gallery.veltra.invalid/item/" + n).c_str());
        f->metadata->SetFormat(L"image/png");
        f->metadata->SetCreationTime(1204243200 + i);
        f->metadata->GetTitles()->Append(L"en", (L"Item " + n).c_str());
        f->metadata->GetTitles()->Append(L"fr", (L"Objet " + n).c_str());
        f->metadata->GetTitles()->Append(L"de", (L"Ding " + n).c_str());
        f->metadata->GetKeywords()->Append(L"en", L"animals");
        f->SetHref((L"items/item" + n + L".png").c_str());
        f->activity = category;
        category->files->Add(f);
    }
    return m;
}

// Shared inputs in a fresh temporary folder: the manifest XML and the cache file, both written
// from one generated collection, plus cacheBytes, the bytes built from that collection after
// reloading it from the cache.
struct Fixture
{
    std::string dir;
    std::string xml;
    std::string cache;
    std::vector<uint8_t> cacheBytes;
    Fixture()
    {
        char pattern[] = "/tmp/galbenchXXXXXX";
        dir = mkdtemp(pattern);
        xml = dir + "/imsmanifest.xml";
        cache = dir + "/collection.cache";
        // Called before any cache file is written or loaded.
        GalleryCacheCompleteSignature();
        CGalleryManifest* m = Generate(10000);
        IVeltraXMLWriter* w = nullptr;
        CreateXmlFileWriter(&w, CVeltraFilePath(CAtlString(xml.c_str())));
        GalleryWriteManifestXml(m, w);
        w->Close();
        w->Release();
        GalleryCacheWriteFile(m, CVeltraFilePath(CAtlString(cache.c_str())));
        m->Cleanup();
        CGalleryManifest::Destroy(&m);
        // The bytes the write benchmark writes: those of the collection
        // opened from its cache.
        CGalleryManifest::Create(&m);
        // Every load in this file passes the same manifest path and empty string, so each reloaded
        // collection, and the bytes built from it, match this one.
        GalleryCacheLoadManifestFile(m, CVeltraFilePath(CAtlString(cache.c_str())), L"/x/imsmanifest.xml",
                                     L"");
        GalleryCacheBuildFile(m, &cacheBytes);
        m->Cleanup();
        CGalleryManifest::Destroy(&m);
    }
    // The folder is removed when the static fixture is destroyed at program exit.
    ~Fixture() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

Fixture& Shared()
{
    // Built on first use, inside whichever benchmark runs first but before its timed loop, and
    // shared by all of them.
    static Fixture fixture;
    return fixture;
}

void BM_OpenFromCache(benchmark::State& state)
{
    Fixture& f = Shared();
    const CVeltraFilePath cache(CAtlString(f.cache.c_str()));
    // Each iteration creates, loads and destroys a whole manifest, so teardown is part of the
    // time. Any result other than S_OK, even another success code, counts as refused.
    for (auto _ : state)
    {
        CGalleryManifest* m = nullptr;
        CGalleryManifest::Create(&m);
        if (GalleryCacheLoadManifestFile(m, cache, L"/x/imsmanifest.xml", L"") != S_OK)
            state.SkipWithError("cache refused");
        m->Cleanup();
        CGalleryManifest::Destroy(&m);
    }
}
BENCHMARK(BM_OpenFromCache)->Unit(benchmark::kMillisecond);

void BM_OpenFromXml(benchmark::State& state)
{
    Fixture& f = Shared();
    const CVeltraFilePath xml(CAtlString(f.xml.c_str()));
    for (auto _ : state)
    {
        CGalleryManifest* m = nullptr;
        CGalleryManifest::Create(&m);
        // The XML counterpart of the cache load, timed the same way with the same teardown.
        if (GalleryReadManifestXml(m, xml, nullptr) != S_OK)
            state.SkipWithError("parse failed");
        m->Cleanup();
        CGalleryManifest::Destroy(&m);
    }
}
BENCHMARK(BM_OpenFromXml)->Unit(benchmark::kMillisecond);

void BM_WriteCacheFile(benchmark::State& state)
{
    Fixture& f = Shared();
    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    // Loaded once, outside the loop; each iteration writes the same target again.
    GalleryCacheLoadManifestFile(m, CVeltraFilePath(CAtlString(f.cache.c_str())), L"/x/imsmanifest.xml", L"");
    const CVeltraFilePath target(CAtlString((f.dir + "/written.cache").c_str()));
    for (auto _ : state)
        if (GalleryCacheWriteFile(m, target) != S_OK)
            state.SkipWithError("write failed");
    m->Cleanup();
    CGalleryManifest::Destroy(&m);
}
BENCHMARK(BM_WriteCacheFile)->Unit(benchmark::kMillisecond);

// The in-memory part of writing: building the file's bytes alone.
void BM_BuildCacheImage(benchmark::State& state)
{
    Fixture& f = Shared();
    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    GalleryCacheLoadManifestFile(m, CVeltraFilePath(CAtlString(f.cache.c_str())), L"/x/imsmanifest.xml", L"");
    std::vector<uint8_t> bytes;
    for (auto _ : state)
        if (GalleryCacheBuildFile(m, &bytes) != S_OK)
            state.SkipWithError("build failed");
    // Only the last build is compared with the fixture's bytes, after timing, so a mismatch marks
    // the run without slowing it.
    if (bytes != f.cacheBytes)
        state.SkipWithError("the bytes differ from the peer's");
    m->Cleanup();
    CGalleryManifest::Destroy(&m);
}
BENCHMARK(BM_BuildCacheImage)->Unit(benchmark::kMillisecond);

// The file part of writing alone: the same bytes replacing the file
// atomically (temp file, write, fsync, rename).
void BM_ReplaceFile(benchmark::State& state)
{
    Fixture& f = Shared();
    const CVeltraFilePath target(CAtlString((f.dir + "/replaced.cache").c_str()));
    // Each iteration replaces the same target.
    for (auto _ : state)
        if (!ReplaceFileOutsideGallery(target, f.cacheBytes.data(), f.cacheBytes.size()))
            state.SkipWithError("write failed");
}
BENCHMARK(BM_ReplaceFile)->Unit(benchmark::kMillisecond);

// The peer: the same bytes with one write and one fsync.
void BM_WriteAndFsync(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::string target = f.dir + "/plain.cache";
    for (auto _ : state)
    {
        // O_TRUNC makes every iteration rewrite the file from empty, so it writes as many bytes as
        // the other write benchmarks.
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, f.cacheBytes.data(), f.cacheBytes.size()) != ssize_t(f.cacheBytes.size()) ||
            fsync(fd) != 0)
            state.SkipWithError("write failed");
        close(fd);
    }
}
BENCHMARK(BM_WriteAndFsync)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
