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
//       VxBenchmarkPairs::Run(&argc, argv, 5, "input: ...", {{"parse", "BM_Ours", "BM_Peer"}});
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
// names none (min and median need several repetitions), and with the
// repetitions of all benchmarks interleaved in random order unless the
// command line says otherwise, so that a change of the machine's load falls
// on ours and the peer alike.
inline void Initialize(int* argc, char** argv, int repetitions)
{
    static std::vector<char*> args;
    static std::string repetitionFlag, interleaveFlag = "--benchmark_enable_random_interleaving=true";
    args.assign(argv, argv + *argc);
    bool repetitionsGiven = false, interleavingGiven = false;
    for (int i = 1; i < *argc; ++i)
    {
        repetitionsGiven = repetitionsGiven || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        interleavingGiven =
            interleavingGiven || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    }
    if (!repetitionsGiven)
    {
        repetitionFlag = "--benchmark_repetitions=" + std::to_string(repetitions);
        args.push_back(&repetitionFlag[0]);
    }
    if (!interleavingGiven)
        args.push_back(&interleaveFlag[0]);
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
        std::printf("%-26s %11s %11s %11s %11s %10s %10s  %s\n", "comparison", "ours min", "ours med",
                    "peer min", "peer med", "ratio min", "ratio med", "(ours / peer, time per iteration)");
        for (const Pair& pair : pairs)
        {
            const std::vector<double>* ours = Find(pair.ours);
            const std::vector<double>* peer = Find(pair.peer);
            if (!ours || !peer)
                continue;
            const double oMin = Min(*ours), oMed = Median(*ours), pMin = Min(*peer), pMed = Median(*peer);
            std::printf("%-26s %11s %11s %11s %11s %9.3fx %9.3fx  %s vs %s, %zu repetitions\n",
                        pair.label.c_str(), Time(oMin).c_str(), Time(oMed).c_str(), Time(pMin).c_str(),
                        Time(pMed).c_str(), oMin / pMin, oMed / pMed, pair.ours.c_str(), pair.peer.c_str(),
                        std::min(ours->size(), peer->size()));
        }
        std::fflush(stdout);
    }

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

private:
    // Seconds as a short text in a fitting unit ("12.35ms", "840.2ns").
    static std::string Time(double seconds)
    {
        static const struct
        {
            double scale;
            const char* unit;
        } units[] = {{1, "s"}, {1e3, "ms"}, {1e6, "us"}, {1e9, "ns"}};
        size_t u = 0;
        while (u + 1 < sizeof units / sizeof units[0] && seconds * units[u].scale < 1)
            ++u;
        char text[32];
        std::snprintf(text, sizeof text, "%.4g%s", seconds * units[u].scale, units[u].unit);
        return text;
    }

    std::map<std::string, std::vector<double>> m_seconds;
};

// Initialize with that default repetition count, runs the benchmarks the
// command line selects with a Reporter, prints the input line and the pairs,
// and shuts the library down.
inline void Run(int* argc, char** argv, int repetitions, const std::string& input,
                const std::vector<Pair>& pairs)
{
    Initialize(argc, argv, repetitions);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPairs(input, pairs);
    benchmark::Shutdown();
}

} // namespace VxBenchmarkPairs
