// Metadata bytes of a dropped package: the kind is one of the nine, and the
// byte search never reads past the real length (the input is copied into a
// buffer of exactly that size).
#include "gallery/view/PackageItemKind.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<unsigned char> bytes(data, data + size);
    const int kind = ReadItemKindFromMetadata(bytes.data(), bytes.size());
    if (kind < 0 || kind > 8)
        std::abort();
    // The first bytes (up to a zero or 16 bytes) as a pattern searched in the rest.
    char pattern[17] = {};
    size_t n = 0;
    while (n < size && n < 16 && data[n])
        pattern[n] = static_cast<char>(data[n]), ++n;
    size_t offset = n < size ? n : 0;
    if (FindBytes(bytes.data(), &offset, bytes.size(), pattern) &&
        (offset > bytes.size() || std::memcmp(bytes.data() + offset - n, pattern, n) != 0))
        std::abort();
    return 0;
}
