#include "platform/files/FileApi.h"

#include "platform/core/UniChar.h"
#include "platform/files/FileApiInternal.h"
#include "platform/files/SystemPlaces.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace
{
const int kMaxPath = 260;

// Locks a handle record for the lifetime of the object.
class RecordLock
{
public:
    explicit RecordLock(HANDLE h) : m_h(h) { pthread_mutex_lock(&m_h->recordLock); }
    ~RecordLock() { pthread_mutex_unlock(&m_h->recordLock); }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    HANDLE m_h;
};

bool isUsable(HANDLE h)
{
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

int fileDescriptorOf(HANDLE h)
{
    return (h->handleKind == VeltraHandleFile && h->fileDescriptor) ? *h->fileDescriptor : -1;
}

HANDLE newRecord(uint32_t kind)
{
    HANDLE h = new VeltraHandleRecord();
    h->handleKind = kind;
    h->readFd = -1;
    h->writeFd = -1;
    h->manualReset = false;
    h->reserved = 0;
    h->availableUnits = 0;
    h->fileDescriptor = nullptr;
    pthread_mutex_init(&h->recordLock, nullptr);
    return h;
}

void freeRecord(HANDLE h)
{
    pthread_mutex_destroy(&h->recordLock);
    delete h;
}

std::string pathU8(const wchar_t* path)
{
    return path ? filesdetail::WideToUtf8(path) : std::string();
}

// Milliseconds left until a deadline on the monotonic clock; -1 for none.
struct WaitDeadline
{
    explicit WaitDeadline(DWORD ms) : infinite(ms == INFINITE)
    {
        clock_gettime(CLOCK_MONOTONIC, &start);
        total = ms;
    }
    int remaining() const
    {
        if (infinite)
            return -1;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
        long long left = static_cast<long long>(total) - elapsed;
        if (left <= 0)
            return 0;
        return left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    bool infinite;
    timespec start;
    DWORD total;
};

// Waits until fd is readable. 0 readable, WAIT_TIMEOUT, WAIT_FAILED.
DWORD pollReadable(int fd, const WaitDeadline& deadline)
{
    for (;;)
    {
        int left = deadline.remaining();
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r > 0)
            return (p.revents & (POLLIN | POLLHUP)) ? WAIT_OBJECT_0 : WAIT_FAILED;
        if (r == 0)
        {
            if (deadline.remaining() == 0)
                return WAIT_TIMEOUT;
            continue; // the deadline was clamped to INT_MAX
        }
        if (errno != EINTR)
            return WAIT_FAILED;
    }
}

void drainPipe(int fd)
{
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0)
    {
    }
}

// Copies size bytes between descriptors: in-kernel copies first, then a
// plain read/write loop where the kernel cannot do it.
bool copyData(int in, int out, off_t size)
{
    off_t done = 0;
    bool kernelCopy = true;
    while (kernelCopy && done < size)
    {
        size_t chunk = static_cast<size_t>(std::min<off_t>(size - done, 1 << 30));
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        if (n > 0)
        {
            done += n;
            continue;
        }
        if (n == 0)
            return false; // the source shrank
        if (errno == EINTR)
            continue;
        if (done == 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP))
            kernelCopy = false;
        else
            return false;
    }
    bool useSendfile = true;
    while (useSendfile && done < size)
    {
        off_t offset = done;
        size_t chunk = static_cast<size_t>(std::min<off_t>(size - done, 1 << 30));
        ssize_t n = sendfile(out, in, &offset, chunk);
        if (n > 0)
        {
            done += n;
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (done == 0 && (errno == EINVAL || errno == ENOSYS))
            useSendfile = false;
        else
            return false;
    }
    std::vector<char> buf(done < size ? 256 * 1024 : 0);
    while (done < size)
    {
        ssize_t n = pread(in, buf.data(), buf.size(), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        ssize_t off = 0;
        while (off < n)
        {
            ssize_t w = write(out, buf.data() + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            off += w;
        }
        done += n;
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------
// Helpers shared by the files library

namespace filesdetail
{
std::string WideToUtf8(const wchar_t* text)
{
    if (!text)
        return std::string();
    char* u8 = WideToUtf8Alloc(text);
    std::string result = u8 ? u8 : "";
    free(u8);
    return result;
}

std::wstring Utf8ToWide(const char* text)
{
    if (!text)
        return std::wstring();
    wchar_t* w = Utf8ToWideAlloc(text);
    std::wstring result = w ? w : L"";
    free(w);
    return result;
}

ReplacementFile::ReplacementFile(const std::string& dest) : m_dest(dest)
{
    const size_t slash = dest.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : dest.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? dest : dest.substr(slash + 1);
    m_temp = folder + "." + name + ".XXXXXX";
    m_fd = mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0)
        m_temp.clear();
}

ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0)
        close(m_fd);
    if (!m_temp.empty())
        unlink(m_temp.c_str());
}

bool ReplacementFile::commit(mode_t newFileMode, bool failIfExists)
{
    if (m_fd < 0)
        return false;
    // A file that is replaced keeps its permission bits, and its owner
    // where we may set it (as writing into it did), so a file written as
    // root does not take a user's file away.
    struct stat old;
    bool ok;
    if (!failIfExists && lstat(m_dest.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    {
        if (fchown(m_fd, old.st_uid, old.st_gid) != 0)
        {
            // Not permitted unless privileged: the file stays ours.
        }
        ok = fchmod(m_fd, old.st_mode & 07777) == 0;
    }
    else
        ok = fchmod(m_fd, newFileMode) == 0;
    ok = close(m_fd) == 0 && ok;
    m_fd = -1;
    if (!ok)
        return false;
    if (failIfExists)
    {
        // link() refuses an existing name, so the check and the placement
        // are one step; the temp name goes in the destructor.
        return link(m_temp.c_str(), m_dest.c_str()) == 0;
    }
    if (rename(m_temp.c_str(), m_dest.c_str()) != 0)
        return false;
    m_temp.clear();
    return true;
}

mode_t ProcessUmask()
{
    // Read, not set: umask() would change it for every thread for a moment.
    mode_t mask = 022;
    if (FILE* f = fopen("/proc/self/status", "re"))
    {
        char line[256];
        while (fgets(line, sizeof line, f))
        {
            unsigned value;
            if (sscanf(line, "Umask: %o", &value) == 1)
            {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        fclose(f);
    }
    return mask;
}

int CopyFileContentsEx(const char* src, const char* dest, bool failIfExists)
{
    if (!src || !dest || strcmp(src, dest) == 0)
        return -1;
    int in = open(src, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -1;
    struct stat st;
    bool ok = fstat(in, &st) == 0 && S_ISREG(st.st_mode);
    if (ok)
    {
        ReplacementFile out(dest);
        posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
        ok = out.fd() >= 0 && copyData(in, out.fd(), st.st_size);
        ok = ok && out.commit(st.st_mode & 0777, failIfExists);
    }
    close(in);
    return ok ? 0 : -1;
}
} // namespace filesdetail

using namespace filesdetail;

// ---------------------------------------------------------------------------
// Path text functions

int FindExtensionIndex(const wchar_t* path)
{
    if (!path)
        return -1;
    int dot = -1;
    for (int i = 0; path[i]; ++i)
    {
        if (path[i] == L'/')
            dot = -1;
        else if (path[i] == L'.')
            dot = i;
    }
    return dot;
}

int FindExtensionIndex(const char* path)
{
    if (!path)
        return -1;
    int dot = -1;
    for (int i = 0; path[i]; ++i)
    {
        if (path[i] == '/')
            dot = -1;
        else if (path[i] == '.')
            dot = i;
    }
    return dot;
}

wchar_t* PathFindExtension(const wchar_t* path)
{
    int i = FindExtensionIndex(path);
    return i < 0 ? nullptr : const_cast<wchar_t*>(path + i);
}

BOOL PathRenameExtension(wchar_t* path, const wchar_t* ext)
{
    int dot = FindExtensionIndex(path);
    if (dot < 0 || !ext)
        return FALSE;
    size_t len = wcslen(ext);
    if (dot + len + 2 > static_cast<size_t>(kMaxPath))
        return FALSE;
    wmemcpy(path + dot + 1, ext, len);
    path[dot + 1 + len] = 0;
    return TRUE;
}

int PathRemoveExtension(wchar_t* path)
{
    int dot = FindExtensionIndex(path);
    if (dot >= 0)
        path[dot] = 0;
    return dot;
}

int PathRemoveExtension(char* path)
{
    int dot = FindExtensionIndex(path);
    if (dot >= 0)
        path[dot] = 0;
    return dot;
}

wchar_t* PathAddBackslash(wchar_t* path)
{
    // An empty path stays empty: appending would turn it into the root.
    size_t len = wcslen(path);
    if (len > 0 && path[len - 1] != L'/' && len + 1 < static_cast<size_t>(kMaxPath))
    {
        path[len] = L'/';
        path[len + 1] = 0;
    }
    return path;
}

wchar_t* PathRemoveBackslash(wchar_t* path)
{
    size_t len = wcslen(path);
    while (len > 1 && path[len - 1] == L'/')
        path[--len] = 0;
    return path + len;
}

wchar_t* PathFindFileName(const wchar_t* path)
{
    size_t end = wcslen(path);
    while (end > 0 && path[end - 1] == L'/')
        --end;
    if (end == 0)
        return const_cast<wchar_t*>(path);
    size_t start = end;
    while (start > 0 && path[start - 1] != L'/')
        --start;
    return const_cast<wchar_t*>(path + start);
}

BOOL PathRemoveFileSpec(wchar_t* path)
{
    if (!path || !path[0])
        return FALSE;
    const wchar_t* slash = wcsrchr(path, L'/');
    if (slash)
        path[slash - path] = 0;
    else
        path[0] = 0;
    return TRUE;
}

BOOL PathAppend(wchar_t* path, const wchar_t* more)
{
    size_t len = wcslen(path);
    if (len > static_cast<size_t>(kMaxPath - 1))
        return FALSE;
    if (!more)
        return TRUE;
    if (len > 0 && path[len - 1] != L'/' && more[0] != L'/' && len < static_cast<size_t>(kMaxPath - 1))
        path[len++] = L'/';
    for (size_t i = 0; more[i] && len < static_cast<size_t>(kMaxPath - 1); ++i)
        path[len++] = more[i];
    path[len] = 0;
    return TRUE;
}

BOOL PathCanonicalize(wchar_t* dest, const wchar_t* src)
{
    if (!src || !src[0])
        return FALSE;
    const bool absolute = src[0] == L'/';
    std::vector<std::wstring> parts;
    std::wstring text(src + (absolute ? 1 : 0));
    size_t pos = 0;
    for (;;)
    {
        size_t slash = text.find(L'/', pos);
        std::wstring part = text.substr(pos, slash == std::wstring::npos ? std::wstring::npos : slash - pos);
        const bool last = slash == std::wstring::npos;
        if (part == L".")
        {
            // dropped with its separator
        }
        else if (part == L"..")
        {
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part); // nothing to cancel: kept for relative paths
            // for absolute paths ".." above the root is dropped
        }
        else
            parts.push_back(part);
        if (last)
            break;
        pos = slash + 1;
    }
    std::wstring result = absolute ? L"/" : L"";
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (i)
            result += L'/';
        result += parts[i];
    }
    if (result == L"/" && !absolute)
        result.clear();
    if (result.size() >= static_cast<size_t>(kMaxPath))
        return FALSE; // would not fit the caller's MAX_PATH buffer
    wmemcpy(dest, result.c_str(), result.size() + 1);
    return TRUE;
}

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
    return fopen(pathU8(path).c_str(), pathU8(mode).c_str());
}

BOOL CopyFile(const wchar_t* src, const wchar_t* dest, BOOL bFailIfExists)
{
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

// ---------------------------------------------------------------------------
// Temp folder and names

DWORD GetTempPath(DWORD bufferLength, wchar_t* buffer)
{
    std::string folder = SystemUserTempFolder();
    if (folder.empty())
        return 0;
    std::wstring path = Utf8ToWide((folder + "/").c_str());
    const DWORD len = static_cast<DWORD>(path.size());
    if (bufferLength < len)
        return len;
    if (bufferLength == len || !buffer)
        return len + 1;
    wmemcpy(buffer, path.c_str(), path.size() + 1);
    return len;
}

UINT GetTempFileName(const wchar_t* dir, const wchar_t* prefix, UINT unique, wchar_t* out)
{
    if (!dir || !out)
        return 0;
    std::wstring base(dir);
    if (base.empty() || base.back() != L'/')
        base += L'/';
    if (prefix)
        base += std::wstring(prefix).substr(0, 3);
    UINT counter = unique;
    for (int attempt = 0; attempt < 100000; ++attempt, ++counter)
    {
        wchar_t name[kMaxPath];
        int n = swprintf(name, kMaxPath, L"%ls%u", base.c_str(), counter);
        if (n < 0 || n >= kMaxPath)
            return 0;
        int fd = open(WideToUtf8(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            close(fd);
            wmemcpy(out, name, static_cast<size_t>(n) + 1);
            return counter;
        }
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// File handles

HANDLE CreateFile(const wchar_t* path, DWORD access, DWORD, void*, DWORD disposition, DWORD flags, HANDLE)
{
    if (!path)
        return INVALID_HANDLE_VALUE;
    int oflags;
    mode_t mode;
    if (flags & 0x80)
    {
        oflags = O_RDWR;
        mode = 0666;
    }
    else if (access == 8 || access == 19)
    {
        oflags = O_RDONLY;
        mode = 0444;
    }
    else if (access == 20)
    {
        oflags = O_WRONLY;
        mode = 0222;
    }
    else
    {
        oflags = O_RDWR;
        mode = 0666;
    }
    switch (disposition)
    {
    case 0:
        oflags |= O_CREAT;
        break;
    case 1:
        oflags |= O_CREAT | O_EXCL;
        break;
    case 2:
        oflags |= O_CREAT;
        break;
    case 3:
        break;
    case 4:
        oflags |= O_TRUNC;
        break;
    default:
        break;
    }
    // The creation mode goes to open, so the umask applies to new files.
    int fd = open(pathU8(path).c_str(), oflags | O_CLOEXEC, mode);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    HANDLE h = newRecord(VeltraHandleFile);
    h->fileDescriptor = new int32_t(fd);
    return h;
}

namespace
{
// Reads or writes until count bytes moved, end of file (read) or an error;
// *moved receives the number of bytes moved. step is read or write.
template <class Buffer, class Step>
BOOL transferAll(HANDLE h, Buffer buffer, DWORD count, DWORD* moved, Step step, bool shortIsFailure)
{
    if (moved)
        *moved = 0;
    if (!isUsable(h) || (count && !buffer))
        return FALSE;
    RecordLock lock(h);
    int fd = fileDescriptorOf(h);
    if (fd < 0)
        return FALSE;
    DWORD done = 0;
    bool failed = false;
    while (done < count)
    {
        ssize_t n = step(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0 || (n == 0 && shortIsFailure);
        if (n <= 0)
            break;
        done += static_cast<DWORD>(n);
    }
    if (moved)
        *moved = done;
    return failed ? FALSE : TRUE;
}
} // namespace

BOOL ReadFile(HANDLE h, void* buffer, DWORD count, DWORD* read, void*)
{
    return transferAll(h, static_cast<char*>(buffer), count, read, ::read, false);
}

BOOL WriteFile(HANDLE h, const void* buffer, DWORD count, DWORD* written, void*)
{
    return transferAll(h, static_cast<const char*>(buffer), count, written, ::write, true);
}

DWORD GetFileSize(HANDLE h, DWORD*)
{
    if (!isUsable(h))
        return 0;
    RecordLock lock(h);
    struct stat st;
    int fd = fileDescriptorOf(h);
    if (fd < 0 || fstat(fd, &st) != 0)
        return 0;
    return static_cast<DWORD>(st.st_size);
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG*, DWORD method)
{
    if (!isUsable(h))
        return 0xFFFFFFFFu;
    int whence;
    switch (method)
    {
    case 0:
        whence = SEEK_SET;
        break;
    case 1:
        whence = SEEK_CUR;
        break;
    case 2:
        whence = SEEK_END;
        break;
    default:
        return 0xFFFFFFFFu;
    }
    RecordLock lock(h);
    int fd = fileDescriptorOf(h);
    if (fd < 0)
        return 0xFFFFFFFFu;
    off_t pos = lseek(fd, distance, whence);
    return pos < 0 ? 0xFFFFFFFFu : static_cast<DWORD>(pos);
}

int32_t _filelength(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return static_cast<int32_t>(st.st_size);
}

BOOL CloseHandle(HANDLE h)
{
    if (!isUsable(h))
        return FALSE;
    bool ok = true;
    {
        RecordLock lock(h);
        if (h->handleKind == VeltraHandleFile)
        {
            if (h->fileDescriptor)
            {
                ok = close(*h->fileDescriptor) == 0;
                delete h->fileDescriptor;
                h->fileDescriptor = nullptr;
            }
        }
        else
        {
            if (h->readFd >= 0)
                close(h->readFd);
            if (h->writeFd >= 0)
                close(h->writeFd);
        }
    }
    freeRecord(h);
    return ok ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Events and waiting

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const wchar_t*)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    HANDLE h = newRecord(VeltraHandleEvent);
    h->readFd = fds[0];
    h->writeFd = fds[1];
    h->manualReset = manualReset != 0;
    if (initialState)
        SetEvent(h);
    return h;
}

BOOL SetEvent(HANDLE h)
{
    if (!isUsable(h))
        return FALSE;
    RecordLock lock(h);
    const char one = '1';
    for (;;)
    {
        ssize_t n = write(h->writeFd, &one, 1);
        if (n == 1)
            return TRUE;
        if (n < 0 && errno == EINTR)
            continue;
        // A full pipe holds bytes already: the event is set.
        return (n < 0 && errno == EAGAIN) ? TRUE : FALSE;
    }
}

BOOL ResetEvent(HANDLE h)
{
    if (!isUsable(h))
        return FALSE;
    RecordLock lock(h);
    drainPipe(h->readFd);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds)
{
    if (!isUsable(h))
        return WAIT_FAILED;
    WaitDeadline deadline(milliseconds);
    switch (h->handleKind)
    {
    case VeltraHandleEvent:
        for (;;)
        {
            DWORD r = pollReadable(h->readFd, deadline);
            if (r != WAIT_OBJECT_0)
                return r;
            if (h->manualReset)
                return WAIT_OBJECT_0;
            RecordLock lock(h);
            char c;
            if (read(h->readFd, &c, 1) == 1)
            {
                // Several sets before one wait count as one.
                drainPipe(h->readFd);
                return WAIT_OBJECT_0;
            }
            // Another waiter took it: wait again for what is left of the time.
        }
    case VeltraHandleCounting:
        for (;;)
        {
            {
                RecordLock lock(h);
                if (h->availableUnits > 0)
                {
                    char c;
                    if (read(h->readFd, &c, 1) != 1)
                        return WAIT_FAILED;
                    --h->availableUnits;
                    return WAIT_OBJECT_0;
                }
            }
            DWORD r = pollReadable(h->readFd, deadline);
            if (r != WAIT_OBJECT_0)
                return r;
            if (deadline.remaining() == 0 && !deadline.infinite)
            {
                RecordLock lock(h);
                if (h->availableUnits <= 0)
                    return WAIT_TIMEOUT;
            }
        }
    case VeltraHandlePipeWait:
        return pollReadable(h->readFd, deadline);
    case VeltraHandleFile:
        return WAIT_OBJECT_0;
    default:
        return WAIT_FAILED;
    }
}

// ---------------------------------------------------------------------------
// Time, user, conversions

void Sleep(DWORD ms)
{
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
}

DWORD GetTickCount()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<DWORD>(static_cast<unsigned long long>(tv.tv_sec) * 1000ULL +
                              static_cast<unsigned long long>(tv.tv_usec) / 1000ULL);
}

static void fillSystemTime(const struct tm& t, SYSTEMTIME* st)
{
    st->wYear = static_cast<uint16_t>(t.tm_year + 1900);
    st->wMonth = static_cast<uint16_t>(t.tm_mon + 1);
    st->wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
    st->wDay = static_cast<uint16_t>(t.tm_mday);
    st->wHour = static_cast<uint16_t>(t.tm_hour);
    st->wMinute = static_cast<uint16_t>(t.tm_min);
    st->wSecond = static_cast<uint16_t>(t.tm_sec);
    st->wMilliseconds = 0;
}

void GetLocalTime(SYSTEMTIME* st)
{
    time_t now = time(nullptr);
    struct tm t;
    if (st && localtime_r(&now, &t))
        fillSystemTime(t, st);
}

void GetSystemTime(SYSTEMTIME* st)
{
    time_t now = time(nullptr);
    struct tm t;
    if (st && gmtime_r(&now, &t))
        fillSystemTime(t, st);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft)
{
    if (!st || !ft)
        return FALSE;
    struct tm t
    {
    };
    t.tm_year = st->wYear - 1900;
    t.tm_mon = st->wMonth - 1;
    t.tm_mday = st->wDay;
    t.tm_hour = st->wHour;
    t.tm_min = st->wMinute;
    t.tm_sec = st->wSecond;
    t.tm_isdst = -1;
    time_t secs = mktime(&t);
    if (secs < 0)
        return FALSE;
    ft->dwLowDateTime = static_cast<uint32_t>(secs);
    ft->dwHighDateTime = 0;
    return TRUE;
}

BOOL GetUserName(wchar_t* buffer, DWORD* size)
{
    if (!size)
        return FALSE;
    std::wstring name = Utf8ToWide(getenv("LOGNAME"));
    if (*size <= name.size() || !buffer)
        return FALSE;
    wmemcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

namespace
{
// The locale's multibyte conversion (mbsrtowcs / wcsrtombs) of a whole
// terminated text; false for an invalid sequence.
template <class Out, class In, class Convert> bool convertWithLocale(const In* src, Out& out, Convert convert)
{
    mbstate_t state{};
    const In* p = src;
    size_t n = convert(nullptr, &p, 0, &state);
    if (n == static_cast<size_t>(-1))
        return false;
    out.resize(n);
    p = src;
    state = mbstate_t{};
    convert(&out[0], &p, n, &state);
    return true;
}

// The common tail of the two conversions: the needed size plus one for a
// destLength of 0, else as much as fits, terminated when there is room.
template <class Char>
int deliverConverted(const std::basic_string<Char>& converted, Char* dest, int destLength)
{
    if (destLength == 0)
        return static_cast<int>(converted.size()) + 1;
    if (!dest || destLength < 0)
        return 0;
    size_t count = std::min<size_t>(converted.size(), static_cast<size_t>(destLength));
    std::copy(converted.data(), converted.data() + count, dest);
    if (count < static_cast<size_t>(destLength))
        dest[count] = 0;
    return static_cast<int>(count);
}

template <class Char> bool nothingToConvert(const Char* src, int srcLength)
{
    return !src || srcLength == 0 || srcLength < -1 || (srcLength == -1 && !*src);
}
} // namespace

int MultiByteToWideChar(UINT codePage, DWORD, const char* src, int srcLength, wchar_t* dest, int destLength)
{
    if (nothingToConvert(src, srcLength))
        return 0;
    std::wstring wide;
    const bool ok = codePage == CP_UTF8 ? DecodeUtf8Strict(src, strlen(src), wide)
                                        : convertWithLocale(src, wide, mbsrtowcs);
    return ok ? deliverConverted(wide, dest, destLength) : -1;
}

int WideCharToMultiByte(UINT codePage, DWORD, const wchar_t* src, int srcLength, char* dest, int destLength,
                        const char* defaultChar, BOOL* usedDefault)
{
    if (defaultChar && usedDefault)
        *usedDefault = FALSE;
    if (nothingToConvert(src, srcLength))
        return 0;
    std::string bytes;
    const bool ok = codePage == CP_UTF8 ? EncodeUtf8Strict(src, wcslen(src), bytes)
                                        : convertWithLocale(src, bytes, wcsrtombs);
    return ok ? deliverConverted(bytes, dest, destLength) : -1;
}

namespace filesdetail
{
bool DecodeUtf8Strict(const char* text, size_t length, std::wstring& out)
{
    out.resize(length);
    bool complete = false;
    out.resize(DecodeUtf8Prefix(text, length, &out[0], &complete));
    return complete;
}

bool EncodeUtf8Strict(const wchar_t* text, size_t length, std::string& out)
{
    out.resize(4 * length);
    bool complete = false;
    out.resize(EncodeUtf8Prefix(text, length, &out[0], &complete));
    return complete;
}
} // namespace filesdetail

// ---------------------------------------------------------------------------
// Memory and the last-error value

namespace
{
std::atomic<DWORD> g_lastError{0};
}

void* CoTaskMemAlloc(size_t size)
{
    return malloc(size);
}

void* CoTaskMemRealloc(void* p, size_t size)
{
    return realloc(p, size);
}

void CoTaskMemFree(void* p)
{
    free(p);
}

void ZeroMemory(void* p, size_t n)
{
    if (p && n)
        memset(p, 0, n);
}

void SetLastError(DWORD code)
{
    g_lastError.store(code, std::memory_order_relaxed);
}

DWORD GetLastError()
{
    return g_lastError.load(std::memory_order_relaxed);
}
