/*
 * Table tests for the gallery's wide-string helpers: title ordering, turning a title into an
 * upper-case name, turning a path into a URL, XML escaping and the UTF-8 round trip. Each test
 * walks a case array and prints the input when a check fails. The fixture sets the C.UTF-8 locale
 * before each test and restores C afterwards, so any locale-dependent conversion sees UTF-8.
 */
#include "gallery/model/GalleryStrings.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{

class GalleryStringsTest : public ::testing::Test
{
protected:
    void SetUp() override { setlocale(LC_ALL, "C.UTF-8"); }
    void TearDown() override { setlocale(LC_ALL, "C"); }
};

// Reduces a comparison to -1, 0 or 1, so the cases check only the order: Sign(-7) is 0 - 1 = -1.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// The cases expect letters to compare without case first ("apple" before "Banana"), lower case
// after upper case when the letters match, an empty title after any other, and null equal to
// empty.
TEST_F(GalleryStringsTest, TitleOrder)
{
    // A one-character string holding the marker; the cases expect it to sort after "a".
    const wchar_t marker[] = {0xFEFF, 0};
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {
        {L"apple", L"Banana", -1}, {L"b", L"B", 1},   {L"B", L"b", -1},  {L"", L"x", 1},
        {L"x", L"", -1},           {L"", nullptr, 0}, {marker, L"a", 1}, {L"same", L"same", 0},
        {L"Zeta", L"alpha", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(GalleryCompareStrings(c.a, c.b)), c.sign) << c.a << L" / " << (c.b ? c.b : L"(null)");
}

// Runs of spaces become one underscore, and "-", "." and non-ASCII letters are dropped. An empty
// title becomes UNTITLED, and the result is cut to 30 characters (26 letters plus ABCD).
TEST_F(GalleryStringsTest, NameFromTitle)
{
    struct Case
    {
        const wchar_t* title;
        const wchar_t* name;
    } cases[] = {
        {L"My cats  2", L"MY_CATS_2"},
        {L"", L"UNTITLED"},
        {L"  a", L"_A"},
        {L"abcdefghijklmnopqrstuvwxyzabcdefghijklmn", L"ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"},
        {L"a-b . c", L"AB_C"},
        {L"\x00E9t\x00E9", L"T"},
    };
    for (const Case& c : cases)
    {
        CAtlString name;
        EXPECT_STREQ(GalleryMakeNameFromTitle(name, c.title), c.name) << c.title;
    }
}

TEST_F(GalleryStringsTest, PathToUrl)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* scheme;
        int spaceMode;
        const wchar_t* url;
    } cases[] = {
        {L"/tmp/my file.png", nullptr, 0, L"file:///tmp/my%20file.png"},
        {L"/tmp/my file.png", nullptr, 43, L"file:///tmp/my+file.png"},
        {L"/tmp/my file.png", nullptr, 32, L"file:///tmp/my file.png"},
        {L"/tmp/my file.png", nullptr, 95, L"file:///tmp/my%20file.png"},
        {L"/a/\x00C3\\b", L"", 0, L"/a/%C3%83/b"},
        {L"x#?&%", L"http://h/", 0, L"http://h/x%23%3F%26%25"},
    };
    for (const Case& c : cases)
    {
        CAtlString url;
        EXPECT_STREQ(GalleryPathToUrl(url, c.path, c.scheme, c.spaceMode), c.url) << c.path;
    }
}

TEST_F(GalleryStringsTest, XmlEscapeRoundTrip)
{
    CAtlStringA escaped;
    EXPECT_STREQ(GalleryXmlEscape(escaped, L"a&b"), "a&amp;b");
    EXPECT_STREQ(GalleryXmlEscape(escaped, L"<\"x\" 'y'>"), "&lt;&quot;x&quot; &apos;y&apos;&gt;");
    EXPECT_STREQ(GalleryXmlEscape(escaped, L"caf\x00E9"), "caf\xC3\xA9");
    EXPECT_STREQ(GalleryXmlEscape(escaped, L""), "");

    CAtlStringA utf8;
    CAtlString wide;
    // The second element lies above 0xFFFF, so the round trip must keep a character that needs
    // four UTF-8 bytes.
    const wchar_t text[] = {L'G', 0x1D11E, 0x20AC, 0};
    EXPECT_STREQ(GalleryWideFromUtf8(wide, GalleryUtf8FromWide(utf8, text)), text);
}

} // namespace
