#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/services/GalleryLocations.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
bool hasRecord(const CGalleryNode* node)
{
    return CGalleryNode::HasMetadata(node) && node->metadata;
}

const wchar_t* sortText(const CGalleryNode* node)
{
    const wchar_t* text = node->metadata->GetSortOverride();
    return GalleryStrIsEmpty(text) ? CGalleryNode::GetTitle(node) : text;
}

// What GalleryCompareNodes looks at, computed once per node for a sort.
struct SortKey
{
    std::wstring collationKey; // wcsxfrm of the lower-cased sort text
    CGalleryNode* node;
    const wchar_t* text;
    const wchar_t* identifier;
    uint32_t created;
    bool record;
    bool emptyText;
};

SortKey makeKey(CGalleryNode* node)
{
    SortKey key{std::wstring(), node, L"", L"", 0, hasRecord(node), true};
    if (!key.record)
        return key;
    key.text = sortText(node);
    key.emptyText = GalleryStrIsEmpty(key.text);
    if (!key.emptyText)
    {
        std::wstring lower(key.text);
        for (wchar_t& c : lower)
            c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
        const size_t n = wcsxfrm(nullptr, lower.c_str(), 0);
        key.collationKey.resize(n + 1);
        wcsxfrm(&key.collationKey[0], lower.c_str(), n + 1);
        key.collationKey.resize(n);
    }
    key.created = static_cast<uint32_t>(node->metadata->GetCreationTime());
    key.identifier = node->metadata->GetIdentifier();
    return key;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// The same order as GalleryCompareNodes, on precomputed keys.
int compareKeys(const SortKey& a, const SortKey& b)
{
    if (a.record != b.record)
        return a.record ? -1 : 1;
    if (a.record)
    {
        if (a.emptyText != b.emptyText)
            return a.emptyText ? 1 : -1;
        if (!a.emptyText)
        {
            int c = a.collationKey.compare(b.collationKey);
            if (c == 0)
                c = wcscmp(a.text, b.text);
            if (c != 0)
                return sign(c);
        }
        if (a.created != b.created)
            return a.created < b.created ? -1 : 1;
        const int c = wcscmp(a.identifier, b.identifier);
        if (c != 0)
            return sign(c);
    }
    if (a.node == b.node)
        return 0;
    return a.node < b.node ? -1 : 1;
}

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel->load(std::memory_order_relaxed);
}

} // namespace

bool CGalleryNode::HasMetadata(const CGalleryNode* node)
{
    switch (node->kind)
    {
    case GalleryNodeKind::File:
    case GalleryNodeKind::Activity:
    case GalleryNodeKind::Organization:
    case GalleryNodeKind::Manifest:
    case GalleryNodeKind::UnavailableManifest:
    case GalleryNodeKind::UnavailableActivity:
        return true;
    default:
        return false;
    }
}

const wchar_t* CGalleryNode::GetIdentifier(const CGalleryNode* node)
{
    return node->metadata ? node->metadata->GetIdentifier() : GalleryNilString;
}

const wchar_t* CGalleryNode::GetTitle(const CGalleryNode* node)
{
    if (!node->metadata || !node->metadata->GetTitles())
        return GalleryNilString;
    return node->metadata->GetTitles()->Get(nullptr);
}

HRESULT CGalleryNode::Create(GalleryNodeKind kind, CGalleryMetadata* record, CGalleryNode** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    *out = new (std::nothrow) CGalleryNode{record, kind};
    return *out ? S_OK : E_OUTOFMEMORY;
}

void CGalleryNode::Destroy(CGalleryNode** node)
{
    if (!node || !*node)
        return;
    FreeMetadata(*node);
    if (!GalleryIsCachedPointer(*node))
        delete *node;
    *node = nullptr;
}

CGalleryManifest* CGalleryNode::GetManifest(CGalleryNode* node)
{
    switch (node->kind)
    {
    case GalleryNodeKind::File:
        return reinterpret_cast<CGalleryFile*>(node)->GetManifest();
    case GalleryNodeKind::Activity:
    case GalleryNodeKind::UnavailableActivity:
        return reinterpret_cast<CGalleryActivity*>(node)->GetManifest();
    case GalleryNodeKind::Organization:
        return reinterpret_cast<CGalleryOrganization*>(node)->manifest;
    case GalleryNodeKind::Manifest:
    case GalleryNodeKind::UnavailableManifest:
        return reinterpret_cast<CGalleryManifest*>(node);
    default:
        return nullptr;
    }
}

void CGalleryNode::GetAncestors(CGalleryNode* node, CAtlArray<CGalleryNode*>& ancestors)
{
    CGalleryActivity* activity = nullptr;
    CGalleryOrganization* organization = nullptr;
    switch (node->kind)
    {
    case GalleryNodeKind::File:
        activity = reinterpret_cast<CGalleryFile*>(node)->activity;
        if (!activity)
            return;
        ancestors.Add(reinterpret_cast<CGalleryNode*>(activity));
        break;
    case GalleryNodeKind::Activity:
        activity = reinterpret_cast<CGalleryActivity*>(node);
        break;
    case GalleryNodeKind::Organization:
        organization = reinterpret_cast<CGalleryOrganization*>(node);
        break;
    default:
        return;
    }
    if (activity)
    {
        for (CGalleryActivity* p = activity->parent; p; p = p->parent)
            ancestors.Add(reinterpret_cast<CGalleryNode*>(p));
        organization = activity->organization;
        if (!organization)
            return;
        ancestors.Add(reinterpret_cast<CGalleryNode*>(organization));
    }
    if (organization->manifest)
        ancestors.Add(reinterpret_cast<CGalleryNode*>(organization->manifest));
}

CAtlString CGalleryNode::GetDisplayTitle(CGalleryNode* node)
{
    CAtlString title;
    const auto titleOf = [&]
    {
        if (node->metadata && node->metadata->GetTitles() && node->metadata->GetTitles()->GetCount() > 0)
            title = GetTitle(node);
    };
    switch (node->kind)
    {
    case GalleryNodeKind::File:
    case GalleryNodeKind::Organization:
        titleOf();
        break;
    case GalleryNodeKind::Activity:
    case GalleryNodeKind::UnavailableActivity:
        if (reinterpret_cast<CGalleryActivity*>(node) == CGallery::GetMyContentActivity())
            title = GetGalleryDisplayText(10, L"My Content");
        else
            titleOf();
        break;
    case GalleryNodeKind::Manifest:
    case GalleryNodeKind::UnavailableManifest:
    {
        CVeltraDirectoryPath folder;
        reinterpret_cast<CGalleryManifest*>(node)->GetContentDirectory(folder);
        title = folder.GetName();
        break;
    }
    case GalleryNodeKind::Repository:
        title = reinterpret_cast<CGalleryFolder*>(node)->path.GetName();
        break;
    default:
        break;
    }
    if (GalleryStrIsEmpty(title) &&
        (node->kind == GalleryNodeKind::Activity || node->kind == GalleryNodeKind::Organization))
        title = GetGalleryDisplayText(22, L"Untitled");
    return title;
}

uint32_t CGalleryNode::GetAllowedOperations(CGalleryNode* node)
{
    switch (node->kind)
    {
    case GalleryNodeKind::File:
        return reinterpret_cast<CGalleryFile*>(node)->GetAllowedOperations();
    case GalleryNodeKind::Activity:
        return reinterpret_cast<CGalleryActivity*>(node)->GetAllowedOperations();
    case GalleryNodeKind::Organization:
    {
        const CGalleryOrganization* o = reinterpret_cast<CGalleryOrganization*>(node);
        if (o == CGallery::GetMyContentOrganization())
            return 0x3444;
        return o->readOnly ? 0x1040 : 0x754E;
    }
    case GalleryNodeKind::Manifest:
        return reinterpret_cast<CGalleryManifest*>(node)->GetAllowedOperations();
    case GalleryNodeKind::SearchResults:
        return 0x1240;
    default:
        return 0;
    }
}

bool CGalleryNode::IsOperationAllowed(CGalleryNode* node, uint32_t mask)
{
    switch (node->kind)
    {
    case GalleryNodeKind::Activity:
    {
        const CGalleryManifest* manifest = GetManifest(node);
        if (!manifest || !CVeltraFilePath(CAtlString(manifest->manifestPath)).Exists())
            return mask == 0;
        break;
    }
    case GalleryNodeKind::File:
    case GalleryNodeKind::Organization:
    case GalleryNodeKind::Manifest:
        break;
    default:
        return mask == 0;
    }
    return (GetAllowedOperations(node) & mask) == mask;
}

int GalleryCompareNodes(CGalleryNode* a, CGalleryNode* b)
{
    if (!a || !b)
        return !a && !b ? 0 : (!a ? 1 : -1);
    const bool ra = hasRecord(a);
    const bool rb = hasRecord(b);
    if (!ra || !rb)
    {
        if (ra != rb)
            return ra ? -1 : 1;
    }
    else
    {
        const int c = sign(GalleryCompareStrings(sortText(a), sortText(b)));
        if (c != 0)
            return c;
        const uint32_t ta = static_cast<uint32_t>(a->metadata->GetCreationTime());
        const uint32_t tb = static_cast<uint32_t>(b->metadata->GetCreationTime());
        if (ta != tb)
            return ta < tb ? -1 : 1;
        const int id = sign(wcscmp(a->metadata->GetIdentifier(), b->metadata->GetIdentifier()));
        if (id != 0)
            return id;
    }
    if (a == b)
        return 0;
    return a < b ? -1 : 1;
}

HRESULT GallerySortNodes(CAtlArray<CGalleryNode*>& nodes, const std::atomic<bool>* cancel)
{
    static const std::atomic<bool> never{false};
    if (!cancel)
        cancel = &never;
    std::vector<SortKey> keys;
    keys.reserve(nodes.GetCount());
    for (CGalleryNode* node : nodes)
        if (node)
            keys.push_back(makeKey(node));
    std::vector<const SortKey*> order;
    order.reserve(keys.size());
    const auto refresh = [&]
    {
        order.clear();
        for (const SortKey& key : keys)
            order.push_back(&key);
    };
    refresh();
    const auto store = [&]
    {
        // Never more nodes than before: the buffer is reused.
        nodes.SetCount(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            nodes[i] = order[i]->node;
    };
    if (order.size() < 2)
    {
        store();
        if (cancelled(cancel))
            return E_ABORT;
        return order.empty() ? S_FALSE : S_OK;
    }
    // The order is total (the address decides last), so any correct sort
    // gives the same result; a cancel is seen before and after it.
    if (!cancelled(cancel))
    {
        std::sort(keys.begin(), keys.end(),
                  [](const SortKey& a, const SortKey& b) { return compareKeys(a, b) < 0; });
        refresh();
    }
    if (cancelled(cancel))
    {
        store();
        return E_ABORT;
    }
    // Duplicates: a node with metadata whose identifier (not empty) equals
    // that of the kept node before it.
    size_t kept = 0;
    for (size_t i = 1; i < order.size(); ++i)
    {
        const SortKey& last = *order[kept];
        const SortKey& key = *order[i];
        const bool duplicate = key.record && last.record && !GalleryStrIsEmpty(key.identifier) &&
                               wcscmp(key.identifier, last.identifier) == 0;
        if (!duplicate)
            order[++kept] = order[i];
        if (cancelled(cancel))
        {
            // Keep every node not yet looked at.
            for (size_t j = i + 1; j < order.size(); ++j)
                order[++kept] = order[j];
            order.resize(kept + 1);
            store();
            return E_ABORT;
        }
    }
    order.resize(kept + 1);
    store();
    return S_OK;
}
