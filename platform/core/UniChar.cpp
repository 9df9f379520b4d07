/*
 * Converts text between UTF-8, UTF-16 and UTF-32, where wchar_t serves as the 32-bit unit, and
 * builds helpers for the rest of the code on top of the converters. Each public converter takes
 * in/out source and target pointers, advances them to where it stopped and returns a
 * ConversionResult, so a caller can tell a full target from bad or truncated input and resume.
 * readUtf8, readUtf16 and writeUtf8 hold the per-sequence rules the loops share. When the target
 * is known to be large enough, unchecked fast loops run first and leave anything unusual to the
 * careful loop. On top sit the prefix codecs, a file name codec that keeps stray bytes as
 * U+DC80..U+DCFF and restores them, malloc-based conversions and thin wide-string wrappers.
 */
#include "platform/core/UniChar.h"
#include "platform/core/AtlAssert.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale>

// Checks a pointer precondition through VX_ATL_ASSERT under this file's fixed tag; CAtoWCA32 and
// WCA32toCA use it.
#define UNICHAR_ASSERT(cond) VX_ATL_ASSERT("Linux/libVeltraAtl/release/UniCharUtils", cond)

namespace
{

// Trailing bytes after each lead byte.
const unsigned char kTrailingBytesForUtf8[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Lead-byte marks for sequences of 1..4 bytes.
const UTF8 kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// High surrogates run D800..DBFF and low ones DC00..DFFF, so the whole surrogate range is
// D800..DFFF; kMaxBmp ends the single-unit range of UTF-16 and kMaxUtf16 is the largest code
// point.
const uint32_t kSurHighStart = 0xD800;
const uint32_t kSurHighEnd = 0xDBFF;
const uint32_t kSurLowStart = 0xDC00;
const uint32_t kSurLowEnd = 0xDFFF;
const uint32_t kMaxBmp = 0xFFFF;
const uint32_t kMaxUtf16 = 0x10FFFF;

// Covers both halves, so a high or a low surrogate alike counts.
inline bool isSurrogate(uint32_t u)
{
    return u >= kSurHighStart && u <= kSurLowEnd;
}

// Bytes of the UTF-8 form; values above 10FFFF are written as U+FFFD.
inline int utf8Bytes(uint32_t& u)
{
    // u is taken by reference because the case above 10FFFF replaces it with U+FFFD, and the
    // caller must then write the new u. Example: 0x7FF gives 2 bytes, 0x800 gives 3, 0x110000
    // becomes FFFD and 3.
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    if (u < 0x10000)
        return 3;
    if (u <= kMaxUtf16)
        return 4;
    u = UNI_REPLACEMENT_CHAR;
    return 3;
}

inline void writeUtf8(UTF8* target, uint32_t u, int bytes)
{
    // Fills continuation bytes from the end, six bits each. (u | 0x80) & 0xBF leaves 0x80 plus the
    // low six bits. Example U+20AC: target[2] gets 0xAC, u becomes 0x82, target[1] gets 0x82, and
    // the two bits left go into the lead byte.
    switch (bytes)
    {
    case 4:
        target[3] = static_cast<UTF8>((u | 0x80) & 0xBF);
        u >>= 6;
        [[fallthrough]];
    case 3:
        target[2] = static_cast<UTF8>((u | 0x80) & 0xBF);
        u >>= 6;
        [[fallthrough]];
    case 2:
        target[1] = static_cast<UTF8>((u | 0x80) & 0xBF);
        u >>= 6;
        [[fallthrough]];
    case 1:
        // After the shifts only the lead byte's payload bits remain in u; the mark for the
        // sequence length is ORed in.
        target[0] = static_cast<UTF8>(u | kFirstByteMark[bytes]);
    }
}

// The reason a sequence that passes sourceEnd cannot be read: the bytes that
// are there start a well-formed sequence (SourceExhausted: more input may
// complete it), or they never could (SourceIllegal: a bad lead byte, a bad
// continuation byte or a second byte outside the lead byte's range).
template <bool ScalarOnly> ConversionResult truncatedUtf8(const UTF8* source, const UTF8* sourceEnd)
{
    const UTF8 b0 = source[0];
    // The caller always has at least one byte left, so b0 is never ASCII here; leads below C2 or
    // above F4 can start no legal sequence of any length.
    if (b0 < 0xC2 || b0 > 0xF4)
        return SourceIllegal;
    // Only the bytes present are checked. A truncated sequence holds at most three, so a fourth
    // byte is never read. Example: E2 82 at the end gives SourceExhausted, while E0 80 gives
    // SourceIllegal.
    if (sourceEnd - source > 1)
    {
        const UTF8 b1 = source[1];
        if ((b1 & 0xC0) != 0x80 || (b0 == 0xE0 && b1 < 0xA0) || (ScalarOnly && b0 == 0xED && b1 > 0x9F) ||
            (b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 > 0x8F))
            return SourceIllegal;
        if (sourceEnd - source > 2 && (source[2] & 0xC0) != 0x80)
            return SourceIllegal;
    }
    return SourceExhausted;
}

// Reads one sequence at *source. Returns ConversionOK with the value and the
// sequence length, or the reason it cannot be read (source untouched): a
// sequence that would pass sourceEnd is SourceExhausted, an ill-formed one
// SourceIllegal (the same rules as IsLegalUtf8, written out per length).
template <bool ScalarOnly = false>
inline ConversionResult readUtf8(const UTF8* source, const UTF8* sourceEnd, uint32_t& value, int& length)
{
    const UTF8 b0 = source[0];
    const int extra = kTrailingBytesForUtf8[b0];
    // The sequence needs extra + 1 bytes, so it would pass sourceEnd when extra is at least what
    // remains. Example: lead F0 with three bytes left gives 3 >= 3.
    if (extra >= sourceEnd - source)
        return truncatedUtf8<ScalarOnly>(source, sourceEnd);
    switch (extra)
    {
    case 0:
        // A byte of 0x80 or more that the table gives no trailing bytes for cannot start a
        // sequence.
        if (b0 >= 0x80)
            return SourceIllegal;
        value = b0;
        length = 1;
        return ConversionOK;
    case 1:
    {
        const UTF8 b1 = source[1];
        // Leads C0 and C1 could only form overlong encodings of ASCII.
        if (b0 < 0xC2 || (b1 & 0xC0) != 0x80)
            return SourceIllegal;
        value = (uint32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
        length = 2;
        return ConversionOK;
    }
    case 2:
    {
        const UTF8 b1 = source[1], b2 = source[2];
        // E0 with a second byte below A0 is overlong. With ScalarOnly, ED with A0..BF encodes a
        // surrogate and is refused; without it, it decodes to a value in D800..DFFF.
        if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || (b0 == 0xE0 && b1 < 0xA0) ||
            (ScalarOnly && b0 == 0xED && b1 > 0x9F))
            return SourceIllegal;
        value = (uint32_t(b0 & 0x0F) << 12) | (uint32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
        length = 3;
        return ConversionOK;
    }
    case 3:
    {
        const UTF8 b1 = source[1], b2 = source[2], b3 = source[3];
        // A lead above F4, F0 with a second byte below 90 (overlong) and F4 with one above 8F
        // (beyond 10FFFF) are refused, so every value read here lies in 10000..10FFFF.
        if (b0 > 0xF4 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || (b3 & 0xC0) != 0x80 ||
            (b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 > 0x8F))
            return SourceIllegal;
        value = (uint32_t(b0 & 0x07) << 18) | (uint32_t(b1 & 0x3F) << 12) | (uint32_t(b2 & 0x3F) << 6) |
                (b3 & 0x3F);
        length = 4;
        return ConversionOK;
    }
    default: // five and six bytes are never legal
        return SourceIllegal;
    }
}

// Reads one UTF-16 character with the pairing rules of both directions.
// Strict mode stops (source untouched) at a lone surrogate (SourceIllegal)
// and at a high surrogate that ends the input (SourceExhausted: its pair
// may follow in more input); lenient mode passes both through.
inline ConversionResult readUtf16(const UTF16*& source, const UTF16* sourceEnd, ConversionFlags flags,
                                  uint32_t& value)
{
    uint32_t ch = *source;
    if (ch >= kSurHighStart && ch <= kSurHighEnd)
    {
        if (source + 1 < sourceEnd)
        {
            const uint32_t ch2 = source[1];
            if (ch2 >= kSurLowStart && ch2 <= kSurLowEnd)
            {
                // Example: D83D followed by DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
                value = ((ch - kSurHighStart) << 10) + (ch2 - kSurLowStart) + 0x10000;
                source += 2;
                return ConversionOK;
            }
            // A high surrogate followed by anything but a low one is refused in strict mode;
            // lenient mode falls through and returns the high surrogate alone.
            if (flags == StrictConversion)
                return SourceIllegal;
        }
        else if (flags == StrictConversion)
        {
            return SourceExhausted;
        }
    }
    else if (flags == StrictConversion && ch >= kSurLowStart && ch <= kSurLowEnd)
    {
        return SourceIllegal;
    }
    // In lenient mode a lone surrogate comes out as its own value and uses one unit.
    value = ch;
    ++source;
    return ConversionOK;
}

// memcpy reads eight bytes at any alignment without breaking aliasing rules. Byte order does not
// matter, because the mask tests the high bit of every byte. The caller must have eight bytes to
// read.
inline bool allAscii8(const UTF8* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return (w & 0x8080808080808080ULL) == 0;
}

} // namespace

// Checks a sequence of exactly length bytes, walking back from the last byte. Each case checks its
// trailing byte and falls through to the shorter ones. Example: F4 90 80 80 fails at the second
// byte, which the F4 branch limits to 80..8F.
bool IsLegalUtf8(const UTF8* source, int length)
{
    UTF8 a;
    const UTF8* srcptr = source + length;
    switch (length)
    {
    // Lengths outside 1..4 are never legal.
    default:
        return false;
    case 4:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 3:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF)
            return false;
        [[fallthrough]];
    case 2:
        // The second byte's lower bound depends on the lead: A0 for E0, 90 for F0, 80..8F for F4.
        // ED gets no upper bound here, so encoded surrogates pass.
        if ((a = (*--srcptr)) > 0xBF)
            return false;
        switch (*source)
        {
        case 0xE0:
            if (a < 0xA0)
                return false;
            break;
        case 0xF0:
            if (a < 0x90)
                return false;
            break;
        case 0xF4:
            if (a < 0x80 || a > 0x8F)
                return false;
            break;
        default:
            if (a < 0x80)
                return false;
        }
        [[fallthrough]];
    case 1:
        // A continuation byte or C0/C1 cannot lead; ASCII passes this check.
        if (*source >= 0x80 && *source < 0xC2)
            return false;
    }
    // Leads above F4 would give values beyond 10FFFF.
    return *source <= 0xF4;
}

bool IsLegalUtf8Sequence(const UTF8* source, const UTF8* sourceEnd)
{
    // *source is read before the range check, so source must lie before sourceEnd.
    const int length = kTrailingBytesForUtf8[*source] + 1;
    if (length > sourceEnd - source)
        return false;
    return IsLegalUtf8(source, length);
}

ConversionResult Utf32ToUtf16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                              UTF16* targetEnd, ConversionFlags flags)
{
    ConversionResult result = ConversionOK;
    const UTF32* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd)
    {
        // Ensures room for at least one unit; a supplementary character checks for its second unit
        // below.
        if (target >= targetEnd)
        {
            result = TargetExhausted;
            break;
        }
        const uint32_t ch = static_cast<uint32_t>(*source++);
        if (ch <= kMaxBmp)
        {
            if (isSurrogate(ch) && flags == StrictConversion)
            {
                // Steps back so *sourceStart points at the refused value and a caller can see
                // which one it was.
                --source;
                result = SourceIllegal;
                break;
            }
            *target++ = static_cast<UTF16>(ch);
        }
        else if (ch > kMaxUtf16)
        {
            if (flags == StrictConversion)
            {
                --source;
                result = SourceIllegal;
                break;
            }
            *target++ = static_cast<UTF16>(UNI_REPLACEMENT_CHAR);
        }
        else
        {
            // A character above FFFF needs two units; source steps back so it is retried whole
            // once more room is given.
            if (target + 1 >= targetEnd)
            {
                --source;
                result = TargetExhausted;
                break;
            }
            // Example: 0x1F600 - 0x10000 = 0xF600, giving 0xD800 + 0x3D = D83D and 0xDC00 + 0x200
            // = DE00.
            const uint32_t v = ch - 0x10000;
            *target++ = static_cast<UTF16>((v >> 10) + kSurHighStart);
            *target++ = static_cast<UTF16>((v & 0x3FF) + kSurLowStart);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

namespace
{
// Reads UTF-16 characters and hands each to put (target, targetEnd, value),
// which writes it and returns true, or returns false when it does not fit.
template <class Dst, class Put>
ConversionResult fromUtf16(const UTF16** sourceStart, const UTF16* sourceEnd, Dst** targetStart,
                           Dst* targetEnd, ConversionFlags flags, Put put)
{
    ConversionResult result = ConversionOK;
    const UTF16* source = *sourceStart;
    Dst* target = *targetStart;
    while (source < sourceEnd)
    {
        // readUtf16 may already have moved past a pair; restoring oldSource when put fails keeps a
        // pair from being half consumed.
        const UTF16* oldSource = source;
        uint32_t ch;
        result = readUtf16(source, sourceEnd, flags, ch);
        if (result != ConversionOK)
            break;
        if (!put(target, targetEnd, ch))
        {
            source = oldSource;
            result = TargetExhausted;
            break;
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}
} // namespace

ConversionResult Utf16ToUtf32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                              UTF32* targetEnd, ConversionFlags flags)
{
    return fromUtf16(sourceStart, sourceEnd, targetStart, targetEnd, flags,
                     [](UTF32*& target, UTF32* end, uint32_t ch)
                     {
                         if (target >= end)
                             return false;
                         *target++ = static_cast<UTF32>(ch);
                         return true;
                     });
}

ConversionResult Utf16ToUtf8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                             UTF8* targetEnd, ConversionFlags flags)
{
    return fromUtf16(sourceStart, sourceEnd, targetStart, targetEnd, flags,
                     [](UTF8*& target, UTF8* end, uint32_t ch)
                     {
                         // Values from UTF-16 never exceed 10FFFF. A lone surrogate passed through
                         // in lenient mode gets three bytes.
                         const int bytes = utf8Bytes(ch);
                         if (bytes > end - target)
                             return false;
                         writeUtf8(target, ch, bytes);
                         target += bytes;
                         return true;
                     });
}

ConversionResult Utf8ToUtf16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                             UTF16* targetEnd, ConversionFlags flags)
{
    ConversionResult result = ConversionOK;
    const UTF8* source = *sourceStart;
    UTF16* target = *targetStart;
    while (source < sourceEnd)
    {
        uint32_t ch;
        int length;
        // readUtf8 here does not take ScalarOnly, so encoded surrogates decode, and strict mode
        // refuses them just below.
        result = readUtf8(source, sourceEnd, ch, length);
        if (result != ConversionOK)
            break;
        if (ch <= kMaxBmp)
        {
            // source has not moved yet, so on every break below it still points at the unconverted
            // sequence.
            if (isSurrogate(ch) && flags == StrictConversion)
            {
                result = SourceIllegal;
                break;
            }
            if (target >= targetEnd)
            {
                result = TargetExhausted;
                break;
            }
            *target++ = static_cast<UTF16>(ch);
        }
        else if (ch > kMaxUtf16)
        {
            if (flags == StrictConversion)
            {
                result = SourceIllegal;
                break;
            }
            if (target >= targetEnd)
            {
                result = TargetExhausted;
                break;
            }
            *target++ = static_cast<UTF16>(UNI_REPLACEMENT_CHAR);
        }
        else
        {
            // Two units are needed; target + 1 >= targetEnd means at most one is left.
            if (target + 1 >= targetEnd)
            {
                result = TargetExhausted;
                break;
            }
            const uint32_t v = ch - 0x10000;
            *target++ = static_cast<UTF16>((v >> 10) + kSurHighStart);
            *target++ = static_cast<UTF16>((v & 0x3FF) + kSurLowStart);
        }
        // The source advances only after the character is written, which keeps the stop position
        // exact on TargetExhausted.
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

namespace
{
// The common case of Utf32ToUtf8: room for four bytes per character, so no
// character can pass the end of the target. Stops at a value from D800 to
// DFFF (and with RefuseAbove at one above 10FFFF) and leaves it to the
// careful loop.
template <bool RefuseAbove> void encodeUtf8Fast(const UTF32*& source, const UTF32* sourceEnd, UTF8*& target)
{
    // Runs without bounds checks on the target; its caller guarantees four bytes of room per
    // source character. Works on copies s and t and publishes them at the end, so the careful loop
    // resumes exactly where this stopped.
    const UTF32* s = source;
    UTF8* t = target;
    for (; s < sourceEnd; ++s)
    {
        // Runs of ASCII four characters at a time.
        while (sourceEnd - s >= 4 && (static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) |
                                      static_cast<uint32_t>(s[2]) | static_cast<uint32_t>(s[3])) < 0x80)
        {
            t[0] = static_cast<UTF8>(s[0]);
            t[1] = static_cast<UTF8>(s[1]);
            t[2] = static_cast<UTF8>(s[2]);
            t[3] = static_cast<UTF8>(s[3]);
            s += 4;
            t += 4;
        }
        if (s == sourceEnd)
            break;
        uint32_t ch = static_cast<uint32_t>(*s);
        if (ch < 0x80)
        {
            *t++ = static_cast<UTF8>(ch);
        }
        else if (ch < 0x800)
        {
            t[0] = static_cast<UTF8>(0xC0 | (ch >> 6));
            t[1] = static_cast<UTF8>(0x80 | (ch & 0x3F));
            t += 2;
        }
        else
        {
            // Stops at a surrogate whatever the flags are, so the careful loop decides to refuse
            // it or write it. Without RefuseAbove, a value above 10FFFF reaches utf8Bytes and is
            // written as U+FFFD.
            if (isSurrogate(ch) || (RefuseAbove && ch > kMaxUtf16))
                break;
            const int bytes = utf8Bytes(ch);
            writeUtf8(t, ch, bytes);
            t += bytes;
        }
    }
    source = s;
    target = t;
}
} // namespace

namespace
{
// Strict mode refuses values from D800 to DFFF; RefuseAbove refuses values
// above 10FFFF, which are written as U+FFFD otherwise.
template <bool RefuseAbove>
ConversionResult utf32ToUtf8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                             UTF8* targetEnd, ConversionFlags flags)
{
    ConversionResult result = ConversionOK;
    const UTF32* source = *sourceStart;
    UTF8* target = *targetStart;
    // The fast path runs only when every remaining character could take four bytes. Example: 10
    // characters with 40 bytes of room qualify; with 39 bytes, 39 / 4 = 9 < 10, and only the
    // careful loop runs.
    if ((targetEnd - target) / 4 >= sourceEnd - source)
        encodeUtf8Fast<RefuseAbove>(source, sourceEnd, target);
    while (source < sourceEnd)
    {
        uint32_t ch = static_cast<uint32_t>(*source);
        if (ch < 0x80)
        {
            if (target >= targetEnd)
            {
                result = TargetExhausted;
                break;
            }
            *target++ = static_cast<UTF8>(ch);
            ++source;
            continue;
        }
        // Each check only where its values lie: two-byte forms need none.
        int bytes = 2;
        // Values 80..7FF hold no surrogate and nothing above 10FFFF, so they keep bytes = 2 and
        // skip the checks.
        if (ch >= 0x800)
        {
            if (ch < 0x10000)
            {
                // Lenient mode writes a surrogate as three bytes.
                if (flags == StrictConversion && isSurrogate(ch))
                {
                    result = SourceIllegal;
                    break;
                }
                bytes = 3;
            }
            else if (ch <= kMaxUtf16)
            {
                bytes = 4;
            }
            else
            {
                // Otherwise the value is written as U+FFFD in three bytes, matching what utf8Bytes
                // counts.
                if (RefuseAbove)
                {
                    result = SourceIllegal;
                    break;
                }
                ch = UNI_REPLACEMENT_CHAR;
                bytes = 3;
            }
        }
        // Checked after the length is known, so a character that does not fit leaves source on it
        // for a retry.
        if (bytes > targetEnd - target)
        {
            result = TargetExhausted;
            break;
        }
        writeUtf8(target, ch, bytes);
        target += bytes;
        ++source;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}
} // namespace

ConversionResult Utf32ToUtf8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                             UTF8* targetEnd, ConversionFlags flags)
{
    // Strict mode refuses both surrogates and values above 10FFFF. Lenient mode writes surrogates
    // as three bytes and values above 10FFFF as U+FFFD.
    if (flags == StrictConversion)
        return utf32ToUtf8<true>(sourceStart, sourceEnd, targetStart, targetEnd, flags);
    return utf32ToUtf8<false>(sourceStart, sourceEnd, targetStart, targetEnd, flags);
}

ConversionResult Utf32ToUtf8Text(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                 UTF8* targetEnd)
{
    // Refuses surrogates but writes values above 10FFFF as U+FFFD, so for any text CountUtf8Bytes
    // accepts, the bytes written match its count.
    return utf32ToUtf8<false>(sourceStart, sourceEnd, targetStart, targetEnd, StrictConversion);
}

namespace
{
// The common case of Utf8ToUtf32: room for one character per source byte
// and at least four bytes left, so no sequence can pass either end. Stops
// at anything unusual (an ill-formed sequence, a five- or six-byte lead)
// and leaves it to the careful loop.
template <bool ScalarOnly = false>
void decodeUtf8Fast(const UTF8*& source, const UTF8* sourceEnd, UTF32*& target)
{
    const UTF8* s = source;
    UTF32* t = target;
    // With eight bytes left, even a four-byte sequence or an eight-byte ASCII run cannot read past
    // sourceEnd. The last seven bytes or fewer go to the careful loop.
    while (sourceEnd - s >= 8)
    {
        const UTF8 b0 = s[0];
        if (b0 < 0x80)
        {
            // When the eight-byte test fails, only the one ASCII byte is taken, and the next byte
            // is examined on its own.
            if (allAscii8(s))
            {
                for (int i = 0; i < 8; ++i)
                    t[i] = s[i];
                s += 8;
                t += 8;
                continue;
            }
            *t++ = b0;
            ++s;
            continue;
        }
        const UTF8 b1 = s[1];
        if (b0 < 0xE0)
        {
            // Breaking leaves s on the sequence, and readUtf8 in the careful loop reports or
            // decodes it.
            if (b0 < 0xC2 || (b1 & 0xC0) != 0x80)
                break;
            *t++ = static_cast<UTF32>((uint32_t(b0 & 0x1F) << 6) | (b1 & 0x3F));
            s += 2;
            continue;
        }
        const UTF8 b2 = s[2];
        if (b0 < 0xF0)
        {
            if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || (b0 == 0xE0 && b1 < 0xA0) ||
                (ScalarOnly && b0 == 0xED && b1 > 0x9F))
                break;
            *t++ = static_cast<UTF32>((uint32_t(b0 & 0x0F) << 12) | (uint32_t(b1 & 0x3F) << 6) | (b2 & 0x3F));
            s += 3;
            continue;
        }
        const UTF8 b3 = s[3];
        // A lead above F4 breaks here, including the five- and six-byte leads.
        if (b0 > 0xF4 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80 || (b3 & 0xC0) != 0x80 ||
            (b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 > 0x8F))
            break;
        *t++ = static_cast<UTF32>((uint32_t(b0 & 0x07) << 18) | (uint32_t(b1 & 0x3F) << 12) |
                                  (uint32_t(b2 & 0x3F) << 6) | (b3 & 0x3F));
        s += 4;
    }
    source = s;
    target = t;
}
} // namespace

namespace
{
template <bool ScalarOnly>
ConversionResult utf8ToUtf32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                             UTF32* targetEnd)
{
    ConversionResult result = ConversionOK;
    const UTF8* source = *sourceStart;
    UTF32* target = *targetStart;
    // Every character takes at least one byte, so room for one character per source byte means the
    // fast loop cannot overrun the target.
    if (targetEnd - target >= sourceEnd - source)
        decodeUtf8Fast<ScalarOnly>(source, sourceEnd, target);
    while (source < sourceEnd)
    {
        uint32_t ch;
        int length;
        // Returns SourceExhausted or SourceIllegal with source still on the sequence, which
        // DecodeFileName relies on to find the stray byte.
        result = readUtf8<ScalarOnly>(source, sourceEnd, ch, length);
        if (result != ConversionOK)
            break;
        if (target >= targetEnd)
        {
            result = TargetExhausted;
            break;
        }
        // Legal sequences decode to at most 0x10FFFF.
        *target++ = static_cast<UTF32>(ch);
        source += length;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}
} // namespace

ConversionResult Utf8ToUtf32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                             UTF32* targetEnd, ConversionFlags)
{
    // The flags are not consulted. Encoded surrogates decode to D800..DFFF, and no value above
    // 10FFFF can come out.
    return utf8ToUtf32<false>(sourceStart, sourceEnd, targetStart, targetEnd);
}

// out must hold length characters. Decoding stops at the first ill-formed or truncated sequence
// and returns the count written so far; complete tells whether all input was used. Example:
// "a\xFFb" gives 1 with complete false.
size_t DecodeUtf8Prefix(const char* text, size_t length, wchar_t* out, bool* complete)
{
    const UTF8* source = reinterpret_cast<const UTF8*>(text);
    UTF32* target = out;
    // Unlike Utf8ToUtf32, the three-byte forms of D800..DFFF are refused.
    const ConversionResult result = utf8ToUtf32<true>(&source, source + length, &target, out + length);
    if (complete)
        *complete = result == ConversionOK;
    return static_cast<size_t>(target - out);
}

// out must hold 4 * length bytes. Encoding stops at the first surrogate or value above 10FFFF and
// returns the bytes written, with complete false.
size_t EncodeUtf8Prefix(const wchar_t* text, size_t length, char* out, bool* complete)
{
    const UTF32* source = text;
    UTF8* target = reinterpret_cast<UTF8*>(out);
    // Unlike Utf32ToUtf8, values above 10FFFF are refused.
    const ConversionResult result =
        utf32ToUtf8<true>(&source, text + length, &target, target + 4 * length, StrictConversion);
    if (complete)
        *complete = result == ConversionOK;
    return static_cast<size_t>(target - reinterpret_cast<UTF8*>(out));
}

// out must hold length characters; one byte never yields more than one character. Encoded
// surrogates are refused, so U+DC80..U+DCFF only ever come from stray bytes. Example: 61 FF 62
// gives 'a', U+DCFF, 'b'.
size_t DecodeFileName(const char* bytes, size_t length, wchar_t* out)
{
    const UTF8* source = reinterpret_cast<const UTF8*>(bytes);
    const UTF8* const end = source + length;
    UTF32* target = out;
    for (;;)
    {
        // A failed step leaves source on a sequence whose lead is 0x80 or more, because ASCII
        // always decodes; the kept value therefore lies in DC80..DCFF. A truncated sequence at the
        // end is kept byte by byte the same way.
        if (utf8ToUtf32<true>(&source, end, &target, out + length) == ConversionOK || source >= end)
            break;
        // A byte that starts no well-formed sequence: kept as U+DC00 + byte.
        *target++ = static_cast<UTF32>(0xDC00 + *source++);
    }
    return static_cast<size_t>(target - out);
}

// The inverse of DecodeFileName. out must hold 4 * length bytes, and U+DC80..U+DCFF go back to
// their single bytes. Any other surrogate, or a value above 10FFFF, makes the result size_t(-1).
size_t EncodeFileName(const wchar_t* text, size_t length, char* out)
{
    const UTF32* source = text;
    const UTF32* const end = text + length;
    UTF8* target = reinterpret_cast<UTF8*>(out);
    UTF8* const targetEnd = target + 4 * length;
    for (;;)
    {
        if (utf32ToUtf8<true>(&source, end, &target, targetEnd, StrictConversion) == ConversionOK ||
            source >= end)
            break;
        const uint32_t ch = static_cast<uint32_t>(*source++);
        // Only values DecodeFileName can produce are turned back into bytes.
        if (ch < 0xDC80 || ch > 0xDCFF)
            return static_cast<size_t>(-1);
        *target++ = static_cast<UTF8>(ch - 0xDC00);
    }
    return static_cast<size_t>(target - reinterpret_cast<UTF8*>(out));
}

// Converts n bytes of UTF-8 into at most n characters and returns how many were written. A bad
// sequence silently ends the output there; n below 1 writes nothing.
int CAtoWCA32(const char* ca, wchar_t* wca, int n)
{
    UNICHAR_ASSERT(ca != __null);
    UNICHAR_ASSERT(wca != __null);
    if (n < 1)
        return 0;
    const UTF8* source = reinterpret_cast<const UTF8*>(ca);
    UTF32* target = wca;
    Utf8ToUtf32(&source, source + n, &target, wca + n, StrictConversion);
    return static_cast<int>(target - wca);
}

// n is the byte room of ca. The source range includes wca's terminator, so the terminator is
// written whenever the whole text fits in n bytes.
void WCA32toCA(const wchar_t* wca, char* ca, int n)
{
    UNICHAR_ASSERT(ca != __null);
    UNICHAR_ASSERT(wca != __null);
    if (n < 1)
        return;
    const UTF32* source = wca;
    UTF8* target = reinterpret_cast<UTF8*>(ca);
    Utf32ToUtf8Text(&source, wca + std::wcslen(wca) + 1, &target, target + n);
}

// Returns the UTF-8 size of [begin, end), or -1 when the range holds a surrogate. Values above
// 10FFFF count 3 bytes, for U+FFFD. The sum is kept in 64 bits so it cannot overflow before the
// limit check.
int CountUtf8Bytes(const wchar_t* begin, const wchar_t* end)
{
    int64_t total = 0;
    for (const wchar_t* p = begin; p < end; ++p)
    {
        uint32_t u = static_cast<uint32_t>(*p);
        if (isSurrogate(u))
            return -1;
        total += utf8Bytes(u);
    }
    // A text whose UTF-8 form would not fit a string block cannot be encoded.
    return total > INT_MAX - 16 ? -1 : static_cast<int>(total);
}

// A null text counts as empty, giving 0.
int GetUtf8Length(const wchar_t* text)
{
    if (!text)
        return 0;
    return CountUtf8Bytes(text, text + std::wcslen(text));
}

// Returns a malloc'd UTF-8 copy, or nullptr when allocation fails. Release it with free.
char* WideToUtf8Alloc(const wchar_t* text)
{
    const int count = GetUtf8Length(text);
    // Covers an empty or null text and a count of -1 (a surrogate, or a text too long); each gives
    // a one-byte empty string.
    if (count <= 0)
    {
        char* empty = static_cast<char*>(std::malloc(1));
        if (empty)
            empty[0] = 0;
        return empty;
    }
    // With exactly count bytes of room, WCA32toCA writes no terminator, so the next step sets it.
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(count) + 1));
    if (!buffer)
        return nullptr;
    WCA32toCA(text, buffer, count);
    buffer[count] = 0;
    return buffer;
}

// One byte yields at most one character, so n + 1 characters hold the result and its terminator. A
// null src or negative n gives an empty string; decoding stops silently at the first bad sequence.
wchar_t* Utf8ToWideAllocN(const char* src, int n)
{
    if (!src || n < 0)
        n = 0;
    wchar_t* buffer = static_cast<wchar_t*>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(wchar_t)));
    if (!buffer)
        return nullptr;
    const int written = n > 0 ? CAtoWCA32(src, buffer, n) : 0;
    buffer[written] = 0;
    return buffer;
}

wchar_t* Utf8ToWideAllocZ(const char* src)
{
    const size_t length = src ? std::strlen(src) : 0;
    // Clamps to INT_MAX - 1 so the length fits the int parameter; longer texts are decoded only up
    // to that many bytes.
    return Utf8ToWideAllocN(src, length > static_cast<size_t>(INT_MAX - 1) ? INT_MAX - 1
                                                                           : static_cast<int>(length));
}

wchar_t* Utf8ToWideAlloc(const char* text)
{
    return Utf8ToWideAllocZ(text);
}

wchar_t* Utf8ToWideInto(wchar_t* dest, const char* src, int n)
{
    // Zeroed first so that with n below 1 dest reads as an empty string.
    dest[0] = 0;
    CAtoWCA32(src, dest, n);
    return dest;
}

char* WideToUtf8Into(char* dest, const wchar_t* src, int n)
{
    // Zeroed first so that with n below 1 dest reads as empty; otherwise WCA32toCA writes the
    // terminator when the text fits n bytes.
    dest[0] = 0;
    WCA32toCA(src, dest, n);
    return dest;
}

// Copies src without its terminator; dest keeps whatever follows the copied characters.
wchar_t* CopyTextNoTerminator(wchar_t* dest, const wchar_t* src)
{
    std::wmemcpy(dest, src, std::wcslen(src));
    return dest;
}

// Writes text just past list's terminator, for lists of strings separated by nulls, and returns
// where it begins. Text's own terminator is not copied.
wchar_t* AppendAfterTerminator(wchar_t* list, const wchar_t* text)
{
    wchar_t* position = list + std::wcslen(list) + 1;
    std::wmemcpy(position, text, std::wcslen(text));
    return position;
}

wchar_t* lstrcpy(wchar_t* dest, const wchar_t* src)
{
    return std::wcscpy(dest, src);
}

wchar_t* lstrcpyn(wchar_t* dest, const wchar_t* src, int n)
{
    // n below 1 copies nothing. As wcsncpy does, dest is padded with zeros up to n, and gets no
    // terminator when src has n or more characters.
    return std::wcsncpy(dest, src, n > 0 ? static_cast<size_t>(n) : 0);
}

int lstrlen(const wchar_t* text)
{
    return static_cast<int>(std::wcslen(text));
}

int lstrlenW(const wchar_t* text)
{
    return static_cast<int>(std::wcslen(text));
}

wchar_t* lstrcat(wchar_t* dest, const wchar_t* src)
{
    return std::wcscat(dest, src);
}

// A null a sorts after a non-null b and two nulls are equal. Characters are lowered through the
// global locale's ctype facet, and the result is the difference of the first lowered pair that
// differs. Example: "ABC" against "abd" gives 'c' - 'd' = -1.
int _wcsicmp(const wchar_t* a, const wchar_t* b)
{
    if (!a)
        return b ? 1 : 0;
    if (!b)
        return -1;
    const auto& facet = std::use_facet<std::ctype<wchar_t>>(std::locale());
    for (;; ++a, ++b)
    {
        const wchar_t la = facet.tolower(*a);
        const wchar_t lb = facet.tolower(*b);
        // Stops at a's terminator, or where b ends first, because the lowered pair then differs.
        if (la != lb || *a == 0)
            return static_cast<int>(la) - static_cast<int>(lb);
    }
}

// Keeps the low eight bits of each of n characters and adds no terminator. Example: U+00E9 becomes
// byte E9 and U+20AC becomes AC.
void NarrowLow8BitsInto(char* dest, const wchar_t* src, int n)
{
    for (int i = 0; i < n; ++i)
        dest[i] = static_cast<char>(src[i]);
}
