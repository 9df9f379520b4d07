// The metadata.xml of the item packages this system builds: an IEEE LOM
// record in the XML binding, as the gallery reads it.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/xml/XmlWriter.h"
#include "platform/files/FilePath.h"

#include <ctime>
#include <functional>

// Writes the whole record into the writer: S_OK, else the first failure of
// an element's start or end or of an escaped text (what was written stays).
HRESULT WriteItemMetadataXml(const CComPtr<IVeltraXMLWriter>& writer, const CAtlString& format,
                             const CAtlString& title, const CAtlString& description,
                             const CAtlString& version, const CAtlArray<CAtlString>& keywords);
// The record as a file (replaced as a whole); the failure of creating the
// file or of writing it is returned.
HRESULT WriteItemMetadataXmlFile(const CVeltraFilePath& path, const CAtlString& format,
                                 const CAtlString& title, const CAtlString& description,
                                 const CAtlString& version, const CAtlArray<CAtlString>& keywords);
// UTF-8 of the text; the empty text gives the placeholder U+FEFF.
CAtlStringA Utf8OrPlaceholder(const CAtlString& text);

// For tests: the source of the record's identifier (upper-case UUID text)
// and of the local time it was written; empty functions restore the real
// ones.
void SetItemMetadataSources(std::function<CAtlString()> uuid, std::function<std::tm()> now);
