// A parsed LOM record: rewriting its technical requirements twice gives the
// same document as once.
#include "gallery/view/LomRequirements.h"
#include "platform/xml/XmlHelpers.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
// Prints the whole document to text so that two states can be compared.
std::string Print(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.CStr();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The low bit of the first byte picks the core flag, and the remaining bytes are the XML.
    const bool core = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto document = std::make_shared<TiXmlDocument>();
    if (FAILED(ParseXmlText(*document, text.c_str())))
        return 0;
    SetLomTechnicalRequirements(document, core);
    const std::string once = Print(*document);
    // A second edit must leave the printed text unchanged; any difference aborts.
    SetLomTechnicalRequirements(document, core);
    if (Print(*document) != once)
        std::abort();
    return 0;
}
