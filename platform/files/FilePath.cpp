#include "platform/files/FilePath.h"

#include "platform/core/Crc32.h"
#include "platform/core/UniChar.h"
#include "platform/core/UrlScheme.h"
#include "platform/files/FileApi.h"
#include "platform/files/FileApiInternal.h"
#include "platform/files/OutsideFile.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <initializer_list>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using filesdetail::Utf8ToWide;
using filesdetail::WideToUtf8;

namespace
{
const wchar_t kInternetShortcutHead[] = L"[InternetShortcut]\nURL=";

std::string u8(const CAtlString& text)
{
    return WideToUtf8(static_cast<const wchar_t*>(text));
}

// The wide text of a name or path the operating system gave (lossless).
CAtlString fromU8(const std::string& text)
{
    const std::wstring wide = Utf8ToWide(text.c_str());
    return CAtlString(wide.c_str(), static_cast<int>(wide.size()));
}

CAtlString fromU8(const char* text)
{
    return fromU8(std::string(text ? text : ""));
}

// Index of the last '/', -1 when none.
int lastSlash(const CAtlString& text)
{
    return text.ReverseFind(L'/');
}

bool containsAny(const CAtlString& text, const wchar_t* set)
{
    return text.FindOneOf(set) >= 0;
}

void removeAll(CAtlString& text, const wchar_t* set)
{
    for (const wchar_t* c = set; *c; ++c)
        text.Remove(*c);
}

// The colon rule of path texts: a colon may only stand as the drive colon of
// a "X:\" start.
bool drivePairAtOne(const CAtlString& text)
{
    return text.Find(L":\\") == 1;
}

int secondsToDays(time_t accessed)
{
    double seconds = difftime(time(nullptr), accessed);
    return static_cast<int>(seconds / 86400.0);
}

int daysSinceAccess(const CAtlString& path)
{
    struct stat st;
    if (path.IsEmpty() || stat(u8(path).c_str(), &st) != 0)
        return 0;
    return secondsToDays(st.st_atime);
}

int randomSuffix()
{
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, INT_MAX)(engine);
}

enum class EntryKind
{
    Missing,
    File,
    Folder,
    Link,
    Other,
};

// Kind of a directory entry without following links.
EntryKind entryKind(int dirFd, const dirent* e)
{
    switch (e->d_type)
    {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Link;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat st;
    if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

// An open directory listing that closes itself.
class DirReader
{
public:
    explicit DirReader(int fd) : m_dir(fd >= 0 ? fdopendir(fd) : nullptr)
    {
        if (fd >= 0 && !m_dir)
            close(fd);
    }
    explicit DirReader(const std::string& path)
        : DirReader(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~DirReader()
    {
        if (m_dir)
            closedir(m_dir);
    }
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    int fd() const { return dirfd(m_dir); }
    // Next entry whose name does not start with "."; null at the end.
    const dirent* next()
    {
        while (const dirent* e = readdir(m_dir))
            if (e->d_name[0] != '.')
                return e;
        return nullptr;
    }

private:
    DIR* m_dir;
};

// One folder on the way down from the folder being emptied.
struct DeleteLevel
{
    dev_t dev;
    ino_t ino;
    std::string name;                 // in the folder above
    std::vector<std::string> folders; // sub-folders still to empty
    bool keeps = false;               // holds a name starting with "." (kept)
};

// Reads the folder open at fd: removes its files, links and special files
// (unlinking needs no permission on the entry and never follows a link),
// and notes its sub-folders and whether it keeps a name starting with ".".
// False when an entry could not be removed.
bool clearFilesAt(int fd, DeleteLevel& level)
{
    DIR* dir = fdopendir(dup(fd));
    if (!dir)
        return false;
    bool ok = true;
    std::vector<std::string> others;
    while (const dirent* e = readdir(dir))
    {
        if (e->d_name[0] == '.')
        {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                level.keeps = true;
            continue;
        }
        const EntryKind kind = entryKind(dirfd(dir), e);
        if (kind == EntryKind::Folder)
            level.folders.emplace_back(e->d_name);
        else if (kind != EntryKind::Missing)
            others.emplace_back(e->d_name);
    }
    closedir(dir);
    // Removed after reading: removing while reading may skip entries.
    for (const std::string& name : others)
        if (unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT)
            ok = false;
    return ok;
}

// Removes everything below an open folder except names starting with "."
// (and the folders that hold them), at any depth, with at most three
// descriptors open: the walk goes down one sub-folder at a time (opened
// relative to its parent, never through a link) and back up through "..",
// each step checked against the device and inode noted on the way down, so
// a folder moved away during the walk stops it instead of leading it
// elsewhere. False when anything else could not be removed.
bool deleteContentsAt(int rootFd)
{
    struct stat st;
    if (fstat(rootFd, &st) != 0)
        return false;
    std::vector<DeleteLevel> levels(1);
    levels[0].dev = st.st_dev;
    levels[0].ino = st.st_ino;
    bool ok = clearFilesAt(rootFd, levels[0]);
    int fd = rootFd; // the folder of levels.back()
    while (!levels.empty())
    {
        DeleteLevel& level = levels.back();
        if (!level.folders.empty())
        {
            const std::string name = std::move(level.folders.back());
            level.folders.pop_back();
            const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || fstat(sub, &st) != 0)
            {
                if (sub >= 0)
                    close(sub);
                ok = ok && errno == ENOENT;
                continue;
            }
            if (fd != rootFd)
                close(fd);
            fd = sub;
            DeleteLevel down;
            down.dev = st.st_dev;
            down.ino = st.st_ino;
            down.name = name;
            levels.push_back(std::move(down));
            ok = clearFilesAt(fd, levels.back()) && ok;
            continue;
        }
        // This folder is done: back up to its parent and remove it there.
        if (levels.size() == 1)
            break;
        const DeleteLevel done = std::move(levels.back());
        levels.pop_back();
        int up = rootFd;
        if (levels.size() > 1)
        {
            up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (up < 0 || fstat(up, &st) != 0 || st.st_dev != levels.back().dev ||
                st.st_ino != levels.back().ino)
            {
                // The tree was moved under us: stop rather than go astray.
                if (up >= 0)
                    close(up);
                close(fd);
                return false;
            }
        }
        close(fd);
        fd = up;
        if (unlinkat(fd, done.name.c_str(), AT_REMOVEDIR) != 0)
        {
            if (errno == ENOTEMPTY || errno == EEXIST)
                ok = ok && done.keeps;
            else
                ok = ok && errno == ENOENT;
            if (done.keeps)
                levels.back().keeps = true;
        }
    }
    if (fd != rootFd)
        close(fd);
    return ok;
}

void findDirectoriesInto(const CVeltraDirectoryPath& folder, const std::string& pattern,
                         CAtlArray<CVeltraDirectoryPath>& out, bool recurse, int depth)
{
    if (depth > 256)
        return; // deeper than any real tree: refuse rather than exhaust descriptors
    DirReader dir(u8(folder.GetString()));
    if (!dir.isOpen())
        return;
    std::vector<std::string> subFolders;
    while (const dirent* e = dir.next())
        if (entryKind(dir.fd(), e) == EntryKind::Folder)
            subFolders.emplace_back(e->d_name);
    for (const std::string& name : subFolders)
    {
        CVeltraDirectoryPath sub(folder);
        sub.Append(fromU8(name));
        if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0)
            out.Add(sub);
        if (recurse)
            findDirectoriesInto(sub, pattern, out, true, depth + 1);
    }
}

// Creates an empty file exclusively. 1 created, 0 name taken, -1 cannot
// create in this folder at all.
int reserveFile(const CAtlString& path)
{
    int fd = open(u8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
    {
        close(fd);
        return 1;
    }
    return errno == EEXIST ? 0 : -1;
}

// base/names...; empty when base is (no temp folder: nothing is ever put
// below the root folder instead).
CVeltraDirectoryPath folderBelow(CVeltraDirectoryPath base, std::initializer_list<CAtlString> names)
{
    if (!base.IsEmpty())
        for (const CAtlString& name : names)
            base.Append(name);
    return base;
}

CVeltraDirectoryPath& tempOverride()
{
    static CVeltraDirectoryPath overrideFolder;
    return overrideFolder;
}
} // namespace

CAtlString NormalizePathText(const CAtlString& text)
{
    CAtlString result(text);
    if (result.Find(L'\\') >= 0)
        result.Replace(L'\\', L'/');
    int len = result.GetLength();
    if (len > 0 && result[len - 1] == L'/')
        result = result.Left(len - 1);
    return result;
}

// ---------------------------------------------------------------------------
// CVeltraFilePath

CVeltraFilePath::CVeltraFilePath(const CAtlString& text) : m_path(NormalizePathText(text)) {}

CVeltraFilePath::CVeltraFilePath(const wchar_t* text) : m_path(NormalizePathText(CAtlString(text))) {}

CVeltraFilePath::CVeltraFilePath(const CVeltraDirectoryPath& folder, const CAtlString& name)
{
    // Joined as the texts read up to their first null character.
    CAtlString joined(static_cast<const wchar_t*>(folder.m_path));
    joined += L'/';
    joined += static_cast<const wchar_t*>(name);
    m_path = NormalizePathText(joined);
}

CAtlStringA CVeltraFilePath::GetStringA() const
{
    return CAtlStringToFileNameBytes(m_path);
}

CAtlStringA CVeltraFilePath::GetFileNameA() const
{
    return CAtlStringToFileNameBytes(GetFileName());
}

bool CVeltraFilePath::operator==(const CVeltraFilePath& other) const
{
    return m_path.CompareNoCase(other.m_path) == 0;
}

CAtlString CVeltraFilePath::GetFileName() const
{
    int slash = lastSlash(m_path);
    return slash < 0 ? m_path : m_path.Mid(slash + 1);
}

CAtlString CVeltraFilePath::GetFileTitle() const
{
    CAtlString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}

CAtlString CVeltraFilePath::GetExtension() const
{
    int dot = m_path.ReverseFind(L'.');
    if (dot < 0 || dot < lastSlash(m_path))
        return CAtlString();
    return m_path.Mid(dot);
}

void CVeltraFilePath::SetExtension(const CAtlString& extension)
{
    int dot = m_path.ReverseFind(L'.');
    if (dot >= 0 && dot > lastSlash(m_path))
        m_path = m_path.Left(dot) + extension;
    else
        m_path += extension;
}

CVeltraDirectoryPath CVeltraFilePath::GetDirectory() const
{
    int slash = lastSlash(m_path);
    if (slash <= 0)
        return CVeltraDirectoryPath();
    return CVeltraDirectoryPath(m_path.Left(slash));
}

bool CVeltraFilePath::IsValidPath(const CAtlString& text)
{
    if (containsAny(text, L"|><?*\""))
        return false;
    if (text.Find(L':') < 0)
        return true;
    return drivePairAtOne(text) && text.Find(L':', 2) < 0;
}

bool CVeltraFilePath::IsValidFileName(const CAtlString& text)
{
    return !containsAny(text, L"|><?*\":");
}

bool CVeltraFilePath::HasValidFileName() const
{
    return IsValidFileName(GetFileName());
}

CAtlString CVeltraFilePath::RemoveIllegalCharacters(const CAtlString& text)
{
    CAtlString result(text);
    removeAll(result, L"<>:\"/\\|?*");
    return result;
}

void CVeltraFilePath::RemoveInvalidPathCharacters(CAtlString& text)
{
    removeAll(text, L"|><?*\"");
    if (!drivePairAtOne(text))
    {
        text.Remove(L':');
        return;
    }
    CAtlString tail = text.Mid(2);
    tail.Remove(L':');
    text = text.Left(2) + tail;
}

void CVeltraFilePath::RemoveInvalidFileNameCharacters(CAtlString& text)
{
    removeAll(text, L"|><?*\":");
}

void CVeltraFilePath::MakeValid(const CAtlString& defaultName)
{
    int slash = lastSlash(m_path);
    CAtlString folder = slash < 0 ? CAtlString() : m_path.Left(slash);
    CAtlString name = slash < 0 ? m_path : m_path.Mid(slash + 1);
    RemoveInvalidFileNameCharacters(name);
    if (name.IsEmpty())
        name = defaultName;
    else if (name[0] == L'.')
        name = defaultName + name;
    m_path = folder + L"/" + name;
}

void CVeltraFilePath::TrimToDriveSpec()
{
    int colon = m_path.ReverseFind(L':');
    if (colon > 3 && colon + 1 < m_path.GetLength() && m_path[colon + 1] == L'\\')
        m_path = m_path.Mid(colon - 1);
}

bool CVeltraFilePath::Exists() const
{
    // The name itself: a link counts even when what it points to is gone.
    struct stat st;
    return !m_path.IsEmpty() && lstat(u8(m_path).c_str(), &st) == 0;
}

bool CVeltraFilePath::IsDirectory() const
{
    return PathIsDirectory(m_path);
}

bool CVeltraFilePath::IsExecutable() const
{
    return !PathIsDirectory(m_path) && IsUserExecutable(m_path);
}

bool CVeltraFilePath::IsWritable() const
{
    if (!Exists())
        return true;
    DWORD attributes = GetFileAttributes(m_path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

long CVeltraFilePath::GetSize() const
{
    // From the file's status (through a link): nothing is opened, so a FIFO
    // never blocks; only regular files have a size.
    struct stat st;
    if (m_path.IsEmpty() || stat(u8(m_path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return st.st_size > LONG_MAX ? LONG_MAX : static_cast<long>(st.st_size);
}

int CVeltraFilePath::GetDaysSinceAccess() const
{
    return daysSinceAccess(m_path);
}

uint32_t CVeltraFilePath::GetCRC32() const
{
    // Through the opener: a FIFO with no writer must not hold the caller up.
    const COutsideFile file = COutsideFile::Open(u8(m_path));
    if (!file.IsOpen())
        return 0;
    const struct stat& st = file.Status();
    uint32_t crc = 0;
    if (st.st_size > 0)
    {
        void* data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, file.Fd(), 0);
        if (data != MAP_FAILED)
        {
            crc = UpdateCrc32MsbFirst(0, data, static_cast<size_t>(st.st_size));
            munmap(data, static_cast<size_t>(st.st_size));
        }
    }
    return crc;
}

long CVeltraFilePath::ReadAll(unsigned char** data, size_t maxBytes) const
{
    if (!data)
        return -1;
    *data = nullptr;
    if (m_path.IsEmpty())
        return -1;
    const COutsideFile file = COutsideFile::Open(u8(m_path));
    if (!file.IsOpen())
        return -1;
    // The size checked at the open is what is read, even of a growing file.
    const off_t size = file.Status().st_size;
    if (size < 0 || static_cast<unsigned long long>(size) > std::min<unsigned long long>(maxBytes, LONG_MAX))
        return -1;
    if (size == 0)
        return 0;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
    if (!buffer)
        return -1;
    const ssize_t got = file.ReadAt(0, reinterpret_cast<char*>(buffer.get()), static_cast<size_t>(size));
    if (got < 0)
        return -1;
    if (got > 0)
        *data = buffer.release();
    return static_cast<long>(got);
}

namespace
{
// A stream's mode as fopen takes it, of the kinds Open accepts.
struct StreamMode
{
    char kind = 0;          // 'r', 'w' or 'a'
    bool exclusive = false; // "x": a new file only
};

// Whether ccs names UTF-8 (spelled as iconv spells it, any case).
bool NamesUtf8(std::string ccs)
{
    for (char& c : ccs)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ccs == "utf-8" || ccs == "utf8";
}

// Reads mode as fopen reads it: "r", "w" or "a", then at most six more
// characters, up to the end or a comma: any of "b", "t" (text, which is
// binary on this system, as fopen takes it), "e" (close on exec: always
// so), "x" (a new file only, for "w" and "a"), "m" (map the file: a hint
// fopen may ignore too) and "c" (no cancellation points: the suite cancels
// no thread). What lies past those seven characters fopen does not read,
// and neither does this ("wbbbbbbx" truncates as fopen does), but for a
// ",ccs=" suffix, which fopen looks for anywhere past the letters: one may
// name UTF-8 only (spelled as iconv spells it, any case; a space may follow
// the comma), up to the next comma. Refused, with EINVAL:
// - "+": an update stream reads what it opened for writing, around the
//   one opener of files from outside (a regular file only, opened without
//   blocking, and with root rights the read rule: COutsideFile), which
//   opens for reading alone;
// - any other character among the seven, which fopen ignores: a mode of
//   another system ("T" and "D" delete the file when it closes there, "N"
//   keeps it from children) would silently not be kept here; a comma there
//   begins a ccs suffix or is refused;
// - a ccs naming another encoding: no converter is given here, and the
//   stream is one of bytes, so only the encoding of those bytes, UTF-8 (what
//   the suite reads and writes), may be named.
bool ReadStreamMode(const char* text, StreamMode& mode)
{
    const std::string given(text);
    if (given.empty() || std::string("rwa").find(given[0]) == std::string::npos)
        return false;
    mode.kind = given[0];
    // The characters fopen reads after the first: six at the most.
    constexpr size_t kLettersRead = 7;
    const size_t comma = given.find(',');
    const size_t letters = std::min({given.size(), kLettersRead, comma});
    for (size_t i = 1; i < letters; ++i)
    {
        if (std::string("btexmc").find(given[i]) == std::string::npos)
            return false;
        mode.exclusive = mode.exclusive || given[i] == 'x';
    }
    // The ccs suffix: at the comma among the seven (which must begin one),
    // else wherever fopen finds one past them.
    size_t suffix = comma < kLettersRead ? comma : std::string::npos;
    for (size_t at = comma; suffix == std::string::npos && at != std::string::npos;
         at = given.find(',', at + 1))
    {
        const size_t name = given.find_first_not_of(' ', at + 1);
        if (name != std::string::npos && given.compare(name, 4, "ccs=") == 0)
            suffix = at;
    }
    if (suffix == std::string::npos)
        return true;
    const size_t name = given.find_first_not_of(' ', suffix + 1);
    if (name == std::string::npos || given.compare(name, 4, "ccs=") != 0)
        return false;
    const size_t ends = given.find(',', name + 4);
    return NamesUtf8(given.substr(name + 4, ends == std::string::npos ? std::string::npos : ends - name - 4));
}
} // namespace

FILE* CVeltraFilePath::Open(const char* mode) const
{
    StreamMode how;
    if (!mode || m_path.IsEmpty() || !ReadStreamMode(mode, how))
    {
        errno = EINVAL;
        return nullptr;
    }
    int fd = -1;
    if (how.kind == 'r')
    {
        // A file read is a file from outside: through the one opener.
        COutsideFile file = COutsideFile::Open(u8(m_path));
        fd = file.Release();
    }
    else
    {
        const int flags = (how.kind == 'w' ? O_TRUNC : O_APPEND) | (how.exclusive ? O_EXCL : 0);
        fd = open(u8(m_path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    }
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, how.kind == 'r' ? "rb" : how.kind == 'w' ? "wb" : "ab");
    if (!stream)
        close(fd);
    return stream;
}

bool CVeltraFilePath::Delete() const
{
    // Unlinking needs no permission on the file itself, so nothing is ever
    // chmodded, and a link is removed without touching what it points to.
    const std::string path = u8(m_path);
    struct stat st;
    if (m_path.IsEmpty() || lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || m_path.IsEmpty();
    if (S_ISDIR(st.st_mode))
        return false;
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool CVeltraFilePath::CopyTo(const CVeltraFilePath& target, bool failIfExists) const
{
    return CopyFile(m_path, target.m_path, failIfExists ? TRUE : FALSE) != FALSE;
}

bool CVeltraFilePath::CopyToDirectory(const CVeltraDirectoryPath& folder, bool failIfExists) const
{
    return CopyTo(CVeltraFilePath(folder, GetFileName()), failIfExists);
}

bool CVeltraFilePath::MoveTo(const CVeltraFilePath& target) const
{
    return MoveFile(m_path, target.m_path) != FALSE;
}

CVeltraFilePath CVeltraFilePath::MakeUniqueFilePath(const CVeltraDirectoryPath& folder,
                                                    const CAtlString& name, const CAtlString& extension)
{
    if (folder.IsEmpty())
        return CVeltraFilePath(); // no folder (no temp folder): never a name in the root folder
    CAtlString candidate;
    candidate.Format(L"%s%c%s%s", static_cast<const wchar_t*>(folder.m_path), L'/',
                     static_cast<const wchar_t*>(name), static_cast<const wchar_t*>(extension));
    for (int attempt = 0; attempt < 10000; ++attempt)
    {
        int r = reserveFile(candidate);
        if (r == 1)
            break;
        if (r < 0)
        {
            // The folder cannot take new files (missing, not writable):
            // nothing can be reserved, so a free name is all we can give.
            if (!PathFileExists(candidate))
                break;
        }
        candidate.Format(L"%s%c%s(%d)%s", static_cast<const wchar_t*>(folder.m_path), L'/',
                         static_cast<const wchar_t*>(name), randomSuffix(),
                         static_cast<const wchar_t*>(extension));
    }
    return CVeltraFilePath(candidate);
}

CVeltraFilePath CVeltraFilePath::MakeTempFilePath(const CAtlString& extension, const CAtlString& prefix)
{
    const CVeltraDirectoryPath folder = CVeltraDirectoryPath::GetTempDirectory();
    if (folder.IsEmpty())
        return CVeltraFilePath(); // no temp folder: never fall back to the root folder
    return MakeUniqueFilePath(folder, prefix.IsEmpty() ? CAtlString(L"PGRTemp") : prefix, extension);
}

bool CVeltraFilePath::IsInternetShortcut() const
{
    return GetExtension().CompareNoCase(CAtlString(L".url")) == 0;
}

bool CVeltraFilePath::IsShellLink() const
{
    return GetExtension().CompareNoCase(CAtlString(L".lnk")) == 0;
}

bool CVeltraFilePath::SetFromFileUrl(const CAtlString& url)
{
    int i = url.Find(L"file:");
    if (i < 0)
        return false;
    m_path = NormalizePathText(url.Mid(i + 7));
    return true;
}

HRESULT CVeltraFilePath::CreateShellLink(const CVeltraFilePath& target) const
{
    std::string bytes = u8(target.m_path);
    return WriteBufferToFile(*this, bytes.data(), bytes.size());
}

// ---------------------------------------------------------------------------
// CVeltraDirectoryPath

CVeltraDirectoryPath::CVeltraDirectoryPath(const CAtlString& text) : m_path(NormalizePathText(text)) {}

CVeltraDirectoryPath::CVeltraDirectoryPath(const wchar_t* text) : m_path(NormalizePathText(CAtlString(text)))
{
}

CAtlStringA CVeltraDirectoryPath::GetStringA() const
{
    return CAtlStringToFileNameBytes(m_path);
}

bool CVeltraDirectoryPath::operator==(const CVeltraDirectoryPath& other) const
{
    return m_path.CompareNoCase(other.m_path) == 0;
}

CAtlString CVeltraDirectoryPath::GetName() const
{
    return CAtlString(PathFindFileName(m_path));
}

void CVeltraDirectoryPath::Append(const CAtlString& name)
{
    if (name.IsEmpty())
        return;
    m_path = NormalizePathText(m_path + L"/" + name);
}

bool CVeltraDirectoryPath::RemoveLastComponent()
{
    int slash = lastSlash(m_path);
    if (slash < 0)
        return false;
    m_path = m_path.Left(slash);
    return true;
}

bool CVeltraDirectoryPath::StartsWith(const CVeltraDirectoryPath& other) const
{
    const int n = other.m_path.GetLength();
    if (m_path.IsEmpty() || n == 0 || m_path.GetLength() < n)
        return false;
    if (m_path.Left(n).CompareNoCase(other.m_path) != 0)
        return false;
    return m_path.GetLength() == n || m_path[n] == L'/' || other.m_path[n - 1] == L'/';
}

int CVeltraDirectoryPath::CompareNames(const CVeltraDirectoryPath& other) const
{
    return GetName().Compare(other.GetName());
}

bool CVeltraDirectoryPath::IsValidPath(const CAtlString& text)
{
    return CVeltraFilePath::IsValidPath(text);
}

void CVeltraDirectoryPath::RemoveInvalidCharacters(CAtlString& text)
{
    CVeltraFilePath::RemoveInvalidPathCharacters(text);
}

bool CVeltraDirectoryPath::Exists() const
{
    return !m_path.IsEmpty() && PathFileExists(m_path);
}

bool CVeltraDirectoryPath::IsWritable() const
{
    return !m_path.IsEmpty() && access(u8(m_path).c_str(), W_OK) == 0;
}

int CVeltraDirectoryPath::GetDaysSinceAccess() const
{
    return daysSinceAccess(m_path);
}

bool CVeltraDirectoryPath::Create() const
{
    if (Exists())
        return true;
    CVeltraDirectoryPath parent(*this);
    if (parent.RemoveLastComponent() && !parent.IsEmpty())
        parent.Create();
    return CreateDirectory(m_path) != FALSE;
}

bool CVeltraDirectoryPath::Remove() const
{
    if (!Exists())
        return true;
    return RemoveDirectory(m_path) != FALSE;
}

void CVeltraDirectoryPath::FindFiles(const CAtlString& pattern, CAtlArray<CVeltraFilePath>& files) const
{
    if (!Exists())
        return;
    std::string folder = u8(m_path);
    DirReader dir(folder);
    if (!dir.isOpen())
        return;
    const std::string pat = u8(pattern);
    // Same text as CVeltraFilePath(*this, name), built in one reused buffer
    // so each entry costs one string allocation.
    const std::wstring prefix = std::wstring(static_cast<const wchar_t*>(m_path)) + L"/";
    std::wstring name;
    std::wstring full;
    std::vector<CVeltraFilePath> found;
    while (const dirent* e = dir.next())
    {
        if (fnmatch(pat.c_str(), e->d_name, 0) != 0)
            continue;
        if (e->d_type != DT_REG)
        {
            // Anything but a plain file is looked at through the link: a
            // link to a file counts as a file, folders never do.
            struct stat st;
            if (fstatat(dir.fd(), e->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode))
                continue;
        }
        name = Utf8ToWide(e->d_name); // lossless, whatever the bytes
        full.assign(prefix).append(name);
        // The name as the disk gave it: a backslash in it is part of the
        // name, not a separator, so the path is not normalised again.
        found.emplace_back();
        found.back().m_path = CAtlString(full.c_str(), static_cast<int>(full.size()));
    }
    // One growth for the whole listing instead of one per grow step.
    const size_t start = files.GetCount();
    if (!files.SetCount(start + found.size()))
        return;
    for (size_t i = 0; i < found.size(); ++i)
        files[start + i] = found[i];
}

void CVeltraDirectoryPath::FindDirectories(const CAtlString& pattern,
                                           CAtlArray<CVeltraDirectoryPath>& folders, bool recurse) const
{
    if (Exists())
        findDirectoriesInto(*this, u8(pattern), folders, recurse, 0);
    SortDirectoriesByName(folders);
}

bool CVeltraDirectoryPath::DeleteFiles(const CAtlString& pattern) const
{
    CAtlArray<CVeltraFilePath> files;
    FindFiles(pattern, files);
    for (size_t i = 0; i < files.GetCount(); ++i)
        files[i].Delete();
    return true;
}

bool CVeltraDirectoryPath::DeleteContents() const
{
    if (m_path.IsEmpty())
        return true;
    int fd = open(u8(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool ok = deleteContentsAt(fd);
    close(fd);
    return ok;
}

bool CVeltraDirectoryPath::DeleteTree() const
{
    const bool contents = DeleteContents();
    return Remove() && contents;
}

HRESULT CVeltraDirectoryPath::MoveContentsTo(const CVeltraDirectoryPath& target, bool move) const
{
    if (!Exists())
        return E_FAIL;
    if (!target.Create())
        return E_FAIL;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    {
        DirReader dir(u8(m_path));
        if (!dir.isOpen())
            return E_FAIL;
        while (const dirent* e = dir.next())
        {
            EntryKind kind = entryKind(dir.fd(), e);
            if (kind == EntryKind::File)
                files.emplace_back(e->d_name);
            else if (kind == EntryKind::Folder)
                folders.emplace_back(e->d_name);
        }
    }
    // Every entry is tried; one that fails makes the whole call fail.
    HRESULT result = S_OK;
    for (const std::string& name : files)
    {
        CVeltraFilePath source(*this, fromU8(name));
        CVeltraFilePath dest(target, fromU8(name));
        if (!(move ? source.MoveTo(dest) : source.CopyTo(dest, false)))
            result = E_FAIL;
    }
    std::sort(folders.begin(), folders.end());
    for (const std::string& name : folders)
    {
        CVeltraDirectoryPath source(*this);
        source.Append(fromU8(name));
        CVeltraDirectoryPath dest(target);
        dest.Append(fromU8(name));
        if (FAILED(source.MoveContentsTo(dest, move)))
            result = E_FAIL;
    }
    return result;
}

CVeltraDirectoryPath CVeltraDirectoryPath::GetSystemTempDirectory()
{
    wchar_t buffer[MAX_PATH + 1] = {0};
    DWORD n = GetTempPath(MAX_PATH, buffer);
    if (n == 0 || n >= MAX_PATH)
        return CVeltraDirectoryPath();
    return CVeltraDirectoryPath(CAtlString(buffer));
}

CVeltraDirectoryPath CVeltraDirectoryPath::GetTempDirectory()
{
    const CVeltraDirectoryPath& o = tempOverride();
    return o.IsEmpty() ? GetSystemTempDirectory() : o;
}

void CVeltraDirectoryPath::SetTempDirectory(const CVeltraDirectoryPath& folder)
{
    tempOverride() = folder;
}

CVeltraDirectoryPath CVeltraDirectoryPath::GetVeltraTempDirectory()
{
    return folderBelow(GetSystemTempDirectory(), {CAtlString(L"Veltra Technologies")});
}

CVeltraDirectoryPath CVeltraDirectoryPath::GetPagoraTempDirectory()
{
    return folderBelow(GetVeltraTempDirectory(), {CAtlString(L"Veltra Pagora")});
}

CVeltraDirectoryPath CVeltraDirectoryPath::GetTempFilesDirectory(const CAtlString& subFolder)
{
    return folderBelow(GetVeltraTempDirectory(), {subFolder, CAtlString(L"TempFiles")});
}

CVeltraDirectoryPath CVeltraDirectoryPath::MakeUniqueSubdirectory(const CAtlString& name) const
{
    if (m_path.IsEmpty())
        return CVeltraDirectoryPath(); // no folder: never a folder in the root folder
    Create();
    CVeltraDirectoryPath candidate(*this);
    candidate.Append(name);
    for (int n = 1; n <= 100000; ++n)
    {
        if (mkdir(u8(candidate.m_path).c_str(), 0777) == 0)
            return candidate;
        if (errno != EEXIST)
        {
            // Nothing can be created here: give the first free name.
            if (!candidate.Exists())
                return candidate;
        }
        CAtlString numbered;
        numbered.Format(L"%s%d", static_cast<const wchar_t*>(name), n);
        candidate = *this;
        candidate.Append(numbered);
    }
    return candidate;
}

void SortDirectoriesByName(CAtlArray<CVeltraDirectoryPath>& folders)
{
    const size_t n = folders.GetCount();
    if (n < 2)
        return;
    std::vector<CVeltraDirectoryPath> sorted;
    sorted.reserve(n);
    for (size_t i = 0; i < n; ++i)
        sorted.push_back(folders[i]);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CVeltraDirectoryPath& a, const CVeltraDirectoryPath& b)
                     { return a.CompareNames(b) < 0; });
    for (size_t i = 0; i < n; ++i)
        folders[i] = sorted[i];
}

// ---------------------------------------------------------------------------
// Whole-file helpers

HRESULT ReadFileToStringA(const CVeltraFilePath& path, CAtlStringA& out, const char* prefix)
{
    if (path.IsEmpty())
        return E_INVALIDARG;
    // Through the opener (a FIFO or device is refused, never waited on), and
    // no more than the size the file had when it was opened.
    const COutsideFile file = COutsideFile::Open(u8(path.GetString()));
    if (!file.IsOpen())
        return E_INVALIDARG;
    if (prefix)
        out = prefix;
    else
        out.Empty();
    const int prefixLength = out.GetLength();
    const off_t size = file.Status().st_size;
    if (size > static_cast<off_t>(INT_MAX) - prefixLength - 1)
        return E_OUTOFMEMORY; // larger than a string can hold
    std::string bytes;
    bool cut = false;
    if (!file.ReadBounded(static_cast<size_t>(size), bytes, &cut) ||
        bytes.size() != static_cast<size_t>(size))
        return E_UNEXPECTED;
    // Up to the first zero byte, as a C string holds it.
    out.Append(bytes.c_str());
    return S_OK;
}

HRESULT WriteBufferToFile(const CVeltraFilePath& path, const void* data, size_t count)
{
    if (!data || count == 0 || path.IsEmpty())
        return E_INVALIDARG;
    // The new content replaces the file only when complete.
    filesdetail::ReplacementFile out(u8(path.GetString()));
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = out.fd() >= 0;
    while (ok && done < count)
    {
        ssize_t n = write(out.fd(), p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && out.commit(0666 & ~filesdetail::ProcessUmask(), false);
    return ok ? S_OK : E_INVALIDARG;
}

// ---------------------------------------------------------------------------
// Shortcut files

HRESULT CreateInternetShortcutFile(const CAtlString& url, const CVeltraFilePath& path)
{
    if (path.IsEmpty() || path.IsDirectory())
        return E_INVALIDARG;
    if (path.Exists())
        return S_OK;
    CAtlString normal(url);
    NormalizeUrl(normal);
    QFile file(QString(path.GetString()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::NewOnly))
        return file.exists() ? S_OK : E_FAIL;
    const QString text = QString::fromWCharArray(kInternetShortcutHead) + QString(normal) + QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    bool ok = file.write(bytes) == bytes.size();
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
    // A cut-off shortcut would later count as an existing one: remove it.
    if (!ok)
        file.remove();
    return ok ? S_OK : E_FAIL;
}

namespace
{
// A shortcut file's text (a user's file, read through the opener), its line
// ends made "\n"; null when it cannot be read.
QString ReadShortcutText(const CVeltraFilePath& path)
{
    constexpr size_t kMaxShortcutBytes = 64 * 1024;
    std::string bytes;
    if (ReadOutsideFile(u8(path.GetString()), kMaxShortcutBytes, bytes) != OutsideFileError::None)
        return QString();
    return QString::fromUtf8(bytes.data(), static_cast<int>(bytes.size())).remove(QLatin1Char('\r'));
}
} // namespace

CAtlString ReadInternetShortcutUrl(const CVeltraFilePath& path)
{
    const QString text = ReadShortcutText(path);
    const QString head = QString::fromWCharArray(kInternetShortcutHead);
    int at = text.indexOf(head);
    if (at < 0)
        return CAtlString();
    int start = at + head.size();
    int end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
        return CAtlString();
    return CAtlString(text.mid(start, end - start));
}

CVeltraFilePath ResolveShellLink(const CVeltraFilePath& path)
{
    const QString text = ReadShortcutText(path);
    return text.isEmpty() ? CVeltraFilePath() : CVeltraFilePath(CAtlString(text));
}

// ---------------------------------------------------------------------------
// Text conversions

CAtlStringA CAtlStringToUTF8(const CAtlString& text)
{
    std::string bytes;
    if (!filesdetail::EncodeUtf8Strict(static_cast<const wchar_t*>(text),
                                       static_cast<size_t>(text.GetLength()), bytes))
        bytes = WideToUtf8(static_cast<const wchar_t*>(text));
    return CAtlStringA(bytes.c_str(), static_cast<int>(bytes.size()));
}

CAtlString UTF8ToCAtlString(const CAtlStringA& text)
{
    wchar_t* wide = Utf8ToWideAlloc(static_cast<const char*>(text));
    CAtlString result(wide ? wide : L"");
    free(wide);
    return result;
}

CAtlStringA CAtlStringToFileNameBytes(const CAtlString& text)
{
    const std::string bytes = u8(text);
    return CAtlStringA(bytes.c_str(), static_cast<int>(bytes.size()));
}

CAtlString FileNameBytesToCAtlString(const char* bytes)
{
    return fromU8(bytes);
}

CAtlString AnsiToCAtlString(const CAtlStringA& text)
{
    const char* src = static_cast<const char*>(text);
    int needed = MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0);
    if (needed <= 1)
        return CAtlString();
    std::wstring buffer(static_cast<size_t>(needed), L'\0');
    int n = MultiByteToWideChar(CP_ACP, 0, src, -1, &buffer[0], needed);
    if (n <= 0)
        return CAtlString();
    return CAtlString(buffer.c_str(), n);
}
