/*
 * Tests the threaded HID port against a fake HID device. The test pushes usage events into a fake
 * node and reads back the packets the port assembles, and it checks written reports against the
 * fake's write log. A packet is the report id followed by one byte per declared usage. A usage not
 * set in the current round keeps its earlier value. Packets are awaited on real time, while the
 * fixture's manual clock drives write pacing.
 */
#include "didir/devices/HIDPort.h"
#include "didir/devices/tests/DeviceTestSupport.h"
#include "didir/devices/tests/FakeHid.h"

#include <gtest/gtest.h>

using namespace devtest;

namespace
{

const char* kNode = "/dev/usb/hiddev0";

class HidTest : public ::testing::Test
{
protected:
    ManualClock clock;
    ClockScope scope{&clock};
    FakeHid hid;

    // Adds the board at kNode with one input report, id 2, whose usages start at 0xA0, 0xA1 and so
    // on. Those are the values a packet shows for usages the events did not set. The static
    // overload lets a test use a FakeHid of its own.
    FakeHidNode& Board(uint16_t product = 0x0001, size_t usages = 8) { return Board(hid, product, usages); }
    static FakeHidNode& Board(FakeHid& hid, uint16_t product = 0x0001, size_t usages = 8)
    {
        FakeHidNode& node = hid.Add(kNode, kVeltraUsbVendorId, product);
        std::vector<uint8_t> initial(usages);
        for (size_t i = 0; i < usages; ++i)
            initial[i] = uint8_t(0xA0 + i);
        node.reports[2] = initial;
        return node;
    }
    // Every packet that arrives within a short while.
    std::vector<std::vector<uint8_t>> Drain(CThreadedHIDPort& port, size_t atLeast)
    {
        std::vector<std::vector<uint8_t>> out;
        while (out.size() < atLeast)
        {
            std::unique_ptr<CVXIOPacket> packet(WaitPacket(port, 2000));
            if (!packet)
                break;
            out.push_back(Bytes(packet.get()));
        }
        // Nothing further.
        std::unique_ptr<CVXIOPacket> extra(WaitPacket(port, 250));
        if (extra)
            out.push_back(Bytes(extra.get()));
        return out;
    }
};

// Events of the form {report, usage index, value} for each index from from to to, each valued base
// plus index. For example, Usages(2, 0, 2, 0x30) gives {2,0,0x30}, {2,1,0x31}, {2,2,0x32}.
std::vector<std::array<int, 3>> Usages(int report, int from, int to, int base)
{
    std::vector<std::array<int, 3>> events;
    for (int i = from; i <= to; ++i)
        events.push_back({report, i, base + i});
    return events;
}

} // namespace

TEST_F(HidTest, Assembly)
{
    struct Case
    {
        const char* name;
        std::vector<std::array<int, 3>> events;
        std::vector<std::vector<uint8_t>> packets;
    };
    auto concat = [](std::vector<std::array<int, 3>> a, const std::vector<std::array<int, 3>>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // An event with usage index -1 ends its report. In the third case, setting usage 0 again
    // closes the partial report first, and the rest start a new one. The fourth case skips report
    // 9, usage index 40 and id 300. The fifth skips end events for ids 1 and 0, which the board
    // did not declare.
    const Case cases[] = {
        {"whole report, then its end event",
         concat(Usages(2, 0, 7, 0x10), {{2, -1, 0}}),
         {{2, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}}},
        {"partial report closed by the end event keeps the previous values",
         concat(Usages(2, 0, 3, 0x10), {{2, -1, 0}}),
         {{2, 0x10, 0x11, 0x12, 0x13, 0xA4, 0xA5, 0xA6, 0xA7}}},
        {"a usage repeated before the report completed",
         concat(concat(Usages(2, 0, 1, 0x10), {{2, 0, 0x55}}), concat(Usages(2, 1, 7, 0x20), {{2, -1, 0}})),
         {{2, 0x10, 0x11, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7},
          {2, 0x55, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}}},
        {"unknown report ids and usage indexes are skipped",
         concat({{9, 0, 1}, {2, 40, 1}, {300, -1, 0}}, concat(Usages(2, 0, 7, 0), {{2, -1, 0}})),
         {{2, 0, 1, 2, 3, 4, 5, 6, 7}}},
        {"end events of ids the device did not declare, below its largest, are skipped",
         concat(concat({{1, -1, 0}, {0, -1, 0}}, Usages(2, 0, 7, 0)), {{1, -1, 0}, {2, -1, 0}}),
         {{2, 0, 1, 2, 3, 4, 5, 6, 7}}},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own fake and port, so values held from one case cannot leak into the
        // next.
        FakeHid fresh;
        Board(fresh);
        CThreadedHIDPort port;
        ASSERT_EQ(port.Open(kNode), 0) << c.name;
        fresh.Push(kNode, c.events);
        EXPECT_EQ(Drain(port, c.packets.size()), c.packets) << c.name;
        port.Close();
    }
}

TEST_F(HidTest, PartialReportDeliveredWhenEventsStop)
{
    Board();
    CThreadedHIDPort port;
    ASSERT_EQ(port.Open(kNode), 0);
    // There is no end event: the three set usages and the five held ones arrive as one packet once
    // the events stop.
    hid.Push(kNode, Usages(2, 0, 2, 0x30));
    EXPECT_EQ(Drain(port, 1),
              (std::vector<std::vector<uint8_t>>{{2, 0x30, 0x31, 0x32, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}}));
}

TEST_F(HidTest, ShortRecordProduct)
{
    // For this product a 10-usage report is delivered cut to 8 values after the id.
    Board(CHIDPort::kShortRecordProduct, 10);
    CThreadedHIDPort port;
    ASSERT_EQ(port.Open(kNode), 0);
    hid.Push(kNode, Usages(2, 0, 9, 0x40));
    const auto packets = Drain(port, 1);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], (std::vector<uint8_t>{2, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47}));
}

TEST_F(HidTest, LargeReportsStayWithinTheReadBuffer)
{
    // Report 1 has 1024 usages, so each packet is 1025 bytes with its id. Report 3 has 1025 usages
    // and is refused, so its event at index 5 yields no packet.
    FakeHidNode& node = hid.Add(kNode, kVeltraUsbVendorId, 1);
    node.reports[1] = std::vector<uint8_t>(1024, 0);
    node.reports[3] = std::vector<uint8_t>(1025, 0); // too many usages: refused
    CThreadedHIDPort port;
    ASSERT_EQ(port.Open(kNode), 0);
    std::vector<std::array<int, 3>> events;
    for (int round = 0; round < 3; ++round)
    {
        auto one = Usages(1, 0, 1023, round);
        events.insert(events.end(), one.begin(), one.end());
    }
    events.push_back({3, 5, 1});
    hid.Push(kNode, events);
    const auto packets = Drain(port, 3);
    ASSERT_EQ(packets.size(), 3u);
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_EQ(packets[size_t(round)].size(), 1025u);
        // Each round's usage 0 carries the round number, so packet order is checked by its first
        // value byte.
        EXPECT_EQ(packets[size_t(round)][1], uint8_t(round));
    }
}

TEST_F(HidTest, NodeWithoutInputReports)
{
    // The node declares no input report, so events for report 0 produce no packet.
    hid.Add(kNode, kVeltraUsbVendorId, 1);
    CThreadedHIDPort port;
    ASSERT_EQ(port.Open(kNode), 0);
    hid.Push(kNode, {{0, 0, 1}, {0, -1, 0}});
    EXPECT_TRUE(Drain(port, 0).empty());
}

TEST_F(HidTest, OpenErrors)
{
    // Open returns the errno: ENOENT for a node the fake lacks, and the node's openError
    // otherwise. Neither failure leaves a running thread or an open fake handle.
    hid.Add("/dev/hiddev1", kVeltraUsbVendorId, 1).openError = EACCES;
    CThreadedHIDPort port;
    EXPECT_EQ(port.Open("/dev/hiddev9"), ENOENT);
    EXPECT_EQ(port.Open("/dev/hiddev1"), EACCES);
    EXPECT_FALSE(port.IsRunning());
    EXPECT_EQ(hid.OpenCount(), 0);
}

TEST_F(HidTest, WritesAndPacing)
{
    Board();
    CThreadedHIDPort port;
    // Queued while closed: goes out after the open.
    auto* early = new CVXIOPacket;
    early->SetBytes(false, true, 2, 1, 0x01);
    port.Write(early);
    ASSERT_EQ(port.Open(kNode), 0);
    auto* output = new CVXIOPacket;
    output->SetBytes(false, true, 3, 0x02, 0x10, 0x20);
    auto* feature = new CVXIOPacket;
    feature->SetBytes(true, true, 3, 0x02, 0x10, 0x20);
    // At 1026 bytes this packet is never written, which is why only three reports reach the log.
    auto* tooLong = new CVXIOPacket;
    std::vector<uint8_t> big(1026, 7);
    tooLong->SetData(big.data(), unsigned(big.size()), true, false);
    port.Write(output);
    port.Write(tooLong);
    port.Write(feature);
    // The fake clock moves 1 ms at a time until everything went out.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The 10 s wall-time limit stops a stuck port from hanging the test.
    while (hid.Written().size() < 3 && std::chrono::steady_clock::now() < end)
    {
        clock.Advance(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // After the three writes, 50 ms more of fake time and 150 ms of real time give any extra write
    // a chance to appear before the size check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    clock.Advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto written = hid.Written();
    ASSERT_EQ(written.size(), 3u);
    // The first packet byte becomes the report id and the rest the values; the feature flag
    // selects the feature report type.
    EXPECT_EQ(written[0].type, uint32_t(HID_REPORT_TYPE_OUTPUT));
    EXPECT_EQ(written[0].id, 1u);
    EXPECT_EQ(written[1].type, uint32_t(HID_REPORT_TYPE_OUTPUT));
    EXPECT_EQ(written[1].id, 2u);
    EXPECT_EQ(written[1].values, (std::vector<uint8_t>{0x10, 0x20}));
    EXPECT_EQ(written[2].type, uint32_t(HID_REPORT_TYPE_FEATURE));
    EXPECT_EQ(written[2].values, (std::vector<uint8_t>{0x10, 0x20}));
    // Consecutive writes must be at least 10 ms of fake time apart.
    EXPECT_GE(written[1].atMs - written[0].atMs, 10u);
    EXPECT_GE(written[2].atMs - written[1].atMs, 10u);
}
