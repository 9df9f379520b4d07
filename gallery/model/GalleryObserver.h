// The gallery's callback interfaces: change observers and the view window.
#pragma once

#include "platform/core/AtlArray.h"

struct CGalleryNode;
using CGalleryNodeArray = CAtlArray<CGalleryNode*>;

// Event codes of IGalleryObserver::OnGalleryChanged.
enum GalleryEvent : int
{
    GalleryEventNodesAdded = 1,
    GalleryEventNodesRemoved = 2,
    GalleryEventNodeReplaced = 3,
    GalleryEventInitialized = 4,
    GalleryEventLanguageChanged = 5,
    GalleryEventConversionDone = 6,
    GalleryEventSearchDone = 7,
    GalleryEventBrowseDone = 9,
    GalleryEventOnlineResourcesChanged = 10,
    GalleryEventManifestReopened = 11,
};

class IGalleryObserver
{
public:
    virtual ~IGalleryObserver() = default;
    // Runs on the notifying thread (a worker thread for events 4, 7 and 9);
    // nodes may be empty.
    virtual void OnGalleryChanged(int event, const CGalleryNodeArray* nodes) = 0;
};
