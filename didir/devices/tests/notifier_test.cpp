/*
 * Tests the device notifier of CVXEnumerator against a sandboxed device tree, a fake USB bus and
 * fake hiddev nodes. Each test plugs or unplugs boards through FakeUsb and FakeHid, starts the
 * notifier with two Collector callbacks, and checks which port names are reported as arrived or
 * removed. SetUp installs an empty Bluetooth inquiry and short notifier timings. TearDown stops
 * the notifier before clearing that inquiry. WaitFor polls for an expected report, and Settle
 * leaves time for any extra report to show up.
 */
#include "didir/devices/VXEnumerator.h"
#include "didir/devices/tests/DeviceTree.h"
#include "didir/devices/tests/FakeHid.h"
#include "didir/devices/tests/FakeUsb.h"

#include "didir/devices/BtBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace devtest;

namespace
{

// Answers every Bluetooth inquiry with an empty list, so only USB devices reach the notifier.
struct NoSlates : IBtInquiry
{
    std::vector<CBtInquiryResponse> Inquire() override { return {}; }
};

class NotifierTest : public vxtest::SandboxTest
{
protected:
    DeviceTree tree{sandbox.root()};
    FakeUsb usb;
    FakeHid hid;
    NoSlates slates;
    Collector arrived;
    Collector removed;
    // Declared last, so it is destroyed first, while the collectors and fakes its thread may still
    // touch are alive.
    CVXEnumerator enumerator;

    void SetUp() override
    {
        // A global hook pointing at a fixture member, so TearDown must clear it before the fixture
        // goes.
        SetBtInquiry(&slates);
        enumerator.SetNotifierTimings(20, 50);
    }
    void TearDown() override
    {
        // Stopping first means the notifier thread has ended before the inquiry hook is cleared.
        enumerator.StopNotifier();
        SetBtInquiry(nullptr);
    }
    // A board on bus/device with its hiddev node.
    void PlugBoard(const std::string& bus, const std::string& device, const std::string& node,
                   uint16_t product = 1)
    {
        // The hiddev node carries the bus and device as numbers, so "001" and "002" become 1 and
        // 2, matching the USB entry added next.
        hid.Add(tree.Node(node), kVeltraUsbVendorId, product, uint32_t(std::stoi(bus)),
                uint32_t(std::stoi(device)));
        usb.Add(bus, device, kVeltraUsbVendorId, product);
    }
    // Polls every 5 ms for up to 5 s and returns false on timeout, so a missing report fails the
    // test instead of hanging it.
    static bool WaitFor(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Long compared with the 20 and 50 ms timings from SetUp, so a later check sees what further
    // passes would report.
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }
};

} // namespace

TEST_F(NotifierTest, ArrivalAndRemoval)
{
    PlugBoard("001", "002", "/dev/usb/hiddev0");
    usb.Add("001", "003", 0x1111, 1); // another vendor, never reported
    enumerator.StartNotifier(arrived.Callback(), removed.Callback());
    const std::wstring first = Wide(tree.Path("/dev/usb/hiddev0"));
    // What was present is reported once, by the enumeration before the thread.
    EXPECT_EQ(arrived.Names(), std::vector<std::wstring>{first});
    Settle();
    // Still one after several passes, so the running thread does not report the already known
    // board again.
    EXPECT_EQ(arrived.Names().size(), 1u);
    EXPECT_TRUE(removed.Records().empty());

    arrived.Clear();
    PlugBoard("001", "004", "/dev/usb/hiddev1", 0x1001);
    // A device with this product and no hiddev node is reported by its address,
    // "bus:device:interface", here "002:007:0".
    usb.Add("002", "007", kVeltraUsbVendorId, 0x2303);
    ASSERT_TRUE(WaitFor([&] { return arrived.Records().size() >= 2; }));
    Settle();
    auto names = arrived.Names();
    // The two arrivals may come in either order, so both lists are sorted before comparing.
    std::sort(names.begin(), names.end());
    std::vector<std::wstring> expected{L"002:007:0", Wide(tree.Path("/dev/usb/hiddev1"))};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // Removing only the USB entry is enough to report the removal; the hiddev node file stays in
    // the tree.
    usb.Remove("001", "002");
    ASSERT_TRUE(WaitFor([&] { return !removed.Records().empty(); }));
    Settle();
    const auto records = removed.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::wstring(records[0].m_strPortName.GetString()), first);
    EXPECT_EQ(uint32_t(records[0].m_nPortType), 3u);
    EXPECT_EQ(records[0].m_nDeviceType, 0u);
    EXPECT_EQ(records[0].m_bFlag1 + records[0].m_bFlag2 + records[0].m_bFlag3, 3);
}

TEST_F(NotifierTest, DeviceWithoutNodeIsNeitherArrivedNorRemoved)
{
    enumerator.StartNotifier(arrived.Callback(), removed.Callback());
    // Unlike product 0x2303 above, product 1 with no node is never reported, so its removal is not
    // reported either.
    usb.Add("001", "009", kVeltraUsbVendorId, 1); // its node never shows up
    Settle();
    usb.Remove("001", "009");
    Settle();
    EXPECT_TRUE(arrived.Records().empty());
    EXPECT_TRUE(removed.Records().empty());
}

TEST_F(NotifierTest, NodeThatAppearsDuringTheWait)
{
    // A node wait of 400 ms covers the node that appears 100 ms after its USB entry.
    enumerator.SetNotifierTimings(20, 400);
    enumerator.StartNotifier(arrived.Callback(), removed.Callback());
    Settle();
    usb.Add("001", "006", kVeltraUsbVendorId, 2); // its node comes a little later
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hid.Add(tree.Node("/dev/hiddev4"), kVeltraUsbVendorId, 2, 1, 6);
    ASSERT_TRUE(WaitFor([&] { return !arrived.Records().empty(); }));
    EXPECT_EQ(arrived.Names(), std::vector<std::wstring>{Wide(tree.Path("/dev/hiddev4"))});
    EXPECT_EQ(std::wstring(arrived.Records()[0].m_strDisplayName.GetString()),
              L"Quillane QL-770 (0x2) - on USB");
}

TEST_F(NotifierTest, StopDuringNodeWaitEndsThePass)
{
    // A node wait of a minute: the pass blocks on the new device, so only StopNotifier can end it.
    enumerator.SetNotifierTimings(20, 60000);
    PlugBoard("001", "002", "/dev/usb/hiddev0");
    enumerator.StartNotifier(arrived.Callback(), removed.Callback());
    Settle();
    arrived.Clear();
    usb.Add("001", "005", kVeltraUsbVendorId, 1); // waits for its node
    usb.Remove("001", "002");
    Settle();
    const auto start = std::chrono::steady_clock::now();
    enumerator.StopNotifier();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(enumerator.GetNotifier(), nullptr);
    EXPECT_TRUE(arrived.Records().empty());
    // The pass ended by Stop reports neither the new device nor the removal seen in the same pass.
    EXPECT_TRUE(removed.Records().empty());
}

TEST_F(NotifierTest, StopAndRestart)
{
    // With a one-minute first timing, the stop below still returns quickly, so stopping does not
    // wait out that interval.
    enumerator.SetNotifierTimings(60000, 50);
    enumerator.StartNotifier(arrived.Callback(), removed.Callback());
    Settle();
    // Starting again replaces the running notifier.
    enumerator.StartNotifier(arrived.Callback(), removed.Callback());
    CDeviceNotifier* notifier = enumerator.GetNotifier();
    ASSERT_NE(notifier, nullptr);
    EXPECT_TRUE(notifier->IsRunning());
    const auto start = std::chrono::steady_clock::now();
    enumerator.StopNotifier();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(arrived.Records().empty());
}

TEST_F(NotifierTest, DeletingTheEnumeratorJoinsTheNotifier)
{
    // On the heap, so the test controls when the destructor runs while the notifier thread is
    // still running.
    auto* owned = new CVXEnumerator;
    owned->SetNotifierTimings(60000, 50);
    owned->StartNotifier(arrived.Callback(), removed.Callback());
    ASSERT_TRUE(owned->GetNotifier()->IsRunning());
    delete owned; // returns only after the thread ended
    SUCCEED();
}
