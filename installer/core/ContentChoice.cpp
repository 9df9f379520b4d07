/*
 * Snapshots an installation's categories into plain CategoryChoice values and applies the wizard's
 * rules to those values, with no widgets involved. Check marks and actions are converted both
 * ways. The category mapping depends on whether the category is already installed, and a partial
 * mark keeps the action it had. CountTotals, SummaryGroups and OffersDeletingInformation all read
 * the same snapshot, and CountTotals passes each category to CountChange. The last two functions
 * turn the run's outcome into the information-deletion decision and the exit code.
 */
#include "installer/core/ContentChoice.h"

#include "gallery/install/GalleryInstallation.h"
#include "installer/core/CheckBoxTree.h"

namespace quorvane
{

std::vector<CategoryChoice> CategoryChoicesOf(const CGalleryInstallation* installation)
{
    std::vector<CategoryChoice> choices;
    // A null installation gives an empty list.
    if (installation == nullptr)
        return choices;
    const unsigned count = installation->GetCategoryCount();
    choices.reserve(count);
    for (unsigned i = 0; i < count; ++i)
    {
        const CGalleryCategory* category = installation->GetCategory(i);
        // A null category is skipped, so the list can be shorter than the category count, and its
        // indexes then differ from the installation's.
        if (category == nullptr)
            continue;
        CategoryChoice choice;
        choice.action = category->GetAction();
        choice.installed = category->IsInstalled();
        choice.updateAvailable = category->IsUpdateAvailable();
        choice.diskSize = category->GetDiskSize();
        choice.fileCount = category->GetFileCount();
        choice.title = CAtlString(category->GetTitle(nullptr));
        choices.push_back(choice);
    }
    return choices;
}

int CategoryActionForState(int32_t state, bool installed, int currentAction)
{
    // Checked means the category is present afterwards. An installed category needs no action and
    // a missing one needs add. Unchecked removes an installed category and leaves a missing one
    // alone.
    if (state == BoxChecked)
        return installed ? kActionNone : kActionAdd;
    if (state == BoxUnchecked)
        return installed ? kActionRemove : kActionNone;
    return currentAction;
}

int UpdateActionForState(int32_t state, int currentAction)
{
    if (state == BoxChecked)
        return kActionUpdate;
    if (state == BoxUnchecked)
        return kActionNone;
    return currentAction;
}

int32_t CategoryStateForAction(int action, bool installed)
{
    // An installed category with action update shows checked, because update is tested before the
    // installed flag.
    if (action == kActionAdd || action == kActionUpdate)
        return BoxChecked;
    // A category being removed shows cleared, even while installed.
    return StateFromBool(installed && action != kActionRemove);
}

int32_t UpdateStateForAction(int action)
{
    return StateFromBool(action == kActionUpdate);
}

bool IsCategoryChoosable(bool sourceAvailable, bool installed)
{
    return sourceAvailable || installed;
}

bool IsUpdateOffered(bool sourceAvailable, bool installed, bool updateAvailable, int action)
{
    return sourceAvailable && installed && updateAvailable && action != kActionRemove;
}

bool ContentTotals::operator==(const ContentTotals& other) const
{
    return installedSize == other.installedSize && installedFiles == other.installedFiles &&
           addSize == other.addSize && addFiles == other.addFiles && removeSize == other.removeSize &&
           removeFiles == other.removeFiles;
}

ContentTotals CountTotals(const std::vector<CategoryChoice>& categories)
{
    ContentTotals totals;
    for (const CategoryChoice& c : categories)
    {
        if (c.installed)
        {
            totals.installedSize += c.diskSize;
            totals.installedFiles += c.fileCount;
        }
        // Update adds to neither the add nor the remove totals. An installed category marked for
        // removal counts in both: 100 bytes installed and marked remove gives installedSize 100
        // and removeSize 100.
        CountChange(totals, c.action, c.diskSize, c.fileCount);
    }
    return totals;
}

void CountChange(ContentTotals& totals, int action, int64_t diskSize, int64_t fileCount)
{
    if (action == kActionAdd)
    {
        totals.addSize += diskSize;
        totals.addFiles += fileCount;
    }
    else if (action == kActionRemove)
    {
        totals.removeSize += diskSize;
        totals.removeFiles += fileCount;
    }
}

std::vector<SummaryGroup> SummaryGroups(const std::vector<CategoryChoice>& categories)
{
    // Exactly three groups are built. A choice whose action is none, or any other value, matches
    // no group and is left out.
    std::vector<SummaryGroup> groups(3);
    groups[0].action = kActionAdd;
    groups[1].action = kActionUpdate;
    groups[2].action = kActionRemove;
    for (const CategoryChoice& c : categories)
    {
        for (SummaryGroup& group : groups)
            if (group.action == c.action)
                group.titles.push_back(c.title);
    }
    return groups;
}

CAtlString SummaryEntryText(const CAtlString& title)
{
    return CAtlString(L"  - ") + title;
}

bool OffersDeletingInformation(const std::vector<CategoryChoice>& categories)
{
    for (const CategoryChoice& c : categories)
    {
        // An installed category that is not being removed, or a missing one being added, would
        // leave content behind. An empty list offers deletion.
        if (c.installed ? c.action != kActionRemove : c.action == kActionAdd)
            return false;
    }
    return true;
}

bool DeletesInformationAfter(RunOutcome outcome, bool userAgreed)
{
    return userAgreed && outcome == RunOutcome::Completed;
}

int ExitCodeAfter(RunOutcome outcome)
{
    // None and Canceled both give 0.
    return outcome == RunOutcome::Failed ? 1 : 0;
}

} // namespace quorvane
