// Version texts (the update tool reads and compares one per product) and the
// round trip of a short job run in a QThreadWithLoop and waited for with
// WaitForThreadWithQtEvents (the console installer does this per step).
#include "platform/services/QtBridges.h"
#include "platform/services/Version.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

static void BM_VersionParseDotted(benchmark::State& state)
{
    const CAtlString text(L"10.4.1234.56789");
    for (auto _ : state)
    {
        CVersionString version(text);
        benchmark::DoNotOptimize(version.m_nPart4);
    }
}
BENCHMARK(BM_VersionParseDotted);

static void BM_VersionParsePacked(benchmark::State& state)
{
    const CAtlString text(L"00100200030004");
    for (auto _ : state)
    {
        CVersionString version(text);
        benchmark::DoNotOptimize(version.m_nPart4);
    }
}
BENCHMARK(BM_VersionParsePacked);

static void BM_VersionCompare(benchmark::State& state)
{
    const CVersionString a(CAtlString(L"1.2.3.4")), b(CAtlString(L"1.2.3.10"));
    for (auto _ : state)
        benchmark::DoNotOptimize(a < b);
}
BENCHMARK(BM_VersionCompare);

static void BM_ThreadJobRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
    {
        QThreadWithLoop job([]() { return 0; });
        job.start();
        WaitForThreadWithQtEvents(&job);
        benchmark::DoNotOptimize(job.GetResult());
    }
}
BENCHMARK(BM_ThreadJobRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
