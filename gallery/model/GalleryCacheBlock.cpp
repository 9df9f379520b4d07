/*
 * Keeps a process-wide registry of memory blocks that hold cache images, each either a read-only
 * private mapping of a file or a zeroed heap buffer, so any pointer can be tested for lying inside
 * one. Create and CreateFromFile allocate a block and register it; Destroy unregisters it and
 * frees it. Grow swaps a heap block's buffer under the registry's exclusive lock, so lookups never
 * pair new data with an old size. Lookups take the lock shared, and they skip it entirely while
 * the atomic count is zero. GalleryIsCachedPointer also accepts null and the two nil sentinels.
 */
#include "gallery/model/GalleryCacheBlock.h"

#include "gallery/model/GalleryText.h"
#include "platform/core/AtlColl.h"
#include "platform/files/OutsideFile.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// blocks is the list that lookups search. count follows its length, so GalleryCacheBlocksContain
// can answer without locking when nothing is registered.
struct BlockList
{
    std::shared_mutex mutex;
    CAtlList<GalleryCacheBlock*> blocks;
    std::atomic<size_t> count{0};
};

BlockList& g_GalleryCacheBlocks()
{
    static BlockList* list = new BlockList; // lives until exit: frees may run in static destructors
    return *list;
}

void registerBlock(GalleryCacheBlock* block)
{
    BlockList& list = g_GalleryCacheBlocks();
    std::unique_lock<std::shared_mutex> lock(list.mutex);
    list.blocks.AddTail(block);
    list.count.fetch_add(1, std::memory_order_release);
}

void unregisterBlock(GalleryCacheBlock* block)
{
    BlockList& list = g_GalleryCacheBlocks();
    std::unique_lock<std::shared_mutex> lock(list.mutex);
    // A block that is not in the list leaves both the list and count unchanged.
    POSITION pos = list.blocks.Find(block);
    if (pos)
    {
        list.blocks.RemoveAt(pos);
        list.count.fetch_sub(1, std::memory_order_release);
    }
}

void releaseMemory(GalleryCacheBlock* block)
{
    // A mapped block of size 0 has fd set but data null, so only the descriptor is closed. For a
    // heap block, delete[] of null does nothing.
    if (block->fd != -1)
    {
        if (block->data)
            munmap(block->data, block->size);
        close(block->fd);
    }
    else
    {
        delete[] block->data;
    }
    // The fields are reset to the empty state, so Contains answers false for the block afterwards.
    block->fd = -1;
    block->data = nullptr;
    block->size = 0;
}

HRESULT mapFile(GalleryCacheBlock* block, const CVeltraFilePath& path)
{
    // A gallery's cache is a file from outside: through the one opener.
    const int fd = COutsideFile::Open(path.GetStringA().GetString()).Release();
    if (fd < 0)
        return E_FAIL;
    struct stat st;
    // Non-regular files are refused, and so are files whose size does not fit the block's uint32_t
    // size.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(UINT32_MAX))
    {
        close(fd);
        return E_FAIL;
    }
    block->fd = fd;
    block->size = static_cast<uint32_t>(st.st_size);
    // An empty file keeps its descriptor open with no mapping. data stays null, so Contains is
    // false for every pointer.
    if (block->size == 0)
        return S_OK;
    void* data = mmap(nullptr, block->size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
    {
        close(fd);
        block->fd = -1;
        block->size = 0;
        return E_FAIL;
    }
    block->data = static_cast<uint8_t*>(data);
    return S_OK;
}
} // namespace

bool GalleryCacheBlock::Contains(const void* p) const
{
    const uint8_t* q = static_cast<const uint8_t*>(p);
    // The range is half-open: with data at A and size 16, A+15 is inside and A+16 is not.
    return data != nullptr && q >= data && q < data + size;
}

HRESULT GalleryCacheBlock::CreateFromFile(const CVeltraFilePath& path, GalleryCacheBlock** out)
{
    // *out must be null on entry, so an existing block pointer is never overwritten.
    if (!out || *out)
        return E_INVALIDARG;
    GalleryCacheBlock* block = new (std::nothrow) GalleryCacheBlock{-1, nullptr, 0};
    if (!block)
        return E_OUTOFMEMORY;
    const HRESULT hr = mapFile(block, path);
    if (FAILED(hr))
    {
        releaseMemory(block);
        delete block;
        return hr;
    }
    *out = block;
    // The block is registered only after the file is mapped. A failed map frees the block without
    // it ever appearing in the list.
    registerBlock(block);
    return S_OK;
}

HRESULT GalleryCacheBlock::Create(uint32_t size, GalleryCacheBlock** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    GalleryCacheBlock* block = new (std::nothrow) GalleryCacheBlock{-1, nullptr, 0};
    if (!block)
        return E_OUTOFMEMORY;
    if (size > 0)
    {
        block->data = new (std::nothrow) uint8_t[size];
        if (!block->data)
        {
            delete block;
            return E_OUTOFMEMORY;
        }
        // Heap blocks start zeroed, so bytes never written by a copy still read as 0.
        std::memset(block->data, 0, size);
        block->size = size;
    }
    *out = block;
    registerBlock(block);
    return S_OK;
}

void GalleryCacheBlock::Destroy(GalleryCacheBlock** block)
{
    if (!block || !*block)
        return;
    unregisterBlock(*block);
    releaseMemory(*block);
    delete *block;
    *block = nullptr;
}

HRESULT GalleryCacheBlock::Grow(GalleryCacheBlock* block, uint32_t newSize)
{
    // Only heap blocks (fd -1) can grow, and they never shrink. Growing size 100 to 160 copies 100
    // bytes and zeroes the other 60.
    if (!block || block->fd != -1 || newSize < block->size)
        return E_INVALIDARG;
    if (newSize == block->size)
        return S_OK;
    uint8_t* fresh = new (std::nothrow) uint8_t[newSize];
    if (!fresh)
        return E_OUTOFMEMORY;
    if (block->size)
        std::memcpy(fresh, block->data, block->size);
    std::memset(fresh + block->size, 0, newSize - block->size);
    BlockList& list = g_GalleryCacheBlocks();
    uint8_t* old = nullptr;
    {
        // data and size change together under the exclusive lock. The old buffer is freed only
        // after the lock is dropped.
        std::unique_lock<std::shared_mutex> lock(list.mutex);
        old = block->data;
        block->data = fresh;
        block->size = newSize;
    }
    delete[] old;
    return S_OK;
}

bool GalleryCacheBlocksContain(const void* p)
{
    BlockList& list = g_GalleryCacheBlocks();
    // This is the fast path: when no block is registered, the answer is false without touching the
    // lock.
    if (list.count.load(std::memory_order_acquire) == 0)
        return false;
    std::shared_lock<std::shared_mutex> lock(list.mutex);
    for (POSITION pos = list.blocks.GetHeadPosition(); pos;)
        if (list.blocks.GetNext(pos)->Contains(p))
            return true;
    return false;
}

size_t GalleryCacheBlockCount()
{
    return g_GalleryCacheBlocks().count.load(std::memory_order_acquire);
}

bool GalleryIsCachedPointer(const void* p)
{
    if (p == nullptr || p == GalleryNilString || p == GalleryNilMarker)
        return true;
    return GalleryCacheBlocksContain(p);
}
