/*
 * Checks the Didir message table against itself and against the message classes. Each request
 * entry must be answered by a response entry at the next id. The ids handled from the service or
 * locally must be unique and must fit the handler table. Ids used in several directions must carry
 * the expected payload class each way, and every entry must build an empty message that survives a
 * serialize and deserialize round trip.
 */
#include "didir/protocol/DidirMessageIds.h"
#include "didir/protocol/DidirMessageTable.h"

#include "ipc/IPCTypedMessages.h"

#include <gtest/gtest.h>

#include <set>

using namespace ipc;

namespace
{
// Gives the message kind a created message should report for a table direction: requests are
// blocking requests, responses are blocking responses, and every other direction is async.
uint8_t KindOf(DidirDirection direction)
{
    switch (direction)
    {
    case DidirDirection::Request:
        return MessageKindBlockingRequest;
    case DidirDirection::Response:
        return MessageKindBlockingResponse;
    default:
        return MessageKindAsync;
    }
}
} // namespace

TEST(DidirMessageTable, EveryRequestIsAnsweredByTheNextIdAsAResponse)
{
    for (const DidirMessageInfo& info : DidirMessageTable())
    {
        if (info.direction != DidirDirection::Request)
            continue;
        // The reply of request id n must be n + 1, and a Response entry must exist under that id.
        EXPECT_EQ(info.replyId, info.id + 1) << info.id;
        EXPECT_NE(FindDidirMessage(info.replyId, DidirDirection::Response), nullptr) << info.id;
    }
}

TEST(DidirMessageTable, SixtyDispatchableIdsAllBelowTheTableSize)
{
    // Only FromService and Local entries are collected, so this counts the ids the handler table
    // must dispatch; a false insert result marks an id listed twice.
    std::set<int32_t> handled;
    for (const DidirMessageInfo& info : DidirMessageTable())
        if (info.direction == DidirDirection::FromService || info.direction == DidirDirection::Local)
        {
            EXPECT_TRUE(handled.insert(info.id).second) << "twice: " << info.id;
            EXPECT_GE(info.id, DidirFirstServiceMessageId);
            // The range is DidirFirstServiceMessageId up to DidirHandlerTableSize, not included,
            // so each handled id can index the handler table.
            EXPECT_LT(info.id, DidirHandlerTableSize);
        }
    EXPECT_EQ(handled.size(), 60u);
    EXPECT_EQ(FindDidirMessage(14, DidirDirection::FromService), nullptr); // only the client sends 14
}

TEST(DidirMessageTable, IdsInBothDirectionsCarryTheRightClassEachWay)
{
    struct Case
    {
        int32_t id;
        DidirDirection direction;
        DidirPayload payload;
    };
    // One id can map to different payloads by direction, e.g. 131 goes to the service as a Long
    // but comes back as an Int, so each case is looked up by id and direction together.
    const Case cases[] = {
        {11, DidirDirection::FromService, DidirPayload::Tool},
        {11, DidirDirection::ToService, DidirPayload::Tool},
        {15, DidirDirection::ToService, DidirPayload::DidirSettings},
        {25, DidirDirection::ToService, DidirPayload::IntString},
        {138, DidirDirection::FromService, DidirPayload::TwoInt},
        {162, DidirDirection::ToService, DidirPayload::TwoIntBuf},
        {121, DidirDirection::ToService, DidirPayload::Int},
        {121, DidirDirection::Response, DidirPayload::VariableDataResponse},
        {131, DidirDirection::ToService, DidirPayload::Long},
        {131, DidirDirection::FromService, DidirPayload::Int},
        {143, DidirDirection::ToService, DidirPayload::ThreeInt},
        {143, DidirDirection::FromService, DidirPayload::TwoInt},
    };
    for (const Case& c : cases)
    {
        const DidirMessageInfo* info = FindDidirMessage(c.id, c.direction);
        ASSERT_NE(info, nullptr) << c.id;
        EXPECT_STREQ(DidirPayloadName(info->payload), DidirPayloadName(c.payload)) << c.id;
    }
}

// Every class the table names can be made empty and reads back what it
// writes, with the id and kind of its direction.
TEST(DidirMessageTable, EmptyMessagesRoundTripWithTheirIdAndKind)
{
    for (const DidirMessageInfo& info : DidirMessageTable())
    {
        CObjectPtr<MessageIntf> message;
        CreateEmptyDidirMessage(info, message, 77);
        ASSERT_NE(message.get(), nullptr) << info.id;
        // Entry id 1 is the one exception: its message reports RegistrationMessageId instead of 1.
        EXPECT_EQ(message->GetMessageId(), info.id == 1 ? RegistrationMessageId : info.id);
        EXPECT_EQ(message->GetMessageKind(), KindOf(info.direction)) << info.id;
        CObjectPtr<MessageBufferIntf> body;
        message->Serialize(body);
        CObjectPtr<MessageIntf> again;
        // The reader is built with 0 where the writer got 77, so reading back does not depend on
        // that value matching.
        CreateEmptyDidirMessage(info, again, 0);
        EXPECT_TRUE(again->Deserialize(body)) << info.id << " " << DidirPayloadName(info.payload);
    }
}

// Id 118 (DidirMsgContactWindow) expects six values, so deserializing a five-value body into it
// must fail rather than be accepted.
TEST(DidirMessageTable, AVariableIntMessageOfTheWrongCountDoesNotReadAsTheId)
{
    // Id 118 carries six values; a body made for five is too short.
    CObjectPtr<MessageIntf> five(new CVariableIntMessage(DidirMsgContactWindow, {1, 2, 3, 4, 5}));
    CObjectPtr<MessageBufferIntf> body;
    five->Serialize(body);
    CObjectPtr<MessageIntf> six;
    CreateEmptyDidirMessage(*FindDidirMessage(DidirMsgContactWindow, DidirDirection::FromService), six);
    EXPECT_FALSE(six->Deserialize(body));
}
