// Small file helpers shared by the streams, the XML writer and Base64.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"
#include "platform/files/HeldFolder.h"

#include <cstddef>
#include <functional>
#include <string>

// The path as the bytes handed to the operating system (UTF-8).
CAtlStringA PathToBytes(const CVeltraFilePath& path);

// Replaces the file's contents atomically: the bytes go to a new file in the
// same folder (created exclusively, mode from the umask or the old file's
// mode), are flushed to disk and renamed over the target. On any failure the
// temp file is removed and the target is left as it was.
bool ReplaceFileContents(const CVeltraFilePath& target, const void* data, size_t size);

// Removes the temp files that replacements in the folder left when their
// process died before the rename ("<name>.tmp<pid>_<n>", regular files whose
// process no longer runs). Those of running processes stay; a folder that
// is a link is left alone.
void RemoveStaleReplacementFiles(const CVeltraDirectoryPath& folder);

// ReplaceFileContents, unless the target is already a regular file with one
// name, of the running program's owner and group, holding exactly these
// bytes: then it is left as it is (true), since a replacement would change
// nothing but its time stamps.
bool ReplaceFileContentsUnlessSame(const CVeltraFilePath& target, const void* data, size_t size);

// Writes every byte to the descriptor (retrying interrupted writes).
bool WriteAllBytes(int fd, const void* data, size_t size);

// ReplaceFileContents with the new contents written by `fill` into the
// temp file's descriptor (left open for the caller); false from `fill`
// fails the replace.
bool ReplaceFileContentsWith(const CVeltraFilePath& target, const std::function<bool(int fd)>& fill);

// ReplaceFileContents with the whole regular file open at source (read from
// its start, its file offset untouched) as the new contents.
bool ReplaceFileContentsFromFile(const CVeltraFilePath& target, int source);

// The same for a file below a held folder (relative to it, no link
// followed on the way): the temp file, the rename and the removal of stale
// temp files all happen in the folder as it is held.
bool ReplaceFileContents(const CHeldFolder& folder, const std::string& relative, const void* data,
                         size_t size);
bool ReplaceFileContentsUnlessSame(const CHeldFolder& folder, const std::string& relative, const void* data,
                                   size_t size);
bool ReplaceFileContentsWith(const CHeldFolder& folder, const std::string& relative,
                             const std::function<bool(int fd)>& fill);
bool ReplaceFileContentsFromFile(const CHeldFolder& folder, const std::string& relative, int source);
void RemoveStaleReplacementFiles(const CHeldFolder& folder, const std::string& relative);
