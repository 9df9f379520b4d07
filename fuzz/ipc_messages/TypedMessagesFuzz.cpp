// Input: one selector byte, one mode byte, then a message body (mode odd) or
// a payload that gets the selected class's header (mode even). The selected
// class deserialises it; a body it accepts must serialise and read back.
#include "ipc/IPCAppChannel.h"
#include "ipc/IPCTypedMessages.h"
#include "ipc/IPCVariableData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ipc;

namespace
{

// Shared id for the generic classes; request classes get Id + 1 as their response id.
constexpr int32_t Id = 0x51;

// Selector modulo 30 picks one of 30 classes (cases 0 to 28, default for 29), each built with
// zero, false or null values since it exists only to be read into; the same selector always gives
// the same class.
CObjectPtr<MessageIntf> MakeReader(unsigned selector)
{
    CObjectPtr<MessageIntf> m;
    const wchar_t* noText = nullptr;
    switch (selector % 30)
    {
    case 0:
        m = new CStringMessage(Id, noText);
        break;
    case 1:
        m = new CEmptyMessage(Id);
        break;
    case 2:
        m = new CLongMessage(Id, 0);
        break;
    case 3:
        m = new CIntMessage(Id, 0);
        break;
    case 4:
        m = new CBooleanMessage(Id, false);
        break;
    case 5:
        m = new C3UCMessage(Id, 0, 0, 0);
        break;
    case 6:
        m = new CBuf2UCMessage(Id, nullptr, 0, 0, 0);
        break;
    case 7:
        m = new C2IBufMessage(Id, 0, 0, nullptr, 0);
        break;
    case 8:
        m = new C2IntMessage(Id, 0, 0);
        break;
    case 9:
        m = new C3IntMessage(Id, 0, 0, 0);
        break;
    case 10:
        m = new C5DMessage(Id, 0, 0, 0, 0, 0);
        break;
    case 11:
        m = new C1i1bMessage(Id, 0, false);
        break;
    case 12:
        m = new C2i1bStringMessage(Id, 0, 0, 0, false, noText);
        break;
    case 13:
        m = new C5i1uiMessage(Id, 0, 0, 0, 0, 0, 0);
        break;
    case 14:
        m = new CEmptyRequestMessage(Id, Id + 1);
        break;
    case 15:
        m = new CEmptyResponseMessage(Id, 0);
        break;
    case 16:
        m = new CToolMessage(Id, 0, 0, 0, 0, 0, 0, 0);
        break;
    case 17:
        m = new C1i1StringMessage(Id, 0, noText);
        break;
    case 18:
        m = new C2i1StringMessage(Id, 0, 0, noText);
        break;
    case 19:
        m = new CStringRequestMessage(Id, Id + 1, noText);
        break;
    case 20:
        m = new CStringResponseMessage(Id, 0, noText);
        break;
    case 21:
        m = new CVariableIntMessage(Id, std::vector<int32_t>(6));
        break;
    case 22:
        m = new CVariableIntRequestMessage(Id, Id + 1, std::vector<int32_t>(2));
        break;
    case 23:
        m = new CVariableIntResponseMessage(Id, 0, std::vector<int32_t>(1));
        break;
    case 24:
        m = new CVariableDataAsyncMessage(Id, nullptr);
        break;
    case 25:
        m = new CVariableDataRequestMessage(Id, Id + 1, nullptr);
        break;
    case 26:
        m = new CVariableDataResponseMessage(Id, 0, nullptr);
        break;
    case 27:
        m = new CIPCMessage(IPCMessageId, 0, nullptr, 0);
        break;
    case 28:
        m = new CIPCACKRequestMessage(IPCACKRequestMessageId, IPCACKResponseMessageId, 0, nullptr, 0);
        break;
    default:
        m = new CIPCACKResponseMessage(IPCACKResponseMessageId, 0, 0);
        break;
    }
    return m;
}

CObjectPtr<MessageBufferIntf> Body(const std::vector<uint8_t>& bytes)
{
    // Copies bytes into a new buffer of exactly their size; the copy is skipped for an empty
    // vector.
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
    // Byte 0 selects the class: 31 gives 31 % 30 = 1, a CEmptyMessage.
    const unsigned selector = data[0];
    // Only the low bit of byte 1 counts: 0x03 feeds the rest as a whole body, 0x02 puts the
    // class's header in front of it.
    const bool raw = (data[1] & 1) != 0;
    CObjectPtr<MessageIntf> reader = MakeReader(selector);
    std::vector<uint8_t> bytes;
    if (!raw)
    {
        // Header is the id's four bytes, most significant first, then the kind byte: Id 0x51 gives
        // 00 00 00 51 and the kind.
        const int32_t id = reader->GetMessageId();
        const uint8_t head[5] = {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id),
                                 reader->GetMessageKind()};
        bytes.assign(head, head + 5);
        // Kinds other than async get four more fixed bytes, 00 00 00 07, so the fuzzed payload
        // sits after a full header of either shape.
        if (reader->GetMessageKind() != MessageKindAsync)
            bytes.insert(bytes.end(), {0, 0, 0, 7});
    }
    // Bytes from offset 2 on; in raw mode this is the entire body, header included.
    bytes.insert(bytes.end(), data + 2, data + size);
    // A body the class rejects ends the run; only accepted bodies go on to the round trip.
    if (!reader->Deserialize(Body(bytes)))
        return 0;
    // What was accepted must serialise at its announced size and read back.
    CObjectPtr<MessageBufferIntf> again;
    reader->Serialize(again);
    // Serialize must fill exactly the size the message reports.
    if (again->GetSize() != reader->GetSize())
        abort();
    // A fresh reader of the same class reads the re-encoded body, so nothing left over from the
    // first read can help it pass.
    CObjectPtr<MessageIntf> second = MakeReader(selector);
    if (!second->Deserialize(again))
        abort();
    return 0;
}
