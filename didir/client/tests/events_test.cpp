// Dispatch and incoming events, fed straight into a client that has no
// service (the bodies are what the IPC library would hand over).
#include "ClientTestSupport.h"

#include "didir/client/VXWindowGeometry.h"
#include "didir/protocol/DidirMessageIds.h"
#include "didir/protocol/DidirMessageTable.h"
#include "didir/protocol/DidirRecordMessages.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <stdexcept>

using namespace ipc;
using namespace didirtest;

namespace
{
// Windows at fixed places: 0x100 at (100, 50), 0x200 at (10, 20).
class FakeGeometry : public IVXWindowGeometry
{
public:
    // Reports a 300 by 200 rectangle for the two known windows and false for any other window.
    // Entries 0 and 1 are the corner; entries 2 and 3 are those plus 300 and 200. For 0x100 that
    // gives {100, 50, 400, 250}, and for 0x200 it gives {10, 20, 310, 220}.
    bool GetWindowScreenRect(uint32_t window, int rect[4]) override
    {
        if (window != 0x100 && window != 0x200)
            return false;
        rect[0] = window == 0x100 ? 100 : 10;
        rect[1] = window == 0x100 ? 50 : 20;
        rect[2] = rect[0] + 300;
        rect[3] = rect[1] + 200;
        return true;
    }
};

// Each test gets a client with no service behind it, the fake geometry, and one Recorder
// registered as both its general and its advanced event handler. Messages reach the client only
// through Feed.
class ClientEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!ipctest::EnterPrivateNetwork(&why))
            GTEST_SKIP() << why;
        // The discovery wait is cut to 30 ms, since nothing here will answer it.
        VXSDKWaits waits = ShortWaits();
        waits.DiscoveryTimeoutMs = 30;
        CVXSDKInternal::SetWaits(waits);
        // The geometry is a static setting of the client class. It is installed before the client
        // is built and reset to null in TearDown, before m_geometry is destroyed with the fixture.
        CVXSDKInternal::SetWindowGeometry(&m_geometry);
        m_client.reset(new CVXSDKInternal(DidirClientId));
        // The recorder is handed the client it belongs to before it is registered as that client's
        // handlers.
        m_recorder.m_client = m_client.get();
        m_client->SetEventHandler(&m_recorder);
        m_client->SetAdvancedEventHandler(&m_recorder);
    }
    void TearDown() override
    {
        // The client is destroyed first, so no client remains when the static geometry pointer is
        // reset.
        m_client.reset();
        CVXSDKInternal::SetWindowGeometry(nullptr);
    }
    // Both overloads pass a serialized body straight to OnIncomingMessage. A message object is
    // serialized by BodyOf first; a body is passed as it is, so a test can alter its bytes before
    // feeding it.
    void Feed(MessageIntf* message) { m_client->OnIncomingMessage(BodyOf(message)); }
    void Feed(MessageBufferIntf* body) { m_client->OnIncomingMessage(body); }

    FakeGeometry m_geometry;
    Recorder m_recorder;
    std::unique_ptr<CVXSDKInternal> m_client;
};

// Builds a variable-length int message: the id and however many values are given. This lets the
// same id be fed with a full body or a short one.
CObjectPtr<MessageIntf> Ints(int32_t id, std::vector<int32_t> values)
{
    return CObjectPtr<MessageIntf>(new CVariableIntMessage(id, std::move(values)));
}

// Calls the class's static Create with the given arguments, which fills a typed pointer. The
// result comes back as a plain message pointer, usable by Feed and by the case tables.
template <class T, class... A> CObjectPtr<MessageIntf> Make(A... args)
{
    CObjectPtr<T> message;
    T::Create(message, args...);
    return CObjectPtr<MessageIntf>(message.get());
}
} // namespace

// Each row feeds one message and compares every callback line it raised, in order. With 0x100 at
// (100, 50), id 10 at (500, 300) reports (400, 250). Id 118 names window 0x200 at (10, 20), so
// (500, 300) becomes (490, 280) and the window shows as sec=512. Id 57 keeps only the low byte of
// its first value, so 300 becomes 44 and 257 becomes 1. Id 129 reports its second value 2 as 1.
// Four-value contacts, unlisted kinds and tool kind 7 raise nothing.
TEST_F(ClientEvents, EachIdRaisesItsCallbacksInOrder)
{
    const unsigned char block[] = {1, 2, 3};
    struct Case
    {
        const char* what;
        CObjectPtr<MessageIntf> message;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"projected move, window-relative", Ints(10, {500, 300, 7, 8, 2}), {"OnXYMove(400,250,7,8)"}},
        {"projected down", Ints(10, {100, 50, 0, 0, 1}), {"OnXYDown(0,0,0,0)"}},
        {"projected kind 4", Ints(10, {500, 300, 7, 8, 4}), {}},
        {"window kind 4", Ints(118, {500, 300, 7, 8, 4, 0x200}), {"OnXYKind4(490,280,7,8) sec=512"}},
        {"window up", Ints(118, {10, 20, 0, 0, 3, 0x200}), {"OnXYUp(0,0,0,0) sec=512"}},
        {"window kind 5", Ints(118, {10, 20, 0, 0, 5, 0x200}), {}},
        {"non-projected", Ints(13, {500, 300, 7, 8, 1}), {"OnXYNonProjectedDown(500,300,7,8)"}},
        {"non-projected kind 4", Ints(13, {5, 6, 7, 8, 4}), {"OnXYNonProjectedKind4(5,6,7,8)"}},
        {"non-projected kind 0", Ints(13, {5, 6, 7, 8, 0}), {}},
        {"advanced contact", Ints(93, {5, 6, 7, 8, 3}), {"OnAdvXYUp(5,6,7,8)"}},
        {"board event 3", Make<C2IntMessage>(12, 9, 3), {"OnDidirEvent3(9)", "OnDidirEvent(3,9)"}},
        {"board event 6", Make<C2IntMessage>(12, 9, 6), {"OnDidirEvent6(9)", "OnDidirEvent(6,9)"}},
        {"board event 9", Make<C2IntMessage>(12, 9, 9), {"OnDidirEvent(9,9)"}},
        {"tool 2", Make<CToolMessage>(11, 4, 2, 0xFFu, 2.5f, 3u, 0.5f, 6), {"OnToolKind2(4)"}},
        {"tool 7", Make<CToolMessage>(11, 5, 7, 0u, 1.0f, 0u, 0.0f, 1), {}},
        {"tool xml",
         Make<C1i1StringMessage>(25, 3, L"<pen/>"),
         {"OnToolXml(3,<pen/>)", "OnToolXmlA(3,<pen/>)"}},
        {"service text",
         Make<CStringMessage>(20, L"hello"),
         {"OnServiceString(hello)", "OnServiceStringA(hello)"}},
        {"57 low bytes", Ints(57, {1, 300, 2, 3}), {"OnAdvMessage57(1,44,2,3)"}},
        {"57 first value cut too", Ints(57, {257, 1, 2, 3}), {"OnAdvMessage57(1,1,2,3)"}},
        {"58", Make<C3IntMessage>(58, 1, -2, 3), {"OnAdvMessage58(1,-2,3)"}},
        {"59", Make<C5DMessage>(59, 1.5, 2.0, -3.0, 4.25, 5.0), {"OnAdvMessage59(1.5,2,-3,4.25,5)"}},
        {"129", Make<C2IntMessage>(129, 5, 2), {"OnAdvMessage129(5,1)"}},
        {"160", Make<CIntMessage>(160, 42), {"OnAdvMessage160(42)"}},
        {"raw data",
         Make<C2IBufMessage>(162, 2, 7, static_cast<const void*>(block), 3u),
         {"OnRawDataFromController(2,7,010203,3)"}},
        {"raw data empty",
         Make<C2IBufMessage>(162, 2, 7, static_cast<const void*>(nullptr), 0u),
         {"OnRawDataFromController(2,7,null,0)"}},
        {"no handler (14)", Ints(14, {1, 2}), {}},
        {"short contact", Ints(10, {1, 2, 3, 4}), {}},
    };
    // 0x100 becomes the primary window, which makes id 10 coordinates relative to its corner. It
    // is attached once for all rows.
    m_client->AttachWindow(CVXTraceRequest(0x100), true);
    for (const Case& c : cases)
    {
        m_recorder.Clear();
        // Feed runs the handlers before returning here, since this recorder does not defer.
        Feed(c.message);
        EXPECT_EQ(m_recorder.Lines(), c.lines) << c.what;
        // The window named by an id 118 message must not be kept as the secondary window after
        // that message.
        EXPECT_TRUE(m_client->GetSecondaryWindow().IsEmpty()) << c.what;
    }
}

namespace
{
// A message of the row's class whose every value is 1 (a kind, a board, a
// code that raises a callback) and whose texts and blocks are not empty.
CObjectPtr<MessageIntf> SampleOf(const DidirMessageInfo& row)
{
    // Static, so the block and the board list keep their addresses after SampleOf returns and
    // while the returned message exists.
    static const unsigned char block[] = {7};
    static CVXDidirRecordList boards = {CVXDidirRecord::MakeDefault(1)};
    const int32_t id = row.id;
    // The sample is chosen by the row's payload class alone. A variable-int row gets valueCount
    // ones. A class not listed here yields a null pointer, which the caller treats as a failure.
    switch (row.payload)
    {
    case DidirPayload::Empty:
        return Make<CEmptyMessage>(id);
    case DidirPayload::Int:
        return Make<CIntMessage>(id, 1);
    case DidirPayload::Boolean:
        return Make<CBooleanMessage>(id, true);
    case DidirPayload::TwoInt:
        return Make<C2IntMessage>(id, 1, 1);
    case DidirPayload::ThreeInt:
        return Make<C3IntMessage>(id, 1, 1, 1);
    case DidirPayload::FiveDouble:
        return Make<C5DMessage>(id, 1.0, 1.0, 1.0, 1.0, 1.0);
    case DidirPayload::IntBool:
        return Make<C1i1bMessage>(id, 1, true);
    case DidirPayload::Tool:
        return Make<CToolMessage>(id, 1, 1, 1u, 1.0f, 1u, 1.0f, 1);
    case DidirPayload::String:
        return Make<CStringMessage>(id, L"x");
    case DidirPayload::IntString:
        return Make<C1i1StringMessage>(id, 1, L"x");
    case DidirPayload::TwoIntBoolString:
        return Make<C2i1bStringMessage>(id, 1, 1, 1, true, L"x");
    case DidirPayload::Buf2UC:
        return Make<CBuf2UCMessage>(id, static_cast<const void*>(block), 1u, static_cast<unsigned char>(1),
                                    static_cast<unsigned char>(1));
    case DidirPayload::TwoIntBuf:
        return Make<C2IBufMessage>(id, 1, 1, static_cast<const void*>(block), 1u);
    case DidirPayload::VariableInt:
        return Ints(id, std::vector<int32_t>(size_t(row.valueCount), 1));
    case DidirPayload::DidirSettings:
        return Make<CDidirSettingsMessage>(id, &boards);
    default:
        return CObjectPtr<MessageIntf>();
    }
}
} // namespace

// Every id the message table lets the client dispatch reaches its handler
// with the body read as the row's class: a class mismatch, a row without a
// handler or a handler without a row raises nothing. Every other id, and an
// incoming id of another message kind, is dropped without a callback.
TEST_F(ClientEvents, EveryIncomingRowOfTheMessageTableReachesItsHandler)
{
    // One EventRecorder serves as the diagnostics, board-settings and test handler. A row
    // therefore counts as reached whether its callback lands there or on m_recorder.
    EventRecorder events;
    m_client->SetDiagEventHandler(&events);
    m_client->SetDidirSettingsEventHandler(&events);
    m_client->SetTestEventHandler(&events);
    int dispatched = 0;
    for (const DidirMessageInfo& row : DidirMessageTable())
    {
        // Only ids whose lookup returns this very row are dispatchable. Any other row is skipped
        // and not counted.
        if (DidirIncomingMessage(row.id) != &row)
            continue;
        ++dispatched;
        SCOPED_TRACE(std::to_string(row.id) + " " + DidirPayloadName(row.payload));
        CObjectPtr<MessageIntf> sample = SampleOf(row);
        ASSERT_TRUE(sample) << "no sample for this class";
        m_recorder.Clear();
        events.Clear();
        // A Local row is checked by its effect. A valid board list is fed first, so
        // IsDidirListValid turning false proves that the row's handler ran.
        if (row.direction == DidirDirection::Local)
        {
            // The client's own message raises nothing; its handler asks for
            // the board list again, which no service answers here.
            Feed(SampleOf(*DidirIncomingMessage(DidirMsgDidirList)));
            ASSERT_TRUE(m_client->IsDidirListValid());
            Feed(sample);
            EXPECT_FALSE(m_client->IsDidirListValid());
            continue;
        }
        Feed(sample);
        // At least one callback, on either recorder, must follow the row's message.
        EXPECT_FALSE(m_recorder.Lines().empty() && events.Lines().empty());
        // The same body as a blocking request is not the row's message.
        m_recorder.Clear();
        events.Clear();
        CObjectPtr<MessageBufferIntf> body = BodyOf(sample);
        unsigned char* data = nullptr;
        uint32_t size = 0;
        body->GetData(&data, &size);
        // Byte 4 of a body holds the message kind. Rewriting it to a blocking request keeps the id
        // and payload, yet must stop dispatch.
        data[4] = MessageKindBlockingRequest;
        Feed(body);
        EXPECT_TRUE(m_recorder.Lines().empty() && events.Lines().empty());
    }
    // Guards against an empty or unmatched table letting the loop pass without checking anything.
    EXPECT_GT(dispatched, 0);

    // From here on, messages queue until ProcessMessages. The ids cover both int32 extremes,
    // negative ids, DidirHandlerTableSize itself and every id below it that has no row. None of
    // them may raise a callback on either recorder.
    m_recorder.m_defer = true;
    m_recorder.Clear();
    events.Clear();
    for (int32_t id : {INT32_MIN, -1, 0, 1, 5, 14, 255, DidirHandlerTableSize, 1000, INT32_MAX})
        Feed(Ints(id, {1, 1, 1, 1, 1, 1}));
    for (int32_t id = 0; id < DidirHandlerTableSize; ++id)
        if (!DidirIncomingMessage(id))
            Feed(Ints(id, {1, 1, 1, 1, 1, 1}));
    // One valid message is queued after all the dropped ones. Its single line shows the dropped
    // messages did not stop the queue. ProcessMessages(-1) drains everything and returns 0
    // remaining.
    Feed(Make<CIntMessage>(DidirMsgAdvanced160, 9));
    EXPECT_EQ(m_client->ProcessMessages(-1), 0);
    EXPECT_EQ(m_recorder.Lines(), std::vector<std::string>{"OnAdvMessage160(9)"});
    EXPECT_TRUE(events.Lines().empty());
    // The registrations are cleared before events goes out of scope.
    m_client->SetDiagEventHandler(nullptr);
    m_client->SetDidirSettingsEventHandler(nullptr);
    m_client->SetTestEventHandler(nullptr);
}

// A raw-data body ends with the block length repeated after the block. Changing the last byte
// turns that trailing 3 into a 4, and a body whose two lengths disagree raises nothing.
TEST_F(ClientEvents, RawDataWhoseRepeatedLengthDiffersIsDropped)
{
    const unsigned char block[] = {1, 2, 3};
    CObjectPtr<MessageBufferIntf> body =
        BodyOf(Make<C2IBufMessage>(162, 2, 7, static_cast<const void*>(block), 3u));
    unsigned char* data = nullptr;
    uint32_t size = 0;
    body->GetData(&data, &size);
    data[size - 1] = 4; // the length after the block
    Feed(body);
    EXPECT_TRUE(m_recorder.Lines().empty());
}

// No window is attached, so id 10 coordinates are reported exactly as received.
TEST_F(ClientEvents, WithoutAPrimaryWindowCoordinatesPassUnchanged)
{
    Feed(Ints(10, {500, 300, 7, 8, 2}));
    EXPECT_EQ(m_recorder.Lines(), std::vector<std::string>{"OnXYMove(500,300,7,8)"});
}

// The tool message arguments, as read back here, are: board, tool type, color, Value5, Value4,
// Value6, width. The second message for board 4 overwrites every field of the first. With no event
// handler, the state is still stored.
TEST_F(ClientEvents, ToolStatesAreUpsertedPerBoardAndKeptWithoutAHandler)
{
    m_client->SetEventHandler(nullptr);
    Feed(Make<CToolMessage>(11, 4, 2, 0x0000FFu, 2.5f, 3u, 0.5f, 6));
    Feed(Make<CToolMessage>(11, 4, 7, 0x00FF00u, 1.5f, 9u, 0.25f, 8)); // same board: in place
    const CVXToolState state = m_client->GetToolState(4);
    EXPECT_EQ(state.ToolType, 7);
    EXPECT_EQ(state.Color, 0x00FF00);
    EXPECT_EQ(state.Width, 8);
    EXPECT_EQ(state.Value4, 9);
    EXPECT_FLOAT_EQ(state.Value5, 1.5f);
    EXPECT_FLOAT_EQ(state.Value6, 0.25f);
    // A board never reported reads as a default state, with width 1 and Value5 1.0.
    const CVXToolState none = m_client->GetToolState(5);
    EXPECT_EQ(none.Width, 1);
    EXPECT_FLOAT_EQ(none.Value5, 1.0f);
}

// A missing description reads as <no_tool /> from both the narrow and the wide getter. A stored
// description is returned in full.
TEST_F(ClientEvents, ToolDescriptionsAreStoredAndMissingOnesReadAsNoTool)
{
    m_client->SetEventHandler(nullptr);
    EXPECT_STREQ(m_client->GetToolDescriptionA(8), "<no_tool />");
    Feed(Make<C1i1StringMessage>(25, 3, L"<pen width=\"2\"/>"));
    EXPECT_STREQ(m_client->GetToolDescription(3), L"<pen width=\"2\"/>");
    EXPECT_STREQ(m_client->GetToolDescription(9), L"<no_tool />");
}

TEST_F(ClientEvents, ABoardListMessageReplacesTheListAndAMalformedOneLeavesItInvalid)
{
    CVXDidirRecordList boards = {CVXDidirRecord::MakeDefault(1), CVXDidirRecord::MakeDefault(7)};
    // Two boards, the second with StateCode 0, so the state-zero count should be 1 of 2.
    boards[1].StateCode = 0;
    CObjectPtr<MessageBufferIntf> good = BodyOf(Make<CDidirSettingsMessage>(15, &boards));
    unsigned char* data = nullptr;
    uint32_t size = 0;
    good->GetData(&data, &size);
    // Cut inside the first record: does not read.
    CObjectPtr<MessageBufferIntf> bad = IntBody(15, {2, 0, 1});
    // The bad body promises two records but holds only three ints. It leaves the list invalid and
    // raises no status callback.
    Feed(bad);
    EXPECT_FALSE(m_client->IsDidirListValid());
    EXPECT_TRUE(m_recorder.Lines().empty());
    // The good body makes the list valid and raises exactly one status-changed callback.
    Feed(good);
    EXPECT_TRUE(m_client->IsDidirListValid());
    EXPECT_EQ(m_recorder.Lines(), std::vector<std::string>{"OnDidirStatusChanged()"});
    EXPECT_EQ(m_client->GetDidirCount(), 2);
    EXPECT_EQ(m_client->GetStateZeroDidirCount(), 1);
    EXPECT_EQ(m_client->GetDidirRecord(7).DidirId, 7);
}

// An unknown board yields a default record carrying the requested id: model 133, state 4,
// projected mode on and no grid columns. The 500 ms bound checks that it comes back without
// waiting for a service.
TEST_F(ClientEvents, UnknownBoardsReadAsTheDefaultRecordAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    const CVXDidirRecord record = m_client->GetDidirRecord(42);
    EXPECT_EQ(record.DidirId, 42);
    EXPECT_EQ(record.ControllerModel, 133);
    EXPECT_EQ(record.StateCode, 4);
    EXPECT_TRUE(record.ProjectedMode);
    EXPECT_EQ(record.GridColumns, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// The list travels as: count, the first part of every record, then the
// second part of every record.
TEST(DidirListLayout, FirstPartsOfAllRecordsComeBeforeAnySecondPart)
{
    CVXDidirRecordList boards = {CVXDidirRecord(), CVXDidirRecord()};
    boards[0].DidirId = 0x11;
    boards[1].DidirId = 0x22;
    boards[0].Value11 = 0x33;
    boards[1].Value11 = 0x44;
    CObjectPtr<CDidirSettingsMessage> message;
    CDidirSettingsMessage::Create(message, 15, &boards);
    CObjectPtr<MessageBufferIntf> body = BodyOf(message);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    body->GetData(&data, &size);
    // The payload follows a five-byte head whose byte 4 is the kind.
    const unsigned char* payload = data + 5;
    // Reads a big-endian 32-bit value at a payload offset.
    auto at = [&](size_t offset)
    {
        return uint32_t(payload[offset]) << 24 | uint32_t(payload[offset + 1]) << 16 |
               uint32_t(payload[offset + 2]) << 8 | payload[offset + 3];
    };
    // First part of a record without points and with an empty name: 22 bytes
    // of head, 16 of extent, 2 of name, 72 of value groups; second part 22.
    const size_t first = 112, second = 22;
    // The count is at offset 0. Record 0's first part starts at 4, with its id 4 bytes in (offset
    // 8). Record 1's first part starts at 116, with its id at 120. The second parts start at 228
    // and 250, each with Value11 one byte in (229 and 251). The whole payload needs at least 272
    // bytes.
    ASSERT_GE(size - 5, 4 + 2 * (first + second));
    EXPECT_EQ(at(0), 2u);
    EXPECT_EQ(at(4 + 4), 0x11u);
    EXPECT_EQ(at(4 + first + 4), 0x22u);
    EXPECT_EQ(at(4 + 2 * first + 1), 0x33u);
    EXPECT_EQ(at(4 + 2 * first + second + 1), 0x44u);
}

// Five non-projected moves with x from 1 to 5 are queued, and none runs during Feed.
TEST_F(ClientEvents, DeferredMessagesWaitForProcessMessagesAndComeOutInOrder)
{
    m_recorder.m_defer = true;
    for (int i = 1; i <= 5; ++i)
        Feed(Ints(13, {i, 0, 0, 0, 2}));
    EXPECT_TRUE(m_recorder.Lines().empty());
    // ProcessMessages(0) handles nothing and returns 0 while five messages wait.
    EXPECT_EQ(m_client->ProcessMessages(0), 0);
    EXPECT_EQ(m_client->GetQueuedCount(), 5u);
    // A limit of 2 handles the two oldest messages and returns the 3 still queued.
    EXPECT_EQ(m_client->ProcessMessages(2), 3);
    EXPECT_EQ(m_recorder.Lines(),
              (std::vector<std::string>{"OnXYNonProjectedMove(1,0,0,0)", "OnXYNonProjectedMove(2,0,0,0)"}));
    // A limit of -1 drains the rest in arrival order. A further call on the empty queue returns 0.
    EXPECT_EQ(m_client->ProcessMessages(-1), 0);
    EXPECT_EQ(m_recorder.Lines().size(), 5u);
    EXPECT_EQ(m_client->ProcessMessages(-1), 0);
}

// Six messages are queued. Ids 3, 200 and 262 have no callback, id 57 arrives as a blocking
// request and id -5 is negative. Only the closing 160 raises anything, which shows that each drop
// let dispatch continue.
TEST_F(ClientEvents, MessagesWithoutAHandlerOrOfTheWrongKindAreDroppedAndDispatchGoesOn)
{
    m_recorder.m_defer = true;
    Feed(Ints(3, {1}));
    Feed(Ints(262, {1}));
    Feed(Ints(200, {1}));
    Feed(IntBody(57, {1, 2, 3, 4}, MessageKindBlockingRequest));
    Feed(IntBody(-5, {1}));
    Feed(Ints(160, {9}));
    EXPECT_EQ(m_client->ProcessMessages(-1), 0);
    EXPECT_EQ(m_recorder.Lines(), std::vector<std::string>{"OnAdvMessage160(9)"});
}

namespace
{
// A Recorder whose 160 callback throws for value 1 and records any other value.
class Thrower : public Recorder
{
public:
    void OnAdvMessage160(int value) override
    {
        if (value == 1)
            throw std::runtime_error("handler failed");
        Recorder::OnAdvMessage160(value);
    }
};
} // namespace

// The exception from the first message must neither escape ProcessMessages nor stop the second
// message. The handlers are cleared at the end because thrower is a local.
TEST_F(ClientEvents, AThrowingHandlerDoesNotStopDispatch)
{
    Thrower thrower;
    thrower.m_defer = true;
    m_client->SetEventHandler(&thrower);
    m_client->SetAdvancedEventHandler(&thrower);
    Feed(Make<CIntMessage>(160, 1));
    Feed(Make<CIntMessage>(160, 2));
    EXPECT_EQ(m_client->ProcessMessages(-1), 0);
    EXPECT_EQ(thrower.Lines(), std::vector<std::string>{"OnAdvMessage160(2)"});
    m_client->SetEventHandler(nullptr);
    m_client->SetAdvancedEventHandler(nullptr);
}

// With the general handler removed, the advanced callback runs inside Feed and nothing is left in
// the queue.
TEST_F(ClientEvents, WithoutAGeneralHandlerMessagesAreDispatchedAtOnce)
{
    m_client->SetEventHandler(nullptr);
    Feed(Make<CIntMessage>(160, 3));
    EXPECT_EQ(m_recorder.Lines(), std::vector<std::string>{"OnAdvMessage160(3)"});
    EXPECT_EQ(m_client->GetQueuedCount(), 0u);
}

// Attaching with true makes a window primary; attaching with false only adds it to the list.
TEST_F(ClientEvents, WindowsAttachDetachAndTrace)
{
    m_client->AttachWindow(CVXTraceRequest(), true); // empty: nothing recorded
    EXPECT_TRUE(m_client->GetAttachedWindows().empty());
    m_client->AttachWindow(CVXTraceRequest(0x100), true);
    m_client->AttachWindow(CVXTraceRequest(0x200), false);
    EXPECT_EQ(m_client->GetPrimaryWindow().GetWindow(), 0x100u);
    EXPECT_EQ(m_client->GetAttachedWindows().size(), 2u);
    // Detaching the primary window clears it and leaves 0x200 as the only attached window.
    m_client->DetachWindow(CVXTraceRequest(0x100));
    EXPECT_TRUE(m_client->GetPrimaryWindow().IsEmpty());
    ASSERT_EQ(m_client->GetAttachedWindows().size(), 1u);
    EXPECT_EQ(m_client->GetAttachedWindows()[0].first.GetWindow(), 0x200u);
    // StartTrace makes 0x300 primary even though it was never attached, and StopTrace clears it
    // again.
    m_client->StartTrace(CVXTraceRequest(0x300));
    EXPECT_EQ(m_client->GetPrimaryWindow().GetWindow(), 0x300u);
    m_client->StopTrace(CVXTraceRequest(0x300));
    EXPECT_TRUE(m_client->GetPrimaryWindow().IsEmpty());
}
