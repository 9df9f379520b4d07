// The gallery's process-wide state, shared by the files that implement
// CGallery. Pointers are atomics so they may be read without the gallery
// lock; the trees below them are changed only under it.
#pragma once

#include "gallery/model/Gallery.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

struct GalleryState
{
    std::atomic<int> references{0};
    std::atomic<CGalleryManifest*> system{nullptr};
    std::atomic<CGalleryManifestList*> manifests{nullptr};
    std::atomic<CGalleryFolderArray*> repositories{nullptr};
    std::atomic<IGalleryOnlineResources*> online{nullptr};
    std::atomic<IGallerySearchResults*> search{nullptr};
    std::atomic<IGalleryEarlierContent*> earlier{nullptr};
    std::atomic<CGalleryInitializeThread*> initThread{nullptr};
    std::atomic<CGalleryMultiproc*> multiproc{nullptr};
    std::atomic<CGalleryBrowseThread*> browse{nullptr};
    std::atomic<bool> creatorTools{false};
    // The category the last quiet package import produced (not owned).
    std::atomic<CGalleryNode*> lastImport{nullptr};
    std::atomic<bool> browseChunking{false};

    // The two shared owners, under their own small lock.
    std::mutex sharedMutex;
    std::shared_ptr<IGallerySearchHistory> history;
    std::shared_ptr<IGalleryDisplayResources> display;

    // Serialises the background browse slot (StopBrowseThread/Browse).
    std::mutex browseMutex;

    // Trees that failed the start-up integrity check: out of the gallery at
    // once, freed by Release (under the gallery lock).
    std::vector<CGalleryManifest*> discardedManifests;
    std::vector<CGalleryManifestList*> discardedLists;
    std::vector<CGalleryFolderArray*> discardedFolders;
};

GalleryState& GalleryGetState();

// Frees a collection node with its whole tree; null is left alone.
void GalleryFreeManifest(CGalleryManifest* manifest);
