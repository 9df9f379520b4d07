// Start-up cost of a console program of ours against a bare Qt console
// program: each probe is started many times, interleaved so that the load of
// the machine falls on all of them alike, with its output sent to /dev/null.
// Wall time is taken from just before the start to the end of the wait, peak
// RSS from the child's resource usage. Prints min and median of each probe and
// the ratio of every probe to the first (the peer).
//
// Run: taskset -c 0,1 build/bench/startup_bench [--runs N] [NAME=PATH ...]
// Without NAME=PATH arguments the probes built next to it are measured.
#include "testing/BenchmarkPairs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

using VxBenchmarkPairs::Median;
using VxBenchmarkPairs::Min;

struct Probe
{
    std::string name;
    std::string path;
    std::string what;
    std::vector<double> millis;
    std::vector<double> rssMiB;
};

double Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// One start: false when the program could not be started or failed.
bool RunOnce(Probe& probe)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(probe.path.c_str()), const_cast<char*>("--help"), nullptr};
    const double start = Now();
    pid_t pid;
    const int error = posix_spawn(&pid, probe.path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
    {
        std::fprintf(stderr, "cannot start %s: %s\n", probe.path.c_str(), std::strerror(error));
        return false;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            return false;
    const double elapsed = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        std::fprintf(stderr, "%s ended with status %d\n", probe.path.c_str(), status);
        return false;
    }
    probe.millis.push_back(elapsed);
    probe.rssMiB.push_back(double(usage.ru_maxrss) / 1024.0);
    return true;
}

std::string Folder(const char* program)
{
    const std::string self = program;
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 200;
    std::vector<Probe> probes;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (eq != std::string::npos && eq > 0)
            probes.push_back({arg.substr(0, eq), arg.substr(eq + 1), "", {}, {}});
        else
        {
            std::fprintf(stderr, "usage: %s [--runs N] [NAME=PATH ...] (the first probe is the peer)\n",
                         argv[0]);
            return 2;
        }
    }
    if (probes.empty())
    {
        const std::string dir = Folder(argv[0]);
        probes = {
            {"bare", dir + "/startup_bare_probe", "QCoreApplication only, links Qt6::Core (peer)", {}, {}},
            {"console",
             dir + "/startup_console_probe",
             "platform + ZIP layer, as the programs link them",
             {},
             {}},
            {"bare+zip", dir + "/startup_bare_zip_probe", "the bare program also linking libzip", {}, {}},
            {"bare+gui",
             dir + "/startup_bare_gui_probe",
             "the bare program also linking Qt6::Gui and Qt6::Widgets",
             {},
             {}},
        };
    }
    for (Probe& p : probes)
        if (access(p.path.c_str(), X_OK) != 0)
        {
            std::fprintf(stderr, "no such program: %s\n", p.path.c_str());
            return 2;
        }

    // A few starts that are not counted fill the page cache.
    for (Probe& p : probes)
        for (int i = 0; i < 3; ++i)
            if (!RunOnce(p))
                return 1;
    for (Probe& p : probes)
        p.millis.clear(), p.rssMiB.clear();
    for (int r = 0; r < runs; ++r)
        for (Probe& p : probes)
            if (!RunOnce(p))
                return 1;

    std::printf("input: each program run as 'PROGRAM --help' %d times, interleaved, output to /dev/null; "
                "peer: %s\n",
                runs, probes.front().name.c_str());
    std::printf("%-12s %10s %10s %9s %9s %11s %11s %9s  %s\n", "program", "wall min", "wall med", "ratio min",
                "ratio med", "RSS min", "RSS med", "RSS ratio", "what");
    const Probe& peer = probes.front();
    const double peerMin = Min(peer.millis), peerMed = Median(peer.millis), peerRss = Median(peer.rssMiB);
    for (const Probe& p : probes)
    {
        const double mn = Min(p.millis), md = Median(p.millis), rss = Median(p.rssMiB);
        std::printf("%-12s %8.2fms %8.2fms %8.2fx %8.2fx %8.1fMiB %8.1fMiB %8.2fx  %s\n", p.name.c_str(), mn,
                    md, mn / peerMin, md / peerMed, Min(p.rssMiB), rss, rss / peerRss, p.what.c_str());
    }
    return 0;
}
