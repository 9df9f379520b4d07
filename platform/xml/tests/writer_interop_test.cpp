// The writer's output read by other tools: a few hundred generated documents
// must pass `xmllint --noout` and read back, through Python's ElementTree
// and through our own SAX parser, as the text that was written less the
// characters XML forbids.
#include "platform/xml/SaxParser.h"
#include "platform/xml/XmlWriter.h"
#include "testing/Sandbox.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

// A piece of generated text: what goes to the writer and what a reader must
// see of it.
struct Piece
{
    // Bytes handed to the writer.
    std::string written;
    // Bytes a reader must get back. Pieces that XML forbids are empty here.
    std::string read;
};

const std::vector<Piece>& Pieces()
{
    // Built once and shared by every call.
    static const std::vector<Piece> pieces = {
        // Kept as they are.
        {"a", "a"},
        {"Z", "Z"},
        {"0", "0"},
        {" ", " "},
        {"&", "&"},
        {"<", "<"},
        {">", ">"},
        {"\"", "\""},
        {"'", "'"},
        {"\t", "\t"},
        {"\n", "\n"},
        {"\r", "\r"},
        {"\r\n", "\r\n"},
        {"]]>", "]]>"},
        {"]]", "]]"},
        {"]", "]"},
        {"&amp;", "&amp;"},
        {"&#x41;", "&#x41;"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xe2\x82\xac", "\xe2\x82\xac"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xef\xbf\xbd", "\xef\xbf\xbd"},
        {"\xee\x80\x80", "\xee\x80\x80"},
        // Dropped: controls, non-characters, surrogates, bytes that are not
        // UTF-8 (each followed by a letter so that no neighbour completes it).
        {"\x01", ""},
        {"\x08", ""},
        {"\x0b", ""},
        {"\x1f", ""},
        {"\xef\xbf\xbe", ""},
        {"\xef\xbf\xbf", ""},
        {"\xed\xa0\x80", ""},
        {"\xed\xbf\xbf", ""},
        {"\xff"
         "a",
         "a"},
        {"\xc0\xaf"
         "a",
         "a"},
        {"\x80"
         "a",
         "a"},
        {"\xf4\x90\x80\x80"
         "a",
         "a"},
        {"\xe2\x82"
         "a",
         "a"},
    };
    return pieces;
}

Piece RandomText(std::mt19937& random)
{
    Piece text;
    // Between 0 and 11 pieces, so a text can be empty, which Hex shows as "-".
    const size_t n = random() % 12;
    for (size_t i = 0; i < n; ++i)
    {
        const Piece& piece = Pieces()[random() % Pieces().size()];
        text.written += piece.written;
        // Expected text is a plain concatenation, so no meaning hangs on where one piece ends and
        // the next begins.
        text.read += piece.read;
    }
    return text;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes)
        hex += std::string{digits[c >> 4], digits[c & 15]};
    // "-" stands for an empty value, matching hexof in the Python script, so both readers print
    // identical lines.
    return hex.empty() ? "-" : hex;
}

// Every child of the root as "a b text", values in hex; children joined by "|".
struct Document
{
    std::string xml;
    std::string expected;
};

// Writes a root "doc" with 1 to 5 "e" children. Each child has attribute a, attribute b written
// from two parts, and text made of plain text, a CDATA section and more plain text. The expected
// line joins b's parts, and the three text parts, because a reader sees each only as one value.
Document Generate(std::mt19937& random)
{
    CComPtr<IVeltraXMLWriter> w;
    EXPECT_EQ(CreateXmlStringWriter(&w), S_OK);
    w->WriteXmlDeclaration();
    w->StartElement("doc");
    std::string expected;
    const size_t children = 1 + random() % 5;
    for (size_t i = 0; i < children; ++i)
    {
        const Piece a = RandomText(random);
        const Piece b1 = RandomText(random);
        const Piece b2 = RandomText(random);
        const Piece text1 = RandomText(random);
        const Piece cdata = RandomText(random);
        const Piece text2 = RandomText(random);
        w->StartElement("e");
        w->WriteAttribute("a", a.written.c_str());
        // The parts after the name form one value, and nullptr ends the list.
        w->WriteAttribute("b", b1.written.c_str(), b2.written.c_str(), nullptr);
        w->WriteText(text1.written.c_str());
        // Read back as part of the element's text, so a piece such as "]]>" must still come
        // through whole.
        WriteXmlCData(w, cdata.written.c_str());
        w->WriteText(text2.written.c_str());
        w->EndElement("e");
        if (i)
            expected += "|";
        expected +=
            Hex(a.read) + " " + Hex(b1.read + b2.read) + " " + Hex(text1.read + cdata.read + text2.read);
    }
    w->EndElement("doc");
    return {std::string(w->GetXml()), expected};
}

// Our parser's reading, in the same form.
class Reader : public VeltraSaxContentHandler
{
public:
    HRESULT StartElement(const VeltraSaxString*, const VeltraSaxString* name, const VeltraSaxString*,
                         const VeltraSaxAttributes* attributes, const VeltraSaxString* text, unsigned int,
                         unsigned int) override
    {
        // The root "doc" is skipped, so only the children make up the line.
        if (*name != "e")
            return S_OK;
        if (!read.empty())
            read += "|";
        // Absent values come back unset and decode to empty, which Hex prints as "-".
        read += Hex(std::string(attributes->GetValue("a").DecodeA())) + " " +
                Hex(std::string(attributes->GetValue("b").DecodeA())) + " " +
                Hex(std::string(text->DecodeA()));
        return S_OK;
    }
    std::string read;
};

// Prints one line per file in the same form as Document::expected. A missing attribute or text
// counts as empty.
const char kElementTree[] = R"(
import sys, xml.etree.ElementTree as ET
def hexof(s):
    return s.encode('utf-8').hex() or '-'
for path in sys.argv[1:]:
    root = ET.parse(path).getroot()
    print('|'.join(' '.join(hexof(v) for v in (e.get('a', ''), e.get('b', ''), e.text or '')) for e in root))
)";

bool RunTool(const QString& program, const QStringList& args, QByteArray* output)
{
    QProcess p;
    p.start(program, args);
    // Allows two minutes. On timeout the process is killed and given five more seconds to exit.
    if (!p.waitForFinished(120000))
    {
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    // True only for a normal exit with code 0. Failures are also recorded through the expectations
    // above.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class XmlWriterInteropTest : public vxtest::SandboxTest
{
protected:
    vxtest::TempDir dir{"xmlinterop"};
};

TEST_F(XmlWriterInteropTest, GeneratedDocumentsAreWellFormedAndReadBackEqual)
{
    // A fixed seed gives the same 300 documents on every run, so a failure reproduces.
    std::mt19937 random(20261214);
    std::vector<Document> documents;
    QStringList files;
    for (int i = 0; i < 300; ++i)
    {
        documents.push_back(Generate(random));
        files << QString::fromStdString(dir.write("doc" + std::to_string(i) + ".xml", documents.back().xml));
    }

    // Ours first: the parser decodes what the writer wrote.
    for (const Document& d : documents)
    {
        Reader reader;
        ASSERT_EQ(ParseSax(d.xml.data(), unsigned(d.xml.size()), &reader), S_OK) << d.xml;
        EXPECT_EQ(reader.read, d.expected) << d.xml;
    }

    ASSERT_TRUE(RunTool("xmllint", QStringList{"--noout"} + files, nullptr));
    QByteArray output;
    ASSERT_TRUE(RunTool("python3", QStringList{"-c", kElementTree} + files, &output));
    const QList<QByteArray> lines = output.split('\n');
    // The output ends with a newline, so split yields one extra empty line. Hence "at least" one
    // line per document.
    ASSERT_GE(lines.size(), qsizetype(documents.size()));
    for (size_t i = 0; i < documents.size(); ++i)
        EXPECT_EQ(lines[qsizetype(i)].toStdString(), documents[i].expected) << documents[i].xml;
}

} // namespace
