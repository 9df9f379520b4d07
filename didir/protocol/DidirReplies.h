// Readers of the board service's replies to blocking requests. Integer
// lists are read strictly: a reply counts only when it carries exactly the
// integers expected, nothing more and nothing less (the IPC library's list
// reader takes the first n and ignores the rest; other users keep that).
#pragma once

#include "ipc/IPCMessage.h"
#include "ipc/IPCObject.h"
#include "ipc/IPCTypedMessages.h"

#include <cstdint>

// What became of a blocking request.
enum class DidirReply
{
    None,  // no reply in time (or not connected)
    Other, // a reply that is not what was expected (count, tag, truncation)
    Exact, // the reply read as expected
};

// Reads a reply `replyId` of exactly `count` 32-bit integers into out[0..count).
// Writes out only for Exact; a null reply is None.
DidirReply DidirReadIntReply(ipc::MessageBufferIntf* reply, int32_t replyId, int count, int32_t* out);

// Reads a text reply `replyId` into `out` (an empty response filled from the
// reply). None without a reply, Other when it does not decode.
DidirReply DidirReadStringReply(ipc::MessageBufferIntf* reply, int32_t replyId,
                                ipc::CObjectPtr<ipc::CStringResponseMessage>& out);
