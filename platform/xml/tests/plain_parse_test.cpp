// The direct reader against TinyXML itself: whatever it takes, it must build
// the document TinyXML builds; whatever it leaves, TinyXML still reads.
#include "platform/xml/PlainXmlParse.h"
#include "platform/xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{

// Every node with its kind, value, attributes in order, CDATA flag and
// declaration fields.
void Dump(const TiXmlNode* node, std::string& out)
{
    // The node type number and value come first, so two dumps differ whenever any node differs in
    // kind or text.
    out += std::to_string(node->Type()) + "[" + node->ValueStr() + "]";
    // Attributes are written in their stored order, so a reader that reorders them fails the
    // comparison.
    if (const TiXmlElement* element = node->ToElement())
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
            out += " " + a->NameTStr() + "=[" + a->ValueStr() + "]";
    // Only the CDATA flag is added for text nodes, since their content is already in ValueStr.
    if (const TiXmlText* text = node->ToText())
        out += text->CDATA() ? " cdata" : "";
    // Version, encoding and standalone are dumped one by one, because a reader could keep the
    // declaration node but get one field wrong.
    if (const TiXmlDeclaration* d = node->ToDeclaration())
        out += std::string(" v=") + d->Version() + " e=" + d->Encoding() + " s=" + d->Standalone();
    // Braces around the children make nesting part of the text: <a><b/></a> and <a/><b/> dump
    // differently.
    out += "{";
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling())
        Dump(child, out);
    out += "}";
}

std::string Dumped(const TiXmlDocument& document)
{
    // The "error " prefix is what the helper check in the first test looks for.
    std::string out = document.Error() ? "error " : "";
    Dump(&document, out);
    return out;
}

// TinyXML's own reading, as the helpers ask for it.
std::string TinyXmlReading(const std::string& text)
{
    TiXmlDocument document;
    // The lock is held across the whole parse because SetCondenseWhiteSpace changes a global
    // setting of TiXmlBase. It is taken before that setting is changed.
    TinyXmlLock lock(TinyXmlMutex());
    // White space is kept as written, so the direct reader must reproduce runs like "text with
    // spaces" exactly.
    TiXmlBase::SetCondenseWhiteSpace(false);
    // With a tab size of 0, TinyXML does not work out row and column positions.
    document.SetTabSize(0);
    // UTF-8 is named rather than detected, so multi-byte input is read by one rule in every case.
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return Dumped(document);
}

struct Case
{
    const char* text;
    bool plain; // taken by the direct reader
};

TEST(PlainXmlParseTest, BuildsWhatTinyXmlBuildsOrLeavesTheText)
{
    // The cases before the marker are accepted, including a declaration with odd content and a
    // declaration with no element. The rest covers BOMs, numeric and unknown references, duplicate
    // and unquoted attributes, comments, CDATA, DOCTYPE, processing instructions, bad end tags,
    // trailing text and broken UTF-8, and the one true entry among them is still accepted.
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<svg a=\"1\" b='2'><g/></svg>", true},
        {"  <a x = \"1\"\ty\n=\n'q\"uo' z=\"&amp;&lt;&gt;&quot;&apos;\"/>", true},
        {"<a>  text with  spaces &amp; more\r\n <b/>  tail </a>", true},
        {"<a>\n  <b>x</b>\n  <c/>\n</a  >\n", true},
        {"<a t=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 <>\">\xC3\xA9t\xC3\xA9</a>", true},
        {"<a.b-c:d _e=\"\"/><f/>", true},
        {"<a x=\"1\"y=\"2\"/>", true},
        {"<?xml version='1.0'?><a/>", true},
        {"<?xml version=\"1.0\" odd junk ?><a/>", true},
        {"<?xml version=\"1.0\"?>", true},
        // Left to TinyXML:
        {"", false},
        {"   ", false},
        {"\xEF\xBB\xBF<a/>", false},
        {"<a>\xEF\xBB\xBF</a>", false},
        {"<a>\xEF\xBF\xBEx</a>", false},
        {"<a>\xEF\xBC\x81x</a>", true},
        {"<a>&#65;</a>", false},
        {"<a x=\"&#x41;\"/>", false},
        {"<a x=\"&unknown;\"/>", false},
        {"<a x='1' x='2'/>", false},
        {"<a x=1/>", false},
        {"<a><!-- c --></a>", false},
        {"<a><![CDATA[<x>]]></a>", false},
        {"<!DOCTYPE a><a/>", false},
        {"<a><?pi x?></a>", false},
        {"<a></b>", false},
        {"<a></ab>", false},
        {"<a>", false},
        {"<a x=\"unterminated/>", false},
        {"<a/>trailing", false},
        {"< a/>", false},
        {"<a\xC3\xA9/>", false},
        {"<a x=\"\xC3(\"/>", false},
        {"<a x=\"\xE2\x82\"/>", false},
        {"<?XML version=\"1.0\"?><a/>", false},
        {"<?xml Version=\"1.0\"?><a/>", false},
        {"<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TiXmlDocument direct;
        // The third argument bounds nesting depth, as the deep-nesting test shows, and 4096 is far
        // above any case here.
        EXPECT_EQ(ParsePlainXml(direct, c.text, 4096), c.plain);
        // An accepted text must dump exactly as TinyXML's does. A declined one must leave the
        // document empty, so the text can still go to TinyXML with nothing already built.
        if (c.plain)
            EXPECT_EQ(Dumped(direct), TinyXmlReading(c.text));
        else
            EXPECT_TRUE(direct.NoChildren());
        // Through the helpers: the same document, or an error where
        // TinyXML has one.
        TiXmlDocument helper;
        // ParseXmlText takes whichever path applies, and its result must match TinyXML's either
        // way.
        ParseXmlText(helper, c.text);
        const std::string reading = TinyXmlReading(c.text);
        // rfind at position 0 tests for the prefix. On an error only the error flag is checked,
        // not any partial tree.
        if (reading.rfind("error ", 0) == 0)
            EXPECT_TRUE(helper.Error());
        else
            EXPECT_EQ(Dumped(helper), reading);
    }
}

TEST(PlainXmlParseTest, DeepNestingAndFilledDocumentsAreLeft)
{
    std::string deep;
    for (int i = 0; i < 20; ++i)
        deep += "<a>";
    for (int i = 0; i < 20; ++i)
        deep += "</a>";
    TiXmlDocument document;
    // A limit of 19 is one short of the 20 levels, so the text is declined and the document stays
    // empty; a limit of 20 fits exactly.
    EXPECT_FALSE(ParsePlainXml(document, deep.c_str(), 19));
    EXPECT_TRUE(document.NoChildren());
    EXPECT_TRUE(ParsePlainXml(document, deep.c_str(), 20));
    // The document still holds the tree from the previous call, and a document that is not empty
    // is declined.
    EXPECT_FALSE(ParsePlainXml(document, "<b/>", 20)); // TinyXML would add to it
}

// Documents stitched from pieces that sit on the edges of both readers:
// quotes of either kind, references, multi-byte and broken sequences, white
// space of every kind, stray markup characters.
TEST(PlainXmlParseTest, RandomDocumentsReadTheSameBothWays)
{
    const char* const pieces[] = {
        "a", "b", " ", "\t",       "\r\n", "\v",           "'", "\"", "&amp;", "&lt;", "&quot;", "&", "&#65;",
        ">", "<", "=", "\xC3\xA9", "\xC3", "\xE2\x82\xAC", "/", "x1", "\x7F",  "\xA0", ":"};
    // The fixed seed makes every run generate the same 3000 documents, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    auto piece = [&] { return std::string(pieces[random() % (sizeof pieces / sizeof *pieces)]); };
    // fill(most) joins from 0 up to most - 1 pieces, so fill(2) adds at most one piece.
    auto fill = [&](int most)
    {
        std::string s;
        for (int i = static_cast<int>(random() % most); i > 0; --i)
            s += piece();
        return s;
    };
    int plain = 0;
    for (int round = 0; round < 3000; ++round)
    {
        // About one document in four opens with a declaration that has random pieces before its
        // "?>".
        std::string text = random() % 4 == 0 ? "<?xml version=\"1.0\"" + fill(3) + "?>" : "";
        text += fill(2) + "<r";
        // Up to two attributes are added, named k2 then k1. Noise goes between the name and "=",
        // and the two quotes are chosen separately, so mismatched quotes occur.
        for (int a = static_cast<int>(random() % 3); a > 0; --a)
            text += " k" + std::to_string(a) + fill(2) + "=" + (random() % 2 ? "\"" : "'") + fill(6) +
                    (random() % 2 ? "\"" : "'");
        // About one root in five is empty. The others get text, a child with noise in its tag, and
        // an end tag with noise after the name.
        text += random() % 5 == 0 ? "/>"
                                  : ">" + fill(4) + "<c" + fill(2) + "/>" + fill(4) + "</r" + fill(2) + ">";
        text += fill(2);
        SCOPED_TRACE(text);
        TiXmlDocument direct;
        // Texts the direct reader declines are not compared in this test.
        if (ParsePlainXml(direct, text.c_str(), 4096))
        {
            ++plain;
            EXPECT_EQ(Dumped(direct), TinyXmlReading(text));
        }
    }
    // Requiring more than 100 of the 3000 rounds to be accepted keeps the comparison from passing
    // with almost nothing compared.
    EXPECT_GT(plain, 100); // the cases do reach the direct reader
}

} // namespace
