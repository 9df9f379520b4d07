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
// Appends a pair (key must not be empty; null text: empty). The buffer is
// reallocated (a cached buffer is copied out); on failure it is unchanged.
HRESULT Append(wchar_t** buffer, const wchar_t* key, const wchar_t* text);
// Removes pair index in place; nothing when index >= count.
void RemoveAt(wchar_t* buffer, size_t index);
// The 4-byte record (its word patched to the data), then the used buffer,
// or a single zero character for an empty one.
HRESULT WriteCache(GalleryStream& stream, const wchar_t* buffer);
// Loads the 4-byte record at offset: its data must be a pair list inside
// the image (a zero offset is refused: the writer always writes the data).
HRESULT Load(GalleryCacheReader& reader, uint32_t offset, wchar_t** data);
} // namespace GalleryPairBuffer
