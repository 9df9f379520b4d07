// Writing binary cache images and reading file streams.
//
// A cache image is a sequence of little-endian 32-bit words; wide characters
// are 32-bit code units; a pointer field holds the offset of its target from
// the start of the image (0: none). A record is written by noting its start
// (GalleryStreamTell), writing its words, and for each pointer field patching
// the word at start + field position with the position where the dependant
// is about to be written, then writing the dependant.
#pragma once

#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"
#include "platform/xml/Streams.h"

#include <cstdint>

using GalleryStream = CComPtr<IStream>;

// Writes size bytes, then zero bytes up to the next multiple of 4. S_OK for
// size 0; E_INVALIDARG for null data.
HRESULT GalleryStreamWrite(GalleryStream& stream, const void* data, uint32_t size);
// The 4 bytes of value, little-endian.
HRESULT GalleryStreamWriteWord(GalleryStream& stream, uint32_t value);
// Current position (low 32 bits); 0 when the seek fails.
uint32_t GalleryStreamTell(GalleryStream& stream);
HRESULT GalleryStreamSeek(GalleryStream& stream, uint32_t position);
// Writes value at base + offset and returns to the current position.
HRESULT GalleryStreamPatchWord(GalleryStream& stream, uint32_t base, uint32_t offset, uint32_t value);
// Patches the word at base + offset with the current position, then writes
// the data there.
HRESULT GalleryStreamWriteBlock(GalleryStream& stream, uint32_t base, uint32_t offset, const void* data,
                                uint32_t size);
// GalleryStreamWriteBlock of a wide string with its NUL, each character as a
// 32-bit little-endian code unit (null: the empty string).
HRESULT GalleryStreamWriteString(GalleryStream& stream, uint32_t base, uint32_t offset, const wchar_t* text);
// Writes count characters as 32-bit little-endian code units.
HRESULT GalleryStreamWriteChars(GalleryStream& stream, const wchar_t* chars, uint32_t count);

// A new empty holder on the heap; E_INVALIDARG when out is null or set.
HRESULT GalleryStreamCreate(GalleryStream** out);
// Releases any stream held; for writing creates the folder (E_FAIL when that
// fails) and opens the file created or truncated; for reading S_FALSE with
// nothing held when the file does not exist. E_FAIL when no stream is held.
HRESULT GalleryStreamOpenFile(GalleryStream& stream, const CVeltraFilePath& path, bool forWriting);
uint32_t GalleryStreamGetSize(GalleryStream& stream);
// Reads up to count bytes; with exact, E_FAIL when fewer came.
HRESULT GalleryStreamRead(GalleryStream& stream, void* buffer, uint32_t count, uint32_t* read, bool exact);
void GalleryStreamClose(GalleryStream& stream);
void GalleryStreamDestroy(GalleryStream** stream);

// Writes the element words of a container record at start (its word 0 is
// patched with their position; nothing for count 0), then each element
// through write(i), patching element word i with its position first.
template <class Write>
HRESULT GalleryStreamWriteElements(GalleryStream& stream, uint32_t start, size_t count, Write write)
{
    if (count == 0)
        return S_OK;
    const uint32_t table = GalleryStreamTell(stream);
    HRESULT hr = GalleryStreamPatchWord(stream, start, 0, table);
    for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i)
        hr = GalleryStreamWriteWord(stream, 0);
    for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i)
    {
        hr = GalleryStreamPatchWord(stream, table, static_cast<uint32_t>(4 * i), GalleryStreamTell(stream));
        if (SUCCEEDED(hr))
            hr = write(i);
    }
    return hr;
}
