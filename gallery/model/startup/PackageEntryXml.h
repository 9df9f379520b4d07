// Reading the XML document that a gallery item package (a ZIP archive) holds
// beside the item's files, such as its "metadata.xml".
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstddef>

class TiXmlDocument;

// The largest entry ReadZipEntryXml parses. Item metadata is a few kilobytes;
// a larger entry is refused before it is inflated (a parsed TinyXML tree
// takes several times the text's size).
constexpr size_t kPackageEntryXmlLimit = size_t(16) << 20;

// Parses the first entry of the archive whose name equals entryName ignoring
// case into document (constructed empty by the caller), exactly the entry's
// bytes as UTF-8 with white space kept.
//   S_OK          the entry was read and parsed
//   E_FAIL        the archive is missing or unreadable, no entry matches, or
//                 the entry is damaged, truncated or larger than the limit;
//                 the document is left untouched
//   E_INVALIDARG  the entry is not well-formed XML (an empty entry, or one
//                 holding a zero byte, included); the document then holds
//                 what was built before the error
HRESULT ReadZipEntryXml(const CVeltraFilePath& archive, const CAtlString& entryName, TiXmlDocument& document);
