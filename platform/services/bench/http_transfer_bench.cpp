// Downloads from lighttpd in a private network, CHttpTransfer beside curl
// (the peer as people run it), same server, same files:
//   - one large file over http and over https: time, and the peak memory of
//     the process (the large file against a tenth of it: the memory must not
//     grow with the file);
//   - many small files over http: ours one after another in one process,
//     curl fetching all the URLs in one invocation.
// Every measurement runs in a fresh child process (its peak RSS is the
// child's own). Needs root (private network namespace).
//
//   platform_services_http_bench [large MB = 1024] [small count = 1000]
//                                [small KB = 10] [repetitions = 3]
//                                [cases = http,https,small]
#include "platform/core/WinTypes.h"
#include "platform/services/HttpTransfer.h"
#include "testing/ChildMeasure.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using vxtest::CTestWebServers;
using vxtest::InChild;
using vxtest::Measure;

namespace
{

// Ours: a Qt application, then the transfers one after another, with one
// transfer object (connections kept) or a fresh one per file (as the
// gallery's downloads run).
int Ours(const std::string& ca, const std::vector<std::pair<std::string, std::string>>& jobs,
         bool freshPerFile = false)
{
    // QCoreApplication keeps references to argc and argv, so both live in this frame as long as
    // app does.
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The test servers' CA, so https transfers to the private server can be verified.
    CHttpTransfer::AddTrustedCaCertificates(QString::fromStdString(ca));
    auto transfer = std::make_unique<CHttpTransfer>();
    for (const auto& [url, file] : jobs)
    {
        if (freshPerFile)
            transfer = std::make_unique<CHttpTransfer>();
        // The first failed transfer ends the run with 1; later files are not tried.
        if (transfer->Get(CAtlString(url.c_str()), CAtlString(file.c_str())) != S_OK)
            return 1;
    }
    return 0;
}

bool MakeFile(const std::string& path, long long bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // One 1 MiB block written over and over; the last write is shorter: 2.5 MiB takes 1, 1 and 0.5
    // MiB.
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 131 + i / 4096);
    for (long long left = bytes; left > 0;)
    {
        const size_t n = size_t(std::min<long long>(left, (long long)block.size()));
        fwrite(block.data(), 1, n, f);
        left -= (long long)n;
    }
    // Success is judged by fclose alone.
    return fclose(f) == 0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // For an even count this is the upper middle: {1, 2, 3, 4} gives 3. The vector must not be
    // empty.
    return v[v.size() / 2];
}

// Wall and CPU times of the repetitions of one side.
struct Series
{
    std::vector<double> wall;
    std::vector<double> cpu;
    // Turns false once any repetition of this side failed and stays so.
    bool ok = true;
    void Add(const Measure& m)
    {
        wall.push_back(m.seconds);
        cpu.push_back(m.cpuSeconds);
        ok = ok && m.ok;
    }
};

double Min(const std::vector<double>& v)
{
    // Needs at least one value, which the repetition count of at least 1 ensures.
    return *std::min_element(v.begin(), v.end());
}

void PrintRow(const std::string& label, const Series& ours, const Series& peer)
{
    const double o = Median(ours.wall), p = Median(peer.wall);
    // speed is curl's median over ours, so above 1 means ours was faster: ours 2 s against curl
    // 2.4 s prints 1.20.
    printf("%-24s %8.3f %8.3f %8.2f %8.3f %8.3f %9.3f %9.3f%s\n", label.c_str(), o, p, p / o, Min(ours.wall),
           Min(peer.wall), Median(ours.cpu), Median(peer.cpu),
           ours.ok && peer.ok ? "" : "  (a download FAILED)");
}

} // namespace

int main(int argc, char** argv)
{
    // A non-numeric argument reads as 0 through atoll and atoi.
    const long long largeMb = argc > 1 ? atoll(argv[1]) : 1024;
    const int smallCount = argc > 2 ? atoi(argv[2]) : 1000;
    const int smallKb = argc > 3 ? atoi(argv[3]) : 10;
    // At least one repetition, so Median and Min always have a value.
    const int repetitions = argc > 4 ? std::max(1, atoi(argv[4])) : 3;
    // Wrapped in commas so only whole names match: ",http," is not found inside ",https,".
    const std::string cases = "," + std::string(argc > 5 ? argv[5] : "http,https,small") + ",";
    const auto wanted = [&](const std::string& name)
    { return cases.find("," + name + ",") != std::string::npos; };

    std::string why;
    if (!vxtest::EnterPrivateNetworkWithHosts(CTestWebServers::Hosts(), &why))
    {
        fprintf(stderr, "cannot run: %s\n", why.c_str());
        // Exit code 2 for setup failures, apart from 1 for a failed download.
        return 2;
    }
    vxtest::TempDir folder("httpbench");
    CTestWebServers servers;
    if (!servers.Start(folder.path(), &why, false, false))
    {
        fprintf(stderr, "servers did not start: %s\n", why.c_str());
        return 2;
    }
    const std::string www = servers.DocumentRoot();
    const std::string out = folder.path() + "/out";
    vxtest::makeDirs(out);
    vxtest::makeDirs(www + "/small");
    // Megabytes to bytes by a shift of 20: 1024 MB is 1 GiB.
    const long long largeBytes = largeMb << 20;
    // The smaller file is at least 1 MiB: a 5 MB large file would give 0.5 MiB, raised to 1 MiB.
    const long long tenthBytes = std::max<long long>(1 << 20, largeBytes / 10);
    if (!MakeFile(www + "/large.bin", largeBytes) || !MakeFile(www + "/tenth.bin", tenthBytes))
    {
        fprintf(stderr, "cannot write the files\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> smallJobs;
    std::string curlConfig;
    // Only built when small files are wanted; otherwise the job list and the curl config stay
    // empty.
    for (int i = 0; i < smallCount && wanted("small"); ++i)
    {
        char name[32];
        snprintf(name, sizeof name, "/small/%04d.bin", i);
        MakeFile(www + name, (long long)smallKb << 10);
        const std::string url = std::string("http://") + CTestWebServers::Host + name;
        const std::string file = out + "/" + std::to_string(i) + ".bin";
        smallJobs.emplace_back(url, file);
        // One url and output pair per file lets a single curl invocation fetch them all.
        curlConfig += "url = \"" + url + "\"\noutput = \"" + file + "\"\n";
    }
    const std::string configFile = folder.write("curl-small.conf", curlConfig);
    const std::string ca = servers.CaFile();

    printf("input: %lld MB and %lld MB files, %d files of %d KB; lighttpd on loopback; %d repetitions; "
           "median (and min) wall time\n",
           largeMb, tenthBytes >> 20, smallCount, smallKb, repetitions);
    printf("%-24s %8s %8s %8s %8s %8s %9s %9s\n", "case", "ours s", "curl s", "speed", "ours min", "curl min",
           "ours cpu", "curl cpu");

    bool ok = true;
    for (const char* scheme : {"http", "https"})
    {
        if (!wanted(scheme))
            continue;
        const std::string url = std::string(scheme) + "://" + CTestWebServers::Host + "/large.bin";
        const std::string tenthUrl = std::string(scheme) + "://" + CTestWebServers::Host + "/tenth.bin";
        const std::string file = out + "/large.bin";
        Series ours, peer;
        long oursPeak = 0, peerPeak = 0;
        for (int r = 0; r < repetitions; ++r)
        {
            // Each side runs in its own child, and the file is removed after each run so every
            // download writes a new file.
            Measure m = InChild([&]() { return Ours(ca, {{url, file}}); });
            ours.Add(m);
            oursPeak = std::max(oursPeak, m.peakKb);
            unlink(file.c_str());
            m = InChild(
                [&]() {
                    return vxtest::ExecQuiet({"curl", "-sS", "-f", "--cacert", ca, "-o", file, url});
                });
            peer.Add(m);
            peerPeak = std::max(peerPeak, m.peakKb);
            unlink(file.c_str());
        }
        // The smaller file is measured once, only for its peak memory beside the large file's.
        const Measure tenth = InChild([&]() { return Ours(ca, {{tenthUrl, file}}); });
        unlink(file.c_str());
        PrintRow(std::string(scheme) + " large", ours, peer);
        printf("%-24s ours %ld KB (%lld MB file: %ld KB), curl %ld KB\n",
               (std::string(scheme) + " peak RSS").c_str(), oursPeak, tenthBytes >> 20, tenth.peakKb,
               peerPeak);
        ok = ok && ours.ok && peer.ok && tenth.ok;
    }

    Series ours, oursFresh, peer;
    // The three sides alternate within each repetition rather than running in blocks.
    for (int r = 0; r < repetitions && wanted("small"); ++r)
    {
        ours.Add(InChild([&]() { return Ours(ca, smallJobs); }));
        oursFresh.Add(InChild([&]() { return Ours(ca, smallJobs, true); }));
        peer.Add(InChild([&]() { return vxtest::ExecQuiet({"curl", "-sS", "-f", "-K", configFile}); }));
    }
    if (wanted("small"))
    {
        PrintRow("http small files", ours, peer);
        PrintRow("  fresh object per file", oursFresh, peer);
        ok = ok && ours.ok && oursFresh.ok && peer.ok;
    }
    printf("speed = curl time / ours (at least 0.8 wanted for the large file, 0.5 for the small files); "
           "cpu = user + system seconds\n");
    // 1 when any download of any case failed.
    return ok ? 0 : 1;
}
