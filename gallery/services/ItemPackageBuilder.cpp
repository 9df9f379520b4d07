/*
 * Writes a gallery item's metadata with fixed defaults: version "1.0", no keywords and an empty
 * description. It writes either to a file or, through a string writer, into a newly parsed TinyXML
 * document.
 */
#include "gallery/services/ItemPackageBuilder.h"

#include "gallery/services/ItemMetadataWriter.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <tinyxml.h>

HRESULT WriteItemMetadataFile(const CVeltraFilePath& path, const CAtlString& format, const CAtlString& title)
{
    const CAtlArray<CAtlString> keywords;
    return WriteItemMetadataXmlFile(path, format, title, CAtlString(), CAtlString(L"1.0"), keywords);
}

std::shared_ptr<TiXmlDocument> CreateLessonMetadataDocument()
{
    auto document = std::make_shared<TiXmlDocument>();
    CComPtr<IVeltraXMLWriter> writer;
    // If no writer can be created, an empty document is returned rather than null.
    if (FAILED(CreateXmlStringWriter(&writer)))
        return document;
    const CAtlArray<CAtlString> keywords;
    WriteItemMetadataXml(writer, CAtlString(L"application/x-veltrasoft-pagora"), CAtlString(), CAtlString(),
                         CAtlString(L"1.0"), keywords);
    const CAtlStringA text = writer->GetXml();
    // The parse result is not checked; the document is returned in whatever state ParseXmlText
    // leaves it.
    ParseXmlText(*document, text.GetString());
    return document;
}
