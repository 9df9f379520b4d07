/*
 * Runs a background walker that loops through four phases, and takes the gallery lock for each
 * step. The phases are My Content, registered collections plus one loaded manifest in round robin,
 * the system manifest, and one repository folder. A refresh reopens a manifest that is not current
 * and swaps the fresh object into its owner. It then tells observers with the lock dropped and
 * only afterwards frees the old object. Folder refreshes add newly appeared collections and
 * sub-folders and drop vanished ones. The browse worker gathers the file nodes under a node,
 * filters them by language and version, and records a title; CGallery::Browse runs it either
 * synchronously or as the one background worker kept in state.browse.
 */
#include "gallery/model/CollectionWalker.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/GalleryState.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"

#include <algorithm>
#include <vector>

namespace
{
// Name of the manifest looked for inside each sub-folder of a repository; a sub-folder holding it
// is treated as a collection rather than a folder node.
const wchar_t kManifestFileName[] = L"imsmanifest.xml";
// Values passed to Pause after each step: kPauseAfterChange when the step changed something,
// kPauseWhenIdle otherwise.
constexpr double kPauseAfterChange = 9.0;
constexpr double kPauseWhenIdle = 15.0;

// Clears the folder's contents before releasing it; Release is given the address of the local
// copy, so the caller's pointer is left as it was.
void FreeFolder(CGalleryFolder* folder)
{
    folder->Clear();
    CGalleryFolder::Release(&folder);
}

// Observers run inside an unlock scope, as in the other places here that call outside code while
// the walker holds the gallery lock.
void NotifyUnlocked(int event, const CGalleryNodeArray& nodes)
{
    CGalleryUnlockScope unlocked;
    CGallery::NotifyObservers(event, &nodes);
}

// A null node gives an empty array, so observers still receive the event.
void NotifyUnlocked(int event, CGalleryNode* node)
{
    CGalleryNodeArray nodes;
    if (node)
        nodes.Add(node);
    NotifyUnlocked(event, nodes);
}

// Every repository folder node, each folder before its sub-folders.
void ListFolders(const CGalleryFolderArray* array, std::vector<CGalleryFolder*>& out)
{
    // A null array lists nothing; the result is pre-order, e.g. A, A/x, A/y, B.
    if (!array)
        return;
    for (size_t i = 0; i < array->GetCount(); ++i)
        if (CGalleryFolder* folder = array->GetAt(i))
        {
            out.push_back(folder);
            ListFolders(folder->GetSubFolders(), out);
        }
}

CVeltraFilePath ManifestFileOf(const CVeltraDirectoryPath& folder)
{
    // Builds, e.g., "/repo/a" into "/repo/a/imsmanifest.xml".
    return CVeltraFilePath(folder.GetString() + L"/" + kManifestFileName);
}
} // namespace

// ---------------------------------------------------------------------------
// The collection walker

CGalleryMultiproc::~CGalleryMultiproc()
{
    // Joining here keeps Run from touching members after the object is gone.
    CancelAndJoin();
}

// Passed to Open as its progress callback; returning E_ABORT once cancelled lets a long open stop
// early. The share itself is ignored.
HRESULT CGalleryMultiproc::OnManifestOpenProgress(float share)
{
    (void)share;
    return IsCancelled() ? E_ABORT : S_OK;
}

HRESULT CGalleryMultiproc::Run()
{
    Idle();
    // Both round-robin positions restart at the first entry on each run.
    m_collectionPosition = 0;
    m_folderPosition = 0;
    // Phases cycle 0, 1, 2, 3, 0, and the loop only ends by cancellation, a lock failure or Pause
    // returning true.
    for (int phase = 0;; phase = (phase + 1) % 4)
    {
        if (IsCancelled())
            return E_ABORT;
        bool changed = false;
        {
            CGalleryLockGuard lock;
            if (!lock.IsLocked())
                return lock.Result();
            // Cancellation is checked again after the lock is taken, because taking it may have
            // waited.
            if (IsCancelled())
                return E_ABORT;
            changed = Step(phase);
        }
        // The pause happens outside the lock block, so other threads can take the lock while the
        // walker waits.
        if (Pause(changed ? kPauseAfterChange : kPauseWhenIdle))
            return E_ABORT;
    }
}

bool CGalleryMultiproc::Step(int phase)
{
    switch (phase)
    {
    case 0:
        return RefreshCollection(CGallery::GetMyContentManifest());
    case 1:
    {
        // Registered collections are checked before the round-robin pick, so a manifest swapped
        // for a placeholder is the one picked.
        bool changed = CheckRegisteredCollections();
        const CGalleryManifestList* list = CGallery::GetManifests();
        if (list && list->GetCount() > 0)
        {
            // The modulo keeps the position in range as the list changes, e.g. with 3 manifests,
            // positions 0 to 3 pick indices 0, 1, 2, 0.
            CGalleryManifest* manifest = list->GetAt(m_collectionPosition++ % list->GetCount());
            changed = RefreshNode(reinterpret_cast<CGalleryNode*>(manifest)) || changed;
        }
        return changed;
    }
    case 2:
        return RefreshCollection(CGallery::GetSystemManifest());
    default:
    {
        // The folder list is rebuilt on each visit because RefreshFolder adds and removes nodes;
        // with 5 folders, position 7 picks index 2.
        std::vector<CGalleryFolder*> folders;
        ListFolders(CGallery::GetRepositories(), folders);
        if (folders.empty())
            return false;
        return RefreshNode(folders[m_folderPosition++ % folders.size()]->AsNode());
    }
    }
}

bool CGalleryMultiproc::RefreshNode(CGalleryNode* node)
{
    if (!node)
        return false;
    // Only loaded manifests and repository folders are refreshed; every other kind reports no
    // change.
    switch (node->kind)
    {
    case GalleryNodeKind::Manifest:
        return RefreshCollection(reinterpret_cast<CGalleryManifest*>(node));
    case GalleryNodeKind::Repository:
        return RefreshFolder(reinterpret_cast<CGalleryFolder*>(node));
    default:
        return false;
    }
}

// Returns true only when a new manifest object has replaced the old one in My Content, the system
// slot or the loaded list.
bool CGalleryMultiproc::RefreshCollection(CGalleryManifest* manifest)
{
    if (!manifest)
        return false;
    GalleryState& state = GalleryGetState();
    if (manifest == CGallery::GetMyContentManifest())
    {
        // With no list, RefreshManifest hands back the fresh manifest unplaced; this branch
        // installs it itself.
        CGalleryManifest* fresh = RefreshManifest(manifest, nullptr);
        if (!fresh || fresh == manifest)
            return false;
        // The gallery keeps pointers into My Content: the new tree must have
        // its organization and category, and the old one must still be it.
        CGalleryOrganization* organization =
            fresh->GetOrganizations()->FindByIdentifier(GalleryMyContentOrganizationId());
        CGalleryActivity* activity =
            organization ? organization->GetActivities()->FindByIdentifier(GalleryMyContentActivityId())
                         : nullptr;
        // Open ran with the lock dropped, so the My Content manifest may have been replaced
        // meanwhile; the fresh tree is also rejected when it lacks the My Content organization or
        // activity.
        if (!activity || CGallery::GetMyContentManifest() != manifest)
        {
            GalleryFreeManifest(fresh);
            return false;
        }
        // The new nodes are set and observers told before the old manifest is freed, so no
        // observer is left holding a freed pointer.
        CGallery::SetMyContentNodes(fresh, organization, activity);
        NotifyUnlocked(GalleryEventManifestReopened, reinterpret_cast<CGalleryNode*>(fresh));
        GalleryFreeManifest(manifest);
        return true;
    }
    if (manifest == state.system.load())
    {
        CGalleryManifest* fresh = RefreshManifest(manifest, nullptr);
        if (!fresh || fresh == manifest)
            return false;
        // Same recheck as for My Content: the unlocked open may have let the system slot change.
        if (state.system.load() != manifest)
        {
            GalleryFreeManifest(fresh);
            return false;
        }
        state.system.store(fresh);
        NotifyUnlocked(GalleryEventManifestReopened, reinterpret_cast<CGalleryNode*>(fresh));
        GalleryFreeManifest(manifest);
        return true;
    }
    // Only manifests in the loaded list are refreshed here; repository manifests are refreshed by
    // RefreshFolder.
    CGalleryManifestList* list = CGallery::GetManifests();
    if (!list || !list->Contains(manifest))
        return false;
    CGalleryManifest* fresh = RefreshManifest(manifest, list);
    // In the list case, RefreshManifest has already swapped and freed the old manifest.
    return fresh && fresh != manifest;
}

// Returns null when there is no path or the file is missing, and the manifest itself when it is
// current or the reopen fails. Otherwise it returns the fresh manifest, which with a list has
// taken the old one's index and been announced while the old one was freed, and without a list
// belongs to the caller.
CGalleryManifest* CGalleryMultiproc::RefreshManifest(CGalleryManifest* manifest, CGalleryManifestList* list)
{
    if (!manifest || GalleryStrIsEmpty(manifest->GetManifestPath()))
        return nullptr;
    const CAtlString path = manifest->GetManifestPath();
    if (!CVeltraFilePath(path).Exists())
        return nullptr;
    if (manifest->IsCurrent())
        return manifest;
    CGalleryManifest* fresh = nullptr;
    if (FAILED(CGalleryManifest::Create(&fresh)))
        return manifest;
    HRESULT hr;
    {
        CGalleryUnlockScope unlocked;
        // The open runs with the lock dropped and this walker as progress callback, so
        // cancellation aborts it.
        hr = fresh->Open(path, this, true);
    }
    // Only a plain S_OK with a valid result counts; S_FALSE or an invalid manifest keeps the old
    // one.
    if (hr != S_OK || !CGalleryManifest::IsValid(fresh, true))
    {
        GalleryFreeManifest(fresh);
        return manifest;
    }
    if (!list)
        return fresh;
    const int index = list->FindIndex(manifest);
    HRESULT placed = E_FAIL;
    // Removing and inserting at the same index keeps the manifest's position; when the old one
    // left the list during the unlocked open, the fresh one is appended.
    if (index >= 0 && SUCCEEDED(list->RemoveAt(static_cast<size_t>(index))))
        placed = list->InsertAt(static_cast<size_t>(index), fresh);
    else if (index < 0)
        placed = list->Add(fresh);
    if (FAILED(placed))
    {
        if (index >= 0)
            list->InsertAt(static_cast<size_t>(index), manifest);
        GalleryFreeManifest(fresh);
        return manifest;
    }
    // Observers hear of the fresh manifest before the old one is freed.
    NotifyUnlocked(GalleryEventManifestReopened, reinterpret_cast<CGalleryNode*>(fresh));
    GalleryFreeManifest(manifest);
    return fresh;
}

void CGalleryMultiproc::TellFolderTreeChanged()
{
    IGallerySearchResults* search = CGallery::GetSearchResults();
    // The search is restarted with an empty query, and its node, or an empty array when there is
    // no search, goes out as the removal event.
    if (search)
        search->Start(CAtlString());
    NotifyUnlocked(GalleryEventNodesRemoved, search ? search->GetNode() : nullptr);
}

bool CGalleryMultiproc::RefreshFolder(CGalleryFolder* folder)
{
    if (!folder)
        return false;
    // A folder whose path is gone is unlinked from its parent's sub-folders, or from the top-level
    // repositories when it has no parent, then announced and freed.
    if (!folder->GetPath().Exists())
    {
        CGalleryFolderArray* owner =
            folder->GetParent() ? folder->GetParent()->GetSubFolders() : CGallery::GetRepositories();
        const int index = owner ? owner->IndexOf(folder) : -1;
        if (index >= 0)
            owner->RemoveAt(static_cast<size_t>(index));
        TellFolderTreeChanged();
        FreeFolder(folder);
        return true;
    }

    bool changed = false;
    // The folders the repository loader lists: every sub-folder whose name
    // does not start with "." (symlinks never followed).
    CAtlArray<CVeltraDirectoryPath> found;
    folder->GetPath().FindDirectories(CAtlString(L"*"), found, false);
    for (const CVeltraDirectoryPath& sub : found)
    {
        if (IsCancelled())
            return changed;
        // Sub-folders named CVS are neither collections nor folder nodes.
        if (sub.GetName() == L"CVS")
            continue;
        const CVeltraFilePath manifestFile = ManifestFileOf(sub);
        if (manifestFile.Exists())
        {
            // Manifests already loaded from this path are skipped here; the manifest pass below
            // refreshes them.
            if (folder->GetManifests()->FindIndexByPath(manifestFile) >= 0)
                continue;
            CGalleryManifest* manifest = nullptr;
            if (FAILED(CGalleryManifest::Create(&manifest)))
                continue;
            HRESULT hr;
            {
                CGalleryUnlockScope unlocked;
                hr = manifest->Open(manifestFile.GetString(), this, true);
            }
            // A new collection is kept only when it opened with S_OK, is valid and was added; each
            // addition is announced on its own.
            if (hr == S_OK && CGalleryManifest::IsValid(manifest, true) &&
                SUCCEEDED(folder->GetManifests()->Add(manifest)))
            {
                TellFolderTreeChanged();
                changed = true;
            }
            else
                GalleryFreeManifest(manifest);
        }
        else if (!folder->GetSubFolders()->ContainsPath(sub))
        {
            CGalleryFolder* node = nullptr;
            HRESULT hr;
            {
                // Building the node can walk the disk, so it runs with the lock dropped.
                CGalleryUnlockScope unlocked;
                hr = CGalleryFolder::CreateNode(sub, &node);
            }
            if (FAILED(hr) || !node)
                continue;
            // The parent is set before the node is added, so a later removal finds the right owner
            // array.
            node->parent = folder;
            if (FAILED(folder->GetSubFolders()->Add(node)))
            {
                FreeFolder(node);
                continue;
            }
            TellFolderTreeChanged();
            changed = true;
        }
    }

    CGalleryFolderArray* subFolders = folder->GetSubFolders();
    // The index advances only past kept entries, e.g. removing the entry at 1 leaves i at 1, which
    // now names the next entry.
    for (size_t i = 0; i < subFolders->GetCount();)
    {
        CGalleryFolder* sub = subFolders->GetAt(i);
        if (sub && sub->GetPath().Exists())
        {
            ++i;
            continue;
        }
        subFolders->RemoveAt(i);
        TellFolderTreeChanged();
        if (sub)
            FreeFolder(sub);
        changed = true;
    }

    CGalleryManifestList* manifests = folder->GetManifests();
    // Manifests whose file is gone are removed and freed; the others are refreshed in place
    // against this same list.
    for (size_t i = 0; i < manifests->GetCount();)
    {
        CGalleryManifest* manifest = manifests->GetAt(i);
        if (!manifest || !CVeltraFilePath(manifest->GetManifestPath()).Exists())
        {
            manifests->RemoveAt(i);
            TellFolderTreeChanged();
            GalleryFreeManifest(manifest);
            changed = true;
            continue;
        }
        // Any result other than the manifest itself means it was replaced.
        if (RefreshManifest(manifest, manifests) != manifest)
            changed = true;
        ++i;
    }
    return changed;
}

// Matches the registry entries of both extension types to loaded manifests by path. A loaded
// manifest whose file vanished becomes an unavailable placeholder, and a placeholder whose file is
// back is reopened. Each substitute takes the old one's index, all are announced in one event, and
// the old ones are freed afterwards.
bool CGalleryMultiproc::CheckRegisteredCollections()
{
    CGalleryManifestList* list = CGallery::GetManifests();
    if (!list)
        return false;
    CAtlArray<CGalleryRegistryEntry> entries;
    EnumGalleryRegistryEntries(CGalleryExtensionInfo::DediVozadirExtensionType, entries);
    EnumGalleryRegistryEntries(CGalleryExtensionInfo::PersonalDediVozadirExtensionType, entries);
    std::vector<CGalleryManifest*> registered;
    for (const CGalleryRegistryEntry& entry : entries)
    {
        const int index = list->FindIndexByPath(CVeltraFilePath(entry.ImsManifestXml));
        CGalleryManifest* manifest = index >= 0 ? list->GetAt(static_cast<size_t>(index)) : nullptr;
        // Two entries naming the same path count once, so a manifest is never substituted or freed
        // twice.
        if (manifest && std::find(registered.begin(), registered.end(), manifest) == registered.end())
            registered.push_back(manifest);
    }

    CGalleryNodeArray replaced;
    std::vector<CGalleryManifest*> retired;
    for (CGalleryManifest* manifest : registered)
    {
        const CAtlString path = manifest->GetManifestPath();
        const bool exists = CVeltraFilePath(path).Exists();
        CGalleryManifest* substitute = nullptr;
        if (!exists && manifest->kind == GalleryNodeKind::Manifest)
        {
            if (FAILED(CGalleryManifest::Create(&substitute)))
                continue;
            if (FAILED(substitute->InitUnavailable(path)))
            {
                GalleryFreeManifest(substitute);
                continue;
            }
        }
        else if (exists && manifest->kind == GalleryNodeKind::UnavailableManifest)
        {
            if (FAILED(CGalleryManifest::Create(&substitute)))
                continue;
            HRESULT hr;
            {
                CGalleryUnlockScope unlocked;
                hr = substitute->Open(path, this, true);
            }
            // Only S_OK counts here; unlike RefreshManifest, no validity check is made.
            if (hr != S_OK)
            {
                GalleryFreeManifest(substitute);
                continue;
            }
        }
        else
            continue;
        // The index is looked up again because the unlocked open may have let the list change; if
        // it cannot be placed, the substitute is freed.
        const int index = list->FindIndex(manifest);
        if (index < 0 || FAILED(list->RemoveAt(static_cast<size_t>(index))) ||
            FAILED(list->InsertAt(static_cast<size_t>(index), substitute)))
        {
            GalleryFreeManifest(substitute);
            continue;
        }
        replaced.Add(reinterpret_cast<CGalleryNode*>(substitute));
        retired.push_back(manifest);
    }
    if (replaced.IsEmpty())
        return false;
    NotifyUnlocked(GalleryEventManifestReopened, replaced);
    for (CGalleryManifest* manifest : retired)
        GalleryFreeManifest(manifest);
    return true;
}

// ---------------------------------------------------------------------------
// The browse worker

CGalleryBrowseThread::CGalleryBrowseThread(CGalleryNode* node, bool notify) : m_node(node), m_notify(notify)
{
}

CGalleryBrowseThread::~CGalleryBrowseThread()
{
    CancelAndJoin();
    Reset();
}

void CGalleryBrowseThread::Reset()
{
    // Clears the done flag, the title (under its mutex), the node and the collected results.
    m_done.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> guard(m_titleMutex);
        m_title.Empty();
    }
    m_node = nullptr;
    m_results.RemoveAll();
}

CAtlString CGalleryBrowseThread::GetTitle() const
{
    // Returns a copy taken under the mutex, since Run writes the title from the worker thread.
    std::lock_guard<std::mutex> guard(m_titleMutex);
    return m_title;
}

// Depth-first collection. Without chunking, files are added in iterator order and Run sorts
// everything at the end. With chunking, each activity's files and then its children are sorted, so
// results come out sorted per activity.
void CGalleryBrowseThread::CollectActivity(CGalleryActivity* activity, bool chunking)
{
    if (!activity || IsCancelled())
        return;
    if (!chunking)
    {
        CGalleryFileIterator files(activity->GetFiles());
        while (files.Next() && !IsCancelled())
            m_results.Add(reinterpret_cast<CGalleryNode*>(files.Current()));
        if (activity->GetChildActivities())
        {
            CGalleryActivityIterator children(activity->GetChildActivities());
            while (children.Next() && !IsCancelled())
                CollectActivity(children.Current(), chunking);
        }
        return;
    }
    CAtlArray<CGalleryNode*> files;
    CGalleryFileIterator fileIt(activity->GetFiles());
    // In chunking mode, gathering does not check cancellation; only the sort receives the cancel
    // flag.
    while (fileIt.Next())
        files.Add(reinterpret_cast<CGalleryNode*>(fileIt.Current()));
    GallerySortNodes(files, GetCancelFlag());
    for (CGalleryNode* file : files)
        m_results.Add(file);
    CAtlArray<CGalleryNode*> children;
    if (activity->GetChildActivities())
    {
        CGalleryActivityIterator childIt(activity->GetChildActivities());
        while (childIt.Next())
            children.Add(reinterpret_cast<CGalleryNode*>(childIt.Current()));
    }
    GallerySortNodes(children, GetCancelFlag());
    for (CGalleryNode* child : children)
    {
        if (IsCancelled())
            return;
        CollectActivity(reinterpret_cast<CGalleryActivity*>(child), chunking);
    }
}

void CGalleryBrowseThread::Collect(CGalleryNode* node)
{
    const bool chunking = CGallery::IsBrowseChunking();
    auto collectOrganization = [&](CGalleryOrganization* organization)
    {
        if (!organization || !organization->GetActivities())
            return;
        CGalleryActivityIterator activities(organization->GetActivities());
        while (activities.Next() && !IsCancelled())
            CollectActivity(activities.Current(), chunking);
    };
    // Manifests and organizations collect every activity beneath them; other kinds collect
    // nothing.
    switch (node->kind)
    {
    case GalleryNodeKind::Manifest:
    {
        CGalleryOrganizationIterator organizations(
            reinterpret_cast<CGalleryManifest*>(node)->GetOrganizations());
        while (organizations.Next() && !IsCancelled())
            collectOrganization(organizations.Current());
        break;
    }
    case GalleryNodeKind::Organization:
        collectOrganization(reinterpret_cast<CGalleryOrganization*>(node));
        break;
    case GalleryNodeKind::Activity:
    {
        CGalleryActivity* activity = reinterpret_cast<CGalleryActivity*>(node);
        CAtlArray<CGalleryManifest*> all;
        CGallery::GetAllManifests(all);
        bool loaded = false;
        for (CGalleryManifest* manifest : all)
            loaded = loaded || manifest == activity->GetManifest();
        // An activity whose manifest is not loaded is collected alone; otherwise the matching
        // activity of every manifest is collected, and a null match is skipped by
        // CollectActivity's own check.
        if (!loaded)
        {
            CollectActivity(activity, chunking);
            break;
        }
        for (CGalleryManifest* manifest : all)
        {
            if (IsCancelled())
                break;
            CollectActivity(CGallery::FindMatchingActivity(manifest, activity), chunking);
        }
        break;
    }
    default:
        break;
    }
}

HRESULT CGalleryBrowseThread::Run()
{
    // Search results and earlier content are refused both by kind and by being the current node of
    // those services.
    if (!m_node || m_node->kind == GalleryNodeKind::SearchResults ||
        m_node->kind == GalleryNodeKind::EarlierContent)
        return E_INVALIDARG;
    IGallerySearchResults* search = CGallery::GetSearchResults();
    IGalleryEarlierContent* earlier = CGallery::GetEarlierContent();
    if ((search && m_node == search->GetNode()) || (earlier && m_node == earlier->GetNode()))
        return E_INVALIDARG;
    {
        CGalleryLockGuard lock;
        if (!lock.IsLocked())
            return lock.Result();
        Collect(m_node);
        m_done.store(true, std::memory_order_release);
        if (!CGallery::IsBrowseChunking())
            GallerySortNodes(m_results, GetCancelFlag());
        // The loop walks backwards so that RemoveAt never shifts an unvisited entry; with 3
        // results, i takes 2, 1, 0.
        for (size_t i = m_results.GetCount(); i-- > 0;)
        {
            const CGalleryMetadata* record = CGalleryNode::GetMetadata(m_results[i]);
            if (!GalleryIsShownInLanguage(record, nullptr) || !GalleryMeetsVersionRequirements(record))
                m_results.RemoveAt(i);
        }
        CAtlString title;
        // A manifest's title is the name of the folder holding it, e.g.
        // ".../Photos/imsmanifest.xml" gives "Photos".
        if (m_node->kind == GalleryNodeKind::Manifest)
            title = CVeltraFilePath(reinterpret_cast<CGalleryManifest*>(m_node)->GetManifestPath())
                        .GetDirectory()
                        .GetName();
        else
            title = CGalleryNode::GetDisplayTitle(m_node);
        std::lock_guard<std::mutex> guard(m_titleMutex);
        m_title = title;
    }
    // A cancelled run returns E_ABORT and sends no notification.
    if (IsCancelled())
        return E_ABORT;
    if (m_notify)
        CGallery::NotifyNodeChanged(GalleryEventBrowseDone, nullptr);
    return S_OK;
}

// ---------------------------------------------------------------------------
// CGallery::Browse

HRESULT CGallery::Browse(CGalleryNode* node, CAtlArray<CGalleryNode*>* results)
{
    // Any background worker is stopped before a new browse starts.
    StopBrowseThread();
    if (results)
    {
        // The worker lives on the stack without notification; its results are node pointers copied
        // out before its destructor cancels, joins and resets it.
        CGalleryBrowseThread worker(node, false);
        worker.Start(true);
        const HRESULT hr = worker.GetResult();
        if (SUCCEEDED(hr))
            for (CGalleryNode* item : worker.GetResults())
                results->Add(item);
        return hr;
    }
    GalleryState& state = GalleryGetState();
    std::lock_guard<std::mutex> guard(state.browseMutex);
    CGalleryBrowseThread* worker = new CGalleryBrowseThread(node, true);
    // A worker that fails to start is deleted and never published.
    if (FAILED(worker->Start(false)))
    {
        delete worker;
        return E_FAIL;
    }
    state.browse.store(worker);
    return S_OK;
}

void CGallery::StopBrowseThread()
{
    GalleryState& state = GalleryGetState();
    std::lock_guard<std::mutex> guard(state.browseMutex);
    // The slot is emptied before the join, so the worker is deleted only once.
    if (CGalleryBrowseThread* worker = state.browse.exchange(nullptr))
    {
        worker->CancelAndJoin();
        delete worker;
    }
}
