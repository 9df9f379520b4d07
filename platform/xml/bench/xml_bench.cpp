// SAX parse throughput of a generated manifest-like document of about 50 MB,
// side by side with expat over the same bytes, and the writer's throughput
// producing that document into memory and into a file beside
// QXmlStreamWriter making the same calls.
//
// The fair comparison: our parse with every text and attribute value decoded
// (DecodeA) against expat, which always decodes, fed 64 KiB chunks as its
// users feed it. Our names-only parse (slices, nothing decoded) is a second
// row. Before timing, both parsers' element, attribute and decoded byte
// counts are compared.
//
// Run: taskset -c 0,1 build/bench/platform_xml_bench   (the file variants use $TMPDIR)
#include "platform/xml/SaxParser.h"
#include "platform/xml/RefCounted.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"
#include "testing/BenchmarkPairs.h"

#include <QBuffer>
#include <QFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <expat.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{

// 50u << 20 is 52,428,800 bytes. It is a goal for the generator's estimate, so the real document
// comes out near this size, not at it.
constexpr size_t kTargetBytes = 50u << 20;

// One collection manifest: organizations with nested categories and items,
// LOM metadata on every item, and the resources with their files.
void WriteManifest(IVeltraXMLWriter* w, size_t targetBytes, size_t& items)
{
    w->WriteXmlDeclaration();
    w->StartElement("manifest");
    w->WriteAttribute("identifier", "9F1C2D3E-4B5A-6978-8C9D-0E1F2A3B4C5D");
    w->WriteAttribute("version", "1.0");
    w->WriteAttribute("xmlns", "http://www.imsglobal.org/xsd/imscp_v1p1");
    w->WriteAttribute("xmlns:lom", "http://ltsc.ieee.org/xsd/LOM");
    w->StartElement("organizations");
    w->StartElement("organization");
    w->WriteAttribute("identifier", "ORG-1");
    // Reset here so that `items` reports only what this call wrote. The resources section below is
    // sized from it.
    items = 0;
    // An estimate of 500 bytes per item, not a count of bytes written. The loop stops once 104,858
    // items have pushed it past 52,428,800 (104,857 × 500 is still 100 below).
    size_t approx = 0;
    char id[64], title[128];
    while (approx < targetBytes)
    {
        // "%08zu" zero-pads to eight digits, so item 42 gets "ITEM-00000042", well inside the
        // 64-byte buffer.
        snprintf(id, sizeof id, "ITEM-%08zu", items);
        // The title holds &, double quotes and <, so every item makes both writers escape text and
        // attribute values. `items % 97` varies the tail, for example "<3>" for item 100.
        snprintf(title, sizeof title, "Gallery item %zu: maps & \"charts\" <%zu>", items, items % 97);
        w->StartElement("item");
        w->WriteAttribute("identifier", id);
        w->WriteAttribute("identifierref", id);
        WriteXmlTextElement(w, "title", title);
        w->StartElement("metadata");
        w->StartElement("lom:lom");
        w->StartElement("lom:general");
        w->StartElement("lom:title");
        w->StartElement("lom:string");
        w->WriteAttribute("language", "en-US");
        // The same title again as escaped element text, inside the LOM string element.
        w->WriteText(title);
        w->EndElement("lom:string");
        w->EndElement("lom:title");
        w->StartElement("lom:keyword");
        WriteXmlTextElement(w, "lom:string", "geography, maps, world, continents");
        w->EndElement("lom:keyword");
        w->EndElement("lom:general");
        w->StartElement("lom:technical");
        // The modulo keeps the value below 100,000, so the cast to int cannot overflow; item
        // 10,000 gives 130,000 % 100,000 = 30,000.
        WriteXmlIntAttribute(w, "size", int(items * 13 % 100000));
        WriteXmlTextElement(w, "lom:format", "image/png");
        w->EndElement("lom:technical");
        w->EndElement("lom:lom");
        w->EndElement("metadata");
        w->EndElement("item");
        ++items;
        approx += 500;
    }
    w->EndElement("organization");
    w->EndElement("organizations");
    w->StartElement("resources");
    // One resource per eight items, reusing item ids from ITEM-00000000. With 104,858 items that
    // is 13,107 resources.
    for (size_t i = 0; i < items / 8; ++i)
    {
        snprintf(id, sizeof id, "ITEM-%08zu", i);
        w->StartElement("resource");
        w->WriteAttribute("identifier", id);
        w->WriteAttribute("type", "webcontent");
        w->WriteAttribute("href", "Images/picture.png");
        w->StartElement("file");
        w->WriteAttribute("href", "Images/picture.png");
        w->EndElement("file");
        w->EndElement("resource");
    }
    w->EndElement("resources");
    w->EndElement("manifest");
}

// Filled by Document's first call; main reads it only after CompareCounts has built the document.
size_t g_documentItems = 0;

const std::string& Document()
{
    // A function-local static, built once on first use. Every parse benchmark shares the same
    // bytes, and main's first call builds them before any timing starts.
    static const std::string text = []
    {
        CComPtr<IVeltraXMLWriter> w;
        CreateXmlStringWriter(&w);
        WriteManifest(w, kTargetBytes, g_documentItems);
        // GetXml is taken once, after WriteManifest has closed every element.
        return std::string(w->GetXml());
    }();
    return text;
}

// What a handler of ours touches: every element's name and attribute count,
// and with `decode` every text and attribute value decoded to UTF-8.
class CountingHandler : public VeltraSaxContentHandler
{
public:
    // `decode` picks between the names-only row and the row with values decoded.
    explicit CountingHandler(bool decode) : m_decode(decode) {}
    HRESULT StartElement(const VeltraSaxString*, const VeltraSaxString*, const VeltraSaxString* qname,
                         const VeltraSaxAttributes* attributes, const VeltraSaxString* text, unsigned int,
                         unsigned int) override
    {
        ++elements;
        // The qualified name as written, such as "lom:lom". It matches expat's names, because
        // expat is created without namespace processing.
        names += qname->GetLength();
        attributeCount += attributes->GetCount();
        if (m_decode)
        {
            for (unsigned int i = 0; i < attributes->GetCount(); ++i)
                decodedBytes += size_t(attributes->GetValueAt(i).DecodeA().GetLength());
            // Text arrives with the start tag here, while expat reports it through its character
            // data handler. Both add up the decoded byte length, so the totals can be compared.
            if (text->IsSet())
                decodedBytes += size_t(text->DecodeA().GetLength());
        }
        return S_OK;
    }
    size_t elements = 0;
    size_t names = 0;
    size_t attributeCount = 0;
    size_t decodedBytes = 0;

private:
    bool m_decode;
};

HRESULT ParseOurs(const std::string& doc, CountingHandler& h)
{
    // The size is narrowed to unsigned; about 50 MiB fits.
    return ParseSax(doc.data(), unsigned(doc.size()), &h);
}

void BM_SaxParse(benchmark::State& state)
{
    const std::string& doc = Document();
    for (auto _ : state)
    {
        // A new handler each iteration, so the counts start from zero and `range(0)` turns
        // decoding on or off.
        CountingHandler h(state.range(0) != 0);
        if (ParseOurs(doc, h) != S_OK)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(h.decodedBytes);
    }
    // Bytes per iteration times iterations, so the report shows input throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
// Registers the runs "BM_SaxParse/decode:0" and "BM_SaxParse/decode:1", the names main's pair
// table refers to.
BENCHMARK(BM_SaxParse)->Arg(0)->Arg(1)->ArgNames({"decode"})->Unit(benchmark::kMillisecond);

// The same counts from expat, which hands over names, attribute values and
// character data decoded.
struct ExpatCounts
{
    size_t elements = 0;
    size_t names = 0;
    size_t attributeCount = 0;
    size_t decodedBytes = 0;
};

// 64 KiB, that is 65,536 bytes per XML_Parse or read() call.
constexpr size_t kExpatChunk = 64u << 10;

// A new expat parser that counts into `counts`.
XML_Parser NewExpatParser(ExpatCounts& counts)
{
    // A parser without namespace processing, so names come through with their prefixes, as our
    // qname does.
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetUserData(p, &counts);
    // Capture-less lambdas convert to the plain function pointers expat takes; the counts reach
    // them through the user data. No end handler is set, since end tags are not counted.
    XML_SetElementHandler(
        p,
        [](void* data, const XML_Char* name, const XML_Char** attributes)
        {
            auto* c = static_cast<ExpatCounts*>(data);
            ++c->elements;
            c->names += strlen(name);
            // Expat passes attributes as a null-terminated array of name/value pairs, hence the
            // step of two; attributes[1] is the decoded value.
            for (; *attributes; attributes += 2)
            {
                ++c->attributeCount;
                c->decodedBytes += strlen(attributes[1]);
            }
        },
        nullptr);
    // Expat may split one text run into several calls, for example at chunk edges or references.
    // Summing the lengths still gives the total decoded bytes.
    XML_SetCharacterDataHandler(p, [](void* data, const XML_Char*, int length)
                                { static_cast<ExpatCounts*>(data)->decodedBytes += size_t(length); });
    return p;
}

// Feeds the document to a new expat parser in chunks of kExpatChunk bytes.
bool ParseExpat(const std::string& doc, ExpatCounts& counts)
{
    XML_Parser p = NewExpatParser(counts);
    bool ok = true;
    // Stops at the first failing chunk.
    for (size_t at = 0; ok && at < doc.size(); at += kExpatChunk)
    {
        const size_t n = std::min(kExpatChunk, doc.size() - at);
        // The last call passes isFinal true, so expat checks that the document is complete. `n` is
        // at most 65,536, so it fits the int argument.
        ok = XML_Parse(p, doc.data() + at, int(n), at + n == doc.size()) == XML_STATUS_OK;
    }
    // The parser is freed on failure as well as on success.
    XML_ParserFree(p);
    return ok;
}

void BM_ExpatParse(benchmark::State& state)
{
    const std::string& doc = Document();
    for (auto _ : state)
    {
        ExpatCounts counts;
        if (!ParseExpat(doc, counts))
            state.SkipWithError("expat parse failed");
        benchmark::DoNotOptimize(counts.decodedBytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_ExpatParse)->Unit(benchmark::kMillisecond);

// Both parsers must see the same document: same elements, names, attributes
// and decoded bytes. Returns false (and says why) when they do not.
bool CompareCounts()
{
    const std::string& doc = Document();
    // Our parser runs with decoding on, so that the decoded byte totals are comparable with
    // expat's.
    CountingHandler ours(true);
    ExpatCounts peer;
    if (ParseOurs(doc, ours) != S_OK || !ParseExpat(doc, peer))
    {
        std::fprintf(stderr, "a parser failed on the document\n");
        return false;
    }
    // Printed even when the counts agree, so a run's log shows what was compared.
    std::fprintf(stderr,
                 "elements %zu / %zu, name bytes %zu / %zu, attributes %zu / %zu, decoded bytes %zu / %zu "
                 "(ours / expat)\n",
                 ours.elements, peer.elements, ours.names, peer.names, ours.attributeCount,
                 peer.attributeCount, ours.decodedBytes, peer.decodedBytes);
    return ours.elements == peer.elements && ours.names == peer.names &&
           ours.attributeCount == peer.attributeCount && ours.decodedBytes == peer.decodedBytes;
}

std::string TempFile(const char* name)
{
    const char* tmp = getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to the current directory. The process id keeps parallel
    // runs apart, for example "/tmp/vx_bench_manifest.xml.1234".
    return std::string(tmp && *tmp ? tmp : ".") + "/" + name + "." + std::to_string(getpid());
}

// The document in a file, written by main before the benchmarks run.
std::string g_documentPath;

void BM_SaxParseFile(benchmark::State& state)
{
    // The path is built once, outside the timed loop; each iteration reads the file from disk.
    CVeltraFilePath file{CAtlString(g_documentPath.c_str())};
    for (auto _ : state)
    {
        CountingHandler h(true);
        if (ParseSaxFile(file, &h) != S_OK)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(h.decodedBytes);
    }
    // Counted with the in-memory size, which equals the file's, since main writes the document
    // whole and checks it.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}
BENCHMARK(BM_SaxParseFile)->Unit(benchmark::kMillisecond);

// expat as its file-reading users run it: read() into the parser's own
// buffer, kExpatChunk bytes at a time.
void BM_ExpatParseFile(benchmark::State& state)
{
    for (auto _ : state)
    {
        ExpatCounts counts;
        XML_Parser p = NewExpatParser(counts);
        // Opening the file is timed as part of each iteration, as with ParseSaxFile.
        const int fd = open(g_documentPath.c_str(), O_RDONLY | O_CLOEXEC);
        bool ok = fd >= 0;
        for (bool done = false; ok && !done;)
        {
            // XML_GetBuffer hands out expat's own buffer, so read() fills it without another copy.
            // A null buffer makes `n` -1, which ends the loop as a failure.
            void* buffer = XML_GetBuffer(p, int(kExpatChunk));
            const ssize_t n = buffer ? read(fd, buffer, kExpatChunk) : -1;
            // A read of zero bytes is end of file; the final XML_ParseBuffer call then passes no
            // bytes and isFinal true. A read shorter than the chunk is simply parsed as it is.
            done = n == 0;
            ok = n >= 0 && XML_ParseBuffer(p, int(n), done) == XML_STATUS_OK;
        }
        // Closed only when open() succeeded; the parser is freed either way.
        if (fd >= 0)
            close(fd);
        XML_ParserFree(p);
        if (!ok)
            state.SkipWithError("expat parse failed");
        benchmark::DoNotOptimize(counts.decodedBytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
}
BENCHMARK(BM_ExpatParseFile)->Unit(benchmark::kMillisecond);

// The writer's peer: the same calls made on a QXmlStreamWriter, as a Qt
// program writes XML, into a QByteArray or a QFile.
class QtStreamWriter : public CRefCounted<IVeltraXMLWriter>
{
public:
    // With no path, output goes into the QBuffer and GetXml can return it. With a path, the file
    // is created or truncated and GetXml returns nothing.
    explicit QtStreamWriter(const std::string& path = std::string())
    {
        if (path.empty())
        {
            m_xml.setDevice(&m_buffer);
            m_buffer.open(QIODevice::WriteOnly);
        }
        else
        {
            m_file.setFileName(QString::fromStdString(path));
            m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            m_xml.setDevice(&m_file);
        }
    }

    // Unused: this writer is only held through CComPtr.
    HRESULT QueryInterface(const GUID&, void**) override { return E_NOTIMPL; }
    HRESULT WriteXmlDeclaration() override
    {
        // The Qt calls return nothing. The comma operator makes the call and then yields S_OK.
        // `true` asks for standalone="yes", as our declaration writes.
        return m_xml.writeStartDocument(QStringLiteral("1.0"), true), S_OK;
    }
    HRESULT WriteRaw(const char* text) override { return m_xml.device()->write(text), S_OK; }
    HRESULT StartElement(const char* name) override { return m_xml.writeStartElement(name), S_OK; }
    // QXmlStreamWriter tracks the open element itself, so the name is not needed.
    HRESULT EndElement(const char*) override { return m_xml.writeEndElement(), S_OK; }
    CAtlStringA GetXml() override
    {
        return CAtlStringA(m_buffer.data().constData(), int(m_buffer.data().size()));
    }
    HRESULT WriteAttribute(const char* name, const char* value) override
    {
        return m_xml.writeAttribute(name, value), S_OK;
    }
    // Joins the parts by the interface's rule (`third` only when `second` is there) and escapes
    // them together in one attribute.
    HRESULT WriteAttribute(const char* name, const char* value, const char* second,
                           const char* third) override
    {
        std::string joined = value;
        if (second)
            joined += second;
        if (second && third)
            joined += third;
        return m_xml.writeAttribute(name, joined.c_str()), S_OK;
    }
    HRESULT WriteAttribute(const char* name, const wchar_t* value) override
    {
        return m_xml.writeAttribute(name, QString::fromWCharArray(value)), S_OK;
    }
    HRESULT WriteText(const char* text) override { return m_xml.writeCharacters(text), S_OK; }
    HRESULT WriteRawText(const char* text) override { return m_xml.device()->write(text), S_OK; }
    // In memory only the stream's error state counts. For a file, the flush result is also
    // checked, so a failed final write shows up as E_FAIL.
    HRESULT Close() override
    {
        if (!m_file.isOpen())
            return m_xml.hasError() ? E_FAIL : S_OK;
        const bool flushed = m_file.flush();
        m_file.close();
        return flushed && !m_xml.hasError() ? S_OK : E_FAIL;
    }

private:
    QBuffer m_buffer;
    QFile m_file;
    // Declared last so it is destroyed first, before the buffer and file it writes into.
    QXmlStreamWriter m_xml;
};

void BM_WriteToString(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        // A new writer each iteration, so the output buffer is built up from empty inside the
        // timed loop.
        CComPtr<IVeltraXMLWriter> w;
        CreateXmlStringWriter(&w);
        // Required by WriteManifest's signature; the count is not used here.
        size_t items;
        WriteManifest(w, kTargetBytes, items);
        // Adds the real output length, so the rate reflects the bytes this writer produced.
        bytes += size_t(w->GetXml().GetLength());
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_WriteToString)->Unit(benchmark::kMillisecond);

void BM_QtWriteToString(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        CComPtr<IVeltraXMLWriter> w;
        // Attach adopts the pointer without adding a reference.
        w.Attach(new QtStreamWriter());
        size_t items;
        WriteManifest(w, kTargetBytes, items);
        bytes += size_t(w->GetXml().GetLength());
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_QtWriteToString)->Unit(benchmark::kMillisecond);

// Writes the document into a file of $TMPDIR with writers from `create`.
template <class Create> void WriteFiles(benchmark::State& state, const char* name, Create create)
{
    // One path for every iteration; each writer truncates the file again.
    const std::string path = TempFile(name);
    for (auto _ : state)
    {
        CComPtr<IVeltraXMLWriter> w;
        create(path, &w);
        size_t items;
        WriteManifest(w, kTargetBytes, items);
        // Close is inside the timed loop, so the last buffered bytes reaching the file are timed
        // too.
        if (w->Close() != S_OK)
            state.SkipWithError("write failed");
    }
    // Our document's size is used for both writers, so the two rates compare time for the same
    // content.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
    // The file is removed once the runs end.
    unlink(path.c_str());
}

void BM_WriteToFile(benchmark::State& state)
{
    WriteFiles(state, "vx_bench_written.xml",
               [](const std::string& path, IVeltraXMLWriter** w)
               { CreateXmlFileWriter(w, CVeltraFilePath(CAtlString(path.c_str()))); });
}
BENCHMARK(BM_WriteToFile)->Unit(benchmark::kMillisecond);

void BM_QtWriteToFile(benchmark::State& state)
{
    // Stores the new object straight into the CComPtr's slot without adding a reference, as Attach
    // does.
    WriteFiles(state, "vx_bench_qtwritten.xml",
               [](const std::string& path, IVeltraXMLWriter** w) { *w = new QtStreamWriter(path); });
}
BENCHMARK(BM_QtWriteToFile)->Unit(benchmark::kMillisecond);

// Sizes of the document as both writers write it (their escaping differs:
// QXmlStreamWriter leaves quotes in text as they are).
void DescribeWriters(size_t* ours, size_t* qt)
{
    *ours = Document().size();
    // Builds the whole document once more through Qt, only to learn its size.
    CComPtr<IVeltraXMLWriter> w;
    w.Attach(new QtStreamWriter());
    size_t items;
    WriteManifest(w, kTargetBytes, items);
    *qt = size_t(w->GetXml().GetLength());
}

} // namespace

int main(int argc, char** argv)
{
    // Also the first call to Document, so the document is generated here, before any benchmark is
    // timed.
    if (!CompareCounts())
    {
        std::fprintf(stderr, "the parsers disagree on the document\n");
        return 1;
    }
    size_t oursBytes, qtBytes;
    DescribeWriters(&oursBytes, &qtBytes);
    char input[400];
    // snprintf cuts the text off at 399 characters if it were longer.
    snprintf(
        input, sizeof input,
        "input: generated package manifest, %.1f MiB (QXmlStreamWriter writes it in %.1f MiB), %zu items "
        "with LOM "
        "metadata, UTF-8, no indentation; expat fed %zu KiB chunks (from memory, or read() from $TMPDIR)",
        double(oursBytes) / (1 << 20), double(qtBytes) / (1 << 20), g_documentItems, kExpatChunk >> 10);
    g_documentPath = TempFile("vx_bench_manifest.xml");
    FILE* f = fopen(g_documentPath.c_str(), "wb");
    // Checked in two steps: fwrite must take every byte, and fclose must succeed, since buffered
    // bytes are only written there.
    const bool written = f && fwrite(Document().data(), 1, Document().size(), f) == Document().size();
    if (!f || fclose(f) != 0 || !written)
    {
        std::fprintf(stderr, "cannot write %s\n", g_documentPath.c_str());
        // A partial file is removed before exiting.
        unlink(g_documentPath.c_str());
        return 1;
    }
    // Each row names the two registered benchmarks whose results go side by side. The names must
    // match the registrations exactly, including "/decode:1".
    VxBenchmarkPairs::Run(&argc, argv, 5, input,
                          {{"parse, values decoded", "BM_SaxParse/decode:1", "BM_ExpatParse"},
                           {"parse, names only", "BM_SaxParse/decode:0", "BM_ExpatParse"},
                           {"parse file, decoded", "BM_SaxParseFile", "BM_ExpatParseFile"},
                           {"write to memory", "BM_WriteToString", "BM_QtWriteToString"},
                           {"write to file", "BM_WriteToFile", "BM_QtWriteToFile"}});
    // Runs only after every benchmark is done, since BM_SaxParseFile and BM_ExpatParseFile read
    // this file.
    unlink(g_documentPath.c_str());
    return 0;
}
