// Command states of selections in the gallery view.
#include "gallery/model/GalleryCommandStates.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "gallery/model/tests/GalleryTestFactory.h"
#include "gallery/model/tests/GalleryTestText.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

using galtest::node;
using galtest::str;
using galtest::wide;

// Fixture with one registered collection whose first category, cat, holds at least the two files
// the tests index. The fixture adds an empty child category, sub, so cat has a child and sub is a
// leaf; the two-files cases differ in state 3 on exactly that.
class CommandStatesTest : public galtest::StartedGalleryTest
{
protected:
    void SetUp() override
    {
        galtest::StartedGalleryTest::SetUp();
        collection = galtest::MakeCollection(2);
        // The registry entry in the personal-collection test names this same path, which is how it
        // matches this collection.
        collection->SetManifestPath(L"/srv/team/imsmanifest.xml");
        CGallery::GetManifests()->Add(collection);
        cat = collection->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0);
        CGalleryActivity::Create(&sub);
        // All three links are set by hand: parent, organization and the parent's child list.
        // Without the last one, cat would still look like a leaf.
        sub->SetParent(cat);
        sub->SetOrganization(cat->GetOrganization());
        cat->GetChildActivities()->Add(sub);
    }
    // Builds a node array in the order given, for passing as a selection.
    static CGalleryNodeArray selection(std::initializer_list<CGalleryNode*> nodes)
    {
        CGalleryNodeArray out;
        for (CGalleryNode* n : nodes)
            out.Add(n);
        return out;
    }
    // The states that differ from 4, by number.
    static std::map<int, int> changed(const CGalleryCommandStates& states)
    {
        std::map<int, int> out;
        // States are numbered 1 through kStateCount inclusive. Value 4 counts as unchanged, so an
        // empty map means every state is 4 and tests only list the exceptions.
        for (int i = 1; i <= CGalleryCommandStates::kStateCount; ++i)
            if (states.GetState(i) != 4)
                out[i] = states.GetState(i);
        return out;
    }

    // Raw pointers into the collection registered with the gallery; nothing in the fixture frees
    // them.
    CGalleryManifest* collection = nullptr;
    CGalleryActivity* cat = nullptr;
    CGalleryActivity* sub = nullptr;
};

using States = std::map<int, int>;

// Context 0 leaves all states at 4 and gives no common parent, even with a target and a file
// selected.
TEST_F(CommandStatesTest, ContextZeroLeavesEverythingAtFour)
{
    const CGalleryCommandStates states(0, node(cat), selection({node(cat->GetFiles()->GetAt(0))}), true);
    EXPECT_EQ(changed(states), States{});
    EXPECT_EQ(states.GetCommonParent(), nullptr);
}

TEST_F(CommandStatesTest, SelectionsGiveTheirStates)
{
    CGalleryNode* file0 = node(cat->GetFiles()->GetAt(0));
    CGalleryNode* file1 = node(cat->GetFiles()->GetAt(1));
    // One row per selection: the context number, the drop target (may be null), the selected nodes
    // and the states expected to differ from 4.
    struct Case
    {
        const char* name;
        int context;
        CGalleryNode* target;
        CGalleryNodeArray selection;
        States expected;
    } cases[] = {
        // Two files of one category onto a category with children.
        {"two files",
         1,
         node(cat),
         selection({file0, file1}),
         {{2, 2}, {3, 0}, {5, 0}, {7, 0}, {8, 0}, {12, 1}, {13, 0}, {15, 0}, {16, 1}}},
        // The same onto a leaf category: no move by state 3.
        {"two files onto a leaf",
         1,
         node(sub),
         selection({file0, file1}),
         {{2, 2}, {3, 1}, {5, 0}, {7, 0}, {8, 0}, {12, 1}, {13, 0}, {15, 0}, {16, 1}}},
        // A file and a category: mixed, neither files nor categories.
        {"mixed",
         2,
         node(cat),
         selection({file0, node(sub)}),
         {{3, 1}, {5, 1}, {7, 1}, {8, 1}, {12, 1}, {13, 0}, {15, 0}, {16, 1}}},
        // One sub-category in context 2.
        {"one category",
         2,
         nullptr,
         selection({node(sub)}),
         {{1, 2}, {5, 1}, {7, 0}, {8, 1}, {12, 0}, {13, 0}, {15, 0}, {16, 0}}},
        // The online-resources node is an "other" node.
        {"online",
         1,
         nullptr,
         selection({CGallery::GetOnlineResources()->GetNode()}),
         {{3, 1}, {5, 1}, {7, 1}, {8, 1}, {12, 1}, {13, 0}, {15, 1}, {16, 1}}},
    };
    for (const Case& c : cases)
    {
        // Every case passes true as the last argument, so only that setting is covered here.
        const CGalleryCommandStates states(c.context, c.target, c.selection, true);
        EXPECT_EQ(changed(states), c.expected) << c.name;
        // A copy carries the same states and its own selection array.
        const CGalleryCommandStates copy(states);
        EXPECT_EQ(changed(copy), c.expected) << c.name;
        // The copied selection must hold as many nodes as the selection it was built from.
        EXPECT_EQ(copy.GetSelection().GetCount(), c.selection.GetCount());
    }
}

TEST_F(CommandStatesTest, ReadOnlyCollectionsAreNotEditable)
{
    // Compared with the "two files" case, which gives 7 and 8 as 0 and 12 as 1, a read-only
    // organization turns 7 and 8 to 1 as well.
    cat->GetOrganization()->SetReadOnly(true);
    const CGalleryCommandStates states(1, node(cat), selection({node(cat->GetFiles()->GetAt(0))}), true);
    EXPECT_EQ(states.GetState(7), 1);
    EXPECT_EQ(states.GetState(8), 1);
    EXPECT_EQ(states.GetState(12), 1);
}

TEST_F(CommandStatesTest, MyContentInContextThree)
{
    // Context 3 with the My Content category selected. State 13 stays at 4 here while 14 is 0 and
    // 4 is 2.
    const CGalleryCommandStates states(3, nullptr, selection({node(CGallery::GetMyContentActivity())}), true);
    EXPECT_EQ(states.GetState(8), 1);
    EXPECT_EQ(states.GetState(10), 1);
    EXPECT_EQ(states.GetState(12), 1);
    EXPECT_EQ(states.GetState(16), 1);
    EXPECT_EQ(states.GetState(13), 4);
    EXPECT_EQ(states.GetState(14), 0);
    EXPECT_EQ(states.GetState(4), 2);
}

TEST_F(CommandStatesTest, PersonalTeamCollectionCategoryInContextThree)
{
    // Before any registry entry exists, state 9 is left at 4 for the collection's own category.
    const CGalleryCommandStates before(3, nullptr, selection({node(cat)}), true);
    EXPECT_EQ(before.GetState(9), 4);

    CGalleryRegistryEntry entry;
    entry.Group = CGalleryExtensionInfo::PersonalDediVozadirExtensionType;
    entry.Name = L"team";
    entry.ImsManifestXml = L"/srv/team/imsmanifest.xml";
    entry.Enabled = true;
    // The entry's ImsManifestXml equals the path set in SetUp, and it is enabled. The assert stops
    // the test if saving fails, since the later checks depend on the entry.
    ASSERT_EQ(SaveGalleryRegistryEntry(entry), S_OK);
    // Built with the same arguments as before, yet 9, 10 and 13 now read 0, so the constructor
    // consults the saved entry at construction time.
    const CGalleryCommandStates states(3, nullptr, selection({node(cat)}), true);
    EXPECT_EQ(states.GetState(9), 0);
    EXPECT_EQ(states.GetState(10), 0);
    EXPECT_EQ(states.GetState(13), 0);
    // A sub-category is not the collection's own category.
    const CGalleryCommandStates child(3, nullptr, selection({node(sub)}), true);
    EXPECT_EQ(child.GetState(9), 4);
}

} // namespace
