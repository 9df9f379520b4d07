// Internal to the files library's Win32-style file API: the handle-record
// helpers, deadlines and the descriptor copy its parts share. Included only
// by FileApi.cpp and its parts (FilePathText.cpp, FileSystem.cpp,
// FileTempNames.cpp, FileHandles.cpp, FileTimeUser.cpp).
#pragma once

#include "platform/files/FileApi.h"
#include "platform/files/FileApiInternal.h"
#include "platform/core/UniChar.h"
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

namespace filesparts
{
const int kMaxPath = 260;

// Locks a handle record for the lifetime of the object.
class RecordLock
{
public:
    // Locks the record's recordLock, so the record must already hold an initialised mutex
    // (newRecord does this for records made here); the unlock comes in the destructor, even on
    // early return.
    explicit RecordLock(HANDLE h) : m_h(h) { pthread_mutex_lock(&m_h->recordLock); }
    ~RecordLock() { pthread_mutex_unlock(&m_h->recordLock); }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    HANDLE m_h;
};

inline bool isUsable(HANDLE h)
{
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// -1 for any record that is not a file, or a file record with no descriptor cell, so callers can
// test the result like an unopened descriptor.
inline int fileDescriptorOf(HANDLE h)
{
    return (h->handleKind == VeltraHandleFile && h->fileDescriptor) ? *h->fileDescriptor : -1;
}

inline HANDLE newRecord(uint32_t kind)
{
    // Every descriptor starts at -1 and the mutex is initialised here; such a record is released
    // through freeRecord, which destroys the mutex before deleting.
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

inline void freeRecord(HANDLE h)
{
    pthread_mutex_destroy(&h->recordLock);
    delete h;
}

inline std::string pathU8(const wchar_t* path)
{
    // A null path gives "", the same result WideToUtf8 gives for text no name on disk can have.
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
        // Example: start at 5.900 s and now at 6.100 s gives 1 * 1000 + (-800000000 / 1000000) =
        // 1000 - 800 = 200 ms elapsed.
        long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
        long long left = static_cast<long long>(total) - elapsed;
        if (left <= 0)
            return 0;
        // poll takes an int, while a DWORD wait can exceed INT_MAX milliseconds, so a longer wait
        // is done in INT_MAX slices.
        return left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    bool infinite;
    timespec start;
    DWORD total;
};

// Waits until fd is readable. 0 readable, WAIT_TIMEOUT, WAIT_FAILED.
inline DWORD pollReadable(int fd, const WaitDeadline& deadline)
{
    for (;;)
    {
        int left = deadline.remaining();
        pollfd p{fd, POLLIN, 0};
        // left is -1 for INFINITE, which makes poll wait with no timeout.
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

inline void drainPipe(int fd)
{
    char buf[64];
    // Returns once read yields 0 or an error; this needs a non-blocking descriptor, or an emptied
    // pipe would block here.
    while (read(fd, buf, sizeof buf) > 0)
    {
    }
}

// Copies size bytes between descriptors: in-kernel copies first, then a
// plain read/write loop where the kernel cannot do it.
inline bool copyData(int in, int out, off_t size)
{
    off_t done = 0;
    bool kernelCopy = true;
    while (kernelCopy && done < size)
    {
        // Each call asks for at most 1 GiB (1 << 30).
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
        // Falls back to the next method only when nothing has been copied yet; an error after
        // partial progress fails the whole copy.
        if (done == 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP))
            kernelCopy = false;
        else
            return false;
    }
    bool useSendfile = true;
    while (useSendfile && done < size)
    {
        // Passing an offset makes sendfile read in at done without moving in's file offset.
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
    // The buffer is allocated only when bytes remain after the kernel copies.
    std::vector<char> buf(done < size ? 256 * 1024 : 0);
    while (done < size)
    {
        // Reads at done with pread; a return of 0 means the source ended before size bytes, which
        // fails the copy.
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
} // namespace filesparts
