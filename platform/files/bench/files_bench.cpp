// File copy and listing speed.
//   BM_CopyFileContents / BM_CpCommand: one 1 GiB file copied on the same
//   disk by CopyFileContents and by cp(1), side by side.
//   BM_FindFiles / BM_QDirEntryList: listing a folder of 100,000 files into
//   full paths, by CVeltraDirectoryPath::FindFiles and by QDir::entryList.
// The data lives in a private folder below $TMPDIR (or /tmp) and is removed
// at the end. Ends with ours beside the peer's time and their ratio.
//
// Run: taskset -c 0,1 build/bench/platform_files_bench
#include "platform/files/FileApi.h"
#include "platform/files/FilePath.h"
#include "testing/BenchmarkPairs.h"

#include <QDir>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared for posix_spawnp, so the child cp runs with this process's environment, including the
// PATH used to find it.
extern char** environ;

namespace
{
// The private folder made by mkdtemp in main; every data path is built below it, and an empty
// value tells removeData nothing was made.
std::string g_dir;
// 1 << 30 bytes, written as 1024 blocks of 1 MiB by makeBigFile.
const long long kCopySize = 1LL << 30;
// Also the item count each iteration reports in both listing benchmarks, whichever pattern they
// use.
const int kListCount = 100000;

std::string bigFile()
{
    return g_dir + "/big.bin";
}
std::string listFolder()
{
    return g_dir + "/list";
}

// O_EXCL makes it fail instead of reusing a file already there; a short or failed write closes the
// descriptor and returns false, leaving the partial file for removeData.
bool makeBigFile()
{
    int fd = open(bigFile().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::vector<char> block(1 << 20);
    // A fixed pattern: byte i is the low eight bits of i * 131 + 7, so byte 1 is 138.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 131 + 7);
    for (long long done = 0; done < kCopySize; done += static_cast<long long>(block.size()))
    {
        block[0] = static_cast<char>(done >> 20); // no two blocks alike
        if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
        {
            close(fd);
            return false;
        }
    }
    // On disk before timing starts, so write-back does not disturb the runs.
    return fsync(fd) == 0 && close(fd) == 0;
}

bool makeListFolder()
{
    // mkdir fails on an existing folder, ending setup rather than mixing in older items.
    if (mkdir(listFolder().c_str(), 0700) != 0)
        return false;
    char name[64];
    for (int i = 0; i < kListCount; ++i)
    {
        // Item 0 is "/item000000.xml", item 1 "/item000001.dat": every index divisible by ten gets
        // .xml, so 10,000 of the 100,000 match "*.xml". removeData rebuilds these names and must
        // keep the same format.
        snprintf(name, sizeof name, "/item%06d.%s", i, (i % 10) ? "dat" : "xml");
        int fd = open((listFolder() + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        // The files stay empty; only the folder entries matter to the listings.
        close(fd);
    }
    return true;
}

void BM_CopyFileContents(benchmark::State& state)
{
    const std::string dest = g_dir + "/copy.bin";
    // Only the copy is timed; the unlink is paused out so every copy writes a fresh destination
    // rather than replacing the previous one.
    for (auto _ : state)
    {
        if (CopyFileContents(bigFile().c_str(), dest.c_str()) != 0)
            state.SkipWithError("copy failed");
        state.PauseTiming();
        unlink(dest.c_str());
        state.ResumeTiming();
    }
    // Throughput is the iteration count times the fixed 1 GiB source size.
    state.SetBytesProcessed(state.iterations() * kCopySize);
}

void BM_CpCommand(benchmark::State& state)
{
    const std::string dest = g_dir + "/cp.bin";
    for (auto _ : state)
    {
        std::string src = bigFile();
        // posix_spawnp takes non-const argument strings, hence the casts; src and dest outlive the
        // spawn and the wait.
        char* argv[] = {const_cast<char*>("cp"), src.data(), const_cast<char*>(dest.c_str()), nullptr};
        pid_t pid;
        int status = 0;
        // A failure when the spawn fails, the wait does not return this child, cp ends by a
        // signal, or it exits nonzero; the time includes process start-up and exit.
        if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("cp failed");
        state.PauseTiming();
        unlink(dest.c_str());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kCopySize);
}

void BM_FindFiles(benchmark::State& state)
{
    const CVeltraDirectoryPath folder(CAtlString(listFolder().c_str()));
    const CAtlString pattern(state.range(0) ? L"*.xml" : L"*");
    // Arg 0 lists every name, Arg 1 only "*.xml", which matches 10,000 items.
    size_t found = 0;
    for (auto _ : state)
    {
        // A fresh array per iteration, so each run includes building the whole result.
        CAtlArray<CVeltraFilePath> files;
        folder.FindFiles(pattern, files);
        found = files.GetCount();
        benchmark::DoNotOptimize(found);
    }
    // The last listing's count, so both sides can be seen to return the same number of files.
    state.counters["files"] = static_cast<double>(found);
    // Items are the folder's 100,000 entries in both modes, since the whole folder is scanned even
    // when the pattern keeps a tenth.
    state.SetItemsProcessed(state.iterations() * kListCount);
}

// What a Qt program does: the matching names from QDir in directory order
// (FindFiles does not sort either), joined to the folder.
void BM_QDirEntryList(benchmark::State& state)
{
    const QString path = QString::fromStdString(listFolder());
    const QDir folder(path);
    const QStringList filter{state.range(0) ? QStringLiteral("*.xml") : QStringLiteral("*")};
    qsizetype found = 0;
    for (auto _ : state)
    {
        QStringList files;
        // The folder holds only files, so QDir::Files drops nothing FindFiles would return; each
        // name is joined to the folder path to match FindFiles' full paths.
        for (const QString& name : folder.entryList(filter, QDir::Files, QDir::Unsorted))
            files.append(path + QLatin1Char('/') + name);
        found = files.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["files"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * kListCount);
}

// Copies run exactly five times since each moves 1 GiB; real time counts cp's work, which happens
// in a child process.
BENCHMARK(BM_CopyFileContents)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CpCommand)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// Arg(0) and Arg(1) become the "/0" and "/1" suffixes named in main's pairs.
BENCHMARK(BM_FindFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QDirEntryList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void removeData()
{
    if (g_dir.empty())
        return;
    // Each name setup or a benchmark might have left is unlinked; a missing name just fails
    // quietly, so this also runs after partial setup.
    unlink((g_dir + "/copy.bin").c_str());
    unlink((g_dir + "/cp.bin").c_str());
    unlink(bigFile().c_str());
    char name[64];
    for (int i = 0; i < kListCount; ++i)
    {
        snprintf(name, sizeof name, "/item%06d.%s", i, (i % 10) ? "dat" : "xml");
        unlink((listFolder() + name).c_str());
    }
    rmdir(listFolder().c_str());
    // rmdir only removes an empty folder, so anything left unremoved keeps the folder in place.
    rmdir(g_dir.c_str());
}
} // namespace

int main(int argc, char** argv)
{
    const char* tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vxfilesbench.XXXXXX";
    if (!mkdtemp(tmpl.data()))
    {
        perror("mkdtemp");
        return 1;
    }
    g_dir = tmpl;
    int rc = 1;
    // Short-circuits: no list folder is made when the big file fails; either way removeData below
    // removes what exists.
    if (makeBigFile() && makeListFolder())
    {
        char input[200];
        snprintf(input, sizeof input,
                 "input: one 1 GiB file copied on the same file system ($TMPDIR); a folder of %d empty files "
                 "(/0 all, /1 the tenth named *.xml)",
                 kListCount);
        // The pair names must match the registered benchmark names, Arg suffixes included.
        VxBenchmarkPairs::Run(&argc, argv, 3, input,
                              {{"copy 1 GiB", "BM_CopyFileContents", "BM_CpCommand"},
                               {"list folder, all", "BM_FindFiles/0", "BM_QDirEntryList/0"},
                               {"list folder, *.xml", "BM_FindFiles/1", "BM_QDirEntryList/1"}});
        rc = 0;
    }
    else
        perror("creating the benchmark data");
    // Runs after success and after failed setup alike, so no 1 GiB file is left below TMPDIR.
    removeData();
    return rc;
}
