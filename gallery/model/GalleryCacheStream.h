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
#include "platform/xml/RefCounted.h"
#include "platform/xml/Streams.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using GalleryStream = CComPtr<IStream>;

// A growable in-memory stream for building a cache image: it can seek back
// and overwrite (the writers patch offsets into records already written),
// and seeking past the end then writing leaves zero bytes in the gap.
// Writes that would end past 4 GiB fail with E_OUTOFMEMORY. While a
// Direct scope holds it, the helpers below called on that thread with its
// holder write to it directly instead of through IStream, word by word.
class GalleryImageStream final : public CRefCounted<IStream>
{
public:
    GalleryImageStream() = default;

    // `holder` holds the stream for the scope's whole life.
    class Direct
    {
    public:
        Direct(GalleryStream& holder, GalleryImageStream* stream);
        ~Direct();
        Direct(const Direct&) = delete;
        Direct& operator=(const Direct&) = delete;

    private:
        GalleryStream* m_previousHolder;
        GalleryImageStream* m_previousStream;
    };

    // Room for at least this many bytes in all (a size hint; false when the
    // memory cannot be had, nothing changed then).
    bool ReserveCapacity(size_t capacity);

    // The bytes written so far (null while none).
    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    size_t Position() const { return m_position; }
    void SetPosition(uint32_t position) { m_position = position; }
    uint8_t* MutableData() { return m_data; }

    // Room for count bytes at the current position (the gap behind the end
    // zeroed, the size moved on to cover them); null when that fails. The
    // caller fills them and advances the position.
    uint8_t* Reserve(uint32_t count)
    {
        const uint64_t end = uint64_t(m_position) + count;
        if (end > m_capacity || m_position > m_size)
            return ReserveSlow(end);
        if (end > m_size)
            m_size = size_t(end);
        return m_data + m_position;
    }
    HRESULT Put(const void* data, uint32_t count)
    {
        uint8_t* at = Reserve(count);
        if (!at)
            return E_OUTOFMEMORY;
        std::memcpy(at, data, count);
        m_position += count;
        return S_OK;
    }

    HRESULT QueryInterface(const GUID& riid, void** out) override;
    HRESULT Read(void* data, ULONG count, ULONG* read) override;
    HRESULT Write(const void* data, ULONG count, ULONG* written) override;
    HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) override;
    HRESULT SetSize(uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(uint64_t, uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(uint64_t, uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    ~GalleryImageStream() override { std::free(m_data); }
    uint8_t* ReserveSlow(uint64_t end);

    uint8_t* m_data = nullptr; // malloc'd: large images grow in place
    size_t m_size = 0;
    size_t m_capacity = 0;
    size_t m_position = 0;
};

namespace GalleryStreamDirect
{
// The holder and stream of this thread's innermost Direct scope.
inline thread_local GalleryStream* t_holder = nullptr;
inline thread_local GalleryImageStream* t_stream = nullptr;

// The image stream behind the holder of this thread's Direct scope, else
// null (the holder is compared, not the stream: no call through it).
inline GalleryImageStream* ImageOf(GalleryStream& stream)
{
    return std::addressof(stream) == t_holder ? t_stream : nullptr;
}

inline void StoreWord(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

// The helpers below through IStream.
HRESULT WriteWordThroughStream(GalleryStream& stream, uint32_t value);
uint32_t TellThroughStream(GalleryStream& stream);
HRESULT PatchWordThroughStream(GalleryStream& stream, uint32_t base, uint32_t offset, uint32_t value);
} // namespace GalleryStreamDirect

// Writes size bytes, then zero bytes up to the next multiple of 4. S_OK for
// size 0; E_INVALIDARG for null data.
HRESULT GalleryStreamWrite(GalleryStream& stream, const void* data, uint32_t size);

// The 4 bytes of value, little-endian.
inline HRESULT GalleryStreamWriteWord(GalleryStream& stream, uint32_t value)
{
    if (GalleryImageStream* image = GalleryStreamDirect::ImageOf(stream))
    {
        uint8_t* at = image->Reserve(4);
        if (!at)
            return E_OUTOFMEMORY;
        GalleryStreamDirect::StoreWord(at, value);
        image->SetPosition(uint32_t(image->Position() + 4));
        return S_OK;
    }
    return GalleryStreamDirect::WriteWordThroughStream(stream, value);
}

// Current position (low 32 bits); 0 when the seek fails.
inline uint32_t GalleryStreamTell(GalleryStream& stream)
{
    if (GalleryImageStream* image = GalleryStreamDirect::ImageOf(stream))
        return static_cast<uint32_t>(image->Position());
    return GalleryStreamDirect::TellThroughStream(stream);
}

HRESULT GalleryStreamSeek(GalleryStream& stream, uint32_t position);

// Writes value at base + offset and returns to the current position.
inline HRESULT GalleryStreamPatchWord(GalleryStream& stream, uint32_t base, uint32_t offset, uint32_t value)
{
    if (GalleryImageStream* image = GalleryStreamDirect::ImageOf(stream))
    {
        // A word inside what is written already is stored in place.
        const uint32_t at = base + offset;
        if (uint64_t(at) + 4 <= image->Size())
        {
            GalleryStreamDirect::StoreWord(image->MutableData() + at, value);
            return S_OK;
        }
    }
    return GalleryStreamDirect::PatchWordThroughStream(stream, base, offset, value);
}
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
