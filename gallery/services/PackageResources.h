// The files a package page refers to, and reading them back out of a
// package manifest.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

// The "pages" and "attachments" resources of a page-package manifest: page
// hrefs, and for each attachment its href and its
// "veltrapagora:description" (empty when missing, so the two lists stay
// parallel), all as stored. False, lists untouched, when the file cannot be
// read or parsed or has no root element; true otherwise (also without a
// "resources" element).
bool ReadPagePackageManifest(const CVeltraFilePath& manifestPath, CAtlArray<CAtlString>& pages,
                             CAtlArray<CAtlString>& attachmentReferences,
                             CAtlArray<CAtlString>& attachmentNames);
// The same over manifest text in memory (the text ends at its first zero).
bool ReadPagePackageManifestText(const char* text, CAtlArray<CAtlString>& pages,
                                 CAtlArray<CAtlString>& attachmentReferences,
                                 CAtlArray<CAtlString>& attachmentNames);
