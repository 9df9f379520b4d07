/*
 * Golden and round-trip tests for the typed message classes. Each message is serialised with
 * BodyBytes and its payload compared with a hex string; then the body is read into a placeholder
 * with the same id and serialised again, and the bytes must match. The body starts with a 4-byte
 * id and a kind byte, plus a 4-byte request number for request and response kinds. Fields after
 * that are big-endian, and strings are a 16-bit UTF-8 byte count followed by the bytes. The
 * fixture sets a UTF-8 locale so narrow strings convert as UTF-8, and restores "C".
 */
#include "HexBytes.h"
#include "IpcTestSupport.h"
#include "ipc/IPCTypedMessages.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <functional>
#include <sstream>

using namespace ipctest;

namespace
{

// The payload: the body after the header (5 bytes, 9 for blocking kinds).
std::vector<unsigned char> Payload(MessageIntf* message)
{
    // GetSize must equal the serialised length; the header is 5 bytes for async and 9 otherwise,
    // e.g. CIntMessage(61, 7): 9-byte body, 4-byte payload.
    auto body = BodyBytes(message);
    EXPECT_EQ(body.size(), message->GetSize());
    const size_t header = message->GetMessageKind() == MessageKindAsync ? 5 : 9;
    return std::vector<unsigned char>(body.begin() + long(header), body.end());
}

// Serialises `sent`, reads the body into `placeholder` and serialises that
// again: the bytes must not change.
void ExpectRoundTrip(MessageIntf* sent, MessageIntf* placeholder)
{
    // The placeholder needs the same id and kind, or Deserialize refuses the body.
    auto body = MakeBody(BodyBytes(sent));
    ASSERT_TRUE(placeholder->Deserialize(body));
    EXPECT_EQ(BodyBytes(placeholder), BodyBytes(sent));
}

// The placeholder holds different values from make, so a matching round trip shows Deserialize
// overwrote every field.
struct Golden
{
    const char* name;
    std::function<CObjectPtr<MessageIntf>()> make;
    std::function<CObjectPtr<MessageIntf>()> placeholder;
    const char* payload;
};

// Creates T through its static Create and upcasts it, so one table can hold every message type.
template <class T, class... A> CObjectPtr<MessageIntf> Make(A... args)
{
    CObjectPtr<T> m;
    T::Create(m, args...);
    return CObjectPtr<MessageIntf>(m.get());
}

class TypedMessages : public ::testing::Test
{
protected:
    void SetUp() override { setlocale(LC_ALL, "C.UTF-8"); }
    void TearDown() override { setlocale(LC_ALL, "C"); }
};

} // namespace

TEST_F(TypedMessages, GoldenPayloadsAndRoundTrips)
{
    const unsigned char ab[] = {0x61, 0x62};
    // Notes on the rows: long -2 is sent as four bytes; a null string sends the same count 0 as an
    // empty one; é plus € take 2 + 3 = 5 bytes; blocks are a length, the data, then the length
    // again; the variable-int count given to Create is not sent, so the reader must be built with
    // it.
    const Golden table[] = {
        {"int", [] { return Make<CIntMessage>(61, 7); }, [] { return Make<CIntMessage>(61, 0); },
         "00 00 00 07"},
        {"long", [] { return Make<CLongMessage>(3, -2L); }, [] { return Make<CLongMessage>(3, 0L); },
         "ff ff ff fe"},
        {"bool", [] { return Make<CBooleanMessage>(3, true); },
         [] { return Make<CBooleanMessage>(3, false); }, "01"},
        {"empty", [] { return Make<CEmptyMessage>(3); }, [] { return Make<CEmptyMessage>(3); }, ""},
        {"3uc", [] { return Make<C3UCMessage>(3, 1, 2, 255); }, [] { return Make<C3UCMessage>(3, 0, 0, 0); },
         "01 02 ff"},
        {"string", [] { return Make<CStringMessage>(3, L"abc"); },
         [] { return Make<CStringMessage>(3, static_cast<const wchar_t*>(nullptr)); }, "00 03 61 62 63"},
        {"string null", [] { return Make<CStringMessage>(3, static_cast<const wchar_t*>(nullptr)); },
         [] { return Make<CStringMessage>(3, L"x"); }, "00 00"},
        {"string utf8", [] { return Make<CStringMessage>(3, L"\u00e9\u20ac"); },
         [] { return Make<CStringMessage>(3, L""); }, "00 05 c3 a9 e2 82 ac"},
        {"buf2uc", [&] { return Make<CBuf2UCMessage>(3, static_cast<const void*>(ab), 2u, 1, 2); },
         [] { return Make<CBuf2UCMessage>(3, static_cast<const void*>(nullptr), 0u, 0, 0); },
         "00 00 00 02 61 62 00 00 00 02 01 02"},
        {"2ibuf", [&] { return Make<C2IBufMessage>(3, 1, 2, static_cast<const void*>(ab), 2u); },
         [] { return Make<C2IBufMessage>(3, 0, 0, static_cast<const void*>(nullptr), 0u); },
         "00 00 00 01 00 00 00 02 00 00 00 02 61 62 00 00 00 02"},
        {"2int", [] { return Make<C2IntMessage>(3, 1, -1); }, [] { return Make<C2IntMessage>(3, 0, 0); },
         "00 00 00 01 ff ff ff ff"},
        {"3int", [] { return Make<C3IntMessage>(3, 1, 2, 3); }, [] { return Make<C3IntMessage>(3, 0, 0, 0); },
         "00 00 00 01 00 00 00 02 00 00 00 03"},
        {"5d", [] { return Make<C5DMessage>(3, 1.5, 1.5, 1.5, 1.5, 1.5); },
         [] { return Make<C5DMessage>(3, 0.0, 0.0, 0.0, 0.0, 0.0); },
         "3f f8 00 00 00 00 00 00 3f f8 00 00 00 00 00 00 3f f8 00 00 00 00 00 00 3f f8 00 00 00 00 00 00 "
         "3f f8 00 00 00 00 00 00"},
        {"1i1b", [] { return Make<C1i1bMessage>(3, 9, true); },
         [] { return Make<C1i1bMessage>(3, 0, false); }, "00 00 00 09 01"},
        {"2i1bstring", [] { return Make<C2i1bStringMessage>(3, 1, 2, 3, true, L"ab"); },
         [] { return Make<C2i1bStringMessage>(3, 0, 0, 0, false, static_cast<const wchar_t*>(nullptr)); },
         "00 00 00 01 00 00 00 02 00 00 00 03 01 00 02 61 62"},
        {"5i1ui", [] { return Make<C5i1uiMessage>(3, 1, 2, 3, 4, 5, 0xFFFFFFFFu); },
         [] { return Make<C5i1uiMessage>(3, 0, 0, 0, 0, 0, 0u); },
         "00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 ff ff ff ff"},
        {"tool", [] { return Make<CToolMessage>(3, 1, 2, 3u, 0.5f, 4u, 2.0f, 5); },
         [] { return Make<CToolMessage>(3, 0, 0, 0u, 0.0f, 0u, 0.0f, 0); },
         "00 00 00 01 00 00 00 02 00 00 00 03 3f 00 00 00 00 00 00 04 40 00 00 00 00 00 00 05"},
        {"1i1string", [] { return Make<C1i1StringMessage>(3, 4, L"ab"); },
         [] { return Make<C1i1StringMessage>(3, 0, static_cast<const wchar_t*>(nullptr)); },
         "00 00 00 04 00 02 61 62"},
        {"2i1string", [] { return Make<C2i1StringMessage>(3, 4, 5, L"a"); },
         [] { return Make<C2i1StringMessage>(3, 0, 0, static_cast<const wchar_t*>(nullptr)); },
         "00 00 00 04 00 00 00 05 00 01 61"},
        {"variable int", [] { return Make<CVariableIntMessage>(3, 3, 1, 2, 3); },
         [] { return Make<CVariableIntMessage>(3, 3, 0, 0, 0); }, "00 00 00 01 00 00 00 02 00 00 00 03"},
        {"empty request", [] { return Make<CEmptyRequestMessage>(16, 17); },
         [] { return Make<CEmptyRequestMessage>(16, 17); }, ""},
        {"empty response", [] { return Make<CEmptyResponseMessage>(17, 5u); },
         [] { return Make<CEmptyResponseMessage>(17, 0u); }, ""},
        {"string request", [] { return Make<CStringRequestMessage>(20, 21, L"ab"); },
         [] { return Make<CStringRequestMessage>(20, 21, static_cast<const wchar_t*>(nullptr)); },
         "00 02 61 62"},
        {"string response", [] { return Make<CStringResponseMessage>(21, 9u, L"ab"); },
         [] { return Make<CStringResponseMessage>(21, 0u, static_cast<const wchar_t*>(nullptr)); },
         "00 02 61 62"},
        {"variable int request", [] { return Make<CVariableIntRequestMessage>(145, 146, 1, 7); },
         [] { return Make<CVariableIntRequestMessage>(145, 146, 1, 0); }, "00 00 00 07"},
        {"variable int response", [] { return Make<CVariableIntResponseMessage>(146, 4u, 2, 7, 8); },
         [] { return Make<CVariableIntResponseMessage>(146, 0u, 2, 0, 0); }, "00 00 00 07 00 00 00 08"},
    };
    for (const Golden& g : table)
    {
        SCOPED_TRACE(g.name);
        CObjectPtr<MessageIntf> sent = g.make();
        EXPECT_EQ(Payload(sent), Hex(g.payload));
        CObjectPtr<MessageIntf> placeholder = g.placeholder();
        ExpectRoundTrip(sent, placeholder);
    }
}

TEST_F(TypedMessages, HeaderOfAnIntMessage)
{
    CObjectPtr<CIntMessage> m;
    CIntMessage::Create(m, 61, 7);
    // 0x3d is the id 61, 01 is the async kind, and then comes the value.
    EXPECT_EQ(BodyBytes(m), Hex("00 00 00 3d 01 00 00 00 07"));
    CObjectPtr<CVariableIntRequestMessage> r;
    CVariableIntRequestMessage::Create(r, 145, 146, 1, 7);
    const auto body = BodyBytes(r);
    EXPECT_EQ(body[4], 2); // kind 2, then the request number
    EXPECT_EQ(r->GetExpectedResponseId(), 146);
    // Another id or kind is refused before any payload is read.
    CObjectPtr<CIntMessage> other;
    CIntMessage::Create(other, 62, 1);
    // Id 62 refuses a body carrying 61; the value staying 1 shows nothing was read.
    EXPECT_FALSE(other->Deserialize(MakeBody(BodyBytes(m))));
    EXPECT_EQ(other->GetValue(), 1);
}

TEST_F(TypedMessages, StringsReadBackAndMultiByteCopies)
{
    CObjectPtr<CStringMessage> empty;
    CStringMessage::Create(empty, 3, L"");
    CObjectPtr<CStringMessage> reader;
    CStringMessage::Create(reader, 3, "old");
    // A narrow-string message hands out the same converted copy on each call.
    const char* before = reader->GetString();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(reader->GetString(), before); // the same copy
    // An empty string reads back as null through both getters.
    ASSERT_TRUE(reader->Deserialize(MakeBody(BodyBytes(empty))));
    EXPECT_EQ(reader->GetWideString(), nullptr);
    EXPECT_EQ(reader->GetString(), nullptr);

    CObjectPtr<CStringMessage> text;
    // A narrow UTF-8 string is widened: h plus é gives two wide characters.
    CStringMessage::Create(text, 3, "h\xc3\xa9");
    EXPECT_STREQ(text->GetWideString(), L"h\u00e9");
    ASSERT_TRUE(reader->Deserialize(MakeBody(BodyBytes(text))));
    EXPECT_STREQ(reader->GetString(), "h\xc3\xa9");

    // A string past the 16-bit count is cut at a character boundary, the same
    // in the size and the bytes.
    const std::wstring longText(30000, L'\u20ac'); // 90000 UTF-8 bytes
    CObjectPtr<CStringMessage> big;
    CStringMessage::Create(big, 3, longText.c_str());
    const auto payload = Payload(big);
    // 65535 % 3 is 0, so 21845 euro signs fill the count exactly: 2 + 65535 payload bytes, and
    // 65535 / 3 characters read back.
    EXPECT_EQ(payload.size(), 2u + 65535u - 65535u % 3u);
    ASSERT_TRUE(reader->Deserialize(MakeBody(BodyBytes(big))));
    EXPECT_EQ(std::wstring(reader->GetWideString()).size(), 65535u / 3u);
}

TEST_F(TypedMessages, BlockGettersAndMismatchedLengths)
{
    const unsigned char ab[] = {0x61, 0x62};
    CObjectPtr<CBuf2UCMessage> m;
    CBuf2UCMessage::Create(m, 3, ab, 2, 1, 2);
    int32_t size = 0;
    // A null buffer only asks for the block size.
    m->GetValues(nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size, 2);
    unsigned char buffer[4] = {0, 0, 0, 0};
    unsigned char a = 0, b = 0;
    size = 1;
    // Room for 1 is too small for 2 bytes, so nothing is copied and size stays 1.
    m->GetValues(buffer, &size, &a, &b);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(buffer[0], 0);
    size = 2;
    // The block is copied, but the two byte values are written only when both pointers are given.
    m->GetValues(buffer, &size, &a, nullptr);
    EXPECT_EQ(buffer[1], 0x62);
    EXPECT_EQ(a, 0);
    m->GetValues(buffer, &size, &a, &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    // No data but a length: block length 0, the length member, and a reader
    // that reports failure.
    CObjectPtr<CBuf2UCMessage> hollow;
    // With no data, the first length is written as 0 but the repeated length keeps 5, so a reader
    // sees the two disagree and fails.
    CBuf2UCMessage::Create(hollow, 3, nullptr, 5, 1, 2);
    EXPECT_EQ(Payload(hollow), Hex("00 00 00 00 00 00 00 05 01 02"));
    CObjectPtr<CBuf2UCMessage> reader;
    CBuf2UCMessage::Create(reader, 3, nullptr, 0, 0, 0);
    EXPECT_FALSE(reader->Deserialize(MakeBody(BodyBytes(hollow))));
    size = 8;
    // The failed reader has no data, so nothing is copied and size keeps its 8.
    reader->GetValues(buffer, &size, &a, &b); // copies nothing from no data
    EXPECT_EQ(size, 8);

    CObjectPtr<C2IBufMessage> two;
    C2IBufMessage::Create(two, 3, 1, 2, ab, 2);
    int32_t x = 0, y = 0;
    size = 1;
    // The buffer is too small for the block, but the two integers are still returned.
    two->GetValues(&x, &y, buffer, &size);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(size, 1);
}

TEST_F(TypedMessages, NegativeBlockLengthsReadAsNoData)
{
    // A peer may send a null block as a negative length; the message is read,
    // not dropped, as long as the repeated length agrees.
    const struct Case
    {
        const char* name;
        bool twoInts; // C2IBufMessage, else CBuf2UCMessage
        const char* payload;
        bool readOk;
        int32_t length; // the size query's answer: never negative when read
    } cases[] = {
        {"buf2uc minus one", false, "ff ff ff ff ff ff ff ff 01 02", true, 0},
        {"buf2uc most negative", false, "80 00 00 00 80 00 00 00 01 02", true, 0},
        {"buf2uc lengths differ", false, "ff ff ff ff 00 00 00 00 01 02", false, 0},
        {"buf2uc length then minus one", false, "00 00 00 00 ff ff ff ff 01 02", false, -1},
        {"2ibuf minus one", true, "00 00 00 01 00 00 00 02 ff ff ff ff ff ff ff ff", true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Id 3 and the async kind, ahead of each case's payload.
        auto body = Hex("00 00 00 03 01");
        const auto payload = Hex(c.payload);
        body.insert(body.end(), payload.begin(), payload.end());
        int32_t size = 0;
        unsigned char buffer[4] = {9, 9, 9, 9};
        if (c.twoInts)
        {
            CObjectPtr<C2IBufMessage> m;
            C2IBufMessage::Create(m, 3, 0, 0, nullptr, 0);
            EXPECT_EQ(m->Deserialize(MakeBody(body)), c.readOk);
            int32_t x = 0, y = 0;
            m->GetValues(&x, &y, nullptr, &size);
            EXPECT_EQ(x, 1);
            EXPECT_EQ(y, 2);
        }
        else
        {
            CObjectPtr<CBuf2UCMessage> m;
            CBuf2UCMessage::Create(m, 3, nullptr, 0, 0, 0);
            EXPECT_EQ(m->Deserialize(MakeBody(body)), c.readOk);
            m->GetValues(nullptr, &size, nullptr, nullptr);
            unsigned char a = 0, b = 0;
            int32_t room = 4;
            m->GetValues(buffer, &room, &a, &b); // nothing to copy; the bytes are stored
            if (c.readOk)
            {
                EXPECT_EQ(a, 1);
                EXPECT_EQ(b, 2);
            }
        }
        // Equal negative lengths read as no data with size 0; unequal lengths fail, and the size
        // query then reports the repeated length as it arrived, e.g. -1.
        EXPECT_EQ(size, c.length);
        EXPECT_EQ(buffer[0], 9);
    }
}

TEST_F(TypedMessages, AllOrNothingGetters)
{
    CObjectPtr<C3IntMessage> m;
    C3IntMessage::Create(m, 3, 1, 2, 3);
    int32_t a = -1, b = -1;
    // A null output pointer means none of the values are written.
    m->GetValues(&a, &b, nullptr);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, -1);

    CObjectPtr<CVariableIntMessage> list;
    CVariableIntMessage::Create(list, 3, 2, 10, 20);
    int32_t c = -1;
    // Asking for 3 from a 2-element message writes nothing; a count of 0 is harmless.
    list->GetValues(3, &a, &b, &c);
    EXPECT_EQ(a, -1);
    list->GetValues(0);
    list->GetValues(2, &a, &b);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 20);

    // A reader with two elements reads two of three and leaves the rest.
    CObjectPtr<CVariableIntMessage> three;
    CVariableIntMessage::Create(three, 3, 3, 1, 2, 3);
    CObjectPtr<CVariableIntMessage> reader;
    CVariableIntMessage::Create(reader, 3, 2, 0, 0);
    // A reader created with count 2 takes the first two of three values; the 4-count reader needs
    // 16 value bytes and finds 12, so it fails.
    ASSERT_TRUE(reader->Deserialize(MakeBody(BodyBytes(three))));
    EXPECT_EQ(reader->Values(), (std::vector<int32_t>{1, 2}));
    // ... and a body too short for the expected count fails.
    CObjectPtr<CVariableIntMessage> four;
    CVariableIntMessage::Create(four, 3, 4, 0, 0, 0, 0);
    EXPECT_FALSE(four->Deserialize(MakeBody(BodyBytes(three))));
}

TEST_F(TypedMessages, TextGetterAlwaysTerminates)
{
    struct Case
    {
        const wchar_t* text;
        uint32_t capacity;
        std::wstring expected;
    } cases[] = {
        {L"abcd", 3, L"ab"}, {L"ab", 3, L"ab"}, {nullptr, 3, L""}, {L"abc", 4, L"abc"}, {L"abc", 1, L""}};
    for (const Case& c : cases)
    {
        CObjectPtr<C2i1bStringMessage> m;
        C2i1bStringMessage::Create(m, 3, 1, 2, 3, true, c.text);
        int32_t v1 = 0, v2 = 0, v3 = 0;
        bool flag = false;
        wchar_t wide[8];
        std::fill(std::begin(wide), std::end(wide), L'#');
        m->GetValues(&v1, &v2, &v3, &flag, wide, c.capacity);
        EXPECT_EQ(std::wstring(wide), c.expected);
        EXPECT_EQ(wide[c.capacity - 1], 0);
        // The terminator goes at capacity - 1 and nothing is written past it.
        EXPECT_EQ(wide[c.capacity], L'#'); // nothing past the capacity
        char narrow[8];
        memset(narrow, '#', sizeof narrow);
        m->GetValues(&v1, &v2, &v3, &flag, narrow, c.capacity);
        EXPECT_EQ(std::string(narrow), std::string(c.expected.begin(), c.expected.end()));
        EXPECT_EQ(v3, 3);
        EXPECT_TRUE(flag);
    }
    CObjectPtr<C2i1bStringMessage> m;
    C2i1bStringMessage::Create(m, 3, 1, 2, 3, true, L"x");
    int32_t v = 0;
    bool flag = false;
    wchar_t wide[4] = {L'#', L'#', L'#', L'#'};
    // With the third integer pointer null, nothing is written at all, neither the text nor the
    // flag.
    m->GetValues(&v, &v, nullptr, &flag, wide, 4);
    EXPECT_EQ(wide[0], L'#');
    EXPECT_FALSE(flag);
}
