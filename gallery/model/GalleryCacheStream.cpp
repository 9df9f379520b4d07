#include "gallery/model/GalleryCacheStream.h"

#include "gallery/model/GalleryText.h"

#include <cwchar>
#include <new>

namespace
{
void storeWord(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

HRESULT writeRaw(GalleryStream& stream, const void* data, uint32_t size)
{
    IStream* s = stream;
    if (!s)
        return E_POINTER;
    ULONG written = 0;
    const HRESULT hr = s->Write(data, size, &written);
    if (FAILED(hr))
        return hr;
    return written == size ? S_OK : E_FAIL;
}
} // namespace

HRESULT GalleryStreamWrite(GalleryStream& stream, const void* data, uint32_t size)
{
    if (size == 0)
        return S_OK;
    if (!data)
        return E_INVALIDARG;
    HRESULT hr = writeRaw(stream, data, size);
    if (FAILED(hr))
        return hr;
    const uint32_t pad = (4 - size % 4) % 4;
    if (pad)
    {
        const uint8_t zeros[4] = {0, 0, 0, 0};
        hr = writeRaw(stream, zeros, pad);
    }
    return hr;
}

HRESULT GalleryStreamWriteWord(GalleryStream& stream, uint32_t value)
{
    uint8_t bytes[4];
    storeWord(bytes, value);
    return writeRaw(stream, bytes, 4);
}

uint32_t GalleryStreamTell(GalleryStream& stream)
{
    IStream* s = stream;
    uint64_t position = 0;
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

HRESULT GalleryStreamPatchWord(GalleryStream& stream, uint32_t base, uint32_t offset, uint32_t value)
{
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
    const HRESULT hr = GalleryStreamPatchWord(stream, base, offset, here);
    if (FAILED(hr))
        return hr;
    return GalleryStreamWrite(stream, data, size);
}

HRESULT GalleryStreamWriteChars(GalleryStream& stream, const wchar_t* chars, uint32_t count)
{
    uint8_t buffer[1024];
    uint32_t used = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        storeWord(buffer + used, static_cast<uint32_t>(chars[i]));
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
    if (!text)
        text = GalleryNilString;
    const uint32_t here = GalleryStreamTell(stream);
    const HRESULT hr = GalleryStreamPatchWord(stream, base, offset, here);
    if (FAILED(hr))
        return hr;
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
    if (!GalleryIsCachedPointer(*stream))
        delete *stream;
    *stream = nullptr;
}
