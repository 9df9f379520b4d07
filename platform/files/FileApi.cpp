// The Win32-style file API of the files library: the helpers its parts share
// and the last-error value. The parts: FilePathText.cpp, FileSystem.cpp,
// FileTempNames.cpp, FileHandles.cpp, FileTimeUser.cpp.
#include "platform/files/FileApiParts.h"
#include "platform/files/FileReplacement.h"
#include "platform/files/OutsideFile.h"

using namespace filesparts;
using namespace filesdetail;

// ---------------------------------------------------------------------------
// Helpers shared by the files library

namespace filesdetail
{
std::string WideToUtf8(const wchar_t* text)
{
    if (!text)
        return std::string();
    const size_t length = wcslen(text);
    std::string bytes(4 * length, '\0');
    const size_t n = EncodeFileName(text, length, &bytes[0]);
    if (n == static_cast<size_t>(-1))
        return std::string(); // no name on disk has this text: nothing is touched
    bytes.resize(n);
    return bytes;
}

std::wstring Utf8ToWide(const char* text)
{
    if (!text)
        return std::wstring();
    const size_t length = strlen(text);
    std::wstring wide(length, L'\0');
    wide.resize(DecodeFileName(text, length, &wide[0]));
    return wide;
}

namespace
{
// An unnamed file is given its name through its /proc link, which needs
// no privilege; without /proc the named temp file is used.
bool canLinkUnnamedFiles()
{
    static const bool available = access("/proc/self/fd", X_OK) == 0;
    return available;
}
} // namespace

ReplacementFile::ReplacementFile(const std::string& dest)
{
    const size_t slash = dest.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : dest.substr(0, slash + 1);
    m_name = slash == std::string::npos ? dest : dest.substr(slash + 1);
    m_dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_ownsDir = true;
    create();
}

ReplacementFile::ReplacementFile(int dir, const std::string& name) : m_dir(dir), m_name(name)
{
    create();
}

void ReplacementFile::create()
{
    if (m_dir < 0 || m_name.empty() || m_name.find('/') != std::string::npos)
        return;
    if (canLinkUnnamedFiles())
    {
        m_fd = openat(m_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0)
        {
            m_unnamed = true;
            return;
        }
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt)
    {
        unsigned char random[6];
        if (getentropy(random, sizeof random) != 0)
            return;
        std::string temp = "." + m_name + ".";
        for (unsigned char r : random)
            temp += kLetters[r % (sizeof kLetters - 1)];
        m_fd = openat(m_dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            m_temp = temp;
        else if (errno != EEXIST)
            return;
    }
}

ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0)
        close(m_fd);
    if (!m_temp.empty())
        unlinkat(m_dir, m_temp.c_str(), 0);
    if (m_ownsDir && m_dir >= 0)
        close(m_dir);
}

// The unnamed file linked in as name; false when the name is taken or the
// link fails.
bool ReplacementFile::linkNamed(const std::string& name) const
{
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", m_fd);
    return linkat(AT_FDCWD, self, m_dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// An existing dest replaced by the unnamed file: linked under a free temp
// name beside it, then renamed over it.
bool ReplacementFile::replaceByLink()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        unsigned char random[6];
        if (getentropy(random, sizeof random) != 0)
            return false;
        std::string temp = "." + m_name + ".";
        for (unsigned char r : random)
            temp += kLetters[r % (sizeof kLetters - 1)];
        if (linkNamed(temp))
        {
            m_temp = temp; // removed by the destructor unless renamed
            if (renameat(m_dir, m_temp.c_str(), m_dir, m_name.c_str()) != 0)
                return false;
            m_temp.clear();
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool ReplacementFile::commit(mode_t newFileMode, bool failIfExists)
{
    if (m_fd < 0)
        return false;
    bool ok;
    if (m_unnamed)
    {
        // A new dest is linked in with its new mode; link() refuses an
        // existing name, so the check and the placement are one step.
        ok = fchmod(m_fd, newFileMode) == 0;
        bool placed = ok && linkNamed(m_name);
        if (ok && !placed && errno == EEXIST && !failIfExists)
        {
            // Replacing: as below.
            struct stat old;
            if (fstatat(m_dir, m_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0)
                ok = TakeReplacedFileMode(m_fd, &old, newFileMode);
            placed = ok && replaceByLink();
        }
        ok = close(m_fd) == 0 && placed;
        m_fd = -1;
        return ok;
    }
    // A file that is replaced keeps its permission bits only when it is
    // ours and has no second name (TakeReplacedFileMode): a hard link to
    // someone else's set-user-ID program lends the new file nothing.
    struct stat old;
    if (!failIfExists && fstatat(m_dir, m_name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0)
        ok = TakeReplacedFileMode(m_fd, &old, newFileMode);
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
        return linkat(m_dir, m_temp.c_str(), m_dir, m_name.c_str(), 0) == 0;
    }
    if (renameat(m_dir, m_temp.c_str(), m_dir, m_name.c_str()) != 0)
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

namespace
{
// The file open at in, as it was checked, into out (which places it): in
// must be the checked file, unchanged (CCheckedFile), before the first byte
// is read and after the last, or nothing is placed. So a copy is never cut
// and never of another file, and holds no more than what was checked.
bool copyFrom(int in, const CCheckedFile& checked, ReplacementFile& out, bool failIfExists)
{
    struct stat st;
    if (!checked.IsStill(in) || fstat(in, &st) != 0)
        return false;
    const off_t size = checked.Size();
    // A wider read-ahead pays only beyond the kernel's default window.
    constexpr off_t kReadAheadWindow = 128 * 1024;
    if (size > kReadAheadWindow)
        posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    return out.fd() >= 0 && copyData(in, out.fd(), size) && checked.IsStill(in) &&
           out.commit(st.st_mode & 0777, failIfExists);
}

// src's bytes into out (which places them); src must be a regular file.
bool copyInto(const char* src, ReplacementFile& out, bool failIfExists)
{
    // A copy's source is a file from outside: through the one opener, so a
    // FIFO (or a device) is refused before a byte is read, links and root's
    // reads follow its rule. It is copied as it was when opened, or not.
    const COutsideFile in = COutsideFile::Open(src);
    return in.IsOpen() && copyFrom(in.Fd(), CCheckedFile(in.Status()), out, failIfExists);
}
} // namespace

int CopyFileContentsEx(const char* src, const char* dest, bool failIfExists)
{
    if (!src || !dest || strcmp(src, dest) == 0)
        return -1;
    ReplacementFile out(dest);
    return copyInto(src, out, failIfExists) ? 0 : -1;
}

} // namespace filesdetail

using namespace filesdetail;

int CopyFileContentsAt(const char* src, int destFolder, const char* destName, bool failIfExists)
{
    if (!src || !destName || destFolder < 0)
        return -1;
    ReplacementFile out(destFolder, destName);
    return copyInto(src, out, failIfExists) ? 0 : -1;
}

int CopyOpenFileContentsAt(int source, const CCheckedFile& checked, int destFolder, const char* destName,
                           bool failIfExists)
{
    if (source < 0 || !checked.IsValid() || !destName || destFolder < 0)
        return -1;
    ReplacementFile out(destFolder, destName);
    return copyFrom(source, checked, out, failIfExists) ? 0 : -1;
}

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
