/*
 * Implements the USB backend over libusb 0.1, plus a pointer that can swap in another backend.
 * Each call that touches the library's bus list runs the one-time init and then holds g_listLock.
 * Devices copies each device into a record, which also keeps the first interrupt OUT endpoint of
 * each interface. Open looks a record up again by bus and device name before opening it.
 */
#include "didir/devices/UsbBackend.h"

#include <atomic>
#include <cerrno>
#include <mutex>

// Linear search where the first match wins: with {(1, 0x02)}, interface 1 gives 0x02 and interface
// 0 gives 0.
uint8_t CUsbDeviceRecord::OutEndpoint(int interfaceNumber) const
{
    for (const auto& entry : outEndpoints)
    {
        if (entry.first == interfaceNumber)
            return entry.second;
    }
    return 0;
}

namespace
{

// libusb 0.1 keeps one process-wide bus list; every walk and rescan of it
// goes through this lock.
std::mutex g_listLock;

class CLibUsbBackend : public IUsbBackend
{
public:
    void Init() override
    {
        static std::once_flag once;
        // call_once runs usb_init a single time, even when several threads reach Init together.
        std::call_once(once, [] { usb_init(); });
    }
    int FindBusses() override
    {
        Init();
        std::lock_guard<std::mutex> lock(g_listLock);
        return usb_find_busses();
    }
    int FindDevices() override
    {
        Init();
        std::lock_guard<std::mutex> lock(g_listLock);
        return usb_find_devices();
    }
    std::vector<CUsbDeviceRecord> Devices() override
    {
        Init();
        std::lock_guard<std::mutex> lock(g_listLock);
        std::vector<CUsbDeviceRecord> out;
        for (usb_bus* bus = usb_get_busses(); bus; bus = bus->next)
        {
            for (struct usb_device* dev = bus->devices; dev; dev = dev->next)
                out.push_back(Copy(bus, dev));
        }
        return out;
    }
    usb_dev_handle* Open(const CUsbDeviceRecord& device) override
    {
        Init();
        std::lock_guard<std::mutex> lock(g_listLock);
        for (usb_bus* bus = usb_get_busses(); bus; bus = bus->next)
        {
            // Devices are matched by their name strings, so a record from an earlier listing still
            // opens if the same bus and file names are present now.
            if (device.busName != bus->dirname)
                continue;
            for (struct usb_device* dev = bus->devices; dev; dev = dev->next)
            {
                if (device.deviceName == dev->filename)
                    return usb_open(dev);
            }
        }
        // Only the no-match case sets errno here; a failed usb_open returns null with whatever
        // errno the library left.
        errno = ENODEV;
        return nullptr;
    }
    // Handle-level calls skip g_listLock because they do not walk the bus list.
    int Close(usb_dev_handle* handle) override { return usb_close(handle); }
    int ClaimInterface(usb_dev_handle* handle, int n) override { return usb_claim_interface(handle, n); }
    int ReleaseInterface(usb_dev_handle* handle, int n) override { return usb_release_interface(handle, n); }
    int DetachKernelDriver(usb_dev_handle* handle, int n) override
    {
        return usb_detach_kernel_driver_np(handle, n);
    }
    int InterruptRead(usb_dev_handle* handle, int ep, char* bytes, int size, int timeoutMs) override
    {
        return usb_interrupt_read(handle, ep, bytes, size, timeoutMs);
    }
    int InterruptWrite(usb_dev_handle* handle, int ep, const char* bytes, int size, int timeoutMs) override
    {
        return usb_interrupt_write(handle, ep, bytes, size, timeoutMs);
    }
    int BulkRead(usb_dev_handle* handle, int ep, char* bytes, int size, int timeoutMs) override
    {
        return usb_bulk_read(handle, ep, bytes, size, timeoutMs);
    }
    int BulkWrite(usb_dev_handle* handle, int ep, const char* bytes, int size, int timeoutMs) override
    {
        return usb_bulk_write(handle, ep, bytes, size, timeoutMs);
    }
    int ControlMsg(usb_dev_handle* handle, int requestType, int request, int value, int index, char* bytes,
                   int size, int timeoutMs) override
    {
        return usb_control_msg(handle, requestType, request, value, index, bytes, size, timeoutMs);
    }

private:
    static CUsbDeviceRecord Copy(usb_bus* bus, struct usb_device* dev)
    {
        CUsbDeviceRecord record;
        record.busName = bus->dirname;
        record.deviceName = dev->filename;
        record.descriptor = dev->descriptor;
        // Only the first configuration and each interface's first alternate setting are examined;
        // a device without configurations gets no OUT endpoints.
        if (dev->config)
        {
            const usb_config_descriptor& config = dev->config[0];
            for (int i = 0; i < config.bNumInterfaces; ++i)
            {
                const usb_interface& iface = config.interface[i];
                if (iface.num_altsetting < 1)
                    continue;
                const usb_interface_descriptor& alt = iface.altsetting[0];
                for (int e = 0; e < alt.bNumEndpoints; ++e)
                {
                    const usb_endpoint_descriptor& ep = alt.endpoint[e];
                    // An interrupt endpoint with the direction bit clear is OUT, so address 0x02
                    // is kept and 0x81 is skipped. The break keeps at most one endpoint per
                    // interface.
                    if ((ep.bmAttributes & USB_ENDPOINT_TYPE_MASK) == USB_ENDPOINT_TYPE_INTERRUPT &&
                        !(ep.bEndpointAddress & USB_ENDPOINT_DIR_MASK))
                    {
                        record.outEndpoints.emplace_back(alt.bInterfaceNumber, ep.bEndpointAddress);
                        break;
                    }
                }
            }
        }
        return record;
    }
};

CLibUsbBackend g_libUsb;
// Null means the built-in libusb backend is in force.
std::atomic<IUsbBackend*> g_backend{nullptr};

} // namespace

IUsbBackend& UsbBackend()
{
    IUsbBackend* backend = g_backend.load(std::memory_order_acquire);
    // The acquire load pairs with the release store in SetUsbBackend, so a backend that was fully
    // built before it was set is seen fully built.
    return backend ? *backend : g_libUsb;
}

void SetUsbBackend(IUsbBackend* backend)
{
    g_backend.store(backend, std::memory_order_release);
}
