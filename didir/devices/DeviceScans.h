// Low-level scans of the device layer: device directories, the USB device
// list and the Bluetooth inquiry, and the lookups of a USB device and of
// the device node that belongs to it.
#pragma once

#include "didir/devices/UsbBackend.h"

#include <cstdint>
#include <functional>
#include <sys/ioctl.h>
#include <linux/hiddev.h>
#include <string>

using NodeFunction = std::function<bool(const char* path)>;
using UsbDeviceFunction = std::function<bool(const CUsbDeviceRecord& device)>;
using BtDeviceFunction = std::function<bool(const char* address)>;

// Calls `perNode` for every entry of `directory` whose name is `pattern`
// printed with one integer (ttyS0 yes; ttyS01, ttyS1a, ttyS no), in
// directory order, until it returns false.
void ScanDeviceNodes(const NodeFunction& perNode, const std::string& directory, const char* pattern);
// hiddev<n> in /dev/ and then (always) in /dev/usb/.
void EnumerateHidNodes(const NodeFunction& perNode);
// ttyS<n> in /dev/.
void EnumerateSerialNodes(const NodeFunction& perNode);
// Every device of every bus, from a fresh rescan; results are ignored.
void EnumerateUsbDevices(const UsbDeviceFunction& perDevice);
// One inquiry; devices of the slate's class reach `perDevice`. Prints a
// "found ..." line for every response.
void EnumerateBluetoothSlates(const BtDeviceFunction& perDevice);
// Resolves "bus:device:interface" to the device and the interface number.
bool FindUsbDevice(const char* address, CUsbDeviceRecord* device, int* interfaceNumber);
// Opens a HID node and reads its device information, first application
// usage and (when `text` is given) string descriptor 3.
bool ReadHidDeviceInfo(const char* path, hiddev_devinfo* info, uint16_t* usagePage, uint16_t* usage,
                       hiddev_string_descriptor* text);
bool IsHidNodeOfUsbDevice(const char* path, const char* busText, const char* deviceText);
// Whether the ttyUSB<n> node belongs to the USB device (through sysfs).
bool IsTtyNodeOfUsbDevice(const char* path, const char* busText, const char* deviceText);
bool FindNodeInDirectory(const std::string& directory, const char* pattern, const char* busText,
                         const char* deviceText, std::string* path, bool tryHid);
// The hiddev or ttyUSB node of a USB device.
bool FindNodeOfUsbDevice(const char* busText, const char* deviceText, std::string* path);
