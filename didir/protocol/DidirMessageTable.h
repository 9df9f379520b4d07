// The one table from board-service message id to payload class: which ids
// travel in which direction, with which typed message class, and which
// response answers each request. The client's dispatch, the stand-in service
// and the fuzz target all create their typed messages from it; the client
// keeps one handler per incoming row, keyed by the row's id. Adding a message
// is one row here (and a named id in DidirMessageIds.h), plus, for an
// incoming one, one handler entry in the client.
#pragma once

#include "ipc/IPCMessage.h"
#include "ipc/IPCObject.h"

#include <cstdint>
#include <vector>

enum class DidirDirection
{
    FromService, // asynchronous, service -> client (dispatched by id)
    ToService,   // asynchronous, client -> service
    Request,     // blocking request, client -> service
    Response,    // blocking response, service -> client
    Local,       // made by the client for itself; never travels
};

enum class DidirPayload
{
    Registration,
    Empty,
    Int,
    Long,
    Boolean,
    TwoInt,
    ThreeInt,
    FiveDouble,
    IntBool,
    Tool,
    String,
    IntString,
    TwoIntString,
    TwoIntBoolString,
    Buf2UC,
    TwoIntBuf,
    VariableInt, // with a fixed value count per id
    VariableData,
    DidirSettings,
    OrientData,
    EdgeOrientPoints,
    EmptyRequest,
    VariableIntRequest,
    StringRequest,
    VariableDataRequest,
    EmptyResponse,
    VariableIntResponse,
    StringResponse,
    VariableDataResponse,
    DidirSettingsResponse,
};

struct DidirMessageInfo
{
    int32_t id;
    DidirDirection direction;
    DidirPayload payload;
    int valueCount;  // integers of a VariableInt* payload; 0 otherwise
    int32_t replyId; // the response of a request; 0 otherwise
};

// Every entry, ordered by id, then direction.
const std::vector<DidirMessageInfo>& DidirMessageTable();

// The entry of an id in one direction, or null.
const DidirMessageInfo* FindDidirMessage(int32_t id, DidirDirection direction);

// The entry that the client dispatches for an id (from the service, or the
// client's own 222), or null; constant time.
const DidirMessageInfo* DidirIncomingMessage(int32_t id);

// Name of a payload class as the protocol calls it ("CIntMessage", ...).
const char* DidirPayloadName(DidirPayload payload);

// An empty typed message of the entry's class carrying the entry's id and
// zero or empty values (a VariableInt* payload with valueCount zeros): the
// receiving side deserialises into it. A request is created with its reply
// id; a response with `requestNumber`. Throws std::bad_alloc.
void CreateEmptyDidirMessage(const DidirMessageInfo& info, ipc::CObjectPtr<ipc::MessageIntf>& out,
                             uint32_t requestNumber = 0);
