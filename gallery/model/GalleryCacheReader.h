// The validating loader of binary cache images.
//
// An image holds 32-bit little-endian words with 32-bit offsets from the
// start of the file; in memory the records are native structs with native
// pointers. A load therefore builds the native records in an arena behind
// the image inside the same cache block (so GalleryIsCachedPointer covers
// them and nothing is freed piecewise), and uses the image's strings in
// place. It runs the record walk twice: a counting pass that validates every
// offset and sizes the arena, then the building pass.
//
// Nothing read from an image is trusted: every record must lie wholly inside
// the image, start at a multiple of 4 behind the file header, and be reached
// only once (no cycles, no shared records); strings and pair lists must end
// inside the image; a zero offset where the writer always writes a record is
// refused. A refused image answers E_POINTER or E_FAIL and leaves nothing.
#pragma once

#include "gallery/model/GalleryCacheBlock.h"
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

// Signature (64 bytes) and CRC word: the image's records start behind them.
constexpr uint32_t kGalleryCacheHeaderSize = 68;

class GalleryCacheReader
{
public:
    // A counting pass when arena is null.
    GalleryCacheReader(const uint8_t* image, uint32_t size, uint8_t* arena, size_t arenaSize);

    bool IsCounting() const { return m_arena == nullptr; }
    const uint8_t* Image() const { return m_image; }
    uint32_t Size() const { return m_size; }
    size_t ArenaUsed() const { return m_used; }

    // A record of recordSize bytes at offset: E_POINTER when offset is 0,
    // unaligned, in the header or the record runs past the image; E_FAIL
    // when the record was reached before.
    HRESULT EnterRecord(uint32_t offset, uint32_t recordSize);
    // Word index of the record at offset (after EnterRecord).
    uint32_t Word(uint32_t offset, uint32_t index) const;
    // A NUL-terminated string at offset, used in place.
    HRESULT GetString(uint32_t offset, wchar_t** out);
    // A buffer of key/text pairs ended by an empty key, used in place.
    HRESULT GetPairList(uint32_t offset, wchar_t** out);
    // count elements of elementSize bytes at offset lie inside the image.
    HRESULT CheckRun(uint32_t offset, uint32_t count, uint32_t elementSize) const;

    // Zeroed arena storage for count objects of T; null (and S_OK) in a
    // counting pass.
    template <class T> HRESULT New(T** out, size_t count = 1)
    {
        *out = nullptr;
        void* p = nullptr;
        const HRESULT hr = allocate(sizeof(T) * count, alignof(T), &p);
        if (p)
            *out = static_cast<T*>(p);
        return hr;
    }

private:
    HRESULT allocate(size_t bytes, size_t align, void** out);
    bool inImage(uint32_t offset, uint64_t bytes) const;

    const uint8_t* m_image;
    uint32_t m_size;
    uint8_t* m_arena;
    size_t m_arenaSize;
    size_t m_used = 0;
    std::vector<uint32_t> m_visited;
};

// Reads the element words of a container (table offset, count; the table
// must be 0 for an empty container) into an arena array, loading each
// element with load(word, &element).
template <class T, class Load>
HRESULT GalleryCacheLoadElements(GalleryCacheReader& reader, uint32_t table, uint32_t count, T*** out,
                                 Load load)
{
    *out = nullptr;
    if (count == 0)
        return table == 0 ? S_OK : E_FAIL;
    HRESULT hr = reader.CheckRun(table, count, 4);
    if (SUCCEEDED(hr))
        hr = reader.EnterRecord(table, count * 4);
    if (SUCCEEDED(hr))
        hr = reader.New(out, count);
    for (uint32_t i = 0; SUCCEEDED(hr) && i < count; ++i)
    {
        T* element = nullptr;
        hr = load(reader.Word(table, i), &element);
        if (*out)
            (*out)[i] = element;
    }
    return hr;
}

// Loads the record at rootOffset of the image in block (the block holds the
// image in its first imageSize bytes) with relocate: counts, grows the block
// by the arena, builds. On failure the block is left as it was and *out null.
template <class T>
HRESULT GalleryCacheLoad(GalleryCacheBlock* block, uint32_t imageSize, uint32_t rootOffset,
                         HRESULT (*relocate)(GalleryCacheReader&, uint32_t, T**), T** out)
{
    if (!block || !out || !relocate || imageSize > block->GetSize())
        return E_INVALIDARG;
    *out = nullptr;
    size_t arena = 0;
    {
        GalleryCacheReader counter(block->GetData(), imageSize, nullptr, 0);
        T* none = nullptr;
        const HRESULT hr = relocate(counter, rootOffset, &none);
        if (FAILED(hr))
            return hr;
        arena = counter.ArenaUsed();
    }
    const uint64_t arenaStart = (static_cast<uint64_t>(imageSize) + 15) & ~uint64_t(15);
    const uint64_t total = arenaStart + arena;
    if (total > UINT32_MAX)
        return E_OUTOFMEMORY;
    HRESULT hr = GalleryCacheBlock::Grow(block, static_cast<uint32_t>(total));
    if (FAILED(hr))
        return hr;
    GalleryCacheReader builder(block->GetData(), imageSize, block->GetData() + arenaStart, arena);
    hr = relocate(builder, rootOffset, out);
    if (FAILED(hr))
        *out = nullptr;
    return hr;
}

// Copies size bytes of an image into a new registered block and loads the
// record at rootOffset; on failure the block is destroyed.
template <class T>
HRESULT GalleryCacheLoadBytes(const void* bytes, uint32_t size, uint32_t rootOffset,
                              HRESULT (*relocate)(GalleryCacheReader&, uint32_t, T**),
                              GalleryCacheBlock** block, T** out)
{
    if (!block || *block || !out || (!bytes && size))
        return E_INVALIDARG;
    HRESULT hr = GalleryCacheBlock::Create(size, block);
    if (FAILED(hr))
        return hr;
    if (size)
        std::memcpy((*block)->GetData(), bytes, size);
    hr = GalleryCacheLoad(*block, size, rootOffset, relocate, out);
    if (FAILED(hr))
        GalleryCacheBlock::Destroy(block);
    return hr;
}
