// Node references that survive reloads, the node to show instead of one that
// went away, and whether a category may be moved onto a node.
#include "gallery/model/GalleryNodeReferences.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/model/GalleryStrings.h"

namespace
{

template <class T> CGalleryNode* AsNode(T* node)
{
    return reinterpret_cast<CGalleryNode*>(node);
}

// A null manifest gives an empty string.
CAtlString ContentFolderText(const CGalleryManifest* manifest)
{
    if (!manifest)
        return CAtlString();
    CVeltraDirectoryPath folder;
    manifest->GetContentDirectory(folder);
    return folder.GetString();
}

// The search of one collection for the recorded node: the recorded object
// itself ends it; the first other match is kept.
class Search
{
public:
    // m_id and m_folder are held by reference, so both strings must outlive the search; Resolve
    // passes the reference's own members.
    Search(CGalleryNode* node, GalleryNodeKind kind, const CAtlString& id, const CAtlString& folder)
        : m_node(node), m_kind(kind), m_id(id), m_folder(folder)
    {
    }

    // True when the recorded object itself was reached.
    bool InManifest(CGalleryManifest* manifest)
    {
        // Only a collection whose content folder text equals the recorded one is searched, so a
        // node with the same identifier in another collection is not taken from it.
        if (!manifest || ContentFolderText(manifest) != m_folder)
            return false;
        // The collection node is visited first, then each organization followed by its activity
        // tree.
        if (Visit(AsNode(manifest)))
            return true;
        const CGalleryOrganizationArray* organizations = manifest->GetOrganizations();
        for (size_t i = 0; organizations && i < organizations->GetCount(); ++i)
        {
            CGalleryOrganization* organization = organizations->GetAt(i);
            if (!organization)
                continue;
            if (Visit(AsNode(organization)) || InActivities(organization->GetActivities()))
                return true;
        }
        return false;
    }

    // Depth first: the folder's own collections, then its subfolders, recursively.
    bool InFolder(CGalleryFolder* folder)
    {
        if (!folder)
            return false;
        if (const CGalleryManifestList* manifests = folder->GetManifests())
            for (size_t i = 0; i < manifests->GetCount(); ++i)
                if (InManifest(manifests->GetAt(i)))
                    return true;
        return InFolders(folder->GetSubFolders());
    }

    bool InFolders(const CGalleryFolderArray* folders)
    {
        for (size_t i = 0; folders && i < folders->GetCount(); ++i)
            if (InFolder(folders->GetAt(i)))
                return true;
        return false;
    }

    CGalleryNode* Found() const { return m_found; }

private:
    // Candidates of another kind are skipped. The recorded pointer itself returns true and ends
    // the whole search. The first other node whose identifier is equal under GalleryCompareStrings
    // is remembered, and later matches are ignored.
    bool Visit(CGalleryNode* candidate)
    {
        if (!candidate || candidate->kind != m_kind)
            return false;
        if (candidate == m_node)
            return true;
        if (!m_found && GalleryCompareStrings(CGalleryNode::GetIdentifier(candidate), m_id.GetString()) == 0)
            m_found = candidate;
        return false;
    }

    // Preorder walk: each activity, then its files, then its child activities.
    bool InActivities(const CGalleryActivityList* activities)
    {
        for (size_t i = 0; activities && i < activities->GetCount(); ++i)
        {
            CGalleryActivity* activity = activities->GetAt(i);
            if (!activity)
                continue;
            if (Visit(AsNode(activity)))
                return true;
            if (const CGalleryFileArray* files = activity->GetFiles())
                for (size_t j = 0; j < files->GetCount(); ++j)
                    if (Visit(AsNode(files->GetAt(j))))
                        return true;
            if (InActivities(activity->GetChildActivities()))
                return true;
        }
        return false;
    }

    // The recorded pointer is only compared by address and never dereferenced here, so it may name
    // a node that has gone away.
    CGalleryNode* m_node;
    GalleryNodeKind m_kind;
    const CAtlString& m_id;
    const CAtlString& m_folder;
    CGalleryNode* m_found = nullptr;
};

} // namespace

// A null node leaves every field at its default. Only kinds with metadata record an identifier. A
// repository records its path; any other node records the content folder of its collection.
CGalleryNodeRef::CGalleryNodeRef(CGalleryNode* node) : m_node(node)
{
    if (!node)
        return;
    m_kind = node->kind;
    m_identified = CGalleryNode::HasMetadata(node);
    if (m_identified)
        m_identifier = CGalleryNode::GetIdentifier(node);
    if (node->kind == GalleryNodeKind::Repository)
        m_folder = reinterpret_cast<CGalleryFolder*>(node)->GetPath().GetString();
    else
        m_folder = ContentFolderText(CGalleryNode::GetManifest(node));
}

// Without an identifier, the recorded pointer is returned unchanged. Otherwise the collections are
// searched in a fixed order: My Content, system, the loaded list, then the repository folders. If
// the original object is still reached anywhere, it is returned; otherwise the first node of the
// same kind, identifier and folder is returned, or null. One Search spans them all, so a match
// found earlier wins.
CGalleryNode* CGalleryNodeRef::Resolve() const
{
    if (!m_identified)
        return m_node;
    Search search(m_node, m_kind, m_identifier, m_folder);
    if (search.InManifest(CGallery::GetMyContentManifest()) ||
        search.InManifest(CGallery::GetSystemManifest()))
        return m_node;
    if (const CGalleryManifestList* list = CGallery::GetManifests())
        for (size_t i = 0; i < list->GetCount(); ++i)
            if (search.InManifest(list->GetAt(i)))
                return m_node;
    if (search.InFolders(CGallery::GetRepositories()))
        return m_node;
    return search.Found();
}

// --- Moves and replacements ----------------------------------------------------

bool CGallery::CanMoveActivity(CGalleryNode* node, CGalleryNode* target)
{
    if (!node || !target || node == target)
        return false;
    CGalleryActivity* parent = nullptr;
    if (node->kind == GalleryNodeKind::Activity)
        parent = reinterpret_cast<CGalleryActivity*>(node)->GetParent();
    else if (node->kind == GalleryNodeKind::File)
        parent = reinterpret_cast<CGalleryFile*>(node)->GetActivity();
    // Moving a node onto its current parent activity is refused.
    if (parent && AsNode(parent) == target)
        return false;
    CGalleryNodeArray ancestors;
    // If the node is among the target's ancestors, the move would place a category under its own
    // descendant, so it is refused.
    CGalleryNode::GetAncestors(target, ancestors);
    for (CGalleryNode* ancestor : ancestors)
        if (ancestor == node)
            return false;
    return true;
}

namespace
{

bool ListHolds(const CGalleryActivityList* list, const CGalleryActivity* activity)
{
    return list && list->Contains(activity);
}

// The neighbour of node in the sorted array: the one before it, else the one
// after it; null when it stands alone.
CGalleryNode* Neighbour(const CGalleryNodeArray& sorted, CGalleryNode* node)
{
    // Only the first occurrence counts. With [A, node, B] the result is A; with [node, B] it is B;
    // with [node], or when node is absent, it is null.
    for (size_t i = 0; i < sorted.GetCount(); ++i)
        if (sorted[i] == node)
        {
            if (i > 0)
                return sorted[i - 1];
            return i + 1 < sorted.GetCount() ? sorted[i + 1] : nullptr;
        }
    return nullptr;
}

} // namespace

// Picks the node to show in place of node after a reload: node itself while its chain still holds,
// otherwise the deepest intact ancestor or a sorted neighbour, or null.
CGalleryNode* CGallery::GetReplacementNode(CGalleryNode* node)
{
    if (!node)
        return nullptr;
    CGalleryNodeArray ancestors;
    // Ancestors run from the nearest (a file's activity or an activity's parent) up to the
    // collection, so the last entry is the top and the first is the direct parent.
    CGalleryNode::GetAncestors(node, ancestors);
    CGalleryManifest* const myContent = GetMyContentManifest();
    CGalleryManifest* const system = GetSystemManifest();
    CGalleryManifestList* const list = GetManifests();
    if (ancestors.IsEmpty())
    {
        // With no ancestors, a listed collection other than My Content and system keeps itself.
        // Any other node with metadata gets null, and a node without metadata, such as a
        // repository, stays.
        if (node->kind == GalleryNodeKind::Manifest && AsNode(myContent) != node && AsNode(system) != node &&
            list && list->Contains(reinterpret_cast<CGalleryManifest*>(node)))
            return node;
        return CGalleryNode::HasMetadata(node) ? nullptr : node;
    }
    CGalleryNode* top = ancestors[ancestors.GetCount() - 1];
    // A chain that does not end at a collection, such as an activity without an organization,
    // gives null.
    if (top->kind != GalleryNodeKind::Manifest)
        return nullptr;
    CGalleryManifest* manifest = reinterpret_cast<CGalleryManifest*>(top);
    int mode = 0;
    // Mode 2 marks the My Content or system collection, and mode 1 one from the loaded list; a
    // collection in neither gives null.
    if (manifest == myContent || manifest == system)
        mode = 2;
    else if (list && list->Contains(manifest))
        mode = 1;
    else
        return nullptr;

    // Down the chain from the collection: every link must still hold.
    CGalleryNode* intact = top;
    // Counts down from the entry below the top to index 0; when the collection is the only
    // ancestor, the body never runs. Each organization must still be in the collection, and each
    // activity in its parent's child list or, without a parent, in its organization's list.
    for (size_t i = ancestors.GetCount() - 1; i-- > 0;)
    {
        CGalleryNode* link = ancestors[i];
        bool holds = false;
        if (link->kind == GalleryNodeKind::Organization)
            holds = manifest->GetOrganizations()->Contains(reinterpret_cast<CGalleryOrganization*>(link));
        else if (link->kind == GalleryNodeKind::Activity)
        {
            CGalleryActivity* activity = reinterpret_cast<CGalleryActivity*>(link);
            holds = activity->GetParent()
                        ? ListHolds(activity->GetParent()->GetChildActivities(), activity)
                        : activity->GetOrganization() &&
                              ListHolds(activity->GetOrganization()->GetActivities(), activity);
        }
        if (!holds)
        {
            // At the first broken link, the last intact link is returned when it is an activity,
            // or whatever it is in mode 1; in mode 2, an intact organization or collection gives
            // null.
            if (intact->kind == GalleryNodeKind::Activity || mode == 1)
                return intact;
            return nullptr;
        }
        intact = link;
    }

    if (node->kind == GalleryNodeKind::Organization)
    {
        // Still in its collection: shown as it is.
        if (manifest->GetOrganizations()->Contains(reinterpret_cast<CGalleryOrganization*>(node)))
            return node;
        // A removed organization falls back to its collection only in mode 1.
        return mode == 1 ? top : nullptr;
    }
    if (node->kind == GalleryNodeKind::File)
    {
        CGalleryFile* file = reinterpret_cast<CGalleryFile*>(node);
        // activity is not null here: a file with no activity gets no ancestors and has already
        // returned above.
        CGalleryActivity* activity = file->GetActivity();
        if (activity->GetFiles() && activity->GetFiles()->Contains(file))
            return node;
        CGalleryNodeArray items;
        // The file is added back to its activity's browse items and sorted, so it lands where it
        // stood and its neighbour can be read.
        Browse(AsNode(activity), &items);
        items.Add(node);
        GallerySortNodes(items);
        // Neighbours as the browse display shows them; without a display
        // there is no order to show, and the category stands in.
        CGalleryNodeArray shown;
        IGalleryServicesFactory* factory = GalleryGetServicesFactory();
        // Without a services factory, or when ordering fails, the activity stands in.
        if (!factory || FAILED(factory->OrderBrowseItems(items, shown)))
            return AsNode(activity);
        CGalleryNode* neighbour = Neighbour(shown, node);
        return neighbour ? neighbour : AsNode(activity);
    }
    if (node->kind != GalleryNodeKind::Activity)
        return nullptr;
    CGalleryActivity* activity = reinterpret_cast<CGalleryActivity*>(node);
    // ancestors[0] is the parent activity, or the organization for a top-level activity.
    CGalleryNode* parent = ancestors[0];
    const bool present = activity->GetParent()
                             ? ListHolds(activity->GetParent()->GetChildActivities(), activity)
                             : activity->GetOrganization() &&
                                   ListHolds(activity->GetOrganization()->GetActivities(), activity);
    if (present)
        return node;
    CGalleryNodeArray siblings;
    // Siblings come from the parent's child nodes and are put in sort order only; unlike files, no
    // display ordering is applied.
    GetChildNodes(parent, siblings);
    siblings.Add(node);
    GallerySortNodes(siblings);
    CGalleryNode* neighbour = Neighbour(siblings, node);
    return neighbour ? neighbour : parent;
}
