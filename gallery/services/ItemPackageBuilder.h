// Building gallery item packages: the metadata operations the builders and
// the content tools share.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <memory>

class TiXmlDocument;

// metadata.xml with this format and title, an empty description, the
// version "1.0" and no keywords; the result of the metadata file writer.
HRESULT WriteItemMetadataFile(const CVeltraFilePath& path, const CAtlString& format, const CAtlString& title);
// A new document holding the default metadata of a lesson document (format
// "application/x-veltrasoft-pagora", version "1.0", no title).
std::shared_ptr<TiXmlDocument> CreateLessonMetadataDocument();
