// Fuzz target for the SWF header reader: the input is a movie file read
// through a memory source; a filled header keeps the input's own first bytes
// and reads the same the second time.
#include "pages/rich/SwfHeader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSwfMemorySource source(data, size);
    SwfHeaderBuffer first;
    const bool ok = ReadSwfHeader(source, first);
    if (!ok)
        return 0;
    const size_t own = size >= 3 && memcmp(data, "CWS", 3) == 0 ? 8 : kSwfHeaderSize;
    if (memcmp(first, data, own < size ? own : size) != 0)
        abort();
    CSwfMemorySource again(data, size);
    SwfHeaderBuffer second;
    if (!ReadSwfHeader(again, second) || memcmp(first, second, kSwfHeaderSize) != 0)
        abort();
    const CSize frame = GetSwfFrameSize(first);
    if (frame.cx < 0 || frame.cy < 0 || GetSwfBackgroundColor(first) > 0xFFFFFF)
        abort();
    return 0;
}
