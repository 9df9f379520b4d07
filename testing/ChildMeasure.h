// Benchmark support: runs one measurement in a child process, so that its
// peak memory is the child's own, and starts peer programs quietly.
#pragma once

#include "platform/core/SanitizedBuild.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vxtest
{

// Whether the sanitizers' shadow memory makes resident sizes meaningless.
constexpr bool kSanitizedBuild = VxSanitizedBuild;

// The most this process has held resident so far, in KiB.
inline long PeakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Measure
{
    double seconds = 0;
    double cpuSeconds = 0; // user + system
    long peakKb = 0;
    bool ok = false;
};

// Runs work in a child process; its exit status 0 means success.
inline Measure InChild(const std::function<int()>& work)
{
    fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        const int code = work();
        fflush(stdout);
        _exit(code);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKb = usage.ru_maxrss;
    m.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// In the child: replaces it by the program (searched on PATH), standard
// error to /dev/null; 127 when it cannot start.
inline int ExecQuiet(std::vector<std::string> argv)
{
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execvp(args[0], args.data());
    return 127;
}

} // namespace vxtest
