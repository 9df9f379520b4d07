/*
 * Tests operations on gallery nodes. GallerySortNodes removes nulls, orders nodes, drops
 * neighbouring duplicates and stops on cancel; a randomized test checks that its result matches
 * GalleryCompareNodes. Further tests check ancestor chains, manifest lookup, display titles and
 * the allowed-operation masks, which depend on My Content, read-only state and whether the
 * manifest file exists. CGalleryFolderArray is checked for its growth steps, path lookup,
 * iteration and recursive teardown. The Nodes helper makes files with metadata and destroys them
 * at scope end, Ids turns a result into comparable identifiers, and the fixture sets a UTF-8
 * locale for each test.
 */
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

// Casts any node-based object pointer to CGalleryNode*, as the node API expects.
CGalleryNode* N(void* node)
{
    return reinterpret_cast<CGalleryNode*>(node);
}

// Nodes with metadata made for a test and destroyed with it.
class Nodes
{
public:
    ~Nodes()
    {
        // Each file made by File is cleaned up and destroyed here, so tests must not free them.
        for (CGalleryFile* f : m_files)
        {
            f->CleanupAll();
            CGalleryFile::Destroy(&f);
        }
    }
    // Creates a file with an identifier, an optional English title, a creation time and an
    // optional sort override. The node stays valid until the Nodes object is destroyed.
    CGalleryNode* File(const wchar_t* id, const wchar_t* title, uint32_t created = 0,
                       const wchar_t* sort = nullptr)
    {
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        f->metadata->SetIdentifier(id);
        if (title)
            f->metadata->GetTitles()->Append(L"en", title);
        if (sort)
            f->metadata->SetSortOverride(sort);
        f->metadata->SetCreationTime(created);
        m_files.push_back(f);
        return N(f);
    }

private:
    std::vector<CGalleryFile*> m_files;
};

std::vector<std::wstring> Ids(const CAtlArray<CGalleryNode*>& nodes)
{
    std::vector<std::wstring> ids;
    for (CGalleryNode* n : nodes)
        ids.emplace_back(CGalleryNode::HasMetadata(n) ? CGalleryNode::GetIdentifier(n) : L"#");
    return ids;
}

class GalleryNodeOperations : public vxtest::SandboxTest
{
protected:
    // Each test runs in a UTF-8 C locale; TearDown goes back to the default "C" locale.
    void SetUp() override { setlocale(LC_ALL, "C.UTF-8"); }
    void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_F(GalleryNodeOperations, SortingRules)
{
    Nodes nodes;
    CGalleryNode search = {nullptr, GalleryNodeKind::SearchResults};
    CGalleryFolder* folder = nullptr;
    ASSERT_EQ(CGalleryFolder::Create(CVeltraDirectoryPath(L"/repo"), &folder), S_OK);

    CAtlArray<CGalleryNode*> array;
    array.Add(nullptr);
    array.Add(nullptr);
    // An array of only nulls is emptied and reports S_FALSE. With one real node it reports S_OK
    // and keeps just that node.
    EXPECT_EQ(GallerySortNodes(array), S_FALSE);
    EXPECT_EQ(array.GetCount(), 0u);
    array.Add(nullptr);
    array.Add(nodes.File(L"a", L"A"));
    EXPECT_EQ(GallerySortNodes(array), S_OK);
    EXPECT_EQ(array.GetCount(), 1u);

    array.RemoveAll();
    CGalleryNode* twinA = nodes.File(L"same", L"Twin", 5);
    CGalleryNode* twinB = nodes.File(L"same", L"Twin", 5);
    // A mixed input: a folder, a search node, two identical twins, two different "dup" files, an
    // untitled file, a file with a sort override, two "Mole" files of different ages, and a null.
    for (CGalleryNode* n :
         {N(folder), twinA, nodes.File(L"dup", L"Zebra"), &search, nodes.File(L"dup", L"Ant"), twinB,
          nodes.File(L"e", L""), nodes.File(L"s", L"Zulu", 0, L"aardvark"), nodes.File(L"old", L"Mole", 1),
          nodes.File(L"new", L"Mole", 2), static_cast<CGalleryNode*>(nullptr)})
        array.Add(n);
    EXPECT_EQ(GallerySortNodes(array), S_OK);
    // The order shows these rules. The sort override "aardvark" places "s" first. Equal titles go
    // by creation time, so "old" comes before "new". The empty title comes after named files, and
    // nodes without metadata come last. The two "dup" files both stay because they are not
    // neighbours, while one twin is dropped.
    EXPECT_EQ(Ids(array),
              (std::vector<std::wstring>{L"s", L"dup", L"old", L"new", L"same", L"dup", L"e", L"#", L"#"}));
    const CGalleryNode* kept = std::min(twinA, twinB);
    // The twins tie on every field, so address breaks the tie and the lower one stays.
    EXPECT_NE(std::find(array.begin(), array.end(), kept), array.end()); // the lower address stays

    // Cancel is already set, so the sort aborts. Only the appended null is removed, and the other
    // nodes stay in place.
    std::atomic<bool> cancel{true};
    array.Add(nullptr);
    const size_t before = array.GetCount() - 1;
    EXPECT_EQ(GallerySortNodes(array, &cancel), E_ABORT);
    EXPECT_EQ(array.GetCount(), before); // only the null went

    CGalleryFolder::Release(&folder);
}

TEST_F(GalleryNodeOperations, SortAgreesWithTheComparison)
{
    Nodes nodes;
    // A fixed seed makes the 400 random nodes the same on every run.
    std::mt19937 random(3);
    // Long titles that share their first twenty characters, or differ only
    // in case, and characters beyond 16 bits.
    const wchar_t* titles[] = {L"apple",
                               L"Apple",
                               L"banana",
                               L"",
                               L"\x00E9clair",
                               L"Zoo",
                               L"zoo",
                               L"a long title sharing its start",
                               L"a long title sharing its start 2",
                               L"A long title sharing its start 2",
                               L"\U0001F600 smile"};
    CAtlArray<CGalleryNode*> array;
    std::vector<CGalleryNode*> reference;
    for (int i = 0; i < 400; ++i)
    {
        // Only 300 identifiers and three creation times for 400 nodes, so duplicates and ties
        // occur often.
        const std::wstring id = L"id" + std::to_wstring(random() % 300);
        CGalleryNode* n = nodes.File(id.c_str(), titles[random() % std::size(titles)], random() % 3);
        array.Add(n);
        reference.push_back(n);
    }
    std::sort(reference.begin(), reference.end(),
              [](CGalleryNode* a, CGalleryNode* b) { return GalleryCompareNodes(a, b) < 0; });
    // Every neighbour compares strictly less, so no two distinct nodes compare equal.
    for (size_t i = 1; i < reference.size(); ++i)
        EXPECT_LT(GalleryCompareNodes(reference[i - 1], reference[i]), 0);
    ASSERT_EQ(GallerySortNodes(array), S_OK);
    // The result is the reference order with neighbouring duplicates dropped.
    std::vector<CGalleryNode*> expected;
    for (CGalleryNode* n : reference)
        if (expected.empty() ||
            wcscmp(CGalleryNode::GetIdentifier(expected.back()), CGalleryNode::GetIdentifier(n)))
            expected.push_back(n);
    EXPECT_EQ(std::vector<CGalleryNode*>(array.begin(), array.end()), expected);
}

TEST_F(GalleryNodeOperations, ManifestAncestorsTitlesAndMasks)
{
    CGalleryManifest* manifest = nullptr;
    CGalleryManifest::Create(&manifest);
    // The manifest file's folder is "Animals"; the file itself is created later in the test.
    manifest->SetManifestPath(CAtlString((sandbox.tmp() + "/Animals/imsmanifest.xml").c_str()));
    manifest->metadata->GetTitles()->Append(L"en", L"Ignored");
    CGalleryOrganization* org = nullptr;
    CGalleryOrganization::Create(&org);
    org->manifest = manifest;
    manifest->organizations->Add(org);
    CGalleryActivity* acts[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        CGalleryActivity::Create(&acts[i]);
        acts[i]->organization = org;
        if (i == 0)
            org->activities->Add(acts[i]);
        else
        {
            acts[i]->parent = acts[i - 1];
            acts[i - 1]->children->Add(acts[i]);
        }
    }
    acts[2]->metadata->GetTitles()->Append(L"en", L"Cats");
    CGalleryFile* file = nullptr;
    CGalleryFile::Create(&file);
    file->activity = acts[2];
    acts[2]->files->Add(file);

    CAtlArray<CGalleryNode*> ancestors;
    // Ancestors run from the nearest upward: the three activities deepest first, then the
    // organization, then the manifest.
    CGalleryNode::GetAncestors(N(file), ancestors);
    EXPECT_EQ(std::vector<CGalleryNode*>(ancestors.begin(), ancestors.end()),
              (std::vector<CGalleryNode*>{N(acts[2]), N(acts[1]), N(acts[0]), N(org), N(manifest)}));
    ancestors.RemoveAll();
    CGalleryNode::GetAncestors(N(org), ancestors);
    // An organization's only ancestor is its manifest, and a manifest has none.
    EXPECT_EQ(ancestors.GetCount(), 1u);
    ancestors.RemoveAll();
    CGalleryNode::GetAncestors(N(manifest), ancestors);
    EXPECT_EQ(ancestors.GetCount(), 0u);

    for (CGalleryNode* n : {N(file), N(acts[1]), N(org), N(manifest)})
        EXPECT_EQ(CGalleryNode::GetManifest(n), manifest);
    CGalleryNode search = {nullptr, GalleryNodeKind::SearchResults};
    EXPECT_EQ(CGalleryNode::GetManifest(&search), nullptr);

    CGalleryFolder* folder = nullptr;
    CGalleryFolder::Create(CVeltraDirectoryPath(L"/srv/Shared Stuff"), &folder);
    CGalleryActivity* placeholder = nullptr;
    CGalleryActivity::Create(&placeholder);
    placeholder->kind = GalleryNodeKind::UnavailableActivity;
    struct Case
    {
        CGalleryNode* node;
        const wchar_t* title;
    } cases[] = {
        {N(acts[2]), L"Cats"},
        {N(acts[0]), L"Untitled"},
        {N(placeholder), L""},
        {N(manifest), L"Animals"},
        {folder->AsNode(), L"Shared Stuff"},
        {&search, L""},
        {N(org), L"Untitled"},
        {N(file), L""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CGalleryNode::GetDisplayTitle(c.node), c.title) << static_cast<int>(c.node->kind);
    // The organization and top activity become the My Content nodes, so the top activity's title
    // comes from display text id 10.
    CGallery::SetMyContentNodes(nullptr, org, acts[0]);
    SetGalleryDisplayTextHook([](int id)
                              { return id == 10 ? CAtlString(L"Meine Inhalte") : CAtlString(L"?"); });
    EXPECT_STREQ(CGalleryNode::GetDisplayTitle(N(acts[0])), L"Meine Inhalte");
    // A default-built hook restores the built-in texts for the later tests.
    SetGalleryDisplayTextHook(GalleryDisplayTextHook());

    struct Mask
    {
        CGalleryNode* node;
        uint32_t mask;
    } masks[] = {{N(org), 0x3444},
                 {N(acts[0]), 0x3644},
                 {N(manifest), 0x5048},
                 {&search, 0x1240},
                 {folder->AsNode(), 0}};
    for (const Mask& m : masks)
        EXPECT_EQ(CGalleryNode::GetAllowedOperations(m.node), m.mask) << static_cast<int>(m.node->kind);
    CGallery::SetMyContentNodes(nullptr, nullptr, nullptr);
    org->SetReadOnly(true);
    // Read-only leaves 0x1040, which is a subset of the writable mask 0x754E.
    EXPECT_EQ(CGalleryNode::GetAllowedOperations(N(org)), 0x1040u);
    org->SetReadOnly(false);
    EXPECT_EQ(CGalleryNode::GetAllowedOperations(N(org)), 0x754Eu);

    // An activity's operations need the collection's manifest file.
    EXPECT_FALSE(CGalleryNode::IsOperationAllowed(N(acts[1]), 0x0002));
    // Asking for no operation is always allowed, even before the manifest file exists.
    EXPECT_TRUE(CGalleryNode::IsOperationAllowed(N(acts[1]), 0));
    vxtest::makeDirs(sandbox.tmp() + "/Animals");
    FILE* f = fopen((sandbox.tmp() + "/Animals/imsmanifest.xml").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // The same request now succeeds because the manifest file exists on disk.
    EXPECT_TRUE(CGalleryNode::IsOperationAllowed(N(acts[1]), 0x0002));
    EXPECT_FALSE(CGalleryNode::IsOperationAllowed(N(acts[1]), 0x0001));
    EXPECT_FALSE(CGalleryNode::IsOperationAllowed(folder->AsNode(), 0x0001));

    // The placeholder and folder are outside the manifest tree, so they are freed on their own
    // before the manifest.
    placeholder->DestroyTree();
    CGalleryActivity::Destroy(&placeholder);
    CGalleryFolder::Release(&folder);
    manifest->Cleanup();
    CGalleryManifest::Destroy(&manifest);
}

TEST(GalleryFolderArray, GrowthRemovalLookupAndTeardown)
{
    CGalleryFolderArray* array = nullptr;
    ASSERT_EQ(CGalleryFolderArray::Create(&array), S_OK);
    // An iterator over an empty array has no current item and cannot advance.
    CGalleryFolderArray::Iterator empty = array->CreateIterator();
    EXPECT_EQ(empty.Current(), nullptr);
    EXPECT_FALSE(empty.MoveNext());
    // Only the pointer is stored, so one stack folder can be added many times.
    CGalleryFolder dummy;
    std::vector<std::pair<size_t, size_t>> growth;
    for (size_t i = 1; i <= 16385; ++i)
    {
        const size_t before = array->capacity;
        ASSERT_EQ(array->Add(&dummy), S_OK);
        if (array->capacity != before)
            growth.emplace_back(i, array->capacity);
    }
    // The recorded capacity steps are 16, 64, 256, 4096 and 16384, then 20480 once the array
    // passes 16384.
    EXPECT_EQ(growth, (std::vector<std::pair<size_t, size_t>>{
                          {1, 16}, {17, 64}, {65, 256}, {257, 4096}, {4097, 16384}, {16385, 20480}}));
    // After Uninit, Add still works. Removing the only item drops the capacity back to 0, and the
    // next Add starts again at 16.
    array->Uninit();
    ASSERT_EQ(array->Add(&dummy), S_OK);
    array->RemoveAt(0);
    EXPECT_EQ(array->capacity, 0u);
    ASSERT_EQ(array->Add(&dummy), S_OK);
    EXPECT_EQ(array->capacity, 16u);
    array->RemoveAt(0);
    // A null folder is refused with E_INVALIDARG.
    EXPECT_EQ(array->Add(nullptr), E_INVALIDARG);

    // Nested folders with collections, torn down bottom-up.
    CGalleryFolder* top = nullptr;
    CGalleryFolder::Create(CVeltraDirectoryPath(L"/repo/Top"), &top);
    array->Add(top);
    CGalleryFolder* sub = nullptr;
    CGalleryFolder::Create(CVeltraDirectoryPath(L"/repo/Top/Sub"), &sub);
    sub->parent = top;
    top->subFolders->Add(sub);
    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    sub->manifests->Add(m);
    // Path lookup is exact and case-sensitive, so "/repo/top" returns -1.
    EXPECT_EQ(array->IndexOfPath(CVeltraDirectoryPath(L"/repo/Top")), 0);
    EXPECT_EQ(array->IndexOfPath(CVeltraDirectoryPath(L"/repo/top")), -1);
    EXPECT_EQ(array->FindByPath(CVeltraDirectoryPath(L"/repo/Top")), top);
    CGalleryFolderArray::Iterator it = array->CreateIterator();
    // MoveNext has to be called before the first Current.
    ASSERT_TRUE(it.MoveNext());
    EXPECT_EQ(it.Current(), top);
    EXPECT_FALSE(it.MoveNext());
    array->DeleteAll(); // ASan shows that everything below is freed once
    EXPECT_EQ(array->count, 0u);
    CGalleryFolderArray::Release(&array);
    // Release sets the caller's pointer to null.
    EXPECT_EQ(array, nullptr);
}

} // namespace
