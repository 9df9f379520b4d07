// ZipFolder and ExtractZipToFolder side by side with `zip -6 -r -q` and
// `unzip` on two generated trees, made under TMPDIR and removed at the end:
//  - "tree": mixed files (text, random bytes, runs of zeros; many small files,
//    some medium, a few large); VX_BENCH_TREE_MB sets its size (default 300).
//  - "collection": a content collection of 5,000 files of 1-200 KB, most of
//    them small: PNG-like pictures (a PNG header, then incompressible data),
//    XML descriptions and SVG pages (about 170 MB).
// Both are made by a fixed-seed generator, so every run sees the same bytes.
// Each archive made by ZipFolder is checked with `unzip -tq` (not timed).
//
//   taskset -c 0,1 platform_archive_zip_bench --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true
//       --benchmark_filter='Zip(Folder|Command)'
#include "platform/archive/ZipHelpers.h"
#include "testing/Sandbox.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// The current environment, handed unchanged to each tool that Run spawns, so TMPDIR and PATH reach
// zip and unzip.
extern char** environ;

namespace
{

// A small deterministic generator: the same seed always yields the same sequence, so every run of
// the benchmark writes identical trees.
class CRandom
{
public:
    // The seed is mixed before use, so seeds 42 and 7 start from unrelated states.
    explicit CRandom(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next()
    {
        // Three shift-and-xor steps advance the whole 64-bit state, which is also the value
        // returned.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // Draws a value in 0 to n-1 by remainder, e.g. Below(3) picks a content kind 0, 1 or 2.
    size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }

private:
    uint64_t m_state;
};

// Builds exactly size bytes of one of three kinds that compress very differently: word text
// compresses well, random bytes hardly at all, and zero runs extremely well.
std::string MakeContent(CRandom& random, size_t size, int kind)
{
    static const char* const words[] = {"gallery ", "collection ", "item ",       "<metadata>",
                                        "</lom>",   "page ",       "annotation ", "svg ",
                                        "0.125 ",   "\n",          "category ",   "Veltra "};
    std::string data;
    // The 16 spare bytes cover the overshoot before the final resize: the longest word is 11
    // characters and a random step adds 8 bytes.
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
        // Steps of 1 to 512 bytes put one noise byte in every stretch of zeros, so the data is not
        // a single run.
        for (size_t i = 0; i < size; i += 1 + random.Below(512))
            data[i] = static_cast<char>(random.Next());
        break;
    }
    // Trims the last word or 8-byte block, e.g. a request for 10 bytes of text that reached 19 is
    // cut back to 10.
    data.resize(size);
    return data;
}

// Builds one collection file of exactly size bytes; kind selects the same index as the extension
// chosen in MakeCollection.
std::string MakeCollectionFile(CRandom& random, size_t size, int kind)
{
    std::string data;
    // XML and SVG lines run far longer than the text steps, hence the 256 spare bytes.
    data.reserve(size + 256);
    switch (kind)
    {
    case 0: // PNG-like: signature and header chunk, then compressed-looking data
        data.assign("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        while (data.size() < size)
        {
            const uint64_t v = random.Next();
            data.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
        break;
    case 1: // XML description
        data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lom>\n";
        // Each record adds random ids and a short text keyword of 8 to 31 bytes drawn from
        // MakeContent.
        while (data.size() < size)
            data += "  <metadata id=\"" + std::to_string(random.Below(100000)) +
                    "\"><title lang=\"en\">Gallery item " + std::to_string(random.Below(5000)) +
                    "</title><keyword>" + MakeContent(random, 8 + random.Below(24), 0) +
                    "</keyword></metadata>\n";
        break;
    default: // SVG page: paths of numbers
        data = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\">\n";
        while (data.size() < size)
        {
            // The stroke value lies in 100000 to 999998, always six digits.
            data += "<path stroke=\"#" + std::to_string(100000 + random.Below(899999)) + "\" d=\"M";
            // Twelve coordinate pairs per path; after the first pair " L" is appended, after the
            // others a plain space.
            for (int i = 0; i < 12; ++i)
                data += std::to_string(random.Below(800)) + "." + std::to_string(random.Below(100)) + " " +
                        std::to_string(random.Below(600)) + "." + std::to_string(random.Below(100)) +
                        (i ? " " : " L");
            data += "\"/>\n";
        }
        break;
    }
    // The file is cut to exactly size bytes, so the last element may be incomplete.
    data.resize(size);
    return data;
}

// A generated tree, made once on first use.
struct CTree
{
    vxtest::TempDir dir{"zipbench"};
    std::string root = dir.file("tree");
    std::string ourArchive = dir.file("ours.zip");
    std::string theirArchive = dir.file("theirs.zip");
    size_t bytes = 0;
    size_t files = 0;
    // Set after the first unzip -tq check, so each tree's archive is checked only once across
    // repetitions.
    bool ourArchiveTested = false;

    explicit CTree(bool collection)
    {
        if (collection)
            MakeCollection();
        else
            MakeMixed();
    }

    void MakeMixed()
    {
        const char* mb = getenv("VX_BENCH_TREE_MB");
        // Megabytes are turned into bytes by a shift of 20, e.g. 300 gives 314,572,800; a value
        // atol reads as 0 creates no files.
        const size_t target = static_cast<size_t>(mb ? atol(mb) : 300) << 20;
        CRandom random(42);
        // The last file may push bytes past target by up to its own size.
        while (bytes < target)
        {
            const size_t pick = random.Below(100);
            // 85% small (1-64 KiB), 13% medium (0.5-4 MiB), 2% large (16-32 MiB)
            const size_t size = pick < 85   ? 1024 + random.Below(63 << 10)
                                : pick < 98 ? (512 << 10) + random.Below(3584 << 10)
                                            : (16 << 20) + random.Below(16 << 20);
            // Two remainders of the same counter spread files over 7 top folders and 23
            // sub-folders, e.g. file 30 goes to c2/cat7/f30.dat.
            const std::string rel = "c" + std::to_string(files % 7) + "/cat" + std::to_string(files % 23) +
                                    "/f" + std::to_string(files) + ".dat";
            dir.write("tree/" + rel, MakeContent(random, size, static_cast<int>(random.Below(3))));
            bytes += size;
            ++files;
        }
    }

    // 5,000 files of 1-200 KB, sizes skewed towards small (the fifth power
    // of a uniform draw), in 50 item folders of 100 files each.
    void MakeCollection()
    {
        CRandom random(7);
        static const char* const extensions[] = {".png", ".xml", ".svg"};
        for (files = 0; files < 5000; ++files)
        {
            // u lies in [0, 1) in steps of 2^-20.
            const double u = static_cast<double>(random.Below(1 << 20)) / (1 << 20);
            // For u = 0.5, u^5 is 1/32, so the size is 1024 + 6368 = 7392 bytes; half of all files
            // are that size or smaller.
            const size_t size = 1024 + static_cast<size_t>(199.0 * 1024 * u * u * u * u * u);
            const int kind = static_cast<int>(random.Below(3));
            const std::string rel =
                "item" + std::to_string(files / 100) + "/f" + std::to_string(files) + extensions[kind];
            dir.write("tree/" + rel, MakeCollectionFile(random, size, kind));
            bytes += size;
        }
    }
};

// Each tree is generated the first time a benchmark asks for it, before that benchmark's timed
// loop, and then kept for every later benchmark until exit.
CTree& Tree(bool collection)
{
    static std::unique_ptr<CTree> trees[2];
    std::unique_ptr<CTree>& tree = trees[collection ? 1 : 0];
    if (!tree)
        tree = std::make_unique<CTree>(collection);
    return *tree;
}

// Runs a tool found on PATH inside folder with its output discarded; any failure to start or a
// nonzero exit ends the whole benchmark with status 1.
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

// Throughput is counted against the tree's unpacked bytes for zipping and extracting alike, so the
// figures compare directly; archive_MB is reported only when an archive path is given.
void Report(benchmark::State& state, const CTree& tree, const std::string& archive)
{
    state.SetLabel(state.range(0) ? "collection" : "tree");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * tree.bytes));
    state.counters["files"] = static_cast<double>(tree.files);
    state.counters["tree_MB"] = static_cast<double>(tree.bytes) / (1 << 20);
    if (!archive.empty())
        state.counters["archive_MB"] = static_cast<double>(FilePath(archive).GetSize()) / (1 << 20);
}

// Each timed iteration rewrites our archive; the check with unzip comes after the loop and is not
// timed.
void BM_ZipFolder(benchmark::State& state)
{
    CTree& tree = Tree(state.range(0) != 0);
    for (auto _ : state)
        if (!ZipFolder(FolderPath(tree.root), FilePath(tree.ourArchive)))
            state.SkipWithError("ZipFolder failed");
    if (!tree.ourArchiveTested)
    {
        // Every entry of our archive must test clean with the peer's reader.
        Run({"unzip", "-tq", tree.ourArchive}, tree.dir.path());
        tree.ourArchiveTested = true;
    }
    Report(state, tree, tree.ourArchive);
}

void BM_ZipCommand(benchmark::State& state)
{
    CTree& tree = Tree(state.range(0) != 0);
    for (auto _ : state)
    {
        // zip adds to an archive that already exists, so it is removed first and every iteration
        // builds a new one.
        remove(tree.theirArchive.c_str());
        // Run from the tree root with ".", so stored names are relative to the tree as ZipFolder's
        // are.
        Run({"zip", "-6", "-r", "-q", tree.theirArchive, "."}, tree.root);
    }
    Report(state, tree, tree.theirArchive);
}

void BM_ExtractZipToFolder(benchmark::State& state)
{
    CTree& tree = Tree(state.range(0) != 0);
    // Creates our archive when ZipFolder's benchmark has not run for this tree, e.g. under a
    // filter.
    if (!FilePath(tree.ourArchive).Exists())
        ZipFolder(FolderPath(tree.root), FilePath(tree.ourArchive));
    const std::string out = tree.dir.file("ours-out");
    for (auto _ : state)
    {
        // Removing the previous output is kept out of the timing.
        state.PauseTiming();
        vxtest::removeTree(out);
        state.ResumeTiming();
        // The bound is the one derived from the archive's own size, e.g. an archive of 10 MB gets
        // the 256 MiB floor.
        if (!ExtractZipToFolder(FilePath(tree.ourArchive), FolderPath(out),
                                ZipUnpackBound(FilePath(tree.ourArchive))))
            state.SkipWithError("ExtractZipToFolder failed");
    }
    Report(state, tree, std::string());
    vxtest::removeTree(out);
}

void BM_UnzipCommand(benchmark::State& state)
{
    CTree& tree = Tree(state.range(0) != 0);
    if (!FilePath(tree.ourArchive).Exists())
        ZipFolder(FolderPath(tree.root), FilePath(tree.ourArchive));
    const std::string out = tree.dir.file("theirs-out");
    for (auto _ : state)
    {
        state.PauseTiming();
        vxtest::removeTree(out);
        vxtest::makeDirs(out);
        state.ResumeTiming();
        // unzip reads our archive as well, so both extractors unpack the same bytes; -o overwrites
        // without asking.
        Run({"unzip", "-q", "-o", tree.ourArchive, "-d", out}, tree.dir.path());
    }
    Report(state, tree, std::string());
    vxtest::removeTree(out);
}

// The statistic for the "min" row across repetitions; no values gives 0.
double Min(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// Argument 1 is the collection, 0 the mixed tree; ours and the peer's run
// next to each other for each tree. Repetitions report min and median.
#define VX_ZIP_BENCHMARK(fn)                                                                                 \
    BENCHMARK(fn)                                                                                            \
        ->Arg(1)                                                                                             \
        ->Arg(0)                                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->UseRealTime()                                                                                      \
        ->Iterations(1)                                                                                      \
        ->ComputeStatistics("min", Min)
// Each benchmark is registered for the collection first and then the mixed tree, one iteration per
// repetition.
VX_ZIP_BENCHMARK(BM_ZipFolder);
VX_ZIP_BENCHMARK(BM_ZipCommand);
VX_ZIP_BENCHMARK(BM_ExtractZipToFolder);
VX_ZIP_BENCHMARK(BM_UnzipCommand);

} // namespace

// Supplies main, which reads the benchmark flags shown at the top of the file.
BENCHMARK_MAIN();
