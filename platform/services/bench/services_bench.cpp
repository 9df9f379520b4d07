// Version texts (the update tool reads and compares one per product) and the
// round trip of a short job run in a QThreadWithLoop and waited for with
// WaitForThreadWithQtEvents (the console installer does this per step).
// Peers: QVersionNumber for the dotted texts, and a QThread::create job
// waited for in a QEventLoop. Ends with ours beside the peer's time and their
// ratio.
//
// Run: taskset -c 0,1 build/bench/platform_services_bench
#include "platform/services/QtBridges.h"
#include "platform/services/Version.h"
#include "testing/BenchmarkPairs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QVersionNumber>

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

static void BM_QVersionNumberParse(benchmark::State& state)
{
    const QString text = QStringLiteral("10.4.1234.56789");
    for (auto _ : state)
    {
        const QVersionNumber version = QVersionNumber::fromString(text);
        benchmark::DoNotOptimize(version.microVersion());
    }
}
BENCHMARK(BM_QVersionNumberParse);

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

static void BM_QVersionNumberCompare(benchmark::State& state)
{
    const QVersionNumber a(1, 2, 3), b = QVersionNumber({1, 2, 3, 10});
    const QVersionNumber c = QVersionNumber({1, 2, 3, 4});
    for (auto _ : state)
        benchmark::DoNotOptimize(c < b);
    benchmark::DoNotOptimize(a);
}
BENCHMARK(BM_QVersionNumberCompare);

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

// What a Qt program writes: a thread made from the function, waited for in a
// local event loop.
static void BM_QThreadJobRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
    {
        int result = -1;
        QThread* job = QThread::create([&result]() { result = 0; });
        QEventLoop loop;
        QObject::connect(job, &QThread::finished, &loop, &QEventLoop::quit);
        job->start();
        loop.exec();
        job->wait();
        delete job;
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_QThreadJobRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    VxBenchmarkPairs::Run(
        &argc, argv, 5,
        "input: the version text \"10.4.1234.56789\" parsed, 1.2.3.4 < 1.2.3.10 compared, a thread "
        "job returning 0 started and waited for (the packed form \"00100200030004\" has no peer)",
        {{"parse dotted version", "BM_VersionParseDotted", "BM_QVersionNumberParse"},
         {"compare versions", "BM_VersionCompare", "BM_QVersionNumberCompare"},
         {"thread job round trip", "BM_ThreadJobRoundTrip", "BM_QThreadJobRoundTrip"}});
    return 0;
}
