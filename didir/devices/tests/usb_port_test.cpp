#include "didir/devices/ProlificPort.h"
#include "didir/devices/USBPort.h"
#include "didir/devices/tests/DeviceTestSupport.h"
#include "didir/devices/tests/FakeUsb.h"

#include <gtest/gtest.h>

using namespace devtest;

namespace
{

class UsbTest : public ::testing::Test
{
protected:
    FakeUsb usb;
    void SetUp() override { usb.Add("002", "005", kVeltraUsbVendorId, 0xC3); }
};

std::vector<UsbTransfer> Controls(FakeUsb& usb)
{
    std::vector<UsbTransfer> out;
    for (const UsbTransfer& t : usb.Transfers())
        if (t.kind == "control")
            out.push_back(t);
    return out;
}

} // namespace

TEST_F(UsbTest, EndpointsPerInterface)
{
    struct Case
    {
        const char* path;
        int endpoint;
        int size;
    };
    const Case cases[] = {{"002:005:0", 0x81, 8}, {"002:005:1", 0x82, 3}, {"002:005:2", 0, 0}};
    for (const Case& c : cases)
    {
        FakeUsb fresh;
        fresh.Add("002", "005", kVeltraUsbVendorId, 0xC3);
        if (c.endpoint)
            fresh.FeedInterrupt(c.endpoint, {0x05, 0x01, 0x02});
        CThreadedUSBPort port;
        ASSERT_EQ(port.Open(c.path), 0) << c.path;
        std::unique_ptr<CVXIOPacket> packet(WaitPacket(port, c.endpoint ? 2000 : 300));
        port.Close();
        if (!c.endpoint)
        {
            EXPECT_FALSE(packet) << c.path;
            EXPECT_TRUE(fresh.Reads().empty()) << c.path;
            continue;
        }
        ASSERT_TRUE(packet) << c.path;
        EXPECT_EQ(Bytes(packet.get()), (std::vector<uint8_t>{0x05, 0x01, 0x02}));
        const auto reads = fresh.Reads();
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads[0].endpoint, c.endpoint);
        EXPECT_EQ(reads[0].size, c.size);
    }
}

TEST_F(UsbTest, OpenResults)
{
    CUSBPort port;
    EXPECT_EQ(port.Open("002:006:0"), 2);
    EXPECT_EQ(port.Open("2:5:0"), 2); // names are compared as text
    EXPECT_EQ(port.Open("002005"), 2);
    EXPECT_EQ(port.Open(""), 2);
    EXPECT_FALSE(port.IsOpen());

    usb.unclaimable.insert(0);
    EXPECT_EQ(port.Open("002:005:0"), 13);
    EXPECT_EQ(usb.OpenHandles(), 0);
    usb.unclaimable.clear();

    usb.openErrno = EACCES;
    EXPECT_EQ(port.Open("002:005:0"), EACCES);
    usb.openErrno = 0;

    // A kernel driver holds the interface and the device cannot be opened
    // again after the detach.
    usb.driverHeld.insert(1);
    usb.reopenFailures = 1;
    EXPECT_EQ(port.Open("002:005:1"), 13);
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(UsbTest, KernelDriverIsDetached)
{
    usb.driverHeld.insert(0);
    CUSBPort port;
    EXPECT_EQ(port.Open("002:005:0"), 0);
    EXPECT_EQ(usb.Calls(),
              (std::vector<std::string>{"open", "claim 0", "detach 0", "close", "open", "claim 0"}));
    port.Close();
    EXPECT_EQ(usb.OpenHandles(), 0);
    EXPECT_EQ(usb.Calls().back(), "close");
}

TEST_F(UsbTest, ReportsOut)
{
    usb.Add("002", "007", kVeltraUsbVendorId, 0x38).outEndpoints = {{0, 0x01}};
    struct Case
    {
        const char* path;
        bool feature;
        UsbTransfer expected;
    };
    const Case cases[] = {
        {"002:005:1", true, {"control", 0x21, 9, 0x0305, 1, 0, 0, {0x05, 0xAA}}},
        {"002:005:1", false, {"control", 0x21, 9, 0x0205, 1, 0, 0, {0x05, 0xAA}}},
        {"002:007:0", false, {"interrupt-write", 0, 0, 0, 0, 0x01, 0, {0x05, 0xAA}}},
        {"002:007:0", true, {"control", 0x21, 9, 0x0305, 0, 0, 0, {0x05, 0xAA}}},
    };
    for (const Case& c : cases)
    {
        usb.ClearLogs();
        CThreadedUSBPort port;
        ASSERT_EQ(port.Open(c.path), 0);
        auto* packet = new CVXIOPacket;
        packet->SetBytes(c.feature, true, 2, 0x05, 0xAA);
        port.Write(packet);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (usb.Transfers().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        port.Close();
        const auto transfers = usb.Transfers();
        ASSERT_EQ(transfers.size(), 1u) << c.path;
        const UsbTransfer& t = transfers[0];
        EXPECT_EQ(t.kind, c.expected.kind);
        EXPECT_EQ(t.requestType, c.expected.requestType);
        EXPECT_EQ(t.request, c.expected.request);
        EXPECT_EQ(t.value, c.expected.value);
        EXPECT_EQ(t.index, c.expected.index);
        EXPECT_EQ(t.endpoint, c.expected.endpoint);
        EXPECT_EQ(t.data, c.expected.data);
    }
}

TEST_F(UsbTest, CloseIsBounded)
{
    CThreadedUSBPort idle;
    idle.Close(); // never started: nothing happens

    CThreadedUSBPort port;
    ASSERT_EQ(port.Open("002:005:0"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    port.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(port.IsRunning());
    EXPECT_EQ(usb.OpenHandles(), 0);
}

// ------------------------------------------------------------ bridge

namespace
{

class BridgeTest : public ::testing::Test
{
protected:
    FakeUsb usb;
    ScaledClock clock{20};
    ClockScope scope{&clock};
    void SetUp() override { usb.Add("002", "005", kVeltraUsbVendorId, 0x2303); }
};

} // namespace

TEST_F(BridgeTest, LineCodingAndControlLines)
{
    CThreadedProlificPort port;
    ASSERT_EQ(port.Open("002:005:0"), 0);
    // The open left DTR off and RTS on.
    auto controls = Controls(usb);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].request, 0x22);
    EXPECT_EQ(controls[0].value, 0);
    EXPECT_EQ(controls[1].value, 2);

    usb.ClearLogs();
    EXPECT_TRUE(port.SetSettings(57600, 8, 1, 1));
    EXPECT_EQ(usb.LineCoding(), (std::vector<uint8_t>{0x00, 0xE1, 0x00, 0x00, 0x01, 0x01, 0x08}));
    uint32_t baud = 0;
    uint8_t data = 0, parity = 0, stop = 0;
    EXPECT_TRUE(port.GetSettings(&baud, &data, &parity, &stop));
    EXPECT_EQ(baud, 57600u);
    EXPECT_EQ(stop, 1);

    struct Case
    {
        int code;
        int state;
    };
    const Case cases[] = {{5, 3}, {7, 3}, {4, 1}, {6, 0}, {3, 2}, {0, 2}};
    for (const Case& c : cases)
    {
        usb.ClearLogs();
        EXPECT_TRUE(port.SetLine(c.code));
        controls = Controls(usb);
        ASSERT_EQ(controls.size(), 1u);
        EXPECT_EQ(controls[0].requestType, 0x21);
        EXPECT_EQ(controls[0].request, 0x22);
        EXPECT_EQ(controls[0].value, c.state) << c.code;
        EXPECT_TRUE(controls[0].data.empty());
    }
}

TEST_F(BridgeTest, SettingsCycle)
{
    CThreadedProlificPort port;
    ASSERT_EQ(port.Open("002:005:0"), 0);
    const std::vector<uint8_t> expected[] = {{0x80, 0x25, 0, 0, 2, 1, 8},
                                             {0x80, 0x25, 0, 0, 0, 0, 8},
                                             {0x00, 0x4B, 0, 0, 0, 0, 8},
                                             {0x00, 0xE1, 0, 0, 0, 0, 8},
                                             {0x80, 0x25, 0, 0, 2, 1, 8}};
    for (const auto& coding : expected)
    {
        uint32_t baud;
        uint8_t data, parity, stop;
        EXPECT_TRUE(port.NextSettings(&baud, &data, &parity, &stop));
        EXPECT_EQ(usb.LineCoding(), coding);
    }
    port.SetSettings(38400, 8, 0, 0);
    uint32_t baud;
    uint8_t data, parity, stop;
    EXPECT_TRUE(port.NextSettings(&baud, &data, &parity, &stop));
    EXPECT_EQ(baud, 38400u);
}

TEST_F(BridgeTest, DataAndIdentification)
{
    CThreadedProlificPort port;
    ASSERT_EQ(port.Open("002:005:0"), 0);
    usb.FeedBulk({0x31, 0x32});
    std::unique_ptr<CVXIOPacket> packet(WaitPacket(port));
    ASSERT_TRUE(packet);
    EXPECT_EQ(Bytes(packet.get()), (std::vector<uint8_t>{0, 0x31, 0x32}));

    usb.ClearLogs();
    auto* feature = new CVXIOPacket;
    feature->SetBytes(true, true, 2, 0, 0x77);
    auto* data = new CVXIOPacket;
    data->SetBytes(false, true, 3, 0, 0x41, 0x42);
    port.Write(feature);
    port.Write(data);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<UsbTransfer> writes;
    while (writes.empty() && std::chrono::steady_clock::now() < end)
    {
        for (const UsbTransfer& t : usb.Transfers())
            if (t.kind == "bulk-write")
                writes.push_back(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].endpoint, 0x02);
    EXPECT_EQ(writes[0].data, (std::vector<uint8_t>{0x41, 0x42}));

    struct Case
    {
        std::vector<uint8_t> reply;
        std::string text;
    };
    const Case cases[] = {{{0x4D, 0x28, 0x41, 0x42, 0x43, 0x29}, "M(ABC)"},
                          {{0x08, 0x21, 0x22, 0x09}, "(AB)"}};
    port.SetSettings(19200, 8, 0, 0);
    for (const Case& c : cases)
    {
        usb.ClearLogs();
        // The reply comes once the identification has set 1200 7N1.
        usb.SetOnLineCoding(
            [&](const std::vector<uint8_t>& coding)
            {
                if (coding == std::vector<uint8_t>{0xB0, 0x04, 0, 0, 0, 0, 7})
                    usb.FeedBulk(c.reply);
            });
        testing::internal::CaptureStdout();
        const std::string text = port.GetIdentification();
        const std::string out = testing::internal::GetCapturedStdout();
        usb.SetOnLineCoding(nullptr);
        EXPECT_EQ(text, c.text);
        EXPECT_NE(out.find("read count = 1\n"), std::string::npos);
        // The saved setting is back.
        EXPECT_EQ(usb.LineCoding(), (std::vector<uint8_t>{0x00, 0x4B, 0, 0, 0, 0, 8}));
    }
}

TEST_F(BridgeTest, DetectionFindsReplyAnywhere)
{
    CThreadedProlificPort port;
    ASSERT_EQ(port.Open("002:005:0"), 0);
    usb.onBulkWrite = [&](const std::vector<uint8_t>& bytes)
    {
        if (bytes.size() >= 4 && bytes[0] == 0x55 &&
            usb.LineCoding() == std::vector<uint8_t>{0x80, 0x25, 0, 0, 0, 0, 8})
            usb.FeedBulk({0x00, 0x55, 0xAA, 0x16, 0x02, 0x00});
    };
    EXPECT_TRUE(port.DetectSettings(false));
    EXPECT_EQ(usb.LineCoding(), (std::vector<uint8_t>{0x80, 0x25, 0, 0, 0, 0, 8}));
    port.Close();
    // Closed: the last outcome at once.
    EXPECT_TRUE(port.DetectSettings(true));
}
