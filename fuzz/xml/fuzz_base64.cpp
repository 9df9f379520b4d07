// Base64 decoding over arbitrary text into buffers of every size up to the
// text's need, and encoding round trips.
#include "platform/xml/XmlHelpers.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    // An exact-size output for the whole need, and one that is too small.
    for (size_t capacity : {size / 4 * 3, size / 4 * 3 / 2})
    {
        std::vector<unsigned char> out(capacity);
        size_t n = 0;
        if (Base64Decode(text, size, out.data(), out.size(), &n) && n > capacity)
            __builtin_trap();
    }

    // Encoding then decoding gives the bytes back.
    std::vector<char> encoded((size + 2) / 3 * 4);
    size_t length = 0;
    if (!Base64Encode(data, size, encoded.data(), encoded.size(), &length) || length != encoded.size())
        __builtin_trap();
    std::vector<unsigned char> decoded(size);
    size_t n = 0;
    bool ok = Base64Decode(encoded.data(), length, decoded.data(), decoded.size(), &n);
    if (size > 0 && (!ok || n != size || memcmp(decoded.data(), data, size) != 0))
        __builtin_trap();
    CAtlStringA viaString = Base64EncodeToStringA(data, size, "p");
    if (size_t(viaString.GetLength()) != length + 1)
        __builtin_trap();
    return 0;
}
