// The system calls a serial line is driven with, behind one interface so
// that tests can put a line with modem lines of its own in front of a pty.
#pragma once

#include <sys/types.h>
#include <termios.h>

class ISerialLineOps
{
public:
    virtual ~ISerialLineOps() = default;
    // Each returns what the system call returns and leaves errno as it does.
    virtual int Open(const char* path, int flags);
    virtual int Close(int fd);
    virtual int GetAttr(int fd, termios* attributes);
    virtual int SetAttr(int fd, int action, const termios* attributes);
    // TIOCMBIS, TIOCMBIC (bits in) and TIOCMGET (bits out).
    virtual int ModemLines(int fd, unsigned long request, int* bits);
    virtual int Flow(int fd, int action);
    virtual int Flush(int fd, int queue);
    virtual ssize_t Read(int fd, void* buffer, size_t length);
    virtual ssize_t Write(int fd, const void* buffer, size_t length);
};

// The plain system calls.
ISerialLineOps& SystemSerialLineOps();
