// The hiddev calls of the device layer, behind one interface so that tests
// can stand in for a HID device node.
#pragma once

#include <sys/types.h>

class IHidDevice
{
public:
    virtual ~IHidDevice() = default;
    // Each returns what the system call returns and leaves errno as it does.
    virtual int Open(const char* path, int flags);
    virtual int Close(int fd);
    // `arg` is the request's argument (a pointer, or an index cast to one).
    virtual int Ioctl(int fd, unsigned long request, void* arg);
    virtual ssize_t Read(int fd, void* buffer, size_t length);
};

// The device in force: the system calls unless replaced.
IHidDevice& HidDevice();
// Replaces it (null: back to the system calls). Not owned.
void SetHidDevice(IHidDevice* device);
