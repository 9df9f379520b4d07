// metadata.xml from a package: any document must read into a record that
// stays valid.
#include "gallery/model/GalleryMetadata.h"
#include "platform/xml/XmlHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    if (FAILED(ParseXmlText(document, text.c_str())) || !document.RootElement())
        return 0;
    CGalleryMetadata* record = nullptr;
    if (FAILED(CGalleryMetadata::Create(&record)))
        return 0;
    record->ReadLom(document.RootElement());
    if (!CGalleryMetadata::IsValid(record, true))
        std::abort();
    record->FreeContents();
    delete record;
    return 0;
}
