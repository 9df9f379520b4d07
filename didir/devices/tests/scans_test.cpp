/*
 * Tests the node and USB scans of DeviceScans against a device tree in a sandbox. It checks which
 * serial and hiddev node names a scan accepts, the lookup of a USB device by its
 * "bus:device[:interface]" address, and how ttyUSB and hiddev nodes are tied to a bus and device.
 * A scan callback returns true to go on and false to stop the folder being scanned. The last test
 * runs on the machine's real USB devices.
 */
#include "didir/devices/DeviceScans.h"
#include "didir/devices/tests/DeviceTree.h"
#include "didir/devices/tests/FakeHid.h"
#include "didir/devices/tests/FakeUsb.h"

#include <gtest/gtest.h>

#include <dirent.h>

using namespace devtest;

namespace
{

class ScansTest : public vxtest::SandboxTest
{
protected:
    // The scans report paths under this root, as the tree.Path comparisons show, so they read the
    // sandbox and not the machine's /dev.
    DeviceTree tree{sandbox.root()};
};

// The directory's own order of the given names.
std::vector<std::string> DirectoryOrder(const std::string& directory, const std::vector<std::string>& names)
{
    // readdir order is not sorted, so the expected list is built in the same order. The directory
    // needs its trailing slash, since names are appended directly.
    std::vector<std::string> out;
    DIR* dir = opendir(directory.c_str());
    while (dirent* entry = readdir(dir))
    {
        if (std::find(names.begin(), names.end(), entry->d_name) != names.end())
            out.push_back(directory + entry->d_name);
    }
    closedir(dir);
    return out;
}

} // namespace

TEST_F(ScansTest, SerialNodeNames)
{
    // Only ttyS0 and ttyS1 count. A leading zero, no number, a trailing letter, a sign or another
    // prefix is rejected.
    for (const char* name : {"ttyS0", "ttyS1", "ttyS01", "ttyS", "ttyS1a", "ttyS-1", "ttyS+2", "ttyUSB0"})
        tree.Node(std::string("/dev/") + name);
    std::vector<std::string> seen;
    EnumerateSerialNodes(
        [&](const char* path)
        {
            seen.push_back(path);
            return true;
        });
    EXPECT_EQ(seen, DirectoryOrder(tree.Path("/dev/"), {"ttyS0", "ttyS1"}));
    // Also guards against DirectoryOrder returning nothing, which would make the equality above
    // pass trivially.
    ASSERT_EQ(seen.size(), 2u);

    seen.clear();
    EnumerateSerialNodes(
        [&](const char* path)
        {
            seen.push_back(path);
            return false;
        });
    // Returning false after the first node ends the scan.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ScansTest, HidNodesInBothFolders)
{
    tree.Node("/dev/hiddev0");
    tree.Node("/dev/hiddev1");
    tree.Node("/dev/usb/hiddev3");
    tree.Node("/dev/usb/hiddevx");
    std::vector<std::string> seen;
    EnumerateHidNodes(
        [&](const char* path)
        {
            seen.push_back(path);
            return false; // stops /dev/, not /dev/usb/
        });
    // hiddevx is rejected. /dev stops after one of hiddev0 or hiddev1, yet /dev/usb is still
    // scanned, so hiddev3 comes second.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], tree.Path("/dev/usb/hiddev3"));
    // A folder that cannot be opened gives nothing.
    ScanDeviceNodes([&](const char*) { return ADD_FAILURE(), true; }, tree.Path("/none/"), "ttyS%d");
}

TEST_F(ScansTest, FindUsbDevice)
{
    FakeUsb usb;
    usb.Add("001", "004", 0x1234, 0x5678);
    usb.Add("002", "004", kVeltraUsbVendorId, 0x2303);
    struct Case
    {
        const char* address;
        bool found;
        const char* bus;
        int interfaceNumber;
    };
    // Bus and device must match as written: "001:004:1" gives bus 001 and interface 1, while
    // "1:4:1" is not found. With no interface part, "001:004" gives interface 0.
    const Case cases[] = {{"001:004:1", true, "001", 1}, {"002:004:0", true, "002", 0},
                          {"1:4:1", false, "", 0},       {"001:005:0", false, "", 0},
                          {"001004", false, "", 0},      {"", false, "", 0},
                          {"001:004", true, "001", 0}};
    for (const Case& c : cases)
    {
        CUsbDeviceRecord device;
        int interfaceNumber = -1;
        EXPECT_EQ(FindUsbDevice(c.address, &device, &interfaceNumber), c.found) << c.address;
        if (c.found)
        {
            EXPECT_EQ(device.busName, c.bus);
            EXPECT_EQ(interfaceNumber, c.interfaceNumber);
        }
    }
    CUsbDeviceRecord device;
    // A null interface pointer makes even a valid address fail, and so does a null address.
    EXPECT_FALSE(FindUsbDevice("001:004:1", &device, nullptr));
    EXPECT_FALSE(FindUsbDevice(nullptr, &device, nullptr));
}

TEST_F(ScansTest, TtyNodeOfUsbDevice)
{
    tree.Node("/dev/ttyUSB0");
    tree.UsbSerial("ttyUSB0", "2-1.3", "7");
    struct Case
    {
        std::string path;
        const char* bus;
        const char* device;
        bool match;
    };
    // Here bus and device compare as numbers, so "002"/"007" matches "2"/"7" but "2x" does not.
    // Only the path's last name counts: "ttyUSB0", "/dev/../ttyUSB0" and 5000 slashes before it
    // all match, while a trailing slash leaves no name.
    const Case cases[] = {
        {"/dev/ttyUSB0", "2", "7", true},
        {"/dev/ttyUSB0", "002", "007", true},
        {"/dev/ttyUSB0", "3", "7", false},
        {"/dev/ttyUSB0", "2", "8", false},
        {"/dev/ttyUSB0", "2x", "7", false},
        {"/dev/ttyUSB1", "2", "7", false},   // no sysfs entry
        {"/dev/../ttyUSB0", "2", "7", true}, // only the node's name counts
        {"/dev/ttyUSB0/", "2", "7", false},  // no name
        {"/dev/ttyS0", "2", "7", false},     // not a USB-serial node
        {"/x/ttyUSB0/../../../etc", "2", "7", false},
        {"ttyUSB0", "2", "7", true},
        {"", "2", "7", false},
        {std::string(5000, '/') + "ttyUSB0", "2", "7", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsTtyNodeOfUsbDevice(c.path.c_str(), c.bus, c.device), c.match) << c.path << " " << c.bus;

    std::string path;
    // The same lookup finds the tty node by its sysfs bus and device.
    EXPECT_TRUE(FindNodeOfUsbDevice("2", "7", &path));
    EXPECT_EQ(path, tree.Path("/dev/ttyUSB0"));
}

TEST_F(ScansTest, HidNodeOfUsbDevice)
{
    FakeHid hid;
    FakeHidNode& node = hid.Add(tree.Node("/dev/usb/hiddev2"), kVeltraUsbVendorId, 1);
    node.info.busnum = 3;
    node.info.devnum = 12;
    // 0xFF003301 gives page 0xFF00 from the upper half and usage 0x01; the 0x33 byte does not
    // reach the usage.
    node.application = 0xFF000001u | 0x3300u;
    node.serial = "SN-1";
    EXPECT_TRUE(IsHidNodeOfUsbDevice(tree.Path("/dev/usb/hiddev2").c_str(), "3", "12"));
    EXPECT_FALSE(IsHidNodeOfUsbDevice(tree.Path("/dev/usb/hiddev2").c_str(), "3", "13"));
    hiddev_devinfo info{};
    uint16_t page = 0, usage = 0;
    hiddev_string_descriptor text{};
    ASSERT_TRUE(ReadHidDeviceInfo(tree.Path("/dev/usb/hiddev2").c_str(), &info, &page, &usage, &text));
    EXPECT_EQ(page, 0xFF00);
    EXPECT_EQ(usage, 0x01);
    EXPECT_STREQ(text.value, "SN-1");
    EXPECT_FALSE(ReadHidDeviceInfo(tree.Path("/dev/usb/hiddev9").c_str(), &info, &page, &usage, &text));
    std::string path;
    // The zero-padded "003"/"012" still finds the node, so the hiddev match compares numbers.
    EXPECT_TRUE(FindNodeOfUsbDevice("003", "012", &path));
    EXPECT_EQ(path, tree.Path("/dev/usb/hiddev2"));
    EXPECT_FALSE(FindNodeOfUsbDevice("003", "011", &path));
}

TEST(RealUsbTest, StartsClean)
{
    // Whatever this machine has, none of it is ours, and made-up
    // addresses resolve to nothing.
    EnumerateUsbDevices(
        [](const CUsbDeviceRecord& device)
        {
            // No real device uses this vendor id, so a real machine should report none.
            EXPECT_NE(device.descriptor.idVendor, kVeltraUsbVendorId);
            return true;
        });
    CUsbDeviceRecord device;
    int interfaceNumber = 0;
    EXPECT_FALSE(FindUsbDevice("999:999:0", &device, &interfaceNumber));
}
