// The gallery: the process-wide root of the gallery content model. It has no
// instances; its state is process-wide and its operations are static.
//
// This part holds the gallery language and its language identifier, the
// change observers, the product's component versions and the My Content
// manifest path.
#pragma once

#include "gallery/model/GalleryObserver.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

struct CGalleryNode;
struct GalleryKeyedStrings;
struct CGalleryManifest;
struct CGalleryOrganization;
struct CGalleryActivity;

// "Software\Veltra Technologies Inc.\Gallery" and the registry root
// identifier of every gallery setting.
extern const wchar_t GalleryKeyPath[];
extern const wchar_t GalleryProductName[];

class CGallery
{
public:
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
    // Removes the first registration, if any.
    static void RemoveObserver(IGalleryObserver* observer);
    // Calls every observer, re-reading the list after each call: an observer
    // added meanwhile is called in the same pass; one that removes itself
    // makes the next one move into its place and be skipped. Observers run
    // outside the list's lock, on the calling thread.
    static void NotifyObservers(int event, const CGalleryNodeArray* nodes);
    // NotifyObservers with the node (when not null) in a temporary array.
    static void NotifyNodeChanged(int event, CGalleryNode* node);
};
