/*
 * Tests device identification and enumeration against fake USB, HID and Bluetooth inquiry
 * backends, with device nodes created in a sandbox directory tree. The main test sets up a mix of
 * matching and foreign devices and checks, in order, the exact records the enumerator reports.
 * Other tests check display names by product id, identifying one port by its name, serial port
 * scanning, and how a false result from the callback stops a scan.
 */
#include "didir/devices/BtBackend.h"
#include "didir/devices/DeviceIdentification.h"
#include "didir/devices/VXEnumerator.h"
#include "didir/devices/tests/DeviceTree.h"
#include "didir/devices/tests/FakeHid.h"
#include "didir/devices/tests/FakeUsb.h"

#include <gtest/gtest.h>

using namespace devtest;

namespace
{

// Returns whatever responses the test set, on every inquiry.
struct Slates : IBtInquiry
{
    std::vector<CBtInquiryResponse> responses;
    std::vector<CBtInquiryResponse> Inquire() override { return responses; }
};

class IdentificationTest : public vxtest::SandboxTest
{
protected:
    // Built from the sandbox root, so every tree path lies under it.
    DeviceTree tree{sandbox.root()};
    FakeUsb usb;
    FakeHid hid;
    Slates slates;
    Collector found;
    // Installed in SetUp and cleared in TearDown, so no later test reaches this destroyed
    // fixture's inquiry.
    void SetUp() override { SetBtInquiry(&slates); }
    void TearDown() override { SetBtInquiry(nullptr); }

    // Creates the node in the tree and registers a fake HID node at its full path.
    FakeHidNode& HidNode(const std::string& rel, uint16_t vendor, uint16_t product)
    {
        return hid.Add(tree.Node(rel), vendor, product);
    }
};

// One expected record. flags holds m_bFlag1, m_bFlag2 and m_bFlag3 in that order.
struct Expected
{
    std::wstring port;
    uint32_t deviceType;
    uint32_t portType;
    std::wstring display;
    uint8_t flags[3];
    uint16_t version;
    uint16_t product;
    std::wstring companion;
    std::wstring serial;
};

// Checks the count first, then compares each record in order; SCOPED_TRACE names the port of any
// failing check. Every record must have an empty device node.
void ExpectRecords(const std::vector<CVXDeviceInfo>& records, const std::vector<Expected>& expected)
{
    ASSERT_EQ(records.size(), expected.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        const CVXDeviceInfo& r = records[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(std::string(e.port.begin(), e.port.end()));
        EXPECT_EQ(std::wstring(r.m_strPortName.GetString()), e.port);
        EXPECT_EQ(r.m_nDeviceType, e.deviceType);
        EXPECT_EQ(uint32_t(r.m_nPortType), e.portType);
        EXPECT_EQ(std::wstring(r.m_strDisplayName.GetString()), e.display);
        EXPECT_EQ(r.m_bFlag1, e.flags[0]);
        EXPECT_EQ(r.m_bFlag2, e.flags[1]);
        EXPECT_EQ(r.m_bFlag3, e.flags[2]);
        EXPECT_EQ(r.m_nVersion, e.version);
        EXPECT_EQ(r.m_nProductId, e.product);
        EXPECT_EQ(std::wstring(r.m_strCompanionPort.GetString()), e.companion);
        EXPECT_EQ(std::wstring(r.m_strSerialNumber.GetString()), e.serial);
        EXPECT_TRUE(r.m_strDeviceNode.IsEmpty());
    }
}

} // namespace

TEST_F(IdentificationTest, EnumerateDevicesRecordTable)
{
    // Only the matching vendor's USB devices are expected: the 0x2303 bridge gives one record, and
    // product 0xC3 gives two, interfaces 0 and 1, each naming the other as its companion.
    usb.Add("002", "005", kVeltraUsbVendorId, 0x2303, 0x0300);
    usb.Add("002", "006", 0x1111, 0x2303); // another vendor's bridge
    usb.Add("003", "002", kVeltraUsbVendorId, 0xC3, 0x0102);
    usb.Add("003", "003", 0x1111, 0xC3);
    FakeHidNode& hidBoard = HidNode("/dev/usb/hiddev0", kVeltraUsbVendorId, 0x0BB8);
    hidBoard.info.version = 3;
    hidBoard.serial = "B-42";
    // Checked at the end as usage page 0x000D and usage 0x04.
    hidBoard.application = 0x000D0004;
    HidNode("/dev/usb/hiddev1", 0x1111, 0x0BB8); // another vendor's 0x0BB8
    HidNode("/dev/usb/hiddev2", kVeltraUsbVendorId, 4).info.version = 0x0210;
    HidNode("/dev/usb/hiddev3", kVeltraUsbVendorId, 0x1001);
    HidNode("/dev/usb/hiddev4", kVeltraUsbVendorId, 9); // not a board
    HidNode("/dev/usb/hiddev5", 0x1111, 1);             // another vendor
    // Only the first slate's class passes the filter, so one Bluetooth record is expected.
    slates.responses = {{"00:11:22:33:44:55", {0x80, 0x25, 0x00}}, {"00:11:22:33:44:66", {0x00, 0x25, 0x80}}};

    CVXEnumerator enumerator;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(enumerator.EnumerateDevices(found.Callback()));
    // Discards the inquiry printout.
    testing::internal::GetCapturedStdout();

    auto records = found.Records();
    // The HID scans walk the directory in its own order: sort those by name.
    std::stable_sort(records.begin() + 1, records.begin() + 4,
                     [](const CVXDeviceInfo& a, const CVXDeviceInfo& b)
                     {
                         return a.m_nDeviceType < b.m_nDeviceType ||
                                (a.m_nDeviceType == b.m_nDeviceType && a.m_strPortName < b.m_strPortName);
                     });
    const std::wstring dev = Wide(tree.Path("/dev/usb/"));
    // hiddev0's info version 3 appears as record version 0x300, while hiddev2's 0x0210 stays as
    // set. The order is the bridge, the three HID boards sorted by device type and then name, the
    // two interface records, and the slate.
    ExpectRecords(
        records,
        {
            {L"002:005:0", 0, 2, L"Veltra Didir (0x2303) - on USB", {1, 0, 1}, 0x0300, 0x2303, L"", L""},
            {dev + L"hiddev0",
             0,
             3,
             L"Veltra Didir (0xbb8) - on USB",
             {1, 1, 1},
             0x300,
             0x0BB8,
             L"",
             L"B-42"},
            {dev + L"hiddev2", 3, 3, L"Veltra Didir (0x4) - on Bluetooth", {1, 1, 1}, 0x0210, 4, L"", L""},
            {dev + L"hiddev3", 3, 3, L"Lumenra (0x1001) - on USB", {1, 1, 1}, 0, 0x1001, L"", L""},
            {L"003:002:0",
             4,
             4,
             L"Quillane QL-350 (0xc3) - on USB",
             {1, 0, 1},
             0x0102,
             0xC3,
             L"003:002:1",
             L""},
            {L"003:002:1",
             5,
             4,
             L"Quillane QL-350 (0xc3) - on USB",
             {1, 0, 1},
             0x0102,
             0xC3,
             L"003:002:0",
             L""},
            {L"00:11:22:33:44:55", 6, 5, L"Skyslate (0x81) - on Bluetooth", {1, 1, 1}, 0, 0x81, L"", L""},
        });
    EXPECT_EQ(records[1].m_nUsagePage, 0x000D);
    EXPECT_EQ(records[1].m_nUsage, 0x04);
}

TEST_F(IdentificationTest, DisplayNames)
{
    struct Case
    {
        uint16_t product;
        const wchar_t* name;
    };
    // Each product id maps to a fixed display name; ids 3 and 8 share one.
    const Case cases[] = {{1, L"Veltra Didir (0x1) - on USB"},
                          {2, L"Quillane QL-770 (0x2) - on USB"},
                          {3, L"VeltraDidir (0x3) - on USB"},
                          {8, L"VeltraDidir (0x8) - on USB"},
                          {254, L"Manufacturing (0xfe) - on USB"},
                          {255, L"Bootloader (0xff) - on USB"},
                          {0x2001, L"Diagnostics Interface (0x2001) - on USB"}};
    for (const Case& c : cases)
    {
        // Each product gets its own node, and found is cleared so each probe's single record is
        // checked alone.
        const std::string node = "/dev/hiddev" + std::to_string(c.product);
        HidNode(node, kVeltraUsbVendorId, c.product);
        found.Clear();
        // The scan goes on as the callback says.
        EXPECT_FALSE(ProbeHidNode(found.Callback(false), tree.Path(node).c_str()));
        ASSERT_EQ(found.Records().size(), 1u);
        EXPECT_EQ(std::wstring(found.Records()[0].m_strDisplayName.GetString()), c.name);
    }
    // Each of these USB products yields two records, and the first one's name depends on the
    // product.
    for (uint16_t product : {0x38, 0xC2})
    {
        found.Clear();
        CUsbDeviceRecord device;
        device.busName = "001";
        device.deviceName = "009";
        device.descriptor.idVendor = kVeltraUsbVendorId;
        device.descriptor.idProduct = product;
        IdentifyQuillane(found.Callback(), device);
        ASSERT_EQ(found.Records().size(), 2u);
        EXPECT_EQ(std::wstring(found.Records()[0].m_strDisplayName.GetString()),
                  product == 0x38 ? L"Quillane QL-250 (0x38) - on USB" : L"Quillane QL-370 (0xc2) - on USB");
    }
}

TEST_F(IdentificationTest, IdentifyPortByName)
{
    usb.Add("002", "005", kVeltraUsbVendorId, 0xC3);
    usb.Add("002", "007", kVeltraUsbVendorId, 0x2303);
    HidNode("/dev/usb/hiddev0", kVeltraUsbVendorId, 0x0BB8);
    HidNode("/dev/usb/hiddev1", kVeltraUsbVendorId, 5);
    CVXEnumerator enumerator;
    struct Case
    {
        std::wstring name;
        std::vector<std::wstring> ports;
    };
    const std::wstring dev = Wide(tree.Path("/dev/usb/"));
    // Naming either interface of the 0xC3 device yields both of its records. A ttyS name yields a
    // record without any node existing, while ttyUSB0 and an unknown bus address yield nothing.
    const Case cases[] = {
        {L"002:005:1", {L"002:005:0", L"002:005:1"}},
        {L"002:007:0", {L"002:007:0"}},
        {dev + L"hiddev0", {dev + L"hiddev0"}},
        {dev + L"hiddev1", {dev + L"hiddev1"}},
        {L"/dev/ttyS3", {L"/dev/ttyS3"}},
        {L"/dev/ttyUSB0", {}},
        {L"009:009:0", {}},
    };
    for (const Case& c : cases)
    {
        found.Clear();
        enumerator.IdentifyPort(found.Callback(false), CAtlString(c.name.c_str()));
        EXPECT_EQ(found.Names(), c.ports);
    }
    // The serial-line record of a name with "ttyS".
    found.Clear();
    enumerator.IdentifyPort(found.Callback(), L"/dev/ttyS3");
    const CVXDeviceInfo serial = found.Records().at(0);
    EXPECT_EQ(uint32_t(serial.m_nPortType), 1u);
    EXPECT_EQ(serial.m_strDisplayName, CAtlString(L"/dev/ttyS3"));
    // Packs the three flags into one number, so 1 means only m_bFlag1 is set.
    EXPECT_EQ(serial.m_bFlag1 + serial.m_bFlag2 * 2 + serial.m_bFlag3 * 4, 1);
}

TEST_F(IdentificationTest, SerialPortsAndStops)
{
    // Of these four nodes only ttyS0 and ttyS1 are expected to be listed.
    for (const char* name : {"ttyS0", "ttyS1", "ttyS01", "ttyS"})
        tree.Node(std::string("/dev/") + name);
    CVXEnumerator enumerator;
    enumerator.EnumerateSerialPorts(found.Callback());
    auto names = found.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::wstring>{Wide(tree.Path("/dev/ttyS0")), Wide(tree.Path("/dev/ttyS1"))}));
    found.Clear();
    // With the callback returning false, only the first serial port is reported.
    enumerator.EnumerateSerialPorts(found.Callback(false));
    EXPECT_EQ(found.Records().size(), 1u);
    // hiddev7 and hiddev6 are both in /dev/, so two records means one from each directory.
    HidNode("/dev/hiddev7", kVeltraUsbVendorId, 7);
    HidNode("/dev/hiddev6", kVeltraUsbVendorId, 6);
    HidNode("/dev/usb/hiddev8", kVeltraUsbVendorId, 8);
    found.Clear();
    EnumerateNamedHidBoards(found.Callback(false));
    // A false result stops /dev/ but /dev/usb/ is still scanned.
    EXPECT_EQ(found.Records().size(), 2u);
}
