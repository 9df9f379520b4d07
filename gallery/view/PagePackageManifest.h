// The imsmanifest.xml of a gallery item package: the metadata document it
// names and every file of the package by its role.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

// The lesson-page extension vocabulary (prefix "veltrapagora").
extern const char kPagoraXmlNamespace[];

// Writes the manifest (replaced as a whole). Paths are listed relative to
// the folder of the first page; attachments by their reference, each with
// the name of the same index as its description. False when the page list
// is empty, the names are fewer than the references, or the file cannot be
// written; the old file then stays.
bool WritePagePackageManifest(const CVeltraFilePath& manifest, const CAtlArray<CVeltraFilePath>& pages,
                              const CAtlArray<CVeltraFilePath>& images,
                              const CAtlArray<CVeltraFilePath>& sounds,
                              const CAtlArray<CAtlString>& attachmentReferences,
                              const CAtlArray<CAtlString>& attachmentNames,
                              const CAtlArray<CVeltraFilePath>& flash,
                              const CAtlArray<CVeltraFilePath>& videos,
                              const CAtlArray<CVeltraFilePath>& annotationMetadata);

// The file source every later manifest names ("veltrapagora:filesource");
// the empty text leaves the attribute out again.
void SetPagePackageFileSource(const CAtlStringA& source);
