// The sound of a gallery item package: the first usable entry of the
// package's "sounds" folder, extracted under a name the caller chooses.
#pragma once

#include "platform/files/FilePath.h"

// Extracts the first entry below "sounds/" (or "sounds" and a backslash,
// case-sensitive) after which the target file exists, into the target's
// folder under the target's file name. Entries the ZIP layer refuses (unsafe
// names, symbolic links, a sound that declares more than ZipUnpackBound of the
// package) are passed over like entries that gave no file.
bool ExtractZipSounds(const CVeltraFilePath& archive, const CVeltraFilePath& target);
