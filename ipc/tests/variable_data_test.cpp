/*
 * Tests CVariableData, a tagged value list built from count plus tag/value varargs and extracted
 * by Get with matching tags in order. It is serialised as a 4-byte count and then, for each value,
 * a 4-byte length covering a tag byte and the value bytes. PayloadOf writes into a buffer sized by
 * GetSize and requires an exact fit, and ReadPayload reads the bytes back. The request, response
 * and async messages carry such a list, and further tests check that hostile or negative lengths
 * are refused or read as empty.
 */
#include "HexBytes.h"
#include "IpcTestSupport.h"
#include "ipc/IPCVariableData.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

using namespace ipctest;

namespace
{

std::vector<unsigned char> PayloadOf(const CVariableData& data)
{
    // The buffer is exactly GetSize bytes, so the checks below fail if GetSize disagrees with
    // Write in either direction.
    std::vector<unsigned char> bytes(data.GetSize());
    CWriteCursor c(bytes.data(), bytes.size());
    data.Write(c);
    EXPECT_FALSE(c.Overflowed());
    EXPECT_EQ(c.Remaining(), 0u);
    return bytes;
}

bool ReadPayload(CVariableData& data, const std::vector<unsigned char>& bytes)
{
    CReadCursor c(bytes.data(), bytes.size());
    // A read counts only if Read succeeds and the cursor reports no failure.
    return data.Read(c) && !c.Failed();
}

class VariableData : public ::testing::Test
{
protected:
    void SetUp() override { setlocale(LC_ALL, "C.UTF-8"); }
    void TearDown() override { setlocale(LC_ALL, "C"); }
};

} // namespace

TEST_F(VariableData, GoldenPayloadsOfEveryTag)
{
    const unsigned char bytes[] = {0xde, 0xad};
    struct Case
    {
        const char* name;
        CVariableData data;
        const char* payload;
    } cases[] = {
        {"empty", CVariableData(0), "00 00 00 00"},
        {"negative count", CVariableData(-3), "00 00 00 00"},
        {"unsigned byte", CVariableData(1, VariableDataUnsignedByte, 0x1ff), "00 00 00 01 00 00 00 02 01 ff"},
        {"bool", CVariableData(1, VariableDataBool, 5), "00 00 00 01 00 00 00 02 02 01"},
        {"char", CVariableData(1, VariableDataChar, 0xe9), "00 00 00 01 00 00 00 03 03 00 e9"},
        {"unsigned short", CVariableData(1, VariableDataUnsignedShort, 0x12345),
         "00 00 00 01 00 00 00 03 04 23 45"},
        {"unsigned long", CVariableData(1, VariableDataUnsignedLong, 7),
         "00 00 00 01 00 00 00 05 05 00 00 00 07"},
        {"float", CVariableData(1, VariableDataFloat, 1.5), "00 00 00 01 00 00 00 05 06 3f c0 00 00"},
        {"double", CVariableData(1, VariableDataDouble, 1.5),
         "00 00 00 01 00 00 00 09 07 3f f8 00 00 00 00 00 00"},
        {"string and bool", CVariableData(2, VariableDataString, "abc", VariableDataBool, 1),
         "00 00 00 02 00 00 00 06 08 00 03 61 62 63 00 00 00 02 02 01"},
        {"null string", CVariableData(1, VariableDataString, static_cast<const char*>(nullptr)),
         "00 00 00 01 00 00 00 03 08 00 00"},
        {"block", CVariableData(1, VariableDataBlock, static_cast<const void*>(bytes), 2),
         "00 00 00 01 00 00 00 07 09 00 00 00 02 de ad"},
        {"null block", CVariableData(1, VariableDataBlock, static_cast<const void*>(nullptr), 10),
         "00 00 00 01 00 00 00 05 09 00 00 00 00"},
        {"wide string", CVariableData(1, VariableDataWideString, L"\u00e9"),
         "00 00 00 01 00 00 00 05 0a 00 02 c3 a9"},
        {"wide char", CVariableData(1, VariableDataWideChar, 0x1F600), "00 00 00 01 00 00 00 03 0b f6 00"},
        {"invalid tag", CVariableData(3, VariableDataBool, 1, 12, 5, VariableDataBool, 0), "00 00 00 00"},
        {"tag 0", CVariableData(1, 0, 5), "00 00 00 00"},
        {"tag in low 8 bits", CVariableData(1, 0x105, 7), "00 00 00 01 00 00 00 05 05 00 00 00 07"},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto payload = PayloadOf(c.data);
        EXPECT_EQ(payload, Hex(c.payload));
        CVariableData back;
        // Reading back and writing again must reproduce the same bytes.
        ASSERT_TRUE(ReadPayload(back, payload));
        EXPECT_EQ(PayloadOf(back), payload);
    }
}

TEST_F(VariableData, ExtractionAndPairedTags)
{
    CVariableData data(6, VariableDataChar, 0xe9, VariableDataWideChar, 0x1234, VariableDataString,
                       "h\xc3\xa9", VariableDataWideString, L"w", VariableDataUnsignedLong, 0xFFFFFFFF,
                       VariableDataFloat, 0.25);
    wchar_t wideChar = 0;
    char narrowChar = 0;
    wchar_t* wide = nullptr;
    char* narrow = nullptr;
    uint32_t number = 0;
    float real = 0;
    // Get pairs char with wide char and string with wide string in either direction; 0x1234 read
    // as char keeps its low byte 0x34.
    ASSERT_TRUE(data.Get(6, VariableDataWideChar, &wideChar, VariableDataChar, &narrowChar,
                         VariableDataWideString, &wide, VariableDataString, &narrow, VariableDataUnsignedLong,
                         &number, VariableDataFloat, &real));
    // Get allocates the strings, and the caller frees them with delete[].
    std::unique_ptr<wchar_t[]> wideHolder(wide);
    std::unique_ptr<char[]> narrowHolder(narrow);
    EXPECT_EQ(wideChar, 0xe9);
    EXPECT_EQ(narrowChar, char(0x34));
    EXPECT_STREQ(wide, L"h\u00e9");
    EXPECT_STREQ(narrow, "w");
    EXPECT_EQ(number, 0xFFFFFFFFu);
    EXPECT_EQ(real, 0.25f);

    // Count out of range, count 1 on a longer list.
    EXPECT_FALSE(data.Get(0));
    EXPECT_FALSE(data.Get(7));
    unsigned char byte = 0;
    EXPECT_FALSE(data.Get(1, VariableDataUnsignedByte, &byte));
    char c = 0;
    EXPECT_TRUE(data.Get(1, VariableDataChar, &c));
    EXPECT_EQ(static_cast<unsigned char>(c), 0xe9);
}

TEST_F(VariableData, MismatchStopsAfterEarlierValues)
{
    CVariableData data(2, VariableDataUnsignedLong, 7, VariableDataBool, 1);
    uint32_t first = 0, second = 99;
    // The first value is already written when the second mismatches.
    EXPECT_FALSE(data.Get(2, VariableDataUnsignedLong, &first, VariableDataUnsignedLong, &second));
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(second, 99u);
    EXPECT_FALSE(data.Get(1, 0, &first));
    EXPECT_FALSE(data.Get(1, 12, &first));
}

TEST_F(VariableData, EmptyStringsAndBlocksExtractAsNull)
{
    CVariableData data(3, VariableDataString, "", VariableDataWideString, L"", VariableDataBlock,
                       static_cast<const void*>(nullptr), 10);
    char* narrow = reinterpret_cast<char*>(1);
    wchar_t* wide = reinterpret_cast<wchar_t*>(1);
    unsigned char* block = reinterpret_cast<unsigned char*>(1);
    int32_t length = -1;
    // Empty strings and a null block come out as nullptr, with block length 0.
    ASSERT_TRUE(data.Get(3, VariableDataString, &narrow, VariableDataWideString, &wide, VariableDataBlock,
                         &block, &length));
    EXPECT_EQ(narrow, nullptr);
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(length, 0);
}

TEST_F(VariableData, MessagesCopyTheirListAndReadPayloads)
{
    auto* list = new CVariableData(2, VariableDataWideString, L"name", VariableDataBool, 1);
    CObjectPtr<CVariableDataRequestMessage> request;
    CVariableDataRequestMessage::Create(request, 40, 41, list);
    *list = CVariableData(1, VariableDataBool, 0);
    delete list;
    EXPECT_EQ(request->GetData()->GetCount(), 2);
    EXPECT_EQ(request->GetExpectedResponseId(), 41);

    CObjectPtr<CVariableDataResponseMessage> response;
    const CVariableData five(5, VariableDataUnsignedLong, 1, VariableDataUnsignedLong, 2,
                             VariableDataUnsignedLong, 3, VariableDataUnsignedLong, 4,
                             VariableDataUnsignedLong, 5);
    CVariableDataResponseMessage::Create(response, 41, request->GetRequestNumber(), &five);
    CObjectPtr<CVariableDataResponseMessage> reader;
    CVariableDataResponseMessage::Create(reader, 41, 0, nullptr);
    ASSERT_TRUE(reader->Deserialize(MakeBody(BodyBytes(response))));
    EXPECT_EQ(reader->GetRequestNumber(), request->GetRequestNumber());
    uint32_t v[5] = {};
    EXPECT_TRUE(reader->GetData()->Get(5, VariableDataUnsignedLong, &v[0], VariableDataUnsignedLong, &v[1],
                                       VariableDataUnsignedLong, &v[2], VariableDataUnsignedLong, &v[3],
                                       VariableDataUnsignedLong, &v[4]));
    EXPECT_EQ(v[4], 5u);

    CObjectPtr<CVariableDataAsyncMessage> async;
    CVariableDataAsyncMessage::Create(async, 14, nullptr);
    // Id 14, async kind, count 0: an empty list reads successfully.
    EXPECT_TRUE(async->Deserialize(MakeBody(Hex("00 00 00 0e 01 00 00 00 00"))));
    EXPECT_EQ(async->GetData()->GetCount(), 0);

    CVariableData self(1, VariableDataBool, 1);
    const CVariableData& alias = self;
    // Self-assignment keeps the list intact.
    self = alias;
    EXPECT_EQ(self.GetCount(), 1);
}

TEST_F(VariableData, HostilePayloadsAreRefused)
{
    struct Case
    {
        const char* name;
        const char* payload;
        bool readOk;
    } cases[] = {
        {"huge count", "7f ff ff ff 00 00 00 01", false},
        {"top bit count", "80 00 00 01", true},
        {"block past end", "00 00 00 01 00 00 00 09 05 00", false},
        {"truncated count", "00 00", false},
    };
    for (const Case& c : cases)
    {
        CVariableData data;
        EXPECT_EQ(ReadPayload(data, Hex(c.payload)), c.readOk) << c.name;
    }
    // Values shorter than their tag, or empty, read as false.
    CVariableData shortValues;
    ASSERT_TRUE(
        ReadPayload(shortValues, Hex("00 00 00 03 00 00 00 02 05 00 00 00 00 00 00 00 00 03 0a 00 09")));
    uint32_t number = 7;
    EXPECT_FALSE(shortValues.Get(1, VariableDataUnsignedLong, &number));
    EXPECT_EQ(number, 7u);
    wchar_t* wide = nullptr;
    EXPECT_FALSE(shortValues.Get(1, VariableDataWideString, &wide));
    CVariableData emptySlot;
    ASSERT_TRUE(ReadPayload(emptySlot, Hex("00 00 00 01 00 00 00 00")));
    EXPECT_FALSE(emptySlot.Get(1, VariableDataBool, nullptr));
    CVariableData truncatedString;
    // A wide string that declares 9 bytes but has one fails in Get and leaves the pointer null.
    ASSERT_TRUE(ReadPayload(truncatedString, Hex("00 00 00 01 00 00 00 04 0a 00 09 41")));
    EXPECT_FALSE(truncatedString.Get(1, VariableDataWideString, &wide));
    EXPECT_EQ(wide, nullptr);
}

TEST_F(VariableData, NegativeBlockLengthsReadAsEmpty)
{
    // A negative length, for a value or inside a byte-block value, is a block
    // without data: the list reads on and the message is not dropped.
    const struct Case
    {
        const char* name;
        const char* payload;
        int32_t count;
    } cases[] = {
        {"value length minus one", "00 00 00 01 ff ff ff ff", 1},
        {"value length minus one, then a value", "00 00 00 02 ff ff ff ff 00 00 00 02 02 01", 2},
        {"byte block of length minus one", "00 00 00 01 00 00 00 05 09 ff ff ff ff", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto body = Hex("00 00 00 0e 01");
        const auto payload = Hex(c.payload);
        body.insert(body.end(), payload.begin(), payload.end());
        CObjectPtr<CVariableDataAsyncMessage> message;
        CVariableDataAsyncMessage::Create(message, 14, nullptr);
        ASSERT_TRUE(message->Deserialize(MakeBody(body)));
        EXPECT_EQ(message->GetData()->GetCount(), c.count);
    }
    CVariableData data;
    ASSERT_TRUE(ReadPayload(data, Hex("00 00 00 01 00 00 00 05 09 ff ff ff ff")));
    unsigned char* block = reinterpret_cast<unsigned char*>(1);
    int32_t length = 0;
    // A block length of -1 extracts as a null pointer with the length returned as -1.
    ASSERT_TRUE(data.Get(1, VariableDataBlock, &block, &length));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(length, -1);
    CVariableData second;
    ASSERT_TRUE(ReadPayload(second, Hex("00 00 00 02 ff ff ff ff 00 00 00 02 02 01")));
    EXPECT_FALSE(second.Get(1, VariableDataBool, nullptr)); // the empty first value
}
