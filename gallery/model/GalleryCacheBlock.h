// Cache blocks: memory that holds a whole file image (a binary cache image
// read into memory, or a file mapped for reading). Every live block is
// registered in one process-wide list, and GalleryIsCachedPointer answers
// whether a pointer lies inside one: memory in a block is never freed
// piecewise, only with its block.
//
// The list is shared by the gallery's worker threads and the GUI thread: one
// reader/writer lock guards it (lookups share it).
#pragma once

#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstddef>
#include <cstdint>

struct GalleryCacheBlock
{
    int32_t fd;    // the mapped file, or -1 for heap memory
    uint8_t* data; // first byte of the image; null when the block has no memory
    uint32_t size; // bytes of the image

    // Maps the file read-only; E_FAIL when it cannot be opened or mapped.
    static HRESULT CreateFromFile(const CVeltraFilePath& path, GalleryCacheBlock** out);
    // A heap block of size zero bytes (no memory for 0).
    static HRESULT Create(uint32_t size, GalleryCacheBlock** out);
    static HRESULT CreateEmpty(GalleryCacheBlock** out) { return Create(0, out); }
    // Unregisters, releases the memory and frees the block; null is a no-op.
    static void Destroy(GalleryCacheBlock** block);
    // Grows a heap block to newSize bytes (the first bytes kept, the rest
    // zero). Only while no pointer into the block has been handed out.
    static HRESULT Grow(GalleryCacheBlock* block, uint32_t newSize);

    uint8_t* GetData() const { return data; }
    uint32_t GetSize() const { return size; }
    bool Contains(const void* p) const;
};

// True when some registered block holds p (null and the nil string are
// handled by GalleryIsCachedPointer itself).
bool GalleryCacheBlocksContain(const void* p);
// Number of registered blocks (for tests and diagnostics).
size_t GalleryCacheBlockCount();
