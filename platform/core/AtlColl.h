// CAtlList and CAtlMap: the linked list and the hash map of the platform
// library. Nodes are taken from blocks of a given number of nodes (10 by
// default) and go back to a free list; the blocks are freed when the
// container becomes empty.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

// An iteration position (a node); null is "no position".
struct __POSITION
{
};
// Containers reinterpret their node pointers as this type. A position is meaningful only to the
// container that issued it.
typedef __POSITION* POSITION;

// Fixed-size node storage in blocks.
class CAtlNodePool
{
public:
    CAtlNodePool(size_t nodeSize, UINT blockSize);
    ~CAtlNodePool();
    CAtlNodePool(const CAtlNodePool&) = delete;
    CAtlNodePool& operator=(const CAtlNodePool&) = delete;

    // Memory comes back uninitialised except for the stale free-list link; the caller must
    // construct into it.
    void* Allocate();
    void Free(void* node);
    // Frees every block; all nodes must have been given back.
    void Clear();

private:
    struct Block
    {
        // Blocks are chained through this header so that Clear can find them; the nodes follow the
        // padded header.
        Block* next;
    };
    size_t m_nodeSize;
    UINT m_blockSize;
    // Newest block first.
    Block* m_blocks = nullptr;
    // Singly linked through the first bytes of each unused node.
    void* m_free = nullptr;
};

// Hash and equality of keys. Integers and pointers hash to their value (so
// a pointer key lands in bin pointer-value modulo bin count); strings with
// h = h x 33 + character from 0.
template <class T> struct CElementTraits
{
    // For integers and enums this is a plain cast, so negative values wrap to large unsigned
    // hashes. Any other type falls back to std::hash, which must exist for it.
    static size_t Hash(const T& element)
    {
        if constexpr (std::is_integral<T>::value || std::is_enum<T>::value)
            return static_cast<size_t>(element);
        else if constexpr (std::is_pointer<T>::value)
            return reinterpret_cast<uintptr_t>(element);
        else
            return std::hash<T>()(element);
    }
    static bool CompareElements(const T& a, const T& b) { return a == b; }
};

// Arithmetic is done in uint32_t, so the hash wraps modulo 2^32. Worked example: "ab" gives 0 * 33
// + 97 = 97, then 97 * 33 + 98 = 3299. An empty string hashes to 0.
template <class Ch> inline size_t AtlHashText(const Ch* text)
{
    uint32_t hash = 0;
    for (; *text; ++text)
        hash = (hash << 5) + hash + static_cast<uint32_t>(*text);
    return hash;
}

// Strings are hashed by their text through AtlHashText instead of std::hash.
template <> struct CElementTraits<CAtlString>
{
    static size_t Hash(const CAtlString& s) { return AtlHashText(s.GetString()); }
    static bool CompareElements(const CAtlString& a, const CAtlString& b) { return a == b; }
};

template <> struct CElementTraits<CAtlStringA>
{
    static size_t Hash(const CAtlStringA& s) { return AtlHashText(s.GetString()); }
    static bool CompareElements(const CAtlStringA& a, const CAtlStringA& b) { return a == b; }
};

// ---------------------------------------------------------------------------
template <class E, class ETraits = CElementTraits<E>> class CAtlList
{
    // Lives in pool memory and is built by placement new; a null m_pPrev or m_pNext marks the head
    // or the tail.
    struct CNode
    {
        CNode* m_pNext;
        CNode* m_pPrev;
        E m_element;
    };

public:
    explicit CAtlList(UINT nBlockSize = 10) : m_pool(sizeof(CNode), nBlockSize) {}
    ~CAtlList() { RemoveAll(); }
    // Copying is deleted, so node pointers and positions are never shared between two lists.
    CAtlList(const CAtlList&) = delete;
    CAtlList& operator=(const CAtlList&) = delete;

    size_t GetCount() const { return m_nElements; }
    bool IsEmpty() const { return m_nElements == 0; }

    // Link with a null prev makes the node the new head. On an empty list, the null next makes it
    // the tail as well.
    POSITION AddHead(const E& element) { return Pos(Link(NewNode(element), nullptr, m_pHead)); }
    POSITION AddTail(const E& element) { return Pos(Link(NewNode(element), m_pTail, nullptr)); }

    // The list must not be empty; the element is copied out before its node is destroyed.
    E RemoveHead()
    {
        E element(m_pHead->m_element);
        RemoveAt(Pos(m_pHead));
        return element;
    }
    E RemoveTail()
    {
        E element(m_pTail->m_element);
        RemoveAt(Pos(m_pTail));
        return element;
    }

    // Each neighbour, or the head or tail pointer when there is no neighbour, is pointed past the
    // node before it is freed. pos must be a live position of this list.
    void RemoveAt(POSITION pos)
    {
        CNode* node = Node(pos);
        (node->m_pPrev ? node->m_pPrev->m_pNext : m_pHead) = node->m_pNext;
        (node->m_pNext ? node->m_pNext->m_pPrev : m_pTail) = node->m_pPrev;
        FreeNode(node);
    }

    // Each node is destroyed and returned before m_pool.Clear, because Clear needs every node
    // given back.
    void RemoveAll()
    {
        while (m_pHead)
        {
            CNode* next = m_pHead->m_pNext;
            m_pHead->~CNode();
            m_pool.Free(m_pHead);
            m_pHead = next;
        }
        m_pTail = nullptr;
        m_nElements = 0;
        m_pool.Clear();
    }

    POSITION GetHeadPosition() const { return Pos(m_pHead); }
    POSITION GetTailPosition() const { return Pos(m_pTail); }
    E& GetHead() { return m_pHead->m_element; }
    const E& GetHead() const { return m_pHead->m_element; }
    E& GetTail() { return m_pTail->m_element; }
    const E& GetTail() const { return m_pTail->m_element; }

    // Returns the element at pos and moves pos forward; pos becomes null after the tail, which
    // ends a loop such as while (pos) GetNext(pos).
    E& GetNext(POSITION& pos)
    {
        CNode* node = Node(pos);
        pos = Pos(node->m_pNext);
        return node->m_element;
    }
    const E& GetNext(POSITION& pos) const
    {
        const CNode* node = Node(pos);
        pos = Pos(node->m_pNext);
        return node->m_element;
    }
    E& GetPrev(POSITION& pos)
    {
        CNode* node = Node(pos);
        pos = Pos(node->m_pPrev);
        return node->m_element;
    }
    const E& GetPrev(POSITION& pos) const
    {
        const CNode* node = Node(pos);
        pos = Pos(node->m_pPrev);
        return node->m_element;
    }
    E& GetAt(POSITION pos) { return Node(pos)->m_element; }
    const E& GetAt(POSITION pos) const { return Node(pos)->m_element; }
    void SetAt(POSITION pos, const E& element) { Node(pos)->m_element = element; }

    // The first node holding element, searching from the head (or after
    // posStartAfter); null when none.
    POSITION Find(const E& element, POSITION posStartAfter = nullptr) const
    {
        // Passing the previous result as posStartAfter walks through duplicate elements one by
        // one.
        for (CNode* node = posStartAfter ? Node(posStartAfter)->m_pNext : m_pHead; node; node = node->m_pNext)
            if (ETraits::CompareElements(node->m_element, element))
                return Pos(node);
        return nullptr;
    }

    // The node at a zero-based index; null past the end.
    POSITION FindIndex(size_t index) const
    {
        // For example, index 2 in a two-element list runs off the tail and returns null.
        CNode* node = m_pHead;
        for (; node && index > 0; --index)
            node = node->m_pNext;
        return Pos(node);
    }

private:
    CAtlNodePool m_pool;
    CNode* m_pHead = nullptr;
    CNode* m_pTail = nullptr;
    size_t m_nElements = 0;

    static POSITION Pos(const CNode* node) { return reinterpret_cast<POSITION>(const_cast<CNode*>(node)); }
    static CNode* Node(POSITION pos) { return reinterpret_cast<CNode*>(pos); }

    CNode* NewNode(const E& element)
    {
        void* memory = m_pool.Allocate();
        // If copying the element throws, the slot goes back to the pool so that it is not lost.
        try
        {
            return new (memory) CNode{nullptr, nullptr, element};
        }
        catch (...)
        {
            m_pool.Free(memory);
            throw;
        }
    }

    // Splices the node between prev and next, with a null on either side standing for the list
    // end. The element count is updated here.
    CNode* Link(CNode* node, CNode* prev, CNode* next)
    {
        node->m_pPrev = prev;
        node->m_pNext = next;
        (prev ? prev->m_pNext : m_pHead) = node;
        (next ? next->m_pPrev : m_pTail) = node;
        ++m_nElements;
        return node;
    }

    void FreeNode(CNode* node)
    {
        node->~CNode();
        m_pool.Free(node);
        // When the last element goes, RemoveAll finds no nodes and clears the pool, so every block
        // returns to the heap.
        if (--m_nElements == 0)
            RemoveAll();
    }
};

// ---------------------------------------------------------------------------
// Bin counts the map grows and shrinks to.
UINT AtlPickHashTableSize(size_t nElements);

// A chained hash map. Each bin holds a singly linked chain, new nodes are pushed at the chain
// head, and each node caches its full key hash. The bin count grows when the count exceeds the
// high threshold and shrinks when it drops below the low one, unless auto-rehash is disabled.
template <class K, class V, class KTraits = CElementTraits<K>> class CAtlMap
{
public:
    // Callers reach pairs through Lookup and GetNext; the key is const, so only m_value can be
    // changed in place.
    class CPair
    {
    public:
        const K m_key;
        V m_value;

    protected:
        // Protected, so pairs are only created as map nodes.
        explicit CPair(const K& key) : m_key(key), m_value() {}
    };

private:
    // The cached m_nHash lets a lookup skip CompareElements when hashes differ. It also lets
    // Rehash and After find a node's bin without hashing the key again.
    class CNode : public CPair
    {
    public:
        CNode(const K& key, size_t hash) : CPair(key), m_nHash(hash) {}
        CNode* m_pNext = nullptr;
        size_t m_nHash;
    };

public:
    // A bin count of 0 becomes 17. The bins themselves are allocated only on the first insert or
    // by InitHashTable.
    explicit CAtlMap(UINT nBins = 17, float fOptimalLoad = 0.75f, float fLoThreshold = 0.25f,
                     float fHiThreshold = 2.25f, UINT nBlockSize = 10)
        : m_pool(sizeof(CNode), nBlockSize), m_nBins(nBins ? nBins : 17), m_fOptimalLoad(fOptimalLoad),
          m_fLoThreshold(fLoThreshold), m_fHiThreshold(fHiThreshold), m_nBlockSize(nBlockSize)
    {
        UpdateRehashThresholds();
    }
    // Takes the other map's bin count and thresholds, then inserts each pair through SetAt, which
    // may rehash as it fills.
    CAtlMap(const CAtlMap& other)
        : CAtlMap(other.m_nBins, other.m_fOptimalLoad, other.m_fLoThreshold, other.m_fHiThreshold,
                  other.m_nBlockSize)
    {
        CopyPairs(other);
    }
    // Keeps this map's own bin count and thresholds. RemoveAll drops the bins, and the first
    // insert reallocates them at the current count.
    CAtlMap& operator=(const CAtlMap& other)
    {
        if (this != &other)
        {
            RemoveAll();
            CopyPairs(other);
        }
        return *this;
    }
    ~CAtlMap() { RemoveAll(); }

    size_t GetCount() const { return m_nElements; }
    bool IsEmpty() const { return m_nElements == 0; }
    UINT GetHashTableSize() const { return m_nBins; }

    // value is left untouched when key is missing.
    bool Lookup(const K& key, V& value) const
    {
        const CNode* node = Find(key);
        if (!node)
            return false;
        value = node->m_value;
        return true;
    }
    const CPair* Lookup(const K& key) const { return Find(key); }
    CPair* Lookup(const K& key) { return Find(key); }

    // The value of key, created (value-initialised) when missing.
    V& operator[](const K& key) { return GetOrCreate(key)->m_value; }

    // Inserts the value for key or replaces it.
    POSITION SetAt(const K& key, const V& value)
    {
        CNode* node = GetOrCreate(key);
        node->m_value = value;
        // Rehashing only relinks nodes and never moves them, so the returned position stays valid
        // until the pair is removed.
        return Pos(node);
    }
    void SetValueAt(POSITION pos, const V& value) { Node(pos)->m_value = value; }

    bool RemoveKey(const K& key)
    {
        if (!m_ppBins)
            return false;
        const size_t hash = KTraits::Hash(key);
        // link points at the pointer that leads to the current node, so unlinking the bin head and
        // unlinking a later node use the same code.
        CNode** link = &m_ppBins[hash % m_nBins];
        for (; *link; link = &(*link)->m_pNext)
        {
            if ((*link)->m_nHash == hash && KTraits::CompareElements((*link)->m_key, key))
            {
                CNode* node = *link;
                *link = node->m_pNext;
                FreeNode(node);
                return true;
            }
        }
        return false;
    }

    // Walks pos's bin chain to find the pointer that leads to the node; pos must be a live
    // position of this map.
    void RemoveAtPos(POSITION pos)
    {
        CNode* node = Node(pos);
        CNode** link = &m_ppBins[node->m_nHash % m_nBins];
        while (*link != node)
            link = &(*link)->m_pNext;
        *link = node->m_pNext;
        FreeNode(node);
    }

    // Nodes are destroyed and returned before m_pool.Clear, because Clear needs every node given
    // back.
    void RemoveAll()
    {
        if (m_ppBins)
        {
            for (UINT bin = 0; bin < m_nBins; ++bin)
            {
                for (CNode* node = m_ppBins[bin]; node;)
                {
                    CNode* next = node->m_pNext;
                    node->~CNode();
                    m_pool.Free(node);
                    node = next;
                }
            }
            delete[] m_ppBins;
            m_ppBins = nullptr;
        }
        m_nElements = 0;
        m_pool.Clear();
    }

    // Iteration: bins in order, each bin's nodes newest first.
    POSITION GetStartPosition() const { return Pos(FirstFrom(0)); }
    // After a node, iteration goes on to the next node in its chain, and then to the head of the
    // next non-empty bin.
    CPair* GetNext(POSITION& pos)
    {
        CNode* node = Node(pos);
        pos = Pos(After(node));
        return node;
    }
    const CPair* GetNext(POSITION& pos) const
    {
        const CNode* node = Node(pos);
        pos = Pos(After(node));
        return node;
    }
    void GetNextAssoc(POSITION& pos, K& key, V& value) const
    {
        const CPair* pair = GetNext(pos);
        key = pair->m_key;
        value = pair->m_value;
    }
    const K& GetNextKey(POSITION& pos) const { return GetNext(pos)->m_key; }
    V& GetNextValue(POSITION& pos) { return GetNext(pos)->m_value; }
    const K& GetKeyAt(POSITION pos) const { return Node(pos)->m_key; }
    V& GetValueAt(POSITION pos) { return Node(pos)->m_value; }
    const V& GetValueAt(POSITION pos) const { return Node(pos)->m_value; }

    // Sets the number of bins; the pairs are kept.
    void InitHashTable(UINT nBins, bool bAllocNow = true)
    {
        if (nBins == 0)
            nBins = 17;
        // With pairs present, this simply rehashes, and bAllocNow has no effect.
        if (m_nElements > 0)
        {
            Rehash(nBins);
            return;
        }
        delete[] m_ppBins;
        m_ppBins = nullptr;
        m_nBins = nBins;
        UpdateRehashThresholds();
        // When this is false, GetOrCreate allocates the bins at the first insert.
        if (bAllocNow)
            m_ppBins = new CNode*[m_nBins]();
    }

    // Calls nest as a count; each EnableAutoRehash undoes one. While the count is above zero,
    // neither insert nor removal resizes, but an explicit Rehash still runs.
    void DisableAutoRehash() { ++m_nLockCount; }
    void EnableAutoRehash()
    {
        if (m_nLockCount > 0)
            --m_nLockCount;
    }

    void Rehash(UINT nBins = 0)
    {
        // The size is picked from count / optimal load; for example, 30 pairs at 0.75 gives 40,
        // and then 41 bins.
        if (nBins == 0)
            nBins = AtlPickHashTableSize(static_cast<size_t>(m_nElements / m_fOptimalLoad));
        // A map with no bins allocated still gets them, even at the same count.
        if (nBins == m_nBins && m_ppBins)
            return;
        CNode** bins = new CNode*[nBins]();
        if (m_ppBins)
        {
            for (UINT bin = 0; bin < m_nBins; ++bin)
            {
                for (CNode* node = m_ppBins[bin]; node;)
                {
                    CNode* next = node->m_pNext;
                    // Each node is pushed onto the head of its new bin. Nodes that shared a bin
                    // before and after come out in reverse of their former order.
                    CNode*& head = bins[node->m_nHash % nBins];
                    node->m_pNext = head;
                    head = node;
                    node = next;
                }
            }
            delete[] m_ppBins;
        }
        m_ppBins = bins;
        m_nBins = nBins;
        UpdateRehashThresholds();
    }

private:
    CAtlNodePool m_pool;
    CNode** m_ppBins = nullptr;
    UINT m_nBins;
    size_t m_nElements = 0;
    float m_fOptimalLoad;
    float m_fLoThreshold;
    float m_fHiThreshold;
    size_t m_nHiRehashThreshold = 0;
    size_t m_nLoRehashThreshold = 0;
    UINT m_nLockCount = 0;
    UINT m_nBlockSize;

    static POSITION Pos(const CNode* node) { return reinterpret_cast<POSITION>(const_cast<CNode*>(node)); }
    static CNode* Node(POSITION pos) { return reinterpret_cast<CNode*>(pos); }

    // Worked example with the defaults: 17 bins give a high threshold of 2.25 * 17, which is 38,
    // and a low threshold of 0.25 * 17, which is 4.
    void UpdateRehashThresholds()
    {
        m_nHiRehashThreshold = static_cast<size_t>(m_fHiThreshold * m_nBins);
        m_nLoRehashThreshold = static_cast<size_t>(m_fLoThreshold * m_nBins);
        // A low threshold under 17 becomes 0, so a map with few bins never shrinks. With 100 bins
        // the low threshold is 25 and stays.
        if (m_nLoRehashThreshold < 17)
            m_nLoRehashThreshold = 0;
    }

    // The cached hash is compared first; CompareElements runs only on an exact hash match.
    CNode* Find(const K& key) const
    {
        if (!m_ppBins)
            return nullptr;
        const size_t hash = KTraits::Hash(key);
        for (CNode* node = m_ppBins[hash % m_nBins]; node; node = node->m_pNext)
            if (node->m_nHash == hash && KTraits::CompareElements(node->m_key, key))
                return node;
        return nullptr;
    }

    CNode* GetOrCreate(const K& key)
    {
        if (CNode* existing = Find(key))
            return existing;
        // Bins are allocated lazily at the current bin count.
        if (!m_ppBins)
            InitHashTable(m_nBins);
        const size_t hash = KTraits::Hash(key);
        void* memory = m_pool.Allocate();
        CNode* node;
        // If the key copy throws, the slot returns to the pool and the map is unchanged.
        try
        {
            node = new (memory) CNode(key, hash);
        }
        catch (...)
        {
            m_pool.Free(memory);
            throw;
        }
        CNode*& head = m_ppBins[hash % m_nBins];
        node->m_pNext = head;
        head = node;
        ++m_nElements;
        // Example with the defaults: the 39th pair exceeds the threshold of 38. 39 / 0.75 = 52
        // picks 53 bins, and the new high threshold is 119.
        if (m_nElements > m_nHiRehashThreshold && m_nLockCount == 0)
            Rehash(AtlPickHashTableSize(static_cast<size_t>(m_nElements / m_fOptimalLoad)));
        return node;
    }

    void FreeNode(CNode* node)
    {
        node->~CNode();
        m_pool.Free(node);
        --m_nElements;
        // The last removal hands every block back to the heap; the bins array stays allocated.
        if (m_nElements == 0)
            m_pool.Clear();
        // The new bin count comes from the remaining pairs; a count of 0 picks 17 bins.
        if (m_nElements < m_nLoRehashThreshold && m_nLockCount == 0)
            Rehash(AtlPickHashTableSize(static_cast<size_t>(m_nElements / m_fOptimalLoad)));
    }

    CNode* FirstFrom(UINT bin) const
    {
        if (!m_ppBins)
            return nullptr;
        for (; bin < m_nBins; ++bin)
            if (m_ppBins[bin])
                return m_ppBins[bin];
        return nullptr;
    }

    CNode* After(const CNode* node) const
    {
        // The bin index comes from the cached hash, so the key is not hashed again.
        return node->m_pNext ? node->m_pNext : FirstFrom(static_cast<UINT>(node->m_nHash % m_nBins) + 1);
    }

    // Pairs are inserted in the other map's iteration order.
    void CopyPairs(const CAtlMap& other)
    {
        for (POSITION pos = other.GetStartPosition(); pos;)
        {
            const CPair* pair = other.GetNext(pos);
            SetAt(pair->m_key, pair->m_value);
        }
    }
};
