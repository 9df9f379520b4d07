/*
 * Implements the block node pool behind CAtlList and CAtlMap, and the table of bin counts the map
 * resizes to. The pool takes memory from operator new in blocks and carves each block into equal,
 * aligned nodes. Unused nodes sit on an intrusive free list. Nodes go back to that list one at a
 * time, but their memory returns to the heap only when Clear frees every block together.
 */
#include "platform/core/AtlColl.h"

#include <climits>
#include <cstdlib>

namespace
{
// Rounds n up to the next multiple of to: roundUp(24, 16) is (24 + 15) / 16 * 16 = 32.
size_t roundUp(size_t n, size_t to)
{
    return (n + to - 1) / to * to;
}
} // namespace

// A free node stores the free-list link in its first bytes, so a node is at least a pointer wide.
// The size is also rounded to the max_align_t alignment so every node in a block stays aligned. A
// block size of 0 becomes 10.
CAtlNodePool::CAtlNodePool(size_t nodeSize, UINT blockSize)
    : m_nodeSize(roundUp(nodeSize < sizeof(void*) ? sizeof(void*) : nodeSize, alignof(std::max_align_t))),
      m_blockSize(blockSize ? blockSize : 10)
{
}

CAtlNodePool::~CAtlNodePool()
{
    Clear();
}

void* CAtlNodePool::Allocate()
{
    if (!m_free)
    {
        // The header is padded to the same alignment so that the first node after it is aligned.
        const size_t header = roundUp(sizeof(Block), alignof(std::max_align_t));
        // operator new throws std::bad_alloc on failure; the free list and the block chain are not
        // yet touched at that point.
        auto* block = static_cast<Block*>(::operator new(header + m_nodeSize * m_blockSize));
        block->next = m_blocks;
        m_blocks = block;
        // Thread the new nodes onto the free list, first node on top.
        unsigned char* first = reinterpret_cast<unsigned char*>(block) + header;
        // Counting down pushes the last node first, so the lowest node ends on top and nodes are
        // handed out in address order.
        for (UINT i = m_blockSize; i-- > 0;)
        {
            void* node = first + i * m_nodeSize;
            *static_cast<void**>(node) = m_free;
            m_free = node;
        }
    }
    void* node = m_free;
    // The popped node's first bytes still hold the old link; the caller constructs over them.
    m_free = *static_cast<void**>(node);
    return node;
}

// Reuses the node's first bytes as the link. The memory stays in its block until Clear.
void CAtlNodePool::Free(void* node)
{
    *static_cast<void**>(node) = m_free;
    m_free = node;
}

void CAtlNodePool::Clear()
{
    while (m_blocks)
    {
        Block* next = m_blocks->next;
        ::operator delete(m_blocks);
        m_blocks = next;
    }
    // Any node still handed out now points into freed memory, which is why Clear must come after
    // every node is returned.
    m_free = nullptr;
}

// Returns the first table entry not below nElements; for example 100 gives 103, and 0 gives 17.
UINT AtlPickHashTableSize(size_t nElements)
{
    static const UINT kPrimes[] = {
        17,      23,      29,      37,       41,       53,       67,       83,      103,     131,     163,
        211,     257,     331,     409,      521,      647,      821,      1031,    1291,    1627,    2053,
        2591,    3251,    4099,    5167,     6521,     8209,     10331,    13007,   16411,   20663,   26017,
        32771,   41299,   52021,   65537,    82571,    104033,   131101,   165161,  208067,  262147,  330287,
        416147,  524309,  660563,  832291,   1048583,  1321139,  1664543,  2097169, 2642257, 3329023, 4194319,
        5284493, 6658049, 8388617, 10568993, 13316089, 16777259, 33554467, 67108879};
    for (UINT prime : kPrimes)
        if (prime >= nElements)
            return prime;
    // Past the last entry, the count itself is used, capped at UINT_MAX.
    return nElements > UINT_MAX ? UINT_MAX : static_cast<UINT>(nElements);
}
