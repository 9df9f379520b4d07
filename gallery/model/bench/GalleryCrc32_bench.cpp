// The cache checksum over 64 MiB, side by side with zlib's crc32 on the same
// buffer (the target: at least 0.9x zlib's throughput).
#include "gallery/model/GalleryCrc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
// 64 MiB (67,108,864 bytes) from a fixed seed, built once on first use outside any timed loop, so
// both benchmarks hash identical bytes.
const std::vector<unsigned char>& Buffer()
{
    static const std::vector<unsigned char> buffer = []
    {
        std::vector<unsigned char> bytes(64u << 20);
        std::mt19937 random(42);
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(random());
        return bytes;
    }();
    return buffer;
}

void BM_GalleryCrc32(benchmark::State& state)
{
    const auto& buffer = Buffer();
    for (auto _ : state)
    {
        GalleryCrc32 crc;
        // Init before Update on a fresh object each iteration, so every pass hashes the whole
        // buffer from the start.
        crc.Init();
        crc.Update(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(crc.GetValue());
    }
    // Bytes processed make the report show throughput, the figure compared with zlib's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Buffer().size()));
}

void BM_ZlibCrc32(benchmark::State& state)
{
    const auto& buffer = Buffer();
    for (auto _ : state)
    {
        // Zero is zlib's starting value; 64 MiB fits the uInt cast.
        uLong crc = crc32(0, buffer.data(), static_cast<uInt>(buffer.size()));
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Buffer().size()));
}

BENCHMARK(BM_GalleryCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
