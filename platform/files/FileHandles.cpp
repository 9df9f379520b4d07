/*
 * Puts a Windows-style handle API on top of POSIX descriptors, with each handle being a record
 * made by newRecord and guarded by RecordLock. File handles own an open descriptor stored in a
 * heap int. Event, counting and pipe-wait handles use a pipe, and unread bytes in it mean the
 * object is signalled. CreateFile and CreateEvent build records, ReadFile, WriteFile and the wait
 * calls use them, and CloseHandle closes the descriptors and frees the record, after which the
 * handle must not be used again.
 */
#include "platform/files/FileApiParts.h"
#include "platform/files/OutsideFile.h"

using namespace filesparts;
using namespace filesdetail;

// ---------------------------------------------------------------------------
// File handles

HANDLE CreateFile(const wchar_t* path, DWORD access, DWORD, void*, DWORD disposition, DWORD flags, HANDLE)
{
    // A null path fails before any flags are worked out or any record is made.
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
    // Disposition only adds create, exclusive-create or truncate bits to the access mode picked
    // above; any other value adds nothing, so the file must already exist.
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
    int fd;
    // Only a pure read with no create or truncate bit goes through COutsideFile; every other mode
    // reaches open directly.
    if ((oflags & O_ACCMODE) == O_RDONLY && !(oflags & (O_CREAT | O_TRUNC)))
        // A handle that only reads reads a file from outside: through the one opener.
        fd = COutsideFile::Open(pathU8(path)).Release();
    else
        // The creation mode goes to open, so the umask applies to new files.
        fd = open(pathU8(path).c_str(), oflags | O_CLOEXEC, mode);
    if (fd < 0)
        return INVALID_HANDLE_VALUE;
    HANDLE h = newRecord(VeltraHandleFile);
    // The descriptor lives in a heap int that CloseHandle deletes and sets to null.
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
    // A zero count with a null buffer is allowed: it returns TRUE with nothing moved.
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
        // Each step asks only for what is left; for example, with count 100 and a first step
        // moving 60, the next call gets buffer+60 and 40.
        ssize_t n = step(fd, buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        // EINTR is retried. A read returning 0 (end of file) stops with success and a short
        // *moved, while a write returning 0 counts as failure.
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
    // The whole record is locked while its descriptors close, so no transfer can be using them at
    // the same time.
    if (!isUsable(h))
        return FALSE;
    bool ok = true;
    {
        RecordLock lock(h);
        if (h->handleKind == VeltraHandleFile)
        {
            // File records close their one descriptor and report that result; other kinds close
            // both pipe ends and ignore errors, so only a file close can make the result FALSE.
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
    // The record is freed even when close failed.
    freeRecord(h);
    return ok ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Events and waiting

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const wchar_t*)
{
    int fds[2];
    // The non-blocking pipe lets SetEvent return on a full pipe and lets waiters read without
    // blocking.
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
    // Removing every byte leaves poll with nothing readable, so waits block until the next set.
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
            // A manual-reset event is left unread, so it stays set for every waiter until
            // ResetEvent.
            if (h->manualReset)
                return WAIT_OBJECT_0;
            RecordLock lock(h);
            char c;
            // An auto-reset wait takes one byte under the lock; on an empty non-blocking pipe the
            // read fails, which means a rival waiter won.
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
                // Units and pipe bytes are kept in step, one byte per unit, and both drop together
                // under the lock.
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
            // When poll reports readable at the deadline, the units are checked once more before
            // the wait gives up with a timeout.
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
        // A file handle is always signalled.
        return WAIT_OBJECT_0;
    default:
        return WAIT_FAILED;
    }
}
