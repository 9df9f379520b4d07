// Wide string: sharing, buffers, editing, searching, formatting, decoding.
#include "platform/core/AtlString.h"

#include <QString>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

// Builds the std::wstring from GetLength characters, so an embedded zero does not cut the text
// short.
std::wstring W(const CAtlString& s)
{
    return std::wstring(s.GetString(), static_cast<size_t>(s.GetLength()));
}

TEST(AtlString, EmptyStringsShareTheEmptyBlock)
{
    CAtlString a;
    // A null pointer constructs an empty string.
    CAtlString b(static_cast<const wchar_t*>(nullptr));
    CAtlString c(L"x");
    c.Empty();
    for (const CAtlString* s : {&a, &b, &c})
    {
        // Every empty string, however it was made, points at the shared nil block and its
        // terminator; copying one keeps that block.
        EXPECT_EQ(s->GetData(), _afxDataNil);
        EXPECT_EQ(s->GetString(), _afxPchNil);
        CAtlString copy(*s);
        EXPECT_EQ(copy.GetData(), _afxDataNil);
    }
    {
        // Making, assigning and destroying 100 empty strings must leave the nil block's count at
        // -1.
        std::vector<CAtlString> many(100);
        many[5] = a;
    }
    EXPECT_EQ(_afxDataNil->nRefs, -1);
    EXPECT_EQ(_afxDataNil->nDataLength, 0);
    EXPECT_EQ(_afxPchNil[0], 0);
    EXPECT_EQ(*CAtlString::GetEmptyStringPointer(), _afxPchNil);
}

TEST(AtlString, CopiesShareUntilWritten)
{
    CAtlString a(L"hello");
    // Construction from a literal allocates exactly its 5 characters.
    EXPECT_EQ(a.GetAllocLength(), 5);
    CAtlString b(a);
    EXPECT_EQ(a.GetData(), b.GetData());
    // A copy shares the block and raises its count to 2.
    EXPECT_EQ(a.GetData()->nRefs, 2);
    // Writing to a shared string first detaches it (copy-on-write), so a keeps "hello" and each
    // block ends with a count of 1.
    b.SetAt(0, L'j');
    EXPECT_EQ(W(a), L"hello");
    EXPECT_EQ(W(b), L"jello");
    EXPECT_EQ(a.GetData()->nRefs, 1);
    EXPECT_EQ(b.GetData()->nRefs, 1);
}

TEST(AtlString, LockedBufferIsNotShared)
{
    CAtlString a(L"abc");
    // LockBuffer sets nRefs to -1, so both copy construction and assignment allocate a private
    // copy.
    a.LockBuffer();
    EXPECT_EQ(a.GetData()->nRefs, -1);
    CAtlString b(a);
    EXPECT_NE(a.GetData(), b.GetData());
    CAtlString c;
    c = a;
    EXPECT_NE(a.GetData(), c.GetData());
    EXPECT_EQ(W(c), L"abc");
    // Assigning into a locked string copies into its buffer while it fits.
    wchar_t* buffer = a.GetString() == nullptr ? nullptr : const_cast<wchar_t*>(a.GetString());
    // "xy" fits the locked three-character buffer, so it is written in place and the lock stays.
    a = L"xy";
    EXPECT_EQ(a.GetString(), buffer);
    EXPECT_EQ(a.GetData()->nRefs, -1);
    // Once unlocked, copies share the block again.
    a.UnlockBuffer();
    CAtlString d(a);
    EXPECT_EQ(a.GetData(), d.GetData());
    EXPECT_EQ(a.GetData()->nRefs, 2);
}

TEST(AtlString, GetBufferAndReleaseBuffer)
{
    CAtlString a(L"abc");
    // GetBuffer(10) enlarges the allocation but keeps the length at 3 until the buffer is
    // released.
    wchar_t* p = a.GetBuffer(10);
    EXPECT_EQ(a.GetLength(), 3);
    EXPECT_EQ(a.GetAllocLength(), 10);
    wcscpy(p, L"abcdef");
    // ReleaseBuffer(-1) keeps the old length of 3 rather than measuring to the terminator, so
    // "abcdef" is cut back to "abc".
    a.ReleaseBuffer(-1);
    EXPECT_EQ(W(a), L"abc");

    CAtlString e;
    wcscpy(e.GetBuffer(10), L"abcdef");
    // ReleaseBuffer with no argument measures up to the terminator, which gives 6 characters.
    e.ReleaseBuffer();
    EXPECT_EQ(W(e), L"abcdef");

    CAtlString f(L"hello");
    CAtlString g(f);
    // The string is shared with g, so setting its buffer length detaches it first and g keeps
    // "hello".
    f.GetBufferSetLength(2);
    EXPECT_EQ(W(f), L"he");
    EXPECT_EQ(W(g), L"hello");
    // FreeExtra trims the allocation to the length of 2.
    f.FreeExtra();
    EXPECT_EQ(f.GetAllocLength(), 2);
    g.Truncate(1);
    EXPECT_EQ(W(g), L"h");
}

TEST(AtlString, Extraction)
{
    const CAtlString s(L"hello");
    struct Case
    {
        CAtlString result;
        const wchar_t* expected;
    } cases[] = {
        {s.Mid(2, 100), L"llo"}, {s.Mid(-3, 2), L"he"},
        {s.Mid(9, 1), L""},      {s.Mid(1), L"ello"},
        {s.Left(-1), L""},       {s.Left(2), L"he"},
        {s.Right(10), L"hello"}, {s.Right(3), L"llo"},
        {s.Mid(5), L""},         {s.Mid(1, 2147483647), L"ello"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(W(c.result), c.expected);
    // A result equal to the whole string shares its block.
    EXPECT_EQ(s.Mid(0, 5).GetData(), s.GetData());
}

TEST(AtlString, Searching)
{
    const CAtlString s(L"hello");
    // The wide Find of an empty pattern returns -1. A negative or too-late start also fails: "lo"
    // cannot fit from index 4.
    EXPECT_EQ(s.Find(L""), -1);
    EXPECT_EQ(s.Find('l', -1), -1);
    EXPECT_EQ(s.Find(L"lo", 4), -1);
    EXPECT_EQ(s.Find(L"lo"), 3);
    EXPECT_EQ(s.Find(L'l'), 2);
    EXPECT_EQ(s.Find(L'l', 3), 3);
    EXPECT_EQ(s.Find(L'l', 6), -1);
    EXPECT_EQ(s.Find("ll"), 2);
    EXPECT_EQ(s.Find(CAtlString(L"o")), 4);
    EXPECT_EQ(s.ReverseFind(L'l'), 3);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(s.FindOneOf(L"xyo"), 4);
    EXPECT_EQ(s.FindOneOf("le"), 1);
    // An empty set of characters never matches.
    EXPECT_EQ(s.FindOneOf(L""), -1);
    EXPECT_EQ(CAtlString(L"x\u00e9").Find("\xc3\xa9"), 1);
}

TEST(AtlString, Modification)
{
    CAtlString a(L"aXa");
    // Replace returns the number of replacements made: "a" occurs twice. Replacing b with b counts
    // 0, and an empty pattern counts 0.
    EXPECT_EQ(a.Replace(L"a", L"bb"), 2);
    EXPECT_EQ(W(a), L"bbXbb");
    EXPECT_EQ(a.Replace(L'b', L'b'), 0);
    EXPECT_EQ(a.Replace(L"", L"q"), 0);
    EXPECT_EQ(a.Replace(L'b', L'c'), 4);
    EXPECT_EQ(W(a), L"ccXcc");
    EXPECT_EQ(a.Replace(L"cc", L""), 2);
    EXPECT_EQ(W(a), L"X");

    CAtlString h(L"hello");
    CAtlString shared(h);
    // Delete returns the length before deleting: 5 for "hello", then 3 for "hlo". It detaches from
    // the shared copy first.
    EXPECT_EQ(h.Delete(1, 2), 5);
    EXPECT_EQ(W(h), L"hlo");
    EXPECT_EQ(W(shared), L"hello");
    EXPECT_EQ(h.Delete(1, 100), 3); // clamped
    EXPECT_EQ(W(h), L"h");
    EXPECT_EQ(h.Delete(5, 1), 1);
    EXPECT_EQ(W(h), L"h");

    CAtlString r(L"banana");
    // Remove returns how many characters it dropped.
    EXPECT_EQ(r.Remove(L'a'), 3);
    EXPECT_EQ(W(r), L"bnn");

    CAtlString hi(L"hi");
    // Insert clamps its index: 99 appends and -5 prepends. It returns the new length, and a null
    // text inserts nothing.
    EXPECT_EQ(hi.Insert(99, L'!'), 3);
    EXPECT_EQ(W(hi), L"hi!");
    CAtlString hi2(L"hi");
    EXPECT_EQ(hi2.Insert(-5, L"ab"), 4);
    EXPECT_EQ(W(hi2), L"abhi");
    EXPECT_EQ(hi2.Insert(2, static_cast<const wchar_t*>(nullptr)), 4);
    // The string's own text is read before the buffer changes: "abhi" inserted at index 1 of
    // "abhi" gives "a" + "abhi" + "bhi".
    EXPECT_EQ(hi2.Insert(1, hi2.GetString()), 8); // inserting its own text
    EXPECT_EQ(W(hi2), L"aabhibhi");

    // Case mapping covers À, and ß stays one character, so "ÀB" is still found at index 7 after
    // MakeUpper.
    CAtlString u(L"Straße ÀB");
    u.MakeUpper();
    EXPECT_EQ(u.Find(L"ÀB"), 7);
    u.MakeLower();
    EXPECT_EQ(W(u), L"straße àb");
}

TEST(AtlString, SelfAppendDoubles)
{
    CAtlString grow(L"ab");
    // Self-append must work both when it forces a new block and when spare room lets it happen in
    // place; the in-place case keeps the allocation at 10.
    grow += grow;
    EXPECT_EQ(W(grow), L"abab");
    CAtlString room(L"ab");
    room.GetBuffer(10);
    room += room;
    EXPECT_EQ(W(room), L"abab");
    EXPECT_EQ(room.GetAllocLength(), 10);
    room.Append(room);
    EXPECT_EQ(W(room), L"abababab");
}

TEST(AtlString, Concatenation)
{
    CAtlString a(L"ab");
    EXPECT_EQ(W(a + L"c"), L"abc");
    EXPECT_EQ(W(L"c" + a), L"cab");
    // Narrow operands are decoded as UTF-8 on either side of +.
    EXPECT_EQ(W(a + "\xc3\xa9"), L"ab\u00e9");
    EXPECT_EQ(W("\xc3\xa9" + a), L"\u00e9ab");
    EXPECT_EQ(W(a + L'x'), L"abx");
    EXPECT_EQ(W('x' + a), L"xab");
    EXPECT_EQ(W(a + a), L"abab");
    CAtlString b;
    b += "x\xf0\x9f\x98\x80";
    b += 'y';
    b += L'z';
    b += CAtlStringA("!");
    EXPECT_EQ(W(b), L"x\U0001F600yz!");
    // Exact sizes: no spare capacity.
    EXPECT_EQ((a + L"cd").GetAllocLength(), 4);
}

TEST(AtlString, Reverse)
{
    CAtlString a(L"abc");
    // MakeReverse reverses whole characters, so é and the emoji keep their values.
    a.MakeReverse();
    EXPECT_EQ(W(a), L"cba");
    CAtlString b(L"\u00e9bc");
    b.MakeReverse();
    EXPECT_EQ(W(b), L"cb\u00e9");
    CAtlString mid(L"a\U0001F600c\u00e9");
    mid.MakeReverse();
    EXPECT_EQ(W(mid), L"\u00e9c\U0001F600a");

    // The legacy form keeps what stored record names were computed from.
    CAtlString legacy(L"\u00e9bc");
    // The legacy form turns a non-final é into the sign-extended value -23 (0xE9 read as a signed
    // byte). When é is the last character it comes through unchanged, as "éba" shows.
    legacy.MakeReverseLegacy();
    ASSERT_EQ(legacy.GetLength(), 3);
    EXPECT_EQ(legacy[0], L'c');
    EXPECT_EQ(legacy[2], static_cast<wchar_t>(-23));
    CAtlString legacyLast(L"ab\u00e9");
    legacyLast.MakeReverseLegacy();
    EXPECT_EQ(W(legacyLast), L"\u00e9ba");
}

// op selects the call: 0 is Trim, 1 is TrimRight with a wide set, 2 is TrimLeft with one narrow
// char, 3 is TrimRight with a narrow set.
TEST(AtlString, Trimming)
{
    struct Case
    {
        const wchar_t* text;
        int op;
        const wchar_t* expected;
    } cases[] = {
        {L" \ta b \n", 0, L"a b"}, {L"abxyyx", 1, L"ab"}, {L"xxab", 2, L"ab"},
        {L"abxx", 3, L"ab"},       {L"  ", 0, L""},       {L"abc", 1, L"abc"},
    };
    for (const auto& c : cases)
    {
        CAtlString s(c.text);
        switch (c.op)
        {
        case 0:
            s.Trim();
            break;
        case 1:
            s.TrimRight(L"xy");
            break;
        case 2:
            s.TrimLeft('x');
            break;
        case 3:
            s.TrimRight("x");
            break;
        }
        EXPECT_EQ(W(s), c.expected) << c.text;
    }
    CAtlString keep(L"abc");
    // An empty set trims nothing.
    keep.TrimLeft(L"");
    EXPECT_EQ(W(keep), L"abc");
}

TEST(AtlString, Comparison)
{
    CAtlString a(L"abc");
    EXPECT_TRUE(a == L"abc");
    EXPECT_TRUE(L"abd" > a);
    EXPECT_TRUE(a < CAtlString(L"abd"));
    EXPECT_TRUE(a != L"ABC");
    EXPECT_EQ(a.CompareNoCase(L"ABC"), 0);
    EXPECT_EQ(a.CollateNoCase(CAtlString(L"aBc")), 0);
    EXPECT_LT(a.Compare(L"b"), 0);
    EXPECT_GT(a.Collate(L"ab", true), 0);
    EXPECT_TRUE(a <= L"abc" && a >= L"abc");
}

TEST(AtlString, Format)
{
    CAtlString s;
    s.Format(L"%s=%d", L"x", 5);
    EXPECT_EQ(W(s), L"x=5");
    s.Format(L"100%%s");
    EXPECT_EQ(W(s), L"100%ls");
    const std::wstring longText(1000, L'q');
    // A 1000-character argument needs more room than a short first attempt, and the result must
    // still be complete.
    s.Format(L"<%s>", longText.c_str());
    EXPECT_EQ(W(s), L"<" + longText + L">");
    s.AppendFormat(L"%d", 7);
    EXPECT_EQ(s.GetLength(), 1003);
    // A width of 5 pads "ab" with three spaces, and %lc takes a wint_t.
    s.Format(L"%5s|%lc", "ab", static_cast<wint_t>(0xE9));
    EXPECT_EQ(W(s), L"   ab|\u00e9");

    // An encoding error leaves the string as it was (and does not grow forever).
    CAtlString keep(L"keep");
    // Bytes that do not decode leave the target unchanged, and a lone surrogate does the same for
    // the narrow Format.
    keep.Format(L"%5s", "\xff\xfe");
    EXPECT_EQ(W(keep), L"keep");
    CAtlStringA narrow("keep");
    const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};
    narrow.Format("%ls", bad);
    EXPECT_STREQ(narrow, "keep");
}

TEST(AtlString, Utf8Decoding)
{
    // UTF-8 input is decoded: 5 bytes become 4 characters. The invalid 0xff byte ends the decode,
    // keeping "ab" and dropping the rest. A byte count of 2 limits the input.
    EXPECT_EQ(CAtlString("caf\xc3\xa9").GetLength(), 4);
    EXPECT_EQ(W(CAtlString("ab\xff"
                           "cd")),
              L"ab");
    EXPECT_EQ(W(CAtlString("\xf0\x9f\x98\x80!")), L"\U0001F600!");
    EXPECT_EQ(W(CAtlString("abc", 2)), L"ab");
    EXPECT_EQ(W(CAtlString(CAtlStringA("\xc3\xa9"))), L"\u00e9");

    CAtlString keeps(L"longer text");
    // Assigning an empty narrow string leaves length 0 with a terminator.
    keeps = CAtlStringA();
    EXPECT_EQ(keeps.GetLength(), 0);
    EXPECT_EQ(keeps.GetString()[0], 0);

    CAtlString assigned;
    assigned = "x\xc3\xa9";
    EXPECT_EQ(W(assigned), L"x\u00e9");
    // Assigning "" returns the string to the shared nil block.
    assigned = "";
    EXPECT_EQ(assigned.GetData(), _afxDataNil);
}

TEST(AtlString, AnyIntegerIndex)
{
    const CAtlString s(L"abc");
    // operator[] accepts unsigned index types.
    const size_t i = 2;
    EXPECT_EQ(s[i], L'c');
    EXPECT_EQ(s[1u], L'b');
    const CAtlStringA n("xyz");
    EXPECT_EQ(n[i], 'z');
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An index of 2^40 is beyond the int range and trips the nIndex >= 0 check; the threadsafe
    // style runs each death test in a freshly started child.
    EXPECT_DEATH(s[size_t(1) << 40], "nIndex >= 0");
}

TEST(AtlString, SingleCharsAreSignExtended)
{
    // A narrow char is sign-extended when widened, so '\xe9' becomes -23. A count of 0 gives an
    // empty string.
    CAtlString s('\xe9', 1);
    ASSERT_EQ(s.GetLength(), 1);
    EXPECT_EQ(s[0], static_cast<wchar_t>(-23));
    CAtlString r(L'z', 3);
    EXPECT_EQ(W(r), L"zzz");
    EXPECT_TRUE(CAtlString(L'z', 0).IsEmpty());
}

TEST(AtlString, QStringRoundTrip)
{
    // Six characters: G, r, ü, ß, the space and the emoji. The conversion round-trips, and an
    // empty QString yields the nil block.
    const QString q = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f \xf0\x9f\x98\x80");
    CAtlString s(q);
    EXPECT_EQ(s.GetLength(), 6);
    EXPECT_EQ(static_cast<QString>(s), q);
    CAtlString t;
    t = q;
    EXPECT_EQ(t, s);
    EXPECT_TRUE(CAtlString(QString()).GetData() == _afxDataNil);
}

TEST(AtlString, ElementFunctions)
{
    // Raw aligned storage lets the element helpers run placement construction, then copy (sharing
    // blocks), then destruction, which drops src's count back to 1.
    alignas(CAtlString) unsigned char raw[3 * sizeof(CAtlString)];
    auto* elements = reinterpret_cast<CAtlString*>(raw);
    ConstructElements(elements, 3);
    const CAtlString src[3] = {CAtlString(L"a"), CAtlString(L"b"), CAtlString(L"c")};
    CopyElements(elements, src, 3);
    EXPECT_EQ(W(elements[2]), L"c");
    EXPECT_EQ(elements[2].GetData(), src[2].GetData());
    DestructElements(elements, 3);
    EXPECT_EQ(src[2].GetData()->nRefs, 1);
}

TEST(AtlString, CopiesCrossThreads)
{
    // Four threads each make 20000 copies, detaching every seventh by appending; the count must
    // return to exactly 1, so the counting must be atomic.
    const CAtlString shared(L"shared text");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&shared]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    CAtlString copy(shared);
                    if (i % 7 == 0)
                        copy += L"!";
                }
            });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(shared.GetData()->nRefs, 1);
}

using AtlStringDeathTest = ::testing::Test;

TEST(AtlStringDeathTest, PreconditionsNameConditionUnitAndOperation)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CAtlString s(L"abc");
    // Each failure message names the class, the condition and, for GetBuffer, the operation.
    EXPECT_DEATH(s.GetAt(3), "CAtlString.*nIndex < GetData\\(\\)->nDataLength");
    EXPECT_DEATH(s.SetAt(-1, L'x'), "nIndex >= 0");
    EXPECT_DEATH(s.Find(static_cast<const wchar_t*>(nullptr)), "sub != __null");
    EXPECT_DEATH(s.GetBuffer(-1),
                 "Linux/libVeltraAtl/release/CAtlString.*GetBuffer\\(int\\).*nMinBufLength >= 0");
}

} // namespace
