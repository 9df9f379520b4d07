// Editing the collection trees: new categories, drops (move within an
// organization, copy across), deletes, reloads, exports, new collections
// from files, and the choice of the My Content folder.
#include "gallery/model/GalleryEditing.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/model/GalleryState.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/GalleryThreads.h"
#include "gallery/model/InstalledCollections.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/files/Registry.h"

#include <sys/stat.h>

#include <cwchar>
#include <set>
#include <vector>

namespace
{

// Views any gallery item (file, activity, organization or manifest) as its CGalleryNode, the form
// that the identifier, manifest-lookup, notification and node-array calls take; the code then
// reads kind and metadata through that view.
template <class T> CGalleryNode* AsNode(T* node)
{
    return reinterpret_cast<CGalleryNode*>(node);
}

// The collection the node belongs to, when its manifest file has not changed
// on disk since the tree was read; else null.
CGalleryManifest* CurrentManifest(CGalleryNode* node)
{
    // A null node yields null without asking for a manifest. A manifest whose IsCurrent is false
    // is treated like no manifest, and callers answer with E_ABORT rather than edit a tree that no
    // longer matches its file.
    CGalleryManifest* manifest = node ? CGalleryNode::GetManifest(node) : nullptr;
    return manifest && manifest->IsCurrent() ? manifest : nullptr;
}

// Creation time and version text of a node created now.
HRESULT StampNew(CGalleryMetadata* metadata)
{
    // The creation time and the version text both come from the current time, so a node stamped
    // now carries the same moment twice; the HRESULT returned is only that of SetVersion.
    metadata->SetCreationTime(GalleryGetCurrentTime());
    CAtlString version;
    return metadata->SetVersion(GalleryFormatCurrentTime(version, true).GetString());
}

HRESULT SetChildIdentifier(CGalleryNode* node, const wchar_t* parent, const wchar_t* leaf)
{
    // The identifier is built from the parent's identifier plus a leaf: categories pass an empty
    // leaf, and copied files pass their new href.
    CAtlString id;
    return node->metadata->SetIdentifier(GalleryMakeChildIdentifier(id, parent, leaf).GetString());
}

void FreeFile(CGalleryFile* file)
{
    // The file's own cleanup runs before the object is destroyed; the file must already be out of
    // its activity's list, or that list keeps a pointer to freed memory.
    file->CleanupAll();
    CGalleryFile::Destroy(&file);
}

void FreeActivity(CGalleryActivity* activity)
{
    // DestroyTree releases everything below the activity before the activity itself is destroyed,
    // so a detached category goes with its whole subtree.
    activity->DestroyTree();
    CGalleryActivity::Destroy(&activity);
}

bool RemoveFile(CGalleryFile* file)
{
    // Only detaches the file from its activity's file array; the object stays alive. The result is
    // false when there is no activity, no array, or the file is not listed there.
    CGalleryActivity* activity = file->GetActivity();
    if (!activity || !activity->GetFiles())
        return false;
    const int index = activity->GetFiles()->IndexOf(file);
    return index >= 0 && activity->GetFiles()->RemoveAt(static_cast<size_t>(index)) == S_OK;
}

bool RemoveActivity(CGalleryActivity* activity)
{
    // A nested category is listed in its parent's children, and a top-level one is listed in its
    // organization's activities. The parent is checked first, because a nested category also has
    // an organization set.
    CGalleryActivityList* list = nullptr;
    if (activity->GetParent())
        list = activity->GetParent()->GetChildActivities();
    else if (activity->GetOrganization())
        list = activity->GetOrganization()->GetActivities();
    if (!list)
        return false;
    const int index = list->IndexOf(activity);
    return index >= 0 && list->RemoveAt(static_cast<size_t>(index)) == S_OK;
}

// Whether ancestor is activity itself or one of the activities above it.
bool IsAtOrBelow(const CGalleryActivity* activity, const CGalleryActivity* ancestor)
{
    // Walks up the parent chain from activity. Example: target C sits under B, which sits under A;
    // dropping A onto C visits C, B, A and returns true.
    for (const CGalleryActivity* a = activity; a; a = a->GetParent())
        if (a == ancestor)
            return true;
    return false;
}

// A fresh collection reopened from the manifest's own path, checked; null
// when it could not be opened. The gallery lock is released while it opens.
CGalleryManifest* Reopen(CGalleryManifest* manifest)
{
    // A manifest without a path cannot be reopened, and the result is null before anything is
    // allocated.
    const CAtlString path(manifest->GetManifestPath() ? manifest->GetManifestPath() : L"");
    if (path.IsEmpty())
        return nullptr;
    CGalleryManifest* fresh = nullptr;
    if (FAILED(CGalleryManifest::Create(&fresh)))
        return nullptr;
    HRESULT hr;
    {
        // The file is read with the gallery lock released, so other threads may swap or free
        // manifests meanwhile; callers therefore check again afterwards that the old manifest
        // still holds its place.
        CGalleryUnlockScope unlocked;
        hr = fresh->Open(path.GetString(), nullptr, true);
    }
    // Only an exact S_OK counts; S_FALSE and a manifest that fails IsValid are both discarded, and
    // the fresh object is freed.
    if (hr != S_OK || !CGalleryManifest::IsValid(fresh, true))
    {
        GalleryFreeManifest(fresh);
        return nullptr;
    }
    return fresh;
}

void RestartSearchAndNotify()
{
    // The search is restarted with an empty string, because its results may point into the tree
    // that was just replaced. Observers are then told of a removal on the search node (or on null
    // when there is no search), with the lock released.
    IGallerySearchResults* search = CGallery::GetSearchResults();
    if (search)
        search->Start(CAtlString());
    CGalleryUnlockScope unlocked;
    CGallery::NotifyNodeChanged(GalleryEventNodesRemoved, search ? search->GetNode() : nullptr);
}

} // namespace

// --- Shared hrefs and file deletion -----------------------------------------

bool GalleryIsRegularFile(const CVeltraFilePath& path)
{
    // The stat buffer is zero-initialized, so its mode is zero if lstat fails, although the result
    // already requires lstat to return 0.
    struct stat st
    {
    };
    // lstat reports a symbolic link as a link rather than following it, so S_ISREG is false for a
    // link even when its target is a regular file.
    return lstat(path.GetStringA().GetString(), &st) == 0 && S_ISREG(st.st_mode);
}

bool GalleryEnsureContentFolder(const CGalleryManifest* manifest)
{
    if (!manifest)
        return false;
    CVeltraDirectoryPath content;
    manifest->GetContentDirectory(content);
    // Create runs only when the folder is missing; an empty content path gives false without
    // touching the disk.
    return !content.IsEmpty() && (content.Exists() || content.Create());
}

bool GalleryIsHrefUnused(const CGalleryActivityList* activities, const wchar_t* href)
{
    // A null list or a null href counts as unused, so GalleryDeleteFileData would go on to delete.
    if (!activities || !href)
        return true;
    for (size_t i = 0; i < activities->GetCount(); ++i)
    {
        const CGalleryActivity* a = activities->GetAt(i);
        if (!a)
            continue;
        if (const CGalleryFileArray* files = a->GetFiles())
            for (size_t j = 0; j < files->GetCount(); ++j)
            {
                const CGalleryFile* f = files->GetAt(j);
                if (f && f->GetHref() && wcscmp(f->GetHref(), href) == 0)
                    return false;
            }
        // Goes depth-first into the child categories; any match found there ends the whole search
        // with false.
        if (!GalleryIsHrefUnused(a->GetChildActivities(), href))
            return false;
    }
    return true;
}

bool GalleryIsHrefUnused(const CAtlArray<CGalleryActivity*>& activities, const wchar_t* href)
{
    for (CGalleryActivity* a : activities)
    {
        if (!a)
            continue;
        // Wraps the single pointer as a list of length one, so that each array element reuses the
        // recursive list overload.
        CGalleryActivityList one{&a, 1};
        if (!GalleryIsHrefUnused(&one, href))
            return false;
    }
    return true;
}

void GalleryDeleteFileData(CGalleryFile* file)
{
    if (!file)
        return;
    CGalleryManifest* manifest = file->GetManifest();
    // Nothing is deleted for a file outside a collection, or for an href that GalleryIsSafeHref
    // refuses.
    if (!manifest || !GalleryIsSafeHref(file->GetHref()))
        return;
    // Searches every organization of the same collection. Callers in this file detach the item
    // before calling, so the item's own entry is not found and does not block the deletion.
    if (CGalleryOrganizationArray* organizations = manifest->GetOrganizations())
        for (size_t i = 0; i < organizations->GetCount(); ++i)
        {
            CGalleryOrganization* o = organizations->GetAt(i);
            if (o && !GalleryIsHrefUnused(o->GetActivities(), file->GetHref()))
                return;
        }
    // The thumbnail is dropped before the file, and this happens only when display resources
    // exist.
    if (const std::shared_ptr<IGalleryDisplayResources> display = CGallery::GetDisplayResources())
        display->RemoveThumbnail(AsNode(file));
    CVeltraDirectoryPath content;
    manifest->GetContentDirectory(content);
    // The editor's own removal: the content folder held for it.
    if (const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(content))
        GalleryDeleteConfinedFile(*held, file->GetHref(), true);
}

void GalleryDeleteTreeData(CGalleryActivity* activity)
{
    if (!activity)
        return;
    // Recurses into the children first, then deletes this category's own files; each file still
    // passes the shared-href check.
    if (const CGalleryActivityList* children = activity->GetChildActivities())
        for (size_t i = 0; i < children->GetCount(); ++i)
            GalleryDeleteTreeData(children->GetAt(i));
    if (const CGalleryFileArray* files = activity->GetFiles())
        for (size_t i = 0; i < files->GetCount(); ++i)
            GalleryDeleteFileData(files->GetAt(i));
}

// --- New categories ---------------------------------------------------------

HRESULT CGallery::CreateCategory(CGalleryNode* parent, CGalleryActivity** out)
{
    // The output is cleared up front, so any early return leaves it null; it is set only after the
    // notification.
    if (out)
        *out = nullptr;
    CGalleryActivity* activity = nullptr;
    {
        CGalleryLockGuard lock;
        // A null or stale parent gives E_ABORT before any node is created.
        CGalleryManifest* manifest = CurrentManifest(parent);
        if (!manifest)
            return E_ABORT;
        // Only below a category or an organization: a node nothing holds
        // would be announced and then lost.
        if (parent->kind != GalleryNodeKind::Activity && parent->kind != GalleryNodeKind::Organization)
            return E_INVALIDARG;
        // Each step runs only while the previous ones succeeded: create, give it an identifier
        // below the parent, stamp it, then attach it.
        HRESULT hr = CGalleryActivity::Create(&activity);
        if (SUCCEEDED(hr))
            hr = SetChildIdentifier(AsNode(activity), CGalleryNode::GetIdentifier(parent), L"");
        if (SUCCEEDED(hr))
            hr = StampNew(activity->metadata);
        if (SUCCEEDED(hr) && parent->kind == GalleryNodeKind::Activity)
        {
            // When the parent is a category, the new node inherits that category's organization,
            // so organization comparisons in DropNodesQuiet treat it like its siblings.
            CGalleryActivity* p = reinterpret_cast<CGalleryActivity*>(parent);
            activity->SetParent(p);
            activity->SetOrganization(p->GetOrganization());
            hr = p->GetChildActivities()->Add(activity);
        }
        else if (SUCCEEDED(hr))
        {
            CGalleryOrganization* o = reinterpret_cast<CGalleryOrganization*>(parent);
            activity->SetOrganization(o);
            hr = o->GetActivities()->Add(activity);
        }
        // Failure at any step frees the new category and its subtree; when Add was the step that
        // failed, the node never entered the list.
        if (FAILED(hr))
        {
            if (activity)
                FreeActivity(activity);
            return hr;
        }
        // The save happens while the lock is still held; its result is not checked.
        manifest->SaveInPlace();
    }
    // Observers are told after the lock is released.
    NotifyNodeChanged(GalleryEventNodesAdded, AsNode(activity));
    if (out)
        *out = activity;
    return S_OK;
}

// --- Copies -------------------------------------------------------------------

HRESULT CGallery::CopyFileToActivity(CGalleryFile* file, CGalleryActivity* target,
                                     CGalleryNodeArray& newNodes)
{
    if (!file || !target)
        return E_INVALIDARG;
    CGalleryLockGuard lock;
    CGalleryManifest* targetManifest = target->GetManifest();
    // The source must belong to a collection and have an href that GalleryIsSafeHref accepts; the
    // target must have a manifest whose content folder receives the copy.
    if (!targetManifest || !file->GetManifest() || !GalleryIsSafeHref(file->GetHref()))
        return E_FAIL;
    CVeltraFilePath source;
    file->GetFilePath(source);
    // Only a regular file: a link could carry a file from anywhere in.
    if (!GalleryIsRegularFile(source))
        return E_FAIL;
    CVeltraDirectoryPath content;
    targetManifest->GetContentDirectory(content);
    // Runs before a unique name is made in the folder, so a My Content that was only built in
    // memory gets its folder here.
    if (!GalleryEnsureContentFolder(targetManifest))
        return E_FAIL;
    // The free name is reserved (created exclusively), then filled.
    const CVeltraFilePath destination =
        CVeltraFilePath::MakeUniqueFilePath(content, source.GetFileTitle(), source.GetExtension());
    // An empty path means no free name could be reserved.
    if (destination.IsEmpty())
        return E_FAIL;
    if (!source.CopyTo(destination, false))
    {
        // The reserved but unfilled destination is removed, so a failed copy leaves no empty
        // placeholder.
        destination.Delete();
        return E_FAIL;
    }

    CGalleryFile* copy = nullptr;
    HRESULT hr = CGalleryFile::Create(&copy);
    if (FAILED(hr))
        return hr;
    copy->SetActivity(target);
    hr = target->GetFiles()->Add(copy);
    // Records whether the copy is already in the target's list, so the failure path detaches it
    // before freeing it.
    bool added = SUCCEEDED(hr);
    if (SUCCEEDED(hr) && file->metadata)
        hr = CGalleryMetadata::CopyTo(file->metadata, copy->metadata);
    // The href is set after the metadata copy, so the copy names the new file and not the source
    // file.
    if (SUCCEEDED(hr))
        hr = copy->SetHref(destination.GetFileName().GetString());
    if (SUCCEEDED(hr))
        hr = SetChildIdentifier(AsNode(copy), CGalleryNode::GetIdentifier(AsNode(target)), copy->GetHref());
    // Writes the metadata into the copied file; the result is not checked and does not change hr.
    if (SUCCEEDED(hr))
        copy->metadata->SaveToPackage(destination, false);
    // Add's result is turned into an HRESULT here, so a full node array counts as out of memory
    // and undoes the copy.
    if (SUCCEEDED(hr))
        hr = newNodes.Add(AsNode(copy)) ? S_OK : E_OUTOFMEMORY;
    if (FAILED(hr))
    {
        if (added)
            RemoveFile(copy);
        FreeFile(copy);
        return hr;
    }
    return S_OK;
}

HRESULT CGallery::CopyActivityTree(CGalleryActivity* source, CGalleryActivity* target,
                                   CGalleryNodeArray& newNodes)
{
    if (!source || !target)
        return E_INVALIDARG;
    // CopyFileToActivity and the recursive calls below take the same guard again while this one is
    // held, so the guard nests on one thread.
    CGalleryLockGuard lock;
    // What to copy is fixed first, so a copy into the source itself cannot
    // feed on its own output.
    std::vector<CGalleryFile*> files;
    std::vector<CGalleryActivity*> children;
    if (const CGalleryFileArray* f = source->GetFiles())
        files.assign(f->data, f->data + f->count);
    if (const CGalleryActivityList* c = source->GetChildActivities())
        children.assign(c->data, c->data + c->count);

    CGalleryActivity* copy = nullptr;
    HRESULT hr = CGalleryActivity::Create(&copy);
    if (FAILED(hr))
        return hr;
    // The copy takes the target's organization rather than the source's; drops across
    // organizations depend on this.
    copy->SetParent(target);
    copy->SetOrganization(target->GetOrganization());
    if (source->metadata)
        hr = CGalleryMetadata::CopyTo(source->metadata, copy->metadata);
    if (SUCCEEDED(hr))
        hr = SetChildIdentifier(AsNode(copy), CGalleryNode::GetIdentifier(AsNode(target)), L"");
    if (SUCCEEDED(hr))
        hr = target->GetChildActivities()->Add(copy);
    if (FAILED(hr))
    {
        FreeActivity(copy);
        return hr;
    }
    // The category goes into newNodes before its contents, so the list runs parent first. The
    // result of Add is not checked.
    newNodes.Add(AsNode(copy));
    // The first failure returns at once; the files and subcategories already copied stay in the
    // tree and in newNodes.
    for (CGalleryFile* f : files)
        if (f && FAILED(hr = CopyFileToActivity(f, copy, newNodes)))
            return hr;
    for (CGalleryActivity* c : children)
        if (c && FAILED(hr = CopyActivityTree(c, copy, newNodes)))
            return hr;
    return S_OK;
}

// --- Drops ----------------------------------------------------------------------

HRESULT CGallery::DropNodesQuiet(const CGalleryNodeArray& nodes, CGalleryActivity* target,
                                 CGalleryNodeArray& newNodes)
{
    CGalleryLockGuard lock;
    if (!target || target->kind != GalleryNodeKind::Activity)
        return E_ABORT;
    // Both checks run under the lock. A stale collection, or a target that is not a category,
    // gives E_ABORT before any node moves.
    CGalleryManifest* manifest = CurrentManifest(AsNode(target));
    if (!manifest)
        return E_ABORT;
    CGalleryOrganization* organization = target->GetOrganization();
    HRESULT hr = S_OK;
    for (CGalleryNode* node : nodes)
    {
        if (!node)
            continue;
        if (node->kind == GalleryNodeKind::File)
        {
            CGalleryFile* file = reinterpret_cast<CGalleryFile*>(node);
            // An item from another organization is copied, and one from the same organization is
            // moved. An item from another collection always counts as another organization.
            if (file->GetOrganization() != organization)
                hr = CopyFileToActivity(file, target, newNodes);
            else
            {
                // A move detaches the file from its old category and appends it to the target; the
                // file object is the same one, and it goes into newNodes.
                RemoveFile(file);
                file->SetActivity(target);
                hr = target->GetFiles()->Add(file);
                if (SUCCEEDED(hr))
                    newNodes.Add(node);
            }
        }
        else if (node->kind == GalleryNodeKind::Activity)
        {
            CGalleryActivity* activity = reinterpret_cast<CGalleryActivity*>(node);
            if (activity->GetOrganization() != organization)
                hr = CopyActivityTree(activity, target, newNodes);
            // A category dropped onto itself or below itself would cut its
            // own subtree out of the collection: left where it is.
            else if (!IsAtOrBelow(target, activity))
            {
                RemoveActivity(activity);
                activity->SetParent(target);
                // The new organization is set on the whole moved subtree, not only on its root.
                activity->SetOrganizationRecursive(organization);
                hr = target->GetChildActivities()->Add(activity);
                if (SUCCEEDED(hr))
                    newNodes.Add(node);
            }
        }
        // The first failure stops the loop; items before it have already been moved or copied.
        if (FAILED(hr))
            break;
    }
    // What was done stays done and is written back.
    manifest->SaveInPlace();
    return hr;
}

HRESULT CGallery::DropNodes(const CGalleryNodeArray& nodes, CGalleryActivity* target)
{
    CGalleryNodeArray newNodes;
    // Observers hear only of a drop that returns exactly S_OK. newNodes then holds the moved
    // originals and the new copies, in drop order.
    const HRESULT hr = DropNodesQuiet(nodes, target, newNodes);
    if (hr == S_OK)
        NotifyObservers(GalleryEventNodesAdded, &newNodes);
    return hr;
}

// --- Deletes --------------------------------------------------------------------

HRESULT CGallery::DeleteNodes(CGalleryNodeArray& nodes)
{
    std::vector<CGalleryNode*> detached;
    bool searchInserted = false;
    {
        CGalleryLockGuard lock;
        // Staleness is checked for every node before anything is detached, so a delete either
        // starts on current trees only or changes nothing.
        for (CGalleryNode* node : nodes)
            if (node && !CurrentManifest(node))
                return E_ABORT;
        std::vector<CGalleryManifest*> modified;
        for (CGalleryNode* node : nodes)
        {
            if (!node)
                continue;
            CGalleryManifest* manifest = CGalleryNode::GetManifest(node);
            // Only files and categories can be detached; organizations, manifests and nodes that
            // are no longer listed are skipped, and are neither notified as detached nor freed.
            bool done = false;
            if (node->kind == GalleryNodeKind::File)
                done = RemoveFile(reinterpret_cast<CGalleryFile*>(node));
            else if (node->kind == GalleryNodeKind::Activity)
                done = RemoveActivity(reinterpret_cast<CGalleryActivity*>(node));
            if (!done)
                continue;
            detached.push_back(node);
            // A collection enters modified only the first time this loop flags it, so two deleted
            // items of one collection cause one save. A collection that was already flagged before
            // the call is not saved here.
            if (manifest && !manifest->IsModified())
            {
                manifest->SetModified(true);
                modified.push_back(manifest);
            }
        }
        for (CGalleryManifest* manifest : modified)
            manifest->SaveInPlace();

        IGallerySearchResults* search = GetSearchResults();
        if (search)
        {
            CGalleryNodeArray results;
            search->GetResults(results);
            // Each result is compared, together with all its ancestors, against the deleted nodes.
            // Example: deleting category A while a result file sits in A's subcategory B gives the
            // chain file, B, A, …, and the A match sets searchInserted.
            for (size_t i = 0; i < results.GetCount() && !searchInserted; ++i)
            {
                CGalleryNodeArray chain;
                chain.Add(results[i]);
                if (results[i])
                    CGalleryNode::GetAncestors(results[i], chain);
                for (CGalleryNode* node : nodes)
                    for (CGalleryNode* link : chain)
                        if (node && link == node)
                            searchInserted = true;
            }
            if (searchInserted)
            {
                search->Start(CAtlString());
                // The search node goes in front of the list for the notification only, and is
                // taken out again right after it.
                nodes.InsertAt(0, search->GetNode());
            }
        }
    }
    // Observers are told while the detached nodes are not yet freed, so they can still read them;
    // the lock is not held.
    NotifyObservers(GalleryEventNodesRemoved, &nodes);
    if (searchInserted)
        nodes.RemoveAt(0);

    // Files first: a detached category may still be what a detached file's
    // collection is reached through.
    CGalleryLockGuard lock;
    // Categories are gathered first so that every file can be handled before any category is
    // freed.
    std::vector<CGalleryActivity*> activities;
    for (CGalleryNode* node : detached)
        if (node->kind == GalleryNodeKind::Activity)
            activities.push_back(reinterpret_cast<CGalleryActivity*>(node));
    for (CGalleryNode* node : detached)
        if (node->kind == GalleryNodeKind::File)
        {
            CGalleryFile* file = reinterpret_cast<CGalleryFile*>(node);
            GalleryDeleteFileData(file);
            FreeFile(file);
        }
    for (CGalleryActivity* activity : activities)
    {
        GalleryDeleteTreeData(activity);
        FreeActivity(activity);
    }
    return S_OK;
}

// --- Reloading ------------------------------------------------------------------

bool CGallery::ReloadManifest(CGalleryManifest* manifest)
{
    if (!manifest)
        return false;
    GalleryState& state = GalleryGetState();
    // Three cases: the My Content collection, the system collection, and one from the installed
    // list. Any other manifest gives false.
    if (manifest == GetMyContentManifest())
    {
        CGalleryManifest* fresh = Reopen(manifest);
        // A reopen that fails, or that returns the same object, changes nothing.
        if (!fresh || fresh == manifest)
            return false;
        CGalleryOrganization* organization =
            fresh->GetOrganizations()->FindByIdentifier(GalleryMyContentOrganizationId());
        CGalleryActivity* activity =
            organization ? organization->GetActivities()->FindByIdentifier(GalleryMyContentActivityId())
                         : nullptr;
        // The gallery keeps pointers into My Content: the new tree must have
        // them, and the old one must still be My Content after the reopen.
        if (!activity || GetMyContentManifest() != manifest)
        {
            GalleryFreeManifest(fresh);
            return false;
        }
        SetMyContentNodes(fresh, organization, activity);
        RestartSearchAndNotify();
        // The old collection is freed only after the switch and the notification, so observers
        // never see it already freed.
        GalleryFreeManifest(manifest);
        return true;
    }
    // The system collection is an atomic pointer in the shared state; it is read again after
    // Reopen, and the fresh one is stored only if the old one is still there.
    if (manifest == state.system.load())
    {
        CGalleryManifest* fresh = Reopen(manifest);
        if (!fresh)
            return false;
        if (state.system.load() != manifest)
        {
            GalleryFreeManifest(fresh);
            return false;
        }
        state.system.store(fresh);
        RestartSearchAndNotify();
        GalleryFreeManifest(manifest);
        return true;
    }
    CGalleryManifestList* list = GetManifests();
    // Only a collection still in the list is reopened; the index is looked up again after Reopen.
    if (!list || !list->Contains(manifest))
        return false;
    CGalleryManifest* fresh = Reopen(manifest);
    if (!fresh)
        return false;
    const int index = list->FindIndex(manifest);
    // Removing and inserting at the same index keeps the collection's position in the list.
    if (index < 0 || FAILED(list->RemoveAt(static_cast<size_t>(index))))
    {
        GalleryFreeManifest(fresh);
        return false;
    }
    if (FAILED(list->InsertAt(static_cast<size_t>(index), fresh)))
    {
        // If the fresh collection cannot be inserted, the old one is put back at its index and
        // kept.
        list->InsertAt(static_cast<size_t>(index), manifest);
        GalleryFreeManifest(fresh);
        return false;
    }
    {
        CGalleryUnlockScope unlocked;
        NotifyNodeChanged(GalleryEventManifestReopened, AsNode(fresh));
    }
    GalleryFreeManifest(manifest);
    return true;
}

// --- Export and new collections ---------------------------------------------------

HRESULT CGallery::ExportNodes(const CGalleryNodeArray& nodes, const CVeltraFilePath& path)
{
    // An empty selection gives E_FAIL. A single collection is saved directly to the path.
    if (nodes.IsEmpty())
        return E_FAIL;
    CGalleryLockGuard lock;
    if (nodes.GetCount() == 1 && nodes[0] && nodes[0]->kind == GalleryNodeKind::Manifest)
        return reinterpret_cast<CGalleryManifest*>(nodes[0])->Save(path.GetString().GetString(), false);

    // Wrappers that lend the nodes a collection to be written in; the nodes
    // themselves are neither moved nor changed.
    CGalleryManifest* manifest = nullptr;
    CGalleryOrganization* organization = nullptr;
    CGalleryActivity* activity = nullptr;
    HRESULT hr = CGalleryManifest::Create(&manifest);
    if (SUCCEEDED(hr))
        hr = CGalleryOrganization::Create(&organization);
    if (SUCCEEDED(hr))
        hr = CGalleryActivity::Create(&activity);
    CAtlString id;
    if (SUCCEEDED(hr))
        hr = manifest->metadata->SetIdentifier(GalleryMakeIdentifierUri(id, L"manifest").GetString());
    if (SUCCEEDED(hr))
        hr = organization->metadata->SetIdentifier(GalleryMakeIdentifierUri(id, L"organization").GetString());
    if (SUCCEEDED(hr))
        hr = activity->metadata->SetIdentifier(GalleryMakeIdentifierUri(id, L"activity").GetString());
    // The three wrappers are stamped in order, and a failure skips the rest.
    for (CGalleryNode* node : {AsNode(manifest), AsNode(organization), AsNode(activity)})
        if (SUCCEEDED(hr))
            hr = StampNew(node->metadata);
    if (SUCCEEDED(hr))
    {
        organization->SetManifest(manifest);
        activity->SetOrganization(organization);
        hr = manifest->GetOrganizations()->Add(organization);
        if (SUCCEEDED(hr))
            hr = organization->GetActivities()->Add(activity);
    }
    // Organizations go straight under the wrapper collection; categories and files go under the
    // wrapper category. Other kinds are skipped, and the first failed Add stops the loop.
    for (size_t i = 0; i < nodes.GetCount() && SUCCEEDED(hr); ++i)
    {
        CGalleryNode* node = nodes[i];
        if (!node)
            continue;
        if (node->kind == GalleryNodeKind::Organization)
            hr = manifest->GetOrganizations()->Add(reinterpret_cast<CGalleryOrganization*>(node));
        else if (node->kind == GalleryNodeKind::Activity)
            hr = activity->GetChildActivities()->Add(reinterpret_cast<CGalleryActivity*>(node));
        else if (node->kind == GalleryNodeKind::File)
            hr = activity->GetFiles()->Add(reinterpret_cast<CGalleryFile*>(node));
    }
    if (SUCCEEDED(hr))
        hr = manifest->Save(path.GetString().GetString(), false);

    // Only the wrappers are freed: their lists are emptied first.
    if (activity)
    {
        // Emptying every wrapper list before destroying keeps Destroy from reaching the lent
        // nodes, which still belong to their own trees.
        activity->GetFiles()->RemoveAll();
        activity->GetChildActivities()->RemoveAll();
    }
    if (organization)
        organization->GetActivities()->RemoveAll();
    if (manifest)
        manifest->GetOrganizations()->RemoveAll();
    CGalleryActivity::Destroy(&activity);
    CGalleryOrganization::Destroy(&organization);
    GalleryFreeManifest(manifest);
    return hr;
}

HRESULT CGallery::CreateCollectionFromFiles(const CVeltraDirectoryPath& folder,
                                            const CAtlArray<CVeltraFilePath>& files, const CAtlString& title)
{
    // The collection exists only in memory until it is saved to folder/imsmanifest.xml; it is then
    // freed and is not added to the gallery's lists.
    CGalleryManifest* manifest = nullptr;
    HRESULT hr = CGalleryManifest::Create(&manifest);
    if (FAILED(hr))
        return hr;
    CGalleryOrganization* organization = nullptr;
    CGalleryActivity* activity = nullptr;
    hr = CGalleryOrganization::Create(&organization);
    if (SUCCEEDED(hr))
    {
        organization->SetManifest(manifest);
        hr = manifest->GetOrganizations()->Add(organization);
        // An organization that could not be added is destroyed here, since the manifest does not
        // hold it.
        if (FAILED(hr))
            CGalleryOrganization::Destroy(&organization);
    }
    if (SUCCEEDED(hr))
        hr = CGalleryActivity::Create(&activity);
    if (SUCCEEDED(hr))
    {
        activity->SetOrganization(organization);
        hr = organization->GetActivities()->Add(activity);
        if (FAILED(hr))
            CGalleryActivity::Destroy(&activity);
    }
    const CVeltraFilePath manifestPath(folder, L"imsmanifest.xml");
    if (SUCCEEDED(hr))
        hr = manifest->SetManifestPath(manifestPath.GetString().GetString());
    CAtlString id;
    if (SUCCEEDED(hr))
        hr = StampNew(manifest->metadata);
    if (SUCCEEDED(hr))
        hr = manifest->metadata->SetIdentifier(GalleryMakeIdentifierUri(id, L"manifest").GetString());
    if (SUCCEEDED(hr))
        hr = manifest->metadata->GetTitles()->Set(L"en", title.GetString());
    // The organization and the category take copies of the collection's metadata, title included,
    // and then get their own identifiers below it.
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::CopyTo(manifest->metadata, organization->metadata);
    if (SUCCEEDED(hr))
        hr = SetChildIdentifier(AsNode(organization), manifest->metadata->GetIdentifier(), L"organization");
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::CopyTo(manifest->metadata, activity->metadata);
    if (SUCCEEDED(hr))
        hr = SetChildIdentifier(AsNode(activity), organization->metadata->GetIdentifier(), L"activity");
    for (size_t i = 0; i < files.GetCount() && SUCCEEDED(hr); ++i)
    {
        CGalleryFile* file = nullptr;
        hr = CGalleryFile::Create(&file);
        if (FAILED(hr))
            break;
        file->SetActivity(activity);
        hr = activity->GetFiles()->Add(file);
        if (FAILED(hr))
        {
            FreeFile(file);
            break;
        }
        // Only the bare file name becomes the href; no file is copied. Metadata read from each
        // file is not checked.
        hr = file->SetHref(files[i].GetFileName().GetString());
        if (SUCCEEDED(hr))
            file->metadata->ReadFromPackage(files[i]);
    }
    if (SUCCEEDED(hr))
        hr = manifest->Save(manifestPath.GetString().GetString(), false);
    GalleryFreeManifest(manifest);
    return hr;
}

// --- My Content folder ------------------------------------------------------------

HRESULT CGallery::SetMyContentFolder(const CVeltraDirectoryPath& folder)
{
    CGalleryManifest* manifest = nullptr;
    HRESULT hr = CGalleryManifest::Create(&manifest);
    if (FAILED(hr))
        return hr;
    const CVeltraFilePath path(folder, L"imsmanifest.xml");
    // With no manifest in the folder, a new empty collection is built in memory, with the My
    // Content identifier, and marked as not extracted; an existing one is opened as it is.
    if (!path.Exists())
    {
        if (!folder.Create())
            hr = E_FAIL;
        if (SUCCEEDED(hr))
            hr = manifest->SetManifestPath(path.GetString().GetString());
        manifest->SetExtracted(false);
        if (SUCCEEDED(hr))
            hr = manifest->metadata->SetIdentifier(GalleryMyContentManifestId().GetString());
    }
    else
        hr = manifest->Open(path.GetString().GetString(), nullptr, false);

    CGalleryOrganization* organization = nullptr;
    CGalleryActivity* activity = nullptr;
    if (SUCCEEDED(hr))
    {
        // The My Content organization and category are looked up by their fixed identifiers and
        // created only when missing. Both get the English title "My Content".
        organization = manifest->GetOrganizations()->FindByIdentifier(GalleryMyContentOrganizationId());
        if (!organization)
        {
            hr = CGalleryOrganization::Create(&organization);
            if (SUCCEEDED(hr))
            {
                hr = manifest->GetOrganizations()->Add(organization);
                if (FAILED(hr))
                    CGalleryOrganization::Destroy(&organization);
            }
            if (SUCCEEDED(hr))
            {
                organization->SetManifest(manifest);
                hr = organization->metadata->SetIdentifier(GalleryMyContentOrganizationId().GetString());
            }
            if (SUCCEEDED(hr))
                hr = organization->metadata->GetTitles()->Set(L"en", L"My Content");
        }
    }
    if (SUCCEEDED(hr))
    {
        activity = organization->GetActivities()->FindByIdentifier(GalleryMyContentActivityId());
        if (!activity)
        {
            hr = CGalleryActivity::Create(&activity);
            if (SUCCEEDED(hr))
            {
                hr = organization->GetActivities()->Add(activity);
                if (FAILED(hr))
                    CGalleryActivity::Destroy(&activity);
            }
            if (SUCCEEDED(hr))
            {
                activity->SetOrganization(organization);
                hr = activity->metadata->SetIdentifier(GalleryMyContentActivityId().GetString());
            }
            if (SUCCEEDED(hr))
                hr = activity->metadata->GetTitles()->Set(L"en", L"My Content");
        }
    }
    // The collection is written to the folder before the gallery switches to it; any failure until
    // here frees it and leaves the current My Content untouched.
    if (SUCCEEDED(hr))
        hr = manifest->SaveInPlace();
    if (FAILED(hr))
    {
        GalleryFreeManifest(manifest);
        return hr;
    }

    CGalleryManifest* previous = nullptr;
    {
        CGalleryLockGuard lock;
        // The setting first: a gallery switched without it would come back
        // on the old folder at the next start.
        if (RegistryWriteString(RegistryRootUser, GalleryKeyPath, L"DefaultManifest", path.GetString(),
                                GalleryProductName) != 0)
        {
            GalleryFreeManifest(manifest);
            return E_FAIL;
        }
        previous = GetMyContentManifest();
        // The old My Content is kept in previous and freed only after observers have heard of the
        // replacement.
        SetMyContentNodes(manifest, organization, activity);
    }
    NotifyNodeChanged(GalleryEventNodeReplaced, AsNode(activity));
    // The old collection is freed under the lock, and only when it differs from the new one.
    if (previous && previous != manifest)
    {
        CGalleryLockGuard lock;
        GalleryFreeManifest(previous);
    }
    return S_OK;
}
