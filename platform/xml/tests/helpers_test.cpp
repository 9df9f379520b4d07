/*
 * Tests for the XML helpers. They cover TinyXML parsing through ParseXmlText and its nesting
 * limit, and the typed attribute readers, checked under both the C and a German locale. They also
 * cover element access, turning an element back into text through the writer, and the whitespace
 * setting kept apart between threads. Then come Base64 encode and decode, in memory and to files,
 * and the ReplaceFileOutsideGallery family with CopyWholeFile. XmlHelpersTest parses one document
 * per test into its members. The file tests work inside a sandbox temp directory that each fixture
 * owns.
 */
#include "platform/xml/XmlHelpers.h"

#include "platform/xml/tests/XmlTestSupport.h"
#include "platform/xml/FileOutput.h"
#include "testing/Sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <utility>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using xmltest::PathOf;

namespace
{

class XmlHelpersTest : public ::testing::Test
{
protected:
    // A failing ASSERT here returns only from Load, not from the test, and `root` then stays null.
    void Load(const char* xml)
    {
        ASSERT_EQ(ParseXmlText(doc, xml), S_OK) << xml;
        root = doc.RootElement();
        ASSERT_NE(root, nullptr);
    }
    TiXmlDocument doc;
    TiXmlElement* root = nullptr;
};

TEST_F(XmlHelpersTest, ParseReportsErrorsAndKeepsWhiteSpace)
{
    TiXmlDocument bad;
    // A mismatched end tag yields E_INVALIDARG, not TinyXML's own error state alone.
    EXPECT_EQ(ParseXmlText(bad, "<a><b></a>"), E_INVALIDARG);
    EXPECT_EQ(ParseXmlText(nullptr, "<a/>"), E_INVALIDARG);
    // The three spaces survive, so ParseXmlText parses with whitespace condensing off.
    Load("<a>x   y</a>");
    EXPECT_STREQ(root->GetText(), "x   y");
    // A later plain TinyXML parse sees condensing still off.
    TiXmlDocument later;
    // TinyXML keeps the condense setting process-wide, so this plain parse shows that ParseXmlText
    // leaves it off.
    later.Parse("<a>p   q</a>");
    EXPECT_STREQ(later.RootElement()->GetText(), "p   q");
}

// The part n times over.
std::string Repeated(int n, const std::string& part)
{
    std::string xml;
    for (int i = 0; i < n; ++i)
        xml += part;
    return xml;
}

TEST(XmlParseLimitsTest, AbsurdNestingIsRefusedBeforeTinyXmlRecursesIntoIt)
{
    const auto nested = Repeated;
    TiXmlDocument ok;
    // 1,000 levels is well under the limit and parses.
    EXPECT_EQ(ParseXmlText(ok, (nested(1000, "<a>") + nested(1000, "</a>")).c_str()), S_OK);
    const std::string refused[] = {
        nested(200000, "<a>"),
        nested(200000, "<a x='/>'><!-- /> -->"), // "/>" inside quotes and comments closes nothing
        nested(200000, "<a y=\"/>\"><![CDATA[/>]]>"),
    };
    for (const std::string& xml : refused)
    {
        TiXmlDocument d;
        EXPECT_EQ(ParseXmlText(d, xml.c_str()), E_INVALIDARG);
        // A refused document also reports an error and has no root, so no caller picks up a
        // partial tree.
        EXPECT_TRUE(d.Error());
        EXPECT_EQ(d.RootElement(), nullptr);
    }
    // Many siblings are no nesting.
    TiXmlDocument flat;
    // 20,000 empty siblings are only two levels deep, so the limit does not apply.
    EXPECT_EQ(ParseXmlText(flat, ("<r>" + nested(20000, "<a/>") + "</r>").c_str()), S_OK);
}

// Shapes where a count that does not read the document as TinyXML reads it
// sees far less nesting than TinyXML builds: each hides end tags from the
// count or starts the count below zero, then nests 200,000 levels.
TEST(XmlParseLimitsTest, NestingIsCountedAsTinyXmlReadsTheDocument)
{
    const auto times = Repeated;
    const int kDeep = 200000;
    // Take the end tags before any start tag. A count that let them push below zero would see only
    // 4,096 net opens, right at the limit, while TinyXML nests 204,096 levels.
    const struct
    {
        const char* name;
        std::string xml;
    } refused[] = {
        {"quote inside <!...> (TinyXML ends it at the first '>')", "<!x \"" + times(kDeep, "<a>")},
        {"quote inside <?...>", "<?pi '" + times(kDeep, "<a>")},
        {"end tags before any start tag", times(kDeep, "</a>") + times(kDeep + 4096, "<a>")},
        {"end tags inside a declaration's quoted version",
         times(kDeep, "<a>") + "<?xml version=\"" + times(kDeep, "</a>") + "\"?>" + times(kDeep, "<a>")},
        {"end tags swallowed by a character reference", times(kDeep, "<a>&#x</a>x41;")},
        {"end tags swallowed by a decimal reference", times(kDeep, "<a>&#</a>#65;")},
        {"end tags swallowed by a UTF-8 lead byte", times(kDeep, "<a>\xf0</a>")},
        {"end tags inside a single-quoted value", times(kDeep, "<a x='</a></a>'>")},
        {"end tag of another name", times(kDeep, "<a><b></a>")},
    };
    for (const auto& c : refused)
    {
        TiXmlDocument d;
        EXPECT_EQ(ParseXmlText(d, c.xml.c_str()), E_INVALIDARG) << c.name;
        EXPECT_EQ(d.RootElement(), nullptr) << c.name;
    }

    // What TinyXML reads well still parses, as deep as the limit allows.
    const struct
    {
        const char* name;
        std::string xml;
        const char* text; // of the innermost element
    } accepted[] = {
        {"the deepest allowed", times(4096, "<a>") + "x" + times(4096, "</a>"), "x"},
        {"markup-like text in every construct",
         "<?xml version='1.0' encoding=\"UTF-8\"?><!DOCTYPE r><?pi x?>"
         "<r x='&lt;/r>' y=\"'\"><![CDATA[</r>]]><!-- </r> --><!x \"></r>",
         "</r>"},
        {"references and multi-byte text", "<r>&#x41;&#66;&amp;caf\xc3\xa9 \xf0\x9f\x98\x80</r>",
         "AB&caf\xc3\xa9 \xf0\x9f\x98\x80"},
        {"byte order mark and spaces", "\xef\xbb\xbf<r a = \"1\" >t</r>", "t"},
    };
    for (const auto& c : accepted)
    {
        TiXmlDocument d;
        ASSERT_EQ(ParseXmlText(d, c.xml.c_str()), S_OK) << c.name << ": " << d.ErrorDesc();
        TiXmlElement* e = d.RootElement();
        ASSERT_NE(e, nullptr) << c.name;
        // Walks down the chain of first children to the innermost element.
        while (e->FirstChildElement())
            e = e->FirstChildElement();
        EXPECT_STREQ(e->GetText(), c.text) << c.name;
    }
    TiXmlDocument tooDeep;
    // 4,097 levels is one past the 4,096 that the deepest accepted case reaches.
    EXPECT_EQ(ParseXmlText(tooDeep, (times(4097, "<a>") + times(4097, "</a>")).c_str()), E_INVALIDARG);
}

TEST_F(XmlHelpersTest, StringAttributes)
{
    Load("<a s=\"caf\xc3\xa9\" e=\"\"/>");
    CAtlStringA narrow("unchanged");
    // An empty value reads as S_OK with an empty string, unlike the wide reader below.
    EXPECT_EQ(GetXmlAttributeStringA(root, "e", narrow), S_OK);
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(GetXmlAttributeStringA(root, "s", narrow), S_OK);
    EXPECT_STREQ(narrow, "caf\xc3\xa9");
    EXPECT_EQ(GetXmlAttributeStringA(root, "missing", narrow), E_INVALIDARG);
    EXPECT_EQ(GetXmlAttributeStringA(nullptr, "s", narrow), E_INVALIDARG);

    CAtlString wide(L"unchanged");
    // The wide reader rejects an empty value with E_FAIL and leaves the output untouched.
    EXPECT_EQ(GetXmlAttributeString(root, "e", wide), E_FAIL);
    EXPECT_TRUE(wide == CAtlString(L"unchanged"));
    EXPECT_EQ(GetXmlAttributeString(root, "s", wide), S_OK);
    EXPECT_TRUE(wide == CAtlString(L"caf\u00e9"));
}

// Text without a number ("abc") reads as 0 with S_OK. An empty value fails and keeps the old
// value. "12px" reads its leading 12. "99999999999" clamps to INT32_MAX. Any non-zero number is
// true.
void CheckNumbers(TiXmlElement* root)
{
    float f = -1;
    EXPECT_EQ(GetXmlAttributeFloat(root, "f", f), S_OK);
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_EQ(GetXmlAttributeFloat(root, "word", f), S_OK);
    EXPECT_EQ(f, 0.0f);
    f = 7;
    EXPECT_EQ(GetXmlAttributeFloat(root, "empty", f), E_FAIL);
    EXPECT_EQ(f, 7.0f);
    EXPECT_EQ(GetXmlAttributeFloat(root, "missing", f), E_INVALIDARG);

    int32_t i = 0;
    EXPECT_EQ(GetXmlAttributeInt(root, "px", i), S_OK);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(GetXmlAttributeInt(root, "huge", i), S_OK);
    EXPECT_EQ(i, INT32_MAX);
    bool b = true;
    EXPECT_EQ(GetXmlAttributeBool(root, "zero", b), S_OK);
    EXPECT_FALSE(b);
    EXPECT_EQ(GetXmlAttributeBool(root, "two", b), S_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(GetXmlAttributeBool(root, "empty", b), E_FAIL);
}

TEST_F(XmlHelpersTest, NumbersAreReadLocaleFree)
{
    Load("<a f=\"1.50\" word=\"abc\" empty=\"\" px=\"12px\" huge=\"99999999999\" zero=\"0\" two=\"2\"/>");
    CheckNumbers(root);
    // The same element is read again under a decimal comma. "1.50" must still give 1.5, so the
    // readers do not go through the process locale.
    xmltest::GermanLocale german;
    REQUIRE_GERMAN_LOCALE(german);
    CheckNumbers(root);
}

// A float attribute that no float can hold counts as missing, so no reader
// takes a non-finite coordinate or size from a page.
TEST(XmlFloatAttributeTest, NonFiniteAndOutOfRangeCountAsMissing)
{
    // 7 marks a value left untouched. 3.5e38 is above the largest float (about 3.40e38) and is
    // refused. "1e-50" underflows to 0 and is accepted. Trailing text after a number is ignored.
    const struct
    {
        const char* text;
        HRESULT result;
        float value; // 7 when left as it was
    } cases[] = {
        {"nan", E_INVALIDARG, 7},     {"-nan", E_INVALIDARG, 7},      {"NaN(1)", E_INVALIDARG, 7},
        {"inf", E_INVALIDARG, 7},     {"-Infinity", E_INVALIDARG, 7}, {"1e39", E_INVALIDARG, 7},
        {"-1e39", E_INVALIDARG, 7},   {"3.5e38", E_INVALIDARG, 7},    {"1e400", E_INVALIDARG, 7},
        {"0x1p200", E_INVALIDARG, 7}, {"3.4e38 5", S_OK, 3.4e38f},    {"-3.4e38", S_OK, -3.4e38f},
        {"1e-50", S_OK, 0},           {"12.5px", S_OK, 12.5f},
    };
    for (const auto& c : cases)
    {
        TiXmlElement element("e");
        element.SetAttribute("v", c.text);
        float value = 7;
        EXPECT_EQ(GetXmlAttributeFloat(&element, "v", value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(XmlHelpersTest, Colors)
{
    // "#ff8000" reads as 0x000080FF: red lands in the low byte, matching the writer's 0x00BBGGRR.
    // Only lowercase "none" gives 0xFFFFFFFF. Short, non-hex or empty values fail and leave
    // 0x12345678.
    Load("<a c=\"#ff8000\" u=\"#FF8000\" n=\"none\" N=\"None\" e=\"\" s=\"#ff80\" x=\"#gg0000\"/>");
    struct Case
    {
        const char* name;
        HRESULT result;
        uint32_t value;
    };
    const Case cases[] = {
        {"c", S_OK, 0x000080FF},   {"u", S_OK, 0x000080FF},
        {"n", S_OK, 0xFFFFFFFF},   {"N", E_FAIL, 0x12345678},
        {"e", E_FAIL, 0x12345678}, {"s", E_FAIL, 0x12345678},
        {"x", E_FAIL, 0x12345678}, {"missing", E_INVALIDARG, 0x12345678},
    };
    for (const Case& c : cases)
    {
        uint32_t value = 0x12345678;
        EXPECT_EQ(GetXmlAttributeColor(root, c.name, value), c.result) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST_F(XmlHelpersTest, ListsAndDataUris)
{
    Load("<a l=\"a,,b,\" one=\"x\" e=\"\" d=\"data:;base64,QUJD\" nd=\"QUJD\" "
         "f=\"data:application/x-shockwave-flash;base64,QU JD\" nf=\"x "
         "data:application/x-shockwave-flash;base64,\"/>");
    CAtlArray<CAtlStringA> items;
    // A stale item is put in first, so the test shows that the reader empties the array before
    // filling it.
    items.Add(CAtlStringA("stale"));
    // "a,,b," splits at every comma, keeping the empty items, so it gives four items.
    EXPECT_EQ(GetXmlListAttribute(root, "l", items), S_OK);
    ASSERT_EQ(items.GetCount(), 4u);
    EXPECT_STREQ(items[0], "a");
    EXPECT_STREQ(items[1], "");
    EXPECT_STREQ(items[2], "b");
    EXPECT_STREQ(items[3], "");
    EXPECT_EQ(GetXmlListAttribute(root, "one", items), S_OK);
    EXPECT_EQ(items.GetCount(), 1u);
    // An empty attribute still gives one empty item, not an empty array.
    EXPECT_EQ(GetXmlListAttribute(root, "e", items), S_OK);
    ASSERT_EQ(items.GetCount(), 1u);
    EXPECT_STREQ(items[0], "");
    EXPECT_EQ(GetXmlListAttribute(root, "missing", items), E_INVALIDARG);

    CAtlStringA text;
    // The value must start with "data:;base64,"; only the text after it is returned.
    EXPECT_EQ(GetXmlDataUriAttribute(root, "d", text), S_OK);
    EXPECT_STREQ(text, "QUJD");
    EXPECT_EQ(GetXmlDataUriAttribute(root, "nd", text), E_FAIL);
    // The flash reader drops the space inside "QU JD". "nf" fails because its prefix does not open
    // the value.
    EXPECT_EQ(GetXmlFlashDataUri(root, "f", text), S_OK);
    EXPECT_STREQ(text, "QUJD");
    EXPECT_EQ(GetXmlFlashDataUri(root, "nf", text), E_FAIL);
}

TEST_F(XmlHelpersTest, ElementTextAndChildren)
{
    Load("<r><t>hi &amp; \xc3\xa9</t><e><x/>after</e><b/><c/><!-- c --><b>2</b></r>");
    TiXmlElement* t = GetXmlFirstChildElement(root, "t");
    TiXmlElement* e = GetXmlFirstChildElement(root, "e");
    ASSERT_TRUE(t && e);
    EXPECT_EQ(GetXmlFirstChildElement(root), t);
    EXPECT_EQ(GetXmlFirstChildElement(nullptr), nullptr);

    CAtlStringA narrow;
    EXPECT_EQ(GetXmlElementTextA(t, narrow), S_OK);
    EXPECT_STREQ(narrow, "hi & \xc3\xa9");
    // The narrow reader fails on an element whose first child is an element. The wide reader
    // returns S_OK there and leaves its output as it was.
    EXPECT_EQ(GetXmlElementTextA(e, narrow), E_INVALIDARG);
    CAtlString wide(L"unchanged");
    EXPECT_EQ(GetXmlElementText(e, wide), S_OK);
    EXPECT_TRUE(wide == CAtlString(L"unchanged"));
    EXPECT_EQ(GetXmlElementText(t, wide), S_OK);
    EXPECT_TRUE(wide == CAtlString(L"hi & \u00e9"));
    EXPECT_EQ(GetXmlElementText(nullptr, wide), E_INVALIDARG);

    // For an element, the node value is its name.
    EXPECT_EQ(GetXmlNodeValue(e, narrow), S_OK);
    EXPECT_STREQ(narrow, "e");
    EXPECT_EQ(GetXmlNodeValue(nullptr, narrow), E_INVALIDARG);

    CAtlArray<TiXmlElement*> children;
    EXPECT_EQ(GetXmlChildElements(root, children), S_OK);
    // t, e, b, c and the second b: the comment is not an element.
    EXPECT_EQ(children.GetCount(), 5u);
    EXPECT_EQ(GetXmlChildElements(nullptr, children), E_INVALIDARG);
    // A null parent fails and still leaves the array empty.
    EXPECT_EQ(children.GetCount(), 0u);

    CAtlArray<TiXmlElement*> found;
    // "/b" matches both b children, in document order; a path without the leading slash is
    // refused.
    EXPECT_EQ(FindXmlElementsByPath(root, found, "/b"), S_OK);
    ASSERT_EQ(found.GetCount(), 2u);
    EXPECT_EQ(found[0]->FirstChild(), nullptr);
    EXPECT_STREQ(found[1]->GetText(), "2");
    EXPECT_EQ(FindXmlElementsByPath(root, found, "b"), E_INVALIDARG);
    // The first segment is skipped, so this finds x under e.
    EXPECT_EQ(FindXmlElementsByPath(root, found, "ignored/e/x"), S_OK);
    EXPECT_EQ(found.GetCount(), 1u);
    EXPECT_EQ(FindXmlElementsByPath(root, found, "/nothing"), S_OK);
    EXPECT_EQ(found.GetCount(), 0u);

    CAtlArray<TiXmlAttribute*> attributes;
    TiXmlDocument other;
    ASSERT_EQ(ParseXmlText(other, "<a x=\"1\" y=\"2\"/>"), S_OK);
    EXPECT_EQ(GetXmlElementAttributes(other.RootElement(), attributes), S_OK);
    ASSERT_EQ(attributes.GetCount(), 2u);
    EXPECT_STREQ(attributes[1]->Name(), "y");
}

TEST_F(XmlHelpersTest, WriteElementThroughTheWriter)
{
    // The persistence element's text comes back as CDATA, the other text escaped, and the empty
    // element self-closed. The comment is dropped, and so is the text "lost", which follows a
    // child element.
    Load("<r a=\"1&amp;2\"><persistence>a&lt;b</persistence><p>a&lt;b</p><e/><!-- c --><t>x<i/>lost</t></r>");
    CAtlStringA text;
    EXPECT_EQ(GetXmlElementAsText(root, text), S_OK);
    EXPECT_STREQ(text, "<r a=\"1&amp;2\"><persistence><![CDATA[a<b]]></persistence><p>a&lt;b</p><e/>"
                       "<t>x<i/></t></r>");
    EXPECT_EQ(GetXmlElementAsText(nullptr, text), E_INVALIDARG);
    EXPECT_EQ(WriteXmlElement(nullptr, root), E_INVALIDARG);
}

TEST(XmlCondenseTest, ConcurrentParsesKeepTheirOwnSetting)
{
    const char* xml = "<a>x   y</a>";
    std::atomic<int> wrong{0};
    // Each thread parses 2,000 times with its own setting. A result with the other thread's
    // whitespace handling counts as wrong, so the setting must not leak between concurrent parses.
    auto run = [&](bool condense)
    {
        for (int i = 0; i < 2000; ++i)
        {
            TiXmlDocument d;
            if (ParseXmlTextCondensed(d, xml, condense) != S_OK)
                ++wrong;
            else if (std::string(d.RootElement()->GetText()) != (condense ? "x y" : "x   y"))
                ++wrong;
        }
    };
    std::thread on(run, true), off(run, false);
    on.join();
    off.join();
    EXPECT_EQ(wrong.load(), 0);
    TiXmlDocument d;
    // Parsing once through ParseXmlText turns the process-wide switch back off.
    ParseXmlText(d, xml); // leave the switch off for the other tests
}

// --- Base64 ---

TEST(Base64Test, EncodeTable)
{
    struct Case
    {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"abc", "YWJj"}, {"\xff", "/w=="}, {"ab", "YWI="}, {"", ""}, {"hello!?", "aGVsbG8hPw=="}};
    for (const Case& c : cases)
    {
        char out[32];
        // 99 is a sentinel that each successful encode must overwrite with the real length.
        size_t length = 99;
        EXPECT_TRUE(Base64Encode(c.bytes.data(), c.bytes.size(), out, sizeof out, &length));
        EXPECT_EQ(std::string(out, length), c.text);
        EXPECT_STREQ(Base64EncodeToStringA(c.bytes.data(), c.bytes.size(), "p:"),
                     (std::string("p:") + c.text).c_str());
    }
    char small[3];
    size_t length = 0;
    // Three bytes need four characters. The call fails on a 3-byte buffer and still reports the 4
    // needed.
    EXPECT_FALSE(Base64Encode("abc", 3, small, sizeof small, &length));
    EXPECT_EQ(length, 4u);
}

TEST(Base64Test, DecodeTable)
{
    struct Case
    {
        std::string text;
        size_t length;
        bool ok;
        std::string bytes;
    };
    // In "+ YWJj" with length 6, the leading "+ " is skipped and "abc" decodes. A space or line
    // feed between groups ("YW J", the line feed case) fails the whole decode.
    const Case cases[] = {
        {"YWJj", 4, true, "abc"},
        {"+ YWJj", 6, true, "abc"},
        {"", 0, false, ""},
        {"YW", 2, true, ""},
        {"YWI=", 4, true, "ab"},
        {"/w==", 4, true, "\xff"},
        {"YQ==YWJj", 8, true, "aabc"}, // "=" only shortens its own group
        {"YW J", 4, false, ""},
        {"YWJj\nYWJj", 9, false, ""},
        {"YWJjYW", 6, true, "abc"}, // a short tail is ignored
        {"+ YW", 4, true, ""},      // the skipped characters count
        {"=WJj", 4, false, ""},
    };
    for (const Case& c : cases)
    {
        // An exact-size copy, so a read past the text shows up.
        std::vector<char> exact(c.text.begin(), c.text.end());
        unsigned char out[16];
        size_t length = 77;
        EXPECT_EQ(Base64Decode(exact.data(), c.length, out, sizeof out, &length), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.bytes) << c.text;
        }
    }
}

TEST(Base64Test, DecodeNeverWritesPastTheCapacity)
{
    unsigned char out[4] = {0, 0, 0, 0x5A};
    size_t length = 0;
    // Six decoded bytes do not fit a capacity of 3. The call fails without touching out[3], whose
    // 0x5A guard stays.
    EXPECT_FALSE(Base64Decode("YWJjYWJj", 8, out, 3, &length));
    EXPECT_EQ(out[3], 0x5A);
    // "YWJjYQ==" decodes to exactly four bytes, which fits a capacity of 4.
    EXPECT_TRUE(Base64Decode("YWJjYQ==", 8, out, 4, &length));
    EXPECT_EQ(length, 4u);
    // Here one size_t carries the capacity in and the length out: 2 is too small for "abc", 3
    // fits.
    size_t inOut = 2;
    EXPECT_FALSE(Base64Decode("YWJj", 4, out, &inOut));
    inOut = 3;
    EXPECT_TRUE(Base64Decode("YWJj", 4, out, &inOut));
    EXPECT_EQ(inOut, 3u);
}

class Base64FileTest : public vxtest::SandboxTest
{
protected:
    vxtest::TempDir dir{"xmlbase64"};
};

TEST_F(Base64FileTest, FilesRoundTripAndFailuresLeaveNoFile)
{
    std::string data;
    // 7 shares no factor with 256, so char(i * 7) covers every byte value, zero included.
    for (int i = 0; i < 10000; ++i)
        data += char(i * 7);
    std::string source = dir.write("src.bin", data);
    CAtlStringA text;
    EXPECT_EQ(Base64EncodeFile(PathOf(source), text, "data:;base64,"), S_OK);
    EXPECT_EQ(Base64EncodeFile(PathOf(dir.file("missing")), text), E_INVALIDARG);
    // Encoding again without a prefix replaces the text, so the decode below sees plain Base64.
    EXPECT_EQ(Base64EncodeFile(PathOf(source), text), S_OK);

    std::string target = dir.file("out.bin");
    EXPECT_EQ(Base64DecodeToFile(PathOf(target), text, size_t(text.GetLength())), S_OK);
    EXPECT_EQ(vxtest::readFile(target).value_or(""), data);

    std::string bad = dir.file("bad.bin");
    // The '!' makes the decode fail, and no file is created.
    EXPECT_EQ(Base64DecodeToFile(PathOf(bad), "YWJjYW!j", 8), E_FAIL);
    EXPECT_FALSE(vxtest::readFile(bad).has_value());
    // A bad text leaves a file that is already there as it was.
    std::string kept = dir.write("kept.bin", "precious");
    EXPECT_EQ(Base64DecodeToFile(PathOf(kept), "YWJjYW!j", 8), E_FAIL);
    EXPECT_EQ(vxtest::readFile(kept).value_or(""), "precious");

    std::string tiny = dir.file("tiny.bin");
    // "YW" decodes to no bytes, yet it succeeds and leaves an empty file. value_or("x") tells an
    // empty file from a missing one.
    EXPECT_EQ(Base64DecodeToFile(PathOf(tiny), "YW", 2), S_OK);
    EXPECT_EQ(vxtest::readFile(tiny).value_or("x"), "");
    // A target in a folder that does not exist is refused with E_INVALIDARG.
    EXPECT_EQ(Base64DecodeToFile(PathOf(dir.file("no/folder")), "YWJj", 4), E_INVALIDARG);

    // Writing the data URI attribute.
    CComPtr<IVeltraXMLWriter> w;
    CreateXmlStringWriter(&w);
    w->StartElement("i");
    WriteXmlDataUriAttribute(w, "href", "abc", 3);
    w->EndElement("i");
    // The string writer self-closes an element with nothing written into it.
    EXPECT_STREQ(w->GetXml(), "<i href=\"data:;base64,YWJj\"/>");
}

} // namespace

class ReplaceFromFileTest : public vxtest::SandboxTest
{
protected:
    vxtest::TempDir dir{"xmlreplace"};
};

// The target gets the source's bytes from its start (the source's offset
// untouched) and keeps its mode; a source that is not a regular file leaves
// the target as it was and no temp file beside it.
TEST_F(ReplaceFromFileTest, CopiesWholeFileOrLeavesTargetAlone)
{
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 13);
    const std::string source = dir.write("source.bin", data);
    const std::string target = dir.write("target.bin", "old");
    // Mode 0640 must survive the replacement.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Offset 5 is set before the copy, so the test can show the copy reads from the start and
    // leaves the descriptor's offset at 5.
    ASSERT_EQ(lseek(fd, 5, SEEK_SET), 5);
    struct stat opened;
    ASSERT_EQ(fstat(fd, &opened), 0);
    EXPECT_TRUE(ReplaceFileOutsideGalleryFromFile(PathOf(target), fd, CCheckedFile(opened)));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 5);
    close(fd);
    EXPECT_EQ(vxtest::readFile(target).value_or(""), data);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    struct stat folderStatus;
    ASSERT_EQ(fstat(folder, &folderStatus), 0);
    // A directory descriptor and -1 are both refused, and the target keeps the data from the first
    // copy.
    EXPECT_FALSE(ReplaceFileOutsideGalleryFromFile(PathOf(target), folder, CCheckedFile(folderStatus)));
    EXPECT_FALSE(ReplaceFileOutsideGalleryFromFile(PathOf(target), -1, CCheckedFile(opened)));
    close(folder);
    EXPECT_EQ(vxtest::readFile(target).value_or(""), data);
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        entries += e.is_regular_file() ? 1 : 0;
    // Only source.bin and target.bin: no temp file was left beside the target.
    EXPECT_EQ(entries, 2u);
}

// The copy is of the source as checked when it was opened: grown or shrunk
// since, it fails and leaves the target alone. A log its writer appends to
// is copied as large as it was checked, however it grew since.
TEST_F(ReplaceFromFileTest, CopiesOnlyAsChecked)
{
    // 1 MiB is checked. Then it grows by 4 MiB, or is cut to 512 KiB. Only the growing-log check
    // copies a grown source, and then only its first 1 MiB.
    const std::string checked(1 << 20, 'c');
    const struct
    {
        const char* name;
        bool log;          // checked as a growing log
        std::string grown; // appended after the check
        bool shrunk;       // cut to half after the check
        bool copied;
        std::string result; // the target afterwards
    } cases[] = {
        {"unchanged", false, "", false, true, checked},
        {"grown", false, std::string(4 << 20, 'g'), false, false, "old"},
        {"shrunk", false, "", true, false, "old"},
        {"a log grown, copied as checked", true, std::string(4 << 20, 'g'), false, true, checked},
        {"a log shrunk", true, "", true, false, "old"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string source = dir.write("source.log", checked);
        const std::string target = dir.write("target.log", "old");
        const int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat opened;
        ASSERT_EQ(fstat(fd, &opened), 0);
        {
            // The bytes are appended through a separate stream, so `opened` keeps the size seen at
            // the check.
            std::FILE* f = std::fopen(source.c_str(), "ab");
            ASSERT_TRUE(f);
            std::fwrite(c.grown.data(), 1, c.grown.size(), f);
            std::fclose(f);
        }
        if (c.shrunk)
            ASSERT_EQ(truncate(source.c_str(), off_t(checked.size() / 2)), 0);
        const CCheckedFile check = c.log ? CCheckedFile::GrowingLog(opened) : CCheckedFile(opened);
        EXPECT_EQ(ReplaceFileOutsideGalleryFromFile(PathOf(target), fd, check), c.copied);
        close(fd);
        EXPECT_TRUE(vxtest::readFile(target).value_or("") == c.result);
    }
}

// A source that changes while it is copied, after its first bytes were
// read and before its last: the copy fails when it has read them all.
// The copy writes into a pipe whose reader changes the source once the
// first bytes arrive and only then drains the rest, so the change falls
// inside the copy whatever the machine's speed.
TEST_F(ReplaceFromFileTest, ASourceChangedDuringTheCopyFailsIt)
{
    const std::string checked(1 << 20, 'c');
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> change;
        bool copied;
    } cases[] = {
        {"unchanged", [](const std::string&) {}, true},
        {"appended to", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }, false},
        {"cut", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 1000), 0); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string source = dir.write("source.bin", checked);
        const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(in, 0);
        struct stat opened;
        ASSERT_EQ(fstat(in, &opened), 0);
        int pipeEnds[2];
        ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
        std::string received;
        // The reader collects everything written into the pipe and makes the change once, after
        // its first read.
        std::thread reader(
            [&]
            {
                char buffer[4096];
                bool changed = false;
                for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
                {
                    received.append(buffer, static_cast<size_t>(n));
                    // std::exchange returns the old flag, so the change runs only on the first
                    // chunk.
                    if (!std::exchange(changed, true))
                        c.change(source);
                }
            });
        // The pipe holds only a limited amount, so CopyWholeFile blocks until the reader drains
        // it. The change therefore lands after the first bytes and before the last.
        const bool copied = CopyWholeFile(in, pipeEnds[1], CCheckedFile(opened));
        // Closing the write end lets the reader's read() return 0, so the thread can finish.
        close(pipeEnds[1]);
        reader.join();
        close(pipeEnds[0]);
        close(in);
        EXPECT_EQ(copied, c.copied);
        EXPECT_GT(received.size(), 0u) << "the copy began";
    }
}

namespace
{

size_t OpenDescriptors()
{
    size_t count = 0;
    // The iterator's own descriptor appears in each count, so the before and after counts compare
    // alike.
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        (void)e;
        ++count;
    }
    return count;
}

} // namespace

// A large file replaced again and again: each time the target holds the new
// bytes, and no descriptor on a replaced file is left open.
TEST_F(ReplaceFromFileTest, LargeReplacedFilesAreLetGo)
{
    const size_t before = OpenDescriptors();
    const std::string target = dir.write("large.bin", std::string(3 << 20, 'a'));
    for (int round = 0; round < 20; ++round)
    {
        // Each round has a new size and byte, 2 MiB plus the round number of bytes, from 'b' up to
        // 'u' at round 19. Stale bytes from an earlier round would show.
        const std::string data(std::string::size_type(2 << 20) + round, char('b' + round));
        ASSERT_TRUE(ReplaceFileOutsideGallery(PathOf(target), data.data(), data.size()));
        ASSERT_EQ(vxtest::readFile(target).value_or(""), data);
    }
    size_t now = OpenDescriptors();
    // Polls up to 500 × 10 ms, that is 5 s, so descriptors released some time after the call still
    // count as let go.
    for (int wait = 0; wait < 500 && now > before; ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = OpenDescriptors();
    }
    EXPECT_LE(now, before);
}

// A target that already holds the bytes is left alone (same file); any
// other target is replaced as ReplaceFileOutsideGallery does it.
TEST_F(ReplaceFromFileTest, UnlessSameLeavesOnlyAnEqualSoleFileAlone)
{
    // The equal case must keep the same file, with the same inode. An equal file with a second
    // hard link is replaced all the same. A symbolic link fails and leaves the file behind it as
    // it was.
    struct Case
    {
        const char* name;
        const char* old; // nullptr: no file
        bool secondName;
        bool link;
        bool result;
        bool sameFile;
    } cases[] = {
        {"equal", "payload", false, false, true, true},
        {"same size, other bytes", "paYload", false, false, true, false},
        {"longer", "payload!", false, false, true, false},
        {"missing", nullptr, false, false, true, false},
        {"equal with a second name", "payload", true, false, true, false},
        {"link to an equal file", "payload", false, true, false, true},
    };
    for (const Case& c : cases)
    {
        const std::string target = dir.file(std::string(c.name) + ".bin");
        std::string real = target;
        if (c.link)
        {
            real = dir.write(std::string(c.name) + ".real", c.old);
            ASSERT_EQ(symlink(real.c_str(), target.c_str()), 0);
        }
        else if (c.old)
            dir.write(std::string(c.name) + ".bin", c.old);
        if (c.secondName)
        {
            ASSERT_EQ(link(target.c_str(), (target + ".other").c_str()), 0);
        }
        struct stat before = {};
        // `existed` is false for the missing case, so sameFile can only be true where a file stood
        // before.
        const bool existed = stat(real.c_str(), &before) == 0;
        EXPECT_EQ(ReplaceFileOutsideGalleryUnlessSame(PathOf(target), "payload", 7), c.result) << c.name;
        struct stat after = {};
        ASSERT_EQ(stat(real.c_str(), &after), 0) << c.name;
        // The inode compare tells a file left in place from one replaced by a new file.
        EXPECT_EQ(existed && after.st_ino == before.st_ino, c.sameFile) << c.name;
        // The link case reads through to the real file, which must still hold its old bytes.
        EXPECT_EQ(vxtest::readFile(real).value_or(""), c.link ? c.old : "payload") << c.name;
        if (c.secondName)
        {
            // The second name now names the old file, which holds "payload" in this case either
            // way.
            EXPECT_EQ(vxtest::readFile(target + ".other").value_or(""), "payload") << c.name;
        }
    }
}
