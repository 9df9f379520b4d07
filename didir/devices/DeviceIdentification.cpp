/*
 * Recognises the maker's boards and slates from USB descriptors, HID nodes and Bluetooth
 * addresses, and fills a CVXDeviceInfo for each. A connection is built from that info and offered
 * to a caller's callback. The Get...Info functions check vendor and product and fill version,
 * product id, usages and serial number. The Identify functions add device type, port type, port
 * name and display name, then call Offer. The Enumerate functions run an Identify function over
 * every device a scan yields, and the ByName functions run one against a single named device.
 */
#include "didir/devices/DeviceIdentification.h"

#include "didir/devices/DeviceEnvironment.h"
#include "didir/devices/DeviceScans.h"
#include "didir/devices/VXConnection.h"

namespace
{

CAtlString Formatted(const wchar_t* format, uint16_t productId)
{
    CAtlString text;
    // The product id is formatted in lower-case hex: 0xC2 in the QL-370 pattern gives "Quillane
    // QL-370 (0xc2) - on USB".
    text.Format(format, unsigned(productId));
    return text;
}

CAtlString UsbAddress(const CUsbDeviceRecord& device, int interfaceNumber)
{
    CAtlString address(device.busName.c_str());
    address += L":";
    address += CAtlString(device.deviceName.c_str());
    // Any nonzero interface maps to ":1": bus "001", device "004" and interface 0 give
    // "001:004:0".
    address += interfaceNumber ? L":1" : L":0";
    return address;
}

const wchar_t* QuillaneName(uint16_t productId)
{
    switch (productId)
    {
    case 0x38:
        return L"Quillane QL-250 (0x%x) - on USB";
    case 0xC2:
        return L"Quillane QL-370 (0x%x) - on USB";
    default:
        // Every other product, 0xC3 included, is named QL-350.
        return L"Quillane QL-350 (0x%x) - on USB";
    }
}

const wchar_t* NamedHidDidirName(uint16_t productId)
{
    switch (productId)
    {
    case 1:
        return L"Veltra Didir (0x%x) - on USB";
    case 2:
        return L"Quillane QL-770 (0x%x) - on USB";
    case 4:
        return L"Veltra Didir (0x%x) - on Bluetooth";
    case 254:
        return L"Manufacturing (0x%x) - on USB";
    case 255:
        return L"Bootloader (0x%x) - on USB";
    case 0x1001:
        return L"Lumenra (0x%x) - on USB";
    case 0x2001:
        return L"Diagnostics Interface (0x%x) - on USB";
    default: // 3, 5, 6, 7, 8
        return L"VeltraDidir (0x%x) - on USB";
    }
}

// Makes the connection for a record and hands it over; true: go on.
bool Offer(const VXDeviceCallback& callback, const CVXDeviceInfo& info)
{
    IVXConnection* connection = CreateConnection(&info);
    if (!connection)
        return true;
    return callback(connection);
}

bool ReadNode(const char* path, hiddev_devinfo* info, uint16_t* usagePage, uint16_t* usage,
              CAtlString* serial)
{
    hiddev_string_descriptor text{};
    if (!ReadHidDeviceInfo(path, info, usagePage, usage, &text))
        return false;
    // The serial number is the text of the node's string descriptor.
    if (serial)
        *serial = CAtlString(text.value);
    return true;
}

} // namespace

bool IsQuillaneProduct(uint16_t productId)
{
    return productId == 0x38 || productId == 0xC2 || productId == 0xC3;
}

bool IsDidirProductId(uint16_t productId)
{
    switch (productId)
    {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 254:
    case 255:
    case 0x1001:
    case 0x2001:
        return true;
    default:
        return false;
    }
}

// A USB device answers from its descriptor: version and product, no usages
// and no serial number.
static bool FillFromUsbDescriptor(const CUsbDeviceRecord& device, uint16_t* version, uint16_t* productId,
                                  uint16_t* usagePage, uint16_t* usage, CAtlString* serialNumber)
{
    *version = device.descriptor.bcdDevice;
    *productId = device.descriptor.idProduct;
    *usagePage = 0;
    *usage = 0;
    if (serialNumber)
        serialNumber->Empty();
    // Always succeeds; the caller has already checked vendor and product.
    return true;
}

bool GetBridgeDidirInfo(const CUsbDeviceRecord& device, uint16_t* version, uint16_t* productId,
                        uint16_t* usagePage, uint16_t* usage, CAtlString* serialNumber)
{
    if (!version || !productId || !usagePage || !usage)
        return false;
    // Both vendor and product must match; any other device returns false without touching the
    // outputs.
    if (device.descriptor.idVendor != kVeltraUsbVendorId || device.descriptor.idProduct != kBridgeProductId)
        return false;
    return FillFromUsbDescriptor(device, version, productId, usagePage, usage, serialNumber);
}

bool GetHidDidirInfo(const char* path, uint16_t* version, uint16_t* productId, uint16_t* usagePage,
                     uint16_t* usage, CAtlString* serialNumber)
{
    if (!version || !productId || !usagePage || !usage)
        return false;
    hiddev_devinfo info{};
    uint16_t page = 0, low = 0;
    CAtlString serial;
    // An unreadable node is not a board; for a matching node, a version of 3 is reported as 0x300
    // and other versions pass through unchanged.
    if (!ReadNode(path, &info, &page, &low, &serial))
        return false;
    // Only the maker's own board: another vendor's product 0x0BB8 is not
    // opened and written to as a board.
    if (uint16_t(info.vendor) != kVeltraUsbVendorId || uint16_t(info.product) != kHidDidirProductId)
        return false;
    *version = uint16_t(info.version) == 3 ? 0x300 : uint16_t(info.version);
    *productId = uint16_t(info.product);
    *usagePage = page;
    *usage = low;
    if (serialNumber)
        *serialNumber = serial;
    return true;
}

bool GetQuillaneInfo(const CUsbDeviceRecord& device, uint16_t* version, uint16_t* productId,
                     uint16_t* usagePage, uint16_t* usage, CAtlString* serialNumber)
{
    if (!version || !productId || !usagePage || !usage)
        return false;
    if (device.descriptor.idVendor != kVeltraUsbVendorId || !IsQuillaneProduct(device.descriptor.idProduct))
        return false;
    return FillFromUsbDescriptor(device, version, productId, usagePage, usage, serialNumber);
}

bool GetSkyslateInfo(uint16_t* version, uint16_t* productId, uint16_t* usagePage, uint16_t* usage)
{
    // Nothing is read from a device: with valid pointers it always yields the fixed Skyslate
    // product id with zero version and usages.
    if (!version || !productId || !usagePage || !usage)
        return false;
    *version = 0;
    *productId = kSkyslateProductId;
    *usagePage = 0;
    *usage = 0;
    return true;
}

bool GetNamedHidDidirInfo(const char* path, uint16_t* version, uint16_t* productId, uint16_t* usagePage,
                          uint16_t* usage, CAtlString* serialNumber)
{
    if (!version || !productId || !usagePage || !usage)
        return false;
    hiddev_devinfo info{};
    uint16_t page = 0, low = 0;
    CAtlString serial;
    if (!ReadNode(path, &info, &page, &low, &serial))
        return false;
    *version = uint16_t(info.version);
    *productId = uint16_t(info.product);
    *usagePage = page;
    *usage = low;
    if (serialNumber)
        *serialNumber = serial;
    // The outputs are filled before the vendor and product test, so they hold the node's values
    // even when false is returned.
    return uint16_t(info.vendor) == kVeltraUsbVendorId && IsDidirProductId(uint16_t(info.product));
}

bool IdentifyBridgeDidir(const VXDeviceCallback& callback, const CUsbDeviceRecord& device)
{
    CVXDeviceInfo info;
    // A device that is not a bridge board returns true, so the scan moves on to the next one.
    if (!GetBridgeDidirInfo(device, &info.m_nVersion, &info.m_nProductId, &info.m_nUsagePage, &info.m_nUsage,
                            &info.m_strSerialNumber))
        return true;
    info.m_nDeviceType = 0;
    info.m_nPortType = eVXPortProlific;
    info.m_strPortName = UsbAddress(device, 0);
    info.m_strDisplayName = Formatted(L"Veltra Didir (0x%x) - on USB", info.m_nProductId);
    info.m_bFlag1 = 1;
    info.m_bFlag2 = 0;
    info.m_bFlag3 = 1;
    return Offer(callback, info);
}

bool IdentifyHidDidir(const VXDeviceCallback& callback, const char* path)
{
    CVXDeviceInfo info;
    if (!GetHidDidirInfo(path, &info.m_nVersion, &info.m_nProductId, &info.m_nUsagePage, &info.m_nUsage,
                         &info.m_strSerialNumber))
        return true;
    info.m_nDeviceType = 0;
    info.m_nPortType = eVXPortHID;
    // The HID node's path serves as the port name.
    info.m_strPortName = CAtlString(path);
    info.m_strDisplayName = Formatted(L"Veltra Didir (0x%x) - on USB", info.m_nProductId);
    info.m_bFlag1 = info.m_bFlag2 = info.m_bFlag3 = 1;
    return Offer(callback, info);
}

bool IdentifyQuillane(const VXDeviceCallback& callback, const CUsbDeviceRecord& device)
{
    CVXDeviceInfo info;
    if (!GetQuillaneInfo(device, &info.m_nVersion, &info.m_nProductId, &info.m_nUsagePage, &info.m_nUsage,
                         &info.m_strSerialNumber))
        return true;
    info.m_nPortType = eVXPortUSB;
    info.m_strDisplayName = Formatted(QuillaneName(info.m_nProductId), info.m_nProductId);
    info.m_bFlag1 = 1;
    info.m_bFlag2 = 0;
    info.m_bFlag3 = 1;
    // Two entries are offered, one per USB interface, each naming the other interface as its
    // companion port.
    CVXDeviceInfo first = info;
    first.m_nDeviceType = 4;
    first.m_strPortName = UsbAddress(device, 0);
    first.m_strCompanionPort = UsbAddress(device, 1);
    // This Offer's result is discarded, so only the second one can stop the scan.
    Offer(callback, first);
    CVXDeviceInfo second = info;
    second.m_nDeviceType = 5;
    second.m_strPortName = UsbAddress(device, 1);
    second.m_strCompanionPort = UsbAddress(device, 0);
    return Offer(callback, second);
}

bool IdentifySkyslate(const VXDeviceCallback& callback, const char* address)
{
    CVXDeviceInfo info;
    // GetSkyslateInfo fails only on null pointers, which member addresses never are, so every
    // address found is offered.
    if (!GetSkyslateInfo(&info.m_nVersion, &info.m_nProductId, &info.m_nUsagePage, &info.m_nUsage))
        return true;
    info.m_nDeviceType = 6;
    info.m_nPortType = eVXPortBT;
    info.m_strPortName = CAtlString(address);
    info.m_strDisplayName = Formatted(L"Skyslate (0x%x) - on Bluetooth", info.m_nProductId);
    info.m_bFlag1 = info.m_bFlag2 = info.m_bFlag3 = 1;
    return Offer(callback, info);
}

bool ProbeHidNode(const VXDeviceCallback& callback, const char* path)
{
    CVXDeviceInfo info;
    // Unlike IdentifyHidDidir, this accepts every product id IsDidirProductId lists and picks the
    // display name by product.
    if (!GetNamedHidDidirInfo(path, &info.m_nVersion, &info.m_nProductId, &info.m_nUsagePage, &info.m_nUsage,
                              &info.m_strSerialNumber))
        return true;
    info.m_nDeviceType = 3;
    info.m_nPortType = eVXPortHID;
    info.m_strPortName = CAtlString(path);
    info.m_strDisplayName = Formatted(NamedHidDidirName(info.m_nProductId), info.m_nProductId);
    info.m_bFlag1 = info.m_bFlag2 = info.m_bFlag3 = 1;
    return Offer(callback, info);
}

void EnumerateBridgeBoards(const VXDeviceCallback& callback)
{
    // Each device's Identify result is returned to the scan as its go-on flag.
    EnumerateUsbDevices([&](const CUsbDeviceRecord& device)
                        { return IdentifyBridgeDidir(callback, device); });
}

void EnumerateHidBoards(const VXDeviceCallback& callback)
{
    EnumerateHidNodes([&](const char* path) { return IdentifyHidDidir(callback, path); });
}

void EnumerateNamedHidBoards(const VXDeviceCallback& callback)
{
    // Applies the wider ProbeHidNode test to the same HID nodes that EnumerateHidBoards visits.
    EnumerateHidNodes([&](const char* path) { return ProbeHidNode(callback, path); });
}

void EnumerateQuillanes(const VXDeviceCallback& callback)
{
    EnumerateUsbDevices([&](const CUsbDeviceRecord& device) { return IdentifyQuillane(callback, device); });
}

void EnumerateSkyslates(const VXDeviceCallback& callback)
{
    EnumerateBluetoothSlates([&](const char* address) { return IdentifySkyslate(callback, address); });
}

void IdentifyBridgeDidirByName(const VXDeviceCallback& callback, const CAtlString& name)
{
    CUsbDeviceRecord device;
    int interfaceNumber = 0;
    // The name is narrowed for the lookup; the interface number found is not used, and an unknown
    // name offers nothing.
    if (FindUsbDevice(CAtlStringA(name).GetString(), &device, &interfaceNumber))
        IdentifyBridgeDidir(callback, device);
}

void IdentifyQuillaneByName(const VXDeviceCallback& callback, const CAtlString& name)
{
    CUsbDeviceRecord device;
    int interfaceNumber = 0;
    // Same lookup; as a Quillane, both interfaces are offered whichever one the name points at.
    if (FindUsbDevice(CAtlStringA(name).GetString(), &device, &interfaceNumber))
        IdentifyQuillane(callback, device);
}

void IdentifyHidPort(const VXDeviceCallback& callback, const CAtlString& path)
{
    // Accepts any listed Didir product id on the node.
    ProbeHidNode(callback, CAtlStringA(path).GetString());
}

void IdentifyHidDidirByName(const VXDeviceCallback& callback, const CAtlString& path)
{
    // Accepts only the single board product id that GetHidDidirInfo checks.
    IdentifyHidDidir(callback, CAtlStringA(path).GetString());
}
