// Reading the header of a compressed movie.
//   BM_SwfFrameSize: GetSwfFrameSize of a generated 20 MB compressed movie
//   (random body, so it barely compresses; declared length 20 MB).
//   BM_ReadFirst4KiB: open, one read of the same file's first 4 KiB, close:
//   the floor for any reader that must open the file and inflate its start.
// The movie lives in a private folder below $TMPDIR (or /tmp), removed at the
// end. Ends with ours beside the floor and their ratio.
//
// Run: taskset -c 0,1 build/bench/pages_rich_swf_header_bench
#include "pages/rich/SwfHeader.h"
#include "testing/BenchmarkPairs.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string g_dir, g_movie;

bool MakeMovie()
{
    constexpr size_t kBody = 20u << 20;
    std::vector<unsigned char> body(kBody);
    std::mt19937 random(42);
    for (unsigned char& b : body)
        b = static_cast<unsigned char>(random());
    // RECT of 15-bit fields: 0, 11000, 0, 8000 twips; frame rate and count.
    const unsigned char head[] = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F,
                                  0xA0, 0x00, 0x00, 0x18, 0x01, 0x00};
    std::copy(std::begin(head), std::end(head), body.begin());
    uLongf size = compressBound(kBody);
    std::vector<unsigned char> packed(size);
    if (compress2(packed.data(), &size, body.data(), kBody, 1) != Z_OK)
        return false;
    const uint32_t length = static_cast<uint32_t>(kBody + 8);
    unsigned char sig[8] = {'C',
                            'W',
                            'S',
                            10,
                            static_cast<unsigned char>(length),
                            static_cast<unsigned char>(length >> 8),
                            static_cast<unsigned char>(length >> 16),
                            static_cast<unsigned char>(length >> 24)};
    FILE* f = fopen(g_movie.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(sig, 1, 8, f) == 8 && fwrite(packed.data(), 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

void BM_SwfFrameSize(benchmark::State& state)
{
    const CVeltraFilePath path(CAtlString(g_movie.c_str()));
    for (auto _ : state)
    {
        const CSize size = GetSwfFrameSize(path);
        if (size.cx != 550)
            state.SkipWithError("wrong frame size");
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_SwfFrameSize)->UseRealTime();

void BM_ReadFirst4KiB(benchmark::State& state)
{
    char buffer[4096];
    for (auto _ : state)
    {
        const int fd = open(g_movie.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || read(fd, buffer, sizeof buffer) != static_cast<ssize_t>(sizeof buffer))
            state.SkipWithError("read failed");
        close(fd);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_ReadFirst4KiB)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vxswfbench.XXXXXX";
    if (!mkdtemp(tmpl.data()))
    {
        perror("mkdtemp");
        return 1;
    }
    g_dir = tmpl;
    g_movie = g_dir + "/movie.swf";
    int rc = 1;
    if (MakeMovie())
    {
        VxBenchmarkPairs::Run(&argc, argv, 5,
                              "input: a 20 MB compressed movie (random body), page cache warm",
                              {{"movie header", "BM_SwfFrameSize", "BM_ReadFirst4KiB"}});
        rc = 0;
    }
    else
        perror("making the movie");
    unlink(g_movie.c_str());
    rmdir(g_dir.c_str());
    return rc;
}
