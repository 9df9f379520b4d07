// The keyword search over 50,000 items (titles in English, German and
// Japanese, three keywords each, 500 categories) against a plain linear scan
// that makes the same comparisons over a flat array of the same texts: a
// two-term query that hits, and a query that finds nothing and collects
// suggestions. A third benchmark measures how long a running search takes
// to stop after Cancel.
#include "gallery/model/GalleryObserver.h"
#include "gallery/view/GallerySearchEngine.h"
#include "gallery/view/GallerySearchResults.h"
#include "gallery/view/tests/GalleryTreeHelpers.h"
#include "testing/BenchmarkPairs.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kItems = 50000;
constexpr int kCategories = 500;

const wchar_t* const kEnglish[] = {L"red",    L"green", L"apple",  L"tree",   L"river", L"mountain",
                                   L"planet", L"cell",  L"number", L"letter", L"map",   L"clock"};
const wchar_t* const kGerman[] = {L"rot",    L"grün",  L"Apfel", L"Baum",      L"Fluss", L"Berg",
                                  L"Planet", L"Zelle", L"Zahl",  L"Buchstabe", L"Karte", L"Uhr"};
const wchar_t* const kJapanese[] = {L"赤",   L"緑",   L"りんご", L"木",   L"川",   L"山",
                                    L"惑星", L"細胞", L"数",     L"文字", L"地図", L"時計"};

struct FlatItem
{
    std::wstring format;
    std::vector<std::wstring> titles;
    std::vector<std::wstring> keywords;
};

struct Data
{
    galtest::GalleryTree tree;
    CAtlArray<CGalleryActivity*> roots;
    std::vector<FlatItem> flat;

    Data()
    {
        // A fixed seed, so every run builds the same tree and the same flat array.
        srandom(7);
        for (int c = 0; c < kCategories; ++c)
            roots.Add(tree.AddCategory(nullptr, (L"Category " + std::to_wstring(c)).c_str()));
        for (int i = 0; i < kItems; ++i)
        {
            // a and b pick the same word indexes in all three languages, so the three titles of
            // one item say the same thing; n adds a number to the English title only.
            const int a = int(random() % 12), b = int(random() % 12), n = int(random() % 1000);
            FlatItem item;
            item.titles = {std::wstring(kEnglish[a]) + L" " + kEnglish[b] + L" " + std::to_wstring(n),
                           std::wstring(kGerman[a]) + L" " + kGerman[b],
                           std::wstring(kJapanese[a]) + kJapanese[b]};
            // The keywords are drawn independently of the title words.
            item.keywords = {kEnglish[int(random() % 12)], kEnglish[int(random() % 12)],
                             kGerman[int(random() % 12)]};
            // Every tenth item gets the other format, 5,000 of the 50,000.
            item.format = i % 10 == 0 ? L"application/x-shockwave-flash" : L"image/png";
            // Items are dealt round robin over the categories, 100 per category.
            CGalleryFile* f = tree.AddItem(roots[size_t(i % kCategories)],
                                           {{L"en", item.titles[0].c_str()},
                                            {L"de", item.titles[1].c_str()},
                                            {L"ja", item.titles[2].c_str()}},
                                           {{L"en", item.keywords[0].c_str()},
                                            {L"en", item.keywords[1].c_str()},
                                            {L"de", item.keywords[2].c_str()}},
                                           item.format.c_str());
            (void)f;
            // The flat copy keeps the very texts handed to the tree, so both searches compare the
            // same strings.
            flat.push_back(std::move(item));
        }
    }
};

Data& TheData()
{
    // Built on first use and shared by all benchmarks; each one calls it before its timed loop, so
    // setup is not timed.
    static Data data;
    return data;
}

const wchar_t* Query(int which)
{
    // Query 0 has two terms that occur in the data. Query 1 matches nothing, which sends both
    // searches down the suggestion path.
    return which == 0 ? L"red apple" : L"aplpe";
}

void BM_GallerySearch(benchmark::State& state)
{
    Data& data = TheData();
    size_t found = 0;
    for (auto _ : state)
    {
        CAtlArray<CGalleryFile*> files;
        CAtlArray<CGalleryActivity*> activities;
        CAtlArray<CAtlString> suggestions;
        // A new engine each iteration, so no state carries over between runs.
        CGallerySearchEngine engine;
        engine.Search(Query(int(state.range(0))), data.roots, files, activities, suggestions);
        found = files.GetCount() + activities.GetCount() + suggestions.GetCount();
        benchmark::DoNotOptimize(found);
    }
    // The count from the last iteration, reported so the figures of the two sides can be checked
    // against each other.
    state.counters["found"] = double(found);
}

// The same comparisons over a flat array: every term against every title
// and keyword of every item, and when nothing matched the distances of every
// term to every title and keyword.
void BM_LinearScan(benchmark::State& state)
{
    Data& data = TheData();
    CAtlArray<CAtlString> words;
    // Parsing happens once, outside the timed loop; only matching and distances are timed.
    GallerySearchParseQuery(Query(int(state.range(0))), words);
    std::vector<GallerySearchTerm> terms;
    for (const CAtlString& w : words)
        terms.push_back(GallerySearchDescribeTerm(w));
    size_t found = 0;
    for (auto _ : state)
    {
        std::vector<const FlatItem*> hits;
        for (const FlatItem& item : data.flat)
        {
            // matched counts the terms that hit any title or keyword. An item is a hit only when
            // every term did.
            size_t matched = 0;
            for (const GallerySearchTerm& t : terms)
            {
                bool m = false;
                for (const std::wstring& s : item.titles)
                    if (!m && GallerySearchTermMatches(t, s.c_str()))
                        m = true;
                for (const std::wstring& s : item.keywords)
                    if (!m && GallerySearchTermMatches(t, s.c_str()))
                        m = true;
                matched += m;
            }
            if (matched == terms.size())
                hits.push_back(&item);
        }
        std::vector<std::wstring> suggestions;
        if (hits.empty())
        {
            int best = INT_MAX;
            for (const FlatItem& item : data.flat)
                for (const GallerySearchTerm& t : terms)
                    for (const auto* list : {&item.titles, &item.keywords})
                        for (const std::wstring& s : *list)
                        {
                            const int d = GallerySearchDistance(t.text, t.length, s.c_str(), s.size());
                            // INT_MAX stands for no usable distance, and a distance above the best
                            // so far can never be suggested.
                            if (d == INT_MAX || d > best)
                                continue;
                            // A strictly smaller distance discards what was collected; equal
                            // distances are added until the cap is reached.
                            if (d < best)
                            {
                                best = d;
                                suggestions.clear();
                            }
                            if (suggestions.size() <= kGallerySearchMaxSuggestions)
                                suggestions.push_back(s);
                        }
        }
        found = hits.size() + suggestions.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

// From Cancel to the end of the search (the object idle again), with the
// search cancelled 2 ms after it started.
void BM_CancelLatency(benchmark::State& state)
{
    Data& data = TheData();
    CGallerySearchResults* search = nullptr;
    // The root source gives the search the same 500 roots on each start.
    CGallerySearchResults::Create(&search);
    search->SetRootSource(
        [&data](CAtlArray<CGalleryActivity*>& roots)
        {
            for (CGalleryActivity* r : data.roots)
                roots.Add(r);
        });
    double worst = 0;
    for (auto _ : state)
    {
        search->Start(L"aplpe zzz");
        // The sleep lets the search get under way before it is cancelled.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto start = std::chrono::steady_clock::now();
        search->Cancel();
        // Spinning with yield keeps the wait short, and idle marks the moment the search has
        // stopped.
        while (!search->IsIdle())
            std::this_thread::yield();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With UseManualTime only this interval counts, not the start, the sleep or the Join.
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        // Joined after the timing, before the next Start reuses the object.
        search->Join();
    }
    // The slowest single cancellation, next to the mean that the framework reports.
    state.counters["worst_ms"] = worst * 1e3;
    CGallerySearchResults::Release(&search);
}

BENCHMARK(BM_GallerySearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelLatency)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Each triple names a row, then the gallery benchmark and its plain peer compared in that row.
    VxBenchmarkPairs::Run(&argc, argv, 5,
                          "input: 50,000 items in 500 categories, titles in en/de/ja, 3 keywords each",
                          {{"two-term hit", "BM_GallerySearch/0", "BM_LinearScan/0"},
                           {"no hit, suggestions", "BM_GallerySearch/1", "BM_LinearScan/1"}});
}
