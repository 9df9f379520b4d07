// Frame reader and message deserialisation over untrusted bytes: the input
// is split into frames as a connection would deliver them, and every body
// is peeked at and read into messages of every shape the codec offers.
#include "ipc/IPC.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace ipc;

namespace
{
// A payload that uses every reader of the codec.
class CAllFieldsMessage : public CAsyncMessageBase
{
public:
    CAllFieldsMessage() : CAsyncMessageBase(77) {}
    ~CAllFieldsMessage() override { Free(); }
    uint32_t GetPayloadSize() override { return 0; }
    void WritePayload(CWriteCursor&) override {}
    bool ReadPayload(CReadCursor& c) override
    {
        Free();
        ReadChar(c);
        ReadUnsignedChar(c);
        ReadWideChar(c);
        ReadBool(c);
        ReadShort(c);
        ReadUnsignedShort(c);
        ReadInt(c);
        ReadUnsignedInt(c);
        ReadLong(c);
        ReadUnsignedLong(c);
        ReadFloat(c);
        ReadDouble(c);
        ReadCharFromUInt16(c);
        ReadWideString(c, m_wide);
        ReadString(c, m_narrow);
        ReadBlock(c, m_block);
        return true;
    }

private:
    void Free()
    {
        delete[] m_wide;
        delete[] m_narrow;
        delete[] m_block;
        m_wide = nullptr;
        m_narrow = nullptr;
        m_block = nullptr;
    }
    wchar_t* m_wide = nullptr;
    char* m_narrow = nullptr;
    unsigned char* m_block = nullptr;
};

class CIntResponse : public CBlockingResponseMessageBase
{
public:
    CIntResponse() : CBlockingResponseMessageBase(78, 0) {}
    uint32_t GetPayloadSize() override { return 4; }
    void WritePayload(CWriteCursor& c) override { WriteInt(c, 0); }
    bool ReadPayload(CReadCursor& c) override
    {
        ReadInt(c);
        return true;
    }
};

void Examine(MessageBufferIntf* body)
{
    CMessageCommonBase::PeekMessageId(body);
    CMessageCommonBase::PeekMessageKind(body);
    CMessageCommonBase::PeekRequestNumber(body);
    CObjectPtr<CRegistrationMessage> registration;
    CRegistrationMessage::Create(registration, 0);
    registration->Deserialize(body);
    CObjectPtr<CAllFieldsMessage> all(new CAllFieldsMessage);
    all->Deserialize(body);
    CObjectPtr<CIntResponse> response(new CIntResponse);
    response->Deserialize(body);
    // Bodies that pass as a message of some shape must re-encode.
    if (response->Deserialize(body))
    {
        CObjectPtr<MessageBufferIntf> again;
        response->Serialize(again);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CObjectPtr<MessageBufferProcessorIntf> processor;
    CMessageBufferReader::Create(processor);
    CMessageBufferReader* reader = static_cast<CMessageBufferReader*>(processor.get());
    size_t offset = 0;
    try
    {
        while (offset < size)
        {
            offset += reader->Consume(data + offset, uint32_t(size - offset));
            if (!reader->IsComplete())
                break;
            CObjectPtr<MessageBufferIntf> body;
            reader->GetBuffer(body);
            reader->Reset();
            Examine(body);
        }
    }
    catch (CExceptionBase&)
    {
        // An announced length beyond the limit ends the connection.
    }
    // The whole input as one body, too.
    CObjectPtr<MessageBufferIntf> whole;
    CMessageBuffer::Create(whole, uint32_t(size), nullptr);
    unsigned char* block = nullptr;
    whole->GetData(&block, nullptr);
    if (size)
        memcpy(block, data, size);
    Examine(whole);
    return 0;
}
