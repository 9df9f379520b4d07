// A collection description from outside: any bytes must read without harm,
// against installed records, and every question the installer asks of the
// categories must be answered.
#include "gallery/install/GalleryCategory.h"
#include "platform/xml/XmlHelpers.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 1 MiB are skipped to bound each run.
    if (size > (1u << 20))
        return 0;
    // The std::string copy gives c_str a terminating zero even when the input has none; an
    // embedded zero ends the parsed text there.
    const std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    if (FAILED(ParseXmlText(document, text.c_str())))
        return 0;
    // Installed records for "a" (version 1.0 with a "de" string version 2) and "b" (version 10)
    // make the reader meet identifiers that are already present.
    CGalleryInstalledRecords installed;
    installed[CAtlString(L"a")].version = L"1.0";
    installed[CAtlString(L"a")].stringVersions.SetAt(CAtlString(L"de"), CAtlString(L"2"));
    installed[CAtlString(L"b")].version = L"10";
    CAtlArray<CGalleryCategory*> categories;
    CAtlArray<CAtlString> removals;
    ReadCollectionDescription(document, installed, categories, removals);
    for (CGalleryCategory* category : categories)
    {
        CAtlArray<const wchar_t*> texts;
        // All the file lists go into one array, and each entry is put through the relative-path
        // check.
        category->GetFilesToInstall(texts, true);
        category->GetTranslationFiles(texts, true);
        category->GetTranslationFiles(texts, false);
        for (const wchar_t* t : texts)
            GalleryIsSafeRelativePath(t);
        CAtlArray<CVeltraFilePath> records;
        category->GetInstalledRecordPaths(records);
        // A null language asks for the title with no language chosen.
        category->GetTitle(nullptr);
    }
    SortCategories(categories);
    // Each category is released through its pointer after sorting.
    for (CGalleryCategory*& category : categories)
        CGalleryCategory::Release(&category);
    return 0;
}
