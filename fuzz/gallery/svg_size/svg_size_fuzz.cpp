// The first bytes of a package's page0.svg: the attribute scan stays inside
// the text and answers an offset just past a '"' (at most the terminator's:
// a quote at offset 999 gives 1000).
#include "gallery/view/PagePreview.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t length = size < 1000 ? size : 1000;
    std::vector<char> text(data, data + length);
    text.push_back('\0');
    const size_t real = std::strlen(text.data());
    for (const char* name : {"width", "height"})
    {
        const unsigned at = FindSvgAttributeValue(text.data(), 0, name);
        if (at != 0 && (at > real || text[at - 1] != '"'))
            std::abort();
    }
    return 0;
}
