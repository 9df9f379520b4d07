// Replacing a file's contents atomically: the bytes go to a new file in the
// same folder (created exclusively), are flushed to disk and renamed over
// the target. On any failure the temp file is removed and the target is
// left as it was.
//
// Below a gallery or a download folder only the forms that take the held
// folder are used (everything is reached relative to it, under the link
// rule). The forms by path for files outside a gallery are in
// platform/xml/FileOutput.h.
#pragma once

#include "platform/files/CheckedFile.h"
#include "platform/files/HeldFolder.h"

#include <cstddef>
#include <functional>
#include <string>
#include <sys/stat.h>

// Writes every byte to the descriptor (retrying interrupted writes).
bool WriteAllBytes(int fd, const void* data, size_t size);

// The regular file open at in as it was checked, from its start (its file
// offset untouched), written to out: checked.Size() bytes, and false (out
// then holds a part, for the caller to drop) when in is not the checked
// file as it was checked, before the copy or after it.
bool CopyWholeFile(int in, int out, const CCheckedFile& checked);

// Whether the open file holds exactly these bytes, is regular, has one name
// and belongs to the running program's owner and group.
bool FileHoldsExactly(int fd, const void* data, size_t size);

// The mode a new file takes when it replaces old (the old file's lstat):
// the old permission bits and group only from a regular file with one name
// that the running user owns; never a set-user-ID, set-group-ID or sticky
// bit. Otherwise fallback (permission bits), or the new file's own mode
// when fallback is (mode_t)-1. False when the mode cannot be set.
bool TakeReplacedFileMode(int fd, const struct stat* old, mode_t fallback = static_cast<mode_t>(-1));

// The replacement in the open folder dir: a temp file beside name, filled
// by fill (false fails the replace), flushed, renamed over name. A name
// that is a folder, a link or anything but a regular file is not replaced.
bool ReplaceFileAt(int dir, const std::string& name, const std::function<bool(int fd)>& fill);

// Removes the temp files that replacements in the open folder dir left when
// their process died before the rename ("<name>.tmp<pid>_<n>", regular
// files whose process no longer runs). Those of running processes stay.
void RemoveStaleReplacementFilesAt(int dir);

// The replacement of relative below a held folder: the temp file, the
// rename and the removal of stale temp files all happen in the folder as
// held.
bool ReplaceFileContents(const CHeldFolder& folder, const std::string& relative, const void* data,
                         size_t size);
// ReplaceFileContents, unless the target is already a regular file with one
// name, of the running program's owner and group, holding exactly these
// bytes: then it is left as it is (true).
bool ReplaceFileContentsUnlessSame(const CHeldFolder& folder, const std::string& relative, const void* data,
                                   size_t size);
// With the new contents written by fill into the temp file's descriptor.
bool ReplaceFileContentsWith(const CHeldFolder& folder, const std::string& relative,
                             const std::function<bool(int fd)>& fill);
// With the regular file open at source as the new contents, as it was
// checked (CopyWholeFile): a file changed since its check, or while it is
// copied, fails the replace and leaves the target as it was.
bool ReplaceFileContentsFromFile(const CHeldFolder& folder, const std::string& relative, int source,
                                 const CCheckedFile& checked);
void RemoveStaleReplacementFiles(const CHeldFolder& folder, const std::string& relative);
