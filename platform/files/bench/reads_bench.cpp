// What a read through the two doors costs: a 1 KiB file three folders below
// a private folder, read whole by the outside-file opener (ReadOutsideFile)
// and below a held folder (CHeldFolder::ReadFile). Run as root the second
// argument places the file in a folder of the user "nobody" (0) or root's
// own (1), so the read rule's look at each folder and at the file is in
// the figure.
//
// Run: taskset -c 0,1 build/platform/files/bench/platform_files_reads_bench
#include "platform/files/HeldFolder.h"
#include "platform/files/OutsideFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::string g_dir;

// The folder of the file, made once per placement; the file's path.
std::string fileFor(bool roots)
{
    const std::string folder = g_dir + (roots ? "/roots" : "/users") + "/a/b";
    const std::string path = folder + "/item.txt";
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return path;
    for (const std::string& part : {"", "/a", "/a/b"})
        mkdir((g_dir + (roots ? "/roots" : "/users") + part).c_str(), 0755);
    if (FILE* f = fopen(path.c_str(), "w"))
    {
        fputs(std::string(1024, 'x').c_str(), f);
        fclose(f);
    }
    const passwd* nobody = getpwnam("nobody");
    if (!roots && nobody && geteuid() == 0)
        for (const std::string& part : {"", "/a", "/a/b", "/a/b/item.txt"})
            if (chown((g_dir + "/users" + part).c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
                std::perror("chown");
    return path;
}

void BM_OpenerRead(benchmark::State& state)
{
    const std::string path = fileFor(state.range(0) == 1);
    std::string bytes;
    for (auto _ : state)
    {
        if (ReadOutsideFile(path, 4096, bytes) != OutsideFileError::None)
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_HeldFolderRead(benchmark::State& state)
{
    const bool roots = state.range(0) == 1;
    fileFor(roots);
    const std::shared_ptr<CHeldFolder> held =
        CHeldFolder::Hold(CVeltraDirectoryPath(CAtlString(g_dir.c_str())));
    const std::string relative = std::string(roots ? "roots" : "users") + "/a/b/item.txt";
    std::string bytes;
    for (auto _ : state)
    {
        if (!held || !held->ReadFile(relative, bytes, 4096))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(bytes);
    }
}

BENCHMARK(BM_OpenerRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeldFolderRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/reads-bench-XXXXXX";
    if (!mkdtemp(&pattern[0]))
        return 1;
    g_dir = pattern;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // What fileFor made, deepest first.
    for (const char* place : {"/roots", "/users"})
    {
        const std::string top = g_dir + place;
        unlink((top + "/a/b/item.txt").c_str());
        for (const std::string& folder : {top + "/a/b", top + "/a", top})
            rmdir(folder.c_str());
    }
    return rmdir(g_dir.c_str()) == 0 ? 0 : 1;
}
