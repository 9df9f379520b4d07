/*
 * Tests CVXIOPacket's byte layout and CTwoThreadIOQueue, which passes packets between two threads
 * on a received list and a to-send list, each with a pollable event. Signalled reads an event
 * without blocking. Packet builds a small packet tagged by its report id. The queue tests check
 * FIFO order, when each event is set or reset, that the queue deletes packets still queued when it
 * is destroyed, and that a producer thread and a draining consumer lose no packet.
 */
#include "didir/devices/TwoThreadIOQueue.h"
#include "didir/devices/tests/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using devtest::Bytes;

namespace
{

// Clears the handle's pending bits and waits with a zero timeout; only a result of 0, the index of
// the one handle, counts as signalled.
bool Signalled(ipc::EventPollHandle* handle)
{
    handle->pendingEvents = 0;
    ipc::EventPollHandle* handles[] = {handle};
    return ipc::CThreadBase::WaitForEvents(handles, 1, 0) == 0;
}

// Counts packet destructions.
int g_destroyed = 0;
// CVXIOPacket has a virtual destructor (the override shows it), so the queue deleting through a
// base pointer reaches this count.
struct CountedPacket : CVXIOPacket
{
    ~CountedPacket() override { ++g_destroyed; }
};

CVXIOPacket* Packet(uint8_t id)
{
    auto* packet = new CVXIOPacket;
    // As the SetBytes test shows, the second flag makes the first value the report id, so
    // GetReportId returns id and 0xEE is a one-byte payload.
    packet->SetBytes(false, true, 2, id, 0xEE);
    return packet;
}

} // namespace

TEST(PacketTest, SetDataShapes)
{
    struct Case
    {
        std::vector<uint8_t> data;
        bool hasReportId;
        std::vector<uint8_t> bytes;
        uint8_t reportId;
        int payloadLength;
    };
    // Without a report id a zero byte is put first: {41 42 43} becomes {00 41 42 43}, id 0,
    // payload 3. With one, the first byte is the id: {02 AA} gives id 2, payload 1. The payload
    // always starts one byte into the data.
    const Case cases[] = {
        {{0x41, 0x42, 0x43}, false, {0x00, 0x41, 0x42, 0x43}, 0, 3},
        {{0x02, 0xAA}, true, {0x02, 0xAA}, 2, 1},
        {{}, false, {0x00}, 0, 0},
        {{0x07}, true, {0x07}, 7, 0},
    };
    for (const Case& c : cases)
    {
        CVXIOPacket packet;
        packet.SetData(c.data.data(), unsigned(c.data.size()), c.hasReportId, true);
        EXPECT_EQ(Bytes(&packet), c.bytes);
        EXPECT_EQ(packet.GetReportId(), c.reportId);
        EXPECT_EQ(packet.GetPayloadLength(), c.payloadLength);
        EXPECT_EQ(packet.GetPayload(), packet.GetData() + 1);
        EXPECT_TRUE(packet.m_bFeature);
    }
}

TEST(PacketTest, EmptyPacket)
{
    CVXIOPacket packet;
    EXPECT_EQ(packet.GetReportId(), 0);
    EXPECT_EQ(packet.GetPayload(), nullptr);
    // -1 tells "no data" apart from an empty payload, which gives 0 in the table above.
    EXPECT_EQ(packet.GetPayloadLength(), -1);
    packet.SetReportId(9); // nothing to overwrite
    EXPECT_EQ(packet.GetData(), nullptr);
    // An empty block with a report id stays empty.
    packet.SetData(nullptr, 0, true, false);
    EXPECT_EQ(packet.GetLength(), 0u);
}

TEST(PacketTest, SetDataTwiceAndSetBytes)
{
    CVXIOPacket packet;
    const uint8_t first[] = {1, 2, 3, 4, 5, 6, 7, 8};
    packet.SetData(first, sizeof first, true, false);
    // Replaces all eight earlier bytes. The first flag sets m_bFeature, and without a report id a
    // zero byte leads. 0x141 keeps only 0x41.
    packet.SetBytes(true, false, 2, 0x141, 0x42); // low bytes only
    EXPECT_EQ(Bytes(&packet), (std::vector<uint8_t>{0x00, 0x41, 0x42}));
    EXPECT_TRUE(packet.m_bFeature);
    // Overwrites the leading zero byte written by SetBytes.
    packet.SetReportId(5);
    EXPECT_EQ(packet.GetReportId(), 5);
}

TEST(QueueTest, ReceivedSide)
{
    CTwoThreadIOQueue queue;
    EXPECT_EQ(queue.GetReceived(), nullptr);
    EXPECT_FALSE(Signalled(queue.GetReceivedHandle()));

    queue.PutReceived(Packet(1));
    queue.PutReceived(Packet(2));
    EXPECT_TRUE(Signalled(queue.GetReceivedHandle()));
    std::unique_ptr<CVXIOPacket> a(queue.GetReceived());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetReportId(), 1);
    // The get resets the event even though a packet remains.
    EXPECT_FALSE(Signalled(queue.GetReceivedHandle()));
    // The event is already reset here, so a consumer woken once must call GetReceived until it
    // returns nullptr, as the two-thread test does.
    std::unique_ptr<CVXIOPacket> b(queue.GetReceived());
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetReportId(), 2);
    EXPECT_EQ(queue.GetReceived(), nullptr);
}

TEST(QueueTest, ReceivedBatch)
{
    CTwoThreadIOQueue queue;
    queue.PutReceived(nullptr, 0); // nothing to hand over: no wake-up
    EXPECT_FALSE(Signalled(queue.GetReceivedHandle()));

    queue.PutReceived(Packet(9));
    CVXIOPacket* batch[] = {Packet(1), Packet(2), Packet(3)};
    queue.PutReceived(batch, 3);
    EXPECT_TRUE(Signalled(queue.GetReceivedHandle()));
    std::vector<int> ids;
    while (CVXIOPacket* packet = queue.GetReceived())
    {
        // Every get resets the event, batch or not.
        EXPECT_FALSE(Signalled(queue.GetReceivedHandle()));
        ids.push_back(packet->GetReportId());
        delete packet;
    }
    // The batch goes after the single packet queued before it.
    EXPECT_EQ(ids, (std::vector<int>{9, 1, 2, 3}));
}

TEST(QueueTest, ToSendSide)
{
    CTwoThreadIOQueue queue;
    EXPECT_FALSE(queue.HasToSend());
    queue.PutToSend(Packet(0xA));
    queue.PutToSend(Packet(0xB));
    EXPECT_TRUE(queue.HasToSend());
    EXPECT_TRUE(Signalled(queue.GetToSendHandle()));
    // The to-send event is reset on its own; both packets stay queued.
    queue.ResetToSendEvent();
    EXPECT_FALSE(Signalled(queue.GetToSendHandle()));
    EXPECT_TRUE(queue.HasToSend());
    std::unique_ptr<CVXIOPacket> a(queue.GetToSend());
    std::unique_ptr<CVXIOPacket> b(queue.GetToSend());
    EXPECT_EQ(a->GetReportId(), 0xA);
    EXPECT_EQ(b->GetReportId(), 0xB);
    // FIFO: the first put comes out first, then the list is empty.
    EXPECT_EQ(queue.GetToSend(), nullptr);
    EXPECT_FALSE(queue.HasToSend());
}

TEST(QueueTest, DestructionDeletesBothSides)
{
    g_destroyed = 0;
    {
        CTwoThreadIOQueue queue;
        queue.PutReceived(new CountedPacket);
        queue.PutReceived(new CountedPacket);
        queue.PutToSend(new CountedPacket);
    }
    // Two received and one to-send packet, all deleted by the queue's destructor.
    EXPECT_EQ(g_destroyed, 3);
}

// A producer thread and a consumer that waits on the event and drains:
// every packet arrives once, in order, with no lost wake-up.
TEST(QueueTest, ProducerConsumerLosesNothing)
{
    CTwoThreadIOQueue queue;
    constexpr int kCount = 20000;
    std::thread producer(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
            {
                auto* packet = new CVXIOPacket;
                // With a report id, the int's first byte becomes the id. The consumer copies the
                // whole int from GetData, which starts at that byte, so the value reads back
                // whole.
                packet->SetData(&i, sizeof i, true, false);
                queue.PutReceived(packet);
                // The id wraps at 256; to-send packets are only counted, never checked for order.
                queue.PutToSend(Packet(uint8_t(i)));
            }
        });
    int expected = 0;
    int sent = 0;
    ipc::EventPollHandle* handles[] = {queue.GetReceivedHandle()};
    while (expected < kCount)
    {
        // Any result other than -2 counts as a wake-up. A -2 after 5 s is reported as a lost
        // wake-up.
        ASSERT_NE(ipc::CThreadBase::WaitForEvents(handles, 1, 5000), -2) << "lost wake-up at " << expected;
        while (CVXIOPacket* packet = queue.GetReceived())
        {
            int value;
            std::memcpy(&value, packet->GetData(), sizeof value);
            EXPECT_EQ(value, expected);
            ++expected;
            delete packet;
        }
        // To-send packets drained in the loop are counted here; any left after the last received
        // packet are drained after the join.
        while (CVXIOPacket* packet = queue.GetToSend())
        {
            ++sent;
            delete packet;
        }
    }
    producer.join();
    while (CVXIOPacket* packet = queue.GetToSend())
    {
        ++sent;
        delete packet;
    }
    EXPECT_EQ(sent, kCount);
}
