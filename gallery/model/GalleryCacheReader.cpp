/*
 * Implements the cache reader's bounds, alignment and visit checks and its bump allocator. One
 * reader serves one pass. With a null arena, allocate only advances m_used, so the counting pass
 * measures the arena. With an arena, the same sequence of calls hands out zeroed, aligned slices
 * of it. m_visited keeps one bit per 4-byte word of the image, so a record reached a second time
 * is refused.
 */
#include "gallery/model/GalleryCacheReader.h"

static_assert(sizeof(wchar_t) == 4, "cache strings are used in place as UTF-32");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "cache images are little-endian");

GalleryCacheReader::GalleryCacheReader(const uint8_t* image, uint32_t size, uint8_t* arena, size_t arenaSize)
    : m_image(image), m_size(image ? size : 0), m_arena(arena), m_arenaSize(arenaSize),
      m_visited((m_size / 4 + 31) / 32, 0)
{
}

bool GalleryCacheReader::inImage(uint32_t offset, uint64_t bytes) const
{
    return offset >= kGalleryCacheHeaderSize && offset % 4 == 0 &&
           static_cast<uint64_t>(offset) + bytes <= m_size;
}

HRESULT GalleryCacheReader::EnterRecord(uint32_t offset, uint32_t recordSize)
{
    // A zero size is checked as one word, so the word whose bit is set lies inside the image.
    if (!inImage(offset, recordSize == 0 ? 4 : recordSize))
        return E_POINTER;
    // Offset 72 is word 18, which is bit 18 of m_visited[0]. Offset 200 is word 50, which is bit
    // 18 of m_visited[1].
    const uint32_t word = offset / 4;
    uint32_t& bits = m_visited[word / 32];
    const uint32_t mask = 1u << (word % 32);
    if (bits & mask)
        return E_FAIL;
    bits |= mask;
    return S_OK;
}

// No bounds check here: callers run EnterRecord or CheckRun on the record first.
uint32_t GalleryCacheReader::Word(uint32_t offset, uint32_t index) const
{
    uint32_t value;
    std::memcpy(&value, m_image + offset + index * 4, 4);
    return value;
}

HRESULT GalleryCacheReader::GetString(uint32_t offset, wchar_t** out)
{
    *out = nullptr;
    if (!inImage(offset, 4))
        return E_POINTER;
    const wchar_t* begin = reinterpret_cast<const wchar_t*>(m_image + offset);
    // end is rounded down to a whole word, so the scan never reads a partial trailing word. A
    // string with no NUL before end is refused.
    const wchar_t* end = reinterpret_cast<const wchar_t*>(m_image + (m_size & ~3u));
    for (const wchar_t* p = begin; p < end; ++p)
        if (*p == 0)
        {
            *out = const_cast<wchar_t*>(begin);
            return S_OK;
        }
    return E_FAIL;
}

HRESULT GalleryCacheReader::GetPairList(uint32_t offset, wchar_t** out)
{
    *out = nullptr;
    if (!inImage(offset, 4))
        return E_POINTER;
    const wchar_t* begin = reinterpret_cast<const wchar_t*>(m_image + offset);
    const wchar_t* end = reinterpret_cast<const wchar_t*>(m_image + (m_size & ~3u));
    const wchar_t* p = begin;
    while (p < end && *p != 0)
    {
        // Key, then text, each up to its NUL.
        for (int part = 0; part < 2; ++part)
        {
            while (p < end && *p != 0)
                ++p;
            if (p >= end)
                return E_FAIL;
            ++p;
        }
    }
    // The loop stops at the empty key, and p must still point at that NUL inside the image.
    if (p >= end)
        return E_FAIL;
    *out = const_cast<wchar_t*>(begin);
    return S_OK;
}

HRESULT GalleryCacheReader::CheckRun(uint32_t offset, uint32_t count, uint32_t elementSize) const
{
    return inImage(offset, static_cast<uint64_t>(count) * elementSize) ? S_OK : E_POINTER;
}

HRESULT GalleryCacheReader::allocate(size_t bytes, size_t align, void** out)
{
    *out = nullptr;
    // Rounds m_used up to align, which must be a power of two: m_used 10 with align 8 gives start
    // 16.
    const size_t start = (m_used + align - 1) & ~(align - 1);
    if (bytes > SIZE_MAX - start)
        return E_OUTOFMEMORY;
    const size_t end = start + bytes;
    if (m_arena)
    {
        // In the building pass, a request beyond the counted arena size is refused.
        if (end > m_arenaSize)
            return E_FAIL;
        *out = m_arena + start;
        std::memset(*out, 0, bytes);
    }
    m_used = end;
    return S_OK;
}
