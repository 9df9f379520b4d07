// The head shared by every gallery node: its metadata record and its kind.
#pragma once

#include <cstdint>

struct CGalleryMetadata;

enum class GalleryNodeKind : int32_t
{
    None = 0,
    File = 1,
    Activity = 2,
    Organization = 3,
    Manifest = 4,
    SearchResults = 5,
    EarlierContent = 6,
    NotCreated = 7,
    Repository = 8,
    OnlineResources = 9,
    UnavailableManifest = 10,
    UnavailableActivity = 11,
};

struct CGalleryNode
{
    CGalleryMetadata* metadata; // owned; null for kinds 0 and 5 to 9
    GalleryNodeKind kind;

    static CGalleryMetadata* GetMetadata(const CGalleryNode* node) { return node ? node->metadata : nullptr; }
    // Cleans the record up, frees it unless it lies in a cache block, and
    // clears the field. A null node or a node without a record is left alone.
    static void FreeMetadata(CGalleryNode* node);
    // The same on a record field of any node.
    static void FreeMetadata(CGalleryMetadata** record);
};
