// The gallery's two tree workers.
//
// CGalleryMultiproc, the collection walker, keeps the loaded trees in step
// with the disk: in a fixed rotation it re-checks My Content, the registered
// team collections and one opened collection, the machine-wide collection,
// and one repository folder, then pauses (9 s after a change, else 15 s; a
// cancel ends the pause at once).
//
// CGalleryBrowseThread collects the items under a collection, organization
// or category (a category merged across every loaded collection that has it),
// sorted and filtered for the gallery language.
//
// Both hold the gallery lock while they read or change the tree and never
// across an opening, a folder build or a notification.
#pragma once

#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryThreads.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"

#include <cstddef>
#include <mutex>

struct CGalleryNode;
class CGalleryFolder;
struct CGalleryActivity;

class CGalleryMultiproc : public CGalleryThreadBase, public IGalleryManifestOpenObserver
{
public:
    CGalleryMultiproc() = default;
    ~CGalleryMultiproc() override;

    // E_ABORT once cancelled, so that an opening stops.
    HRESULT OnManifestOpenProgress(float share) override;

    // The rest is called with the gallery lock held (the walker's own job
    // does so; tests may call them directly).

    // A collection: RefreshCollection; a repository folder: RefreshFolder;
    // anything else false.
    bool RefreshNode(CGalleryNode* node);
    // Reopens My Content, the machine-wide collection or an opened
    // collection when its manifest file is newer, and puts the new tree in
    // its place; true when it was replaced.
    bool RefreshCollection(CGalleryManifest* manifest);
    // Adds the collections and sub-folders that appeared below the folder
    // ("CVS" folders never), drops those that vanished, reopens changed
    // collections; true when anything changed. A vanished folder is removed
    // and freed.
    bool RefreshFolder(CGalleryFolder* folder);
    // The collection to use from now on: the same when it is current or
    // could not be reopened, the reopened one (put in place in list, when
    // given, and the old one freed), or null when its manifest file is gone.
    CGalleryManifest* RefreshManifest(CGalleryManifest* manifest, CGalleryManifestList* list);
    // Registered team collections whose file vanished become placeholders;
    // placeholders whose file came back are opened again.
    bool CheckRegisteredCollections();

    // One step of the rotation (phase 0 to 3) under the lock; true when it
    // changed something. Run does: step, advance the phase, pause.
    bool Step(int phase);

protected:
    HRESULT Run() override;

private:
    // The search restarts empty and observers get event 2 with the search
    // node, with the lock released around the notification.
    void TellFolderTreeChanged();

    size_t m_collectionPosition = 0;
    size_t m_folderPosition = 0;
};

class CGalleryBrowseThread : public CGalleryThreadBase
{
public:
    // notify: send event 9 when an uncancelled run ends (background form).
    CGalleryBrowseThread(CGalleryNode* node, bool notify);
    ~CGalleryBrowseThread() override;

    void Reset();
    // Valid once the job has ended (IsRunning false, or after Join).
    const CAtlArray<CGalleryNode*>& GetResults() const { return m_results; }
    CAtlString GetTitle() const;
    CGalleryNode* GetNode() const { return m_node; }
    bool IsDone() const { return m_done.load(std::memory_order_acquire); }

protected:
    HRESULT Run() override;

private:
    void Collect(CGalleryNode* node);
    void CollectActivity(CGalleryActivity* activity, bool chunking);

    std::atomic<bool> m_done{false};
    mutable std::mutex m_titleMutex;
    CAtlString m_title;
    CGalleryNode* m_node;
    CAtlArray<CGalleryNode*> m_results;
    const bool m_notify;
};
