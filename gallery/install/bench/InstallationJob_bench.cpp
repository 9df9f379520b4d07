// One installation job from a local source (a CD's "Gallery Data Files"
// folder holding the description and one collection folder) into an empty
// gallery, against `cp -r` of the collection folder on the same disk, run
// side by side (target: at most 1.2x cp's time).
//
// Then the same items as zip packages (one per category of --per-package
// items) served by lighttpd over http in a private network: the job from
// the URL against a shell loop that runs curl and `unzip -q` on each
// package, as a user would fetch and unpack them (target: at most 1.2x).
// Needs root for the private network; without it that part is skipped.
//
//   gallery_install_installation_job_bench [--mb 500] [--items 5000] [--runs 3] [--dir PATH]
//                                           [--per-package 500] [--no-http]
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
#include "gallery/install/GalleryInstallation.h"
#include "platform/archive/ZipHelpers.h"
#include "testing/WebServers.h"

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

CAtlString Text(const std::string& s)
{
    return CAtlString(s.c_str());
}

// A collection folder of items [first, first + items): spread over
// categories of 100 and over sub-folders of 500 files, with its manifest.
void MakeCollection(const std::string& folder, const std::string& id, long long totalBytes, int items,
                    int first = 0)
{
    fs::create_directories(folder);
    const size_t each = static_cast<size_t>(std::max<long long>(1, totalBytes / std::max(1, items)));
    std::vector<char> bytes(each);
    std::mt19937 random(11);
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });

    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    m->metadata->SetIdentifier(Text(id));
    m->metadata->SetVersion(L"1.0");
    CGalleryOrganization* org = nullptr;
    CGalleryOrganization::Create(&org);
    org->metadata->SetIdentifier(L"bench.org");
    org->manifest = m;
    m->organizations->Add(org);
    CGalleryActivity* category = nullptr;
    for (int i = first; i < first + items; ++i)
    {
        if (i == first || i % 100 == 0)
        {
            category = nullptr;
            CGalleryActivity::Create(&category);
            const std::string id = "bench.cat" + std::to_string(i / 100);
            category->metadata->SetIdentifier(Text(id));
            category->metadata->titles->Set(L"en", Text(id));
            category->organization = org;
            org->activities->Add(category);
        }
        const std::string sub = "part" + std::to_string(i / 500);
        fs::create_directories(folder + "/" + sub);
        const std::string href = sub + "/item" + std::to_string(i) + ".galleryitem";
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
}

// The local source: one collection folder and the description naming it.
void MakeSource(const std::string& source, long long totalBytes, int items)
{
    MakeCollection(source + "/collection", "bench.collection", totalBytes, items);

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

// Create, Open (description copied and read), Run (the install with its
// saves), Release. runSeconds gets Run's share.
double RunJob(const std::string& source, const std::string& gallery, double& runSeconds)
{
    fs::create_directories(gallery);
    const auto start = Clock::now();
    CGalleryInstallation* job = nullptr;
    CGalleryInstallation::Create(&job);
    long hr = job->Open(CVeltraDirectoryPath(Text(gallery)), Text(source), true);
    const auto run = Clock::now();
    if (SUCCEEDED(hr) && job->GetCategoryCount() == 1)
    {
        job->GetCategory(0)->SetAction(CGalleryInstallation::ActionAdd);
        hr = job->Run();
    }
    runSeconds = Seconds(run);
    CGalleryInstallation::Release(&job);
    const double s = Seconds(start);
    if (hr != S_OK)
        std::fprintf(stderr, "job failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    return s;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Min(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

// The web source: the items as zip packages below www/zips, one category
// per package, and the description naming them. The package names.
std::vector<std::string> MakeZipSource(const std::string& www, const std::string& staging,
                                       long long totalBytes, int items, int perPackage)
{
    std::vector<std::string> names;
    std::string description = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gallery><categories>";
    fs::create_directories(www + "/zips");
    const int packages = (items + perPackage - 1) / perPackage;
    for (int p = 0; p < packages; ++p)
    {
        const int first = p * perPackage;
        const int count = std::min(perPackage, items - first);
        const std::string name = "pkg" + std::to_string(p);
        const std::string folder = staging + "/" + name;
        MakeCollection(folder, "bench.zip." + name, totalBytes * count / items, count, first);
        if (!ZipFolder(CVeltraDirectoryPath(Text(folder)),
                       CVeltraFilePath(Text(www + "/zips/" + name + ".zip"))))
            std::fprintf(stderr, "cannot zip %s\n", folder.c_str());
        fs::remove_all(folder);
        description += "<category id=\"bench." + name + "\" version=\"1.0\"><title><t language=\"en\">" +
                       name + "</t></title><files><file id=\"bench.zip." + name + "\" version=\"1.0\">zips/" +
                       name + ".zip</file></files></category>";
        names.push_back(name);
    }
    description += "</categories></gallery>\n";
    std::ofstream(www + "/gallery_categories.xml") << description;
    return names;
}

// The peer: each package fetched by curl and unpacked by unzip -q, one
// after the other, in a shell loop.
double RunCurlUnzip(const std::string& baseUrl, const std::vector<std::string>& names,
                    const std::string& target)
{
    fs::create_directories(target);
    std::string script = "set -e; cd \"$1\"; shift; for p in \"$@\"; do curl -sS -f -o \"$p.zip\" \"" +
                         baseUrl + "/zips/$p.zip\"; unzip -q \"$p.zip\" -d \"$p\"; done";
    std::vector<std::string> argv = {"sh", "-c", script, "sh", target};
    argv.insert(argv.end(), names.begin(), names.end());
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execvp("sh", args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "curl + unzip failed\n");
    return s;
}

// Create, Open from the URL, every category added, Run, Release.
double RunUrlJob(const std::string& url, const std::string& gallery)
{
    fs::create_directories(gallery);
    const auto start = Clock::now();
    CGalleryInstallation* job = nullptr;
    CGalleryInstallation::Create(&job);
    long hr = job->Open(CVeltraDirectoryPath(Text(gallery)), Text(url), true);
    if (SUCCEEDED(hr))
    {
        for (unsigned i = 0; i < job->GetCategoryCount(); ++i)
            job->GetCategory(i)->SetAction(CGalleryInstallation::ActionAdd);
        hr = job->Run();
    }
    CGalleryInstallation::Release(&job);
    const double s = Seconds(start);
    if (hr != S_OK)
        std::fprintf(stderr, "job over http failed: 0x%08lx\n", static_cast<unsigned long>(hr));
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    long long mb = 500;
    int items = 5000, runs = 3, perPackage = 500;
    bool http = true;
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
        else if (!std::strcmp(argv[i], "--per-package"))
            perPackage = std::max(1, std::atoi(argv[i + 1]));
    }
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--no-http"))
            http = false;
    // The private network is entered before any thread starts.
    std::string noHttp = http ? std::string() : std::string("--no-http");
    if (http && !vxtest::EnterPrivateNetworkWithHosts(vxtest::CTestWebServers::Hosts(), &noHttp))
        http = false;
    const std::string root = dir + "/installation_job_bench." + std::to_string(getpid());
    fs::create_directories(root + "/home");
    fs::create_directories(root + "/tmp");
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    QCoreApplication app(argc, argv);
    const std::string source = root + "/cd/Gallery Data Files";
    std::printf("generating %lld MB in %d items under %s\n", mb, items, root.c_str());
    MakeSource(source, mb << 20, items);
    sync();

    std::vector<double> cp, job, run;
    for (int r = 0; r < runs; ++r)
    {
        const std::string cpTarget = root + "/cp" + std::to_string(r);
        const std::string gallery = root + "/gallery" + std::to_string(r);
        double runSeconds = 0;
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
        fs::remove_all(cpTarget);
        fs::remove_all(gallery);
        sync();
    }
    const double c = Median(cp), j = Median(job);
    std::printf("median: cp -r %.3f s, installation job %.3f s, ratio %.2fx (min %.3f s vs %.3f s)\n", c, j,
                j / c, Min(cp), Min(job));

    if (!http)
        std::printf("zip packages over http: skipped (%s)\n", noHttp.c_str());
    else
    {
        vxtest::CTestWebServers servers;
        std::string why;
        fs::create_directories(root + "/web");
        if (!servers.Start(root + "/web", &why, false, false))
            std::printf("zip packages over http: skipped (servers: %s)\n", why.c_str());
        else
        {
            const std::vector<std::string> names =
                MakeZipSource(servers.DocumentRoot(), root + "/staging", mb << 20, items, perPackage);
            sync();
            const std::string url = std::string("http://") + vxtest::CTestWebServers::Host;
            std::vector<double> peer, ours;
            for (int r = 0; r < runs; ++r)
            {
                const std::string peerTarget = root + "/unzipped" + std::to_string(r);
                const std::string gallery = root + "/webgallery" + std::to_string(r);
                if (r % 2 == 0)
                {
                    peer.push_back(RunCurlUnzip(url, names, peerTarget));
                    ours.push_back(RunUrlJob(url, gallery));
                }
                else
                {
                    ours.push_back(RunUrlJob(url, gallery));
                    peer.push_back(RunCurlUnzip(url, names, peerTarget));
                }
                std::printf("http run %d: curl + unzip -q %.3f s, installation job %.3f s\n", r + 1,
                            peer.back(), ours.back());
                fs::remove_all(peerTarget);
                fs::remove_all(gallery);
                sync();
            }
            const double pm = Median(peer), om = Median(ours);
            std::printf(
                "zip packages over http (%zu packages), median: curl + unzip -q %.3f s, installation job "
                "%.3f s, ratio %.2fx (min %.3f s vs %.3f s)\n",
                names.size(), pm, om, om / pm, Min(peer), Min(ours));
        }
    }
    fs::remove_all(root);
    return 0;
}
