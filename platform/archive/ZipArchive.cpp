#include "platform/archive/ZipArchive.h"

#include "platform/files/CheckedFile.h"
#include "platform/files/OutsideFile.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <memory>
#include <mutex>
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

// Opens a file to be archived: never blocks (a FIFO swapped in is refused,
// not waited on), refuses a link when asked, and accepts only a regular file,
// lying below `within` when that is given.
// Not the outside-file opener: a folder tree's files are held to the tree they were listed in, not the link
// rule.
CUniqueFd OpenSourceFile(const std::string& path, bool noLinks, const std::string& within, struct stat& st)
{
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (noLinks ? O_NOFOLLOW : 0)));
    if (!fd.IsValid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return CUniqueFd();
    if (!within.empty())
    {
        // Where the descriptor really leads, whatever links the path held.
        char target[4096];
        const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
        const ssize_t n = ::readlink(self.c_str(), target, sizeof target);
        const std::string prefix = within.back() == '/' ? within : within + '/';
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target ||
            std::string(target, static_cast<size_t>(n)).compare(0, prefix.size(), prefix) != 0)
            return CUniqueFd();
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return CUniqueFd();
    return fd;
}

// Opens a file from outside through the one opener (its folders and name
// walked under the link rule, a regular file only, never a wait).
CUniqueFd OpenOutsideSource(const std::string& path, struct stat& st)
{
    COutsideFile file = COutsideFile::Open(path);
    if (!file.IsOpen())
        return CUniqueFd();
    st = file.Status();
    return CUniqueFd(file.Release());
}

// Writing an archive deflates every entry with a fresh zlib state of about
// 256 KiB that libzip allocates and frees per entry. With glibc's default
// settings each free hands the top of the heap back to the kernel (more than
// 128 KiB lie free there) and the next entry grows it again: a brk pair, page
// faults and a TLB flush per entry, which cost more than the compression of a
// small file. Keep up to 16 MiB of freed memory for reuse, and serve blocks
// up to 2 MiB from the heap, once, before the first archive is written.
void KeepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       mallopt(M_MMAP_THRESHOLD, 2 << 20);
                       mallopt(M_TRIM_THRESHOLD, 16 << 20);
                   });
#endif
}

// The read-ahead block shared by the file sources of this thread: libzip
// reads one entry's source at a time, in small pieces, and one block reused
// for every entry spares a buffer per entry and most of the read calls.
std::vector<char>& ReadAheadBlock()
{
    thread_local std::vector<char> block(size_t(256) << 10);
    return block;
}

// The data of one file for libzip, read when the archive is written. The file
// was opened and checked when it was added; it is opened again and read only
// while it is still the file checked, as it was checked (CCheckedFile: a log
// may grow), from before its first byte to after its last: otherwise the
// archive is not written.
class CCheckedFileSource
{
public:
    CCheckedFileSource(std::string path, bool noLinks, bool outside, bool growing, const struct stat& checked)
        : m_path(std::move(path)), m_noLinks(noLinks), m_outside(outside), m_checked(checked),
          m_check(growing ? CCheckedFile::GrowingLog(checked) : CCheckedFile(checked))
    {
        zip_error_init(&m_error);
    }
    ~CCheckedFileSource() { zip_error_fini(&m_error); }
    CCheckedFileSource(const CCheckedFileSource&) = delete;
    CCheckedFileSource& operator=(const CCheckedFileSource&) = delete;

    // Creates the libzip source; it owns this object from then on.
    static zip_source_t* Create(zip_t* archive, std::unique_ptr<CCheckedFileSource> file)
    {
        zip_source_t* source = zip_source_function(archive, &CCheckedFileSource::Callback, file.get());
        if (source)
            file.release();
        return source;
    }

private:
    static zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<CCheckedFileSource*>(user)->Command(data, length, command);
    }

    zip_int64_t Fail(int zipError, int systemError = 0)
    {
        zip_error_set(&m_error, zipError, systemError);
        return -1;
    }

    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command)
        {
        case ZIP_SOURCE_OPEN:
        {
            struct stat st;
            m_fd = m_outside ? OpenOutsideSource(m_path, st)
                             : OpenSourceFile(m_path, m_noLinks, std::string(), st);
            if (!m_fd.IsValid())
                return Fail(ZIP_ER_CHANGED);
            if (!m_check.IsStill(m_fd.Get()))
            {
                m_fd.Reset();
                return Fail(ZIP_ER_CHANGED);
            }
            m_begin = m_end = 0;
            m_left = static_cast<zip_uint64_t>(m_checked.st_size);
            return 0;
        }
        case ZIP_SOURCE_READ:
            return Read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            m_fd.Reset();
            return 0;
        case ZIP_SOURCE_STAT:
        {
            if (length < sizeof(zip_stat_t))
                return Fail(ZIP_ER_INVAL);
            zip_stat_t* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            st->size = static_cast<zip_uint64_t>(m_checked.st_size);
            st->mtime = m_checked.st_mtime;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_GET_FILE_ATTRIBUTES:
        {
            if (length < sizeof(zip_file_attributes_t))
                return Fail(ZIP_ER_INVAL);
            zip_file_attributes_t* attributes = static_cast<zip_file_attributes_t*>(data);
            attributes->valid |=
                ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
            attributes->host_system = ZIP_OPSYS_UNIX;
            attributes->external_file_attributes = (static_cast<zip_uint32_t>(m_checked.st_mode) << 16) |
                                                   ((m_checked.st_mode & S_IWUSR) ? 0 : 1);
            return sizeof(zip_file_attributes_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        case ZIP_SOURCE_FREE:
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
        default:
            return Fail(ZIP_ER_OPNOTSUPP);
        }
    }

    zip_int64_t Read(char* out, zip_uint64_t length)
    {
        std::vector<char>& block = ReadAheadBlock();
        zip_uint64_t done = 0;
        while (done < length)
        {
            if (m_begin == m_end)
            {
                // No further than the size checked: what grows afterwards
                // is not this entry's.
                const size_t want = static_cast<size_t>(std::min<zip_uint64_t>(block.size(), m_left));
                // Every byte read: the entry holds them only when the file
                // is still as it was checked.
                if (want == 0)
                    return m_check.IsStill(m_fd.Get()) ? static_cast<zip_int64_t>(done)
                                                       : Fail(ZIP_ER_CHANGED);
                ssize_t n;
                do
                    n = ::read(m_fd.Get(), block.data(), want);
                while (n < 0 && errno == EINTR);
                if (n < 0)
                    return Fail(ZIP_ER_READ, errno);
                if (n == 0)
                    return Fail(ZIP_ER_CHANGED); // the file shrank
                m_begin = 0;
                m_end = static_cast<size_t>(n);
                m_left -= static_cast<zip_uint64_t>(n);
                if (m_left == 0 && !m_check.IsStill(m_fd.Get()))
                    return Fail(ZIP_ER_CHANGED);
            }
            const size_t n = static_cast<size_t>(std::min<zip_uint64_t>(length - done, m_end - m_begin));
            memcpy(out + done, block.data() + m_begin, n);
            m_begin += n;
            done += n;
        }
        return static_cast<zip_int64_t>(done);
    }

    std::string m_path;
    bool m_noLinks;
    bool m_outside;
    struct stat m_checked;
    CCheckedFile m_check;
    CUniqueFd m_fd;
    zip_uint64_t m_left = 0; // bytes still to read, of the size checked
    size_t m_begin = 0;      // unread bytes of the read-ahead block
    size_t m_end = 0;
    zip_error_t m_error;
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
    if (mode != zipOpenReadOnly)
        KeepFreedMemoryForReuse();
    int code = 0;
    zip_t* archive = nullptr;
    if (mode == zipOpenReadOnly)
    {
        // An archive read is a file from outside: through the one opener
        // (link rule, read rule, a regular file only, never a wait).
        OutsideFileError why = OutsideFileError::None;
        COutsideFile file = COutsideFile::Open(path, &why);
        if (!file.IsOpen())
            throw CZipException(CZipException::noArchive,
                                "cannot open " + path + ": " + OutsideFileErrorText(why));
        archive = zip_fdopen(file.Fd(), 0, &code);
        if (archive)
            file.Release(); // the archive closes it
    }
    else
        archive = zip_open(path.c_str(), flags, &code);
    if (!archive)
    {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw CZipException(CauseOfZipError(code), "cannot open " + path + ": " + text);
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > static_cast<zip_int64_t>(maxEntries))
    {
        zip_discard(archive);
        throw CZipException(CZipException::tooManyEntries,
                            path + " holds " + std::to_string(count) + " entries, more than the " +
                                std::to_string(maxEntries) + " this program can address");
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
    if (info.m_outside ? !OpenOutsideSource(info.m_sourcePath, st).IsValid()
                       : (info.m_noLinks ? ::lstat(info.m_sourcePath.c_str(), &st)
                                         : ::stat(info.m_sourcePath.c_str(), &st)) != 0)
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

    // Open and check the file now (an unreadable file is refused here, not
    // when the archive is written); Close reads it only if it is still the
    // file checked here.
    struct stat checked = st;
    if (!info.m_outside &&
        !OpenSourceFile(info.m_sourcePath, info.m_noLinks, info.m_within, checked).IsValid())
        return false;
    zip_source_t* source = CCheckedFileSource::Create(
        m_zip, std::make_unique<CCheckedFileSource>(info.m_sourcePath, info.m_noLinks, info.m_outside,
                                                    info.m_growing, checked));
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

uint64_t CZipArchive::GetDeclaredSize(unsigned index) const
{
    RequireOpen();
    zip_stat_t st;
    if (index >= maxEntries || zip_stat_index(m_zip, index, 0, &st) != 0)
        throw CZipException(CZipException::badIndex, "no entry " + std::to_string(index));
    // Without a size (the directory always gives one) nothing bounds it.
    return (st.valid & ZIP_STAT_SIZE) ? st.size : UINT64_MAX;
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
        zip_stat_t st;
        if (zip_stat_index(m_zip, index, 0, &st) != 0)
            RaiseArchiveError("no entry " + std::to_string(index));
        const zip_uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : UINT64_MAX;
        CEntryReader reader(m_zip, index);
        std::vector<char> buffer(bufferSize ? bufferSize : defaultBufferSize);
        zip_uint64_t total = 0;
        for (;;)
        {
            // Ask for at most one byte more than the entry declares: an entry
            // that inflates past its size is stopped there.
            const size_t want =
                static_cast<size_t>(std::min<zip_uint64_t>(buffer.size(), declared - total + 1));
            const zip_int64_t n = reader.Read(buffer.data(), want);
            if (n < 0)
                throw CZipException(CauseOfZipError(reader.ErrorCode()),
                                    "cannot read entry " + name + ": " + reader.ErrorText());
            if (n == 0)
                break;
            total += static_cast<zip_uint64_t>(n);
            if (total > declared)
                throw CZipException(CZipException::pastDeclaredSize,
                                    "entry " + name + " holds more data than the " +
                                        std::to_string(declared) + " bytes it declares");
            if (!WriteAll(out.Get(), buffer.data(), static_cast<size_t>(n)))
                throw CZipException(CZipException::ioError, "cannot write " + name + SystemText(errno));
        }
        if (st.valid & ZIP_STAT_MTIME)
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
        // At most one byte more than declared (see the extraction to disk).
        size_t want = buffer.size();
        if (st.valid & ZIP_STAT_SIZE)
            want = static_cast<size_t>(std::min<zip_uint64_t>(want, st.size - total + 1));
        const zip_int64_t n = reader.Read(buffer.data(), want);
        if (n < 0)
        {
            if (CauseOfZipError(reader.ErrorCode()) == CZipException::damagedEntry)
                throw CZipException(CZipException::damagedEntry, "damaged entry: " + reader.ErrorText());
            complete = false;
            break;
        }
        if (n == 0)
            break;
        if ((st.valid & ZIP_STAT_SIZE) && static_cast<zip_uint64_t>(n) > st.size - total)
            throw CZipException(CZipException::pastDeclaredSize, "entry holds more data than it declares");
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
