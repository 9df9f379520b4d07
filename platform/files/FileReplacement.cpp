/*
 * Replaces a file's contents so that a reader of the name sees either the whole old file or the
 * whole new one. The new bytes go into a uniquely named temp file in the same held folder, are
 * synced, and are then renamed over the name. The replaced file lends its permission bits, and its
 * group where allowed, only when it is a single-link regular file we own. The entry points differ
 * only in how the temp file is filled: from a byte buffer, from a caller's callback, or by copying
 * a checked source descriptor. One of them skips the write when the file already holds the bytes,
 * and temp files left by processes that are gone can be swept from a folder.
 */
#include "platform/files/FileReplacement.h"

#include "platform/files/FolderListing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <vector>

bool WriteAllBytes(int fd, const void* bytes, size_t size)
{
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    // Loops over short writes and retries after EINTR. Any other error returns false, possibly
    // after part of the data was written.
    while (size > 0)
    {
        ssize_t n = write(fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool CopyWholeFile(int in, int out, const CCheckedFile& checked)
{
    if (!checked.IsStill(in))
        return false;
    // Copies exactly the size recorded by the check; bytes appended to the source later are not
    // taken.
    const off_t size = checked.Size();
    off_t offset = 0;
    while (offset < size)
    {
        const ssize_t n = copy_file_range(in, &offset, out, nullptr, static_cast<size_t>(size - offset), 0);
        if (n > 0)
            continue;
        if (n == 0)
            return false; // the file shrank
        if (errno == EINTR)
            continue;
        // Falls back to reading and writing only when the kernel or file system refuses before
        // anything was copied. An error partway through fails the whole copy.
        if (offset == 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP))
            break;
        return false;
    }
    unsigned char buffer[64 * 1024];
    while (offset < size)
    {
        const ssize_t n =
            pread(in, buffer, static_cast<size_t>(std::min<off_t>(sizeof buffer, size - offset)), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !WriteAllBytes(out, buffer, static_cast<size_t>(n)))
            return false;
        offset += n;
    }
    // Still the file as checked once every byte is read: a file changed
    // while it was copied is not placed.
    return checked.IsStill(in);
}

bool FileHoldsExactly(int fd, const void* data, size_t size)
{
    struct stat st;
    // A file with another owner or group, or with a second link, never counts as the same, so it
    // is rewritten even when its bytes are equal. An empty buffer matches any empty file that
    // passes these checks.
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() &&
                st.st_gid == getegid() && static_cast<unsigned long long>(st.st_size) == size;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    unsigned char buffer[64 * 1024];
    for (size_t offset = 0; same && offset < size;)
    {
        const ssize_t n =
            pread(fd, buffer, std::min(sizeof buffer, size - offset), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        same = n > 0 && memcmp(buffer, bytes + offset, static_cast<size_t>(n)) == 0;
        offset += n > 0 ? static_cast<size_t>(n) : 0;
    }
    return same;
}

bool TakeReplacedFileMode(int fd, const struct stat* old, mode_t fallback)
{
    // A file with a second name or another owner lends nothing: a hard
    // link to someone else's set-user-ID program must not make the new
    // contents one.
    if (old && S_ISREG(old->st_mode) && old->st_nlink == 1 && old->st_uid == geteuid())
    {
        if (old->st_gid != getegid() && fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0)
        {
            // Not a group of ours: the file keeps our group.
        }
        // Only the 0777 bits are taken, so set-user-ID, set-group-ID and sticky bits never carry
        // over.
        return fchmod(fd, old->st_mode & 0777) == 0;
    }
    if (fallback != static_cast<mode_t>(-1))
        return fchmod(fd, fallback & 0777) == 0;
    return true;
}

bool ReplaceFileAt(int dir, const std::string& name, const std::function<bool(int fd)>& fill)
{
    if (dir < 0 || name.empty() || !fill)
        return false;
    struct stat old;
    // Links are not followed, so an existing symlink, folder or device under the name refuses the
    // replacement.
    const bool existed = fstatat(dir, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return false;

    static std::atomic<unsigned> counter{0};
    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        // Names look like "report.txt.tmp4242_7". O_EXCL with O_NOFOLLOW never reuses an existing
        // file or link, and up to 100 taken names are skipped before giving up.
        tempName = name + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        fd = openat(dir, tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = fill(fd);
    if (ok)
        ok = TakeReplacedFileMode(fd, existed ? &old : nullptr);
    // fsync runs before the rename so the renamed name does not point at unsynced contents; the
    // old file stays in place until the rename succeeds.
    if (ok)
        ok = fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok)
        ok = renameat(dir, tempName.c_str(), dir, name.c_str()) == 0;
    // On any failure the temp file is removed and the old file is left untouched.
    if (!ok)
        unlinkat(dir, tempName.c_str(), 0);
    return ok;
}

void RemoveStaleReplacementFilesAt(int dir)
{
    std::vector<std::string> stale;
    for (const std::string& name : ListFolderAt(dir))
    {
        // "<name>.tmp<pid>_<n>": the last ".tmp" followed by digits, "_",
        // digits and nothing else.
        const std::string::size_type at = name.rfind(".tmp");
        if (at == std::string::npos || at == 0)
            continue;
        const std::string tail = name.substr(at + 4);
        const std::string::size_type underscore = tail.find('_');
        // The pid part must be 1 to 9 digits, so stol cannot overflow. "a.tmp4242_7" gives pid
        // 4242, while "a.tmp_7" and "a.tmp42_7x" are skipped.
        if (underscore == std::string::npos || underscore == 0 || underscore + 1 == tail.size() ||
            tail.find_first_not_of("0123456789_") != std::string::npos ||
            tail.find('_', underscore + 1) != std::string::npos || underscore > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(tail.substr(0, underscore)));
        // kill with signal 0 only probes. A file is stale only when no process has that pid
        // (ESRCH); a live process, or one that cannot be probed, keeps its file.
        if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            stale.push_back(name);
    }
    for (const std::string& name : stale)
        unlinkat(dir, name.c_str(), 0);
}

namespace
{
bool replaceBelow(const CHeldFolder& folder, const std::string& relative,
                  const std::function<bool(int fd)>& fill)
{
    std::string name;
    // HoldParent splits relative into its held parent folder and the last name; a null parent
    // makes the call fail.
    const std::shared_ptr<CHeldFolder> parent = folder.HoldParent(relative, name);
    return parent && ReplaceFileAt(parent->Fd(), name, fill);
}
} // namespace

bool ReplaceFileContents(const CHeldFolder& folder, const std::string& relative, const void* data,
                         size_t size)
{
    return replaceBelow(folder, relative, [&](int fd) { return WriteAllBytes(fd, data, size); });
}

bool ReplaceFileContentsUnlessSame(const CHeldFolder& folder, const std::string& relative, const void* data,
                                   size_t size)
{
    struct stat st;
    // Only the name itself counts as the same file, never a link's target.
    const int fd = folder.Stat(relative, st) && S_ISREG(st.st_mode)
                       ? folder.OpenFile(relative, O_RDONLY | O_NONBLOCK | O_NOCTTY)
                       : -1;
    // When the contents are equal, true is returned with no write, so the file keeps its inode and
    // times. Otherwise, or when the file cannot be opened, it is replaced.
    if (fd >= 0)
    {
        const bool same = FileHoldsExactly(fd, data, size);
        close(fd);
        if (same)
            return true;
    }
    return ReplaceFileContents(folder, relative, data, size);
}

bool ReplaceFileContentsWith(const CHeldFolder& folder, const std::string& relative,
                             const std::function<bool(int fd)>& fill)
{
    return fill && replaceBelow(folder, relative, fill);
}

bool ReplaceFileContentsFromFile(const CHeldFolder& folder, const std::string& relative, int source,
                                 const CCheckedFile& checked)
{
    // Refused without a source descriptor or a valid check. A source that changes during the copy
    // leaves the old file in place.
    return source >= 0 && checked.IsValid() &&
           replaceBelow(folder, relative, [&](int fd) { return CopyWholeFile(source, fd, checked); });
}

void RemoveStaleReplacementFiles(const CHeldFolder& folder, const std::string& relative)
{
    // Sweeps only the folder at relative itself, not any folders below it.
    if (const std::shared_ptr<CHeldFolder> below = folder.HoldBelow(relative))
        RemoveStaleReplacementFilesAt(below->Fd());
}
