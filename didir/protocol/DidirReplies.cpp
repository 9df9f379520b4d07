#include "didir/protocol/DidirReplies.h"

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
