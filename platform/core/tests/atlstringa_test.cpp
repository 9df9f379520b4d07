// Narrow string: the places where it differs from the wide string.
#include "platform/core/AtlString.h"

#include <QString>
#include <gtest/gtest.h>

#include <string>

namespace
{

// Takes exactly GetLength bytes, so an embedded zero survives the comparison.
std::string B(const CAtlStringA& s)
{
    return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

TEST(AtlStringA, EmptyAndSharing)
{
    CAtlStringA a;
    EXPECT_EQ(a.GetData(), _afxDataANil);
    CAtlStringA b("text");
    CAtlStringA c(b);
    EXPECT_EQ(b.GetData(), c.GetData());
    EXPECT_EQ(b.GetData()->nRefs, 2);
    c.SetAt(0, 'n');
    EXPECT_EQ(B(b), "text");
    EXPECT_EQ(B(c), "next");
    // A count of 0 yields the shared narrow nil block.
    EXPECT_EQ(CAtlStringA("abc", 0).GetData(), _afxDataANil);
    EXPECT_EQ(B(CAtlStringA('x', 3)), "xxx");
}

TEST(AtlStringA, Searching)
{
    const CAtlStringA s("abc");
    // Unlike the wide Find, an empty pattern matches at 0 in a non-empty string; in an empty
    // string it still returns -1.
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(CAtlStringA().Find(""), -1);
    EXPECT_EQ(s.Find("c", 3), -1);
    EXPECT_EQ(s.Find("bc"), 1);
    EXPECT_EQ(s.Find('c', -1), -1);
    EXPECT_EQ(s.Find('c'), 2);
    // ReverseFind returns the last '/', at index 3.
    EXPECT_EQ(CAtlStringA("a/b/c").ReverseFind('/'), 3);
    EXPECT_EQ(s.FindOneOf("xc"), 2);
    EXPECT_EQ(CAtlStringA().FindOneOf("a"), -1);
    EXPECT_EQ(B(s.Mid(7, 1)), "");
    // SpanIncluding keeps the leading run of characters in the set, and SpanExcluding keeps the
    // run before the first character in the set.
    EXPECT_EQ(B(CAtlStringA("2024abc").SpanIncluding("0123456789")), "2024");
    EXPECT_EQ(B(CAtlStringA("a,b").SpanExcluding(",;")), "a");
}

TEST(AtlStringA, ReleaseBufferKeepsLength)
{
    CAtlStringA a;
    char* p = a.GetBufferSetLength(5);
    // ReleaseBuffer(-1) keeps the length of 5 that was set, even with a zero byte at index 2.
    memcpy(p, "ab\0de", 5);
    a.ReleaseBuffer(-1);
    EXPECT_EQ(a.GetLength(), 5);

    // Reading a file of n bytes with room for a final 0.
    const std::string file = "0123456789";
    CAtlStringA f;
    // The buffer has room for a final zero, and that zero counts in the length: 10 bytes become
    // 11.
    char* q = f.GetBufferSetLength(static_cast<int>(file.size()) + 1);
    memcpy(q, file.data(), file.size());
    q[file.size()] = 0;
    f.ReleaseBuffer(-1);
    EXPECT_EQ(f.GetLength(), static_cast<int>(file.size()) + 1);
}

TEST(AtlStringA, WideTextIsUtf8)
{
    const CAtlString cafe(L"caf\u00e9");
    EXPECT_EQ(B(CAtlStringA(L"caf\u00e9")), "caf\xc3\xa9");
    EXPECT_EQ(B(CAtlStringA(cafe)), "caf\xc3\xa9");
    CAtlStringA assigned;
    assigned = cafe;
    EXPECT_EQ(B(assigned), "caf\xc3\xa9");
    assigned = L"\U0001F600";
    EXPECT_EQ(B(assigned), "\xf0\x9f\x98\x80");
    assigned += L"\u00e9";
    assigned += CAtlString(L"\u00e9");
    EXPECT_EQ(B(assigned), "\xf0\x9f\x98\x80\xc3\xa9\xc3\xa9");
    EXPECT_EQ(B(CAtlStringA(L"abc\u00e9", 4)), "abc\xc3\xa9");
    EXPECT_EQ(B(CAtlStringA("x") + cafe), "xcaf\xc3\xa9");
    EXPECT_EQ(B(cafe + CAtlStringA("x")), "caf\xc3\xa9x");
    EXPECT_EQ(B(L"\u00e9" + CAtlStringA("x")), "\xc3\xa9x");
    // A lone surrogate makes the whole conversion empty, not just "a".
    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    EXPECT_TRUE(CAtlStringA(surrogate).IsEmpty());
    EXPECT_TRUE(CAtlStringA("x") == L"x");
    // The wide operand is converted before the case-insensitive compare, and ASCII case is
    // ignored.
    EXPECT_EQ(CAtlStringA("CAF\xc3\xa9").CompareNoCase(L"caf\u00e9"), 0);

    // The low-8-bit form is a separate, named helper.
    EXPECT_EQ(B(NarrowLow8Bits(cafe)), "caf\xe9");
    EXPECT_EQ(B(NarrowLow8Bits(L"\u20ac")), "\xac");
    EXPECT_TRUE(NarrowLow8Bits(static_cast<const wchar_t*>(nullptr)).IsEmpty());
}

TEST(AtlStringA, QStringIsUtf8BothWays)
{
    const QString q = QString::fromUtf8("Gr\xc3\xbc\xc3\x9f");
    // QString converts as UTF-8 in both directions, and a null QString assigns an empty string.
    CAtlStringA a(q);
    EXPECT_EQ(B(a), "Gr\xc3\xbc\xc3\x9f");
    EXPECT_EQ(static_cast<QString>(a), q);
    a = QString();
    EXPECT_TRUE(a.IsEmpty());
}

TEST(AtlStringA, Editing)
{
    CAtlStringA r("\xc3\xa9");
    // The narrow MakeReverse reverses bytes, so the two-byte sequence comes out in swapped order.
    r.MakeReverse();
    EXPECT_EQ(B(r), "\xa9\xc3");
    CAtlStringA s("aXa");
    EXPECT_EQ(s.Replace("a", "bb"), 2);
    EXPECT_EQ(B(s), "bbXbb");
    EXPECT_EQ(s.Replace("", "z"), 0);
    EXPECT_EQ(s.Remove('b'), 4);
    EXPECT_EQ(B(s), "X");
    // Index 5 is clamped to the end of "X", giving "Xyz", length 3. Delete returns the length
    // before deleting (4), as the wide form does.
    EXPECT_EQ(s.Insert(5, "yz"), 3);
    EXPECT_EQ(s.Insert(0, 'w'), 4);
    EXPECT_EQ(B(s), "wXyz");
    EXPECT_EQ(s.Delete(1, 99), 4);
    EXPECT_EQ(B(s), "w");
    CAtlStringA t("  MiXed \n");
    // Trim and the other trims return a reference, so calls chain.
    t.Trim().MakeUpper();
    EXPECT_EQ(B(t), "MIXED");
    t.MakeLower();
    EXPECT_EQ(B(t), "mixed");
    CAtlStringA u("xxaxx");
    u.TrimLeft('x').TrimRight("x");
    EXPECT_EQ(B(u), "a");
}

TEST(AtlStringA, Format)
{
    CAtlStringA s;
    s.Format("%s-%d", "a", 42);
    EXPECT_EQ(B(s), "a-42");
    const std::string longText(700, 'z');
    // The 700-byte argument is longer than a small first buffer, so AppendFormat must grow.
    s.AppendFormat("%s", longText.c_str());
    EXPECT_EQ(B(s), "a-42" + longText);
}

TEST(AtlStringA, Comparison)
{
    const CAtlStringA a("abc");
    EXPECT_TRUE(a == "abc");
    EXPECT_TRUE("abd" > a);
    EXPECT_TRUE(a < CAtlStringA("abd"));
    // Comparison operators accept wide operands too.
    EXPECT_TRUE(a != L"abd");
    EXPECT_EQ(a.CollateNoCase("ABC"), 0);
    EXPECT_TRUE(a <= "abc" && a >= L"abc");
}

} // namespace
