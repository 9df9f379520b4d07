// Decoding of a text slice: entities, character references, comments, CDATA
// and UTF-8, over arbitrary bytes.
#include "platform/xml/SaxParser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFFFu)
        return 0;
    VeltraSaxString s(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    CAtlString wide = s.Decode();
    CAtlStringA narrow = s.DecodeA();
    // Decoding never makes a text longer than its bytes.
    if (unsigned(wide.GetLength()) > size || unsigned(narrow.GetLength()) > size)
        __builtin_trap();
    return 0;
}
