// The listing sort of file nodes, side by side with std::sort over keys made
// once per node with wcsxfrm (the target: at most 1.5x its time).
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <random>
#include <string>
#include <vector>

namespace
{
// Holds n gallery files whose titles are built from three random parts, for example "Dog owl 417".
// The fixed seed gives both benchmarks the same titles for the same n.
struct Files
{
    std::vector<CGalleryFile*> files;
    explicit Files(size_t n)
    {
        // Sets the process-wide locale so that towlower and wcsxfrm work on the accented word
        // under UTF-8 rules rather than the default "C" locale.
        setlocale(LC_ALL, "C.UTF-8");
        std::mt19937 random(11);
        const wchar_t* words[] = {L"cat", L"Dog", L"\x00E9l\x00E9phant", L"zebra", L"Ant", L"owl",
                                  L"Bee", L"yak"};
        for (size_t i = 0; i < n; ++i)
        {
            CGalleryFile* f = nullptr;
            CGalleryFile::Create(&f);
            const std::wstring title = std::wstring(words[random() % 8]) + L" " + words[random() % 8] + L" " +
                                       std::to_wstring(random() % 1000);
            f->metadata->GetTitles()->Append(L"en", title.c_str());
            f->metadata->SetIdentifier((L"http://gallery.veltra.invalid/item/" + std::to_wstring(i)).c_str());
            // Creation times fall between 0 and 99, so many files share the same one.
            f->metadata->SetCreationTime(static_cast<time_t>(random() % 100));
            files.push_back(f);
        }
    }
    // Each file is cleaned up before it is destroyed.
    ~Files()
    {
        for (CGalleryFile* f : files)
        {
            f->CleanupAll();
            CGalleryFile::Destroy(&f);
        }
    }
};

void BM_GallerySortNodes(benchmark::State& state)
{
    Files data(static_cast<size_t>(state.range(0)));
    CAtlArray<CGalleryNode*> input;
    for (CGalleryFile* f : data.files)
        input.Add(reinterpret_cast<CGalleryNode*>(f));
    for (auto _ : state)
    {
        // A copy is taken each iteration, so every sort starts from the same unsorted order rather
        // than from the previous result.
        CAtlArray<CGalleryNode*> nodes(input);
        GallerySortNodes(nodes);
        benchmark::DoNotOptimize(nodes.GetData());
    }
}

void BM_StdSortWithKeys(benchmark::State& state)
{
    Files data(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
    {
        struct Key
        {
            std::wstring key;
            CGalleryFile* file;
        };
        std::vector<Key> keys;
        keys.reserve(data.files.size());
        for (CGalleryFile* f : data.files)
        {
            // The title is lower-cased before it is transformed, so the keys ignore case.
            std::wstring lower(f->metadata->GetTitles()->Get(nullptr));
            for (wchar_t& c : lower)
                c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
            // Called with size 0, wcsxfrm only returns the key's length. One more wide character
            // leaves room for the terminator, and the resize below drops it.
            std::wstring key(wcsxfrm(nullptr, lower.c_str(), 0) + 1, L'\0');
            key.resize(wcsxfrm(&key[0], lower.c_str(), key.size()));
            keys.push_back({std::move(key), f});
        }
        // Comparing wcsxfrm keys as plain strings gives the same order as wcscoll on the
        // lower-cased titles.
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(keys.data());
    }
}

BENCHMARK(BM_GallerySortNodes)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortWithKeys)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
