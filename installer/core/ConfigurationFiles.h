// File helpers of the configuration: copies and deletions that never follow
// a symbolic link, the private temp folders of collections, and the atomic
// writing of the XML files.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

class TiXmlDocument;

namespace quorvane
{

// Copies a regular file (a link is refused) to the target path, replacing
// the target atomically (a link there is replaced, not followed). When the
// source is refused, why (when given) receives the opener's reason.
bool CopyFileWithoutLinks(const CVeltraFilePath& source, const CVeltraFilePath& target,
                          CAtlString* why = nullptr);
// Copies the files and sub-folders of the source folder into the target
// (created with its parents); false when the source is missing or holds
// anything but files and folders, which is left out.
bool CopyTreeWithoutLinks(const CVeltraDirectoryPath& source, const CVeltraDirectoryPath& target);
// Deletes the file, or the folder with its contents, when the path lies
// inside the folder by a safe relative name and no part of it is a link
// (a link as the last part is removed itself). False when refused.
bool DeleteInsideWithoutLinks(const CVeltraDirectoryPath& folder, const CAtlString& path, bool isFolder);
// A new private (0700) folder made with mkdtemp in the per-user temp folder;
// empty on failure.
CVeltraDirectoryPath MakePrivateTempFolder(const char* prefix);
// Prints the document and replaces the file atomically.
bool SaveXmlDocumentAtomically(const TiXmlDocument& document, const CVeltraFilePath& path);

} // namespace quorvane
