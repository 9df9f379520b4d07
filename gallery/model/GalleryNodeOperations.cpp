#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/GalleryLocations.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <new>
#include <string>
#include <string_view>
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

// What GalleryCompareNodes looks at besides the collation key, gathered once
// per node for a sort.
struct SortInfo
{
    CGalleryNode* node;
    const wchar_t* text;
    const wchar_t* identifier;
    uint32_t created;
    bool record;
};

// The record std::sort moves for a node with a non-empty sort text: the first
// characters of its collation key packed into two integers (deciding most
// comparisons), where the whole key starts in the key arena, and the node's
// SortInfo.
struct SortRecord
{
    uint64_t high;
    uint64_t low;
    uint32_t offset;
    uint32_t index;
};

int sign(int v)
{
    return (v > 0) - (v < 0);
}

// std::wstring::compare on NUL-terminated collation keys (which hold no NUL).
int compareCollationKeys(const wchar_t* a, const wchar_t* b)
{
    while (*a == *b && *a)
    {
        ++a;
        ++b;
    }
    if (*a == *b)
        return 0;
    if (!*a || !*b)
        return !*a ? -1 : 1;
    return *a < *b ? -1 : 1;
}

// From the creation time on: the order of nodes with metadata whose sort
// texts compare equal.
int compareRest(const SortInfo& a, const SortInfo& b)
{
    if (a.created != b.created)
        return a.created < b.created ? -1 : 1;
    const int c = wcscmp(a.identifier, b.identifier);
    if (c != 0)
        return sign(c);
    if (a.node == b.node)
        return 0;
    return a.node < b.node ? -1 : 1;
}

// Builds the collation keys (wcsxfrm of the lower-cased sort text) of many
// nodes into one arena, each NUL-terminated.
class CollationKeys
{
public:
    explicit CollationKeys(size_t count) { m_arena.resize(count * 24 + 64); }

    // Appends the key of text and answers where it starts.
    uint32_t Add(const wchar_t* text)
    {
        m_lower.assign(text);
        for (wchar_t& c : m_lower)
            c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
        const size_t start = m_used;
        // One wcsxfrm call as a rule: the room left is usually enough.
        if (m_arena.size() - start < m_lower.size() * 2 + 16)
            m_arena.resize(std::max(m_arena.size() * 2, start + m_lower.size() * 2 + 16));
        size_t n = wcsxfrm(&m_arena[start], m_lower.c_str(), m_arena.size() - start);
        if (n >= m_arena.size() - start)
        {
            m_arena.resize(std::max(m_arena.size() * 2, start + n + 1));
            n = wcsxfrm(&m_arena[start], m_lower.c_str(), m_arena.size() - start);
        }
        if (start + n + 1 > UINT32_MAX)
            throw std::bad_alloc();
        m_used = start + n + 1;
        for (size_t i = start; i < start + n; ++i)
            m_bits |= static_cast<uint32_t>(m_arena[i]);
        return static_cast<uint32_t>(start);
    }

    const wchar_t* At(uint32_t offset) const { return &m_arena[offset]; }

    // Fills in each record's prefix: as many leading key characters as fit
    // in two 64-bit words, big-endian, a missing character as 0. Key
    // characters are never 0, so comparing prefixes agrees with comparing
    // keys whenever the prefixes differ, and equal prefixes whose last
    // character is missing mean equal keys. Keys with negative characters
    // get no prefix.
    void SetPrefixes(std::vector<SortRecord>& records)
    {
        unsigned width = 1;
        while (width < 32 && (m_bits >> width) != 0)
            ++width;
        if (width >= 32)
            return; // prefixes stay 0: every comparison looks at the keys
        const unsigned perWord = 64 / width;
        m_lastCharacter = (uint64_t(1) << width) - 1;
        for (SortRecord& record : records)
        {
            const wchar_t* key = At(record.offset);
            record.high = pack(key, perWord, width);
            record.low = pack(key, perWord, width);
        }
    }

    // Whether the collation keys of two records are equal.
    bool Equal(const SortRecord& a, const SortRecord& b) const
    {
        if (a.high != b.high || a.low != b.low)
            return false;
        if (m_lastCharacter != 0 && (a.low & m_lastCharacter) == 0)
            return true;
        return compareCollationKeys(At(a.offset), At(b.offset)) == 0;
    }

    // Collation key order of records.
    bool Less(const SortRecord& a, const SortRecord& b) const
    {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        if (m_lastCharacter != 0 && (a.low & m_lastCharacter) == 0)
            return false;
        return compareCollationKeys(At(a.offset), At(b.offset)) < 0;
    }

private:
    std::vector<wchar_t> m_arena;
    std::wstring m_lower;
    size_t m_used = 0;
    uint32_t m_bits = 0;
    uint64_t m_lastCharacter = 0; // 0: no prefixes

    // Packs up to perWord characters of key (a missing one as 0) and moves
    // key past them.
    static uint64_t pack(const wchar_t*& key, unsigned perWord, unsigned width)
    {
        uint64_t word = 0;
        for (unsigned i = 0; i < perWord; ++i)
        {
            word <<= width;
            if (*key)
                word |= static_cast<uint32_t>(*key++);
        }
        return word;
    }
};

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
    // Nodes with metadata and a sort text, then those with metadata and none,
    // then those without metadata: each group sorted on its own.
    const size_t count = nodes.GetCount();
    std::vector<SortInfo> infos;
    infos.reserve(count);
    // Per node: a hash of the identifier, so that the de-duplication reads
    // identifiers only when the hashes of neighbours agree.
    std::vector<uint64_t> hashes;
    hashes.reserve(count);
    std::vector<SortRecord> texts;
    texts.reserve(count);
    std::vector<uint32_t> noText;
    std::vector<uint32_t> noRecord;
    CollationKeys keys(count);
    for (CGalleryNode* node : nodes)
    {
        if (!node)
            continue;
        const uint32_t index = static_cast<uint32_t>(infos.size());
        SortInfo info{node, L"", L"", 0, hasRecord(node)};
        uint64_t hash = index;
        if (info.record)
        {
            info.text = sortText(node);
            info.created = static_cast<uint32_t>(node->metadata->GetCreationTime());
            info.identifier = node->metadata->GetIdentifier();
            if (!GalleryStrIsEmpty(info.identifier))
                hash = std::hash<std::wstring_view>()(info.identifier);
            if (GalleryStrIsEmpty(info.text))
                noText.push_back(index);
            else
                texts.push_back({0, 0, keys.Add(info.text), index});
        }
        else
            noRecord.push_back(index);
        infos.push_back(info);
        hashes.push_back(hash);
    }
    std::vector<uint32_t> order;
    order.reserve(infos.size());
    const auto store = [&]
    {
        // Never more nodes than before: the buffer is reused.
        nodes.SetCount(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            nodes[i] = infos[order[i]].node;
    };
    const auto unsorted = [&]
    {
        order.clear();
        for (uint32_t i = 0; i < infos.size(); ++i)
            order.push_back(i);
    };
    if (infos.size() < 2)
    {
        unsorted();
        store();
        if (cancelled(cancel))
            return E_ABORT;
        return order.empty() ? S_FALSE : S_OK;
    }
    // The order is total (the address decides last), so any correct sort
    // gives the same result; a cancel is seen before and after it.
    if (cancelled(cancel))
    {
        unsorted();
        store();
        return E_ABORT;
    }
    // By collation key first; then each run of equal keys by the rest.
    keys.SetPrefixes(texts);
    std::sort(texts.begin(), texts.end(),
              [&](const SortRecord& a, const SortRecord& b) { return keys.Less(a, b); });
    for (size_t first = 0; first < texts.size();)
    {
        size_t end = first + 1;
        while (end < texts.size() && keys.Equal(texts[first], texts[end]))
            ++end;
        if (end - first > 1)
            std::sort(texts.begin() + first, texts.begin() + end,
                      [&](const SortRecord& a, const SortRecord& b)
                      {
                          const SortInfo& ia = infos[a.index];
                          const SortInfo& ib = infos[b.index];
                          int c = wcscmp(ia.text, ib.text);
                          if (c == 0)
                              c = compareRest(ia, ib);
                          return c < 0;
                      });
        first = end;
    }
    std::sort(noText.begin(), noText.end(),
              [&](uint32_t a, uint32_t b) { return compareRest(infos[a], infos[b]) < 0; });
    std::sort(noRecord.begin(), noRecord.end(),
              [&](uint32_t a, uint32_t b) { return infos[a].node < infos[b].node; });
    for (const SortRecord& record : texts)
        order.push_back(record.index);
    order.insert(order.end(), noText.begin(), noText.end());
    order.insert(order.end(), noRecord.begin(), noRecord.end());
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
        bool duplicate = false;
        if (hashes[order[i]] == hashes[order[kept]])
        {
            const SortInfo& last = infos[order[kept]];
            const SortInfo& info = infos[order[i]];
            duplicate = info.record && last.record && !GalleryStrIsEmpty(info.identifier) &&
                        wcscmp(info.identifier, last.identifier) == 0;
        }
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
