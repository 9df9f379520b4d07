#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryCacheBlock.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryStringList.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/tests/GalleryImageHelpers.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utime.h>
#include <vector>

namespace
{

using vxtest::SandboxTest;

wchar_t* HeapString(const wchar_t* text)
{
    wchar_t* s = GalleryNilString;
    GalleryStrCopy(text, &s);
    return s;
}

std::vector<std::wstring> Strings(const CGalleryStringList* list)
{
    std::vector<std::wstring> out;
    CGalleryStringListIterator it(list);
    while (it.Next())
        out.emplace_back(it.Current());
    return out;
}

TEST(GalleryStringList, InsertRemoveAndOwnership)
{
    CGalleryStringList* list = nullptr;
    ASSERT_EQ(CGalleryStringList::Create(&list), S_OK);
    wchar_t caller[] = L"caller's";
    list->Add(HeapString(L"first"), true);
    list->Add(HeapString(L"second"), true);
    list->Add(HeapString(L"third"), true);
    list->InsertAt(1, caller, false);
    list->InsertAt(9, nullptr, false);
    EXPECT_EQ(Strings(list), (std::vector<std::wstring>{L"first", L"caller's", L"second", L"third", L""}));
    EXPECT_EQ(list->GetAt(5), GalleryNilString);
    EXPECT_EQ(list->IndexOf(nullptr), 4);
    EXPECT_EQ(list->RemoveAt(1), S_OK); // unowned: left alone
    EXPECT_STREQ(caller, L"caller's");
    EXPECT_EQ(list->RemoveAt(0), S_OK); // owned: freed (ASan would report a leak otherwise)
    EXPECT_EQ(list->RemoveAt(7), S_FALSE);
    list->Add(HeapString(L"Second"), true);
    list->Add(HeapString(L"second"), true);
    list->Sort();
    EXPECT_EQ(Strings(list), (std::vector<std::wstring>{L"Second", L"second", L"second", L"third", L""}));
    EXPECT_EQ(list->RemoveDuplicates(), 4u);
    EXPECT_EQ(Strings(list), (std::vector<std::wstring>{L"Second", L"second", L"third", L""}));
    CGalleryStringList::Destroy(&list);
    EXPECT_EQ(list, nullptr);
}

TEST(GalleryStringList, ImageAndLoad)
{
    CGalleryStringList* list = nullptr;
    CGalleryStringList::Create(&list);
    EXPECT_EQ(galtest::Words(galtest::BuildImage([&](GalleryStream& s) { return list->Serialize(s); })),
              (std::vector<uint32_t>{0, 0}));
    list->Add(HeapString(L"ab"), true);
    list->Add(const_cast<wchar_t*>(L"c"), false);
    const galtest::Image image = galtest::BuildImage([&](GalleryStream& s) { return list->Serialize(s); });
    EXPECT_EQ(galtest::Words(image), (std::vector<uint32_t>{76, 2, 92, 1, 104, 0, 'a', 'b', 0, 'c', 0}));
    GalleryCacheBlock* block = nullptr;
    CGalleryStringList* loaded = nullptr;
    ASSERT_EQ(GalleryCacheLoadBytes(image.data(), static_cast<uint32_t>(image.size()), 68,
                                    &CGalleryStringList::Relocate, &block, &loaded),
              S_OK);
    EXPECT_TRUE(loaded->Equals(list));
    EXPECT_EQ(loaded->RemoveAt(0), S_OK); // an owned string inside the image is not freed
    EXPECT_STREQ(loaded->GetAt(0), L"c");
    loaded->RemoveAll();
    GalleryCacheBlock::Destroy(&block);
    CGalleryStringList::Destroy(&list);
}

// A small collection: one organization, a category with a sub-category and
// two items.
struct Tree
{
    CGalleryManifest* manifest = nullptr;
    CGalleryOrganization* organization = nullptr;
    CGalleryActivity* top = nullptr;
    CGalleryActivity* child = nullptr;

    Tree()
    {
        CGalleryManifest::Create(&manifest);
        manifest->SetManifestPath(L"/srv/gallery/Animals/imsmanifest.xml");
        manifest->metadata->SetIdentifier(L"collection");
        manifest->stringVersions->Append(L"en", L"3");
        CGalleryOrganization::Create(&organization);
        organization->metadata->SetIdentifier(L"org");
        organization->SetReadOnly(true);
        organization->manifest = manifest;
        organization->stringList->Add(const_cast<wchar_t*>(L"kept"), false);
        manifest->organizations->Add(organization);
        CGalleryActivity::Create(&top);
        top->metadata->SetIdentifier(L"top");
        top->metadata->GetTitles()->Append(L"en", L"Animals");
        top->organization = organization;
        organization->activities->Add(top);
        CGalleryActivity::Create(&child);
        child->metadata->SetIdentifier(L"child");
        child->parent = top;
        child->organization = organization;
        top->children->Add(child);
        for (const wchar_t* href : {L"cats/cat.png", L"dogs/dog.png"})
        {
            CGalleryFile* file = nullptr;
            CGalleryFile::Create(&file);
            file->SetHref(href);
            file->metadata->SetIdentifier(href);
            file->metadata->SetCreationTime(1204243200);
            file->activity = child;
            child->files->Add(file);
        }
    }
    ~Tree()
    {
        manifest->Cleanup();
        CGalleryManifest::Destroy(&manifest);
    }
    galtest::Image Write() const
    {
        return galtest::BuildImage([&](GalleryStream& s) { return manifest->WriteCache(s); });
    }
};

std::wstring Describe(const CGalleryManifest* m)
{
    std::wstring out =
        std::wstring(m->metadata->GetIdentifier()) + L"[" + m->stringVersions->Get(L"en") + L"]";
    for (size_t o = 0; o < m->organizations->count; ++o)
    {
        const CGalleryOrganization* org = m->organizations->data[o];
        out += L" org:" + std::wstring(org->metadata->GetIdentifier()) + (org->readOnly ? L"(ro)" : L"");
        out += org->manifest == m ? L"" : L"!manifest";
        for (size_t s = 0; s < org->stringList->count; ++s)
            out += L" s:" + std::wstring(org->stringList->GetAt(s));
        std::vector<const CGalleryActivity*> stack;
        for (size_t a = 0; a < org->activities->count; ++a)
            stack.push_back(org->activities->data[a]);
        while (!stack.empty())
        {
            const CGalleryActivity* a = stack.back();
            stack.pop_back();
            out += L" act:" + std::wstring(a->metadata->GetIdentifier()) + L"/" +
                   a->metadata->GetTitles()->Get(L"en");
            out += a->organization == org ? L"" : L"!org";
            out += a->parent ? L"<" + std::wstring(a->parent->metadata->GetIdentifier()) : L"";
            for (size_t f = 0; f < a->files->count; ++f)
            {
                const CGalleryFile* file = a->files->data[f];
                out += L" file:" + std::wstring(file->href) + (file->activity == a ? L"" : L"!act") +
                       std::to_wstring(file->metadata->GetCreationTime());
            }
            for (size_t c = 0; c < a->children->count; ++c)
                stack.push_back(a->children->data[c]);
        }
    }
    return out;
}

HRESULT Load(const galtest::Image& image, GalleryCacheBlock** block, CGalleryManifest** out)
{
    return GalleryCacheLoadBytes(image.data(), static_cast<uint32_t>(image.size()), 68,
                                 &CGalleryManifest::Relocate, block, out);
}

TEST(GalleryCollectionCache, SmallFileLayout)
{
    CGalleryManifest* m = nullptr;
    ASSERT_EQ(CGalleryManifest::Create(&m), S_OK);
    m->SetManifestPath(L"/a/b/c.xml"); // 10 characters
    const galtest::Image image = galtest::BuildImage([&](GalleryStream& s) { return m->WriteCache(s); });
    EXPECT_EQ(image.size(), 280u);
    const std::vector<uint32_t> record = {164, 4, 108, 152, 0, 0, 272, 156, 0, 0};
    const std::vector<uint32_t> all = galtest::Words(image);
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.begin() + 10), record);
    EXPECT_EQ(galtest::WordAt(image, 156), 0u);
    EXPECT_EQ(galtest::WordAt(image, 160), 0u);
    const std::vector<uint32_t> words = galtest::Words(image);
    const std::vector<uint32_t> metadata(words.begin() + (164 - 68) / 4, words.begin() + (164 - 68) / 4 + 12);
    EXPECT_EQ(metadata, (std::vector<uint32_t>{212, 216, 220, 224, 256, 264, 0, 228, 232, 236, 248, 240}));
    EXPECT_EQ(galtest::WordAt(image, 240), 244u); // maximum table and its data
    EXPECT_EQ(galtest::WordAt(image, 248), 252u); // minimum table
    EXPECT_EQ(galtest::WordAt(image, 256), 260u); // titles
    EXPECT_EQ(galtest::WordAt(image, 264), 268u); // keywords
    EXPECT_EQ(galtest::WordAt(image, 272), 276u); // string versions

    GalleryCacheBlock* block = nullptr;
    CGalleryManifest* loaded = nullptr;
    ASSERT_EQ(Load(image, &block, &loaded), S_OK);
    EXPECT_EQ(loaded->organizations->count, 0u); // an empty array, not a refusal
    GalleryCacheBlock::Destroy(&block);
    m->Cleanup();
    CGalleryManifest::Destroy(&m);
}

TEST(GalleryCollectionCache, ATreeComesBackEqualAndChangesCopyOut)
{
    Tree tree;
    const galtest::Image image = tree.Write();
    GalleryCacheBlock* block = nullptr;
    CGalleryManifest* loaded = nullptr;
    ASSERT_EQ(Load(image, &block, &loaded), S_OK);
    EXPECT_EQ(Describe(loaded), Describe(tree.manifest));
    EXPECT_NE(Describe(loaded).find(L"file:dogs/dog.png"), std::wstring::npos);
    EXPECT_TRUE(CGalleryOrganizationArray::IsValid(loaded->organizations, true));

    // A loaded file array (capacity = count) copies out on its first Add.
    CGalleryActivity* child = loaded->organizations->data[0]->activities->data[0]->children->data[0];
    EXPECT_EQ(child->files->capacity, 2u);
    CGalleryFile* extra = nullptr;
    CGalleryFile::Create(&extra);
    CGalleryFile** before = child->files->data;
    ASSERT_EQ(child->files->Add(extra), S_OK);
    EXPECT_EQ(child->files->capacity, 4098u);
    EXPECT_FALSE(GalleryIsCachedPointer(child->files->data));
    EXPECT_TRUE(GalleryIsCachedPointer(before));
    EXPECT_EQ(before[1], child->files->data[1]);

    // Teardown frees only heap memory; the block goes last.
    loaded->organizations->DeleteAll();
    if (loaded->metadata)
        loaded->metadata->FreeContents();
    GalleryCacheBlock::Destroy(&block);
}

TEST(GalleryCollectionCache, HostileTreesAreRefused)
{
    Tree tree;
    const galtest::Image good = tree.Write();
    for (size_t size = 0; size < good.size(); size += 4)
    {
        GalleryCacheBlock* block = nullptr;
        CGalleryManifest* loaded = nullptr;
        const galtest::Image cut(good.begin(), good.begin() + static_cast<long>(size));
        EXPECT_TRUE(FAILED(Load(cut, &block, &loaded))) << size;
        EXPECT_EQ(block, nullptr);
    }
    const uint32_t orgArray = galtest::WordAt(good, 68 + 28);
    const uint32_t orgTable = galtest::WordAt(good, orgArray);
    const uint32_t org = galtest::WordAt(good, orgTable);
    const uint32_t topList = galtest::WordAt(good, org + 20);
    const uint32_t top = galtest::WordAt(good, galtest::WordAt(good, topList));
    const uint32_t childList = galtest::WordAt(good, top + 20);
    struct Case
    {
        const char* name;
        uint32_t at;
        uint32_t value;
        HRESULT expected;
    } cases[] = {
        {"organization table at the end", orgArray, static_cast<uint32_t>(good.size()), E_POINTER},
        {"organization count too large", orgArray + 4, 0x40000000, E_POINTER},
        {"wrong collection offset", org + 16, 72, E_FAIL},
        {"wrong kind", org + 4, 2, E_FAIL},
        {"child list is the top list", top + 20, topList, E_FAIL},
        {"activity is its own child", galtest::WordAt(good, childList), top, E_FAIL},
        {"empty child table", galtest::WordAt(good, childList), 0, E_POINTER},
        {"wrong parent", galtest::WordAt(good, galtest::WordAt(good, childList)) + 8, 0, E_FAIL},
        {"zero organization array", 68 + 28, 0, E_POINTER},
        {"zero string list", org + 8, 0, E_POINTER},
        {"unaligned metadata", 68, 69, E_POINTER},
        {"collection kind", 68 + 4, 3, E_FAIL},
    };
    for (const Case& c : cases)
    {
        galtest::Image image = good;
        galtest::SetWord(image, c.at, c.value);
        GalleryCacheBlock* block = nullptr;
        CGalleryManifest* loaded = nullptr;
        EXPECT_EQ(Load(image, &block, &loaded), c.expected) << c.name;
        EXPECT_EQ(block, nullptr) << c.name;
    }
}

class GalleryCollectionNode : public SandboxTest
{
};

TEST_F(GalleryCollectionNode, FieldsCurrencyAndPlaceholder)
{
    CGalleryManifest* m = nullptr;
    ASSERT_EQ(CGalleryManifest::Create(&m), S_OK);
    EXPECT_EQ(m->kind, GalleryNodeKind::Manifest);
    EXPECT_EQ(m->manifestPath, GalleryNilString);
    EXPECT_FALSE(m->IsModified());
    EXPECT_EQ(m->organizations->count, 0u);
    EXPECT_NE(m->cacheBlock, nullptr);
    EXPECT_NEAR(*m->timeStamp->value, time(nullptr), 2);
    EXPECT_TRUE(CGalleryManifest::IsValid(m, true));

    m->SetManifestPath(L"/d/a\\b\\imsmanifest.xml/");
    EXPECT_STREQ(m->manifestPath, L"/d/a/b/imsmanifest.xml");
    CVeltraDirectoryPath folder;
    m->GetContentDirectory(folder);
    EXPECT_STREQ(folder.GetString(), L"/d/a/b");

    const std::string file = sandbox.tmp() + "/col/imsmanifest.xml";
    vxtest::makeDirs(sandbox.tmp() + "/col");
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    m->SetManifestPath(CAtlString(file.c_str()));
    ASSERT_EQ(m->timeStamp->FromFile(CVeltraFilePath(CAtlString(file.c_str()))), S_OK);
    EXPECT_TRUE(m->IsCurrent());
    struct utimbuf later = {*m->timeStamp->value + 10, *m->timeStamp->value + 10};
    utime(file.c_str(), &later);
    EXPECT_FALSE(m->IsCurrent());
    remove(file.c_str());
    EXPECT_TRUE(m->IsCurrent());

    EXPECT_EQ(m->GetAllowedOperations(), 20552u);
    m->Cleanup();
    CGalleryManifest::Destroy(&m);

    ASSERT_EQ(CGalleryManifest::Create(&m), S_OK);
    SetGalleryDisplayTextHook([](int id)
                              { return id == 33 ? CAtlString(L"Nicht verbunden") : CAtlString(L"?"); });
    ASSERT_EQ(m->InitUnavailable(L"/repo/Shared/imsmanifest.xml"), S_OK);
    SetGalleryDisplayTextHook(GalleryDisplayTextHook());
    EXPECT_EQ(m->kind, GalleryNodeKind::UnavailableManifest);
    EXPECT_STREQ(m->metadata->GetTitles()->Get(L"en"), L"Shared ( Nicht verbunden ) ");
    EXPECT_STREQ(m->metadata->GetIdentifier(), L"/repo/Shared");
    ASSERT_EQ(m->organizations->count, 1u);
    CGalleryOrganization* org = m->organizations->data[0];
    EXPECT_EQ(org->manifest, m);
    ASSERT_EQ(org->activities->count, 1u);
    EXPECT_EQ(org->activities->data[0]->kind, GalleryNodeKind::UnavailableActivity);
    EXPECT_STREQ(org->activities->data[0]->metadata->GetIdentifier(), L"/repo/Shared");
    EXPECT_TRUE(CGalleryManifest::IsValid(m, true)); // a placeholder is valid
    org->SetReadOnly(true);
    EXPECT_EQ(m->GetAllowedOperations(), 4160u);
    m->Cleanup();
    CGalleryManifest::Destroy(&m);
}

TEST_F(GalleryCollectionNode, ExtractedFolderIsDeletedOnlyInsideTheTempFolder)
{
    const CVeltraDirectoryPath temp = CVeltraDirectoryPath::GetTempDirectory();
    const std::string inside = temp.GetStringA().GetString() + std::string("/gallery1");
    const std::string outside = sandbox.root() + "/keep";
    for (const std::string& folder : {inside, outside})
    {
        vxtest::makeDirs(folder + "/items");
        FILE* f = fopen((folder + "/items/a.png").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
        CGalleryManifest* m = nullptr;
        CGalleryManifest::Create(&m);
        m->SetManifestPath(CAtlString((folder + "/imsmanifest.xml").c_str()));
        m->SetExtracted(true);
        m->Cleanup();
        CGalleryManifest::Destroy(&m);
    }
    EXPECT_FALSE(vxtest::readFile(inside + "/items/a.png").has_value());
    EXPECT_TRUE(vxtest::readFile(outside + "/items/a.png").has_value());
}

TEST(GalleryManifestList, Operations)
{
    CGalleryManifestList* list = nullptr;
    ASSERT_EQ(CGalleryManifestList::Create(&list), S_OK);
    CGalleryManifest* a = nullptr;
    CGalleryManifest* b = nullptr;
    CGalleryManifest* c = nullptr;
    CGalleryManifest::Create(&a);
    CGalleryManifest::Create(&b);
    CGalleryManifest::Create(&c);
    a->SetManifestPath(L"a\\b\\imsmanifest.xml");
    a->metadata->SetIdentifier(L"A");
    b->metadata->SetIdentifier(L"B");
    ASSERT_EQ(list->Add(a), S_OK);
    ASSERT_EQ(list->InsertAt(0xFFFFFFFF, b), S_OK);
    EXPECT_TRUE(FAILED(list->InsertAt(5, c)));
    EXPECT_EQ(list->count, 2u);
    EXPECT_EQ(list->InsertAt(0, nullptr), E_INVALIDARG);
    ASSERT_EQ(list->InsertAt(0, c), S_OK);
    EXPECT_EQ(list->FindIndexByPath(CVeltraFilePath(L"a/b/imsmanifest.xml")), 1);
    EXPECT_EQ(list->FindIndexByPath(CVeltraFilePath(L"A/B/imsmanifest.xml")), -1);
    EXPECT_EQ(list->FindIndexByIdentifier(L"B"), 2);
    EXPECT_EQ(list->FindIndexByIdentifier(L"b"), -1);
    EXPECT_EQ(list->FindIndexByIdentifier(nullptr), 0); // c has the empty identifier
    EXPECT_TRUE(CGalleryManifestList::IsValid(list, true));
    EXPECT_EQ(list->RemoveAt(0), S_OK);
    EXPECT_EQ(list->GetAt(0), a);
    EXPECT_EQ(list->RemoveAt(2), S_FALSE);
    list->DestroyAll();
    EXPECT_EQ(list->count, 0u);
    c->Cleanup();
    CGalleryManifest::Destroy(&c);
    CGalleryManifestList::Destroy(&list);
}

// Writes the fuzz target's collection seeds into the folder named by
// VX_WRITE_GALLERY_SEEDS; skipped otherwise.
TEST(GalleryCollectionCache, WriteSeedCorpus)
{
    const char* folder = getenv("VX_WRITE_GALLERY_SEEDS");
    if (!folder)
        GTEST_SKIP() << "VX_WRITE_GALLERY_SEEDS not set";
    Tree tree;
    const galtest::Image image = tree.Write();
    FILE* f = fopen((std::string(folder) + "/collection_tree").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
}

} // namespace
