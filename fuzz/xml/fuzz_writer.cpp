// The XML writer and the SAX parser as a pair: any bytes written as an
// attribute value, text and a CDATA section must give a document our parser
// reads, and what it reads must survive a second round unchanged (the
// writer dropped everything XML forbids the first time).
#include "platform/xml/SaxParser.h"
#include "platform/xml/XmlWriter.h"

#include <cstdint>
#include <string>

namespace
{

struct Values
{
    std::string attribute;
    std::string text;
};

class Reader : public VeltraSaxContentHandler
{
public:
    HRESULT StartElement(const VeltraSaxString*, const VeltraSaxString* name, const VeltraSaxString*,
                         const VeltraSaxAttributes* attributes, const VeltraSaxString* text, unsigned int,
                         unsigned int) override
    {
        if (*name == "r")
        {
            read.attribute = std::string(attributes->GetValue("a").DecodeA());
            read.text = std::string(text->DecodeA());
        }
        return S_OK;
    }
    Values read;
};

// Writes the values, parses the document and gives back what was read.
Values RoundTrip(const std::string& attribute, const std::string& text, const std::string& cdata)
{
    CComPtr<IVeltraXMLWriter> writer;
    CreateXmlStringWriter(&writer);
    writer->StartElement("r");
    writer->WriteAttribute("a", attribute.c_str());
    writer->WriteText(text.c_str());
    WriteXmlCData(writer, cdata.c_str());
    writer->EndElement("r");
    const CAtlStringA xml = writer->GetXml();
    Reader reader;
    if (ParseSax(xml.GetString(), unsigned(xml.GetLength()), &reader) != S_OK)
        __builtin_trap();
    return reader.read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Three zero-separated parts: attribute value, text, CDATA.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\0');
    const size_t second = first == std::string::npos ? first : input.find('\0', first + 1);
    const std::string attribute = input.substr(0, first);
    const std::string text = first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
    const std::string cdata = second == std::string::npos ? "" : input.substr(second + 1);

    const Values once = RoundTrip(attribute, text, cdata);
    const Values twice = RoundTrip(once.attribute, once.text, "");
    if (twice.attribute != once.attribute || twice.text != once.text)
        __builtin_trap();
    return 0;
}
