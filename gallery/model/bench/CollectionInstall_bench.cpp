// Installing a generated collection into an empty gallery (Install, then
// SaveInPlace) against `cp -r` of the same folder tree on the same disk, run
// side by side (target: at most 1.2x cp's time).
//
//   collection_install_bench [--mb 500] [--items 5000] [--runs 3] [--dir PATH]
//
// The tree is made below PATH (default: $TMPDIR or /tmp) and removed at the
// end. Both sides read the same source from the page cache and write into
// fresh folders beside it; each run's destinations are removed before the next.
// HOME points into the tree for the run, so the gallery's cache files stay there.
#include "gallery/model/GalleryCacheFile.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/InstalledCollections.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// items files of size bytes each in categories of 100, with the manifest.
void Generate(const std::string& folder, long long totalBytes, int items)
{
    fs::create_directories(folder);
    const size_t each = static_cast<size_t>(std::max<long long>(1, totalBytes / std::max(1, items)));
    std::vector<char> data(each);
    std::mt19937 random(7);
    for (char& c : data)
        c = static_cast<char>(random());
    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    m->metadata->SetIdentifier(L"bench-collection");
    m->metadata->SetVersion(L"1.0");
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
            const std::wstring id = L"cat" + std::to_wstring(i / 100);
            category->metadata->SetIdentifier(id.c_str());
            category->metadata->titles->Set(L"en", id.c_str());
            category->organization = org;
            org->activities->Add(category);
        }
        const std::string name = "item" + std::to_string(i) + ".galleryitem";
        data[0] = static_cast<char>(i); // no two files alike
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(each));
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        f->metadata->SetIdentifier((L"item" + std::to_wstring(i)).c_str());
        f->metadata->titles->Set(L"en", (L"Item " + std::to_wstring(i)).c_str());
        f->SetHref(Wide(name).c_str());
        f->activity = category;
        category->files->Add(f);
    }
    m->Save(Wide(folder + "/imsmanifest.xml").c_str(), false);
    m->Cleanup();
    CGalleryManifest::Destroy(&m);
}

double g_installSeconds = 0; // Install alone, of the last run
double g_updateSeconds = 0;  // installing it again over itself, with the save
double g_uninstallSeconds = 0;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double RunCp(const std::string& source, const std::string& target)
{
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        execlp("cp", "cp", "-r", source.c_str(), target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "cp failed\n");
    return s;
}

// Returns the time of Install + SaveInPlace; openSeconds gets the open's.
double RunInstall(const std::string& source, const std::string& gallery, double& openSeconds)
{
    fs::create_directories(gallery);
    CGalleryManifest* g = nullptr;
    CGalleryManifest::Create(&g);
    g->metadata->SetIdentifier(L"gallery");
    g->SetManifestPath(Wide(gallery + "/imsmanifest.xml").c_str());
    auto start = Clock::now();
    CGalleryManifest* c = nullptr;
    CGalleryManifest::Create(&c);
    if (FAILED(c->Open(Wide(source + "/imsmanifest.xml").c_str(), nullptr, false)))
        std::fprintf(stderr, "open failed\n");
    openSeconds = Seconds(start);
    start = Clock::now();
    HRESULT hr = CGalleryInstalledManifest::Install(g, &c, nullptr);
    g_installSeconds = Seconds(start);
    if (SUCCEEDED(hr))
        hr = g->SaveInPlace();
    const double s = Seconds(start);
    if (FAILED(hr))
        std::fprintf(stderr, "install failed: 0x%08x\n", static_cast<unsigned>(hr));
    if (c)
    {
        c->Cleanup();
        CGalleryManifest::Destroy(&c);
    }
    // The same collection again (an update: every item matched), then its
    // removal, each with the save after it.
    CGalleryManifest::Create(&c);
    c->Open(Wide(source + "/imsmanifest.xml").c_str(), nullptr, false);
    start = Clock::now();
    hr = CGalleryInstalledManifest::Install(g, &c, nullptr);
    if (SUCCEEDED(hr))
        hr = g->SaveInPlace();
    g_updateSeconds = Seconds(start);
    if (hr != kGalleryInstallReplacedRecord && hr != S_OK)
        std::fprintf(stderr, "update failed: 0x%08x\n", static_cast<unsigned>(hr));
    CGalleryManifest* record = nullptr;
    CGalleryManifest::Create(&record);
    CVeltraFilePath recordPath;
    CGalleryInstalledManifest::GetRecordPath(recordPath, L"bench-collection",
                                             CVeltraDirectoryPath(Wide(gallery).c_str()));
    record->Open(recordPath.GetString().GetString(), nullptr, false);
    start = Clock::now();
    hr = CGalleryInstalledManifest::Uninstall(g, &record);
    g_uninstallSeconds = Seconds(start);
    if (FAILED(hr))
        std::fprintf(stderr, "uninstall failed: 0x%08x\n", static_cast<unsigned>(hr));
    for (CGalleryManifest* left : {c, record})
        if (left)
        {
            left->Cleanup();
            CGalleryManifest::Destroy(&left);
        }
    g->Cleanup();
    CGalleryManifest::Destroy(&g);
    return s;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    long long mb = 500;
    int items = 5000, runs = 3;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (!std::strcmp(argv[i], "--mb"))
            mb = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--items"))
            items = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--dir"))
            dir = argv[i + 1];
    }
    const std::string root = dir + "/collection_install_bench." + std::to_string(getpid());
    // The gallery's cache files go below the home folder: keep them in the tree.
    fs::create_directories(root + "/home");
    setenv("HOME", (root + "/home").c_str(), 1);
    GalleryCacheCompleteSignature();
    const std::string source = root + "/source";
    std::printf("generating %lld MB in %d items under %s\n", mb, items, root.c_str());
    Generate(source, mb << 20, items);
    sync();

    std::vector<double> cp, install, open;
    for (int r = 0; r < runs; ++r)
    {
        const std::string cpTarget = root + "/cp" + std::to_string(r);
        const std::string gallery = root + "/gallery" + std::to_string(r);
        // Alternate which side goes first.
        double o = 0;
        if (r % 2 == 0)
        {
            cp.push_back(RunCp(source, cpTarget));
            install.push_back(RunInstall(source, gallery, o));
        }
        else
        {
            install.push_back(RunInstall(source, gallery, o));
            cp.push_back(RunCp(source, cpTarget));
        }
        open.push_back(o);
        std::printf(
            "run %d: cp -r %.3f s, Install+SaveInPlace %.3f s (Install %.3f s; open %.3f s; update %.3f s; "
            "uninstall %.3f s)\n",
            r + 1, cp.back(), install.back(), g_installSeconds, o, g_updateSeconds, g_uninstallSeconds);
        fs::remove_all(cpTarget);
        fs::remove_all(gallery);
        sync();
    }
    const double c = Median(cp), i = Median(install);
    std::printf("median: cp -r %.3f s, Install+SaveInPlace %.3f s, ratio %.2fx (open alone %.3f s)\n", c, i,
                i / c, Median(open));
    fs::remove_all(root);
    return 0;
}
