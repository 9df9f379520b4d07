// Small file helpers shared by the streams, the XML writer and Base64.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// The path as the bytes handed to the operating system (UTF-8).
CAtlStringA PathToBytes(const CVeltraFilePath& path);

// Replaces the file's contents atomically: the bytes go to a new file in the
// same folder (created exclusively, mode from the umask or the old file's
// mode), are flushed to disk and renamed over the target. On any failure the
// temp file is removed and the target is left as it was.
bool ReplaceFileContents(const CVeltraFilePath& target, const void* data, size_t size);

// ReplaceFileContents for contents whose first headSize bytes are final only
// once completeHead has run (a checksum over the rest, say): the rest is
// written first and its write-back to disk started, then completeHead runs
// while the disk works, then the head (rounded up to whole pages) is written
// and everything is flushed and renamed as above. completeHead returning
// false fails the replacement like a failed write.
bool ReplaceFileContentsHeadLast(const CVeltraFilePath& target, const uint8_t* data, size_t size,
                                 size_t headSize, const std::function<bool()>& completeHead);

// ReplaceFileContents with the whole regular file open at source (read from
// its start, its file offset untouched) as the new contents.
bool ReplaceFileContentsFromFile(const CVeltraFilePath& target, int source);
