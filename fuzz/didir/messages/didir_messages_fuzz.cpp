// Feeds board-service message bodies to the class the message table names
// for them and, for messages the client dispatches, to its handler.
// Input: i32 message id (big-endian), one byte choosing the direction
// (0 from the service, 1 to the service, 2 request, 3 response), payload.
#include "didir/client/VXSDKEventHandlers.h"
#include "didir/client/VXSDKInternal.h"
#include "didir/protocol/DidirRecordMessages.h"
#include "didir/protocol/DidirMessageTable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace ipc;

namespace
{
// Builds one client on the first call and returns it on later calls; the handlers are static so
// they live as long as the client, which is never deleted.
CVXSDKInternal* Client()
{
    static CVXSDKInternal* client = []
    {
        VXSDKWaits waits;
        // The connect wait is switched off before the client is constructed.
        waits.Connect = false;
        CVXSDKInternal::SetWaits(waits);
        static CVXSDK2EventHandler general;
        static CVXSDK2AdvancedEventHandler advanced;
        CVXSDKInternal* c = new CVXSDKInternal(DidirClientId);
        c->SetEventHandler(&general);
        c->SetAdvancedEventHandler(&advanced);
        static CVXSDK2DidirSettingsEventHandler settings;
        static CVXSDK2DiagEventHandler diag;
        static CVXSDK2TestEventHandler test;
        c->SetDidirSettingsEventHandler(&settings);
        c->SetDiagEventHandler(&diag);
        c->SetTestEventHandler(&test);
        return c;
    }();
    return client;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > 1 << 20)
        return 0;
    // Big-endian: bytes 00 00 00 51 give id 0x51.
    const int32_t id =
        int32_t(uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]);
    // Taking the byte modulo 4 turns every input byte into one of the four directions.
    const DidirDirection direction = static_cast<DidirDirection>(data[4] % 4);
    const DidirMessageInfo* info = FindDidirMessage(id, direction);
    if (!info)
        info = DidirIncomingMessage(id);
    if (!info)
        return 0;
    const bool blocking =
        info->direction == DidirDirection::Request || info->direction == DidirDirection::Response;
    const uint8_t kind = info->direction == DidirDirection::Request    ? MessageKindBlockingRequest
                         : info->direction == DidirDirection::Response ? MessageKindBlockingResponse
                                                                       : MessageKindAsync;
    // The rebuilt body is the id (4 bytes) and kind (1), plus 4 zero bytes for blocking messages:
    // for example, 10 input bytes with a request give 9 + 5 = 14 bytes.
    const size_t header = blocking ? 9 : 5;
    const size_t total = header + size - 5;
    unsigned char* bytes = new unsigned char[total];
    memcpy(bytes, data, 4);
    bytes[4] = kind;
    if (blocking)
        memset(bytes + 5, 0, 4);
    memcpy(bytes + header, data + 5, size - 5);
    CObjectPtr<MessageBufferIntf> body;
    CMessageBuffer::Create(body, uint32_t(total), bytes);

    CObjectPtr<MessageIntf> message;
    CreateEmptyDidirMessage(*info, message);
    // Only a body the message accepted is serialised again.
    if (message->Deserialize(body))
    {
        CObjectPtr<MessageBufferIntf> again;
        message->Serialize(again);
    }
    // Only messages coming from the service or local ones are passed to the client's dispatcher.
    if (info->direction == DidirDirection::FromService || info->direction == DidirDirection::Local)
        Client()->OnIncomingMessage(body);
    return 0;
}
