/*
 * Implements the cache writer's streams. GalleryImageStream is a growable in-memory buffer with
 * Read, Write and Seek. The helpers write word-aligned data, words, strings and offset patches to
 * a GalleryStream. While a GalleryImageStream::Direct object is alive, GalleryStreamDirect's
 * t_holder and t_stream name an image, and writes to that holder go into its buffer directly;
 * otherwise writes go through IStream. Offsets are written by patching: the word at base plus
 * offset receives the position where the referenced data starts.
 */
#include "gallery/model/GalleryCacheStream.h"

#include "gallery/model/GalleryText.h"

#include <cwchar>
#include <memory>
#include <new>

namespace
{
using GalleryStreamDirect::StoreWord;

inline GalleryImageStream* directImage(GalleryStream& stream)
{
    return GalleryStreamDirect::ImageOf(stream);
}

HRESULT writeRaw(GalleryStream& stream, const void* data, uint32_t size)
{
    // This is the direct path, taken when stream is the holder named by the current Direct scope;
    // an empty write there succeeds even with null data.
    if (GalleryImageStream* image = directImage(stream))
    {
        if (size == 0)
            return S_OK;
        return data ? image->Put(data, size) : E_INVALIDARG;
    }
    IStream* s = stream;
    if (!s)
        return E_POINTER;
    ULONG written = 0;
    const HRESULT hr = s->Write(data, size, &written);
    if (FAILED(hr))
        return hr;
    // A short write through the interface is a failure, not a partial success.
    return written == size ? S_OK : E_FAIL;
}
} // namespace

// ---------------------------------------------------------------- image stream

GalleryImageStream::Direct::Direct(GalleryStream& holder, GalleryImageStream* stream)
    : m_previousHolder(GalleryStreamDirect::t_holder), m_previousStream(GalleryStreamDirect::t_stream)
{
    // The previous values are kept in the members, so a nested Direct restores the outer one when
    // it is destroyed.
    GalleryStreamDirect::t_holder = std::addressof(holder);
    GalleryStreamDirect::t_stream = stream;
}

GalleryImageStream::Direct::~Direct()
{
    GalleryStreamDirect::t_holder = m_previousHolder;
    GalleryStreamDirect::t_stream = m_previousStream;
}

bool GalleryImageStream::ReserveCapacity(size_t capacity)
{
    // A capacity that is already large enough answers true without reallocating; one beyond
    // UINT32_MAX answers false.
    if (capacity <= m_capacity || capacity > UINT32_MAX)
        return capacity <= m_capacity;
    auto* grown = static_cast<uint8_t*>(std::realloc(m_data, capacity));
    if (!grown)
        return false;
    m_data = grown;
    m_capacity = capacity;
    return true;
}

uint8_t* GalleryImageStream::ReserveSlow(uint64_t end)
{
    if (end > UINT32_MAX)
        return nullptr;
    if (end > m_capacity)
    {
        // Capacity doubles from 4096: for capacity 0 and end 10000 it goes 4096, 8192, 16384.
        size_t capacity = m_capacity ? m_capacity : 4096;
        while (capacity < end)
            capacity *= 2;
        capacity = std::min<size_t>(capacity, size_t(UINT32_MAX));
        auto* grown = static_cast<uint8_t*>(std::realloc(m_data, capacity));
        if (!grown)
            return nullptr;
        m_data = grown;
        m_capacity = capacity;
    }
    // After a seek past the end, the gap between the old size and the position is zeroed before
    // the new bytes go in.
    if (m_position > m_size)
        std::memset(m_data + m_size, 0, m_position - m_size);
    if (end > m_size)
        m_size = size_t(end);
    // The position is not moved here; the caller writes at the returned pointer and then advances.
    return m_data + m_position;
}

HRESULT GalleryImageStream::QueryInterface(const GUID& riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsUnknownIdentifier(riid))
        return E_NOINTERFACE;
    *out = static_cast<IUnknown*>(this);
    AddRef();
    return S_OK;
}

HRESULT GalleryImageStream::Read(void* data, ULONG count, ULONG* read)
{
    // Reading at or past the end copies nothing, and a short read answers S_FALSE.
    const size_t n = m_position < m_size ? std::min<size_t>(count, m_size - m_position) : 0;
    if (n)
        std::memcpy(data, m_data + m_position, n);
    m_position += n;
    if (read)
        *read = static_cast<ULONG>(n);
    return n == count ? S_OK : S_FALSE;
}

HRESULT GalleryImageStream::Write(const void* data, ULONG count, ULONG* written)
{
    if (written)
        *written = 0;
    if (count == 0)
        return S_OK;
    if (!data)
        return E_INVALIDARG;
    const HRESULT hr = Put(data, count);
    if (SUCCEEDED(hr) && written)
        *written = count;
    return hr;
}

HRESULT GalleryImageStream::Seek(int64_t move, DWORD origin, uint64_t* newPosition)
{
    int64_t base = 0;
    if (origin == STREAM_SEEK_CUR)
        base = static_cast<int64_t>(m_position);
    else if (origin == STREAM_SEEK_END)
        base = static_cast<int64_t>(m_size);
    else if (origin != STREAM_SEEK_SET)
        return STG_E_INVALIDFUNCTION;
    const int64_t target = base + move;
    // Positions stay within 0 to UINT32_MAX. Seeking past the end is allowed, and the next reserve
    // zero-fills the gap.
    if (target < 0 || target > int64_t(UINT32_MAX))
        return STG_E_INVALIDFUNCTION;
    m_position = static_cast<size_t>(target);
    if (newPosition)
        *newPosition = static_cast<uint64_t>(target);
    return S_OK;
}

// ---------------------------------------------------------------- helpers

HRESULT GalleryStreamWrite(GalleryStream& stream, const void* data, uint32_t size)
{
    if (size == 0)
        return S_OK;
    if (!data)
        return E_INVALIDARG;
    HRESULT hr = writeRaw(stream, data, size);
    if (FAILED(hr))
        return hr;
    // Pads to a whole word: size 5 adds 3 zero bytes, size 8 adds none.
    const uint32_t pad = (4 - size % 4) % 4;
    if (pad)
    {
        const uint8_t zeros[4] = {0, 0, 0, 0};
        hr = writeRaw(stream, zeros, pad);
    }
    return hr;
}

HRESULT GalleryStreamDirect::WriteWordThroughStream(GalleryStream& stream, uint32_t value)
{
    uint8_t bytes[4];
    StoreWord(bytes, value);
    return writeRaw(stream, bytes, 4);
}

uint32_t GalleryStreamDirect::TellThroughStream(GalleryStream& stream)
{
    IStream* s = stream;
    uint64_t position = 0;
    // A missing stream or a failed Seek answers position 0.
    if (!s || FAILED(s->Seek(0, STREAM_SEEK_CUR, &position)))
        return 0;
    return static_cast<uint32_t>(position);
}

HRESULT GalleryStreamSeek(GalleryStream& stream, uint32_t position)
{
    IStream* s = stream;
    if (!s)
        return E_POINTER;
    return s->Seek(position, STREAM_SEEK_SET, nullptr);
}

HRESULT GalleryStreamDirect::PatchWordThroughStream(GalleryStream& stream, uint32_t base, uint32_t offset,
                                                    uint32_t value)
{
    // The position is saved so writing continues where it was. A failed seek back is reported only
    // when the write itself succeeded.
    const uint32_t here = GalleryStreamTell(stream);
    HRESULT hr = GalleryStreamSeek(stream, base + offset);
    if (FAILED(hr))
        return hr;
    hr = GalleryStreamWriteWord(stream, value);
    const HRESULT back = GalleryStreamSeek(stream, here);
    return FAILED(hr) ? hr : back;
}

HRESULT GalleryStreamWriteBlock(GalleryStream& stream, uint32_t base, uint32_t offset, const void* data,
                                uint32_t size)
{
    const uint32_t here = GalleryStreamTell(stream);
    // The word at base plus offset receives the position where data will begin.
    const HRESULT hr = GalleryStreamPatchWord(stream, base, offset, here);
    if (FAILED(hr))
        return hr;
    return GalleryStreamWrite(stream, data, size);
}

HRESULT GalleryStreamWriteChars(GalleryStream& stream, const wchar_t* chars, uint32_t count)
{
    GalleryImageStream* image = directImage(stream);
    // The fast path needs the byte count to fit in 32 bits, and it falls back to buffered writes
    // when Reserve fails.
    if (image && uint64_t(count) * 4 <= UINT32_MAX)
    {
        if (uint8_t* at = image->Reserve(count * 4))
        {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            if (sizeof(wchar_t) == 4) // the characters are the image's words already
                std::memcpy(at, chars, size_t(count) * 4);
            else
#endif
                for (uint32_t i = 0; i < count; ++i)
                    StoreWord(at + 4 * i, static_cast<uint32_t>(chars[i]));
            // The characters were written at the reserved place, so the position is advanced past
            // them here.
            image->SetPosition(uint32_t(image->Position() + uint64_t(count) * 4));
            return S_OK;
        }
    }
    // The fallback converts 256 characters at a time into this 1024-byte buffer.
    uint8_t buffer[1024];
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        StoreWord(buffer + used, static_cast<uint32_t>(chars[i]));
        used += 4;
        if (used == sizeof buffer)
        {
            const HRESULT hr = writeRaw(stream, buffer, used);
            if (FAILED(hr))
                return hr;
            used = 0;
        }
    }
    return used ? writeRaw(stream, buffer, used) : S_OK;
}

HRESULT GalleryStreamWriteString(GalleryStream& stream, uint32_t base, uint32_t offset, const wchar_t* text)
{
    // Null text is written like the nil string.
    if (!text)
        text = GalleryNilString;
    const uint32_t here = GalleryStreamTell(stream);
    const HRESULT hr = GalleryStreamPatchWord(stream, base, offset, here);
    if (FAILED(hr))
        return hr;
    if (text[0] == 0) // most optional texts: just the terminator
        return GalleryStreamWriteWord(stream, 0);
    // The terminator is included: "ab" writes 3 words, 12 bytes.
    return GalleryStreamWriteChars(stream, text, static_cast<uint32_t>(wcslen(text)) + 1);
}

HRESULT GalleryStreamCreate(GalleryStream** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    *out = new (std::nothrow) GalleryStream();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT GalleryStreamOpenFile(GalleryStream& stream, const CVeltraFilePath& path, bool forWriting)
{
    stream.Release();
    if (forWriting)
    {
        // Opening for writing creates the folder first. Opening a missing file for reading answers
        // S_FALSE with the stream released.
        if (!path.GetDirectory().Create())
            return E_FAIL;
        stream = OpenWritableFileStream(path);
    }
    else
    {
        if (!path.Exists())
            return S_FALSE;
        stream = OpenReadableFileStream(path);
    }
    return !stream ? E_FAIL : S_OK;
}

uint32_t GalleryStreamGetSize(GalleryStream& stream)
{
    IStream* s = stream;
    STATSTG stat = {};
    if (!s || FAILED(s->Stat(&stat, STATFLAG_NONAME)))
        return 0;
    // The size is truncated to 32 bits, and failures answer 0.
    return static_cast<uint32_t>(stat.cbSize);
}

HRESULT GalleryStreamRead(GalleryStream& stream, void* buffer, uint32_t count, uint32_t* read, bool exact)
{
    if (!read)
        return E_INVALIDARG;
    *read = 0;
    if (count == 0)
        return S_OK;
    IStream* s = stream;
    if (!s || !buffer)
        return E_INVALIDARG;
    ULONG got = 0;
    const HRESULT hr = s->Read(buffer, count, &got);
    *read = got;
    if (FAILED(hr))
        return hr;
    // exact turns a short read into E_FAIL, while *read still gives the bytes that arrived.
    if (exact && got < count)
        return E_FAIL;
    return hr;
}

void GalleryStreamClose(GalleryStream& stream)
{
    stream.Release();
}

void GalleryStreamDestroy(GalleryStream** stream)
{
    if (!stream || !*stream)
        return;
    (*stream)->Release();
    // A stream inside a registered cache block, or a null or nil pointer, is released but not
    // deleted.
    if (!GalleryIsCachedPointer(*stream))
        delete *stream;
    *stream = nullptr;
}
