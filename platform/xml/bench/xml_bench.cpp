// SAX parse throughput of a generated manifest-like document of about 50 MB,
// side by side with expat over the same bytes, and the writer's throughput
// producing that document into memory and into a file.
//
// Run: build/bench/platform_xml_bench   (the file variants use $TMPDIR)
#include "platform/xml/SaxParser.h"
#include "platform/xml/XmlWriter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <expat.h>
#include <string>
#include <unistd.h>

namespace
{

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
    items = 0;
    size_t approx = 0;
    char id[64], title[128];
    while (approx < targetBytes)
    {
        snprintf(id, sizeof id, "ITEM-%08zu", items);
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
        w->WriteText(title);
        w->EndElement("lom:string");
        w->EndElement("lom:title");
        w->StartElement("lom:keyword");
        WriteXmlTextElement(w, "lom:string", "geography, maps, world, continents");
        w->EndElement("lom:keyword");
        w->EndElement("lom:general");
        w->StartElement("lom:technical");
        WriteXmlTextElement(w, "lom:format", "image/png");
        WriteXmlIntAttribute(w, "size", int(items * 13 % 100000));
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

const std::string& Document()
{
    static const std::string text = []
    {
        CComPtr<IVeltraXMLWriter> w;
        CreateXmlStringWriter(&w);
        size_t items;
        WriteManifest(w, kTargetBytes, items);
        return std::string(w->GetXml());
    }();
    return text;
}

class CountingHandler : public VeltraSaxContentHandler
{
public:
    explicit CountingHandler(bool decode) : m_decode(decode) {}
    HRESULT StartElement(const VeltraSaxString*, const VeltraSaxString*, const VeltraSaxString* qname,
                         const VeltraSaxAttributes* attributes, const VeltraSaxString* text, unsigned int,
                         unsigned int) override
    {
        ++elements;
        bytes += qname->GetLength() + attributes->GetCount();
        if (m_decode && text->IsSet())
            bytes += size_t(text->Decode().GetLength());
        return S_OK;
    }
    HRESULT EndElement(const VeltraSaxString*, const VeltraSaxString*, const VeltraSaxString*, unsigned int,
                       unsigned int) override
    {
        ++elements;
        return S_OK;
    }
    size_t elements = 0;
    size_t bytes = 0;

private:
    bool m_decode;
};

void BM_SaxParse(benchmark::State& state)
{
    const std::string& doc = Document();
    for (auto _ : state)
    {
        CountingHandler h(state.range(0) != 0);
        if (ParseSax(doc.data(), unsigned(doc.size()), &h) != S_OK)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(h.bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_SaxParse)->Arg(0)->Arg(1)->ArgNames({"decode_text"})->Unit(benchmark::kMillisecond);

struct ExpatCounts
{
    size_t elements = 0;
    size_t bytes = 0;
};

void BM_ExpatParse(benchmark::State& state)
{
    const std::string& doc = Document();
    for (auto _ : state)
    {
        ExpatCounts counts;
        XML_Parser p = XML_ParserCreate("UTF-8");
        XML_SetUserData(p, &counts);
        XML_SetElementHandler(
            p,
            [](void* data, const XML_Char* name, const XML_Char** attributes)
            {
                auto* c = static_cast<ExpatCounts*>(data);
                ++c->elements;
                c->bytes += name[0];
                for (; *attributes; attributes += 2)
                    ++c->bytes;
            },
            [](void* data, const XML_Char*) { ++static_cast<ExpatCounts*>(data)->elements; });
        XML_SetCharacterDataHandler(p, [](void* data, const XML_Char*, int length)
                                    { static_cast<ExpatCounts*>(data)->bytes += size_t(length); });
        if (XML_Parse(p, doc.data(), int(doc.size()), 1) != XML_STATUS_OK)
            state.SkipWithError("expat parse failed");
        XML_ParserFree(p);
        benchmark::DoNotOptimize(counts.bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_ExpatParse)->Unit(benchmark::kMillisecond);

std::string TempFile(const char* name)
{
    const char* tmp = getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : ".") + "/" + name + "." + std::to_string(getpid());
}

void BM_SaxParseFile(benchmark::State& state)
{
    const std::string& doc = Document();
    std::string path = TempFile("vx_bench_manifest.xml");
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(doc.data(), 1, doc.size(), f);
    fclose(f);
    CVeltraFilePath file{CAtlString(path.c_str())};
    for (auto _ : state)
    {
        CountingHandler h(false);
        if (ParseSaxFile(file, &h) != S_OK)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    unlink(path.c_str());
}
BENCHMARK(BM_SaxParseFile)->Unit(benchmark::kMillisecond);

void BM_WriteToString(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        CComPtr<IVeltraXMLWriter> w;
        CreateXmlStringWriter(&w);
        size_t items;
        WriteManifest(w, kTargetBytes, items);
        bytes += size_t(w->GetXml().GetLength());
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_WriteToString)->Unit(benchmark::kMillisecond);

void BM_WriteToFile(benchmark::State& state)
{
    std::string path = TempFile("vx_bench_written.xml");
    CVeltraFilePath file{CAtlString(path.c_str())};
    for (auto _ : state)
    {
        CComPtr<IVeltraXMLWriter> w;
        CreateXmlFileWriter(&w, file);
        size_t items;
        WriteManifest(w, kTargetBytes, items);
        if (w->Close() != S_OK)
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document().size()));
    unlink(path.c_str());
}
BENCHMARK(BM_WriteToFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
