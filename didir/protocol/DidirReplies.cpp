/*
 * Decodes replies to blocking requests into plain values. Each reader returns None for a missing
 * reply, Exact when the reply decodes as asked and Other otherwise. Each one builds an empty typed
 * response with the reply id and deserialises the buffer into it; the integer reader first checks
 * the buffer size exactly.
 */
#include "didir/protocol/DidirReplies.h"

#include "ipc/IPCVariableData.h"

#include <cstring>
#include <memory>
#include <vector>

using namespace ipc;

DidirReply DidirReadIntReply(MessageBufferIntf* reply, int32_t replyId, int count, int32_t* out)
{
    if (!reply)
        return DidirReply::None;
    if (count < 1 || !out)
        return DidirReply::Other;
    unsigned char* data = nullptr;
    uint32_t size = 0;
    reply->GetData(&data, &size);
    // The header, one 4-byte field and 4 bytes per integer. For count 3, any size other than
    // header plus 16 is Other, so a longer list is not cut down to fit.
    const uint64_t expected = uint64_t(CMessageCommonBase::GetHeaderSize()) + 4 + 4 * uint64_t(count);
    if (!data || size != expected)
        return DidirReply::Other;
    CObjectPtr<CVariableIntResponseMessage> response(
        new CVariableIntResponseMessage(replyId, 0, std::vector<int32_t>(size_t(count), 0)));
    if (!response->Deserialize(reply) || response->Values().size() != size_t(count))
        return DidirReply::Other;
    for (int i = 0; i < count; ++i)
        out[i] = response->Values()[size_t(i)];
    return DidirReply::Exact;
}

DidirReply DidirReadStringReply(MessageBufferIntf* reply, int32_t replyId,
                                CObjectPtr<CStringResponseMessage>& out)
{
    // out is reset first, so it stays empty unless the reply decodes.
    out.Reset();
    if (!reply)
        return DidirReply::None;
    CObjectPtr<CStringResponseMessage> response(
        new CStringResponseMessage(replyId, 0, static_cast<const wchar_t*>(nullptr)));
    if (!response->Deserialize(reply))
        return DidirReply::Other;
    out = response;
    return DidirReply::Exact;
}

DidirReply DidirReadWindowListReply(MessageBufferIntf* reply, int32_t replyId, std::vector<uint32_t>& windows)
{
    windows.clear();
    if (!reply)
        return DidirReply::None;
    CObjectPtr<CVariableDataResponseMessage> response(new CVariableDataResponseMessage(replyId, 0, nullptr));
    if (!response->Deserialize(reply))
        return DidirReply::Other;
    unsigned char* bytes = nullptr;
    int32_t length = 0;
    const bool ok = response->GetData()->Get(1, int(VariableDataBlock), &bytes, &length);
    // Frees the block that Get handed over, on every return path.
    std::unique_ptr<unsigned char[]> hold(bytes);
    if (!ok || !bytes || length < 4)
        return DidirReply::Other;
    // Only whole ids are kept: a 10-byte block gives two ids. memcpy reads them whatever their
    // alignment.
    windows.resize(size_t(length / 4));
    for (size_t i = 0; i < windows.size(); ++i)
        memcpy(&windows[i], bytes + 4 * i, 4);
    return DidirReply::Exact;
}

DidirReply DidirReadTypedIntReply(MessageBufferIntf* reply, int32_t replyId, int tag, uint32_t* out)
{
    if (!reply)
        return DidirReply::None;
    CObjectPtr<CVariableDataResponseMessage> response(new CVariableDataResponseMessage(replyId, 0, nullptr));
    if (!response->Deserialize(reply))
        return DidirReply::Other;
    uint32_t value = 0;
    // Only the unsigned-long tag is accepted; any other tag gives Other without reading the list.
    if (tag != int(VariableDataUnsignedLong) || !response->GetData()->Get(1, tag, &value))
        return DidirReply::Other;
    if (out)
        *out = value;
    return DidirReply::Exact;
}
