// One entry of the gallery view's thumbnail cache.
#pragma once

#include "platform/core/AtlString.h"

#include <cstdint>

class VDImage;

struct CThumbnailCacheItem
{
    uint32_t key = 0;         // hash of the node identifier
    CAtlString identifier;    // the node identifier
    VDImage* image = nullptr; // the thumbnail; deleted by the cache, not by the entry
};
