// The standard reflected CRC-32 (zlib's, PNG's) over memory and over the
// rest of a stream; it guards the binary cache files. The check value of
// "123456789" is 0xCBF43926.
#pragma once

#include "gallery/model/GalleryCacheStream.h"
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>

struct GalleryCrc32
{
    uint32_t value; // the CRC of the bytes folded in so far

    static HRESULT Create(GalleryCrc32** out);
    static void Destroy(GalleryCrc32** crc);
    HRESULT Init();
    void Uninit() {}
    void Cleanup() { Uninit(); }

    void Update(const void* bytes, size_t count);
    uint32_t GetValue() const { return value; }
    // Folds in every byte from the stream's position to its end (4096-byte
    // reads), then seeks back to that position.
    HRESULT UpdateFromStream(GalleryStream& stream);
};
