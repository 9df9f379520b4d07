// Test support: binary cache images written through the real cache stream
// functions into a file, returned as bytes.
#pragma once

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "testing/Sandbox.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace galtest
{

using Image = std::vector<uint8_t>;

// A 68-byte header of dots, then what write appends at offset 68.
inline Image BuildImage(const std::function<HRESULT(GalleryStream&)>& write)
{
    vxtest::TempDir dir("galimage");
    const std::string path = dir.file("image.cache");
    {
        GalleryStream stream;
        if (GalleryStreamOpenFile(stream, CVeltraFilePath(CAtlString(path.c_str())), true) != S_OK)
            return {};
        const std::string header(kGalleryCacheHeaderSize, '.');
        if (FAILED(GalleryStreamWrite(stream, header.data(), kGalleryCacheHeaderSize)) ||
            FAILED(write(stream)))
            return {};
    }
    const auto bytes = vxtest::readFile(path);
    return bytes ? Image(bytes->begin(), bytes->end()) : Image();
}

inline uint32_t WordAt(const Image& image, uint32_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, image.data() + offset, 4);
    return v;
}

inline void SetWord(Image& image, uint32_t offset, uint32_t value)
{
    std::memcpy(image.data() + offset, &value, 4);
}

// The words of the image from offset 68 on.
inline std::vector<uint32_t> Words(const Image& image)
{
    std::vector<uint32_t> words;
    for (uint32_t at = kGalleryCacheHeaderSize; at + 4 <= image.size(); at += 4)
        words.push_back(WordAt(image, at));
    return words;
}

} // namespace galtest
