// Hostile cache images: every one must be refused without a read outside the
// image (run under ASan+UBSan to see that), leaving no block behind.
#include "gallery/model/GalleryCacheBlock.h"
#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/tests/GalleryImageHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <functional>
#include <thread>
#include <vector>

namespace
{

galtest::Image MetadataImage()
{
    CGalleryMetadata* m = nullptr;
    CGalleryMetadata::Create(&m);
    m->SetIdentifier(L"id");
    m->GetTitles()->Append(L"en", L"Cat");
    m->GetMinimumVersions()->Add(L"unix", L"9.5");
    galtest::Image image =
        galtest::BuildImage([&](GalleryStream& s) { return CGalleryMetadata::Serialize(m, s); });
    m->FreeContents();
    delete m;
    return image;
}

HRESULT LoadMetadata(const galtest::Image& image, uint32_t root = 68)
{
    const size_t blocks = GalleryCacheBlockCount();
    GalleryCacheBlock* block = nullptr;
    CGalleryMetadata* record = nullptr;
    const HRESULT hr = GalleryCacheLoadBytes(image.data(), static_cast<uint32_t>(image.size()), root,
                                             &CGalleryMetadata::Relocate, &block, &record);
    if (SUCCEEDED(hr))
    {
        EXPECT_TRUE(CGalleryMetadata::IsValid(record, true));
        record->GetTitles()->Get(L"en");
        record->FreeContents();
    }
    else
    {
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(record, nullptr);
    }
    GalleryCacheBlock::Destroy(&block);
    EXPECT_EQ(GalleryCacheBlockCount(), blocks);
    return hr;
}

TEST(GalleryCacheImage, TheWritersImageLoads)
{
    EXPECT_EQ(LoadMetadata(MetadataImage()), S_OK);
}

TEST(GalleryCacheImage, EveryTruncationIsRefused)
{
    const galtest::Image image = MetadataImage();
    for (size_t size = 0; size < image.size(); ++size)
    {
        const galtest::Image cut(image.begin(), image.begin() + static_cast<long>(size));
        EXPECT_TRUE(FAILED(LoadMetadata(cut))) << size;
    }
}

TEST(GalleryCacheImage, HostileOffsetsAreRefused)
{
    const galtest::Image good = MetadataImage();
    const uint32_t size = static_cast<uint32_t>(good.size());
    const uint32_t identifierString = galtest::WordAt(good, 68);
    const uint32_t titlesRecord = galtest::WordAt(good, 68 + 16);
    const uint32_t minimumRecord = galtest::WordAt(good, 68 + 40);
    struct Case
    {
        const char* name;
        std::function<void(galtest::Image&)> mutate;
        uint32_t root;
        HRESULT expected;
    } cases[] = {
        {"zero string offset", [](galtest::Image& i) { galtest::SetWord(i, 68, 0); }, 68, E_POINTER},
        {"unaligned string", [&](galtest::Image& i) { galtest::SetWord(i, 68, identifierString + 1); }, 68,
         E_POINTER},
        {"string in the header", [](galtest::Image& i) { galtest::SetWord(i, 68, 8); }, 68, E_POINTER},
        {"string at the end", [&](galtest::Image& i) { galtest::SetWord(i, 68, size); }, 68, E_POINTER},
        {"string far out", [](galtest::Image& i) { galtest::SetWord(i, 68, 0xFFFFFFFC); }, 68, E_POINTER},
        {"unterminated string",
         [&](galtest::Image& i)
         {
             galtest::SetWord(i, 68, size - 4);
             galtest::SetWord(i, size - 4, 'x');
         },
         68, E_FAIL},
        {"unterminated list", [&](galtest::Image& i) { galtest::SetWord(i, size - 4, 'x'); }, 68, E_FAIL},
        {"list record out of range", [&](galtest::Image& i) { galtest::SetWord(i, 68 + 16, size); }, 68,
         E_POINTER},
        {"list data zero", [&](galtest::Image& i) { galtest::SetWord(i, titlesRecord, 0); }, 68, E_POINTER},
        {"titles and keywords share a record",
         [&](galtest::Image& i) { galtest::SetWord(i, 68 + 20, titlesRecord); }, 68, E_FAIL},
        {"both tables share a record",
         [&](galtest::Image& i) { galtest::SetWord(i, 68 + 44, minimumRecord); }, 68, E_FAIL},
        {"a table that is the record itself", [](galtest::Image& i) { galtest::SetWord(i, 68 + 40, 68); }, 68,
         E_FAIL},
        {"overlong record", [](galtest::Image&) {}, size - 8, E_POINTER},
        {"root in the header", [](galtest::Image&) {}, 64, E_POINTER},
        {"unaligned root", [](galtest::Image&) {}, 70, E_POINTER},
    };
    for (const Case& c : cases)
    {
        galtest::Image image = good;
        c.mutate(image);
        EXPECT_EQ(LoadMetadata(image, c.root), c.expected) << c.name;
    }
}

TEST(GalleryCacheImage, ListsWithOddStructureAreRefused)
{
    // A language list whose last text runs to the end of the image.
    galtest::Image image(72, '.');
    galtest::SetWord(image, 68, 72);
    for (wchar_t c : {L'e', L'n', L'\0', L'C', L'a', L't'})
    {
        image.resize(image.size() + 4);
        galtest::SetWord(image, static_cast<uint32_t>(image.size() - 4), static_cast<uint32_t>(c));
    }
    GalleryCacheBlock* block = nullptr;
    GalleryLanguageStrings* list = nullptr;
    EXPECT_EQ(GalleryCacheLoadBytes(image.data(), static_cast<uint32_t>(image.size()), 68,
                                    &GalleryLanguageStrings::Relocate, &block, &list),
              E_FAIL);
    // Its terminator present but not the final empty key.
    image.resize(image.size() + 4);
    EXPECT_EQ(GalleryCacheLoadBytes(image.data(), static_cast<uint32_t>(image.size()), 68,
                                    &GalleryLanguageStrings::Relocate, &block, &list),
              E_FAIL);
    image.resize(image.size() + 4);
    ASSERT_EQ(GalleryCacheLoadBytes(image.data(), static_cast<uint32_t>(image.size()), 68,
                                    &GalleryLanguageStrings::Relocate, &block, &list),
              S_OK);
    EXPECT_STREQ(list->Get(L"en"), L"Cat");
    GalleryCacheBlock::Destroy(&block);
}

TEST(GalleryCacheBlocks, LifeAndMappedFiles)
{
    vxtest::TempDir dir;
    const std::string path = dir.write("file.xml", "<a/>");
    GalleryCacheBlock* block = nullptr;
    ASSERT_EQ(GalleryCacheBlock::CreateFromFile(CVeltraFilePath(CAtlString(path.c_str())), &block), S_OK);
    EXPECT_EQ(block->GetSize(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->GetData()), 4), "<a/>");
    EXPECT_TRUE(GalleryIsCachedPointer(block->GetData() + 3));
    GalleryCacheBlock* second = block;
    EXPECT_EQ(GalleryCacheBlock::CreateFromFile(CVeltraFilePath(L"/x"), &second), E_INVALIDARG);
    GalleryCacheBlock::Destroy(&block);

    GalleryCacheBlock* missing = nullptr;
    EXPECT_EQ(
        GalleryCacheBlock::CreateFromFile(CVeltraFilePath(CAtlString(dir.file("none").c_str())), &missing),
        E_FAIL);
    EXPECT_EQ(missing, nullptr);

    GalleryCacheBlock* empty = nullptr;
    ASSERT_EQ(GalleryCacheBlock::CreateEmpty(&empty), S_OK);
    EXPECT_EQ(empty->GetData(), nullptr);
    EXPECT_FALSE(empty->Contains(nullptr));
    GalleryCacheBlock::Destroy(&empty);
}

// Blocks made and destroyed on several threads while others ask about
// pointers: clean under ThreadSanitizer, and every answer right.
TEST(GalleryCacheBlocks, ConcurrentCreateDestroyAndLookup)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                int outside = 0;
                for (int i = 0; i < 500; ++i)
                {
                    GalleryCacheBlock* block = nullptr;
                    if (GalleryCacheBlock::Create(64, &block) != S_OK)
                    {
                        ++wrong;
                        continue;
                    }
                    if (!GalleryIsCachedPointer(block->GetData() + 10) || GalleryIsCachedPointer(&outside))
                        ++wrong;
                    GalleryCacheBlock::Destroy(&block);
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

namespace
{
// Writes the fuzz target's seed images (real writer output) into the folder
// named by VX_WRITE_GALLERY_SEEDS; skipped otherwise.
TEST(GalleryCacheImage, WriteSeedCorpus)
{
    const char* folder = getenv("VX_WRITE_GALLERY_SEEDS");
    if (!folder)
        GTEST_SKIP() << "VX_WRITE_GALLERY_SEEDS not set";
    auto save = [&](const char* name, const galtest::Image& image)
    {
        FILE* f = fopen((std::string(folder) + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(image.data(), 1, image.size(), f);
        fclose(f);
    };
    save("metadata_small", MetadataImage());
    CGalleryMetadata* m = nullptr;
    CGalleryMetadata::Create(&m);
    save("metadata_empty",
         galtest::BuildImage([&](GalleryStream& s) { return CGalleryMetadata::Serialize(m, s); }));
    m->SetIdentifier(L"http://gallery.veltra.invalid/uniqueid?type=activity&id=1");
    m->SetShowInLanguages(L"en;fr-CA");
    m->SetHideInLanguages(L"de");
    m->SetCreationTime(1204243200);
    m->GetTitles()->Append(L"en", L"Cat");
    m->GetTitles()->Append(L"zh", L"\x732B");
    m->GetKeywords()->AddKeywords(L"en", L"cat pet animal");
    m->GetMaximumVersions()->Parse(L"ms-windows:10;unix:10", L":;");
    save("metadata_full",
         galtest::BuildImage([&](GalleryStream& s) { return CGalleryMetadata::Serialize(m, s); }));
    save("keyed_table",
         galtest::BuildImage([&](GalleryStream& s) { return m->GetMaximumVersions()->Serialize(s); }));
    save("language_list",
         galtest::BuildImage([&](GalleryStream& s) { return m->GetTitles()->WriteCache(s); }));
    m->FreeContents();
    delete m;
}
} // namespace
