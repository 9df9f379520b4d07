/*
 * Creates and frees CRC records through the gallery record helpers and folds bytes into a running
 * CRC-32 with libdeflate. Init resets the value to 0, libdeflate's start value, and each Update
 * passes the previous result on, so input split across calls gives the same CRC.
 */
#include "gallery/model/GalleryCrc32.h"

#include "gallery/model/GalleryRecord.h"

#include <libdeflate.h>

#include <new>
#include <vector>

HRESULT GalleryCrc32::Create(GalleryCrc32** out)
{
    return GalleryCreateRecord(out);
}

void GalleryCrc32::Destroy(GalleryCrc32** crc)
{
    GalleryDestroyRecord(crc);
}

HRESULT GalleryCrc32::Init()
{
    value = 0;
    return S_OK;
}

void GalleryCrc32::Update(const void* bytes, size_t count)
{
    if (count > 0)
        value = libdeflate_crc32(value, bytes, count);
}

HRESULT GalleryCrc32::UpdateFromStream(GalleryStream& stream)
{
    const uint32_t start = GalleryStreamTell(stream);
    std::vector<unsigned char> buffer;
    try
    {
        buffer.resize(4096);
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    for (;;)
    {
        uint32_t read = 0;
        hr = GalleryStreamRead(stream, buffer.data(), 4096, &read, false);
        // A read failure or a zero-byte read, the end of the stream, stops the loop.
        if (FAILED(hr) || read == 0)
            break;
        Update(buffer.data(), read);
    }
    // Seeks back even after a failed read; a read error outranks a seek error.
    const HRESULT back = GalleryStreamSeek(stream, start);
    return FAILED(hr) ? hr : back;
}
