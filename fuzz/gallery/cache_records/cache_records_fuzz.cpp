// Cache image bytes from a file the user can write: the loaders must refuse
// anything they cannot use without reading outside the image, and a record
// they accept must be usable through every accessor.
#include "gallery/model/GalleryCacheBlock.h"
#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryStringList.h"
#include "gallery/model/GalleryText.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>

namespace
{
// Any broken rule aborts, so the fuzzer records it as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

void inBlock(const GalleryCacheBlock* block, const void* p)
{
    check(block->Contains(p));
}

void useTable(const GalleryCacheBlock* block, GalleryKeyedStrings* table)
{
    // Every pointer a loaded record exposes, and the element data behind it, must lie inside the
    // loaded block.
    inBlock(block, table);
    inBlock(block, table->data);
    const int count = table->GetCount();
    GalleryKeyedStringsIterator it(table);
    int seen = 0;
    while (it.Next())
    {
        (void)wcslen(table->Get(it.GetKey()));
        ++seen;
    }
    // The iterator must visit exactly as many keys as GetCount reports.
    check(seen == count);
    // Indices -1 and count are one step outside each end, so the out-of-range paths run too;
    // wcslen requires each result to be a readable terminated string.
    for (int i = -1; i <= count; ++i)
        (void)wcslen(table->GetValueAt(i));
    GalleryCheckVersionRequirement(L"9.5", table->Get(L"unix"));
    table->Add(L"unix", L"1"); // copies out of the image
    // Removing after Add runs the editing paths on a table that began inside the image.
    table->RemoveAt(0);
}

void useList(const GalleryCacheBlock* block, GalleryLanguageStrings* list)
{
    inBlock(block, list);
    inBlock(block, list->data);
    const int count = list->GetCount();
    for (int i = -1; i <= count; ++i)
    {
        (void)wcslen(list->GetLanguageAt(i));
        (void)wcslen(list->GetTextAt(i));
    }
    // The null language is included so the lookup with no language runs as well.
    for (const wchar_t* language : {L"en", L"fr-CA", L"zh", static_cast<const wchar_t*>(nullptr)})
        (void)wcslen(list->Get(language));
    GalleryLanguageStringsIterator it(list, L"en", 1);
    while (it.NextMatching())
        (void)wcslen(it.GetText());
    list->SetText(L"pt-BR", L"x");
    // Setting and removing text after reading runs the editing paths on a list that began inside
    // the image.
    list->RemoveAt(0);
}

void useActivity(const GalleryCacheBlock* block, CGalleryActivity* activity, int depth)
{
    // The depth bound turns a child chain that loops back on itself into an abort instead of
    // endless recursion.
    check(depth < 100000);
    inBlock(block, activity);
    // Each node must pass the shallow validity check unless it is marked as an unavailable
    // activity.
    check(CGalleryActivity::IsValid(activity, false) ||
          activity->kind == GalleryNodeKind::UnavailableActivity);
    (void)wcslen(activity->metadata->GetTitles()->Get(nullptr));
    for (size_t i = 0; i < activity->files->count; ++i)
    {
        CGalleryFile* file = activity->files->data[i];
        inBlock(block, file);
        // Each file's back-pointer must name the activity that lists it.
        check(file->activity == activity);
        CVeltraFilePath path;
        file->GetFilePath(path);
    }
    for (size_t i = 0; i < activity->children->count; ++i)
    {
        // Each child's parent must be the activity it hangs under, before the child's subtree is
        // walked.
        check(activity->children->data[i]->parent == activity);
        useActivity(block, activity->children->data[i], depth + 1);
    }
}

template <class T, class Use>
void load(const uint8_t* data, size_t size, HRESULT (*relocate)(GalleryCacheReader&, uint32_t, T**), Use use)
{
    GalleryCacheBlock* block = nullptr;
    T* record = nullptr;
    const HRESULT hr = GalleryCacheLoadBytes(data, static_cast<uint32_t>(size), kGalleryCacheHeaderSize,
                                             relocate, &block, &record);
    // A successful load must yield both a block and a record, and a failed one neither; the block
    // is destroyed on both paths.
    if (SUCCEEDED(hr))
    {
        check(record != nullptr && block != nullptr);
        use(block, record);
    }
    else
    {
        check(block == nullptr && record == nullptr);
    }
    GalleryCacheBlock::Destroy(&block);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // The count of live blocks is taken before the four loads and compared at the end, so a block
    // that any path leaves behind aborts.
    const size_t blocks = GalleryCacheBlockCount();
    load(data, size, &CGalleryMetadata::Relocate,
         [](GalleryCacheBlock* block, CGalleryMetadata* m)
         {
             inBlock(block, m);
             // A metadata record must be fully valid, or else carry a creation time of -1.
             check(CGalleryMetadata::IsValid(m, true) || m->GetCreationTime() == -1);
             for (const wchar_t* s :
                  {m->GetIdentifier(), m->GetVersion(), m->GetSortOverride(), m->GetFormat(),
                   m->GetOriginalId(), m->GetShowInLanguages(), m->GetHideInLanguages()})
                 inBlock(block, s);
             GalleryIsShownInLanguage(m, L"en-GB");
             GalleryMeetsVersionRequirements(m);
             useList(block, m->GetTitles());
             useList(block, m->GetKeywords());
             useTable(block, m->GetMinimumVersions());
             useTable(block, m->GetMaximumVersions());
             // Changing a field and then freeing the contents runs the free path on a record whose
             // strings partly come from the block.
             m->SetIdentifier(L"changed");
             m->FreeContents();
         });
    load(data, size, &GalleryKeyedStrings::Relocate,
         [](GalleryCacheBlock* block, GalleryKeyedStrings* t)
         {
             useTable(block, t);
             t->Cleanup();
         });
    load(data, size, &GalleryLanguageStrings::Relocate,
         [](GalleryCacheBlock* block, GalleryLanguageStrings* l)
         {
             useList(block, l);
             l->Cleanup();
         });
    load(data, size, &CGalleryManifest::Relocate,
         [](GalleryCacheBlock* block, CGalleryManifest* m)
         {
             inBlock(block, m);
             for (size_t o = 0; o < m->organizations->count; ++o)
             {
                 CGalleryOrganization* organization = m->organizations->data[o];
                 check(organization->manifest == m);
                 for (size_t s = 0; s < organization->stringList->count; ++s)
                     (void)wcslen(organization->stringList->GetAt(s));
                 for (size_t a = 0; a < organization->activities->count; ++a)
                     useActivity(block, organization->activities->data[a], 0);
             }
             // The first activity of the first organisation, or null when there is none.
             CGalleryActivity* first = m->organizations->count && m->organizations->data[0]->activities->count
                                           ? m->organizations->data[0]->activities->data[0]
                                           : nullptr;
             if (first)
             {
                 CGalleryFile* extra = nullptr;
                 CGalleryFile::Create(&extra);
                 first->files->Add(extra); // copies the element table out
             }
             // The manifest is torn down piece by piece (organisations, metadata contents, string
             // versions) before load destroys the block.
             m->organizations->DeleteAll();
             m->metadata->FreeContents();
             m->stringVersions->Cleanup();
         });
    check(GalleryCacheBlockCount() == blocks);
    return 0;
}
