/*
 * Tests the low-level gallery text helpers: emptiness and the nil values, allocation and string
 * ownership, splitting and joining, version and language matching, UTF-8 conversion, XML element
 * paths and the write probe. Table tests run each case through one call and print the input when a
 * check fails. Split turns the ATL array result into a std::vector so whole lists compare with
 * EXPECT_EQ. Freeing rules are checked through pointer values, with leaks and bad frees left to
 * the sanitizer.
 */
#include "gallery/model/GalleryCacheBlock.h"
#include "gallery/model/GalleryText.h"
#include "platform/xml/XmlHelpers.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace
{

std::vector<std::wstring> Split(const wchar_t* text, const wchar_t* delimiters, int maxSplits)
{
    CAtlArray<CAtlString> parts;
    GallerySplitString(text, parts, delimiters, maxSplits);
    std::vector<std::wstring> out;
    for (const CAtlString& p : parts)
        out.emplace_back(p.GetString());
    return out;
}

// Null, the empty string, the nil string and the nil marker all count as empty; a string that
// starts with the marker character but continues does not, and neither does a single space.
TEST(GalleryText, EmptyTestAndNilMarker)
{
    const wchar_t markerThenX[] = {0xFEFF, L'x', 0};
    EXPECT_TRUE(GalleryStrIsEmpty(nullptr));
    EXPECT_TRUE(GalleryStrIsEmpty(L""));
    EXPECT_TRUE(GalleryStrIsEmpty(GalleryNilString));
    EXPECT_TRUE(GalleryStrIsEmpty(GalleryNilMarker));
    EXPECT_FALSE(GalleryStrIsEmpty(markerThenX));
    EXPECT_FALSE(GalleryStrIsEmpty(L" "));
}

TEST(GalleryText, StaticAndCachedMemoryIsNeverFreed)
{
    // The nil string, the marker and null count as cached: freeing them only
    // clears the pointer (a crash or ASan report would show a real free).
    wchar_t* nil = GalleryNilString;
    // GalleryFree leaves a null pointer, while GalleryStrFree below resets its pointer to the nil
    // string.
    GalleryFree(&nil);
    EXPECT_EQ(nil, nullptr);
    wchar_t* marker = GalleryNilMarker;
    GalleryStrFree(&marker);
    EXPECT_EQ(marker, GalleryNilString);

    GalleryCacheBlock* block = nullptr;
    ASSERT_EQ(GalleryCacheBlock::Create(64, &block), S_OK);
    uint8_t* data = block->GetData();
    // The block counts as cached from its first byte through byte 63; data + 64 is one past its
    // end and does not.
    EXPECT_TRUE(GalleryIsCachedPointer(data));
    EXPECT_TRUE(GalleryIsCachedPointer(data + 63));
    EXPECT_FALSE(GalleryIsCachedPointer(data + 64));
    // A pointer 8 bytes into the block: GalleryStrFree must not free it, only reset it.
    wchar_t* inside = reinterpret_cast<wchar_t*>(data + 8);
    GalleryStrFree(&inside);
    EXPECT_EQ(inside, GalleryNilString);
    // Destroy nulls the caller's pointer, so the second call sees null.
    GalleryCacheBlock::Destroy(&block);
    EXPECT_EQ(block, nullptr);
    GalleryCacheBlock::Destroy(&block); // null: nothing
}

TEST(GalleryText, AllocCopyReallocRemove)
{
    int* buffer = nullptr;
    // GalleryAlloc zero-fills the buffer. It refuses a target that is already set with
    // E_INVALIDARG and leaves that target as it was. For a count of 0 it returns S_FALSE and
    // allocates nothing.
    ASSERT_EQ(GalleryAlloc(4, &buffer), S_OK);
    EXPECT_EQ(buffer[3], 0);
    int* kept = buffer;
    EXPECT_EQ(GalleryAlloc(4, &buffer), E_INVALIDARG);
    EXPECT_EQ(buffer, kept);
    int* zero = nullptr;
    EXPECT_EQ(GalleryAlloc(0, &zero), S_FALSE);
    EXPECT_EQ(zero, nullptr);

    for (int i = 0; i < 4; ++i)
        buffer[i] = i + 1;
    size_t count = 4;
    // Index 4 equals the count, so it is out of range: the call returns S_FALSE and nothing
    // changes. Removing index 1 from 1,2,3,4 shifts the rest down to 1,3,4 and zeroes the slot
    // left free at the end.
    EXPECT_EQ(GalleryArrayRemoveAt(4, &count, sizeof(int), reinterpret_cast<void**>(&buffer)), S_FALSE);
    EXPECT_EQ(GalleryArrayRemoveAt(1, &count, sizeof(int), reinterpret_cast<void**>(&buffer)), S_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 3);
    EXPECT_EQ(buffer[2], 4);
    EXPECT_EQ(buffer[3], 0); // freed slot cleared
    // Growing from 3 to 6 keeps the three live values and zero-fills slots 3 to 5.
    ASSERT_EQ(GalleryRealloc(3, 6, &buffer), S_OK);
    EXPECT_EQ(buffer[2], 4);
    EXPECT_EQ(buffer[5], 0);
    GalleryFree(&buffer);

    wchar_t* text = GalleryNilString;
    // GalleryStrCopy replaces whatever the target holds. A null source sets the target back to the
    // nil string, and a null target gives E_INVALIDARG.
    ASSERT_EQ(GalleryStrCopy(L"abc", &text), S_OK);
    ASSERT_EQ(GalleryStrCopy(L"de", &text), S_OK); // old text freed (ASan would see a leak)
    EXPECT_STREQ(text, L"de");
    ASSERT_EQ(GalleryStrCopy(nullptr, &text), S_OK);
    EXPECT_EQ(text, GalleryNilString);
    EXPECT_EQ(GalleryStrCopy(L"x", nullptr), E_INVALIDARG);
}

TEST(GalleryText, SkipLeadingSpaceAndPrefixCompare)
{
    wchar_t* out = GalleryNilString;
    // The copy starts at the first non-space character and keeps trailing spaces; a string of only
    // spaces gives S_FALSE and the nil string. The ATL form also skips a tab.
    EXPECT_EQ(GalleryStrSkipLeadingSpace(L"   x ", &out), S_OK);
    EXPECT_STREQ(out, L"x ");
    GalleryStrFree(&out);
    EXPECT_EQ(GalleryStrSkipLeadingSpace(L"   ", &out), S_FALSE);
    EXPECT_EQ(out, GalleryNilString);
    CAtlString s;
    EXPECT_STREQ(GalleryStrToAtlString(s, L"\t y"), L"y");

    // The first argument must be a prefix of the second, ignoring case. An empty prefix matches
    // even null; a non-empty one never matches an empty string.
    EXPECT_TRUE(GalleryStrPrefixEqualNoCase(L"abc", L"ABCdef"));
    EXPECT_FALSE(GalleryStrPrefixEqualNoCase(L"abd", L"ABCdef"));
    EXPECT_TRUE(GalleryStrPrefixEqualNoCase(L"", nullptr));
    EXPECT_FALSE(GalleryStrPrefixEqualNoCase(L"a", L""));
}

// Empty fields are dropped. A maxSplits of 1 makes one cut and keeps the rest whole, trimming
// delimiters only at its ends: "a;;b;;c;;" gives "a" and "b;;c". Null delimiters mean white space,
// and null or empty text gives no parts.
TEST(GalleryText, SplitAndJoin)
{
    using V = std::vector<std::wstring>;
    // Letters separated by U+00A0, U+3000 and U+FEFF; with null delimiters each of these splits,
    // while U+0085 in the last case does not.
    const wchar_t nbsp[] = {L'a', 0x00A0, L'b', 0x3000, 0xFEFF, L'c', 0};
    struct Case
    {
        const wchar_t* text;
        const wchar_t* delimiters;
        int maxSplits;
        V expected;
    } cases[] = {
        {L",,a,,b,,", L",", 0, {L"a", L"b"}},
        {L",,a,,b,,", L",", 1, {L"a", L"b"}},
        {L"type;a=1;b=2", L";", 1, {L"type", L"a=1;b=2"}},
        {L"a;;b;;c;;", L";", 1, {L"a", L"b;;c"}},
        {L" one\ttwo\n", nullptr, 0, {L"one", L"two"}},
        {nbsp, nullptr, 0, {L"a", L"b", L"c"}},
        {nullptr, L",", 0, {}},
        {L"", nullptr, 0, {}},
        {L"x\x0085y", nullptr, 0, {L"x\x0085y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.text, c.delimiters, c.maxSplits), c.expected) << (c.text ? c.text : L"(null)");

    CAtlArray<CAtlString> parts;
    // An empty array joins to an empty string; otherwise the separator goes only between parts.
    EXPECT_STREQ(GalleryJoinStrings(parts, L", "), L"");
    parts.Add(L"a");
    parts.Add(L"b");
    parts.Add(L"c");
    EXPECT_STREQ(GalleryJoinStrings(parts, L", "), L"a, b, c");
}

// Only as many parts as the pattern has are compared, so "9.5.1" matches "9.5", and an empty
// pattern matches anything. Parts compare as decimal numbers: "08" equals "8", "010" beats "9",
// "9.10" beats "9.9", and "0x10" reads as 0. A "*" in the pattern matches any part, a version with
// fewer parts is lower, and "-" and "_" split like ".".
TEST(GalleryText, VersionComparison)
{
    struct Case
    {
        const wchar_t* version;
        const wchar_t* pattern;
        int expected;
    } cases[] = {
        {L"9.5.1", L"9.5", 0}, {L"9.4", L"9.5", -1}, {L"10", L"9.*", 1},      {L"9", L"9.5", -1},
        {L"9.5", L"", 0},      {L"08", L"8", 0},     {L"010", L"9", 1},       {L"9-5_2", L"9.5.2", 0},
        {L"0x10", L"1", -1},   {L"9.10", L"9.9", 1}, {L"1.*.3", L"1.*.2", 1},
    };
    for (const Case& c : cases)
    {
        CAtlArray<CAtlString> parts;
        GallerySplitString(c.version, parts, GalleryVersionDelimiters);
        EXPECT_EQ(GalleryCompareVersion(parts, c.pattern), c.expected) << c.version << L" vs " << c.pattern;
    }

    // In a platform list the unix entry is the one used: 9.5 against unix:9.6 gives -1, and 9.7
    // gives 1. An empty version or a null requirement gives 0.
    struct Requirement
    {
        const wchar_t* version;
        const wchar_t* requirement;
        int expected;
    } requirements[] = {
        {L"9.5", L"ms-windows:9.4;macos:9.5;unix:9.6", -1},
        {L"9.7", L"ms-windows:9.4;unix:9.6", 1},
        {L"9.5", L"ms-windows:9.9", 0}, // no unix entry
        {L"9.5", L"9.5", 0},
        {L"", L"9.5", 0},
        {L"9.5", nullptr, 0},
        {L"9.5", L"unix", 1}, // no ":" or ";": a plain pattern, "unix" reads 0
    };
    for (const Requirement& r : requirements)
        EXPECT_EQ(GalleryCheckVersionRequirement(r.version, r.requirement), r.expected)
            << r.version << L" vs " << (r.requirement ? r.requirement : L"(null)");
}

// In these cases, level 3 holds for equal tags regardless of case, "_" against "-" or a script
// part. Level 2 is the same language with a region on one side only, level 1 the same language
// with different regions, and 0 a different language or a missing tag.
TEST(GalleryText, LanguageMatchLevels)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        int level;
    } cases[] = {
        {L"en", L"en", 3},
        {L"en", L"en-GB", 2},
        {L"en-GB", L"en", 2},
        {L"zh-CN", L"zh-TW", 1},
        {L"zh-Hans-CN", L"zh-CN", 3},
        {L"de", L"fr", 0},
        {L"pt_BR", L"pt-br", 3},
        {L"e", L"en", 3},
        {L"", L"en", 0},
        {nullptr, L"en", 0},
        {L"EN", L"en", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GalleryMatchLanguage(c.a, c.b), c.level) << (c.a ? c.a : L"(null)") << L" / " << c.b;
}

TEST(GalleryText, Utf8CoversEveryPlane)
{
    // a, e-acute, euro sign, G clef (four bytes)
    const wchar_t wide[] = {L'a', 0xE9, 0x20AC, 0x1D11E, 0};
    const char utf8[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    // With no buffer, the call returns the size needed including the terminator. a, e-acute, the
    // euro sign and the G clef take 1 + 2 + 3 + 4 = 10 bytes, plus 1 makes 11. Going back, 10
    // bytes give 4 characters plus the terminator, which is 5.
    EXPECT_EQ(GalleryWideToUtf8(wide, 4, nullptr, 0), 11);
    char bytes[16];
    EXPECT_EQ(GalleryWideToUtf8(wide, 4, bytes, sizeof bytes), 11);
    EXPECT_STREQ(bytes, utf8);
    EXPECT_EQ(GalleryUtf8ToWide(utf8, 10, nullptr, 0), 5);
    wchar_t back[8];
    EXPECT_EQ(GalleryUtf8ToWide(utf8, 10, back, 8), 5);
    EXPECT_STREQ(back, wide);

    char one[5];
    struct Case
    {
        uint32_t cp;
        const char* bytes;
    } cases[] = {{0x41, "A"},
                 {0x7FF, "\xDF\xBF"},
                 {0xFFFF, "\xEF\xBF\xBF"},
                 {0x10FFFF, "\xF4\x8F\xBF\xBF"},
                 {0xD800, "\xEF\xBF\xBD"},
                 {0x110000, "\xEF\xBF\xBD"}};
    // Each code point is written with its terminator into the five-byte buffer, and the byte count
    // is returned; a surrogate and a value past 0x10FFFF both give the same three-byte sequence.
    for (const Case& c : cases)
    {
        EXPECT_EQ(GalleryEncodeUtf8(c.cp, one), static_cast<int>(strlen(c.bytes))) << c.cp;
        EXPECT_STREQ(one, c.bytes) << c.cp;
    }
}

TEST(GalleryText, Utf8HostileInputIsSkippedAndBuffersAreNeverOverrun)
{
    // A lone continuation byte, a cut two-byte lead, an overlong form.
    const char bad[] = "x\x80y\xC3z\xC0\xAFw";
    wchar_t out[16];
    // Of the 9 bytes, x, y, z and w remain. The stray byte, the lead cut off by "z" and both
    // overlong bytes are skipped, while "z" itself survives. 4 characters plus the terminator make
    // 5.
    EXPECT_EQ(GalleryUtf8ToWide(bad, 9, out, 16), 5);
    EXPECT_STREQ(out, L"xyzw");

    // A sequence at the end of the bytes is cut: nothing is read past them.
    const char cut[] = {'a', '\xF0', '\x9D'};
    // Only "a" and the terminator remain: the two-byte start of a four-byte sequence is dropped.
    EXPECT_EQ(GalleryUtf8ToWide(cut, 3, out, 16), 2);
    EXPECT_STREQ(out, L"a");

    // Small buffers: whole characters only, always terminated.
    EXPECT_EQ(GalleryUtf8ToWide("abc", 3, out, 2), 2);
    EXPECT_STREQ(out, L"a");
    const wchar_t euro[] = {L'a', 0x20AC, 0};
    char small[4];
    // The euro sign needs 3 bytes, which with "a" and the terminator would make 5; the 4-byte
    // buffer gets "a" only, and the call returns 2.
    EXPECT_EQ(GalleryWideToUtf8(euro, 2, small, 4), 2);
    EXPECT_STREQ(small, "a");
}

TEST(GalleryText, XmlPaths)
{
    TiXmlDocument doc;
    ASSERT_EQ(ParseXmlText(doc, "<lom><general><title>t</title></general></lom>"), S_OK);
    // A path is a list of names ending with nullptr, walked from the document; a missing step
    // gives null. FindOrCreate adds the missing elements and returns the existing element when the
    // whole path is already there.
    EXPECT_EQ(GalleryXmlFindPath(&doc, "lom", "general", "title", nullptr)->GetText(), std::string("t"));
    EXPECT_EQ(GalleryXmlFindPath(&doc, "lom", "lifeCycle", "version", nullptr), nullptr);
    TiXmlElement* created = GalleryXmlFindOrCreatePath(&doc, "lom", "lifeCycle", "version", nullptr);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(GalleryXmlFindPath(&doc, "lom", "lifeCycle", "version", nullptr), created);
    EXPECT_EQ(GalleryXmlFindOrCreatePath(&doc, "lom", "general", nullptr),
              GalleryXmlFindPath(&doc, "lom", "general", nullptr));
    EXPECT_EQ(GalleryXmlFindPath(nullptr, "lom", nullptr), nullptr);
}

TEST(GalleryText, CanWriteFileProbesWithoutLeavingAFile)
{
    vxtest::TempDir dir;
    const CVeltraFilePath probe(CAtlString(dir.file("new/sub/file.txt").c_str()));
    // A path under the not-yet-created new/sub still probes as writable, and no file is left
    // behind.
    EXPECT_TRUE(GalleryCanWriteFile(probe));
    EXPECT_FALSE(probe.Exists()); // the probe file is removed again
    const std::string existing = dir.write("kept.txt", "data");
    // An existing file probes as writable and keeps its content; a path under /proc/version, which
    // is a file, cannot be written.
    EXPECT_TRUE(GalleryCanWriteFile(CVeltraFilePath(CAtlString(existing.c_str()))));
    EXPECT_EQ(*vxtest::readFile(existing), "data");
    EXPECT_FALSE(GalleryCanWriteFile(CVeltraFilePath(L"/proc/version/x")));
}

} // namespace
