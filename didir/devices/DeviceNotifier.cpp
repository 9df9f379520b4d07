/*
 * Polls the USB backend on its own thread and turns changes in the list of the maker's devices
 * into removal reports and arrival identifications. Run keeps the devices of the previous pass,
 * keyed by bus and device name, each with the port name it opens under: bridge and Quillane
 * products get a "bus:device:0" address, all others the hiddev or ttyUSB node found for them. The
 * first pass only records what is present. Later passes report each vanished entry through
 * ReportRemovedPort and offer each new one to the enumerator's IdentifyPort.
 */
#include "didir/devices/DeviceNotifier.h"

#include "didir/devices/DeviceEnvironment.h"
#include "didir/devices/DeviceIdentification.h"
#include "didir/devices/DeviceScans.h"
#include "didir/devices/VXConnection.h"

#include <string>
#include <vector>

namespace
{

// One device of a pass: bus and device name identify it, and the port name is what gets reported.
struct WatchedDevice
{
    std::string busName;
    std::string deviceName;
    std::string portName;
};

// Matches on bus and device name only, so an entry whose port name changed between passes counts
// as the same device and is reported neither removed nor arrived.
bool Contains(const std::vector<WatchedDevice>& list, const WatchedDevice& device)
{
    for (const WatchedDevice& entry : list)
    {
        if (entry.busName == device.busName && entry.deviceName == device.deviceName)
            return true;
    }
    return false;
}

// Port names are kept to the length of a path.
constexpr size_t kMaxPortName = 4095;

} // namespace

CDeviceNotifier::CDeviceNotifier(IVXEnumerator* enumerator, VXDeviceCallback arrival,
                                 VXDeviceCallback removal)
    : m_pEnumerator(enumerator), m_pfnArrival(std::move(arrival)), m_pfnRemoval(std::move(removal))
{
}

CDeviceNotifier::~CDeviceNotifier()
{
    StopAndJoin();
}

void CDeviceNotifier::Run()
{
    ipc::EventPollHandle* stop[] = {StopHandle()};
    // WaitForEvents returns 0 when the stop event is signalled, so stopped() sleeps up to ms and
    // tells whether a stop came during that time.
    auto stopped = [&](uint32_t ms) { return ipc::CThreadBase::WaitForEvents(stop, 1, int(ms)) == 0; };
    std::vector<WatchedDevice> previous;
    bool first = true;
    IUsbBackend& usb = UsbBackend();
    for (;;)
    {
        // Lists are compared only on the first pass or after either scan reported a change, so an
        // idle bus costs just the rescan.
        const int busChanges = usb.FindBusses();
        const int deviceChanges = usb.FindDevices();
        if (first || busChanges > 0 || deviceChanges > 0)
        {
            std::vector<WatchedDevice> current;
            bool abandoned = false;
            for (const CUsbDeviceRecord& device : usb.Devices())
            {
                // Devices of other vendors never enter the list, so they are never reported.
                if (device.descriptor.idVendor != kVeltraUsbVendorId)
                    continue;
                WatchedDevice entry{device.busName, device.deviceName, {}};
                const uint16_t product = device.descriptor.idProduct;
                // These products have no node to look for; their port name is the address
                // FindUsbDevice parses, e.g. bus "001", device "004" gives "001:004:0".
                if (product == kBridgeProductId || IsQuillaneProduct(product))
                    entry.portName = device.busName + ":" + device.deviceName + ":0";
                else if (!FindNodeOfUsbDevice(device.busName.c_str(), device.deviceName.c_str(),
                                              &entry.portName))
                {
                    // The node may not exist yet: wait for it once.
                    if (stopped(m_nNodeWaitMs))
                    {
                        abandoned = true;
                        break;
                    }
                    if (!FindNodeOfUsbDevice(device.busName.c_str(), device.deviceName.c_str(),
                                             &entry.portName))
                        continue;
                }
                // Truncation keeps a port name within the length of a path.
                if (entry.portName.size() > kMaxPortName)
                    entry.portName.resize(kMaxPortName);
                current.push_back(entry);
            }
            // A stop during the node wait ends the pass without reporting.
            if (abandoned)
                return;
            // The first pass only seeds previous, since what was present at start has already been
            // reported.
            if (!first)
            {
                for (const WatchedDevice& entry : previous)
                {
                    if (!Contains(current, entry))
                        ReportRemovedPort(m_pfnRemoval, CAtlString(entry.portName.c_str()));
                }
                for (const WatchedDevice& entry : current)
                {
                    // The enumerator picks the identifier for the port name; without an
                    // enumerator, new devices are only remembered.
                    if (!Contains(previous, entry) && m_pEnumerator)
                        m_pEnumerator->IdentifyPort(m_pfnArrival, CAtlString(entry.portName.c_str()));
                }
            }
            previous = std::move(current);
        }
        first = false;
        if (stopped(m_nPollMs))
            return;
    }
}

// Builds a bare HID-kind record for the port, whatever kind the device was. A connection handed to
// the callback is not deleted here; one that cannot be handed on is deleted.
void ReportRemovedPort(const VXDeviceCallback& removal, const CAtlString& path)
{
    CVXDeviceInfo info;
    info.m_nDeviceType = 0;
    info.m_nPortType = eVXPortHID;
    info.m_strPortName = path;
    info.m_strDisplayName = path;
    info.m_bFlag1 = info.m_bFlag2 = info.m_bFlag3 = 1;
    IVXConnection* connection = CreateConnection(&info);
    if (connection && removal)
        removal(connection);
    else
        delete connection;
}
