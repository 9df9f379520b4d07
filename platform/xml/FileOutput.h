// Small file helpers shared by the streams, the XML writer and Base64.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"
#include "platform/files/FileReplacement.h"

#include <cstddef>
#include <functional>
#include <string>

// The path as the bytes handed to the operating system (UTF-8).
CAtlStringA PathToBytes(const CVeltraFilePath& path);

// The forms by path, for files outside a gallery or a download folder
// (settings, caches, reports, a user's own documents): the target's folder
// is opened as named. Below a gallery or a download folder the forms that
// take the held folder (platform/files/FileReplacement.h) are used.
//
// Replaces the file's contents atomically (see FileReplacement.h): a new
// file in the same folder, mode from the umask or from an old file of the
// running user's with one name, flushed and renamed over the target.
bool ReplaceFileOutsideGallery(const CVeltraFilePath& target, const void* data, size_t size);

// ReplaceFileOutsideGallery, unless the target is already a regular file
// with one name, of the running program's owner and group, holding exactly
// these bytes: then it is left as it is (true), since a replacement would
// change nothing but its time stamps.
bool ReplaceFileOutsideGalleryUnlessSame(const CVeltraFilePath& target, const void* data, size_t size);

// ReplaceFileOutsideGallery with the new contents written by `fill` into
// the temp file's descriptor (left open for the caller); false from `fill`
// fails the replace.
bool ReplaceFileOutsideGalleryWith(const CVeltraFilePath& target, const std::function<bool(int fd)>& fill);

// ReplaceFileOutsideGallery with the regular file open at source (read
// from its start, its file offset untouched) as it was checked as the new
// contents (CopyWholeFile): a file changed since its check, or while it is
// copied, fails the replace and leaves the target as it was.
bool ReplaceFileOutsideGalleryFromFile(const CVeltraFilePath& target, int source,
                                       const CCheckedFile& checked);
