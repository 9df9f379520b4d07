/*
 * Windows-style file calls over POSIX. Each one turns its wide path into bytes with pathU8, calls
 * the matching POSIX function and maps a 0 result to TRUE. A null path fails. Copies go through
 * CopyFileContentsEx, which reports success as 0. Attributes are derived from the mode bits.
 */
#include "platform/files/FileApiParts.h"
#include "platform/files/FilePath.h"

using namespace filesparts;
using namespace filesdetail;

// ---------------------------------------------------------------------------
// File system

BOOL PathFileExists(const wchar_t* path)
{
    return path && access(pathU8(path).c_str(), F_OK) == 0;
}

BOOL PathIsDirectory(const wchar_t* path)
{
    struct stat st;
    return path && stat(pathU8(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

BOOL IsUserExecutable(const wchar_t* path)
{
    struct stat st;
    return path && stat(pathU8(path).c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
}

BOOL CreateDirectory(const wchar_t* path, void*)
{
    return path && mkdir(pathU8(path).c_str(), 0777) == 0;
}

BOOL RemoveDirectory(const wchar_t* path)
{
    return path && rmdir(pathU8(path).c_str()) == 0;
}

BOOL DeleteFile(const wchar_t* path)
{
    return path && unlink(pathU8(path).c_str()) == 0;
}

FILE* _wfopen(const wchar_t* path, const wchar_t* mode)
{
    if (!path || !mode)
        return nullptr;
    // Reads go through the outside-file opener there.
    return CVeltraFilePath(CAtlString(path)).Open(pathU8(mode).c_str());
}

BOOL CopyFile(const wchar_t* src, const wchar_t* dest, BOOL bFailIfExists)
{
    // Identical path texts are refused so that a file is never copied over itself; bFailIfExists
    // is passed on as a bool.
    if (!src || !dest || wcscmp(src, dest) == 0)
        return FALSE;
    return CopyFileContentsEx(pathU8(src).c_str(), pathU8(dest).c_str(), bFailIfExists != 0) == 0;
}

BOOL MoveFile(const wchar_t* src, const wchar_t* dest)
{
    if (!src || !dest)
        return FALSE;
    if (wcscmp(src, dest) == 0)
        return TRUE;
    std::string s = pathU8(src);
    std::string d = pathU8(dest);
    if (rename(s.c_str(), d.c_str()) == 0)
        return TRUE;
    // EXDEV means the two paths are on different file systems, where rename cannot work, so the
    // contents are copied and src is then unlinked.
    if (errno != EXDEV)
        return FALSE;
    if (CopyFileContents(s.c_str(), d.c_str()) != 0)
        return FALSE;
    return unlink(s.c_str()) == 0;
}

DWORD GetFileAttributes(const wchar_t* path)
{
    struct stat st;
    if (!path || stat(pathU8(path).c_str(), &st) != 0)
        return INVALID_FILE_ATTRIBUTES;
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    // The file counts as read-only only when nobody has a write bit: 0444 gives
    // FILE_ATTRIBUTE_READONLY, while 0644 gives FILE_ATTRIBUTE_NORMAL.
    if ((st.st_mode & 0222) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributes(const wchar_t* path, DWORD attributes)
{
    struct stat st;
    std::string p = pathU8(path);
    if (!path || stat(p.c_str(), &st) != 0)
        return FALSE;
    const mode_t mode = st.st_mode & 07777;
    // NORMAL adds owner and group write only to a file that has no write bit (0444 becomes 0664).
    // READONLY clears every write bit, and any other value changes nothing.
    if (attributes == FILE_ATTRIBUTE_NORMAL)
    {
        if (mode & 0222)
            return TRUE;
        return chmod(p.c_str(), mode | 0220) == 0;
    }
    if (!(attributes & FILE_ATTRIBUTE_READONLY) || !(mode & 0222))
        return TRUE;
    return chmod(p.c_str(), mode & ~0222) == 0;
}

int CopyFileContents(const char* src, const char* dest)
{
    return CopyFileContentsEx(src, dest, false);
}
