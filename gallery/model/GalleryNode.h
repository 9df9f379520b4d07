// The head shared by every gallery node: its metadata record and its kind.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <atomic>
#include <cstdint>

struct CGalleryMetadata;
struct CGalleryManifest;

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
    static void SetMetadata(CGalleryNode* node, CGalleryMetadata* record) { node->metadata = record; }
    static GalleryNodeKind GetKind(const CGalleryNode* node) { return node->kind; }
    static void SetKind(CGalleryNode* node, GalleryNodeKind value) { node->kind = value; }
    // Kinds 1 to 4, 10 and 11.
    static bool HasMetadata(const CGalleryNode* node);
    // The identifier; the nil string without a record.
    static const wchar_t* GetIdentifier(const CGalleryNode* node);
    // The title in the gallery language; the nil string without one.
    static const wchar_t* GetTitle(const CGalleryNode* node);
    // A bare head (E_INVALIDARG for a null or set out pointer).
    static HRESULT Create(GalleryNodeKind kind, CGalleryMetadata* record, CGalleryNode** out);
    static HRESULT CreateEmpty(CGalleryNode** out) { return Create(GalleryNodeKind::None, nullptr, out); }
    static void Destroy(CGalleryNode** node);
    // The collection a node belongs to (a collection: itself); null if none.
    static CGalleryManifest* GetManifest(CGalleryNode* node);
    // Appends the activities, organization and collection above the node,
    // nearest first.
    static void GetAncestors(CGalleryNode* node, CAtlArray<CGalleryNode*>& ancestors);
    // The title shown for the node ("My Content", "Untitled" and folder
    // names from the display texts and paths).
    static CAtlString GetDisplayTitle(CGalleryNode* node);
    static uint32_t GetAllowedOperations(CGalleryNode* node);
    static bool IsOperationAllowed(CGalleryNode* node, uint32_t mask);
    // Cleans the record up, frees it unless it lies in a cache block, and
    // clears the field. A null node or a node without a record is left alone.
    static void FreeMetadata(CGalleryNode* node);
    // The same on a record field of any node.
    static void FreeMetadata(CGalleryMetadata** record);
};

// {begin, end, cursor}: the cursor starts one element before begin.
template <class T> class CGalleryNodeIterator
{
public:
    CGalleryNodeIterator(T* const* data, size_t count) : m_begin(data), m_end(data ? data + count : data) {}
    void Reset()
    {
        m_cursor = nullptr;
        m_before = true;
    }
    bool Next()
    {
        if (m_before)
        {
            m_before = false;
            m_cursor = m_begin;
        }
        else if (m_cursor)
            ++m_cursor;
        if (!m_cursor || m_cursor >= m_end)
        {
            m_cursor = nullptr;
            return false;
        }
        return true;
    }
    T* Current() const { return m_cursor && m_cursor >= m_begin && m_cursor < m_end ? *m_cursor : nullptr; }

private:
    T* const* m_begin;
    T* const* m_end;
    T* const* m_cursor = nullptr;
    bool m_before = true;
};

// The listing order of nodes: nodes with metadata first, by sort text (sort
// override, else title), creation time, identifier, then address; nulls last.
int GalleryCompareNodes(CGalleryNode* a, CGalleryNode* b);
// Removes nulls, sorts in GalleryCompareNodes order and removes a node whose
// neighbour before it has metadata and the same non-empty identifier.
// E_ABORT when the cancel flag is (or becomes) set; S_FALSE for no nodes.
HRESULT GallerySortNodes(CAtlArray<CGalleryNode*>& nodes, const std::atomic<bool>* cancel = nullptr);
