#include "platform/archive/ZipArchive.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// A file descriptor closed when it goes out of scope.
class CUniqueFd
{
public:
    explicit CUniqueFd(int fd = -1) : m_fd(fd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The parts of an entry name between "/" or backslash separators, without
// empty and "." parts.
std::vector<std::string> SplitEntryName(const std::string& name)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : name + '/')
    {
        if (!IsSeparator(c))
        {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    }
    return parts;
}

std::string SystemText(int err)
{
    return std::string(": ") + strerror(err);
}

CZipException::Cause CauseOfZipError(int code)
{
    switch (code)
    {
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return CZipException::damagedEntry;
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
        return CZipException::noArchive;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
        return CZipException::badArchive;
    default:
        return CZipException::ioError;
    }
}

// Creates a folder and its missing parents (links on the way are followed:
// the folder is the caller's choice) and opens it.
CUniqueFd OpenFolderCreating(const std::string& folder)
{
    if (folder.empty())
        throw CZipException(CZipException::ioError, "no target folder");
    std::string current;
    size_t pos = 0;
    while (pos != std::string::npos)
    {
        pos = folder.find('/', pos + 1);
        current = folder.substr(0, pos);
        if (!current.empty() && ::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST)
            throw CZipException(CZipException::ioError, "cannot create " + current + SystemText(errno));
    }
    CUniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsValid())
        throw CZipException(CZipException::ioError, "cannot open folder " + folder + SystemText(errno));
    return fd;
}

// Enters (creating it when missing) a sub-folder without following a link.
CUniqueFd EnterFolder(int parent, const std::string& name)
{
    if (::mkdirat(parent, name.c_str(), 0777) != 0 && errno != EEXIST)
        throw CZipException(CZipException::ioError, "cannot create folder " + name + SystemText(errno));
    CUniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.IsValid())
    {
        const int err = errno;
        throw CZipException(err == ELOOP || err == ENOTDIR ? CZipException::unsafeEntry
                                                           : CZipException::ioError,
                            "cannot enter folder " + name + SystemText(err));
    }
    return fd;
}

bool WriteAll(int fd, const char* data, size_t count)
{
    while (count > 0)
    {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

std::string MakeTempName()
{
    static std::atomic<unsigned> counter{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const unsigned long long mix = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^
                                   (static_cast<unsigned long long>(::getpid()) << 8) ^
                                   counter.fetch_add(1, std::memory_order_relaxed);
    char text[32];
    snprintf(text, sizeof text, ".vxzip-%llx", mix);
    return text;
}

// The bytes of an archive without entries (end of central directory only).
const unsigned char kEmptyArchive[22] = {0x50, 0x4b, 0x05, 0x06};

// An open entry of the archive, closed when it goes out of scope.
class CEntryReader
{
public:
    CEntryReader(zip_t* archive, unsigned index) : m_file(zip_fopen_index(archive, index, 0))
    {
        if (!m_file)
        {
            const int code = zip_error_code_zip(zip_get_error(archive));
            throw CZipException(CauseOfZipError(code),
                                std::string("cannot open entry: ") + zip_strerror(archive));
        }
    }
    ~CEntryReader() { zip_fclose(m_file); }
    CEntryReader(const CEntryReader&) = delete;
    CEntryReader& operator=(const CEntryReader&) = delete;

    // Bytes read, 0 at the end, -1 on a failure (see ErrorCode).
    zip_int64_t Read(void* buffer, size_t count) { return zip_fread(m_file, buffer, count); }
    int ErrorCode() const { return zip_error_code_zip(zip_file_get_error(m_file)); }
    std::string ErrorText() const { return zip_file_strerror(m_file); }

private:
    zip_file_t* m_file;
};

} // namespace

CZipException::CZipException(Cause cause, const std::string& what) : std::runtime_error(what), m_cause(cause)
{
}

// ---------------------------------------------------------------------------

CZipMemFile::CZipMemFile(size_t growBytes) : m_growBytes(growBytes ? growBytes : 1) {}

CZipMemFile::~CZipMemFile()
{
    free(m_data);
}

void CZipMemFile::Reserve(size_t bytes)
{
    if (bytes <= m_capacity)
        return;
    void* grown = realloc(m_data, bytes);
    if (!grown)
        throw std::bad_alloc();
    m_data = static_cast<unsigned char*>(grown);
    m_capacity = bytes;
}

void CZipMemFile::Write(const void* data, size_t count)
{
    if (count == 0)
        return;
    if (count > SIZE_MAX - m_length)
        throw std::bad_alloc();
    const size_t needed = m_length + count;
    if (needed > m_capacity)
    {
        // Grow by the grow step at least, and geometrically, so that large
        // entries are not copied over and over.
        size_t next = std::max(needed, m_capacity + m_growBytes);
        if (m_capacity <= SIZE_MAX / 2)
            next = std::max(next, m_capacity * 2);
        Reserve(next);
    }
    memcpy(m_data + m_length, data, count);
    m_length = needed;
    m_position = m_length;
}

size_t CZipMemFile::Read(void* buffer, size_t count)
{
    const size_t left = m_position < m_length ? m_length - m_position : 0;
    const size_t n = std::min(count, left);
    if (n)
        memcpy(buffer, m_data + m_position, n);
    m_position += n;
    return n;
}

unsigned char* CZipMemFile::Detach()
{
    unsigned char* data = m_data;
    m_data = nullptr;
    m_length = m_capacity = m_position = 0;
    return data;
}

// ---------------------------------------------------------------------------

CZipArchive::CZipArchive() = default;

CZipArchive::~CZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

void CZipArchive::RequireOpen() const
{
    if (!m_zip)
        throw CZipException(CZipException::generic, "archive not open");
}

void CZipArchive::RaiseArchiveError(const std::string& what) const
{
    const int code = zip_error_code_zip(zip_get_error(m_zip));
    throw CZipException(CauseOfZipError(code), what + ": " + zip_strerror(m_zip));
}

void CZipArchive::Open(const std::string& path, OpenMode mode)
{
    if (m_zip)
        throw CZipException(CZipException::generic, "archive already open");
    int flags = 0;
    switch (mode)
    {
    case zipOpen:
        flags = 0;
        break;
    case zipOpenReadOnly:
        flags = ZIP_RDONLY;
        break;
    case zipCreate:
        flags = ZIP_CREATE | ZIP_TRUNCATE;
        break;
    }
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), flags, &code);
    if (!archive)
    {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw CZipException(CauseOfZipError(code), "cannot open " + path + ": " + text);
    }
    m_zip = archive;
    m_path = path;
    m_mode = mode;
}

void CZipArchive::SetRootPath(const std::string& folder)
{
    m_rootPath = folder;
    while (m_rootPath.size() > 1 && m_rootPath.back() == '/')
        m_rootPath.pop_back();
}

std::string CZipArchive::DeriveName(const std::string& sourcePath, bool fullPath) const
{
    if (fullPath)
    {
        const size_t first = sourcePath.find_first_not_of('/');
        return first == std::string::npos ? std::string() : sourcePath.substr(first);
    }
    if (!m_rootPath.empty() && sourcePath.compare(0, m_rootPath.size(), m_rootPath) == 0)
    {
        if (sourcePath.size() == m_rootPath.size())
            return std::string();
        if (m_rootPath == "/")
            return sourcePath.substr(1);
        if (sourcePath[m_rootPath.size()] == '/')
            return sourcePath.substr(m_rootPath.size() + 1);
    }
    const size_t slash = sourcePath.rfind('/');
    return slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
}

bool CZipArchive::AddNewFile(const CZipAddNewFileInfo& info)
{
    RequireOpen();
    if (m_mode == zipOpenReadOnly)
        throw CZipException(CZipException::generic, "archive opened read-only");

    struct stat st;
    if (::stat(info.m_sourcePath.c_str(), &st) != 0)
        return false;
    std::string name =
        info.m_nameInZip.empty() ? DeriveName(info.m_sourcePath, info.m_fullPath) : info.m_nameInZip;
    const bool replace = info.m_replaceIndex == replaceSameName;
    const zip_int64_t stored = zip_get_num_entries(m_zip, 0);

    if (S_ISDIR(st.st_mode))
    {
        while (!name.empty() && name.back() == '/')
            name.pop_back();
        // The added folder's own entry would have an empty name: not written.
        if (name.empty())
            return true;
        if (zip_name_locate(m_zip, (name + '/').c_str(), ZIP_FL_ENC_RAW) >= 0)
            return replace;
        if (stored >= static_cast<zip_int64_t>(maxEntries))
            return false;
        return zip_dir_add(m_zip, name.c_str(), ZIP_FL_ENC_GUESS) >= 0;
    }
    if (!S_ISREG(st.st_mode) || name.empty() || name.back() == '/')
        return false;

    {
        // Refuse an unreadable file now, not when the archive is written.
        CUniqueFd probe(::open(info.m_sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!probe.IsValid())
            return false;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(info.m_sourcePath.c_str(), 0, -1, &error);
    zip_error_fini(&error);
    if (!source)
        return false;

    zip_int64_t index = zip_name_locate(m_zip, name.c_str(), ZIP_FL_ENC_RAW);
    if (index >= 0)
    {
        if (!replace || zip_file_replace(m_zip, static_cast<zip_uint64_t>(index), source, 0) != 0)
        {
            zip_source_free(source);
            return false;
        }
    }
    else
    {
        if (stored >= static_cast<zip_int64_t>(maxEntries))
        {
            zip_source_free(source);
            return false;
        }
        index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0)
        {
            zip_source_free(source);
            return false;
        }
    }
    // Every file is deflated, however small, whether or not it shrinks.
    const int level = std::clamp(info.m_level, 1, 9);
    return zip_set_file_compression(m_zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                    static_cast<zip_uint32_t>(level)) == 0;
}

unsigned CZipArchive::GetCount() const
{
    RequireOpen();
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    if (count <= 0)
        return 0;
    return static_cast<unsigned>(std::min<zip_int64_t>(count, maxEntries));
}

std::string CZipArchive::GetEntryName(unsigned index) const
{
    RequireOpen();
    const char* name = index < maxEntries ? zip_get_name(m_zip, index, ZIP_FL_ENC_RAW) : nullptr;
    if (!name)
        throw CZipException(CZipException::badIndex, "no entry " + std::to_string(index));
    return name;
}

bool CZipArchive::IsDirectoryEntry(unsigned index) const
{
    const std::string name = GetEntryName(index);
    if (!name.empty() && IsSeparator(name.back()))
        return true;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_zip, index, 0, &system, &attributes) != 0)
        return false;
    if (system == ZIP_OPSYS_UNIX && (attributes >> 16) != 0)
        return S_ISDIR(attributes >> 16);
    return system == ZIP_OPSYS_DOS && (attributes & 0x10) != 0;
}

bool CZipArchive::IsSymlinkEntry(unsigned index) const
{
    RequireOpen();
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(m_zip, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

bool CZipArchive::IsSafeEntryName(const std::string& name)
{
    if (name.empty() || IsSeparator(name[0]) || name.find('\0') != std::string::npos)
        return false;
    std::string part;
    for (char c : name + '/')
    {
        if (!IsSeparator(c))
        {
            part += c;
            continue;
        }
        if (part == "..")
            return false;
        part.clear();
    }
    return true;
}

std::string CZipArchive::PredictExtractedFileName(const std::string& name, const std::string& folder,
                                                  bool fullPath, const std::string& newName)
{
    std::string path = folder;
    const std::vector<std::string> parts = SplitEntryName(name);
    if (fullPath)
    {
        for (const std::string& part : parts)
            path += '/' + part;
    }
    else if (!newName.empty())
        path += '/' + newName;
    else if (!parts.empty())
        path += '/' + parts.back();
    return path;
}

void CZipArchive::ExtractFile(unsigned index, const std::string& folder, bool fullPath,
                              const std::string& newName, size_t bufferSize)
{
    RequireOpen();
    const std::string name = GetEntryName(index);
    if (!IsSafeEntryName(name) || IsSymlinkEntry(index))
        throw CZipException(CZipException::unsafeEntry, "refused entry " + name);
    std::vector<std::string> parts = SplitEntryName(name);
    const bool isFolder = IsDirectoryEntry(index);

    CUniqueFd dir = OpenFolderCreating(folder);
    std::string fileName;
    if (fullPath)
    {
        if (parts.empty())
            return; // a folder entry for the target itself
        if (!isFolder)
        {
            fileName = parts.back();
            parts.pop_back();
        }
        for (const std::string& part : parts)
            dir = EnterFolder(dir.Get(), part);
        if (isFolder)
            return;
    }
    else
    {
        if (isFolder)
            return;
        fileName = newName.empty() ? (parts.empty() ? std::string() : parts.back()) : newName;
        if (fileName.empty() || fileName == "." || fileName == ".." ||
            fileName.find('/') != std::string::npos)
            throw CZipException(CZipException::unsafeEntry, "bad target name for " + name);
    }

    // Write into a new temporary file beside the target, then rename it over
    // the target: an existing file is replaced, an existing link is replaced
    // rather than followed, and a failed entry leaves no partial file behind.
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(m_zip, index, 0, &system, &attributes);
    const mode_t mode = (system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0111)) ? 0777 : 0666;

    std::string tempName;
    CUniqueFd out;
    for (int attempt = 0; attempt < 100 && !out.IsValid(); ++attempt)
    {
        tempName = MakeTempName();
        out = CUniqueFd(::openat(dir.Get(), tempName.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!out.IsValid() && errno != EEXIST)
            break;
    }
    if (!out.IsValid())
        throw CZipException(CZipException::ioError, "cannot create a file for " + name + SystemText(errno));

    try
    {
        CEntryReader reader(m_zip, index);
        std::vector<char> buffer(bufferSize ? bufferSize : defaultBufferSize);
        for (;;)
        {
            const zip_int64_t n = reader.Read(buffer.data(), buffer.size());
            if (n < 0)
                throw CZipException(CauseOfZipError(reader.ErrorCode()),
                                    "cannot read entry " + name + ": " + reader.ErrorText());
            if (n == 0)
                break;
            if (!WriteAll(out.Get(), buffer.data(), static_cast<size_t>(n)))
                throw CZipException(CZipException::ioError, "cannot write " + name + SystemText(errno));
        }
        zip_stat_t st;
        if (zip_stat_index(m_zip, index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
        {
            const timespec times[2] = {{0, UTIME_OMIT}, {st.mtime, 0}};
            ::futimens(out.Get(), times);
        }
        if (::close(out.Release()) != 0)
            throw CZipException(CZipException::ioError, "cannot write " + name + SystemText(errno));
        if (::renameat(dir.Get(), tempName.c_str(), dir.Get(), fileName.c_str()) != 0)
            throw CZipException(CZipException::ioError, "cannot replace " + fileName + SystemText(errno));
    }
    catch (...)
    {
        out.Reset();
        ::unlinkat(dir.Get(), tempName.c_str(), 0);
        throw;
    }
}

bool CZipArchive::ExtractFile(unsigned index, CZipMemFile& memFile, bool rewind, size_t maxBytes,
                              size_t bufferSize)
{
    RequireOpen();
    zip_stat_t st;
    if (zip_stat_index(m_zip, index, 0, &st) != 0)
        RaiseArchiveError("no entry " + std::to_string(index));
    if ((st.valid & ZIP_STAT_SIZE) && st.size > maxBytes)
        throw CZipException(CZipException::tooLarge, "entry too large");

    CEntryReader reader(m_zip, index);
    if (st.valid & ZIP_STAT_SIZE)
        memFile.Reserve(memFile.GetLength() + static_cast<size_t>(st.size));
    std::vector<char> buffer(bufferSize ? bufferSize : defaultBufferSize);
    size_t total = 0;
    bool complete = true;
    for (;;)
    {
        const zip_int64_t n = reader.Read(buffer.data(), buffer.size());
        if (n < 0)
        {
            if (CauseOfZipError(reader.ErrorCode()) == CZipException::damagedEntry)
                throw CZipException(CZipException::damagedEntry, "damaged entry: " + reader.ErrorText());
            complete = false;
            break;
        }
        if (n == 0)
            break;
        if (static_cast<size_t>(n) > maxBytes - total)
            throw CZipException(CZipException::tooLarge, "entry too large");
        memFile.Write(buffer.data(), static_cast<size_t>(n));
        total += static_cast<size_t>(n);
    }
    if (rewind)
        memFile.SeekToBegin();
    return complete;
}

void CZipArchive::Close()
{
    RequireOpen();
    if (m_mode == zipCreate && zip_get_num_entries(m_zip, 0) == 0)
    {
        // libzip writes no file for an archive without entries; a created
        // archive must exist afterwards, so write the empty directory here.
        zip_discard(m_zip);
        m_zip = nullptr;
        const std::string temp = m_path + MakeTempName();
        CUniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        const bool written =
            fd.IsValid() &&
            WriteAll(fd.Get(), reinterpret_cast<const char*>(kEmptyArchive), sizeof kEmptyArchive) &&
            ::close(fd.Release()) == 0;
        if (!written || ::rename(temp.c_str(), m_path.c_str()) != 0)
        {
            const int err = errno;
            ::unlink(temp.c_str());
            throw CZipException(CZipException::ioError, "cannot write " + m_path + SystemText(err));
        }
        return;
    }
    if (zip_close(m_zip) != 0)
    {
        const int code = zip_error_code_zip(zip_get_error(m_zip));
        const std::string text = zip_strerror(m_zip);
        zip_discard(m_zip);
        m_zip = nullptr;
        throw CZipException(CauseOfZipError(code), "cannot write " + m_path + ": " + text);
    }
    m_zip = nullptr;
}
