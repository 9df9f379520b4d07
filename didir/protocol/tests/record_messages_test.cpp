// The board record messages: golden bytes, fixed reserved sizes, counts
// checked before allocation, and lists written in two passes.
#include "didir/protocol/DidirRecordMessages.h"
#include "ipc/tests/HexBytes.h"
#include "ipc/tests/IpcTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <vector>

using namespace ipctest;

namespace
{

// The payload: the body after the header (5 bytes, 9 for blocking kinds).
std::vector<unsigned char> Payload(MessageIntf* message)
{
    // The body must be exactly GetSize bytes; the header is skipped as 5 bytes for async messages
    // and 9 for blocking ones, so an async body of 1423 bytes gives a payload of 1418.
    auto body = BodyBytes(message);
    EXPECT_EQ(body.size(), message->GetSize());
    const size_t header = message->GetMessageKind() == MessageKindAsync ? 5 : 9;
    return std::vector<unsigned char>(body.begin() + long(header), body.end());
}

class TypedMessages : public ::testing::Test
{
protected:
    void SetUp() override { setlocale(LC_ALL, "C.UTF-8"); }
    void TearDown() override { setlocale(LC_ALL, "C"); }
};

} // namespace

TEST_F(TypedMessages, EmptyBoardSettingsGoldenPayload)
{
    CObjectPtr<CDidirSettingsMessage> sent;
    // With a null record list the payload is only a zero count of 4 bytes; a second message made
    // the same way must read that body and write identical bytes back.
    CDidirSettingsMessage::Create(sent, 15, static_cast<const CVXDidirRecordList*>(nullptr));
    EXPECT_EQ(Payload(sent), Hex("00 00 00 00"));
    CObjectPtr<CDidirSettingsMessage> placeholder;
    CDidirSettingsMessage::Create(placeholder, 15, static_cast<const CVXDidirRecordList*>(nullptr));
    ASSERT_TRUE(placeholder->Deserialize(MakeBody(BodyBytes(sent))));
    EXPECT_EQ(BodyBytes(placeholder), BodyBytes(sent));
}

TEST_F(TypedMessages, EdgeOrientationPoints)
{
    CVXEdgeOrientPoints set;
    // Grid 0 becomes 1 row by 2 columns of zero floats, and the set owns it.
    set.AllocateGrid(0, 1, 2);
    set.Grids[0].Rows[0][0] = 1.0f;
    set.Grids[0].Rows[0][1] = 2.0f;
    CObjectPtr<CEdgeOrientPtsMessage> m;
    CEdgeOrientPtsMessage::Create(m, 228, 5, &set);
    // Changing the source after Create must not reach the payload, which still holds 1.0 (3f 80 00
    // 00).
    set.Grids[0].Rows[0][0] = 9.0f; // the message holds its own copy
    const auto payload = Payload(m);
    // Layout: value 5, rows 1, columns 2, the floats 1.0 and 2.0 big-endian, then 40 zero bytes,
    // which are three empty grids of 8 count bytes each (24) plus four float values (16).
    EXPECT_EQ(payload, Hex("00 00 00 05 00 00 00 01 00 00 00 02 3f 80 00 00 40 00 00 00 "
                           "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                           "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    CObjectPtr<CEdgeOrientPtsMessage> reader;
    CEdgeOrientPtsMessage::Create(reader, 228, 0, nullptr);
    ASSERT_TRUE(reader->Deserialize(MakeBody(BodyBytes(m))));
    int32_t value = 0;
    {
        CVXEdgeOrientPoints view;
        // The view is filled with OwnsData false, so it points at the reader's grids and frees
        // nothing when it goes out of scope.
        reader->GetValues(&value, &view);
        EXPECT_EQ(value, 5);
        EXPECT_FALSE(view.OwnsData);
        ASSERT_EQ(view.Grids[0].RowCount, 1);
        EXPECT_EQ(view.Grids[0].Rows[0][1], 2.0f);
    }
    CVXEdgeOrientPoints again;
    // A null value pointer is skipped; the grids are still filled, and they read 1.0 even though
    // the earlier view has been destroyed.
    reader->GetValues(nullptr, &again);
    EXPECT_EQ(again.Grids[0].Rows[0][0], 1.0f); // intact after the view died
    EXPECT_EQ(BodyBytes(reader), BodyBytes(m));

    // Hostile grids: negative counts and grids larger than the body fail.
    for (const char* grid : {"ff ff ff ff 00 00 00 01", "00 00 00 01 ff ff ff ff", "7f ff ff ff 7f ff ff ff",
                             "00 01 00 00 00 00 00 01"})
    {
        // Header bytes: id 0xe4 (228), the async kind byte, then value 5. The grid cases are
        // negative rows, negative columns, 0x7fffffff by 0x7fffffff, and 65536 rows of 1 column;
        // each asks for more floats than the short body holds.
        auto body = Hex("00 00 00 e4 01 00 00 00 05");
        const auto g = Hex(grid);
        body.insert(body.end(), g.begin(), g.end());
        EXPECT_FALSE(reader->Deserialize(MakeBody(body))) << grid;
    }
    // A grid without columns holds nothing: kept empty, whatever its row count.
    auto noColumns = Hex("00 00 00 e4 01 00 00 00 05 7f ff ff ff 00 00 00 00");
    // Adds three empty grids (3 x 8 bytes) and four values (16 bytes), so the body is complete;
    // rows 0x7fffffff with 0 columns need no float bytes and must be accepted as an empty grid.
    noColumns.resize(noColumns.size() + 3 * 8 + 16, 0);
    ASSERT_TRUE(reader->Deserialize(MakeBody(noColumns)));
    CVXEdgeOrientPoints empty;
    reader->GetValues(nullptr, &empty);
    EXPECT_EQ(empty.Grids[0].RowCount, 0);
    EXPECT_EQ(empty.Grids[0].Rows, nullptr);
}

TEST_F(TypedMessages, OrientationDataReservesRoomForEightyPoints)
{
    // Eighty points, each holding i, -i, 2i and 7, so a point read back can be checked by its
    // index.
    std::vector<VXOrientPoint> points(80);
    for (int i = 0; i < 80; ++i)
        points[size_t(i)] = VXOrientPoint{{i, -i, i * 2, 7}};
    const int v[6] = {1, 2, 3, 4, 5, 6};
    const int three = 3, two = 2;
    // Count A is 3 and count B is 2, so 3 x 2 = 6 points are meaningful.
    CVXOrientData data(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], L"nm", &three, &two, points.data());
    CObjectPtr<COrientDataMessage> m;
    COrientDataMessage::Create(m, 221, data);
    // 1316 bytes = 24 for six ints + 4 for the name (2-byte length and the 2 bytes of "nm") + 8
    // for two counts + 1280 for 80 points of 16 bytes; the same room is reserved whatever the
    // counts are.
    EXPECT_EQ(m->GetPayloadSize(), 1312u + 4u);
    const auto payload = Payload(m);
    ASSERT_EQ(payload.size(), 1316u);
    // Six ints, the name, count B (2) before count A (3), six points, filler.
    EXPECT_EQ(std::vector<unsigned char>(payload.begin() + 24, payload.begin() + 36),
              Hex("00 02 6e 6d 00 00 00 02 00 00 00 03"));
    // Six points are written after byte 36, so 132 bytes are used and the remaining 1184 bytes (74
    // unused points) must be zero.
    const size_t written = 36 + 6 * 16;
    EXPECT_EQ(payload.size() - written, 1184u);
    for (size_t i = written; i < payload.size(); ++i)
        ASSERT_EQ(payload[i], 0) << "filler byte " << i;

    CObjectPtr<COrientDataMessage> reader;
    COrientDataMessage::Create(reader, 221, CVXOrientData(0, 0));
    ASSERT_TRUE(reader->Deserialize(MakeBody(BodyBytes(m))));
    const CVXOrientData back = reader->GetValue();
    EXPECT_EQ(back.CountA, 3);
    EXPECT_EQ(back.CountB, 2);
    EXPECT_EQ(back.Points[5].Values[1], -5);
    // Point 6 lies beyond the 3 x 2 meaningful points, so it reads back as zero.
    EXPECT_EQ(back.Points[6].Values[3], 0);
    EXPECT_EQ(back.GetNameLength(), 2u);

    // Counts of 10 x 10: only 80 points travel; a long name keeps 32 characters.
    const int ten = 10;
    const std::wstring longName(40, L'n');
    CVXOrientData full(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], L"", &ten, &ten, points.data());
    CObjectPtr<COrientDataMessage> fullMessage;
    COrientDataMessage::Create(fullMessage, 221, full);
    // 1314 is the 1312 fixed bytes plus the 2-byte length of an empty name.
    EXPECT_EQ(fullMessage->GetPayloadSize(), 1314u);
    auto body = BodyBytes(fullMessage);
    // Splice a 40-character name into the body (24 bytes of ints after the header).
    const auto nameBytes = Hex("00 28");
    // The 2-byte name length sits right after the 5-byte header and the 24 bytes of ints; it is
    // replaced by 0x0028 (40), and 40 'n' bytes follow it.
    body.erase(body.begin() + 5 + 24, body.begin() + 5 + 26);
    body.insert(body.begin() + 5 + 24, nameBytes.begin(), nameBytes.end());
    body.insert(body.begin() + 5 + 26, 40, 'n');
    ASSERT_TRUE(reader->Deserialize(MakeBody(body)));
    // 10 x 10 asks for 100 points, but only 80 are read; the 40-character name is stored as 32.
    EXPECT_EQ(reader->GetValue().GetPointCount(), 80);
    EXPECT_EQ(reader->GetValue().Points[79].Values[0], 79);
    EXPECT_EQ(reader->GetValue().GetNameLength(), 32u);
}

TEST_F(TypedMessages, BoardRecordListsInTwoPasses)
{
    // Record 0 has no grid, so it has no points; record 1 has 9 x 10 = 90 points, capped to 80,
    // plus a name and set flags.
    CVXDidirRecordList records(2);
    records[0].DidirId = 1;
    records[0].GridColumns = 0;
    records[0].GridRows = 0;
    records[1] = CVXDidirRecord::MakeDefault(2);
    records[1].GridColumns = 9;
    records[1].GridRows = 10;
    records[1].Points[79].Values[0] = 42;
    records[1].SetName(L"Board");
    records[1].Flag18 = true;
    records[0].Value9 = 0x01020304;

    CVXDidirRecordList one(1);
    CObjectPtr<CDidirSettingsMessage> single;
    CDidirSettingsMessage::Create(single, 15, &one);
    // A single all-zero record gives 1418 bytes = 4 count + 112 first part + 1280 point room + 22
    // second part; only the first 4 + 134 = 138 bytes may be written, and the rest must be zero.
    EXPECT_EQ(single->GetPayloadSize(), 1418u);
    auto payload = Payload(single);
    ASSERT_EQ(payload.size(), 1418u);
    for (size_t i = 4 + 134; i < payload.size(); ++i)
        ASSERT_EQ(payload[i], 0);

    CObjectPtr<CDidirSettingsMessage> m;
    CDidirSettingsMessage::Create(m, 15, &records);
    records.clear(); // the message keeps its own copy
    payload = Payload(m);
    // Count, first part of record 1 (no points, empty name: 112 bytes),
    // first part of record 2 (80 points, "Board"), then both second parts.
    EXPECT_EQ(std::vector<unsigned char>(payload.begin(), payload.begin() + 8),
              Hex("00 00 00 02 00 00 00 00"));
    // Both first parts come before either second part: 4 + 112 (record 1) + 112 + 1280 + 5 (record
    // 2, the 5 bytes being "Board") = 1513.
    const size_t secondStart = 4 + 112 + 112 + 80 * 16 + 5;
    EXPECT_EQ(std::vector<unsigned char>(payload.begin() + long(secondStart),
                                         payload.begin() + long(secondStart) + 22),
              Hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 02 03 04 00"));
    // Each second part is 22 bytes, so record 2's starts at secondStart + 22 and ends at + 43.
    EXPECT_EQ(payload[secondStart + 43], 1); // record 2's last flag

    CObjectPtr<CDidirSettingsResponseMessage> reader;
    CDidirSettingsResponseMessage::Create(reader, 15, 0u, nullptr);
    // The response class must refuse this body because its kind byte is async.
    EXPECT_FALSE(reader->Deserialize(MakeBody(BodyBytes(m)))); // kind differs
    CObjectPtr<CDidirSettingsMessage> back;
    CDidirSettingsMessage::Create(back, 15, nullptr);
    ASSERT_TRUE(back->Deserialize(MakeBody(BodyBytes(m))));
    const auto got = back->GetRecords();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Value9, 0x01020304);
    EXPECT_EQ(got[1].GetPointCount(), 80);
    EXPECT_EQ(got[1].Points[79].Values[0], 42);
    // The controller model 133 from MakeDefault must survive the round trip.
    EXPECT_EQ(got[1].ControllerModel, 133);
    EXPECT_TRUE(got[1].Flag18);
    wchar_t name[40];
    got[1].GetName(name, 40);
    EXPECT_STREQ(name, L"Board");

    // Counts that the body cannot hold fail before anything is allocated.
    for (const char* count : {"7f ff ff ff", "00 00 00 02"})
    {
        // Header with id 0x0f (15) and the async kind, then the count, then 140 zero bytes, which
        // is too short for 2 records and far too short for 0x7fffffff records.
        auto body = Hex("00 00 00 0f 01");
        const auto c = Hex(count);
        body.insert(body.end(), c.begin(), c.end());
        body.resize(body.size() + 140, 0);
        EXPECT_FALSE(back->Deserialize(MakeBody(body))) << count;
    }
    // Negative and zero counts read as an empty list.
    EXPECT_TRUE(back->Deserialize(MakeBody(Hex("00 00 00 0f 01 80 00 00 00"))));
    EXPECT_TRUE(back->GetRecords().empty());
}
