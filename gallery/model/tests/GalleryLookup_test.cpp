// Lookups over the loaded collections and the children of the browse tree.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "gallery/model/tests/GalleryTestFactory.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

namespace
{

// Converts wide text through QString so gtest prints readable narrow strings.
std::string str(const wchar_t* text)
{
    return QString::fromWCharArray(text).toStdString();
}

// Creates an activity with the given identifier and English title and links it to the organization
// and parent. It goes into the parent's child list, or into the organization's top-level
// activities when parent is null.
CGalleryActivity* AddActivity(CGalleryOrganization* organization, CGalleryActivity* parent, const wchar_t* id,
                              const wchar_t* title)
{
    CGalleryActivity* a = nullptr;
    CGalleryActivity::Create(&a);
    a->metadata->SetIdentifier(id);
    a->metadata->GetTitles()->Set(L"en", title);
    a->SetOrganization(organization);
    a->SetParent(parent);
    if (parent)
        parent->GetChildActivities()->Add(a);
    else
        organization->GetActivities()->Add(a);
    return a;
}

class LookupTest : public galtest::StartedGalleryTest
{
protected:
    void SetUp() override
    {
        // Base setup runs first so the gallery is started before collections are added to it.
        galtest::StartedGalleryTest::SetUp();
        // Two team collections, each with category "cat" (from the helper)
        // and sub-categories below it; the second also has "zoo".
        for (const wchar_t* name : {L"one", L"two"})
        {
            // Each collection comes from MakeCollection(1): organization "org", category "cat" and
            // file "item0". Its manifest path is /srv/<name>/imsmanifest.xml, so item0.png
            // resolves under that folder.
            CGalleryManifest* m = galtest::MakeCollection(1);
            m->metadata->SetIdentifier(name);
            m->SetManifestPath((std::wstring(L"/srv/") + name + L"/imsmanifest.xml").c_str());
            CGalleryOrganization* organization = m->GetOrganizations()->GetAt(0);
            CGalleryActivity* cat = organization->GetActivities()->GetAt(0);
            cat->metadata->GetTitles()->Set(L"en", L"Category");
            AddActivity(organization, cat, L"shared", L"Shared");
            AddActivity(organization, cat, (std::wstring(L"only-") + name).c_str(),
                        (std::wstring(L"Only ") + name).c_str());
            // Added to the global manifest list in the order "one", "two", which is the order
            // lookups walk.
            CGallery::GetManifests()->Add(m);
        }
        // Index 1 is collection "two", so only it gets the top-level "zoo" category.
        CGalleryOrganization* second = CGallery::GetManifests()->GetAt(1)->GetOrganizations()->GetAt(0);
        AddActivity(second, nullptr, L"zoo", L"Animals");
    }
    // Turns nodes into comparable strings. Kinds without their own title get a fixed tag, and a
    // null entry becomes "(null)".
    static std::vector<std::string> Titles(const CAtlArray<CGalleryNode*>& nodes)
    {
        std::vector<std::string> out;
        for (CGalleryNode* node : nodes)
        {
            if (!node)
                out.push_back("(null)");
            else if (node->kind == GalleryNodeKind::OnlineResources)
                out.push_back("(online)");
            else if (node->kind == GalleryNodeKind::SearchResults)
                out.push_back("(search)");
            else if (node->kind == GalleryNodeKind::Repository)
                out.push_back("(folder)");
            else
                out.push_back(str(CGalleryNode::GetTitle(node)));
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

TEST_F(LookupTest, BrowseRootListsMyContentOnlineThenSortedCategories)
{
    CAtlArray<CGalleryNode*> root;
    // A null parent means the browse root. After the fixed "My Content" and online entries,
    // categories are sorted by title, so "Animals" comes before "Category".
    EXPECT_TRUE(CGallery::GetChildNodes(nullptr, root));
    // The two "cat" categories share an identifier: one is listed.
    EXPECT_EQ(Titles(root), (Strings{"My Content", "(online)", "Animals", "Category"}));

    // The search node only while a query is set.
    CGallery::GetSearchResults()->Start(CAtlString(L"frog"));
    // Cleared before reuse so the check sees only the new listing.
    root.RemoveAll();
    CGallery::GetChildNodes(nullptr, root);
    EXPECT_EQ(Titles(root).back(), "(search)");
}

TEST_F(LookupTest, CategoryShowsTheUnionOfItsSubCategoriesAcrossCollections)
{
    // The first collection's "cat" category is asked for its children.
    CGalleryActivity* cat =
        CGallery::GetManifests()->GetAt(0)->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0);
    CAtlArray<CGalleryNode*> children;
    EXPECT_TRUE(CGallery::GetChildNodes(reinterpret_cast<CGalleryNode*>(cat), children));
    // Its children include both collections' sub-categories, with "shared" listed once and all
    // sorted by title.
    EXPECT_EQ(Titles(children), (Strings{"Only one", "Only two", "Shared"}));

    // A collection lists its organizations; an item has no children.
    children.RemoveAll();
    CGalleryManifest* two = CGallery::GetManifests()->GetAt(1);
    EXPECT_TRUE(CGallery::GetChildNodes(reinterpret_cast<CGalleryNode*>(two), children));
    // Collection "two" has exactly one organization, "org".
    EXPECT_EQ(children.GetCount(), 1u);
    children.RemoveAll();
    // Kind 1 finds "item0" as a file, and a file has no children, so this returns false.
    EXPECT_FALSE(CGallery::GetChildNodes(CGallery::FindNodeById(L"item0", 1), children));
}

TEST_F(LookupTest, FindNodeByIdHonoursTheKindFilter)
{
    struct Case
    {
        const wchar_t* id;
        int kind;
        GalleryNodeKind expected; // None: not found
    };
    // In these cases kind 0 accepts any node. Kinds 1, 2 and 3 find only files, activities and
    // organizations, and 4 finds the manifest. Identifiers compare case-sensitively, so "ITEM0" is
    // not found.
    const Case cases[] = {
        {L"two", 0, GalleryNodeKind::Manifest}, {L"two", 4, GalleryNodeKind::Manifest},
        {L"two", 2, GalleryNodeKind::None},     {L"org", 3, GalleryNodeKind::Organization},
        {L"shared", 3, GalleryNodeKind::None},  {L"shared", 2, GalleryNodeKind::Activity},
        {L"shared", 1, GalleryNodeKind::None},  {L"item0", 1, GalleryNodeKind::File},
        {L"item0", 0, GalleryNodeKind::File},   {L"ITEM0", 0, GalleryNodeKind::None},
        {L"zoo", 0, GalleryNodeKind::Activity}, {L"item0", 2, GalleryNodeKind::None},
    };
    for (const Case& c : cases)
    {
        CGalleryNode* node = CGallery::FindNodeById(c.id, c.kind);
        // A miss maps to None, so one comparison covers both found and not-found rows.
        EXPECT_EQ(node ? node->kind : GalleryNodeKind::None, c.expected) << str(c.id) << " kind " << c.kind;
    }
    // The first match in the walking order: the first collection's category.
    CGalleryNode* cat = CGallery::FindNodeById(L"cat", 2);
    // Both collections have a "cat" category; the one in collection "one" is found because it is
    // walked first.
    EXPECT_EQ(CGalleryNode::GetManifest(cat), CGallery::GetManifests()->GetAt(0));
}

TEST_F(LookupTest, FindFileByPathComparesExactly)
{
    // The path is collection "two"'s folder /srv/two plus the href item0.png.
    CGalleryNode* found = CGallery::FindFileByPath(CVeltraFilePath(L"/srv/two/item0.png"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(CGalleryNode::GetManifest(found), CGallery::GetManifests()->GetAt(1));
    // Only the case of one folder differs, and no match is found.
    EXPECT_EQ(CGallery::FindFileByPath(CVeltraFilePath(L"/srv/TWO/item0.png")), nullptr);
}

} // namespace
