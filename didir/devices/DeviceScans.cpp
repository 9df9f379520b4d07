/*
 * Low-level lookups of the device layer: matching node names in directories, walking the USB
 * backend's device list after a rescan, filtering a Bluetooth inquiry by device class, and finding
 * the node that belongs to a USB device. FindNodeOfUsbDevice tries hiddev nodes in /dev/ and
 * /dev/usb/, matched by the bus and device numbers their device information reports, and then
 * ttyUSB nodes, matched through sysfs. Every directory walk goes through NameMatches, so a node
 * name counts only when printing its number back reproduces it exactly.
 */
#include "didir/devices/DeviceScans.h"

#include "didir/devices/BtBackend.h"
#include "didir/devices/DeviceEnvironment.h"
#include "didir/devices/HidDevice.h"
#include "platform/core/TerminalText.h"
#include "platform/files/FolderListing.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace
{

// The entry test of the directory scans: the name is the pattern printed
// with exactly the integer read from it.
bool NameMatches(const char* name, const char* pattern)
{
    // The scan-then-print round trip rejects leading zeros and trailing text, which sscanf alone
    // accepts; negative numbers are refused before printing.
    int n = 0;
    if (std::sscanf(name, pattern, &n) != 1 || n < 0)
        return false;
    char printed[64];
    // A truncated print can never equal a longer name, so over-long names fail the comparison
    // instead of overflowing.
    std::snprintf(printed, sizeof printed, pattern, n);
    return std::strcmp(printed, name) == 0;
}

// Walks the matching entries of a directory until `perNode` says stop.
void WalkNodes(const std::string& directory, const char* pattern, const NodeFunction& perNode)
{
    // Entries come in ListFolder's order; the directory is joined to the name as given, so it must
    // end in a slash.
    for (const std::string& name : ListFolder(directory))
    {
        if (!NameMatches(name.c_str(), pattern))
            continue;
        const std::string path = directory + name;
        if (!perNode(path.c_str()))
            break;
    }
}

// A decimal text made only of digits; false otherwise.
bool ParseDecimal(const char* text, unsigned long* value)
{
    // Rejects signs, spaces and empty text, which strtoul would otherwise accept; errno then
    // catches values too large for unsigned long.
    if (!text || !*text)
        return false;
    for (const char* p = text; *p; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
    }
    errno = 0;
    *value = std::strtoul(text, nullptr, 10);
    return errno == 0;
}

} // namespace

void ScanDeviceNodes(const NodeFunction& perNode, const std::string& directory, const char* pattern)
{
    WalkNodes(directory, pattern, perNode);
}

void EnumerateHidNodes(const NodeFunction& perNode)
{
    // Each directory is a separate walk, so a false from perNode ends only the walk of the current
    // directory.
    ScanDeviceNodes(perNode, DevicePath("/dev/"), "hiddev%d");
    ScanDeviceNodes(perNode, DevicePath("/dev/usb/"), "hiddev%d");
}

void EnumerateSerialNodes(const NodeFunction& perNode)
{
    ScanDeviceNodes(perNode, DevicePath("/dev/"), "ttyS%d");
}

void EnumerateUsbDevices(const UsbDeviceFunction& perDevice)
{
    IUsbBackend& usb = UsbBackend();
    // The change counts are discarded: the rescan only brings Devices() up to date, and
    // perDevice's return value never ends the loop.
    usb.FindBusses();
    usb.FindDevices();
    for (const CUsbDeviceRecord& device : usb.Devices())
        perDevice(device);
}

void EnumerateBluetoothSlates(const BtDeviceFunction& perDevice)
{
    for (const CBtInquiryResponse& response : BtInquiry().Inquire())
    {
        const uint8_t* c = response.deviceClass;
        char deviceClass[16];
        // Class bytes are printed in hex without padding, e.g. 0x80, 0x25, 0x00 prints "80:25:0".
        std::snprintf(deviceClass, sizeof deviceClass, "%x:%x:%x", c[0], c[1], c[2]);
        WriteTerminalLine(TerminalStream::Output, CTerminalLine("found ") << response.address << " class="
                                                                          << std::string(deviceClass));
        // Only this exact three-byte class reaches perDevice; every other response is just
        // printed.
        if (c[0] == 0x80 && c[1] == 0x25 && c[2] == 0x00)
            perDevice(response.address.c_str());
    }
}

bool FindUsbDevice(const char* address, CUsbDeviceRecord* device, int* interfaceNumber)
{
    if (!address || !*address || !device || !interfaceNumber)
        return false;
    // Example: "001:004:0" gives bus "001", device "004" and interface 0; "001:004" has no
    // interface part and also gives 0; text without a colon fails.
    const char* first = std::strchr(address, ':');
    if (!first)
        return false;
    const std::string busText(address, first);
    const char* second = std::strchr(first + 1, ':');
    const std::string deviceText = second ? std::string(first + 1, second) : std::string(first + 1);
    *interfaceNumber = second ? std::atoi(second + 1) : 0;
    IUsbBackend& usb = UsbBackend();
    // The rescan means the device must be present now; the matching record is assigned into
    // *device.
    usb.FindBusses();
    usb.FindDevices();
    for (const CUsbDeviceRecord& candidate : usb.Devices())
    {
        // Names are compared as text, so "1" does not match a bus named "001".
        if (candidate.busName == busText && candidate.deviceName == deviceText)
        {
            *device = candidate;
            return true;
        }
    }
    return false;
}

bool ReadHidDeviceInfo(const char* path, hiddev_devinfo* info, uint16_t* usagePage, uint16_t* usage,
                       hiddev_string_descriptor* text)
{
    if (!path || !info)
        return false;
    IHidDevice& hid = HidDevice();
    const int fd = hid.Open(path, O_RDONLY);
    if (fd < 0)
        return false;
    // A node whose device information cannot be read is closed and rejected.
    if (hid.Ioctl(fd, HIDIOCGDEVINFO, info) < 0)
    {
        hid.Close(fd);
        return false;
    }
    // The usage comes back as the request's result; usage pages from
    // 0x8000 up read as negative numbers, only -1 is a failure.
    const int application = hid.Ioctl(fd, HIDIOCAPPLICATION, nullptr);
    const uint32_t value = application == -1 ? 0u : uint32_t(application);
    if (usagePage)
        *usagePage = uint16_t(value >> 16);
    if (usage)
        *usage = uint16_t(value & 0xFF);
    if (text)
    {
        // The value is emptied before and terminated after the request, so text holds a terminated
        // string even when the request fails.
        text->index = 3;
        text->value[0] = 0;
        hid.Ioctl(fd, HIDIOCGSTRING, text);
        text->value[sizeof text->value - 1] = 0;
    }
    hid.Close(fd);
    return true;
}

bool IsHidNodeOfUsbDevice(const char* path, const char* busText, const char* deviceText)
{
    hiddev_devinfo info{};
    uint16_t page = 0, usage = 0;
    hiddev_string_descriptor text{};
    unsigned long bus = 0, device = 0;
    // Both texts must be pure decimals, so "001" parses as 1 and matches a node whose devinfo
    // reports bus or device 1.
    if (!ParseDecimal(busText, &bus) || !ParseDecimal(deviceText, &device))
        return false;
    if (!ReadHidDeviceInfo(path, &info, &page, &usage, &text))
        return false;
    return info.busnum == bus && info.devnum == device;
}

bool IsTtyNodeOfUsbDevice(const char* path, const char* busText, const char* deviceText)
{
    if (!path || !*path)
        return false;
    unsigned long wantedBus = 0, wantedDevice = 0;
    if (!ParseDecimal(busText, &wantedBus) || !ParseDecimal(deviceText, &wantedDevice))
        return false;
    const char* slash = std::strrchr(path, '/');
    const std::string name = slash ? slash + 1 : path;
    // Only ttyUSB<n> names, judged by the last path component, go on to the sysfs lookup.
    if (!NameMatches(name.c_str(), "ttyUSB%d"))
        return false;
    // The class entry's device link leads to the USB-serial port below the
    // USB interface, itself below the USB device.
    const std::string link = SysfsPath("/sys/class/tty/") + name + "/device";
    char resolved[PATH_MAX];
    if (!realpath(link.c_str(), resolved))
        return false;
    std::string folder = resolved;
    // Two levels up from the resolved port folder is the USB device folder, e.g.
    // .../1-2/1-2:1.0/ttyUSB0 becomes .../1-2; running out of folders fails.
    for (int i = 0; i < 2; ++i)
    {
        const size_t cut = folder.rfind('/');
        if (cut == std::string::npos || cut == 0)
            return false;
        folder.resize(cut);
    }
    // The mode "re" opens with close-on-exec; the device folder's devnum must equal the wanted
    // device number.
    FILE* file = std::fopen((folder + "/devnum").c_str(), "re");
    if (!file)
        return false;
    unsigned long devnum = 0;
    const bool haveDevnum = std::fscanf(file, "%lu", &devnum) == 1;
    std::fclose(file);
    if (!haveDevnum || devnum != wantedDevice)
        return false;
    const std::string folderName = folder.substr(folder.rfind('/') + 1);
    // The device folder's name carries the bus before its last hyphen, e.g. "1-2" gives bus 1; a
    // name with no hyphen, or starting with one, fails.
    const size_t hyphen = folderName.rfind('-');
    if (hyphen == std::string::npos || hyphen == 0)
        return false;
    unsigned long bus = 0;
    return ParseDecimal(folderName.substr(0, hyphen).c_str(), &bus) && bus == wantedBus;
}

bool FindNodeInDirectory(const std::string& directory, const char* pattern, const char* busText,
                         const char* deviceText, std::string* path, bool tryHid)
{
    // The walk stops at the first matching node, and path is written only then, so on failure it
    // keeps its previous value.
    bool found = false;
    WalkNodes(directory, pattern,
              [&](const char* candidate)
              {
                  const bool match = tryHid ? IsHidNodeOfUsbDevice(candidate, busText, deviceText)
                                            : IsTtyNodeOfUsbDevice(candidate, busText, deviceText);
                  if (!match)
                      return true;
                  if (path)
                      *path = candidate;
                  found = true;
                  return false;
              });
    return found;
}

bool FindNodeOfUsbDevice(const char* busText, const char* deviceText, std::string* path)
{
    // The first match wins: hiddev nodes in /dev/, then in /dev/usb/, then ttyUSB nodes in /dev/,
    // and later directories are not searched.
    return FindNodeInDirectory(DevicePath("/dev/"), "hiddev%d", busText, deviceText, path, true) ||
           FindNodeInDirectory(DevicePath("/dev/usb/"), "hiddev%d", busText, deviceText, path, true) ||
           FindNodeInDirectory(DevicePath("/dev/"), "ttyUSB%d", busText, deviceText, path, false);
}
