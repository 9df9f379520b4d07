// File and folder paths: value classes around one CAtlString that keep the
// text in normal form (forward slashes, no trailing slash) and bundle the
// file-system operations the programs need.
//
// Every path handed to the operating system is UTF-8, whatever the process
// locale; names on disk that are not UTF-8 keep their bytes through the
// wide text (CAtlStringToFileNameBytes), so every file can be listed,
// copied, moved, zipped and deleted. Recursive deletes, copies and listings never follow symlinks out of
// a tree. Unique and temp file names are reserved by creating the file
// exclusively; the caller overwrites (or deletes) the empty file it gets.
#pragma once

#include <string>

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class CVeltraDirectoryPath;

// The normal form of a path text: every backslash becomes "/", then one
// trailing "/" is removed ("/" alone becomes the empty text).
CAtlString NormalizePathText(const CAtlString& text);

class CVeltraFilePath
{
public:
    CVeltraFilePath() = default;
    CVeltraFilePath(const CAtlString& text);
    CVeltraFilePath(const wchar_t* text);
    // folder + "/" + name, in normal form.
    CVeltraFilePath(const CVeltraDirectoryPath& folder, const CAtlString& name);

    CAtlString GetString() const { return m_path; }
    // UTF-8 bytes of the path / of the file name.
    CAtlStringA GetStringA() const;
    CAtlStringA GetFileNameA() const;
    bool IsEmpty() const { return m_path.IsEmpty(); }
    void Empty() { m_path.Empty(); }
    // Equal ignoring case.
    bool operator==(const CVeltraFilePath& other) const;
    bool operator!=(const CVeltraFilePath& other) const { return !(*this == other); }

    CAtlString GetFileName() const;
    CAtlString GetFileTitle() const;
    // From the last "." of the file name on, dot included; empty when none.
    CAtlString GetExtension() const;
    void SetExtension(const CAtlString& extension);
    CVeltraDirectoryPath GetDirectory() const;

    static bool IsValidPath(const CAtlString& text);
    static bool IsValidFileName(const CAtlString& text);
    bool HasValidFileName() const;
    static CAtlString RemoveIllegalCharacters(const CAtlString& text);
    static void RemoveInvalidPathCharacters(CAtlString& text);
    static void RemoveInvalidFileNameCharacters(CAtlString& text);
    // Cleans the file name; an empty name becomes defaultName, a name that
    // starts with "." gets defaultName in front.
    void MakeValid(const CAtlString& defaultName);
    void TrimToDriveSpec();

    // True when the name exists (a link counts, even a dangling one).
    bool Exists() const;
    bool IsDirectory() const;
    bool IsExecutable() const;
    bool IsWritable() const;
    long GetSize() const;
    int GetDaysSinceAccess() const;
    uint32_t GetCRC32() const;
    // Reads the whole regular file, through the outside-file opener (a FIFO
    // or device is refused at once), into a new[] buffer the caller frees;
    // returns the number of bytes read (0 and a null buffer for an empty
    // file), -1 and a null buffer when it cannot be read or holds more than
    // maxBytes.
    long ReadAll(unsigned char** data, size_t maxBytes) const;
    // The file as a stream of bytes, in fopen's modes without "+": "r" (a
    // file from outside, through the outside-file opener), "w" or "a",
    // each with any of "b", "t", "e", "x", "m" and "c", and a ",ccs=UTF-8"
    // suffix; null with errno set (EINVAL for a mode refused).
    FILE* Open(const char* mode) const;

    // Removes the name (a link itself, never what it points to; no
    // permission is changed); true when it is gone, false for a folder.
    bool Delete() const;
    bool CopyTo(const CVeltraFilePath& target, bool failIfExists) const;
    bool CopyToDirectory(const CVeltraDirectoryPath& folder, bool failIfExists) const;
    bool MoveTo(const CVeltraFilePath& target) const;

    // folder/name+extension, or folder/name(N)+extension while that is taken.
    // The returned name is reserved: an empty file is created exclusively.
    // An empty folder (no temp folder) gives an empty path.
    static CVeltraFilePath MakeUniqueFilePath(const CVeltraDirectoryPath& folder, const CAtlString& name,
                                              const CAtlString& extension);
    // MakeUniqueFilePath in GetTempDirectory, prefix "PGRTemp" when empty.
    static CVeltraFilePath MakeTempFilePath(const CAtlString& extension, const CAtlString& prefix);

    bool IsInternetShortcut() const;
    bool IsShellLink() const;
    bool SetFromFileUrl(const CAtlString& url);
    // Writes the target's path (UTF-8) as the whole content of this file.
    HRESULT CreateShellLink(const CVeltraFilePath& target) const;

private:
    friend class CVeltraDirectoryPath;
    CAtlString m_path;
};

class CVeltraDirectoryPath
{
public:
    CVeltraDirectoryPath() = default;
    CVeltraDirectoryPath(const CAtlString& text);
    CVeltraDirectoryPath(const wchar_t* text);

    CAtlString GetString() const { return m_path; }
    CAtlStringA GetStringA() const;
    bool IsEmpty() const { return m_path.IsEmpty(); }
    void Empty() { m_path.Empty(); }
    bool operator==(const CVeltraDirectoryPath& other) const;
    bool operator!=(const CVeltraDirectoryPath& other) const { return !(*this == other); }

    CAtlString GetName() const;
    void Append(const CAtlString& name);
    bool RemoveLastComponent();
    // True when other names this folder or a folder above it (ignoring case;
    // "/a/bc" does not start with "/a/b").
    bool StartsWith(const CVeltraDirectoryPath& other) const;
    int CompareNames(const CVeltraDirectoryPath& other) const;

    static bool IsValidPath(const CAtlString& text);
    static void RemoveInvalidCharacters(CAtlString& text);

    bool Exists() const;
    bool IsWritable() const;
    int GetDaysSinceAccess() const;

    // Creates the folder and every missing parent.
    bool Create() const;
    // Removes the folder when it is empty; true when it does not exist.
    bool Remove() const;
    // Appends the files (not folders, not names starting with ".") whose names
    // match the shell pattern, in directory order, each named as the disk
    // gives it (a backslash in a name stays part of the name).
    void FindFiles(const CAtlString& pattern, CAtlArray<CVeltraFilePath>& files) const;
    // Appends the matching sub-folders (symlinks are skipped), optionally at
    // every depth; the whole array is then sorted by last component.
    void FindDirectories(const CAtlString& pattern, CAtlArray<CVeltraDirectoryPath>& folders,
                         bool recurse) const;
    bool DeleteFiles(const CAtlString& pattern) const;
    // Removes everything below the folder except names starting with "."
    // (and the folders that hold them). Symlinks are removed, never followed.
    // Any depth, with a fixed handful of descriptors open. True when all
    // else is gone (or the folder does not exist).
    bool DeleteContents() const;
    // DeleteContents, then the folder itself; true when it is gone.
    bool DeleteTree() const;
    // Moves or copies the files and sub-folders (recursively) into target;
    // symlinks and names starting with "." are skipped. Every entry is
    // tried; E_FAIL when this folder does not exist or any file or folder
    // could not be moved or copied.
    HRESULT MoveContentsTo(const CVeltraDirectoryPath& target, bool move) const;

    static CVeltraDirectoryPath GetSystemTempDirectory();
    static CVeltraDirectoryPath GetTempDirectory();
    static void SetTempDirectory(const CVeltraDirectoryPath& folder);
    static CVeltraDirectoryPath GetVeltraTempDirectory();
    static CVeltraDirectoryPath GetPagoraTempDirectory();
    static CVeltraDirectoryPath GetTempFilesDirectory(const CAtlString& subFolder);
    // this/name, or this/name1, name2, ... while taken. The folder is
    // created (exclusively) so the name is reserved; missing parents are
    // created first. An empty folder gives an empty path.
    CVeltraDirectoryPath MakeUniqueSubdirectory(const CAtlString& name) const;

private:
    friend class CVeltraFilePath;
    CAtlString m_path;
};

void SortDirectoriesByName(CAtlArray<CVeltraDirectoryPath>& folders);

// Reads a file into a narrow string, behind prefix when one is given; the
// text ends at the first zero byte. E_INVALIDARG (empty path, cannot open),
// E_UNEXPECTED (short read), S_OK.
HRESULT ReadFileToStringA(const CVeltraFilePath& path, CAtlStringA& out, const char* prefix = nullptr);
// Writes count bytes as the whole file (a complete new file replaces the old
// one, or nothing changes). E_INVALIDARG for no data, no path or a failure.
HRESULT WriteBufferToFile(const CVeltraFilePath& path, const void* data, size_t count);

HRESULT CreateInternetShortcutFile(const CAtlString& url, const CVeltraFilePath& path);
CAtlString ReadInternetShortcutUrl(const CVeltraFilePath& path);
CVeltraFilePath ResolveShellLink(const CVeltraFilePath& path);

// Text (not file names) as UTF-8 both ways whatever the locale, with the
// text policy of UniChar.h: a text holding a lone surrogate encodes to
// nothing, UTF-8 decodes up to the first byte that is not well-formed.
// AnsiToCAtlString follows the locale.
CAtlStringA CAtlStringToUTF8(const CAtlString& text);
CAtlString UTF8ToCAtlString(const CAtlStringA& text);
// File names and paths, lossless both ways whatever their bytes: bytes that
// are not UTF-8 stand as U+DC80..U+DCFF in the wide text and go back to
// the OS unchanged (GetStringA gives these bytes). A text no name on disk
// can have (another surrogate, a value above 10FFFF) gives "".
CAtlStringA CAtlStringToFileNameBytes(const CAtlString& text);
CAtlString FileNameBytesToCAtlString(const char* bytes);
CAtlString AnsiToCAtlString(const CAtlStringA& text);
