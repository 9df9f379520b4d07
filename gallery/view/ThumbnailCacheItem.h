// One entry of the gallery view's thumbnail cache.
#pragma once

#include "platform/core/AtlString.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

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

// The cache entries, least recently used first, with an index from each key
// to the newest entry carrying it. The index answers the newest-first walk for
// the common case; the list keeps the order that eviction and refreshes need.
class CThumbnailCacheList
{
public:
    using Entries = std::list<std::shared_ptr<CThumbnailCacheItem>>;
    using iterator = Entries::iterator;
    using const_iterator = Entries::const_iterator;

    size_t GetCount() const { return m_entries.size(); }
    bool IsEmpty() const { return m_entries.empty(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    // The newest entry with the key, or end().
    iterator NewestWithKey(uint32_t key)
    {
        const auto found = m_newest.find(key);
        return found == m_newest.end() ? m_entries.end() : found->second;
    }
    // Appends as the newest entry.
    void Add(std::shared_ptr<CThumbnailCacheItem> item)
    {
        const uint32_t key = item->key;
        m_entries.push_back(std::move(item));
        m_newest[key] = std::prev(m_entries.end());
    }
    // Moves the entry to the end, the others keeping their order.
    void MoveToEnd(iterator entry)
    {
        m_entries.splice(m_entries.end(), m_entries, entry);
        m_newest[(*entry)->key] = entry;
    }
    // Takes the entry out and hands it back.
    std::shared_ptr<CThumbnailCacheItem> Remove(iterator entry)
    {
        std::shared_ptr<CThumbnailCacheItem> item = std::move(*entry);
        const uint32_t key = item->key;
        const auto found = m_newest.find(key);
        const bool wasNewest = found != m_newest.end() && found->second == entry;
        m_entries.erase(entry);
        if (wasNewest)
        {
            // The next newest with the same key, if any (only refreshed or
            // colliding entries share a key).
            auto it = m_entries.end();
            while (it != m_entries.begin())
            {
                --it;
                if ((*it)->key == key)
                {
                    found->second = it;
                    return item;
                }
            }
            m_newest.erase(found);
        }
        return item;
    }
    void RemoveAll()
    {
        m_entries.clear();
        m_newest.clear();
    }

private:
    Entries m_entries;
    std::unordered_map<uint32_t, iterator> m_newest;
};
