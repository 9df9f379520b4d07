// The ZIP archive kit of the installer: a small layer over libzip that offers
// the archive operations the ZIP helpers (ZipHelpers.h) are written against.
//
// Paths and entry names are UTF-8 byte strings. Entry names are kept exactly
// as stored (no code-page conversion). Failures of the archive itself (missing
// or damaged archive, I/O errors, damaged or refused entries) are raised as
// CZipException; a refused add is reported by AddNewFile's result.
//
// Extraction never writes outside the folder it is given: entries whose name
// is absolute, climbs out with "..", or that are symbolic links are refused,
// folders below the target are entered without following symbolic links, and
// a file is written to a fresh temporary name and then renamed over the target
// name, so an existing link there is replaced, never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

struct zip;

class CZipException : public std::runtime_error
{
public:
    enum Cause
    {
        generic,
        noArchive,       // the archive file is missing or cannot be opened
        badArchive,      // not a ZIP archive, or its directory is damaged
        ioError,         // reading or writing a file failed
        badIndex,        // no entry at that index
        unsafeEntry,     // the entry's name or kind is refused for extraction
        tooLarge,        // the entry is larger than the caller allows
        damagedEntry,    // the entry's data fail their check (CRC, inflate)
        tooManyEntries,  // the archive holds more entries than maxEntries
        pastDeclaredSize // the entry's data run past the size it declares
    };

    CZipException(Cause cause, const std::string& what);
    Cause GetCause() const { return m_cause; }

private:
    Cause m_cause;
};

// A growing memory block that an entry is extracted into. The block comes from
// malloc/realloc; Detach hands it over to the caller, who releases it with free.
class CZipMemFile
{
public:
    explicit CZipMemFile(size_t growBytes = 1024);
    ~CZipMemFile();
    CZipMemFile(const CZipMemFile&) = delete;
    CZipMemFile& operator=(const CZipMemFile&) = delete;

    // Appends bytes at the end and moves the read position there; throws
    // std::bad_alloc when memory runs out.
    void Write(const void* data, size_t count);
    // Copies at most the bytes left behind the read position; returns how many.
    size_t Read(void* buffer, size_t count);
    void SeekToBegin() { m_position = 0; }
    size_t GetLength() const { return m_length; }
    const unsigned char* GetData() const { return m_data; }
    // Makes room for at least this many bytes in total.
    void Reserve(size_t bytes);
    // Hands the block over (null for an empty file) and empties the file.
    unsigned char* Detach();

private:
    unsigned char* m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
    size_t m_position = 0;
    size_t m_growBytes;
};

// Parameters of one add.
struct CZipAddNewFileInfo
{
    explicit CZipAddNewFileInfo(const std::string& sourcePath, bool fullPath = false)
        : m_sourcePath(sourcePath), m_fullPath(fullPath)
    {
    }

    std::string m_sourcePath; // file or folder on disk
    std::string m_nameInZip;  // empty: derived from the source path
    bool m_fullPath;          // false: derived names are relative to the root path
    int m_level = 6;          // deflate level
    int m_flags = 1;          // folder entries never carry a password
    int m_replaceIndex = -1;  // -1 append, -2 replace an entry of the same name
    size_t m_bufferSize = 65536;
    // A file source that is a symbolic link is refused (it is opened with
    // O_NOFOLLOW).
    bool m_noLinks = false;
    // When not empty (a folder's real path, without links), the file opened
    // must lie below this folder, wherever the path led.
    std::string m_within;
    // A file from outside (a log): opened through the opener for outside
    // files, its folders and name walked under the link rule (m_noLinks and
    // m_within aside).
    bool m_outside = false;
    // A log its writer appends to: packed as large as it was when added,
    // however it grows since. Any other file is packed only while it is the
    // file added, as it was then (size, modification and change time), or
    // the archive is not written.
    bool m_growing = false;
};

class CZipArchive
{
public:
    enum OpenMode
    {
        zipOpen = 0,         // an existing archive, for update
        zipOpenReadOnly = 1, // an existing archive, read only
        zipCreate = 2        // a new archive; an existing file is replaced at Close
    };

    static constexpr int replaceAppend = -1;
    static constexpr int replaceSameName = -2;
    // Entries are addressed by a 16-bit index: an archive of more entries is
    // refused when it is opened (tooManyEntries), never read in part.
    static constexpr unsigned maxEntries = 65535;
    static constexpr size_t defaultBufferSize = 65536;

    CZipArchive();
    // An archive that was not closed is discarded: the file on disk stays as it was.
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Names are never converted from or to a DOS code page by this layer; the
    // switch is kept for the callers that set it.
    void EnableOemConversion(bool enable) { m_oemConversion = enable; }

    void Open(const std::string& path, OpenMode mode);
    bool IsOpen() const { return m_zip != nullptr; }
    void SetRootPath(const std::string& folder);

    // Adds a file (deflated) or a folder (an entry whose name ends in "/").
    // False when the item is refused: missing or unreadable source, not a
    // regular file or folder, a name that cannot be derived, an existing entry
    // of that name with replaceAppend, or an archive that already holds
    // maxEntries entries. A file is opened and checked here; Close reads it
    // again only when it is still the same file (same device and inode, still
    // a regular file, reached without a link when m_noLinks is set), and fails
    // otherwise, so what is archived is what was checked; it reads no more
    // than the size checked here, so a file that keeps growing is packed as
    // it was when added.
    bool AddNewFile(const CZipAddNewFileInfo& info);

    // Number of entries, folders included (at most maxEntries).
    unsigned GetCount() const;
    // The stored name of an entry, bytes as stored.
    std::string GetEntryName(unsigned index) const;
    bool IsDirectoryEntry(unsigned index) const;
    bool IsSymlinkEntry(unsigned index) const;
    // The uncompressed size the entry declares in the archive's directory
    // (what extraction lets it write at most); raises badIndex.
    uint64_t GetDeclaredSize(unsigned index) const;

    // True when the name may be extracted below a folder: not empty, not
    // absolute, and no "." ".." component between "/" or backslash separators.
    static bool IsSafeEntryName(const std::string& name);

    // Extracts an entry below a folder, replacing an existing file and creating
    // missing folders. fullPath true recreates the entry's folders (folder
    // entries only create folders); false writes the file straight into the
    // folder, under newName when that is not empty. Raises on every failure; an
    // entry whose data run past its declared size is stopped there and fails
    // as pastDeclaredSize.
    void ExtractFile(unsigned index, const std::string& folder, bool fullPath,
                     const std::string& newName = std::string(), size_t bufferSize = defaultBufferSize);

    // Extracts an entry into a memory file, holding at most maxBytes bytes (a
    // larger entry raises tooLarge). Returns false when the data ended early;
    // damaged data raise damagedEntry, data running past the declared size
    // pastDeclaredSize. rewind puts the read position back to 0.
    bool ExtractFile(unsigned index, CZipMemFile& memFile, bool rewind, size_t maxBytes,
                     size_t bufferSize = defaultBufferSize);

    // The path ExtractFile writes for an entry name.
    static std::string PredictExtractedFileName(const std::string& name, const std::string& folder,
                                                bool fullPath, const std::string& newName = std::string());

    // Writes the archive when it was created or changed, then releases it.
    void Close();

private:
    void RequireOpen() const;
    [[noreturn]] void RaiseArchiveError(const std::string& what) const;
    std::string DeriveName(const std::string& sourcePath, bool fullPath) const;

    zip* m_zip = nullptr;
    std::string m_path;
    std::string m_rootPath;
    OpenMode m_mode = zipOpenReadOnly;
    bool m_oemConversion = true;
};
