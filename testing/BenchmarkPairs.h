// Side-by-side figures for Google Benchmark programs that compare one of our
// implementations with a peer doing the same work on the same input.
//
// The reporter prints the usual console lines and keeps the real time of
// every repetition of every benchmark. After the run, PrintPairs writes one
// line describing the input and, for each pair, ours and the peer's time per
// iteration (min and median over the repetitions) and the ratio ours / peer
// (below 1: ours is faster).
//
//   int main(int argc, char** argv)
//   {
//       VxBenchmarkPairs::Initialize(&argc, argv, 5);
//       VxBenchmarkPairs::Reporter reporter;
//       benchmark::RunSpecifiedBenchmarks(&reporter);
//       reporter.PrintPairs("input: ...", {{"parse", "BM_Ours", "BM_Peer"}});
//   }
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace VxBenchmarkPairs
{

struct Pair
{
    std::string label;
    std::string ours; // benchmark name, with its arguments ("BM_Parse/decode:1")
    std::string peer;
};

inline double Min(const std::vector<double>& v)
{
    return *std::min_element(v.begin(), v.end());
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// benchmark::Initialize with a default repetition count when the command line
// names none (min and median need several repetitions).
inline void Initialize(int* argc, char** argv, int repetitions)
{
    static std::vector<char*> args;
    static std::string flag;
    args.assign(argv, argv + *argc);
    bool given = false;
    for (int i = 1; i < *argc; ++i)
        given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!given)
    {
        flag = "--benchmark_repetitions=" + std::to_string(repetitions);
        args.push_back(&flag[0]);
    }
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    *argc = count;
}

class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[run.benchmark_name()].push_back(run.GetAdjustedRealTime() /
                                                          benchmark::GetTimeUnitMultiplier(run.time_unit));
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints the input line and one row per pair whose two benchmarks ran.
    void PrintPairs(const std::string& input, const std::vector<Pair>& pairs) const
    {
        std::printf("\n%s\n", input.c_str());
        std::printf("%-26s %12s %12s %12s %12s %10s %10s  %s\n", "comparison", "ours min", "ours med",
                    "peer min", "peer med", "ratio min", "ratio med", "(ours / peer, time per iteration)");
        for (const Pair& pair : pairs)
        {
            const std::vector<double>* ours = Find(pair.ours);
            const std::vector<double>* peer = Find(pair.peer);
            if (!ours || !peer)
                continue;
            const double oMin = Min(*ours), oMed = Median(*ours), pMin = Min(*peer), pMed = Median(*peer);
            std::printf(
                "%-26s %10.3fms %10.3fms %10.3fms %10.3fms %9.3fx %9.3fx  %s vs %s, %zu repetitions\n",
                pair.label.c_str(), oMin * 1e3, oMed * 1e3, pMin * 1e3, pMed * 1e3, oMin / pMin, oMed / pMed,
                pair.ours.c_str(), pair.peer.c_str(), std::min(ours->size(), peer->size()));
        }
        std::fflush(stdout);
    }

private:
    // The runs of the benchmark with that name; a name given without the
    // "/repeats:N" or other suffixes the library adds also matches.
    const std::vector<double>* Find(const std::string& name) const
    {
        for (const auto& entry : m_seconds)
            if (entry.first == name ||
                (entry.first.compare(0, name.size(), name) == 0 && entry.first[name.size()] == '/'))
                return &entry.second;
        return nullptr;
    }

    std::map<std::string, std::vector<double>> m_seconds;
};

} // namespace VxBenchmarkPairs
