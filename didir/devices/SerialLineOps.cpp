/*
 * Holds the plain system-call versions of the serial line operations. Each method passes its
 * arguments straight through, and the shared instance comes from a function-local static.
 */
#include "didir/devices/SerialLineOps.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int ISerialLineOps::Open(const char* path, int flags)
{
    // Close-on-exec is always added, so the descriptor is not inherited by a process started
    // through exec.
    return ::open(path, flags | O_CLOEXEC);
}

int ISerialLineOps::Close(int fd)
{
    return ::close(fd);
}

int ISerialLineOps::GetAttr(int fd, termios* attributes)
{
    return ::tcgetattr(fd, attributes);
}

int ISerialLineOps::SetAttr(int fd, int action, const termios* attributes)
{
    return ::tcsetattr(fd, action, attributes);
}

int ISerialLineOps::ModemLines(int fd, unsigned long request, int* bits)
{
    return ::ioctl(fd, request, bits);
}

int ISerialLineOps::Flow(int fd, int action)
{
    return ::tcflow(fd, action);
}

int ISerialLineOps::Flush(int fd, int queue)
{
    return ::tcflush(fd, queue);
}

ssize_t ISerialLineOps::Read(int fd, void* buffer, size_t length)
{
    return ::read(fd, buffer, length);
}

ssize_t ISerialLineOps::Write(int fd, const void* buffer, size_t length)
{
    return ::write(fd, buffer, length);
}

ISerialLineOps& SystemSerialLineOps()
{
    // A function-local static is built on first use, and the language guarantees that this
    // initialisation is thread-safe.
    static ISerialLineOps ops;
    return ops;
}
