/*
 * Tests the XML writer through its string, file, descriptor and compressed-file factories. Most
 * cases hand a lambda of writer calls to Written and compare the exact text, so escaping, the
 * dropping of characters XML forbids, CDATA splitting and number formats are checked byte for
 * byte. The file-backed tests write into the fixture's temporary folder and read the bytes back
 * after Close. /dev/full serves as a sink whose writes fail, to check that the error shows in
 * Close or in later calls. Written's output is also the reference the descriptor writer's file
 * must match.
 */
#include "platform/xml/XmlWriter.h"

#include "platform/xml/tests/XmlTestSupport.h"
#include "testing/Sandbox.h"

#include <fcntl.h>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>
#include <zlib.h>

using xmltest::PathOf;

namespace
{

// Runs the calls on a fresh string writer and returns the text.
std::string Written(const std::function<void(IVeltraXMLWriter*)>& calls)
{
    // EXPECT rather than ASSERT, so a failed creation is reported and the calls still run; GetXml
    // returns everything the string writer gathered in memory.
    CComPtr<IVeltraXMLWriter> w;
    EXPECT_EQ(CreateXmlStringWriter(&w), S_OK);
    calls(w);
    return std::string(w->GetXml());
}

// The size check pins that nothing, not even a newline, follows the closing ?> of the declaration.
TEST(XmlWriterTest, DeclarationIsExactlyFiftyFiveBytes)
{
    std::string text = Written([](IVeltraXMLWriter* w) { EXPECT_EQ(w->WriteXmlDeclaration(), S_OK); });
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    EXPECT_EQ(text.size(), 55u);
}

TEST(XmlWriterTest, ElementsTextAndAttributes)
{
    // One table row: the name is streamed into the failure message, calls runs on a fresh writer
    // and expected is the whole output.
    struct Case
    {
        const char* name;
        std::function<void(IVeltraXMLWriter*)> calls;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"empty element", [](IVeltraXMLWriter* w) { w->StartElement("a"), w->EndElement("a"); }, "<a/>"},
        {"nested",
         [](IVeltraXMLWriter* w)
         { w->StartElement("a"), w->StartElement("b"), w->EndElement("b"), w->EndElement("a"); },
         "<a><b/></a>"},
        {"escaped attribute",
         [](IVeltraXMLWriter* w) { w->StartElement("a"), w->WriteAttribute("x", "1&2"), w->EndElement("a"); },
         "<a x=\"1&amp;2\"/>"},
        {"text element", [](IVeltraXMLWriter* w) { WriteXmlTextElement(w, "a", "x<y"); }, "<a>x&lt;y</a>"},
        {"empty text still closes the tag", [](IVeltraXMLWriter* w) { WriteXmlTextElement(w, "a", ""); },
         "<a></a>"},
        {"quotes in text and values",
         [](IVeltraXMLWriter* w)
         { w->StartElement("a"), w->WriteAttribute("q", "\"'>"), w->WriteText("\"'"), w->EndElement("a"); },
         "<a q=\"&quot;&apos;&gt;\">&quot;&apos;</a>"},
        {"forbidden controls dropped, tab, LF, CR and UTF-8 kept",
         [](IVeltraXMLWriter* w)
         {
             // The literals are split so that the hex escapes \x1f and \x80 do not swallow the
             // following hex digits 2 and b. Dropped here: \x01, \x1f, \x08 and \x0b. A tab in an
             // attribute becomes &#x9;, and CR in text becomes &#xD;. LF in text and the UTF-8
             // bytes of é pass unchanged.
             w->StartElement("a"),
                 w->WriteAttribute("v", "1\x01\x1f"
                                        "2\t"),
                 w->WriteText("x\x08y\n\r\xc3\xa9\x0b"), w->EndElement("a");
         },
         "<a v=\"12&#x9;\">xy\n&#xD;\xc3\xa9</a>"},
        {"three-part value",
         [](IVeltraXMLWriter* w)
         {
             // A null part ends the value: ("a", nullptr, "c") gives "a" and ("a", "b", nullptr)
             // gives "ab"; each part is escaped, so "&" becomes &amp;.
             w->StartElement("a"), w->WriteAttribute("v", "a", nullptr, "c"),
                 w->WriteAttribute("w", "a", "&", "c"), w->WriteAttribute("x", "a", "b", nullptr),
                 w->EndElement("a");
         },
         "<a v=\"a\" w=\"a&amp;c\" x=\"ab\"/>"},
        {"wide value as UTF-8",
         [](IVeltraXMLWriter* w)
         { w->StartElement("a"), w->WriteAttribute("t", L"caf\u00e9 \U0001F600<"), w->EndElement("a"); },
         "<a t=\"caf\xc3\xa9 \xf0\x9f\x98\x80&lt;\"/>"},
        {"raw into the open start tag",
         [](IVeltraXMLWriter* w) { w->StartElement("a"), w->WriteRaw(" r='1'"), w->EndElement("a"); },
         "<a r='1'/>"},
        {"raw text unescaped", [](IVeltraXMLWriter* w) { WriteXmlRawTextElement(w, "a", "<b/>&amp;"); },
         "<a><b/>&amp;</a>"},
        {"CDATA",
         [](IVeltraXMLWriter* w) { w->StartElement("a"), WriteXmlCData(w, "x<y&z"), w->EndElement("a"); },
         "<a><![CDATA[x<y&z]]></a>"},
        {"CDATA holding its own terminator",
         [](IVeltraXMLWriter* w) { w->StartElement("a"), WriteXmlCData(w, "a]]>b\x01"), w->EndElement("a"); },
         "<a><![CDATA[a]]]]><![CDATA[>b]]></a>"},
        {"int, bool, color",
         [](IVeltraXMLWriter* w)
         {
             // Negative ints keep their sign and true is written as 1.
             w->StartElement("a");
             WriteXmlIntAttribute(w, "i", -42);
             WriteXmlBoolAttribute(w, "b", true);
             // The low byte is red: 0x000080FF gives #ff8000. The high byte 0xAB in the next call
             // changes nothing, and 0xFFFFFFFE and 0xFFFFFFFF are both written as none.
             WriteXmlColorAttribute(w, "c", 0x000080FF);
             WriteXmlColorAttribute(w, "d", 0xAB0080FF);
             WriteXmlColorAttribute(w, "n", 0xFFFFFFFE);
             WriteXmlColorAttribute(w, "m", 0xFFFFFFFF);
             w->EndElement("a");
         },
         "<a i=\"-42\" b=\"1\" c=\"#ff8000\" d=\"#ff8000\" n=\"none\" m=\"none\"/>"},
        {"lists",
         [](IVeltraXMLWriter* w)
         {
             // An empty list writes no attribute at all; a filled one joins its items with commas
             // and escapes each, so "b&" becomes b&amp;.
             CAtlArray<CAtlStringA> items;
             w->StartElement("a");
             WriteXmlListAttribute(w, "none", items);
             items.Add(CAtlStringA("a"));
             items.Add(CAtlStringA("b&"));
             WriteXmlListAttribute(w, "l", items);
             w->EndElement("a");
         },
         "<a l=\"a,b&amp;\"/>"},
    };
    // Every case runs even after one fails, and the streamed name identifies the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.calls), c.expected) << c.name;
}

// The same calls run before and after the locale switch. The expected text shows two decimals with
// the sign kept for -0.001, and 1234567.25, which a float holds exactly.
std::string Floats()
{
    return Written(
        [](IVeltraXMLWriter* w)
        {
            w->StartElement("a");
            WriteXmlFloatAttribute(w, "x", 1.5f);
            WriteXmlFloatAttribute(w, "y", -0.001f);
            WriteXmlFloatAttribute(w, "z", 1234567.25f);
            w->EndElement("a");
        });
}

// Characters XML does not allow are dropped wherever text goes: C0
// controls, U+FFFE, U+FFFF, UTF-8 forms of surrogates and bytes that are not
// UTF-8. White space that readers would normalise is written as references.
TEST(XmlWriterTest, ForbiddenCharactersAreDroppedAndWhiteSpaceSurvivesReaders)
{
    // Each case puts this run between x and y, so only "xy" may survive in text, attributes and
    // CDATA alike.
    const std::string forbidden = "\x01\xef\xbf\xbe\xef\xbf\xbf\xed\xa0\x80\xed\xbf\xbf\xff\xc0\xaf\x80"
                                  "\xf4\x90\x80\x80\xe2\x82";
    struct Case
    {
        const char* name;
        std::function<void(IVeltraXMLWriter*)> calls;
        const char* expected;
    };
    // Dropping happens before the CDATA terminator is looked for. "a]]\x01>b" becomes "a]]>b",
    // which is then split into two sections. A CR cannot stay inside a section, so it is written
    // as &#xD; between two sections.
    const std::vector<Case> cases = {
        {"text", [&](IVeltraXMLWriter* w) { WriteXmlTextElement(w, "a", ("x" + forbidden + "y").c_str()); },
         "<a>xy</a>"},
        {"attribute",
         [&](IVeltraXMLWriter* w) {
             w->StartElement("a"), w->WriteAttribute("v", ("x" + forbidden + "y").c_str()),
                 w->EndElement("a");
         },
         "<a v=\"xy\"/>"},
        {"CDATA", [&](IVeltraXMLWriter* w) { WriteXmlCData(w, ("x" + forbidden + "y").c_str()); },
         "<![CDATA[xy]]>"},
        {"allowed neighbours of the forbidden ones kept",
         [](IVeltraXMLWriter* w) { WriteXmlTextElement(w, "a", "\xef\xbf\xbd\xee\x80\x80\xf4\x8f\xbf\xbf"); },
         "<a>\xef\xbf\xbd\xee\x80\x80\xf4\x8f\xbf\xbf</a>"},
        {"CDATA terminator made by dropping a control",
         [](IVeltraXMLWriter* w) { WriteXmlCData(w, "a]]\x01>b"); }, "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"CDATA terminator made by dropping a non-character",
         [](IVeltraXMLWriter* w) { WriteXmlCData(w, "]\xef\xbf\xbf]>"); }, "<![CDATA[]]]]><![CDATA[>]]>"},
        {"CR in CDATA goes between sections", [](IVeltraXMLWriter* w) { WriteXmlCData(w, "a\r\nb"); },
         "<![CDATA[a]]>&#xD;<![CDATA[\nb]]>"},
        {"tab, LF and CR in attribute values",
         [](IVeltraXMLWriter* w)
         { w->StartElement("a"), w->WriteAttribute("v", "1\t2\n3\r4", "\t", "\n"), w->EndElement("a"); },
         "<a v=\"1&#x9;2&#xA;3&#xD;4&#x9;&#xA;\"/>"},
        {"CR in text, tab and LF kept",
         [](IVeltraXMLWriter* w) { WriteXmlTextElement(w, "a", "1\t2\n3\r\n4"); }, "<a>1\t2\n3&#xD;\n4</a>"},
        {"wide value",
         [](IVeltraXMLWriter* w)
         { w->StartElement("a"), w->WriteAttribute("v", L"x\ty\uFFFF"), w->EndElement("a"); },
         "<a v=\"x&#x9;y\"/>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.calls), c.expected) << c.name;
}

// A lone surrogate unit is dropped by itself wherever text goes; the
// characters around it stay. Wide values hold it as a unit, UTF-8 text as
// its three-byte form.
TEST(XmlWriterTest, LoneSurrogateUnitsAreDroppedAndTheRestKept)
{
    // The first high and the last low surrogate values. The case beyond the plane stores 0x1F600
    // as a single wchar_t, which needs a 32-bit wchar_t as on Linux.
    const wchar_t high = wchar_t(0xD800), low = wchar_t(0xDFFF);
    struct Case
    {
        const char* name;
        std::function<void(IVeltraXMLWriter*)> calls;
        const char* expected;
    };
    // Builds the calls that write value as attribute t of an empty element a; value is captured by
    // copy so the returned lambda does not point into a destroyed temporary.
    auto wide = [](std::wstring value)
    {
        return [value](IVeltraXMLWriter* w)
        { w->StartElement("a"), w->WriteAttribute("t", value.c_str()), w->EndElement("a"); };
    };
    const std::vector<Case> cases = {
        {"wide attribute, high unit inside", wide({L'a', high, L'b'}), "<a t=\"ab\"/>"},
        {"wide attribute, low unit first", wide({low, L'a', L'&'}), "<a t=\"a&amp;\"/>"},
        {"wide attribute, reversed pair last", wide({L'\u00e9', low, high}), "<a t=\"\xc3\xa9\"/>"},
        {"wide attribute, only a unit", wide({high}), "<a t=\"\"/>"},
        {"wide attribute, character beyond the plane kept", wide({L'a', wchar_t(0x1F600), high}),
         "<a t=\"a\xf0\x9f\x98\x80\"/>"},
        {"narrow attribute",
         [](IVeltraXMLWriter* w)
         {
             // Split literal again, because b is a hex digit that \x80 would otherwise absorb.
             w->StartElement("a"),
                 w->WriteAttribute("t", "a\xed\xa0\x80"
                                        "b"),
                 w->EndElement("a");
         },
         "<a t=\"ab\"/>"},
        {"text", [](IVeltraXMLWriter* w) { WriteXmlTextElement(w, "a", "a\xed\xbf\xbf<b"); },
         "<a>a&lt;b</a>"},
        {"CDATA",
         [](IVeltraXMLWriter* w)
         {
             // The leading and trailing surrogate forms vanish; the a]]>b in between is still
             // split at its terminator.
             WriteXmlCData(w, "\xed\xa0\x80"
                              "a]]>b\xed\xb0\x80");
         },
         "<![CDATA[a]]]]><![CDATA[>b]]>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.calls), c.expected) << c.name;
}

// In a German locale, C formatting writes a decimal comma, so the identical expected text proves
// the writer does not use the locale.
TEST(XmlWriterTest, FloatsAreFormattedLocaleFree)
{
    const std::string expected = "<a x=\"1.50\" y=\"-0.00\" z=\"1234567.25\"/>";
    EXPECT_EQ(Floats(), expected);
    xmltest::GermanLocale german;
    REQUIRE_GERMAN_LOCALE(german);
    EXPECT_EQ(Floats(), expected);
}

// Each test gets its own temporary folder inside the sandbox.
class XmlFileWriterTest : public vxtest::SandboxTest
{
protected:
    vxtest::TempDir dir{"xmlwriter"};
};

TEST_F(XmlFileWriterTest, FileWriterWritesTheBytesAndCloses)
{
    std::string file = dir.file("out.xml");
    CComPtr<IVeltraXMLWriter> w;
    ASSERT_EQ(CreateXmlFileWriter(&w, PathOf(file)), S_OK);
    w->WriteXmlDeclaration();
    WriteXmlTextElement(w, "a", "b");
    // A file writer keeps no text for GetXml; its bytes go to the file.
    EXPECT_STREQ(w->GetXml(), "");
    EXPECT_EQ(w->Close(), S_OK);
    EXPECT_EQ(vxtest::readFile(file).value_or(""),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a>b</a>");
    // Nothing more can be written after Close.
    EXPECT_TRUE(FAILED(w->StartElement("c")));

    // Seeded with a non-null value so the check below proves that a failed creation resets the out
    // pointer to null.
    IVeltraXMLWriter* none = reinterpret_cast<IVeltraXMLWriter*>(&w);
    // The folder "missing" does not exist, so opening the file fails and creation returns E_FAIL.
    EXPECT_EQ(CreateXmlFileWriter(&none, PathOf(dir.file("missing/out.xml"))), E_FAIL);
    EXPECT_EQ(none, nullptr);
}

TEST_F(XmlFileWriterTest, WriteErrorsAreReportedNotSwallowed)
{
    CComPtr<IVeltraXMLWriter> w;
    ASSERT_EQ(CreateXmlFileWriter(&w, PathOf("/dev/full")), S_OK);
    EXPECT_EQ(w->WriteXmlDeclaration(), S_OK); // still in the buffer
    EXPECT_TRUE(FAILED(w->Close()));

    CComPtr<IVeltraXMLWriter> big;
    ASSERT_EQ(CreateXmlFileWriter(&big, PathOf("/dev/full")), S_OK);
    // Large enough that the writer has to write out during the call, so the failure shows in this
    // call's result and not only at Close.
    std::string text(100000, 'x');
    HRESULT hr = WriteXmlTextElement(big, "a", text.c_str());
    EXPECT_TRUE(FAILED(hr));
    // The failure sticks to every later operation.
    EXPECT_TRUE(FAILED(big->StartElement("b")));
    EXPECT_TRUE(FAILED(big->EndElement("b")));
    EXPECT_TRUE(FAILED(WriteXmlIntAttribute(big, "n", 1)));
}

// The descriptor writer gives the string writer's bytes, small writes and
// ones larger than its buffer alike, and reports a failed write.
TEST_F(XmlFileWriterTest, DescriptorWriterMatchesTheStringWriter)
{
    // Several blocks of the stream, each written as it fills.
    const std::string big(3500000, 'y');
    // 5000 small elements plus a 3.5 MB text node, mixing many small writes with one larger than
    // any single block.
    const auto calls = [&](IVeltraXMLWriter* w)
    {
        w->WriteXmlDeclaration();
        w->StartElement("root");
        for (int i = 0; i < 5000; ++i)
        {
            w->StartElement("item");
            WriteXmlIntAttribute(w, "n", i);
            w->WriteText("a<b & c");
            w->EndElement("item");
        }
        WriteXmlTextElement(w, "big", big.c_str());
        w->EndElement("root");
    };
    const std::string file = dir.file("fd.xml");
    // The test closes this descriptor itself, after the writer's scope has ended.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    {
        CComPtr<IVeltraXMLWriter> w;
        ASSERT_EQ(CreateXmlDescriptorWriter(&w, fd), S_OK);
        calls(w);
        EXPECT_EQ(w->Close(), S_OK);
    }
    close(fd);
    // The file must equal, byte for byte, what the string writer produces from the same calls.
    EXPECT_EQ(vxtest::readFile(file).value_or(""), Written(calls));

    // Both writers below share this descriptor; every write to it fails.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    CComPtr<IVeltraXMLWriter> w;
    ASSERT_EQ(CreateXmlDescriptorWriter(&w, full), S_OK);
    EXPECT_EQ(w->WriteXmlDeclaration(), S_OK); // still in the buffer
    EXPECT_TRUE(FAILED(w->Close()));
    // A failure while a full block is written reaches the writer, which
    // neither hangs nor takes more.
    CComPtr<IVeltraXMLWriter> many;
    ASSERT_EQ(CreateXmlDescriptorWriter(&many, full), S_OK);
    // The second run keeps writing after the first failure, to show that the failure sticks and
    // the writer neither hangs nor accepts more.
    calls(many);
    calls(many);
    EXPECT_TRUE(FAILED(many->WriteText("after")));
    EXPECT_TRUE(FAILED(many->Close()));
    close(full);
}

TEST_F(XmlFileWriterTest, CompressedWriterStoresTheDocumentOnRelease)
{
    std::string file = dir.file("out.xml.z");
    CComPtr<IVeltraXMLWriter> w;
    ASSERT_EQ(CreateXmlCompressedFileWriter(&w, PathOf(file)), S_OK);
    WriteXmlTextElement(w, "a", "compressed");
    // The compressed writer puts nothing on disk before Close.
    EXPECT_FALSE(vxtest::readFile(file).has_value()); // nothing before the end
    EXPECT_EQ(w->Close(), S_OK);                      // Close finishes the file
    std::string packed = vxtest::readFile(file).value_or("");
    // The expected text is 17 bytes, well inside this buffer; zlib's uncompress reads the whole
    // file as one zlib stream.
    char out[64];
    uLongf size = sizeof out;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out), &size, reinterpret_cast<const Bytef*>(packed.data()),
                         packed.size()),
              Z_OK);
    // No declaration was written, so the stream holds only the element.
    EXPECT_EQ(std::string(out, size), "<a>compressed</a>");
}

TEST_F(XmlFileWriterTest, FileContentsAreWrittenRaw)
{
    // The first file is empty; the second holds markup, to show that contents are copied without
    // escaping.
    std::string empty = dir.write("empty.txt", "");
    std::string text = dir.write("text.txt", "<b>" + std::string(5000, 'c') + "</b>");
    std::string written = Written(
        [&](IVeltraXMLWriter* w)
        {
            w->StartElement("a");
            // S_FALSE is the result for a copied file, whether it is empty or not. A missing file
            // gives E_FAIL and adds nothing to the output.
            EXPECT_EQ(WriteXmlFileContents(w, PathOf(empty)), S_FALSE);
            EXPECT_EQ(WriteXmlFileContents(w, PathOf(text)), S_FALSE);
            EXPECT_EQ(WriteXmlFileContents(w, PathOf(dir.file("missing"))), E_FAIL);
            w->EndElement("a");
        });
    EXPECT_EQ(written, "<a><b>" + std::string(5000, 'c') + "</b></a>");
}

} // namespace
