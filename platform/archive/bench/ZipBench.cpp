// ZipFolder and ExtractZipToFolder side by side with `zip -6 -r` and `unzip`
// on one generated tree of mixed files (text, random bytes, runs of zeros;
// many small files, some medium, a few large), made under TMPDIR and removed
// at the end. VX_BENCH_TREE_MB sets the tree size (default 300).
//
//   platform_archive_zip_bench --benchmark_repetitions=3
#include "platform/archive/ZipHelpers.h"
#include "testing/Sandbox.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{

class CRandom
{
public:
    explicit CRandom(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

private:
    uint64_t m_state;
};

std::string MakeContent(CRandom& random, size_t size, int kind)
{
    static const char* const words[] = {"gallery ", "collection ", "item ",       "<metadata>",
                                        "</lom>",   "page ",       "annotation ", "svg ",
                                        "0.125 ",   "\n",          "category ",   "Veltra "};
    std::string data;
    data.reserve(size + 16);
    switch (kind)
    {
    case 0: // text
        while (data.size() < size)
            data += words[random.Below(sizeof words / sizeof *words)];
        break;
    case 1: // random bytes (pictures, sounds)
        while (data.size() < size)
        {
            const uint64_t v = random.Next();
            data.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
        break;
    default: // mostly zeros with some noise
        data.assign(size, '\0');
        for (size_t i = 0; i < size; i += 1 + random.Below(512))
            data[i] = static_cast<char>(random.Next());
        break;
    }
    data.resize(size);
    return data;
}

// The tree, made once for all benchmarks.
struct CTree
{
    vxtest::TempDir dir{"zipbench"};
    std::string root = dir.file("tree");
    std::string ourArchive = dir.file("ours.zip");
    std::string theirArchive = dir.file("theirs.zip");
    size_t bytes = 0;
    size_t files = 0;

    CTree()
    {
        const char* mb = getenv("VX_BENCH_TREE_MB");
        const size_t target = static_cast<size_t>(mb ? atol(mb) : 300) << 20;
        CRandom random(42);
        while (bytes < target)
        {
            const size_t pick = random.Below(100);
            // 85% small (1-64 KiB), 13% medium (0.5-4 MiB), 2% large (16-32 MiB)
            const size_t size = pick < 85   ? 1024 + random.Below(63 << 10)
                                : pick < 98 ? (512 << 10) + random.Below(3584 << 10)
                                            : (16 << 20) + random.Below(16 << 20);
            const std::string rel = "c" + std::to_string(files % 7) + "/cat" + std::to_string(files % 23) +
                                    "/f" + std::to_string(files) + ".dat";
            dir.write("tree/" + rel, MakeContent(random, size, static_cast<int>(random.Below(3))));
            bytes += size;
            ++files;
        }
    }
};

CTree& Tree()
{
    static CTree tree;
    return tree;
}

void Run(const std::vector<std::string>& args, const std::string& folder)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (err != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        fprintf(stderr, "%s failed\n", args[0].c_str());
        exit(1);
    }
}

CVeltraFilePath FilePath(const std::string& path)
{
    return CVeltraFilePath(CAtlString(path.c_str()));
}

CVeltraDirectoryPath FolderPath(const std::string& path)
{
    return CVeltraDirectoryPath(CAtlString(path.c_str()));
}

void Report(benchmark::State& state, const std::string& archive)
{
    const CTree& tree = Tree();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tree.bytes));
    state.counters["files"] = static_cast<double>(tree.files);
    if (!archive.empty())
        state.counters["archive_MB"] = static_cast<double>(FilePath(archive).GetSize()) / (1 << 20);
}

void BM_ZipFolder(benchmark::State& state)
{
    CTree& tree = Tree();
    for (auto _ : state)
        if (!ZipFolder(FolderPath(tree.root), FilePath(tree.ourArchive)))
            state.SkipWithError("ZipFolder failed");
    Report(state, tree.ourArchive);
}

void BM_ZipCommand(benchmark::State& state)
{
    CTree& tree = Tree();
    for (auto _ : state)
    {
        remove(tree.theirArchive.c_str());
        Run({"zip", "-6", "-r", "-q", tree.theirArchive, "."}, tree.root);
    }
    Report(state, tree.theirArchive);
}

void BM_ExtractZipToFolder(benchmark::State& state)
{
    CTree& tree = Tree();
    if (!FilePath(tree.ourArchive).Exists())
        ZipFolder(FolderPath(tree.root), FilePath(tree.ourArchive));
    const std::string out = tree.dir.file("ours-out");
    for (auto _ : state)
    {
        state.PauseTiming();
        vxtest::removeTree(out);
        state.ResumeTiming();
        if (!ExtractZipToFolder(FilePath(tree.ourArchive), FolderPath(out)))
            state.SkipWithError("ExtractZipToFolder failed");
    }
    Report(state, std::string());
    vxtest::removeTree(out);
}

void BM_UnzipCommand(benchmark::State& state)
{
    CTree& tree = Tree();
    if (!FilePath(tree.ourArchive).Exists())
        ZipFolder(FolderPath(tree.root), FilePath(tree.ourArchive));
    const std::string out = tree.dir.file("theirs-out");
    for (auto _ : state)
    {
        state.PauseTiming();
        vxtest::removeTree(out);
        vxtest::makeDirs(out);
        state.ResumeTiming();
        Run({"unzip", "-q", "-o", tree.ourArchive, "-d", out}, tree.dir.path());
    }
    Report(state, std::string());
    vxtest::removeTree(out);
}

BENCHMARK(BM_ZipFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ZipCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExtractZipToFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_UnzipCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
