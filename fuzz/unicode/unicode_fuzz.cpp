// UTF-8 decoding of untrusted bytes: whatever the input, the decoders stop
// at a sequence boundary, what they decoded encodes back to exactly the bytes
// they consumed, and small targets resume where they stopped.
#include "platform/core/AtlString.h"
#include "platform/core/UniChar.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 20)
        return 0;
    const UTF8* end = data + size;

    // Whole input at once.
    std::vector<UTF32> wide(size + 1);
    const UTF8* src = data;
    UTF32* dst = wide.data();
    ConvertUtf8ToUtf32(&src, end, &dst, dst + size, StrictConversion);
    const size_t consumed = static_cast<size_t>(src - data);
    const size_t chars = static_cast<size_t>(dst - wide.data());
    check(consumed <= size && chars <= consumed);

    // Encoding the characters gives back the consumed bytes.
    std::vector<UTF8> bytes(consumed + 1);
    const UTF32* wsrc = wide.data();
    UTF8* bdst = bytes.data();
    check(Utf32ToUtf8(&wsrc, wide.data() + chars, &bdst, bytes.data() + bytes.size(), LenientConversion) ==
          ConversionOK);
    check(static_cast<size_t>(bdst - bytes.data()) == consumed &&
          std::memcmp(bytes.data(), data, consumed) == 0);

    // Through a target of a few characters at a time: the same result.
    const size_t step = data[0] % 4 + 1;
    std::vector<UTF32> pieces(size + 1);
    src = data;
    dst = pieces.data();
    for (;;)
    {
        UTF32* limit =
            dst + step < pieces.data() + pieces.size() ? dst + step : pieces.data() + pieces.size();
        const ConversionResult r = ConvertUtf8ToUtf32(&src, end, &dst, limit, StrictConversion);
        if (r != TargetExhausted)
            break;
    }
    check(static_cast<size_t>(src - data) == consumed && static_cast<size_t>(dst - pieces.data()) == chars);
    check(std::memcmp(pieces.data(), wide.data(), chars * sizeof(UTF32)) == 0);

    // UTF-16 path.
    std::vector<UTF16> utf16(2 * size + 2);
    src = data;
    UTF16* d16 = utf16.data();
    Utf8ToUtf16(&src, end, &d16, d16 + utf16.size(), LenientConversion);
    const UTF16* s16 = utf16.data();
    std::vector<UTF8> back(3 * size + 3);
    UTF8* b8 = back.data();
    Utf16ToUtf8(&s16, d16, &b8, back.data() + back.size(), LenientConversion);

    // The string types.
    const CAtlString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    check(static_cast<size_t>(text.GetLength()) <= size);
    const CAtlStringA narrow(text);
    CAtlString reversed(text);
    reversed.MakeReverse().MakeReverse();
    check(reversed == text);
    return 0;
}
