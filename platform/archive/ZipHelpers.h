// The program's way into ZIP archives: free functions, each of which opens one
// archive, does one job and closes it again. They report success as a bool;
// failures of the ZIP layer never leave them, and GetLastZipErrorText tells
// why the last one on this thread failed.
//
// Archives written here are deflated at level 6 with names relative to the
// zipped folder, parts separated by "/", folder entries ending in "/". Entry
// lookups by name compare the whole stored name ignoring case.
//
// Extraction writes only below the folder it is given: entries whose name is
// absolute, contains a ".." part (between "/" or backslash separators) or that
// are symbolic links are refused (skipped like any failed entry), and existing
// links below the target are never followed. Zipping a folder skips symbolic
// links to folders, and links to files outside the zipped tree; each file is
// opened when it is listed (and must then lie inside the tree) and the archive
// is written from that same file, so a file replaced in between (by a link or
// another file) makes ZipFolder fail rather than archive what came in its
// place. An entry that inflates past its declared size fails like a damaged
// one (and stops a whole-archive extraction there), and an archive of more
// than 65,535 entries is refused as a whole.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstddef>
#include <string>

class CZipArchive;

// The largest entry ExtractZipEntryToMemory and ExtractZipEntryToBuffer hold
// in memory; larger entries fail.
constexpr size_t kZipMemoryEntryLimit = size_t(256) << 20;

// How far an archive may unpack when nothing announces its contents: the
// larger of its own bytes times kZipUnpackFactor and kZipUnpackFloorBytes.
// Texts and pages pack to a tenth or so and photographs hardly at all, but a
// picture on a plain ground packs past a hundred to one (a 1024 x 768 BMP of
// clip-art on white, 2.4 MB, packs to some KB): the floor lets every real
// item, preview, sound and collection through whatever its ratio, however
// small its file, while an archive padded with zeros (a thousand to one)
// stops before it writes past the bound; above the floor the factor keeps
// the bound in step with the archive's size.
constexpr long long kZipUnpackFactor = 64;
constexpr long long kZipUnpackFloorBytes = 256LL << 20;

// That bound for the archive file (a file that cannot be read counts as
// empty, which leaves the floor).
long long ZipUnpackBound(const CVeltraFilePath& archive);

// Adds the file to an existing archive under exactly that entry name; an entry
// of the same name is replaced. False when the archive does not exist.
bool AddFileToZip(const CVeltraFilePath& archive, const CAtlString& entryName, const CVeltraFilePath& file);

// Writes a new archive (an existing file is replaced) holding the one file
// under its bare file name.
bool ZipFile(const CVeltraFilePath& file, const CVeltraFilePath& archive);

// Adds the folder tree to an open archive: each folder's entry, its files,
// then its sub-folders in name order, depth first; names beginning with "."
// are left out. False at the first refused add.
bool AddFolderToZip(CZipArchive& archive, const CVeltraDirectoryPath& folder);

// Writes a new archive of the folder tree (AddFolderToZip), names relative to
// the folder (the bytes of names that are not UTF-8 are kept as they are).
// The archive is written under a temp name beside the target and renamed
// over it when complete: when an add fails the result is false and the
// target is left as it was, with no partial archive.
bool ZipFolder(const CVeltraDirectoryPath& folder, const CVeltraFilePath& archive);

// Reads the first entry named entryName (ignoring case) into a new malloc'd
// block the caller frees. Both outputs are null and 0 first and stay so on
// failure: no such entry, a damaged entry, or one larger than
// kZipMemoryEntryLimit. Data that end early are handed over as read.
bool ExtractZipEntryToMemory(const CVeltraFilePath& archive, const CAtlString& entryName, BYTE** data,
                             DWORD* size);

// Extracts the first entry named entryName (ignoring case) into the target's
// folder under the target's file name; true when the target exists afterwards.
// An entry that declares more than ZipUnpackBound of the archive is refused
// before anything is written.
bool ExtractZipEntryToFile(const CVeltraFilePath& archive, const CAtlString& entryName,
                           const CVeltraFilePath& target);

// Copies the first count bytes (fewer for a shorter entry) of the first entry
// named entryName (ignoring case) into buffer; true when the entry was read
// whole and at least one byte was copied.
bool ExtractZipEntryToBuffer(const CVeltraFilePath& archive, const CAtlString& entryName, void* buffer,
                             unsigned count);

// Extracts every entry into the folder with its inner path. True once the
// archive was opened, also when single entries failed or were refused.
// maxBytes bounds the extraction (what an announcement lets the archive grow
// to, else ZipUnpackBound): false, with nothing written, when the entries
// declare more than maxBytes together, and false, stopped at once, when an
// entry's data run past the size it declares (the entry leaves no file; those
// extracted before it stay for the caller, who extracts into a folder of its
// own and removes it). A negative maxBytes is no bound: nothing is extracted.
// pastBound, when given, says whether the bound stopped it.
bool ExtractZipToFolder(const CVeltraFilePath& archive, const CVeltraDirectoryPath& folder,
                        long long maxBytes, bool* pastBound = nullptr);

// Why the last helper called on this thread failed, for the message to the
// user: the ZIP layer's text (CZipException, with libzip's own error where it
// has one) or the helper's ("no entry named ..."); empty after a success.
// After ExtractZipToFolder it names the first entry that failed, if any.
// AddFolderToZip (on an archive the caller holds) only adds to it.
std::string GetLastZipErrorText();
