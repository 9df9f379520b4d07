// Feeds reply bodies to the board-service client's reply readers.
// Input: one byte choosing the reader (and the integer count for lists),
// then the whole reply body (header included).
#include "didir/protocol/DidirReplies.h"

#include "ipc/IPCVariableData.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace ipc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no choice byte, and inputs over 1 MiB are skipped so each run stays
    // bounded; this cap also keeps size - 1 exact as a uint32_t.
    if (size < 1 || size > 1 << 20)
        return 0;
    const uint8_t choice = data[0];
    const uint32_t length = uint32_t(size - 1);
    // The body is its own heap copy of the bytes after the choice byte; an empty body passes a
    // null pointer with length 0.
    unsigned char* copy = nullptr;
    if (length)
    {
        copy = new unsigned char[length];
        memcpy(copy, data + 1, length);
    }
    CObjectPtr<MessageBufferIntf> body;
    CMessageBuffer::Create(body, length, copy);
    // The id is read from the body's own header, so a corrupt or mismatched id reaches the readers
    // unchanged.
    const int32_t replyId = CMessageCommonBase::PeekMessageId(body);
    switch (choice & 3)
    {
    case 0:
    {
        // The upper six bits pick a count from 1 to 6, never more than the six slots of values;
        // for example choice 0x1C gives (7 % 6) + 1 = 2.
        const int count = 1 + (choice >> 2) % 6;
        int32_t values[6] = {};
        DidirReadIntReply(body, replyId, count, values);
        break;
    }
    case 1:
    {
        CObjectPtr<CStringResponseMessage> text;
        // The accessors run only when the reader reports an exact match and hands back a message.
        if (DidirReadStringReply(body, replyId, text) == DidirReply::Exact && text)
        {
            text->GetWideString();
            text->GetString();
        }
        break;
    }
    case 2:
    {
        std::vector<uint32_t> windows;
        DidirReadWindowListReply(body, replyId, windows);
        break;
    }
    default:
    {
        uint32_t value = 0;
        DidirReadTypedIntReply(body, replyId, int(VariableDataUnsignedLong), &value);
        break;
    }
    }
    return 0;
}
