/*
 * Exercises the raw node-tree records: how files, activities, time stamps and arrays are created
 * and destroyed (including records inside a cache block), how arrays grow, the edges of the
 * activity list and its iterator, identifier lookup, sorting by title, emptiness, organization
 * propagation, operation masks, resolving an href to a path, and file time stamps. NewFile and
 * NewActivity build records with identifiers. Each test frees what it builds with CleanupAll or
 * DestroyTree, followed by Destroy, which nulls the caller's pointer and accepts null.
 */
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryCacheBlock.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryText.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// EXPECT_EQ is used rather than ASSERT_EQ because gtest's ASSERT macros cannot be used in a
// function that returns a value. The title is stored under "en" only when one is given.
CGalleryFile* NewFile(const wchar_t* id, const wchar_t* title = nullptr)
{
    CGalleryFile* f = nullptr;
    EXPECT_EQ(CGalleryFile::Create(&f), S_OK);
    f->metadata->SetIdentifier(id);
    if (title)
        f->metadata->GetTitles()->Append(L"en", title);
    return f;
}

CGalleryActivity* NewActivity(const wchar_t* id)
{
    CGalleryActivity* a = nullptr;
    EXPECT_EQ(CGalleryActivity::Create(&a), S_OK);
    a->metadata->SetIdentifier(id);
    return a;
}

// Create refuses an out pointer that already holds a record (E_INVALIDARG), so a live record is
// never overwritten. It also refuses null, though GalleryFileTime::Create answers null with
// E_POINTER instead. Destroy nulls the pointer, and a repeat call or a null argument does nothing.
TEST(GalleryNodeTree, LifeCycleOfEveryRecord)
{
    CGalleryFile* file = nullptr;
    ASSERT_EQ(CGalleryFile::Create(&file), S_OK);
    EXPECT_EQ(file->kind, GalleryNodeKind::File);
    EXPECT_EQ(file->href, GalleryNilString);
    EXPECT_NE(file->metadata, nullptr);
    EXPECT_EQ(CGalleryFile::Create(&file), E_INVALIDARG);
    EXPECT_EQ(CGalleryFile::Create(nullptr), E_INVALIDARG);
    file->SetHref(L"a/b.png");
    file->CleanupAll();
    CGalleryFile::Destroy(&file);
    EXPECT_EQ(file, nullptr);
    CGalleryFile::Destroy(&file);
    CGalleryFile::Destroy(nullptr);

    CGalleryActivity* activity = nullptr;
    ASSERT_EQ(CGalleryActivity::Create(&activity), S_OK);
    EXPECT_EQ(activity->kind, GalleryNodeKind::Activity);
    EXPECT_EQ(activity->files->count, 0u);
    EXPECT_EQ(activity->children->count, 0u);
    EXPECT_EQ(CGalleryActivity::Create(&activity), E_INVALIDARG);
    activity->DestroyTree();
    CGalleryActivity::Destroy(&activity);
    EXPECT_EQ(activity, nullptr);

    GalleryFileTime* stamp = nullptr;
    EXPECT_EQ(GalleryFileTime::Create(nullptr), E_POINTER);
    ASSERT_EQ(GalleryFileTime::Create(&stamp), S_OK);
    // A new stamp holds the current time, allowing 2 seconds of difference.
    EXPECT_NEAR(*stamp->value, time(nullptr), 2);
    GalleryFileTime::Destroy(&stamp);
    GalleryFileTime::Destroy(&stamp);

    // A record inside a cache block is cleaned up but never freed.
    GalleryCacheBlock* block = nullptr;
    // The block is sized for exactly one array. Destroying the record inside it nulls the pointer,
    // and the block is then freed on its own.
    ASSERT_EQ(GalleryCacheBlock::Create(sizeof(CGalleryFileArray), &block), S_OK);
    CGalleryFileArray* inBlock = reinterpret_cast<CGalleryFileArray*>(block->GetData());
    inBlock->Init();
    CGalleryFileArray::Destroy(&inBlock);
    EXPECT_EQ(inBlock, nullptr);
    GalleryCacheBlock::Destroy(&block);
}

// Over 300 Adds the capacity steps 16, 64, 256, 4096 rather than doubling: the first Add allocates
// 16, and each time the array is full it moves to the next step. The array stores only pointers,
// so one stack dummy is added 300 times.
TEST(GalleryNodeTree, FileArrayGrowsInSteps)
{
    CGalleryFileArray* array = nullptr;
    ASSERT_EQ(CGalleryFileArray::Create(&array), S_OK);
    std::vector<CGalleryFile*> files;
    std::vector<size_t> capacities;
    CGalleryFile dummy = {};
    for (int i = 0; i < 300; ++i)
    {
        const size_t before = array->capacity;
        ASSERT_EQ(array->Add(&dummy), S_OK);
        if (array->capacity != before)
            capacities.push_back(array->capacity);
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{16, 64, 256, 4096}));
    EXPECT_EQ(array->Add(nullptr), E_INVALIDARG);
    // Index 300 equals the count, so it is out of range; RemoveAt answers S_FALSE rather than an
    // error code.
    EXPECT_EQ(array->RemoveAt(300), S_FALSE);
    // Cleanup releases the storage and resets the capacity to 0, which lets the same array be
    // reused for the loaded case below.
    array->Cleanup();
    EXPECT_EQ(array->capacity, 0u);

    // A loaded array (capacity = count) copies out on its first Add.
    GalleryCacheBlock* block = nullptr;
    ASSERT_EQ(GalleryCacheBlock::Create(5 * sizeof(CGalleryFile*), &block), S_OK);
    CGalleryFile** loaded = reinterpret_cast<CGalleryFile**>(block->GetData());
    for (int i = 0; i < 5; ++i)
        loaded[i] = &dummy;
    // This simulates an array read from a cache image, whose data lives in the block and whose
    // capacity equals its count.
    array->data = loaded;
    array->count = array->capacity = 5;
    ASSERT_EQ(array->Add(&dummy), S_OK);
    // The expected 4101 equals the 5 loaded entries plus 4096. The data is also moved to storage
    // outside the cache block.
    EXPECT_EQ(array->capacity, 4101u);
    EXPECT_FALSE(GalleryIsCachedPointer(array->data));
    EXPECT_EQ(loaded[4], &dummy); // the image is untouched
    array->Cleanup();
    CGalleryFileArray::Destroy(&array);
    // The array is destroyed before its former block, and its own storage is already off the
    // block.
    GalleryCacheBlock::Destroy(&block);
}

// Worked trace: Add x, then InsertAt 0xFFFFFFFF (which appends), then InsertAt 0 gives a, x, y.
// SetAt(1, z) returns the old x and leaves a, z, y. Out-of-range SetAt and a null SetAt return
// null and change nothing. RemoveAt(0) leaves z, y, and AddAll of the list itself copies those two
// entries once, giving z, y, z, y with a count of 4.
TEST(GalleryNodeTree, ActivityListEdges)
{
    CGalleryActivityList* list = nullptr;
    ASSERT_EQ(CGalleryActivityList::Create(&list), S_OK);
    CGalleryActivity a = {}, x = {}, y = {}, z = {};
    ASSERT_EQ(list->Add(&x), S_OK);
    ASSERT_EQ(list->InsertAt(0xFFFFFFFF, &y), S_OK);
    ASSERT_EQ(list->InsertAt(0, &a), S_OK);
    EXPECT_EQ(list->GetAt(0), &a);
    EXPECT_EQ(list->GetAt(1), &x);
    EXPECT_EQ(list->GetAt(2), &y);
    EXPECT_EQ(list->GetAt(3), nullptr);
    EXPECT_EQ(list->InsertAt(5, &z), E_INVALIDARG);
    EXPECT_EQ(list->InsertAt(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(list->count, 3u);
    EXPECT_EQ(list->SetAt(1, &z), &x);
    EXPECT_EQ(list->SetAt(3, &z), nullptr);
    EXPECT_EQ(list->SetAt(0, nullptr), nullptr);
    EXPECT_EQ(list->IndexOf(&z), 1);
    EXPECT_EQ(list->RemoveAt(5), S_FALSE);
    EXPECT_EQ(list->RemoveAt(0), S_OK);
    EXPECT_EQ(list->GetAt(0), &z);
    EXPECT_EQ(list->AddAll(list), S_OK); // itself
    EXPECT_EQ(list->count, 4u);

    // The iterator starts before the first entry, so Current is null until the first Next. Reset
    // returns it to that same position.
    CGalleryActivityIterator it(list);
    std::vector<CGalleryActivity*> seen;
    EXPECT_EQ(it.Current(), nullptr);
    while (it.Next())
        seen.push_back(it.Current());
    EXPECT_EQ(seen, (std::vector<CGalleryActivity*>{&z, &y, &z, &y}));
    EXPECT_FALSE(it.Next());
    it.Reset();
    EXPECT_TRUE(it.Next());
    EXPECT_EQ(it.Current(), &z);
    CGalleryActivityList::Destroy(&list);

    // An iterator over a null list yields nothing.
    CGalleryFileIterator none(nullptr);
    EXPECT_FALSE(none.Next());
}

TEST(GalleryNodeTree, IdentifierLookupAndTitleSort)
{
    // The title sort is checked under a UTF-8 locale, and the C locale is restored at the end so
    // other tests are unaffected.
    setlocale(LC_ALL, "C.UTF-8");
    CGalleryActivity* activity = NewActivity(L"cat");
    for (const wchar_t* title : {L"pear", L"", L"Apple", L"apple", L"banana"})
        activity->files->Add(NewFile((std::wstring(L"id-") + title).c_str(), title));
    // Lookup is an exact, case-sensitive match returning -1 on a miss. "id-" is the identifier
    // built from the empty title.
    EXPECT_EQ(activity->files->FindIndexByIdentifier(L"id-banana"), 4);
    EXPECT_EQ(activity->files->FindIndexByIdentifier(L"ID-banana"), -1); // case-sensitive
    EXPECT_EQ(activity->files->FindByIdentifier(nullptr), nullptr);
    EXPECT_TRUE(activity->files->ContainsIdentifier(L"id-"));
    activity->files->SortByTitle();
    std::vector<std::wstring> order;
    for (size_t i = 0; i < activity->files->count; ++i)
        order.emplace_back(activity->files->data[i]->metadata->GetTitles()->Get(nullptr));
    // The expected order puts "Apple" before "apple" and the empty title after every named one.
    EXPECT_EQ(order, (std::vector<std::wstring>{L"Apple", L"apple", L"banana", L"pear", L""}));
    activity->DestroyTree();
    CGalleryActivity::Destroy(&activity);
    setlocale(LC_ALL, "C");
}

// top counts as empty while its only child has no files. Adding one file to that child makes top
// non-empty, so IsEmpty looks down through children. IsValid with the second argument true also
// fails when a descendant is an UnavailableActivity.
TEST(GalleryNodeTree, EmptinessOrganizationAndMasks)
{
    CGalleryOrganization organization = {};
    organization.kind = GalleryNodeKind::Organization;
    CGalleryOrganization myContent = organization;
    CGalleryActivity* top = NewActivity(L"top");
    CGalleryActivity* child = NewActivity(L"child");
    child->parent = top;
    top->children->Add(child);
    EXPECT_TRUE(top->IsEmpty());
    CGalleryFile* file = NewFile(L"f");
    file->activity = child;
    child->files->Add(file);
    EXPECT_FALSE(top->IsEmpty());

    top->SetOrganizationRecursive(&organization);
    EXPECT_EQ(child->organization, &organization);
    EXPECT_TRUE(CGalleryActivity::IsValid(top, true));
    child->kind = GalleryNodeKind::UnavailableActivity;
    EXPECT_FALSE(CGalleryActivity::IsValid(child, false));
    EXPECT_FALSE(CGalleryActivity::IsValid(top, true));
    child->kind = GalleryNodeKind::Activity;

    struct Case
    {
        CGalleryOrganization* organization;
        bool readOnly;
        GalleryOperationMask top, child, file;
    } cases[] = {
        {&organization, false, 0x774E, 0x774E, 0x732B},
        {&organization, true, 0x1240, 0x1240, 0x1209},
        {&myContent, false, 0x3644, 0x774E, 0x712B},
        {&myContent, true, 0x3644, 0x1240, 0x1009},
    };
    // Registering myContent as the My Content organization changes the expected masks, compared as
    // plain values case by case. The top category differs from the ordinary organization in both
    // cases, while the child and the file match it only when the organization is writable. In
    // every case IsReadOnly follows the organization's readOnly flag.
    CGallery::SetMyContentNodes(nullptr, &myContent, nullptr);
    for (const Case& c : cases)
    {
        top->SetOrganizationRecursive(c.organization);
        // Nodes point at the organization rather than copying it, so setting readOnly after the
        // recursive assignment still reaches them.
        c.organization->readOnly = c.readOnly;
        EXPECT_EQ(top->GetAllowedOperations(), c.top);
        EXPECT_EQ(child->GetAllowedOperations(), c.child);
        EXPECT_EQ(file->GetAllowedOperations(), c.file);
        EXPECT_EQ(file->IsReadOnly(), c.readOnly);
    }
    // The registration is cleared before the stack-based organization goes out of scope.
    CGallery::SetMyContentNodes(nullptr, nullptr, nullptr);
    top->DestroyTree();
    CGalleryActivity::Destroy(&top);
}

class GalleryHrefs : public vxtest::SandboxTest
{
};

// Without an activity the path is the not-found file in the temporary directory. Relative hrefs
// resolve under the manifest's folder, with backslashes turned into slashes, and "..x" is an
// ordinary name. An empty href, an absolute path, or any href that climbs above the folder, or
// that resolves to the folder itself as "a/.." does, gives the not-found path.
TEST_F(GalleryHrefs, AnHrefNeverLeavesTheContentFolder)
{
    CGalleryManifest manifest = {};
    manifest.kind = GalleryNodeKind::Manifest;
    // The path is only read here, and the manifest lives on the stack, so nothing frees the
    // literal.
    manifest.manifestPath = const_cast<wchar_t*>(L"/srv/gallery/col/imsmanifest.xml");
    CGalleryOrganization organization = {};
    organization.kind = GalleryNodeKind::Organization;
    organization.manifest = &manifest;
    CGalleryActivity* activity = NewActivity(L"a");
    activity->organization = &organization;
    CGalleryFile* file = NewFile(L"f");
    const CVeltraFilePath notFound(CVeltraDirectoryPath::GetPagoraTempDirectory(),
                                   L"filenotfound.galleryitem");

    struct Case
    {
        const wchar_t* href;
        const wchar_t* path; // null: the not-found file
    } cases[] = {
        {L"items/cat.png", L"/srv/gallery/col/items/cat.png"},
        {L"items\\cat.png", L"/srv/gallery/col/items/cat.png"},
        {L"..x/y", L"/srv/gallery/col/..x/y"},
        {L"", nullptr},
        {L"/etc/passwd", nullptr},
        {L"\\etc\\passwd", nullptr},
        {L"../other/x.png", nullptr},
        {L"items/../../x", nullptr},
        {L"items\\..\\..\\x", nullptr},
        {L"..", nullptr},
        {L"a/..", nullptr},
    };
    CVeltraFilePath path;
    file->GetFilePath(path); // no activity yet
    EXPECT_STREQ(path.GetString(), notFound.GetString());
    file->activity = activity;
    for (const Case& c : cases)
    {
        file->SetHref(c.href);
        file->GetFilePath(path);
        EXPECT_STREQ(path.GetString(), c.path ? c.path : notFound.GetString().GetString()) << c.href;
    }
    file->CleanupAll();
    CGalleryFile::Destroy(&file);
    activity->DestroyTree();
    CGalleryActivity::Destroy(&activity);
}

// AddSeconds drops the fraction: 1000000000 plus 7.9 gives 1000000007. ApplyToFile sets the file's
// time to that stamp, and FromFile reads the same value back. Compare gives 1 when the first stamp
// is later, -1 when it is earlier, and -1 against null. FromFile on a missing path returns E_FAIL.
TEST_F(GalleryHrefs, TimeStampsOnFiles)
{
    const std::string file = sandbox.tmp() + "/stamp.txt";
    vxtest::makeDirs(sandbox.tmp());
    FILE* f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    const CVeltraFilePath path(CAtlString(file.c_str()));
    GalleryFileTime* a = nullptr;
    GalleryFileTime* b = nullptr;
    ASSERT_EQ(GalleryFileTime::Create(&a), S_OK);
    *a->value = 1000000000;
    a->AddSeconds(7.9);
    EXPECT_EQ(*a->value, 1000000007);
    ASSERT_EQ(a->ApplyToFile(path), S_OK);
    ASSERT_EQ(a->Clone(&b), S_OK);
    EXPECT_EQ(GalleryFileTime::Compare(a, b), 0);
    *b->value = 0;
    ASSERT_EQ(b->FromFile(path), S_OK);
    EXPECT_EQ(*b->value, 1000000007);
    b->AddSeconds(-1);
    EXPECT_EQ(GalleryFileTime::Compare(a, b), 1);
    EXPECT_EQ(GalleryFileTime::Compare(b, a), -1);
    EXPECT_EQ(GalleryFileTime::Compare(a, nullptr), -1);
    EXPECT_EQ(b->FromFile(CVeltraFilePath(L"/nonexistent/x")), E_FAIL);
    GalleryFileTime::Destroy(&a);
    GalleryFileTime::Destroy(&b);
}

} // namespace
