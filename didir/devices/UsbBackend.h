// The USB library calls of the device layer (libusb 0.1), behind one
// interface so that tests can put a device list of their own in its place.
#pragma once

#include <usb.h>

#include <cstdint>
#include <string>
#include <vector>

// A copy of one device of the library's list.
struct CUsbDeviceRecord
{
    std::string busName;    // the bus's directory name ("001")
    std::string deviceName; // the device's file name on that bus ("004")
    usb_device_descriptor descriptor{};
    // Interrupt OUT endpoint of each interface that has one.
    std::vector<std::pair<int, uint8_t>> outEndpoints;

    // The interrupt OUT endpoint of an interface; 0 when it has none.
    uint8_t OutEndpoint(int interfaceNumber) const;
};

class IUsbBackend
{
public:
    virtual ~IUsbBackend() = default;
    virtual void Init() = 0;
    // Change counts of the library's rescans.
    virtual int FindBusses() = 0;
    virtual int FindDevices() = 0;
    // A copy of every device of every bus, in the library's list order.
    virtual std::vector<CUsbDeviceRecord> Devices() = 0;
    // Null (errno set) when the device is gone or cannot be opened.
    virtual usb_dev_handle* Open(const CUsbDeviceRecord& device) = 0;
    virtual int Close(usb_dev_handle* handle) = 0;
    virtual int ClaimInterface(usb_dev_handle* handle, int interfaceNumber) = 0;
    virtual int ReleaseInterface(usb_dev_handle* handle, int interfaceNumber) = 0;
    virtual int DetachKernelDriver(usb_dev_handle* handle, int interfaceNumber) = 0;
    virtual int InterruptRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) = 0;
    virtual int InterruptWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size,
                               int timeoutMs) = 0;
    virtual int BulkRead(usb_dev_handle* handle, int endpoint, char* bytes, int size, int timeoutMs) = 0;
    virtual int BulkWrite(usb_dev_handle* handle, int endpoint, const char* bytes, int size,
                          int timeoutMs) = 0;
    virtual int ControlMsg(usb_dev_handle* handle, int requestType, int request, int value, int index,
                           char* bytes, int size, int timeoutMs) = 0;
};

// The backend in force: libusb 0.1 unless replaced.
IUsbBackend& UsbBackend();
// Replaces the backend (null: back to libusb). Not owned.
void SetUsbBackend(IUsbBackend* backend);
