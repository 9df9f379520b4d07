// The content choice's rules without widgets: marks to actions and back for
// both kinds of row, which rows are offered, the totals, the summary's
// groups and order, the offer to forget the gallery, and what the run's end
// means for the information and the exit code.
#include "installer/core/ContentChoice.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace
{
// Builds a row with only the fields these rules read; by default the title is empty, size and file
// count are zero, and no update is available.
CategoryChoice Choice(int action, bool installed, const wchar_t* title = L"", int64_t size = 0,
                      int64_t files = 0, bool update = false)
{
    CategoryChoice c;
    c.action = action;
    c.installed = installed;
    c.title = title;
    c.diskSize = size;
    c.fileCount = files;
    c.updateAvailable = update;
    return c;
}
} // namespace

TEST(ContentChoice, MarksBecomeActionsAndActionsMarks)
{
    // Each case gives a check state (1 checked, 0 unchecked, anything else left as is), whether
    // the row is installed, and its current action. For example, unchecking an installed row {0,
    // true, 3} turns an update into a removal (4), while state 2 or 7 keeps the current action for
    // both the row and its update.
    struct
    {
        int32_t state;
        bool installed;
        int current;
        int category;
        int update;
    } cases[] = {
        {1, false, 0, 1, 3}, {0, false, 1, 0, 0}, {1, true, 4, 0, 3},  {0, true, 0, 4, 0},
        {0, true, 3, 4, 0},  {2, true, 3, 3, 3},  {2, false, 1, 1, 1}, {7, true, 4, 4, 4},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CategoryActionForState(c.state, c.installed, c.current), c.category)
            << c.state << " " << c.installed << " " << c.current;
        EXPECT_EQ(UpdateActionForState(c.state, c.current), c.update) << c.state << " " << c.current;
    }
    // Reading marks back: an installed row is checked unless it is being removed, an uninstalled
    // row is checked only when it is being added, and the update box is checked only for action 3.
    struct
    {
        int action;
        bool installed;
        int32_t category;
        int32_t update;
    } marks[] = {{0, false, 0, 0}, {0, true, 1, 0}, {1, false, 1, 0}, {3, true, 1, 1}, {4, true, 0, 0}};
    for (const auto& m : marks)
    {
        EXPECT_EQ(CategoryStateForAction(m.action, m.installed), m.category) << m.action;
        EXPECT_EQ(UpdateStateForAction(m.action), m.update) << m.action;
    }
}

// A row can be chosen when either of its two flags is set.
TEST(ContentChoice, OfferedRows)
{
    EXPECT_TRUE(IsCategoryChoosable(true, false));
    EXPECT_TRUE(IsCategoryChoosable(false, true));
    EXPECT_FALSE(IsCategoryChoosable(false, false));
    // An update is offered only with a source, an installed row and an available update, and never
    // on a row being removed (action 4).
    struct
    {
        bool source, installed, update;
        int action;
        bool offered;
    } cases[] = {
        {true, true, true, 0, true},   {true, true, true, 3, true},   {true, true, true, 4, false},
        {false, true, true, 0, false}, {true, false, true, 1, false}, {true, true, false, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUpdateOffered(c.source, c.installed, c.update, c.action), c.offered)
            << c.source << c.installed << c.update << " " << c.action;
}

TEST(ContentChoice, TotalsFollowTheActions)
{
    // The installed totals count every installed row, including the one being removed and the one
    // being updated: 700 + 50 + 9 = 759 bytes and 2 + 1 + 9 = 12 files. The add totals count only
    // rows with action 1: 1000 + 2000 bytes and 3 + 5 files.
    std::vector<CategoryChoice> categories = {Choice(1, false, L"a", 1000, 3),
                                              Choice(1, false, L"b", 2000, 5), Choice(4, true, L"c", 700, 2),
                                              Choice(0, true, L"d", 50, 1), Choice(3, true, L"e", 9, 9)};
    ContentTotals expected;
    expected.installedSize = 759;
    expected.installedFiles = 12;
    expected.addSize = 3000;
    expected.addFiles = 8;
    expected.removeSize = 700;
    expected.removeFiles = 2;
    EXPECT_EQ(CountTotals(categories), expected);
    // With the second add cleared, only the first row's 1000 bytes and 3 files are left to add,
    // and the other totals stay the same.
    categories[1].action = kActionNone;
    expected.addSize = 1000;
    expected.addFiles = 3;
    EXPECT_EQ(CountTotals(categories), expected);
    EXPECT_EQ(CountTotals({}), ContentTotals());
}

TEST(ContentChoice, SummaryGroupsInOrder)
{
    // The input is shuffled on purpose. The groups still come out as add, update and remove, each
    // keeping its titles in input order, and kept rows and action 2 are left out.
    const std::vector<SummaryGroup> groups =
        SummaryGroups({Choice(4, true, L"r1"), Choice(1, false, L"a1"), Choice(0, true, L"kept"),
                       Choice(3, true, L"u1"), Choice(1, false, L"a2"), Choice(2, false, L"odd")});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].action, kActionAdd);
    EXPECT_EQ(groups[0].titles, (std::vector<CAtlString>{L"a1", L"a2"}));
    EXPECT_EQ(groups[1].action, kActionUpdate);
    EXPECT_EQ(groups[1].titles, (std::vector<CAtlString>{L"u1"}));
    EXPECT_EQ(groups[2].action, kActionRemove);
    EXPECT_EQ(groups[2].titles, (std::vector<CAtlString>{L"r1"}));
    // When nothing changes, any group that is returned has no titles.
    for (const SummaryGroup& g : SummaryGroups({Choice(0, true), Choice(0, false)}))
        EXPECT_TRUE(g.titles.empty());
    EXPECT_EQ(SummaryEntryText(L""), CAtlString(L"  - "));
    EXPECT_EQ(SummaryEntryText(L"Maps"), CAtlString(L"  - Maps"));
}

TEST(ContentChoice, DeleteOfferOnlyWhenNothingStays)
{
    struct
    {
        std::vector<CategoryChoice> categories;
        bool offered;
    } cases[] = {
        {{Choice(4, true), Choice(4, true)}, true},   {{Choice(4, true), Choice(0, false)}, true}, {{}, true},
        {{Choice(4, true), Choice(0, true)}, false},  // one kept
        {{Choice(4, true), Choice(3, true)}, false},  // one updated
        {{Choice(4, true), Choice(1, false)}, false}, // one added
    };
    // Counts the cases so a failure message names its row.
    int row = 0;
    for (const auto& c : cases)
        EXPECT_EQ(OffersDeletingInformation(c.categories), c.offered) << "row " << row++;
}

TEST(ContentChoice, RunEndDecidesInformationAndExitCode)
{
    struct
    {
        RunOutcome outcome;
        bool deletes;
        int exitCode;
    } cases[] = {{RunOutcome::Completed, true, 0},
                 {RunOutcome::Canceled, false, 0},
                 {RunOutcome::Failed, false, 1},
                 {RunOutcome::None, false, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(DeletesInformationAfter(c.outcome, true), c.deletes) << int(c.outcome);
        EXPECT_FALSE(DeletesInformationAfter(c.outcome, false));
        EXPECT_EQ(ExitCodeAfter(c.outcome), c.exitCode) << int(c.outcome);
    }
}
