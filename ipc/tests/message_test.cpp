/*
 * Pins the wire form of messages and the parsing and waiting rules built on it. The three small
 * message types defined here, along with the shared test request, response and registration
 * messages, are serialized with BodyBytes and compared byte for byte with golden bodies. MakeBody
 * turns byte vectors back into buffers for Deserialize and the static header peeks. As the golden
 * bodies show, a body starts with a four-byte big-endian id and a kind byte (1 async, 2 request, 3
 * response), then a four-byte request number for kinds 2 and 3, then the payload.
 */
#include "ipc/tests/IpcTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <set>

using namespace ipc;
using namespace ipctest;
using Bytes = std::vector<unsigned char>;

namespace
{
// Async message with id 0x01020304 and no payload, so its body 1, 2, 3, 4, 1 shows the id written
// big-endian ahead of kind 1.
class CEmptyAsync : public CAsyncMessageBase
{
public:
    CEmptyAsync() : CAsyncMessageBase(0x01020304) {}
    uint32_t GetPayloadSize() override { return 0; }
    void WritePayload(CWriteCursor&) override {}
    bool ReadPayload(CReadCursor&) override { return true; }
};

// Response with id 9 and no payload; the constructor's number becomes the request number right
// after the kind byte.
class CEmptyResponse : public CBlockingResponseMessageBase
{
public:
    explicit CEmptyResponse(uint32_t number) : CBlockingResponseMessageBase(9, number) {}
    uint32_t GetPayloadSize() override { return 0; }
    void WritePayload(CWriteCursor&) override {}
    bool ReadPayload(CReadCursor&) override { return true; }
};

// Reserves 6 bytes but writes 2: the rest travels as zeros.
class CReservingMessage : public CAsyncMessageBase
{
public:
    CReservingMessage() : CAsyncMessageBase(3) {}
    uint32_t GetPayloadSize() override { return 6; }
    void WritePayload(CWriteCursor& c) override { WriteShort(c, 0x7172); }
    bool ReadPayload(CReadCursor& c) override
    {
        ReadShort(c);
        return true;
    }
};
} // namespace

TEST(MessageTest, GoldenBodies)
{
    CObjectPtr<CRegistrationMessage> registration;
    CRegistrationMessage::Create(registration, 1);
    CObjectPtr<CEmptyAsync> empty(new CEmptyAsync);
    CObjectPtr<CEmptyResponse> response(new CEmptyResponse(0xA0B0C0D0));
    CObjectPtr<CTestResponse> valued(new CTestResponse(5, -2));
    CObjectPtr<CReservingMessage> reserving(new CReservingMessage);
    // Each case pairs a serialized body with its golden bytes; for example the response built with
    // 5 and -2 puts 5 where the request number sits and -2 as FF FF FF FE.
    struct Case
    {
        const char* name;
        Bytes actual;
        Bytes expected;
    } cases[] = {
        {"registration 1", BodyBytes(registration), {0, 0, 0, 1, 1, 0, 0, 0, 1}},
        {"empty async", BodyBytes(empty), {1, 2, 3, 4, 1}},
        {"empty response", BodyBytes(response), {0, 0, 0, 9, 3, 0xA0, 0xB0, 0xC0, 0xD0}},
        {"response with int", BodyBytes(valued), {0, 0, 0, 201, 3, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"reserved room is zeroed", BodyBytes(reserving), {0, 0, 0, 3, 1, 0x71, 0x72, 0, 0, 0, 0}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.actual, test.expected) << test.name;

    // A request's number is assigned at construction and isn't fixed, so the expected body is
    // built from GetRequestNumber: id 200, kind 2, the number big-endian, then the value 3.
    CObjectPtr<CTestRequest> request(new CTestRequest(3));
    Bytes body = BodyBytes(request);
    const uint32_t number = request->GetRequestNumber();
    EXPECT_EQ(body, (Bytes{0, 0, 0, 200, 2, uint8_t(number >> 24), uint8_t(number >> 16),
                           uint8_t(number >> 8), uint8_t(number), 0, 0, 0, 3}));
}

TEST(MessageTest, DeserializeChecksIdKindAndLength)
{
    CObjectPtr<CTestRequest> request(new CTestRequest(42));
    CObjectPtr<MessageBufferIntf> requestBody = MakeBody(BodyBytes(request));
    CObjectPtr<CTestRequest> other(new CTestRequest(0));
    ASSERT_TRUE(other->Deserialize(requestBody));
    EXPECT_EQ(other->m_value, 42);
    EXPECT_EQ(other->GetRequestNumber(), request->GetRequestNumber());

    // Each body is close to a valid CTestResponse body (id 201, kind 3, request number, four-byte
    // value) but breaks one rule: a mismatched kind, id 202, kind 4, 11 of the 13 bytes, a request
    // number cut after two bytes, three bytes, or none.
    struct Case
    {
        const char* name;
        Bytes body;
    } failing[] = {
        {"kind 2 body into kind 3 message", {0, 0, 0, 201, 2, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"other id", {0, 0, 0, 202, 3, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"unknown kind", {0, 0, 0, 201, 4, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"payload cut short", {0, 0, 0, 201, 3, 0, 0, 0, 1, 0, 0}},
        {"request number cut short", {0, 0, 0, 201, 3, 0, 0}},
        {"header only", {0, 0, 0}},
        {"empty", {}},
    };
    for (const auto& test : failing)
    {
        CObjectPtr<CTestResponse> response(new CTestResponse(0, 0));
        EXPECT_FALSE(response->Deserialize(MakeBody(test.body))) << test.name;
    }
    CObjectPtr<CTestResponse> response(new CTestResponse(0, 0));
    EXPECT_FALSE(response->Deserialize(nullptr));
}

TEST(MessageTest, Peeks)
{
    // The peeks read what the body holds and fall back to 0: a three-byte body gives id 0 (kind 1,
    // as the first row expects), and a request number is read only for kind 3 with all four bytes
    // present, so the kind 2 row and the eight-byte kind 3 row both give 0.
    struct Case
    {
        const char* name;
        Bytes body;
        int32_t id;
        uint8_t kind;
        uint32_t requestNumber;
    } cases[] = {
        {"3 bytes", {0, 0, 1}, 0, 1, 0},
        {"async", {0, 0, 0, 7, 1}, 7, 1, 0},
        {"kind 2", {0, 0, 0, 7, 2, 0, 0, 0, 9}, 7, 2, 0},
        {"kind 3, 8 bytes", {0, 0, 0, 7, 3, 0, 0, 9}, 7, 3, 0},
        {"kind 3", {0, 0, 0, 7, 3, 0, 0, 0, 9}, 7, 3, 9},
    };
    for (const auto& test : cases)
    {
        CObjectPtr<MessageBufferIntf> body = MakeBody(test.body);
        EXPECT_EQ(CMessageCommonBase::PeekMessageId(body), test.id) << test.name;
        EXPECT_EQ(CMessageCommonBase::PeekMessageKind(body), test.kind) << test.name;
        EXPECT_EQ(CMessageCommonBase::PeekRequestNumber(body), test.requestNumber) << test.name;
    }
    EXPECT_EQ(CMessageCommonBase::PeekMessageId(nullptr), 0);
}

TEST(MessageTest, RequestNumbersAreUniqueAndNeverZero)
{
    std::set<uint32_t> seen;
    // All 1000 requests stay alive together, so the set compares numbers of requests that exist at
    // the same time.
    std::vector<CObjectPtr<CTestRequest>> live;
    for (int i = 0; i < 1000; ++i)
    {
        live.emplace_back(new CTestRequest(i));
        EXPECT_NE(live.back()->GetRequestNumber(), 0u);
        seen.insert(live.back()->GetRequestNumber());
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(MessageTest, WaitForResponse)
{
    CObjectPtr<CTestRequest> request(new CTestRequest(1));
    CObjectPtr<MessageBufferIntf> out = MakeBody({1});
    const auto start = std::chrono::steady_clock::now();
    // With no response and a zero timeout the wait returns at once and sets out to null, replacing
    // the buffer it held.
    request->WaitForResponse(out, 0);
    EXPECT_EQ(out.get(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

    CObjectPtr<MessageBufferIntf> answer = MakeBody({9});
    // SetResponse on another thread ends the 5000 ms wait, and out then points at the very buffer
    // that was set.
    std::thread responder([&] { request->SetResponse(answer); });
    request->WaitForResponse(out, 5000);
    responder.join();
    EXPECT_EQ(out.get(), answer.get());
    request->WaitForResponse(out, 0); // answered: returns the stored body at once
    EXPECT_EQ(out.get(), answer.get());

    CObjectPtr<CTestRequest> aborted(new CTestRequest(2));
    // Aborting before anyone waits still counts: the later 5000 ms wait yields null.
    aborted->AbortWait();
    aborted->WaitForResponse(out, 5000);
    EXPECT_EQ(out.get(), nullptr);
}
