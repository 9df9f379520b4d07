// One installation job from a local source (a CD's "Gallery Data Files"
// folder holding the description and one collection folder) into an empty
// gallery, against `cp -r` of the collection folder on the same disk, run
// side by side (target: at most 1.2x cp's time).
//
//   gallery_services_installation_job_bench [--mb 500] [--items 5000] [--runs 3] [--dir PATH]
//
// The tree is made below PATH (default: $TMPDIR or /tmp) and removed at the
// end. HOME and TMPDIR point into the tree for the run, so the gallery's cache
// files and the job's working folder stay there.
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/services/GalleryInstallation.h"

#include <QCoreApplication>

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

// Converts a std::string to the library string type through its character data; every identifier,
// title, href and path handed to the gallery model goes through it.
CAtlString Text(const std::string& s)
{
    return CAtlString(s.c_str());
}

// The collection folder: items spread over categories of 100 and over
// sub-folders of 500 files, with its manifest; then the description naming it.
void MakeSource(const std::string& source, long long totalBytes, int items)
{
    const std::string folder = source + "/collection";
    fs::create_directories(folder);
    // Bytes per item are the total divided by the item count, with both the divisor and the result
    // at least 1. For example, 500 MB (524288000 bytes) over 5000 items gives 104857 bytes per
    // file, so the tree ends slightly under the requested size.
    const size_t each = static_cast<size_t>(std::max<long long>(1, totalBytes / std::max(1, items)));
    std::vector<char> bytes(each);
    // A fixed seed makes every run generate the same filler bytes.
    std::mt19937 random(11);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });

    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    m->metadata->SetIdentifier(L"bench.collection");
    m->metadata->SetVersion(L"1.0");
    CGalleryOrganization* org = nullptr;
    CGalleryOrganization::Create(&org);
    org->metadata->SetIdentifier(L"bench.org");
    org->manifest = m;
    m->organizations->Add(org);
    CGalleryActivity* category = nullptr;
    for (int i = 0; i < items; ++i)
    {
        // Every 100th item opens a new category: items 0–99 go into bench.cat0, items 100–199 into
        // bench.cat1, and so on.
        if (i % 100 == 0)
        {
            category = nullptr;
            CGalleryActivity::Create(&category);
            const std::string id = "bench.cat" + std::to_string(i / 100);
            category->metadata->SetIdentifier(Text(id));
            category->metadata->titles->Set(L"en", Text(id));
            category->organization = org;
            org->activities->Add(category);
        }
        // The sub-folder changes every 500 items, so item 1234 is written to
        // part2/item1234.galleryitem.
        const std::string sub = "part" + std::to_string(i / 500);
        // create_directories does not fail when the folder already exists, so calling it once per
        // item is harmless.
        fs::create_directories(folder + "/" + sub);
        const std::string href = sub + "/item" + std::to_string(i) + ".galleryitem";
        // Stamps the item index into the first bytes so the files differ from one another; the min
        // keeps the copy inside a buffer smaller than an int.
        std::memcpy(bytes.data(), &i, std::min(sizeof i, bytes.size()));
        std::ofstream(folder + "/" + href, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(each));
        CGalleryFile* file = nullptr;
        CGalleryFile::Create(&file);
        file->metadata->SetIdentifier(Text("bench.item" + std::to_string(i)));
        file->metadata->titles->Set(L"en", Text("Item " + std::to_string(i)));
        file->SetHref(Text(href));
        file->activity = category;
        category->files->Add(file);
    }
    m->Save(Text(folder + "/imsmanifest.xml"), false);
    m->Cleanup();
    CGalleryManifest::Destroy(&m);

    // The description lists one category whose single file entry names the collection folder and
    // repeats the manifest's identifier and version.
    std::ofstream(source + "/gallery_categories.xml")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gallery><categories>"
           "<category id=\"bench\" version=\"1.0\"><title><t language=\"en\">Bench</t></title>"
           "<files><file id=\"bench.collection\" version=\"1.0\">collection</file></files></category>"
           "</categories></gallery>\n";
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The timing spans from fork to the return of waitpid, so the child's process start-up is
// included.
double RunCp(const std::string& source, const std::string& target)
{
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        execlp("cp", "cp", "-r", source.c_str(), target.c_str(), static_cast<char*>(nullptr));
        // Reached only when execlp fails; 127 is the conventional status for a command that cannot
        // be run, and _exit keeps the child from running the parent's exit handlers.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = Seconds(start);
    // A failure is reported, but the time is still returned and counted in the median.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "cp failed\n");
    return s;
}

// Create, Open (description copied and read), Run (the install with its
// saves), Release. runSeconds gets Run's share.
double RunJob(const std::string& source, const std::string& gallery, double& runSeconds)
{
    fs::create_directories(gallery);
    const auto start = Clock::now();
    CGalleryInstallation* job = nullptr;
    CGalleryInstallation::Create(&job);
    long hr = job->Open(CVeltraDirectoryPath(Text(gallery)), Text(source), true);
    // This time point splits Open from Run; Open's share is the total minus runSeconds.
    const auto run = Clock::now();
    // Run happens only when Open succeeded and found exactly the one category that the generated
    // description holds.
    if (SUCCEEDED(hr) && job->GetCategoryCount() == 1)
    {
        job->GetCategory(0)->SetAction(CGalleryInstallation::ActionAdd);
        hr = job->Run();
    }
    runSeconds = Seconds(run);
    CGalleryInstallation::Release(&job);
    // The total includes Release.
    const double s = Seconds(start);
    if (hr != S_OK)
        std::fprintf(stderr, "job failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    return s;
}

// Sorts a copy. For an even count it picks the upper of the two middle values, e.g. index 2 of 4.
// The vector is never empty because runs is at least 1.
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
    // Options are read in pairs: an unknown flag skips its value as well, and a trailing flag
    // without a value is ignored.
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
    // The process id in the folder name keeps simultaneous runs apart.
    const std::string root = dir + "/installation_job_bench." + std::to_string(getpid());
    fs::create_directories(root + "/home");
    fs::create_directories(root + "/tmp");
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    QCoreApplication app(argc, argv);
    const std::string source = root + "/cd/Gallery Data Files";
    std::printf("generating %lld MB in %d items under %s\n", mb, items, root.c_str());
    // Shifting by 20 turns MB into bytes: 500 << 20 = 524288000.
    MakeSource(source, mb << 20, items);
    // Flushes the generated files to disk before any timing, so the first measurement does not pay
    // for their writeback.
    sync();

    std::vector<double> cp, job, run;
    for (int r = 0; r < runs; ++r)
    {
        const std::string cpTarget = root + "/cp" + std::to_string(r);
        const std::string gallery = root + "/gallery" + std::to_string(r);
        double runSeconds = 0;
        // The order of cp and the job alternates on each run, so neither one always runs after the
        // other has warmed the file cache.
        if (r % 2 == 0)
        {
            cp.push_back(RunCp(source + "/collection", cpTarget));
            job.push_back(RunJob(source, gallery, runSeconds));
        }
        else
        {
            job.push_back(RunJob(source, gallery, runSeconds));
            cp.push_back(RunCp(source + "/collection", cpTarget));
        }
        run.push_back(runSeconds);
        std::printf("run %d: cp -r %.3f s, installation job %.3f s (Run %.3f s)\n", r + 1, cp.back(),
                    job.back(), runSeconds);
        // Each run's copies are deleted and synced before the next run, so every run starts from
        // the same disk state.
        fs::remove_all(cpTarget);
        fs::remove_all(gallery);
        sync();
    }
    const double c = Median(cp), j = Median(job);
    // The ratio is the job's time over cp's time, compared against the 1.2x target.
    std::printf("median: cp -r %.3f s, installation job %.3f s, ratio %.2fx\n", c, j, j / c);
    fs::remove_all(root);
    return 0;
}
