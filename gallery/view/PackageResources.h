// The files a package page refers to, and reading them back out of a
// package manifest.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

class IAnnotation4Base;

// Copies the files the object refers to into the package folder and appends
// the copies' paths: a Flash object's (type 8) whole folder to
// "flash"/folder name, a video object's (type 11) to folder name at the
// root, listing their files whose names have a dot; then, for the object and
// every member of a group, picture files to "images", sounds to "sounds" and
// files of "file://attachments" links to "attachments" (the first file of a
// name is kept; every one is listed). S_OK for a null object; E_FAIL, with
// nothing copied or listed, when a Flash or video object gives no
// IFlashAnnotation. A movie that names no folder contributes none.
HRESULT CollectPackageResources(IAnnotation4Base* object, const CVeltraDirectoryPath& packageFolder,
                                CAtlArray<CVeltraFilePath>& images, CAtlArray<CVeltraFilePath>& sounds,
                                CAtlArray<CVeltraFilePath>& flashFiles,
                                CAtlArray<CVeltraFilePath>& videoFiles,
                                CAtlArray<CVeltraFilePath>& attachments);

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
