/*
 * Sends the device layer's HID node calls through one replaceable interface. The default methods
 * call the system directly, with close-on-exec always added to the open flags. HidDevice() returns
 * the installed replacement, or a static system instance when none is installed.
 */
#include "didir/devices/HidDevice.h"

#include <atomic>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int IHidDevice::Open(const char* path, int flags)
{
    return ::open(path, flags | O_CLOEXEC);
}

int IHidDevice::Close(int fd)
{
    return ::close(fd);
}

int IHidDevice::Ioctl(int fd, unsigned long request, void* arg)
{
    return ::ioctl(fd, request, arg);
}

ssize_t IHidDevice::Read(int fd, void* buffer, size_t length)
{
    return ::read(fd, buffer, length);
}

namespace
{
IHidDevice g_system;
std::atomic<IHidDevice*> g_device{nullptr};
} // namespace

IHidDevice& HidDevice()
{
    // The acquire load pairs with the release store in SetHidDevice, so a device installed on one
    // thread is seen fully built on another.
    IHidDevice* device = g_device.load(std::memory_order_acquire);
    return device ? *device : g_system;
}

void SetHidDevice(IHidDevice* device)
{
    g_device.store(device, std::memory_order_release);
}
