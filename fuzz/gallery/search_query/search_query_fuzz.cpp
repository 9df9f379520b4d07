// The keyword search on any query over a gallery built from the input: the
// first line is the query; each later line starts a category ("c:title", a
// child of the previous category with "C:"), or adds to the newest category
// an item ("t:title"), a keyword of the newest item ("k:"), or its format
// ("f:"). The search must end, find only the tree's own nodes, and offer at
// most twelve distinct, sorted suggestions.
#include "gallery/model/GalleryStrings.h"
#include "gallery/view/GallerySearchEngine.h"
#include "gallery/view/tests/GalleryTreeHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <set>
#include <string>

namespace
{

CAtlString Wide(const std::string& utf8)
{
    CAtlString out;
    GalleryWideFromUtf8(out, utf8.c_str());
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0, end = text.find('\n');
    const CAtlString query = Wide(text.substr(0, end));

    galtest::GalleryTree tree;
    std::set<const void*> nodes;
    CGalleryActivity* category = nullptr;
    CGalleryFile* item = nullptr;
    int count = 0;
    while (end != std::string::npos && ++count < 200)
    {
        start = end + 1;
        end = text.find('\n', start);
        const std::string line =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.size() < 2 || line[1] != ':')
            continue;
        const CAtlString value = Wide(line.substr(2));
        switch (line[0])
        {
        case 'c':
        case 'C':
            category = tree.AddCategory(line[0] == 'C' ? category : nullptr, value);
            nodes.insert(category);
            item = nullptr;
            break;
        case 't':
            if (!category)
            {
                category = tree.AddCategory(nullptr, L"root");
                nodes.insert(category);
            }
            item = tree.AddItem(category, {{L"en", value}});
            nodes.insert(item);
            break;
        case 'k':
            if (item)
                item->metadata->GetKeywords()->Append(L"en", value);
            break;
        case 'f':
            if (item)
                item->metadata->SetFormat(value);
            break;
        default:
            break;
        }
    }

    CAtlArray<CGalleryActivity*> roots;
    const CGalleryActivityList* top = tree.organization()->GetActivities();
    for (size_t i = 0; i < top->GetCount(); ++i)
        roots.Add(top->GetAt(i));
    CAtlArray<CGalleryFile*> files;
    CAtlArray<CGalleryActivity*> activities;
    CAtlArray<CAtlString> suggestions;
    CGallerySearchEngine engine;
    engine.Search(query, roots, files, activities, suggestions);
    for (CGalleryFile* f : files)
        if (!nodes.count(f))
            std::abort();
    for (CGalleryActivity* a : activities)
        if (!nodes.count(a))
            std::abort();
    if (suggestions.GetCount() > kGallerySearchMaxSuggestions)
        std::abort();
    if (!suggestions.IsEmpty() && (!files.IsEmpty() || !activities.IsEmpty()))
        std::abort();
    for (size_t i = 1; i < suggestions.GetCount(); ++i)
        if (GalleryCompareStrings(suggestions[i - 1], suggestions[i]) >= 0)
            std::abort();
    return 0;
}
