// Node references across reloads, replacement nodes and category moves.
#include "gallery/model/GalleryNodeReferences.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "gallery/model/tests/GalleryTestFactory.h"
#include "gallery/model/tests/GalleryTestText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using galtest::node;
using galtest::str;
using galtest::wide;

// A factory whose browse display shows the items in reverse order.
class DisplayFactory : public galtest::LoggingFactory
{
public:
    using LoggingFactory::LoggingFactory;
    // Reverses the sorted list only when withDisplay is set. Otherwise it returns E_NOTIMPL, and
    // ReplacementOfAVanishedItemFollowsTheDisplay shows the gallery then falls back to the
    // category. Example: sorted Item 0, Item 1, Item 2 is shown as Item 2, Item 1, Item 0.
    HRESULT OrderBrowseItems(const CAtlArray<CGalleryNode*>& sorted, CAtlArray<CGalleryNode*>& shown) override
    {
        if (!withDisplay)
            return E_NOTIMPL;
        // The post-decrement test counts down over an unsigned size_t without wrapping. With 3
        // items the body sees 2, 1, 0, and an empty list runs zero times.
        for (size_t i = sorted.GetCount(); i-- > 0;)
            shown.Add(sorted[i]);
        return S_OK;
    }
    // Starts false, so every test gets the no-display path unless it sets the flag itself.
    bool withDisplay = false;
};

// Each test starts with a gallery begun without content and one saved collection under
// sandbox/team. Its first category holds three files titled Item 0 to Item 2 and three child
// categories, Alpha, Beta and Gamma, with identifiers id-Alpha, id-Beta and id-Gamma.
class NodeReferenceTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
        // The factory must be installed before Initialize; GalleryObject_test shows Initialize
        // returning E_UNEXPECTED without one.
        GallerySetServicesFactory(&factory);
        ASSERT_EQ(CGallery::Initialize(false), S_OK);
        collection = galtest::MakeCollection(3);
        const std::string folder = sandbox.root() + "/team";
        vxtest::makeDirs(folder);
        // The manifest path points into the sandbox, so SaveInPlace writes a real file there for
        // ReloadManifest to read back.
        collection->SetManifestPath(CAtlString((folder + "/imsmanifest.xml").c_str()));
        CGalleryActivity* cat = category();
        for (size_t i = 0; i < 3; ++i)
            cat->GetFiles()->GetAt(i)->metadata->GetTitles()->Set(L"en",
                                                                  (L"Item " + std::to_wstring(i)).c_str());
        for (const wchar_t* title : {L"Alpha", L"Beta", L"Gamma"})
            AddChild(cat, title);
        // The collection is saved before it joins the gallery's list, so a reload has the full
        // tree with its three children on disk.
        ASSERT_EQ(collection->SaveInPlace(), S_OK);
        CGallery::GetManifests()->Add(collection);
    }
    void TearDown() override
    {
        CGallery::Release();
        GallerySetServicesFactory(nullptr);
    }
    // Links the new category both ways, through its parent pointer and the parent's child list,
    // and gives it the parent's organization. The identifier "id-" plus the title is what
    // references are matched on after a reload.
    CGalleryActivity* AddChild(CGalleryActivity* parent, const wchar_t* title)
    {
        CGalleryActivity* a = nullptr;
        CGalleryActivity::Create(&a);
        a->metadata->SetIdentifier((std::wstring(L"id-") + title).c_str());
        a->metadata->GetTitles()->Set(L"en", title);
        a->SetParent(parent);
        a->SetOrganization(parent->GetOrganization());
        parent->GetChildActivities()->Add(a);
        return a;
    }
    // Reads through the gallery's first manifest whenever one is registered, because a reload puts
    // new node objects there and older pointers go stale. It falls back to the fixture's
    // collection only before that manifest is added.
    CGalleryActivity* category() const
    {
        return CGallery::GetManifests()->GetCount()
                   ? CGallery::GetManifests()->GetAt(0)->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(
                         0)
                   : collection->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0);
    }
    // Takes a child out of its parent's list without freeing it.
    static void Detach(CGalleryActivity* child)
    {
        // IndexOf is assumed to find the child; the cast would go wrong on a miss. Tests that
        // detach a node destroy it themselves afterwards.
        CGalleryActivityList* list = child->GetParent()->GetChildActivities();
        list->RemoveAt(static_cast<size_t>(list->IndexOf(child)));
    }

    // The log is declared before the factory, which holds it by reference, so it is built first
    // and destroyed last.
    galtest::EventLog log;
    DisplayFactory factory{log};
    CGalleryManifest* collection = nullptr;
};

// References taken before a reload resolve to the rebuilt nodes by identifier. Beta comes back as
// a different pointer with id-Beta, and item 2 comes back as a File with identifier item2. The
// search-results node has no identifier yet still resolves to itself.
TEST_F(NodeReferenceTest, ReferencesFindTheirNodesAfterAReload)
{
    CGalleryActivity* beta = category()->GetChildActivities()->GetAt(1);
    CGalleryFile* item = category()->GetFiles()->GetAt(2);
    const CGalleryNodeRef betaRef(node(beta));
    const CGalleryNodeRef itemRef(node(item));
    const CGalleryNodeRef searchRef(CGallery::GetSearchResults()->GetNode());
    EXPECT_EQ(betaRef.Resolve(), node(beta));
    EXPECT_FALSE(searchRef.IsIdentified());
    EXPECT_EQ(searchRef.Resolve(), CGallery::GetSearchResults()->GetNode());

    // The gallery lock is held across the reload and every Resolve that follows.
    CGalleryLockGuard lock;
    ASSERT_TRUE(CGallery::ReloadManifest(collection));
    CGalleryNode* newBeta = betaRef.Resolve();
    ASSERT_TRUE(newBeta);
    EXPECT_NE(newBeta, node(beta));
    EXPECT_EQ(std::wstring(CGalleryNode::GetIdentifier(newBeta)), L"id-Beta");
    CGalleryNode* newItem = itemRef.Resolve();
    ASSERT_TRUE(newItem);
    EXPECT_EQ(std::wstring(CGalleryNode::GetIdentifier(newItem)), L"item2");
    EXPECT_EQ(newItem->kind, GalleryNodeKind::File);
}

// A reference is bound to its collection's folder as well as its identifier. Once Beta leaves the
// team collection, an id-Beta in a collection at /elsewhere does not satisfy it, and Resolve
// returns null.
TEST_F(NodeReferenceTest, ReferenceToAnotherFolderDoesNotMatch)
{
    CGalleryActivity* beta = category()->GetChildActivities()->GetAt(1);
    const CGalleryNodeRef ref(node(beta));
    // The same identifiers in a collection of another folder.
    CGalleryManifest* copy = galtest::MakeCollection(0);
    copy->SetManifestPath(L"/elsewhere/imsmanifest.xml");
    CGalleryActivity* other = copy->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0);
    AddChild(other, L"Beta");
    CGallery::GetManifests()->Add(copy);
    // The original is detached before resolving, so the only id-Beta left in a loaded list is the
    // one in the other folder. The detached node is then freed by hand.
    Detach(beta);
    EXPECT_EQ(ref.Resolve(), nullptr);
    beta->DestroyTree();
    CGalleryActivity::Destroy(&beta);
}

// A category cannot move onto itself, onto any of its descendants, onto its own current parent
// (child onto alpha) or onto null. Moving it onto a sibling, or a grandchild onto an unrelated
// category, is allowed.
TEST_F(NodeReferenceTest, CategoryMovesNeverGoBelowThemselves)
{
    CGalleryActivity* alpha = category()->GetChildActivities()->GetAt(0);
    CGalleryActivity* beta = category()->GetChildActivities()->GetAt(1);
    CGalleryActivity* child = AddChild(alpha, L"Child");
    CGalleryActivity* grandchild = AddChild(child, L"Grandchild");
    struct Case
    {
        CGalleryActivity* node;
        CGalleryNode* target;
        bool allowed;
    } cases[] = {
        {alpha, node(grandchild), false}, {alpha, node(alpha), false},    {child, node(alpha), false},
        {alpha, node(beta), true},        {grandchild, node(beta), true}, {alpha, nullptr, false},
    };
    // Streaming both titles puts the failing pair in the message, because the loop otherwise gives
    // no case name.
    for (const Case& c : cases)
        EXPECT_EQ(CGallery::CanMoveActivity(node(c.node), c.target), c.allowed)
            << CGalleryNode::GetTitle(node(c.node)) << " onto "
            << (c.target ? CGalleryNode::GetTitle(c.target) : L"");
}

// Worked trace: the list Alpha, Beta, Gamma becomes Alpha, Gamma when Beta is removed, so Beta's
// replacement is the one before it, Alpha. Removing Alpha next leaves Gamma, and Alpha, now first,
// is replaced by the one after it.
TEST_F(NodeReferenceTest, ReplacementOfAVanishedCategoryIsItsNeighbour)
{
    CGalleryActivity* cat = category();
    CGalleryActivity* alpha = cat->GetChildActivities()->GetAt(0);
    CGalleryActivity* beta = cat->GetChildActivities()->GetAt(1);
    EXPECT_EQ(CGallery::GetReplacementNode(node(beta)), node(beta));
    Detach(beta);
    EXPECT_EQ(CGallery::GetReplacementNode(node(beta)), node(alpha));
    Detach(alpha);
    // First in order: the one after it.
    EXPECT_EQ(std::wstring(CGalleryNode::GetTitle(CGallery::GetReplacementNode(node(alpha)))), L"Gamma");
    for (CGalleryActivity* a : {alpha, beta})
    {
        a->DestroyTree();
        CGalleryActivity::Destroy(&a);
    }
    // A collection node stands for itself while it is loaded.
    EXPECT_EQ(CGallery::GetReplacementNode(node(collection)), node(collection));
    EXPECT_EQ(CGallery::GetReplacementNode(nullptr), nullptr);
    EXPECT_EQ(CGallery::GetReplacementNode(CGallery::GetSearchResults()->GetNode()),
              CGallery::GetSearchResults()->GetNode());
}

TEST_F(NodeReferenceTest, ReplacementOfAVanishedItemFollowsTheDisplay)
{
    CGalleryActivity* cat = category();
    CGalleryFile* item1 = cat->GetFiles()->GetAt(1);
    EXPECT_EQ(CGallery::GetReplacementNode(node(item1)), node(item1));
    // RemoveAt only unlinks the file from the list. The file is cleaned up and destroyed at the
    // end of the test.
    cat->GetFiles()->RemoveAt(1);
    // Without a display: the category.
    EXPECT_EQ(CGallery::GetReplacementNode(node(item1)), node(cat));
    // The display shows Item 2, Item 1, Item 0: the one shown before it.
    factory.withDisplay = true;
    CGalleryNode* replacement = CGallery::GetReplacementNode(node(item1));
    ASSERT_TRUE(replacement);
    EXPECT_EQ(std::wstring(CGalleryNode::GetIdentifier(replacement)), L"item2");
    item1->CleanupAll();
    CGalleryFile::Destroy(&item1);
}

// The My Content folder is placed in the sandbox so the reload reads and writes there. After the
// reload the My Content activity is a new object, yet a reference taken from the old one resolves
// to it.
TEST_F(NodeReferenceTest, MyContentCategoryIsFoundAgainAfterItsReload)
{
    ASSERT_EQ(
        CGallery::SetMyContentFolder(CVeltraDirectoryPath(CAtlString((sandbox.root() + "/mine").c_str()))),
        S_OK);
    CGalleryActivity* old = CGallery::GetMyContentActivity();
    const CGalleryNodeRef ref(node(old));
    CGalleryLockGuard lock;
    ASSERT_TRUE(CGallery::ReloadManifest(CGallery::GetMyContentManifest()));
    CGalleryActivity* fresh = CGallery::GetMyContentActivity();
    EXPECT_NE(fresh, old);
    EXPECT_EQ(ref.Resolve(), node(fresh));
}

} // namespace
