// The buffer layout shared by language-keyed text lists and keyed string
// tables: pairs of NUL-terminated wide strings (key or language, then text),
// ended by one more NUL (an empty key). The empty buffer is a single NUL
// (normally the nil string); a buffer that GalleryStrIsEmpty calls empty
// (null, a first NUL, or only the nil marker) holds no pairs.
#pragma once

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "platform/core/WinTypes.h"

#include <cstddef>

namespace GalleryPairBuffer
{
// Number of pairs.
size_t Count(const wchar_t* buffer);
// Characters from the start through the final NUL (1 for an empty buffer).
size_t UsedLength(const wchar_t* buffer);
// Key of pair index, or the final NUL when index >= count.
const wchar_t* KeyAt(const wchar_t* buffer, size_t index);
// The text behind a key.
const wchar_t* TextOf(const wchar_t* key);
// Where the pair after key starts (the final NUL after the last pair).
const wchar_t* AfterPair(const wchar_t* key);
// Appends a pair (key must not be empty; null text: empty). The buffer is
// reallocated (a cached buffer is copied out); on failure it is unchanged.
HRESULT Append(wchar_t** buffer, const wchar_t* key, const wchar_t* text);
// Appends every pair of source (which may be *buffer itself); S_FALSE when
// it has none, else the first failure.
HRESULT AppendAll(wchar_t** buffer, const wchar_t* source);
// Removes pair index in place; nothing when index >= count.
void RemoveAt(wchar_t* buffer, size_t index);
// The 4-byte record (its word patched to the data), then the used buffer,
// or a single zero character for an empty one.
HRESULT WriteCache(GalleryStream& stream, const wchar_t* buffer);
// Loads the 4-byte record at offset: its data must be a pair list inside
// the image (a zero offset is refused: the writer always writes the data).
HRESULT Load(GalleryCacheReader& reader, uint32_t offset, wchar_t** data);

// Builds a one-field record (a `data` buffer pointer) from the record at
// offset, in the reader's arena.
template <class T> HRESULT LoadRecord(GalleryCacheReader& reader, uint32_t offset, T** out)
{
    *out = nullptr;
    wchar_t* buffer = nullptr;
    HRESULT hr = Load(reader, offset, &buffer);
    if (FAILED(hr))
        return hr;
    T* record = nullptr;
    hr = reader.New(&record);
    if (FAILED(hr))
        return hr;
    if (record)
        record->data = buffer;
    *out = record;
    return S_OK;
}

// The cursor of the iterators over a buffer: before the first pair when new
// or reset, null after the last.
class Cursor
{
public:
    explicit Cursor(const wchar_t* start) : m_start(start) {}
    void Reset()
    {
        m_cursor = nullptr;
        m_beforeStart = true;
    }
    bool Next();
    // Key and text under the cursor; the nil string when there is none.
    const wchar_t* Key() const;
    const wchar_t* Text() const;

private:
    const wchar_t* m_start;
    const wchar_t* m_cursor = nullptr;
    bool m_beforeStart = true;
};
} // namespace GalleryPairBuffer
