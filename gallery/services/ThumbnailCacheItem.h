// One entry of the gallery view's thumbnail cache.
#pragma once

#include "platform/core/AtlString.h"

#include <cstdint>

class VDImage;
struct GalleryFileTime;

struct CThumbnailCacheItem
{
    CThumbnailCacheItem() = default;
    // Frees the stamp; the image is the cache's to delete.
    ~CThumbnailCacheItem();
    CThumbnailCacheItem(const CThumbnailCacheItem&) = delete;
    CThumbnailCacheItem& operator=(const CThumbnailCacheItem&) = delete;

    uint32_t key = 0;                 // hash of the node identifier
    CAtlString identifier;            // the node identifier
    VDImage* image = nullptr;         // the thumbnail; deleted by the cache, not by the entry
    GalleryFileTime* stamp = nullptr; // when it was made; null outside content-creator mode
};
