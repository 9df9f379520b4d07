/*
 * Opens files that come from outside the program as regular files only, and reads them within a
 * size bound. Open reaches the parent folder through OpenParentWalkingLinks, looks at the last
 * name with fstatat without following it, opens it with O_NOFOLLOW, checks the opened descriptor
 * again and then applies RootMayRead. If the name is swapped for a link between these steps, the
 * walk starts over, up to kMaxWalks times. COutsideFile owns the descriptor, can only be moved,
 * and keeps the stat of the file as opened, which ReadBounded uses to size its first read;
 * ReadOutsideFile chains Open and ReadBounded.
 */
#include "platform/files/OutsideFile.h"

#include "platform/core/TerminalText.h"
#include "platform/files/HeldFolder.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// The count starts at 0, so the name is walked at most 41 times before Link is reported.
constexpr int kMaxWalks = 40; // a name swapped for a link this often is given up

// ENOTDIR, where a name on the way is not a folder, counts as Missing.
OutsideFileError fromErrno(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
        return OutsideFileError::Missing;
    case ELOOP:
        return OutsideFileError::Link;
    case ENXIO:
    case EISDIR:
        return OutsideFileError::NotRegular;
    default:
        return OutsideFileError::Unreadable;
    }
}

} // namespace

// Unreadable, and any value not listed, falls to the shared sentence after the switch.
const char* OutsideFileErrorText(OutsideFileError error)
{
    switch (error)
    {
    case OutsideFileError::None:
        return "";
    case OutsideFileError::Missing:
        return "it does not exist";
    case OutsideFileError::NotRegular:
        return "it is not a regular file";
    case OutsideFileError::Link:
        return "it is reached through a link that is not followed";
    case OutsideFileError::NotReadableByUser:
        return "it lies where another user can change it, and that user could not read it";
    case OutsideFileError::Unreadable:
        break;
    }
    return "it cannot be read";
}

COutsideFile::~COutsideFile()
{
    Close();
}

// The moved-from object keeps -1, so its destructor closes nothing.
COutsideFile::COutsideFile(COutsideFile&& other) noexcept : m_fd(other.m_fd), m_status(other.m_status)
{
    other.m_fd = -1;
}

COutsideFile& COutsideFile::operator=(COutsideFile&& other) noexcept
{
    // Without this check, Close would shut the descriptor the object is meant to keep.
    if (this != &other)
    {
        Close();
        m_fd = other.m_fd;
        m_status = other.m_status;
        other.m_fd = -1;
    }
    return *this;
}

// The status stays as it was; the object then reports itself as not open.
int COutsideFile::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void COutsideFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

COutsideFile COutsideFile::Open(const std::string& path, OutsideFileError* error, std::string* message,
                                OutsideLinks links)
{
    // The reason is written only when the caller passed somewhere to put it.
    OutsideFileError ignored;
    OutsideFileError& why = error ? *error : ignored;
    const auto refuse = [&](OutsideFileError reason, const std::string& text)
    {
        why = reason;
        if (message)
            *message = TerminalSafeText(text);
        return COutsideFile();
    };
    const auto refuseFor = [&](OutsideFileError reason)
    { return refuse(reason, "cannot read " + path + ": " + OutsideFileErrorText(reason)); };
    if (path.empty())
        return refuseFor(OutsideFileError::Missing);
    for (int tries = 0;; ++tries)
    {
        // The folders on the way and a link at the last name are walked by
        // the held folder's link rule.
        std::string name;
        std::string refusal;
        FolderChangers way;
        // The walk hands back a folder descriptor that this loop owns, and every path out of the
        // loop closes it; way collects the folder information that RootMayRead needs later.
        const int dir = OpenParentWalkingLinks(path, name, links == OutsideLinks::ByRule, &refusal, &way);
        if (dir < 0)
        {
            const OutsideFileError reason = fromErrno(errno);
            return refuse(reason, refusal.empty()
                                      ? "cannot read " + path + ": " + OutsideFileErrorText(reason)
                                      : refusal);
        }
        // The name's own inode is looked at before anything is opened: a
        // device is never opened at all.
        struct stat st;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            const int e = errno;
            ::close(dir);
            return refuseFor(fromErrno(e));
        }
        if (S_ISLNK(st.st_mode))
        {
            ::close(dir);
            // Under ByRule the walk has already followed a link at the last name, so a link seen
            // here means the name changed after the walk.
            if (links == OutsideLinks::Never)
                return refuse(OutsideFileError::Link, "refused: " + path + " is a link");
            // Swapped for a link since it was walked: walked again.
            if (tries < kMaxWalks)
                continue;
            return refuseFor(OutsideFileError::Link);
        }
        if (!S_ISREG(st.st_mode))
        {
            ::close(dir);
            return refuseFor(OutsideFileError::NotRegular);
        }
        // O_NONBLOCK keeps a name swapped for a FIFO since fstatat from blocking the open, and
        // O_NOFOLLOW makes a swapped-in link fail with ELOOP.
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        // errno is saved at once because the close below can change it.
        const int e = errno;
        if (fd < 0)
        {
            ::close(dir);
            // Swapped for a link since it was looked at: walked again.
            if (e == ELOOP && tries < kMaxWalks)
                continue;
            return refuseFor(fromErrno(e));
        }
        // From here the object owns fd, so every early return closes it through the destructor.
        COutsideFile file(fd, st);
        // The name could have been replaced between fstatat and openat, so the opened inode is
        // checked again and its stat replaces the earlier one.
        if (::fstat(fd, &file.m_status) != 0 || !S_ISREG(file.m_status.st_mode))
        {
            ::close(dir);
            return refuseFor(OutsideFileError::NotRegular);
        }
        // The read rule, on the file as opened (whatever the name held
        // before): root reads for a user only what that user could read.
        const bool may = RootMayRead(way, dir, fd);
        ::close(dir);
        if (!may)
            return refuseFor(OutsideFileError::NotReadableByUser);
        // If blocking mode cannot be restored, the read is refused and the destructor closes fd.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return refuseFor(OutsideFileError::Unreadable);
        why = OutsideFileError::None;
        return file;
    }
}

// pread leaves the shared file offset alone, which lets the method stay const; a failure after a
// partial read still returns -1 and the bytes read so far are lost.
ssize_t COutsideFile::ReadAt(off_t offset, char* buffer, size_t count) const
{
    size_t got = 0;
    while (got < count)
    {
        const ssize_t n = ::pread(m_fd, buffer + got, count - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool COutsideFile::ReadBounded(size_t maxBytes, std::string& out, bool* cut, off_t offset) const
{
    out.clear();
    if (cut)
        *cut = false;
    // One byte past the bound tells whether there is more.
    const size_t wanted = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
    // Sized by the file as opened, grown only as bytes arrive.
    const off_t known = m_status.st_size > offset ? m_status.st_size - offset : 0;
    // Traced: maxBytes 10 and a 25-byte file give wanted 11 and chunk 11; 11 bytes arrive, the
    // result is cut to 10 and *cut becomes true. With maxBytes 1 MiB and a 100-byte file, chunk
    // rises to 4096, 100 bytes arrive, and the short read ends the loop with nothing cut.
    size_t chunk = static_cast<size_t>(known) + 1 < wanted ? static_cast<size_t>(known) + 1 : wanted;
    if (chunk < 4096)
        chunk = wanted < 4096 ? wanted : 4096;
    while (out.size() < wanted)
    {
        const size_t room = std::min(chunk, wanted - out.size());
        const size_t before = out.size();
        out.resize(before + room);
        const ssize_t n = ReadAt(offset + static_cast<off_t>(before), &out[before], room);
        if (n < 0)
        {
            out.clear();
            return false;
        }
        out.resize(before + static_cast<size_t>(n));
        if (static_cast<size_t>(n) < room)
            break;
        // A file that grew after it was opened is read in doubling chunks, each at most 64 MiB.
        chunk = std::min<size_t>(chunk * 2, size_t(64) << 20);
    }
    if (out.size() > maxBytes)
    {
        out.resize(maxBytes);
        if (cut)
            *cut = true;
    }
    return true;
}

OutsideFileError ReadOutsideFile(const std::string& path, size_t maxBytes, std::string& out, bool* cut,
                                 std::string* message)
{
    out.clear();
    if (cut)
        *cut = false;
    OutsideFileError error = OutsideFileError::None;
    // The links rule is the default, ByRule.
    const COutsideFile file = COutsideFile::Open(path, &error, message);
    if (!file.IsOpen())
        return error;
    if (!file.ReadBounded(maxBytes, out, cut))
    {
        if (message)
            *message = TerminalSafeText("cannot read " + path + ": " +
                                        OutsideFileErrorText(OutsideFileError::Unreadable));
        return OutsideFileError::Unreadable;
    }
    return OutsideFileError::None;
}
