// The gallery: the process-wide root of the gallery content model. It has no
// instances; its state is process-wide and its operations are static.
//
// The state: the loaded collection trees (My Content, the machine-wide
// collection, the registered team collections), the repositories, the
// special nodes of the view (search results, online resources), the shared
// view resources and search history, the gallery language, the observers and
// the worker threads. Everything is guarded by the gallery lock (LockGallery);
// the pointers may be read without it, the trees below them may not.
#pragma once

#include "gallery/model/GalleryObserver.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <memory>

struct CGalleryNode;
struct GalleryKeyedStrings;
struct CGalleryManifest;
struct CGalleryManifestList;
struct CGalleryOrganization;
struct CGalleryActivity;
struct CGalleryFile;
struct CGalleryFolderArray;
class CGalleryFolder;
class CGalleryInitializeThread;
class CGalleryMultiproc;
class CGalleryBrowseThread;
class IGalleryDisplayResources;
class IGallerySearchHistory;
class IGalleryOnlineResources;
class IGallerySearchResults;

// The converter of content of earlier versions (a kind-6 node). Nothing in
// this system fills the gallery's slot; the browse root and Release honour
// one when set.
class IGalleryEarlierContent
{
public:
    virtual CGalleryNode* GetNode() = 0;
    // While set, the browse root does not list the node.
    virtual bool IsHidden() const = 0;
    // Cancels and joins the converter's worker, then frees the object.
    virtual void Release() = 0;

protected:
    virtual ~IGalleryEarlierContent() = default;
};

// "Software\Veltra Technologies Inc.\Gallery" and the registry root
// identifier of every gallery setting.
extern const wchar_t GalleryKeyPath[];
extern const wchar_t GalleryProductName[];

class CGallery
{
public:
    // ---- Life cycle ------------------------------------------------------
    // The first reference creates the state and runs the initialisation:
    // with loadContent on its own thread, opening every collection and then
    // starting the collection walker; without, synchronously, reading only
    // the settings (nothing is written; My Content is built in memory).
    // Later references only count. E_UNEXPECTED (nothing created, no
    // reference taken) while no services factory is installed; E_FAIL when
    // the thread cannot be started. The initialisation's own result is the
    // thread's (GetInitializeThread()->GetResult()).
    static HRESULT Initialize(bool loadContent);
    // Drops one reference; the last one stops every worker (cancel, join),
    // then frees the trees and the service objects. Call it without holding
    // the gallery lock: the workers it joins may be waiting for it.
    static void Release();

    // ---- State -----------------------------------------------------------
    static CGalleryManifest* GetSystemManifest();
    static CGalleryManifestList* GetManifests();
    static CGalleryFolderArray* GetRepositories();
    static IGalleryOnlineResources* GetOnlineResources();
    static IGallerySearchResults* GetSearchResults();
    static IGalleryEarlierContent* GetEarlierContent();
    static void SetEarlierContent(IGalleryEarlierContent* converter);
    static std::shared_ptr<IGallerySearchHistory> GetSearchHistory();
    static std::shared_ptr<IGalleryDisplayResources> GetDisplayResources();
    static CGalleryInitializeThread* GetInitializeThread();
    static CGalleryMultiproc* GetMultiproc();
    static CGalleryBrowseThread* GetBrowseThread();
    // Settings read by the initialisation ("EnableContentCreatorTools",
    // "BrowseChunking"); false before.
    static bool IsContentCreatorToolsEnabled();
    static bool IsBrowseChunking();

    // Opens one collection for the initialisation (with the initialisation
    // thread as progress observer, cache allowed). No manifest at the path:
    // null, or with makePlaceholder the unavailable-collection placeholder.
    // Null when the opening fails or the initialisation was cancelled.
    static CGalleryManifest* OpenStartupManifest(const wchar_t* path, bool makePlaceholder);

    // ---- Lookup and browse lists (callers hold the gallery lock) --------
    // My Content, the machine-wide collection, then the team collections.
    static void GetAllManifests(CAtlArray<CGalleryManifest*>& out);
    static void GetAllTopActivities(CAtlArray<CGalleryActivity*>& out);
    // kind 0 any, 1 files, 2 activities, 3 organizations, 4 collections;
    // exact, case-sensitive identifiers.
    static CGalleryNode* FindNodeById(const wchar_t* id, int kind);
    static CGalleryNode* FindFileByPath(const CVeltraFilePath& path);
    // The children the browse tree shows under parent (null: the root).
    static bool GetChildNodes(CGalleryNode* parent, CAtlArray<CGalleryNode*>& out);
    // The activity of manifest with the same organization identifier and the
    // same identifier chain from the top as activity; null when none.
    static CGalleryActivity* FindMatchingActivity(CGalleryManifest* manifest,
                                                  const CGalleryActivity* activity);

    // ---- Browsing --------------------------------------------------------
    // Stops the background browse first. With results: browses synchronously
    // and appends the items; without: starts a background browse that sends
    // event 9 when it ends uncancelled. Call without the gallery lock.
    static HRESULT Browse(CGalleryNode* node, CAtlArray<CGalleryNode*>* results);
    // Cancels, joins and deletes the background browse, if any.
    static void StopBrowseThread();

    // ---- Language, observers and My Content ------------------------------
    // The gallery language, "en" when none is set. The text stays valid for
    // the life of the process, so it may be read without the gallery lock.
    static const wchar_t* GetLanguage();
    // Sets the language (null: none) and its LCID under the gallery lock;
    // with notify, event 5 after the lock is released.
    static HRESULT SetLanguage(const wchar_t* language, bool notify);
    // The language identifier of the gallery language (2057 until set).
    static int GetLCID();

    // The My Content manifest: the "DefaultManifest" setting when its file
    // exists (or when the default file does not exist either), else the
    // default path below the per-user gallery folder.
    static void GetDefaultManifestPath(CVeltraFilePath& path);

    // The running product's version per platform key, compared against the
    // requirement tables of the metadata. Created empty on first use.
    static GalleryKeyedStrings* GetComponentVersions();

    // The per-user My Content collection, its organization and its one
    // top-level activity (compared by identity); null until set.
    static CGalleryManifest* GetMyContentManifest();
    static CGalleryOrganization* GetMyContentOrganization();
    static CGalleryActivity* GetMyContentActivity();
    static void SetMyContentNodes(CGalleryManifest* manifest, CGalleryOrganization* organization,
                                  CGalleryActivity* activity);

    // Observers: registration order, duplicates allowed, not owned.
    static void AddObserver(IGalleryObserver* observer);
    // Removes the first registration, if any. Returns once no other thread is
    // inside a call to it (the observer may then be destroyed), unless the
    // calling thread is itself inside a notification. An observer must
    // therefore never wait for the thread that removes it.
    static void RemoveObserver(IGalleryObserver* observer);
    // Calls every observer, re-reading the list after each call: an observer
    // added meanwhile is called in the same pass; one that removes itself
    // makes the next one move into its place and be skipped. Observers run
    // outside the list's lock, on the calling thread.
    static void NotifyObservers(int event, const CGalleryNodeArray* nodes);
    // NotifyObservers with the node (when not null) in a temporary array.
    static void NotifyNodeChanged(int event, CGalleryNode* node);

    // ---- Editing (GalleryEditing.cpp) -----------------------------------
    // Every change is written back to the collection's manifest and then
    // announced. A collection whose manifest file changed on disk since it
    // was loaded is not changed: E_ABORT. Paths made from hrefs stay inside
    // the content folder; deletes unlink only regular files (or links)
    // reached through real folders.
    static HRESULT CreateCategory(CGalleryNode* parent, CGalleryActivity** out);
    // Copies the item into the target's content folder under a free name
    // (name(N).ext when taken); E_FAIL when the source is not a regular file
    // or the copy fails.
    static HRESULT CopyFileToActivity(CGalleryFile* file, CGalleryActivity* target,
                                      CGalleryNodeArray& newNodes);
    static HRESULT CopyActivityTree(CGalleryActivity* source, CGalleryActivity* target,
                                    CGalleryNodeArray& newNodes);
    // Within one organization nodes move; from another they are copied.
    static HRESULT DropNodes(const CGalleryNodeArray& nodes, CGalleryActivity* target);
    static HRESULT DropNodesQuiet(const CGalleryNodeArray& nodes, CGalleryActivity* target,
                                  CGalleryNodeArray& newNodes);
    static HRESULT DeleteNodes(CGalleryNodeArray& nodes);
    // Called with the gallery lock held; releases it around the reopen and
    // the notification.
    static bool ReloadManifest(CGalleryManifest* manifest);
    static HRESULT ExportNodes(const CGalleryNodeArray& nodes, const CVeltraFilePath& path);
    static HRESULT CreateCollectionFromFiles(const CVeltraDirectoryPath& folder,
                                             const CAtlArray<CVeltraFilePath>& files,
                                             const CAtlString& title);
    static HRESULT SetMyContentFolder(const CVeltraDirectoryPath& folder);

    // ---- Node references (GalleryNodeReferences.cpp) ---------------------
    // False when target is the node, its parent activity, or lies below it.
    static bool CanMoveActivity(CGalleryNode* node, CGalleryNode* target);
    // The node to show instead of one that may be gone; null when none.
    static CGalleryNode* GetReplacementNode(CGalleryNode* node);

    // ---- Item formats and import (GalleryItemFormats.cpp) ----------------
    // Adds item files (.galleryitem, .pagora), collection packages
    // (.gallery) and the old content index ("galleryindex.xml") to target;
    // other paths are refused (listed in refused, E_FAIL). S_FALSE when
    // nothing was added; E_ABORT when the target's collection changed on disk.
    static HRESULT ImportFiles(CGalleryActivity* target, const CAtlArray<CVeltraFilePath>& paths,
                               CAtlArray<CVeltraFilePath>& refused, bool notify);
    // The category the last package import without notification produced
    // (null before any, and cleared when such an import starts).
    static CGalleryNode* GetLastWalkManifest();
};
