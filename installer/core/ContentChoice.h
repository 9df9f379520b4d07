// The widget-free rules of the wizard's content choice: how a check mark on
// a category row or an update row becomes a category action and back, which
// rows are offered, what the chosen changes add and remove, how the summary
// groups them, when the wizard offers to forget the gallery altogether and
// what the run's end means for the program's exit code.
//
// Actions: 0 none, 1 add, 3 update, 4 remove. Check states: 0 unchecked,
// 1 checked, 2 partial.
#pragma once

#include "platform/core/AtlString.h"

#include <cstdint>
#include <vector>

class CGalleryInstallation;

namespace quorvane
{

enum ContentAction : int
{
    kActionNone = 0,
    kActionAdd = 1,
    kActionUpdate = 3,
    kActionRemove = 4,
};

// What the rules read of one category.
struct CategoryChoice
{
    int action = kActionNone;
    bool installed = false;
    bool updateAvailable = false;
    int64_t diskSize = 0;
    int64_t fileCount = 0;
    CAtlString title;
};

// The categories of an open installation in their order (empty for null).
std::vector<CategoryChoice> CategoryChoicesOf(const CGalleryInstallation* installation);

// A category row's mark as an action (checked: present afterwards); a
// partial or unknown state keeps the current action.
int CategoryActionForState(int32_t state, bool installed, int currentAction);
// An update row's mark as an action; partial or unknown keeps the current one.
int UpdateActionForState(int32_t state, int currentAction);
// The mark a category row shows for the action: checked for add and
// update, cleared for remove, else whether the category is installed.
int32_t CategoryStateForAction(int action, bool installed);
// The mark an update row shows for the action.
int32_t UpdateStateForAction(int action);

// A category that is not installed cannot be chosen without its source.
bool IsCategoryChoosable(bool sourceAvailable, bool installed);
// An update row is offered (enabled and shown) only for an installed
// category with an update, while the source is reachable and the category
// is not being removed.
bool IsUpdateOffered(bool sourceAvailable, bool installed, bool updateAvailable, int action);

// Sizes and file counts: installed, to add (action 1), to remove (action 4).
struct ContentTotals
{
    int64_t installedSize = 0;
    int64_t installedFiles = 0;
    int64_t addSize = 0;
    int64_t addFiles = 0;
    int64_t removeSize = 0;
    int64_t removeFiles = 0;

    bool operator==(const ContentTotals& other) const;
};
ContentTotals CountTotals(const std::vector<CategoryChoice>& categories);
// Adds one category's figures to the add or remove totals by its action.
void CountChange(ContentTotals& totals, int action, int64_t diskSize, int64_t fileCount);

// One group of the summary: its action and the titles of its categories in
// category order. The groups come in the order add, update, remove, always
// all three; a group without titles has its header hidden.
struct SummaryGroup
{
    int action = kActionNone;
    std::vector<CAtlString> titles;
};
std::vector<SummaryGroup> SummaryGroups(const std::vector<CategoryChoice>& categories);
// A category's summary entry: "  - " and its title.
CAtlString SummaryEntryText(const CAtlString& title);

// Whether to offer deleting the gallery's information: no category would be
// left installed (each installed one is being removed, none is being added).
bool OffersDeletingInformation(const std::vector<CategoryChoice>& categories);

enum class RunOutcome
{
    None,
    Completed,
    Canceled,
    Failed,
};
// The information goes only after a run that completed: a cancelled or
// failed run may have left content that still needs it.
bool DeletesInformationAfter(RunOutcome outcome, bool userAgreed);
// The program's exit code after the wizard's run: 1 for a failed run, else 0.
int ExitCodeAfter(RunOutcome outcome);

} // namespace quorvane
