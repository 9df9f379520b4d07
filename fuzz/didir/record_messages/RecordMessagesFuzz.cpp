// The board record messages over untrusted bodies.
// Input: one selector byte, one mode byte, then a message body (mode odd) or
// a payload that gets the selected class's header (mode even). The selected
// class deserialises it; a body it accepts must serialise and read back.
#include "didir/protocol/DidirRecordMessages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ipc;

namespace
{

constexpr int32_t Id = 0x51;

CObjectPtr<MessageIntf> MakeReader(unsigned selector)
{
    CObjectPtr<MessageIntf> m;
    const wchar_t* noText = nullptr;
    switch (selector % 4)
    {
    case 0:
        m = new COrientDataMessage(Id, CVXOrientData(0, 0));
        break;
    case 1:
        m = new CEdgeOrientPtsMessage(Id, 0, nullptr);
        break;
    case 2:
        m = new CDidirSettingsMessage(Id, nullptr);
        break;
    default:
        m = new CDidirSettingsResponseMessage(Id, 0, nullptr);
        break;
    }
    return m;
}

CObjectPtr<MessageBufferIntf> Body(const std::vector<uint8_t>& bytes)
{
    CObjectPtr<MessageBufferIntf> body;
    CMessageBuffer::Create(body, uint32_t(bytes.size()), nullptr);
    unsigned char* data = nullptr;
    body->GetData(&data, nullptr);
    if (!bytes.empty())
        memcpy(data, bytes.data(), bytes.size());
    return body;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const unsigned selector = data[0];
    const bool raw = (data[1] & 1) != 0;
    CObjectPtr<MessageIntf> reader = MakeReader(selector);
    std::vector<uint8_t> bytes;
    if (!raw)
    {
        const int32_t id = reader->GetMessageId();
        const uint8_t head[5] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id),
                                 reader->GetMessageKind()};
        bytes.assign(head, head + 5);
        if (reader->GetMessageKind() != MessageKindAsync)
            bytes.insert(bytes.end(), {0, 0, 0, 7});
    }
    bytes.insert(bytes.end(), data + 2, data + size);
    if (!reader->Deserialize(Body(bytes)))
        return 0;
    // What was accepted must serialise at its announced size and read back.
    CObjectPtr<MessageBufferIntf> again;
    reader->Serialize(again);
    if (again->GetSize() != reader->GetSize())
        abort();
    CObjectPtr<MessageIntf> second = MakeReader(selector);
    if (!second->Deserialize(again))
        abort();
    return 0;
}
