/*
 * Tests the SAX parser by turning each callback into one line of a log and comparing that log, and
 * the returned HRESULT, with the expected text. Parse hands the parser an exact-size copy of the
 * input. ExpectEvents runs a table of cases, each through a fresh Recorder. The cases cover
 * lenient structure rules, quoting, cut-off buffers, the attribute limit, a handler that stops the
 * parse, and attribute lookup. VeltraSaxString comparison and Decode are checked on their own.
 * ParseSaxFile is run on a real file, a missing path, a folder and an empty file inside a sandbox
 * directory.
 */
#include "platform/xml/SaxParser.h"

#include "platform/xml/tests/XmlTestSupport.h"
#include "testing/Sandbox.h"

#include <string>
#include <vector>

using xmltest::PathOf;

namespace
{

// Writes every event as one line: "start a [x=1,y=] text=|...|", "end a".
class Recorder : public VeltraSaxContentHandler
{
public:
    // Logged before anything is parsed, so inputs that later fail still leave "begin" in the log,
    // as the empty-buffer case shows.
    HRESULT StartDocument() override
    {
        log += "begin\n";
        return S_OK;
    }
    // In the cases shown, "finish" appears only when the parse returns S_OK.
    HRESULT EndDocument() override
    {
        log += "finish\n";
        return S_OK;
    }
    HRESULT StartElement(const VeltraSaxString* ns, const VeltraSaxString* local,
                         const VeltraSaxString* qname, const VeltraSaxAttributes* attributes,
                         const VeltraSaxString* text, unsigned int position, unsigned int length) override
    {
        // The parser passes an empty namespace and an unsplit name, which is why "lom:general" and
        // "a:b" arrive whole.
        EXPECT_TRUE(ns->IsEmpty());
        EXPECT_TRUE(*local == *qname);
        EXPECT_LE(position, length);
        log += "start " + std::string(qname->ToStringA());
        if (attributes->GetCount())
        {
            log += " [";
            for (unsigned int i = 0; i < attributes->GetCount(); ++i)
            {
                if (i)
                    log += ",";
                log += std::string(attributes->GetName(i).ToStringA()) + "=" +
                       std::string(attributes->GetValueAt(i).ToStringA());
                // An attribute written without "=" (z in "<a x=\"1\" y=2 z>") has an empty value
                // with null data, so it is logged as "z=(null)".
                if (attributes->GetValueAt(i).GetData() == nullptr)
                    log += "(null)";
            }
            log += "]";
        }
        // Text that is not set, as in "<a></a>", adds no "text=" part, so most expected logs have
        // none.
        if (text->IsSet())
            log += " text=|" + std::string(text->ToStringA()) + "|";
        log += "\n";
        // Kept after the call so that a test can compare the decoded text of the last element with
        // the raw slice in the log.
        lastText = text->Decode();
        // An empty stopAtStart never stops the parse. Otherwise the element named in it gets
        // E_ABORT, which the parser returns as its own result.
        return stopAtStart.empty() || !(*qname == stopAtStart.c_str()) ? S_OK : HRESULT(E_ABORT);
    }
    HRESULT EndElement(const VeltraSaxString*, const VeltraSaxString*, const VeltraSaxString* qname,
                       unsigned int position, unsigned int length) override
    {
        EXPECT_LE(position, length);
        log += "end " + std::string(qname->ToStringA()) + "\n";
        return S_OK;
    }

    std::string log;
    // Name of the element whose start event aborts the parse; empty means parse to the end.
    std::string stopAtStart;
    CAtlString lastText;
};

// One table row: a label for failure messages, the input, the expected HRESULT and the expected
// log.
struct ParseCase
{
    const char* name;
    std::string xml;
    HRESULT result;
    const char* events;
};

HRESULT Parse(const std::string& xml, Recorder& r)
{
    // An exact-size heap copy, so that a read past the end shows up.
    std::vector<char> exact(xml.begin(), xml.end());
    // An empty input is passed as nullptr with size 0 rather than an empty vector's data pointer.
    // The cases show this still logs "begin" and returns E_FAIL.
    return ParseSax(exact.empty() ? nullptr : exact.data(), unsigned(exact.size()), &r);
}

// Parses each case and compares the result and the events.
void ExpectEvents(const std::vector<ParseCase>& cases)
{
    for (const ParseCase& c : cases)
    {
        // A new recorder per case, so no log carries over from the case before.
        Recorder r;
        EXPECT_EQ(Parse(c.xml, r), c.result) << c.name;
        EXPECT_EQ(r.log, c.events) << c.name;
    }
}

TEST(SaxParserTest, EventsAndStructuralErrors)
{
    // Events stream out before the document is checked. For example, "</a><a/>" reports its end
    // and start events, then fails without "finish". End tags are not matched by name, and text
    // after a child element is never delivered. A comment left open after the root still succeeds.
    const std::vector<ParseCase> cases = {
        {"empty buffer", "", E_FAIL, "begin\n"},
        {"white space only", " \n\t ", E_FAIL, "begin\n"},
        {"declaration only", "<?xml version=\"1.0\"?>  ", E_FAIL, "begin\n"},
        {"attribute forms", "<a x=\"1\" y=2 z></a>", S_OK,
         "begin\nstart a [x=1,y=2,z=(null)]\nend a\nfinish\n"},
        {"text after a child is not delivered", "<a><b/>tail</a>", S_OK,
         "begin\nstart a\nstart b\nend b\nend a\nfinish\n"},
        {"prefixed names arrive whole", "<?xml version=\"1.0\"?>\n<lom:general a:b=\"c\"></lom:general>",
         S_OK, "begin\nstart lom:general [a:b=c]\nend lom:general\nfinish\n"},
        {"end tags are not matched", "<a></b>", S_OK, "begin\nstart a\nend b\nfinish\n"},
        {"unclosed element", "<a>", E_FAIL, "begin\n"},
        {"depth below zero at the end", "</a><a/>", E_FAIL, "begin\nend a\nstart a\nend a\n"},
        {"comments between tags and in text", "<!-- c --><a><!-- <b> --><c/><!--x--></a><!--y-->", S_OK,
         "begin\nstart a\nstart c\nend c\nend a\nfinish\n"},
        {"comment of even length", "<a><!--ab--></a>", S_OK, "begin\nstart a\nend a\nfinish\n"},
        {"comment of odd length", "<a><!--abc--></a>", S_OK, "begin\nstart a\nend a\nfinish\n"},
        {"processing instruction skipped", "<a><?pi x?></a>", S_OK, "begin\nstart a\nend a\nfinish\n"},
        {"buffer ending behind <?", "<a/><?", E_FAIL, "begin\nstart a\nend a\n"},
        {"doctype with internal subset", "<!DOCTYPE a [<!ENTITY x \"y\">]><a/>", S_OK,
         "begin\nstart a\nend a\nfinish\n"},
        {"unbalanced doctype", "<!DOCTYPE a [<!ENTITY x \"y\">><a/>", E_FAIL, "begin\n"},
        {"unterminated quote", "<a b=\"c/>", E_FAIL, "begin\n"},
        {"buffer ends inside a tag", "<a b", E_FAIL, "begin\n"},
        {"buffer ends after a start tag", "<a>", E_FAIL, "begin\n"},
        {"unterminated comment", "<a/><!-- x", S_OK, "begin\nstart a\nend a\nfinish\n"},
        {"CDATA keeps markup inside the text", "<a>x<![CDATA[<b>]]>y</a>", S_OK,
         "begin\nstart a text=|x<![CDATA[<b>]]>y|\nend a\nfinish\n"},
        {"CDATA at the start of the text", "<a><![CDATA[<b>]]></a>", S_OK,
         "begin\nstart a text=|<![CDATA[<b>]]>|\nend a\nfinish\n"},
        {"text runs up to the next tag", "<a>\n  one &amp; two\n<b/></a>", S_OK,
         "begin\nstart a text=|\n  one &amp; two\n|\nstart b\nend b\nend a\nfinish\n"},
    };
    ExpectEvents(cases);
}

// Values in either quote; a buffer cut inside a tag or holding no element
// fails rather than reading as an empty document.
TEST(SaxParserTest, QuotesTruncationAndDocumentsWithoutElements)
{
    // A complete element followed by a cut-off tag, as in "<a/><", reports that element and then
    // fails without "finish".
    const std::vector<ParseCase> cases = {
        {"single-quoted value", "<a x='1'/>", S_OK, "begin\nstart a [x=1]\nend a\nfinish\n"},
        {"single-quoted value with white space", "<a b='x y'/>", S_OK,
         "begin\nstart a [b=x y]\nend a\nfinish\n"},
        {"double quote inside single quotes", "<a x='\"'/>", S_OK, "begin\nstart a [x=\"]\nend a\nfinish\n"},
        {"single quote inside double quotes", "<a x=\"'\" y='2'></a>", S_OK,
         "begin\nstart a [x=',y=2]\nend a\nfinish\n"},
        {"unterminated single quote", "<a x='1/>", E_FAIL, "begin\n"},
        {"ends inside an empty-element tag", "<b/", E_FAIL, "begin\n"},
        {"ends inside an empty-element tag with a value", "<a x=\"1\"/", E_FAIL, "begin\n"},
        {"ends behind a '<'", "<a/><", E_FAIL, "begin\nstart a\nend a\n"},
        {"ends inside an end tag", "<a></a ", E_FAIL, "begin\nstart a\nend a\n"},
        {"a lone '<'", "<", E_FAIL, "begin\n"},
        {"text only", "abc", E_FAIL, "begin\n"},
        {"comment only", "<!-- x -->", E_FAIL, "begin\n"},
        {"an element after a comment", "<!-- x --><a/>", S_OK, "begin\nstart a\nend a\nfinish\n"},
    };
    ExpectEvents(cases);
}

// With twenty attributes only "begin" is logged, so the count is checked before StartElement is
// called.
TEST(SaxParserTest, AtMostNineteenAttributes)
{
    // tag(2) gives "<a a0=\"0\" a1=\"1\"/>".
    auto tag = [](int count)
    {
        std::string xml = "<a";
        for (int i = 0; i < count; ++i)
            xml += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        return xml + "/>";
    };
    Recorder ok;
    EXPECT_EQ(Parse(tag(19), ok), S_OK);
    Recorder tooMany;
    EXPECT_EQ(Parse(tag(20), tooMany), E_FAIL);
    EXPECT_EQ(tooMany.log, "begin\n");
}

TEST(SaxParserTest, HandlerStopsTheParseWithItsValue)
{
    Recorder r;
    r.stopAtStart = "b";
    // The abort comes at b's start. No end event for b or a follows, and c is never started.
    EXPECT_EQ(Parse("<a><b/><c/></a>", r), E_ABORT);
    EXPECT_EQ(r.log, "begin\nstart a\nstart b\n");
}

TEST(SaxParserTest, TextSliceHoldsCommentsAndDecodeDropsThem)
{
    Recorder r;
    ASSERT_EQ(Parse("<a>  hello <!-- c --> world</a>", r), S_OK);
    // The slice handed to the handler is the raw text, comment included. Decode then removes the
    // comment and keeps the spaces on both sides, leaving two spaces.
    EXPECT_EQ(r.log, "begin\nstart a text=|  hello <!-- c --> world|\nend a\nfinish\n");
    EXPECT_TRUE(r.lastText == CAtlString(L"  hello  world"));
}

TEST(SaxParserTest, AttributeLookup)
{
    // Counts its calls so that the test can see the lookups ran exactly once.
    struct Check : VeltraSaxContentHandler
    {
        HRESULT StartElement(const VeltraSaxString*, const VeltraSaxString*, const VeltraSaxString*,
                             const VeltraSaxAttributes* a, const VeltraSaxString*, unsigned int,
                             unsigned int) override
        {
            EXPECT_EQ(a->IndexOf("y"), 1u);
            // Lookup is case-sensitive. "Y" does not match, and the miss is reported as 2, the
            // number of attributes.
            EXPECT_EQ(a->IndexOf("Y"), 2u);
            EXPECT_TRUE(a->GetValue("x") == "1");
            // A missing name gives an unset string with null data and length 0, not a failure.
            const VeltraSaxString& missing = a->GetValue("missing");
            EXPECT_EQ(missing.GetData(), nullptr);
            EXPECT_EQ(missing.GetLength(), 0u);
            ++calls;
            return S_OK;
        }
        int calls = 0;
    } check;
    std::string xml = "<a x=\"1\" y=\"2\"/>";
    // Parsed straight from the string's data, without the exact-size copy.
    EXPECT_EQ(ParseSax(xml.data(), unsigned(xml.size()), &check), S_OK);
    EXPECT_EQ(check.calls, 1);
}

TEST(SaxStringTest, ComparisonsAndEmptiness)
{
    const char* bytes = "abcabc";
    VeltraSaxString first(bytes, 3), second(bytes + 3, 3), prefix(bytes, 2);
    // Equality compares length and bytes, not position, so two slices at different offsets of
    // "abcabc" are equal.
    EXPECT_TRUE(first == second);
    EXPECT_TRUE(first != prefix);
    EXPECT_TRUE(first == "abc");
    EXPECT_TRUE(first != "abcd");
    EXPECT_TRUE(first != "ab");
    EXPECT_TRUE(first != "ABC");
    // A slice holding a zero byte never equals a shorter text.
    EXPECT_TRUE(VeltraSaxString("id\0x", 4) != "id");
    EXPECT_TRUE(VeltraSaxString("i\0", 2) != "i");
    // An empty slice over real bytes equals a default string and does not count as set, so IsSet
    // depends on length alone here.
    EXPECT_TRUE(VeltraSaxString() == "");
    EXPECT_TRUE(VeltraSaxString(bytes, 0) == VeltraSaxString());
    EXPECT_TRUE(VeltraSaxString().IsEmpty());
    EXPECT_FALSE(VeltraSaxString(bytes, 0).IsSet());
    EXPECT_TRUE(VeltraSaxString("xy").IsSet());
    EXPECT_EQ(VeltraSaxString("xy").GetLength(), 2u);
}

TEST(SaxStringTest, DecodeTable)
{
    struct Case
    {
        const char* raw;
        const wchar_t* decoded;
    };
    // Numeric references outside the character range, or with too many digits, stay literal. Bytes
    // that are not valid UTF-8 are dropped. CDATA markers are removed but their content is not
    // decoded. A closed comment is removed. An unclosed one is dropped with its content, except
    // for a bare "<!--" at the very end.
    const Case cases[] = {
        {"a&amp;b", L"a&b"},
        {"&lt;&gt;&quot;&apos;", L"<>\"'"},
        {"&#x41;", L"A"},
        {"&#65;", L"A"},
        {"&#x263A;", L"\u263A"},
        {"&#x1F600;&#128512;", L"\U0001F600\U0001F600"},
        {"&nbsp;x", L"&nbsp;x"},                               // unknown entity kept
        {"a & b", L"a & b"},                                   // lone ampersand kept
        {"&#x41", L"&#x41"},                                   // no ";" before the end
        {"&#x;&#;&#xZZ;", L"&#x;&#;&#xZZ;"},                   // no digits
        {"&#x110000;&#xD800;&#0;", L"&#x110000;&#xD800;&#0;"}, // not characters
        {"&#99999999999999999999;", L"&#99999999999999999999;"},
        {"caf\xc3\xa9", L"caf\u00e9"},
        {"a\xff"
         "b\xc3",
         L"ab"},                 // malformed bytes dropped
        {"\xed\xa0\x80z", L"z"}, // encoded surrogate dropped
        {"\xf0\x9f\x98\x80", L"\U0001F600"},
        {"x<![CDATA[<&amp;>]]>y", L"x<&amp;>y"},
        {"x<![CDATA[open", L"xopen"},
        {"a<!-- c -->b<!--", L"ab<!--"},
        {"a<!-- unterminated", L"a"},
    };
    for (const Case& c : cases)
    {
        VeltraSaxString s(c.raw);
        EXPECT_TRUE(s.Decode() == CAtlString(c.decoded)) << c.raw;
    }
    EXPECT_TRUE(VeltraSaxString().Decode().IsEmpty());
    // DecodeA gives the decoded text as UTF-8 bytes.
    EXPECT_STREQ(VeltraSaxString("&#x263A;&amp;").DecodeA(), "\xe2\x98\xba&");
}

// Sandbox fixture with its own temporary directory for the file tests.
class SaxFileTest : public vxtest::SandboxTest
{
protected:
    vxtest::TempDir dir{"xmlsax"};
};

TEST_F(SaxFileTest, ParsesAMappedFileAndReportsLoadFailures)
{
    std::string file = dir.write("m.xml", "<?xml version=\"1.0\"?><manifest id=\"x\"><item/></manifest>\n");
    Recorder r;
    EXPECT_EQ(ParseSaxFile(PathOf(file), &r), S_OK);
    EXPECT_EQ(r.log, "begin\nstart manifest [id=x]\nstart item\nend item\nend manifest\nfinish\n");

    Recorder missing;
    // A file that cannot be opened fails before StartDocument, so its log stays empty. The empty
    // file, by contrast, logs "begin" and then fails.
    EXPECT_EQ(ParseSaxFile(PathOf(dir.file("missing.xml")), &missing), E_FAIL);
    EXPECT_EQ(missing.log, "");
    Recorder folder;
    EXPECT_EQ(ParseSaxFile(PathOf(dir.path()), &folder), E_FAIL);
    Recorder empty;
    EXPECT_EQ(ParseSaxFile(PathOf(dir.write("empty.xml", "")), &empty), E_FAIL);
    EXPECT_EQ(empty.log, "begin\n");
}

} // namespace
