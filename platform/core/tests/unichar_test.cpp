// Unicode conversions between UTF-8, UTF-16 and UTF-32.
#include "platform/core/AtlString.h"
#include "platform/core/UniChar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// A UTF-8 byte never yields more than one wide character, so bytes.size()+1 is enough room. The
// returned count trims the string to what was written.
std::wstring decode(const std::string& bytes)
{
    std::vector<wchar_t> out(bytes.size() + 1);
    const int n = CAtoWCA32(bytes.data(), out.data(), static_cast<int>(bytes.size()));
    return std::wstring(out.data(), static_cast<size_t>(n));
}

TEST(UniChar, DecodeUtf8)
{
    // Decoding stops at the first invalid sequence and drops everything after it. "a\xc0\x80b"
    // gives only "a", with no replacement character.
    struct Case
    {
        std::string bytes;
        std::wstring expected;
    } cases[] = {
        {"caf\xc3\xa9", L"caf\u00e9"},
        {"ab\xc3", L"ab"}, // incomplete at the end
        {std::string("a\xc0\x80"
                     "b"),
         L"a"},                                                          // C0 is never a lead
        {"\xed\xa0\x80", std::wstring(1, static_cast<wchar_t>(0xD800))}, // encoded surrogate passes
        {"\xf0\x9f\x98\x80x", L"\U0001F600x"},                           // four bytes
        {"\xf4\x8f\xbf\xbf", L"\U0010FFFF"},
        {"\xf4\x90\x80\x80", L""},     // above U+10FFFF
        {"\xe0\x80\xaf", L""},         // overlong
        {"\xf4\x7f\x80\x80", L""},     // F4 needs 80..8F next
        {"\xf8\x88\x80\x80\x80", L""}, // five bytes
        {"abcdefghijklmnop\xc3\xa9qrstuvwxyz0123456789", L"abcdefghijklmnop\u00e9qrstuvwxyz0123456789"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes), c.expected) << c.bytes;
    wchar_t out[4];
    // A length of zero decodes nothing, even though the text is non-empty.
    EXPECT_EQ(CAtoWCA32("abc", out, 0), 0);
}

TEST(UniChar, CountAndEncode)
{
    // 0x1F600 is stored as a single wchar_t, so each element is one code point. The UTF-8 sizes
    // 1+2+3+4 add up to 10.
    const wchar_t text[] = {L'A', 0xE9, 0x20AC, 0x1F600, 0};
    EXPECT_EQ(CountUtf8Bytes(text, text + 4), 10);
    EXPECT_EQ(GetUtf8Length(text), 10);
    EXPECT_EQ(GetUtf8Length(nullptr), 0);
    const wchar_t surrogate[] = {L'a', 0xD800, 0};
    // A lone surrogate makes the whole length -1 rather than being skipped.
    EXPECT_EQ(GetUtf8Length(surrogate), -1);
    const wchar_t signExtended[] = {static_cast<wchar_t>(-23), 0};
    EXPECT_EQ(GetUtf8Length(signExtended), 3);

    // Filling with 'x' shows exactly which bytes were written. With a size of 10 all ten bytes fit
    // and no terminator is added, so byte 10 stays 'x'. With 11 a terminator follows.
    char buffer[16];
    memset(buffer, 'x', sizeof buffer);
    WCA32toCA(text, buffer, 10);
    EXPECT_EQ(std::string(buffer, 11), std::string("A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"
                                                   "x"));
    WCA32toCA(text, buffer, 11);
    EXPECT_EQ(buffer[10], 0);
    memset(buffer, 'x', sizeof buffer);
    // Only whole characters are written: "A" plus "é" is 3 bytes, and the euro sign would need 3
    // more, so byte 3 stays 'x'.
    WCA32toCA(text, buffer, 4); // the euro sign does not fit
    EXPECT_EQ(std::string(buffer, 4), std::string("A\xc3\xa9x"));

    // The result is released with free. A surrogate in the input yields an empty string, not null.
    char* alloc = WideToUtf8Alloc(text);
    EXPECT_STREQ(alloc, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    free(alloc);
    alloc = WideToUtf8Alloc(surrogate);
    EXPECT_STREQ(alloc, "");
    free(alloc);
    // Conversion stops at the invalid 0xFF byte and keeps what came before it.
    wchar_t* wide = Utf8ToWideAlloc("x\xf0\x9f\x98\x80y\xff");
    EXPECT_STREQ(wide, L"x\U0001F600y");
    free(wide);
    // Only the first 2 bytes are read, whatever follows them.
    wide = Utf8ToWideAllocN("abc", 2);
    EXPECT_STREQ(wide, L"ab");
    free(wide);
}

TEST(UniChar, Utf32AndUtf16)
{
    // 0x1F600 needs two UTF-16 units. With room for one, the call reports TargetExhausted and
    // moves neither pointer.
    const UTF32 emoji[] = {0x1F600};
    UTF16 one[1];
    const UTF32* src = emoji;
    UTF16* dst = one;
    EXPECT_EQ(Utf32ToUtf16(&src, emoji + 1, &dst, one + 1, StrictConversion), TargetExhausted);
    EXPECT_EQ(src, emoji);
    EXPECT_EQ(dst, one);

    UTF16 two[2];
    src = emoji;
    dst = two;
    // 0x1F600 - 0x10000 = 0xF600. The high unit is 0xD800 + (0xF600 >> 10) = 0xD83D, and the low
    // unit is 0xDC00 + (0xF600 & 0x3FF) = 0xDE00.
    EXPECT_EQ(Utf32ToUtf16(&src, emoji + 1, &dst, two + 2, StrictConversion), ConversionOK);
    EXPECT_EQ(two[0], 0xD83D);
    EXPECT_EQ(two[1], 0xDE00);

    // In lenient mode a lone high surrogate is copied through as its own value. Strict mode
    // refuses it without advancing the source.
    const UTF16 lone[] = {0xD800, 0x0041};
    UTF32 out[4];
    const UTF16* s16 = lone;
    UTF32* d32 = out;
    EXPECT_EQ(Utf16ToUtf32(&s16, lone + 2, &d32, out + 4, LenientConversion), ConversionOK);
    EXPECT_EQ(d32 - out, 2);
    EXPECT_EQ(out[0], 0xD800);
    EXPECT_EQ(out[1], 0x41);
    s16 = lone;
    d32 = out;
    EXPECT_EQ(Utf16ToUtf32(&s16, lone + 2, &d32, out + 4, StrictConversion), SourceIllegal);
    EXPECT_EQ(s16, lone);

    const UTF16 pair[] = {0xD83D, 0xDE00, 0x00E9};
    s16 = pair;
    d32 = out;
    EXPECT_EQ(Utf16ToUtf32(&s16, pair + 3, &d32, out + 4, StrictConversion), ConversionOK);
    EXPECT_EQ(out[0], 0x1F600);
    UTF8 bytes[8];
    s16 = pair;
    UTF8* d8 = bytes;
    // The rejoined pair takes 4 bytes and "é" takes 2, giving 6.
    EXPECT_EQ(Utf16ToUtf8(&s16, pair + 3, &d8, bytes + 8, StrictConversion), ConversionOK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), d8 - bytes), "\xf0\x9f\x98\x80\xc3\xa9");

    const UTF8* s8 = bytes;
    UTF16 back[4];
    UTF16* d16 = back;
    EXPECT_EQ(Utf8ToUtf16(&s8, bytes + 6, &d16, back + 4, StrictConversion), ConversionOK);
    // Going back gives the surrogate pair plus "é": 3 units.
    EXPECT_EQ(d16 - back, 3);
    EXPECT_EQ(back[0], 0xD83D);

    // Lenient mode writes values above 10FFFF as U+FFFD (strict mode refuses
    // them: see StrictModeRefusesWithTheRightCode).
    const UTF32 big[] = {0x110000};
    const UTF32* s32 = big;
    d8 = bytes;
    EXPECT_EQ(Utf32ToUtf8(&s32, big + 1, &d8, bytes + 8, LenientConversion), ConversionOK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), d8 - bytes), "\xef\xbf\xbd");
    const UTF32 huge[] = {0x200000, static_cast<UTF32>(0xD800)};
    s32 = huge;
    d8 = bytes;
    // The text variant replaces 0x200000 with U+FFFD and moves past it. It then stops at the
    // surrogate with SourceIllegal, leaving the source pointer on it.
    EXPECT_EQ(Utf32ToUtf8Text(&s32, huge + 2, &d8, bytes + 8), SourceIllegal);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), d8 - bytes), "\xef\xbf\xbd");
    EXPECT_EQ(s32, huge + 1);
}

// Each strict conversion stops before the offending unit with the code that
// says why: SourceExhausted only where more input could complete it.
TEST(UniChar, StrictModeRefusesWithTheRightCode)
{
    // consumed counts the input units before the offending sequence, where strict decoding is
    // expected to stop.
    struct From8
    {
        const char* what;
        std::string bytes;
        ConversionResult result;
        size_t consumed;
    };
    const From8 from8[] = {
        {"cut two-byte sequence", "a\xc3", SourceExhausted, 1},
        {"cut four-byte sequence", "a\xf0\x9f\x98", SourceExhausted, 1},
        {"C0 lead at the end", "a\xc0", SourceIllegal, 1},
        {"C1 lead at the end", "ab\xc1", SourceIllegal, 2},
        {"F5 lead at the end", "a\xf5\x80", SourceIllegal, 1},
        {"F8 five-byte lead at the end", "a\xf8\x88\x80", SourceIllegal, 1},
        {"FC six-byte lead at the end", "a\xfc", SourceIllegal, 1},
        {"FF at the end", "a\xff", SourceIllegal, 1},
        {"bad continuation in a cut sequence", "a\xe2\x41", SourceIllegal, 1},
        {"bad third byte in a cut sequence", "a\xf0\x9f\x41", SourceIllegal, 1},
        {"overlong E0 start at the end", "a\xe0\x80", SourceIllegal, 1},
        {"F4 above 10FFFF at the end", "a\xf4\x90", SourceIllegal, 1},
        {"stray continuation byte",
         "a\x80"
         "b",
         SourceIllegal, 1},
    };
    // Both the UTF-32 and UTF-16 targets must agree on the result code and on where they stopped.
    for (const From8& c : from8)
    {
        const UTF8* begin = reinterpret_cast<const UTF8*>(c.bytes.data());
        UTF32 out32[8];
        const UTF8* s = begin;
        UTF32* t = out32;
        EXPECT_EQ(Utf8ToUtf32(&s, begin + c.bytes.size(), &t, out32 + 8, StrictConversion), c.result)
            << c.what;
        EXPECT_EQ(static_cast<size_t>(s - begin), c.consumed) << c.what;
        UTF16 out16[8];
        UTF16* t16 = out16;
        s = begin;
        EXPECT_EQ(Utf8ToUtf16(&s, begin + c.bytes.size(), &t16, out16 + 8, StrictConversion), c.result)
            << c.what;
        EXPECT_EQ(static_cast<size_t>(s - begin), c.consumed) << c.what;
    }

    struct From16
    {
        const char* what;
        std::vector<UTF16> units;
        ConversionResult result;
        size_t consumed;
    };
    const From16 from16[] = {
        {"high surrogate at the end", {0x41, 0xD800}, SourceExhausted, 1},
        {"high surrogate then a letter", {0x41, 0xDBFF, 0x42}, SourceIllegal, 1},
        {"low surrogate alone", {0x41, 0xDC00, 0x42}, SourceIllegal, 1},
        {"pair", {0xD83D, 0xDE00}, ConversionOK, 2},
    };
    for (const From16& c : from16)
    {
        UTF32 out32[8];
        const UTF16* s = c.units.data();
        UTF32* t = out32;
        EXPECT_EQ(Utf16ToUtf32(&s, c.units.data() + c.units.size(), &t, out32 + 8, StrictConversion),
                  c.result)
            << c.what;
        EXPECT_EQ(static_cast<size_t>(s - c.units.data()), c.consumed) << c.what;
        UTF8 out8[16];
        UTF8* t8 = out8;
        s = c.units.data();
        EXPECT_EQ(Utf16ToUtf8(&s, c.units.data() + c.units.size(), &t8, out8 + 16, StrictConversion),
                  c.result)
            << c.what;
        EXPECT_EQ(static_cast<size_t>(s - c.units.data()), c.consumed) << c.what;
    }
    // Lenient mode keeps passing a lone high surrogate at the end through.
    const UTF16 tail[] = {0x41, 0xD800};
    const UTF16* s16 = tail;
    UTF32 out32[4];
    UTF32* t32 = out32;
    // Two units come out: "A" and the surrogate's own value.
    EXPECT_EQ(Utf16ToUtf32(&s16, tail + 2, &t32, out32 + 4, LenientConversion), ConversionOK);
    EXPECT_EQ(t32 - out32, 2);

    struct From32
    {
        const char* what;
        UTF32 value;
        ConversionResult result;
    };
    const From32 from32[] = {
        {"10FFFF", 0x10FFFF, ConversionOK},
        {"110000", 0x110000, SourceIllegal},
        {"1FFFFF", 0x1FFFFF, SourceIllegal},
        {"200000", 0x200000, SourceIllegal},
        {"sign-extended", static_cast<UTF32>(-23), SourceIllegal},
        {"surrogate", 0xDFFF, SourceIllegal},
    };
    for (const From32& c : from32)
    {
        // Both the careful loop (tight target) and the fast path (roomy one).
        for (size_t room : {size_t(8), size_t(64)})
        {
            const UTF32 text[] = {L'a', c.value, L'b'};
            UTF8 out8[64];
            const UTF32* s = text;
            UTF8* t = out8;
            EXPECT_EQ(Utf32ToUtf8(&s, text + 3, &t, out8 + room, StrictConversion), c.result) << c.what;
            // On a refused value the source stops on it, at index 1, after "a" is written.
            EXPECT_EQ(s - text, c.result == ConversionOK ? 3 : 1) << c.what;
            // What is written is always readable by our own strict decoder.
            const UTF8* back = out8;
            UTF32 decoded[8];
            UTF32* d = decoded;
            EXPECT_EQ(Utf8ToUtf32(&back, t, &d, decoded + 8, StrictConversion), ConversionOK) << c.what;
        }
        const UTF32 one[] = {c.value};
        const UTF32* s = one;
        UTF16 out16[4];
        UTF16* t16 = out16;
        EXPECT_EQ(Utf32ToUtf16(&s, one + 1, &t16, out16 + 4, StrictConversion), c.result) << c.what;
        // Converting one value to UTF-16 either takes it whole or moves nothing.
        EXPECT_EQ(s - one, c.result == ConversionOK ? 1 : 0) << c.what;
    }
}

// File names survive the trip bytes -> wide -> bytes whatever their bytes.
TEST(UniChar, FileNamesRoundTripLosslessly)
{
    // Bytes that are not valid UTF-8 become 0xDC00 plus the byte, so 0xE9 decodes to 0xDCE9.
    // Encoding turns each such value back into its byte, while valid sequences such as "é" decode
    // normally.
    struct Case
    {
        const char* what;
        std::string bytes;
        std::wstring wide;
    };
    const Case cases[] = {
        {"UTF-8",
         "Gr\xc3\xbc\xc3\x9f"
         "e.txt",
         L"Gr\u00fc\u00dfe.txt"},
        {"Latin-1", "caf\xe9.txt", std::wstring(L"caf") + wchar_t(0xDCE9) + L".txt"},
        {"bytes only", "\xff\xfe", std::wstring() + wchar_t(0xDCFF) + wchar_t(0xDCFE)},
        {"encoded surrogate", "\xed\xa0\x80x",
         std::wstring() + wchar_t(0xDCED) + wchar_t(0xDCA0) + wchar_t(0xDC80) + L"x"},
        {"above 10FFFF", "\xf4\x90\x80\x80",
         std::wstring() + wchar_t(0xDCF4) + wchar_t(0xDC90) + wchar_t(0xDC80) + wchar_t(0xDC80)},
        {"cut sequence at the end", "ab\xe2\x82", std::wstring(L"ab") + wchar_t(0xDCE2) + wchar_t(0xDC82)},
        {"overlong slash",
         "a\xc0\xaf"
         "b",
         std::wstring(L"a") + wchar_t(0xDCC0) + wchar_t(0xDCAF) + L"b"},
        {"long run then a bad byte", "0123456789abcdef\x80\xc3\xa9",
         std::wstring(L"0123456789abcdef") + wchar_t(0xDC80) + L"\u00e9"},
    };
    for (const Case& c : cases)
    {
        // Each byte yields at most one wide character. The returned count is used to trim the
        // result.
        std::wstring wide(c.bytes.size(), L'\0');
        wide.resize(DecodeFileName(c.bytes.data(), c.bytes.size(), &wide[0]));
        EXPECT_EQ(wide, c.wide) << c.what;
        // No wide character encodes to more than 4 bytes.
        std::string back(4 * wide.size(), '\0');
        back.resize(EncodeFileName(wide.data(), wide.size(), &back[0]));
        EXPECT_EQ(back, c.bytes) << c.what;
    }
    // Characters no name on disk can carry are refused, not guessed at.
    for (wchar_t bad : {wchar_t(0xD800), wchar_t(0xDC7F), wchar_t(0xDD00), wchar_t(0x110000)})
    {
        const std::wstring text = std::wstring(L"a") + bad;
        std::string out(4 * text.size(), '\0');
        // A lone high surrogate, values just outside the 0xDC80..0xDCFF byte escapes, and anything
        // past 0x10FFFF are each reported as size_t(-1).
        EXPECT_EQ(EncodeFileName(text.data(), text.size(), &out[0]), static_cast<size_t>(-1)) << int(bad);
    }
}

TEST(UniChar, LegalSequences)
{
    const UTF8 ok[] = {0xE2, 0x82, 0xAC};
    // A lead byte of 0xE2 needs 3 bytes, so an end two bytes in is illegal. 0xC1 begins an
    // overlong form, and a length of 5 is refused.
    EXPECT_TRUE(IsLegalUtf8(ok, 3));
    EXPECT_TRUE(IsLegalUtf8Sequence(ok, ok + 3));
    EXPECT_FALSE(IsLegalUtf8Sequence(ok, ok + 2));
    const UTF8 bad[] = {0xC1, 0x81};
    EXPECT_FALSE(IsLegalUtf8(bad, 2));
    EXPECT_FALSE(IsLegalUtf8(ok, 5));
}

TEST(UniChar, TextHelpers)
{
    wchar_t list[16] = {};
    lstrcpy(list, L"ab");
    // "ab" and its terminator take 3 units, so "cd" goes after the terminator at list+3. That
    // location is returned, giving a list of strings separated by nulls.
    wchar_t* second = AppendAfterTerminator(list, L"cd");
    EXPECT_EQ(second, list + 3);
    EXPECT_STREQ(list + 3, L"cd");
    wchar_t dest[8] = {L'x', L'x', L'x', L'x', 0};
    // No terminator is written, so the old "xx" stays after "ab".
    CopyTextNoTerminator(dest, L"ab");
    EXPECT_STREQ(dest, L"abxx");
    EXPECT_EQ(lstrlen(L"abc"), 3);
    EXPECT_EQ(lstrlenW(L""), 0);
    lstrcat(dest, L"!");
    EXPECT_STREQ(dest, L"abxx!");
    wchar_t into[8];
    EXPECT_STREQ(Utf8ToWideInto(into, "h\xc3\xa9", 4), L"h\u00e9");
    char narrow[8];
    EXPECT_STREQ(WideToUtf8Into(narrow, L"h\u00e9", 8), "h\xc3\xa9");

    EXPECT_EQ(_wcsicmp(L"ABC", L"abc"), 0);
    EXPECT_LT(_wcsicmp(L"abc", L"abd"), 0);
    EXPECT_GT(_wcsicmp(L"b", L"A"), 0);
    // Two nulls compare equal, and a null sorts after any real string.
    EXPECT_EQ(_wcsicmp(nullptr, nullptr), 0);
    EXPECT_EQ(_wcsicmp(nullptr, L"a"), 1);
    EXPECT_EQ(_wcsicmp(L"a", nullptr), -1);
}

TEST(UniChar, RoundTripOfEveryScalarValue)
{
    std::wstring all;
    // The loop starts at 1 because a 0 would end the string early, and it skips the surrogate
    // range.
    for (wchar_t c = 1; c <= 0x10FFFF; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            all.push_back(c);
    char* bytes = WideToUtf8Alloc(all.c_str());
    wchar_t* back = Utf8ToWideAlloc(bytes);
    EXPECT_TRUE(all == back);
    free(bytes);
    free(back);
}

} // namespace

namespace
{

// The shared strict codec: the longest valid prefix, and whether that was all.
TEST(SharedUtf8Codec, ScalarValuesOnly)
{
    struct Decode
    {
        const char* what;
        std::string bytes;
        std::wstring prefix;
        bool complete;
    };
    const Decode decodes[] = {
        {"ascii and multibyte", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", L"a\u00e9\u20ac\U0001F600", true},
        {"encoded surrogate", "ab\xed\xa0\x80z", L"ab", false},
        {"overlong", "x\xc0\x80", L"x", false},
        {"truncated", "xy\xe2\x82", L"xy", false},
        {"above 10FFFF", "q\xf4\x90\x80\x80", L"q", false},
        {"long ascii run then bad byte", "0123456789abcdef\xff", L"0123456789abcdef", false},
    };
    for (const Decode& d : decodes)
    {
        std::wstring out(d.bytes.size(), L'\0');
        // The flag starts as the opposite of the expected value, so the check proves the call
        // wrote it.
        bool complete = !d.complete;
        // The returned count trims the output to the longest valid prefix.
        out.resize(DecodeUtf8Prefix(d.bytes.data(), d.bytes.size(), &out[0], &complete));
        EXPECT_EQ(out, d.prefix) << d.what;
        EXPECT_EQ(complete, d.complete) << d.what;
    }

    struct Encode
    {
        const char* what;
        std::wstring text;
        std::string prefix;
        bool complete;
    };
    const Encode encodes[] = {
        {"valid", L"a\u00e9\u20ac\U0001F600", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
        {"surrogate", std::wstring(L"ab") + wchar_t(0xD800) + L"c", "ab", false},
        {"above 10FFFF", std::wstring(L"abcdefgh") + wchar_t(0x110000), "abcdefgh", false},
    };
    for (const Encode& e : encodes)
    {
        // Each character needs at most 4 bytes, so 4 * size is always enough room.
        std::string out(4 * e.text.size(), '\0');
        bool complete = !e.complete;
        out.resize(EncodeUtf8Prefix(e.text.data(), e.text.size(), &out[0], &complete));
        EXPECT_EQ(out, e.prefix) << e.what;
        EXPECT_EQ(complete, e.complete) << e.what;
    }
}

} // namespace
