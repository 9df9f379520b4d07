#include "platform/files/CheckedFile.h"

#include <cerrno>
#include <unistd.h>

namespace
{
bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
} // namespace

CCheckedFile::CCheckedFile(const struct stat& st)
    : m_valid(S_ISREG(st.st_mode) && st.st_size >= 0), m_device(st.st_dev), m_inode(st.st_ino),
      m_size(st.st_size), m_modified(st.st_mtim), m_changed(st.st_ctim)
{
}

CCheckedFile CCheckedFile::GrowingLog(const struct stat& st)
{
    CCheckedFile checked(st);
    checked.m_growing = true;
    return checked;
}

bool CCheckedFile::IsStill(int fd) const
{
    struct stat st;
    if (!m_valid || fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != m_device ||
        st.st_ino != m_inode)
        return false;
    // A log grows while it is copied; its first bytes stay what they were.
    if (m_growing)
        return st.st_size >= m_size;
    // The change time catches a rewrite whose modification time was set
    // back; nobody but the kernel sets it.
    return st.st_size == m_size && sameTime(st.st_mtim, m_modified) && sameTime(st.st_ctim, m_changed);
}

bool ReadCheckedFile(int fd, const CCheckedFile& checked, std::string& out)
{
    out.clear();
    if (!checked.IsStill(fd))
        return false;
    out.resize(static_cast<size_t>(checked.Size()));
    size_t done = 0;
    while (done < out.size())
    {
        const ssize_t n = pread(fd, &out[done], out.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (done != out.size() || !checked.IsStill(fd))
    {
        out.clear();
        return false;
    }
    return true;
}
