// Readers of the board service's replies to blocking requests. Integer
// lists are read strictly: a reply counts only when it carries exactly the
// integers expected, nothing more and nothing less (the IPC library's list
// reader takes the first n and ignores the rest; other users keep that).
#pragma once

#include "ipc/IPCMessage.h"
#include "ipc/IPCObject.h"
#include "ipc/IPCTypedMessages.h"

#include <cstdint>
#include <vector>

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

// Reads a reply `replyId` whose typed-value list starts with one byte block
// of 32-bit window ids in this machine's byte order: the complete ids, in
// order (a trailing partial id is ignored). Exact only with at least one id.
DidirReply DidirReadWindowListReply(ipc::MessageBufferIntf* reply, int32_t replyId,
                                    std::vector<uint32_t>& windows);

// Reads a reply `replyId` whose typed-value list starts with one value of
// `tag`, as a 32-bit unsigned integer. Writes *out only for Exact.
DidirReply DidirReadTypedIntReply(ipc::MessageBufferIntf* reply, int32_t replyId, int tag, uint32_t* out);
