// Command states of a selection of gallery nodes.
#include "gallery/model/GalleryCommandStates.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"

#include <algorithm>

namespace
{

// Whether the user registered the collection as one of his team collections.
bool IsPersonalCollection(const CGalleryManifest* manifest)
{
    // A null manifest, or one with no manifest path, gives false before the registry is read.
    if (!manifest || !manifest->GetManifestPath())
        return false;
    CAtlArray<CGalleryRegistryEntry> entries;
    // Lists the registry entries of this extension type, then returns true at the first one whose
    // ImsManifestXml string equals the manifest path.
    EnumGalleryRegistryEntries(CGalleryExtensionInfo::PersonalDediVozadirExtensionType, entries);
    const CAtlString path(manifest->GetManifestPath());
    for (const CGalleryRegistryEntry& entry : entries)
        if (entry.ImsManifestXml == path)
            return true;
    return false;
}

} // namespace

CGalleryCommandStates::CGalleryCommandStates(int context, CGalleryNode* target,
                                             const CGalleryNodeArray& selection, bool allowFlag)
    : m_target(target), m_selection(selection), m_context(context)
{
    // Every state starts at 4, and context 0 returns right after. States 6, 17 and 18 are never
    // assigned below, so they stay 4 in every context.
    std::fill(std::begin(m_states), std::end(m_states), 4);
    if (context == 0)
        return;
    // Maps the 1-based command number to the array slot, so state(1) is m_states[0].
    auto state = [this](int number) -> int& { return m_states[number - 1]; };

    // Flags gathered in one pass over the selection: which kinds were seen, whether all nodes
    // share one parent activity, and whether every node sits in a writable organization.
    bool files = false, activities = false, others = false, containers = false;
    bool sameParent = true, editable = true, myContent = true;
    CGalleryOrganization* const myContentOrganization = CGallery::GetMyContentOrganization();
    bool first = true;
    for (CGalleryNode* node : m_selection)
    {
        CGalleryActivity* parent = nullptr;
        CGalleryOrganization* organization = nullptr;
        // A null entry counts as kind None, so it lands in the default branch: it sets others and
        // has no organization, which clears editable.
        const GalleryNodeKind kind = node ? node->kind : GalleryNodeKind::None;
        switch (kind)
        {
        case GalleryNodeKind::File:
            parent = reinterpret_cast<CGalleryFile*>(node)->GetActivity();
            files = true;
            // A file takes its organization from its activity, so a file with no activity has none
            // and makes the selection not editable.
            organization = parent ? parent->GetOrganization() : nullptr;
            break;
        case GalleryNodeKind::Activity:
        {
            CGalleryActivity* activity = reinterpret_cast<CGalleryActivity*>(node);
            parent = activity->GetParent();
            activities = true;
            // A top-level activity has no parent and uses its own organization instead.
            organization = parent ? parent->GetOrganization() : activity->GetOrganization();
            break;
        }
        case GalleryNodeKind::Organization:
            containers = true;
            organization = reinterpret_cast<CGalleryOrganization*>(node);
            break;
        case GalleryNodeKind::Manifest:
            containers = true;
            break;
        default:
            others = true;
            break;
        }
        // The first node fixes m_commonParent, and any later node with a different parent (null
        // included) clears sameParent. For example, two files of activity A plus one organization
        // (parent null) give m_commonParent A with sameParent false.
        if (first)
            m_commonParent = parent;
        else if (parent != m_commonParent)
            sameParent = false;
        first = false;
        myContent = organization && organization == myContentOrganization;
        // Manifests, null entries and other kinds have no organization here, so any of them in the
        // selection makes editable false for all.
        if (!organization || organization->IsReadOnly())
            editable = false;
    }

    // leafTarget is true for an activity target without child activities, or an organization
    // target without top activities. It is false for a null target or any other kind.
    bool leafTarget = false;
    if (target && target->kind == GalleryNodeKind::Activity)
    {
        const CGalleryActivityList* children =
            reinterpret_cast<CGalleryActivity*>(target)->GetChildActivities();
        leafTarget = !children || children->GetCount() == 0;
    }
    else if (target && target->kind == GalleryNodeKind::Organization)
    {
        const CGalleryActivityList* top = reinterpret_cast<CGalleryOrganization*>(target)->GetActivities();
        leafTarget = !top || top->GetCount() == 0;
    }
    // Counts entries, so one null entry is still single.
    const bool single = m_selection.GetCount() == 1;
    // Files and activities with nothing else form a mixed selection, which clears both onlyFiles
    // and onlyActivities.
    const bool mixed = files && activities && !others && !containers;
    const bool onlyFiles = files && !mixed;
    const bool onlyActivities = activities && !mixed;

    state(1) = context == 2 && onlyActivities && single ? 2 : 4;
    state(2) = (context == 1 || context == 2) && onlyFiles ? 2 : 4;
    // State 3 is 4 in context 3 or when activities are selected without being mixed. Otherwise it
    // is 0 only when all nodes share a non-null parent, files are selected and the target is not a
    // leaf, and 1 otherwise.
    if (context == 3 || onlyActivities)
        state(3) = 4;
    else
        state(3) = sameParent && m_commonParent && onlyFiles && !leafTarget ? 0 : 1;
    // allowFlag is the by-value parameter, so clearing it for a top-level repository only forces
    // state 7 to 1 further down.
    if (context == 3 && single && m_selection[0])
    {
        CGalleryNode* node = m_selection[0];
        const GalleryNodeKind kind = node->kind;
        if (kind == GalleryNodeKind::Activity || kind == GalleryNodeKind::Organization ||
            kind == GalleryNodeKind::Manifest)
            state(4) = editable ? 2 : 3;
        else if (kind == GalleryNodeKind::Repository && !reinterpret_cast<CGalleryFolder*>(node)->GetParent())
        {
            state(11) = 0;
            allowFlag = false;
        }
    }
    state(5) = onlyFiles ? 0 : 1;
    state(7) = allowFlag && editable && (onlyActivities || onlyFiles) ? 0 : 1;
    state(8) = (context == 1 || context == 3) && editable ? 0 : 1;
    state(12) = single && editable ? 0 : 1;
    // States 13 and 14 are complementary: 4 and 0 for My Content, 0 and 4 otherwise.
    state(13) = myContent ? 4 : 0;
    state(14) = myContent ? 0 : 4;
    state(15) = others ? 1 : 0;
    state(16) = single && (CGallery::IsContentCreatorToolsEnabled() || editable) ? 0 : 1;

    // Runs after the flag-based assignments, so its 1s override them. The My Content activity
    // disables 8, 12 and 16, any top-level activity disables 8, and online resources disable 16.
    CGalleryActivity* const myContentActivity = CGallery::GetMyContentActivity();
    for (CGalleryNode* node : m_selection)
    {
        if (!node)
            continue;
        // Matching is by pointer identity, not by kind.
        if (node == reinterpret_cast<CGalleryNode*>(myContentActivity))
            state(8) = state(12) = state(16) = 1;
        else if (node->kind == GalleryNodeKind::Activity &&
                 !reinterpret_cast<CGalleryActivity*>(node)->GetParent())
            state(8) = 1;
        else if (node->kind == GalleryNodeKind::OnlineResources)
            state(16) = 1;
    }

    // The remaining rules apply only in context 3 with at least one entry.
    if (context != 3 || m_selection.IsEmpty())
        return;
    // Only here does state 10 leave 4, set to 1 when the first node is the My Content activity.
    if (m_selection[0] && m_selection[0] == reinterpret_cast<CGalleryNode*>(myContentActivity))
        state(8) = state(10) = state(12) = state(16) = 1;
    CGalleryNode* node = m_selection[0];
    // A single top-level activity, available or not, whose manifest is registered sets states 9
    // and 10 to 0. This runs after the My Content check, so a node matching both ends with state
    // 10 at 0.
    if (single && node &&
        (node->kind == GalleryNodeKind::Activity || node->kind == GalleryNodeKind::UnavailableActivity) &&
        !reinterpret_cast<CGalleryActivity*>(node)->GetParent())
    {
        CGalleryManifest* manifest = CGalleryNode::GetManifest(node);
        if (manifest && IsPersonalCollection(manifest))
        {
            state(9) = state(10) = 0;
            if (node->kind == GalleryNodeKind::UnavailableActivity)
                state(13) = 1;
        }
    }
}

// The selection array is copied, but the node pointers in it are shared, not owned.
CGalleryCommandStates::CGalleryCommandStates(const CGalleryCommandStates& other)
    : m_commonParent(other.m_commonParent), m_target(other.m_target), m_selection(other.m_selection),
      m_context(other.m_context)
{
    std::copy(std::begin(other.m_states), std::end(other.m_states), std::begin(m_states));
}

CGalleryCommandStates& CGalleryCommandStates::operator=(const CGalleryCommandStates& other)
{
    if (this != &other)
    {
        std::copy(std::begin(other.m_states), std::end(other.m_states), std::begin(m_states));
        m_commonParent = other.m_commonParent;
        m_target = other.m_target;
        m_selection = other.m_selection;
        m_context = other.m_context;
    }
    return *this;
}

int CGalleryCommandStates::GetState(int number) const
{
    // Out-of-range numbers return 4, the same as a state never set.
    return number >= 1 && number <= kStateCount ? m_states[number - 1] : 4;
}
