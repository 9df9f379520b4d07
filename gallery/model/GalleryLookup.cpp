// Lookups over the loaded collections and the children of the browse tree.
// Read-only; callers hold the gallery lock when workers may change the trees.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/model/GalleryText.h"

#include <cwchar>
#include <vector>

namespace
{
// True only when the node has metadata with an identifier equal to id, compared character for
// character (wcscmp, so case matters).
bool SameId(const CGalleryNode* node, const wchar_t* id)
{
    const CGalleryMetadata* record = CGalleryNode::GetMetadata(node);
    return record && record->GetIdentifier() && std::wcscmp(record->GetIdentifier(), id) == 0;
}

// Reinterprets the pointer with no conversion or check; this file passes manifests, organizations,
// activities and files through it and then reads them through CGalleryNode members such as
// metadata and kind.
template <class T> CGalleryNode* AsNode(T* node)
{
    return reinterpret_cast<CGalleryNode*>(node);
}

// Depth-first search of one activity subtree. kind 0 accepts any node, 2 only activities and 1
// only files. The activity itself is tested first, then its own files, then each child subtree in
// list order, so the first hit in that order wins; child activities are descended whatever the
// kind.
CGalleryNode* FindInActivity(CGalleryActivity* activity, const wchar_t* id, int kind)
{
    if (!activity)
        return nullptr;
    if ((kind == 0 || kind == 2) && SameId(AsNode(activity), id))
        return AsNode(activity);
    if (kind == 0 || kind == 1)
    {
        CGalleryFileIterator files(activity->GetFiles());
        while (files.Next())
            if (SameId(AsNode(files.Current()), id))
                return AsNode(files.Current());
    }
    if (activity->GetChildActivities())
    {
        CGalleryActivityIterator children(activity->GetChildActivities());
        while (children.Next())
            if (CGalleryNode* found = FindInActivity(children.Current(), id, kind))
                return found;
    }
    return nullptr;
}

// Same depth-first order as FindInActivity, but for files only, matched by path: each file's path
// is rebuilt through CVeltraFilePath so both sides are in its normal form, then compared exactly.
CGalleryFile* FindFileInActivity(CGalleryActivity* activity, const CAtlString& path)
{
    if (!activity)
        return nullptr;
    CGalleryFileIterator files(activity->GetFiles());
    while (files.Next())
    {
        CVeltraFilePath filePath;
        files.Current()->GetFilePath(filePath);
        if (filePath.GetString() == path)
            return files.Current();
    }
    if (activity->GetChildActivities())
    {
        CGalleryActivityIterator children(activity->GetChildActivities());
        while (children.Next())
            if (CGalleryFile* found = FindFileInActivity(children.Current(), path))
                return found;
    }
    return nullptr;
}

// Adds only the direct child activities, not deeper ones; a null activity or one without a child
// list adds nothing.
void AppendChildActivities(const CGalleryActivity* activity, CAtlArray<CGalleryNode*>& out)
{
    if (!activity || !activity->GetChildActivities())
        return;
    CGalleryActivityIterator children(activity->GetChildActivities());
    while (children.Next())
        out.Add(AsNode(children.Current()));
}
} // namespace

// This order decides which node wins in every search here: the my-content manifest, then the
// system manifest, then the loaded ones in list order. Absent ones and null list entries are
// skipped, and out is appended to, not cleared.
void CGallery::GetAllManifests(CAtlArray<CGalleryManifest*>& out)
{
    if (CGalleryManifest* myContent = GetMyContentManifest())
        out.Add(myContent);
    if (CGalleryManifest* system = GetSystemManifest())
        out.Add(system);
    CGalleryManifestIterator manifests(GetManifests());
    while (manifests.Next())
        if (manifests.Current())
            out.Add(manifests.Current());
}

// Collects the top-level activities of every organization of every manifest, in GetAllManifests
// order; organizations that are null or have no activity list add nothing.
void CGallery::GetAllTopActivities(CAtlArray<CGalleryActivity*>& out)
{
    CAtlArray<CGalleryManifest*> manifests;
    GetAllManifests(manifests);
    for (CGalleryManifest* manifest : manifests)
    {
        CGalleryOrganizationIterator organizations(manifest->GetOrganizations());
        while (organizations.Next())
        {
            CGalleryOrganization* organization = organizations.Current();
            if (!organization || !organization->GetActivities())
                continue;
            CGalleryActivityIterator activities(organization->GetActivities());
            while (activities.Next())
                out.Add(activities.Current());
        }
    }
}

// kind selects what may match: 0 any node, 4 manifests, 3 organizations, 2 activities, 1 files.
// For example, kind 3 compares each manifest's organizations and goes no deeper, and kind 4
// compares manifests only, because the range check below skips their contents. A negative kind or
// one above 4 matches nothing.
CGalleryNode* CGallery::FindNodeById(const wchar_t* id, int kind)
{
    if (!id)
        return nullptr;
    CAtlArray<CGalleryManifest*> manifests;
    GetAllManifests(manifests);
    for (CGalleryManifest* manifest : manifests)
    {
        if ((kind == 0 || kind == 4) && SameId(AsNode(manifest), id))
            return AsNode(manifest);
        if (kind < 0 || kind > 3)
            continue;
        CGalleryOrganizationIterator organizations(manifest->GetOrganizations());
        while (organizations.Next())
        {
            CGalleryOrganization* organization = organizations.Current();
            if (!organization)
                continue;
            if ((kind == 0 || kind == 3) && SameId(AsNode(organization), id))
                return AsNode(organization);
            if (kind == 3 || !organization->GetActivities())
                continue;
            CGalleryActivityIterator activities(organization->GetActivities());
            while (activities.Next())
                if (CGalleryNode* found = FindInActivity(activities.Current(), id, kind))
                    return found;
        }
    }
    return nullptr;
}

// Searches every top-level activity's subtree for a file whose normalized path equals path's; the
// first hit in GetAllTopActivities order wins.
CGalleryNode* CGallery::FindFileByPath(const CVeltraFilePath& path)
{
    const CAtlString wanted = path.GetString();
    CAtlArray<CGalleryActivity*> activities;
    GetAllTopActivities(activities);
    for (CGalleryActivity* activity : activities)
        if (CGalleryFile* found = FindFileInActivity(activity, wanted))
            return AsNode(found);
    return nullptr;
}

// Finds, in manifest, the activity at the same place as activity in its own tree. Identifiers are
// gathered leaf first (C under B under A gives C, B, A), then walked in reverse: A among the
// matched organization's top activities, B among A's children, C among B's. An ancestor without
// metadata, an unmatched organization or a missing level gives null.
CGalleryActivity* CGallery::FindMatchingActivity(CGalleryManifest* manifest, const CGalleryActivity* activity)
{
    if (!manifest || !activity || !activity->GetOrganization())
        return nullptr;
    std::vector<const wchar_t*> chain;
    for (const CGalleryActivity* a = activity; a; a = a->GetParent())
    {
        if (!a->metadata)
            return nullptr;
        chain.push_back(a->metadata->GetIdentifier());
    }
    const CGalleryMetadata* organizationRecord = activity->GetOrganization()->metadata;
    if (!organizationRecord || !manifest->GetOrganizations())
        return nullptr;
    CGalleryOrganization* organization =
        manifest->GetOrganizations()->FindByIdentifier(organizationRecord->GetIdentifier());
    if (!organization)
        return nullptr;
    CGalleryActivityList* level = organization->GetActivities();
    CGalleryActivity* found = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        found = level ? level->FindByIdentifier(*it) : nullptr;
        if (!found)
            return nullptr;
        level = found->GetChildActivities();
    }
    return found;
}

// A null parent stands for the root; any other parent is dispatched on its kind. out is appended
// to, so the result is true whenever out holds any entry, including entries it held before the
// call.
bool CGallery::GetChildNodes(CGalleryNode* parent, CAtlArray<CGalleryNode*>& out)
{
    if (!parent)
    {
        CGalleryActivity* const myContent = GetMyContentActivity();
        CAtlArray<CGalleryActivity*> activities;
        GetAllTopActivities(activities);
        // Sorted on its own, then placed after what out already held.
        CAtlArray<CGalleryNode*> sorted;
        for (CGalleryActivity* activity : activities)
            if (activity != myContent)
                sorted.Add(AsNode(activity));
        GallerySortNodes(sorted);
        // start marks where this call's entries begin, so the fixed slots inserted below go in
        // front of the sorted activities and repositories but after anything out already held.
        const size_t start = out.GetCount();
        for (CGalleryNode* node : sorted)
            out.Add(node);
        if (IsContentCreatorToolsEnabled())
            if (const CGalleryFolderArray* repositories = GetRepositories())
                for (size_t i = 0; i < repositories->GetCount(); ++i)
                    out.Add(repositories->GetAt(i)->AsNode());
        IGalleryOnlineResources* online = GetOnlineResources();
        // These slots are filled even when my-content or the online resources are absent (as a
        // null entry), which keeps earlier content at start + 2. With an empty out and every part
        // present, the result reads: my content, online, earlier content, sorted activities,
        // repositories, search results.
        out.InsertAt(start, AsNode(myContent));
        out.InsertAt(start + 1, online ? online->GetNode() : nullptr);
        IGalleryEarlierContent* earlier = GetEarlierContent();
        if (earlier && !earlier->IsHidden())
            out.InsertAt(start + 2, earlier->GetNode());
        IGallerySearchResults* search = GetSearchResults();
        if (search && !GalleryStrIsEmpty(search->GetQuery()))
            out.Add(search->GetNode());
        return !out.IsEmpty();
    }

    switch (parent->kind)
    {
    case GalleryNodeKind::Activity:
    case GalleryNodeKind::UnavailableActivity:
    {
        CGalleryActivity* activity = reinterpret_cast<CGalleryActivity*>(parent);
        CAtlArray<CGalleryManifest*> manifests;
        GetAllManifests(manifests);
        // When the activity's manifest is one of the loaded ones, its children are gathered from
        // the matching activity in every loaded manifest. Categories with the same identifier path
        // in several collections then show their children together; otherwise only the activity's
        // own children are used.
        bool loaded = false;
        for (CGalleryManifest* manifest : manifests)
            loaded = loaded || manifest == activity->GetManifest();
        CAtlArray<CGalleryNode*> children;
        if (loaded)
            for (CGalleryManifest* manifest : manifests)
                AppendChildActivities(FindMatchingActivity(manifest, activity), children);
        else
            AppendChildActivities(activity, children);
        GallerySortNodes(children);
        for (CGalleryNode* child : children)
            out.Add(child);
        break;
    }
    case GalleryNodeKind::Organization:
    {
        CGalleryOrganization* organization = reinterpret_cast<CGalleryOrganization*>(parent);
        CAtlArray<CGalleryNode*> children;
        if (organization->GetActivities())
        {
            CGalleryActivityIterator activities(organization->GetActivities());
            while (activities.Next())
                children.Add(AsNode(activities.Current()));
        }
        GallerySortNodes(children);
        for (CGalleryNode* child : children)
            out.Add(child);
        break;
    }
    // Organizations are listed in stored order, unsorted.
    case GalleryNodeKind::Manifest:
    case GalleryNodeKind::UnavailableManifest:
    {
        CGalleryOrganizationIterator organizations(
            reinterpret_cast<CGalleryManifest*>(parent)->GetOrganizations());
        while (organizations.Next())
            out.Add(AsNode(organizations.Current()));
        break;
    }
    // Sub-folders first, then the folder's manifests, both unsorted.
    case GalleryNodeKind::Repository:
    {
        CGalleryFolder* folder = reinterpret_cast<CGalleryFolder*>(parent);
        const CGalleryFolderArray* subFolders = folder->GetSubFolders();
        for (size_t i = 0; subFolders && i < subFolders->GetCount(); ++i)
            out.Add(subFolders->GetAt(i)->AsNode());
        CGalleryManifestIterator manifests(folder->GetManifests());
        while (manifests.Next())
            out.Add(AsNode(manifests.Current()));
        break;
    }
    // Other kinds, such as files, add no children.
    default:
        break;
    }
    return !out.IsEmpty();
}
