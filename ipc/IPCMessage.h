// The message model: id, kind and payload of every unit of IPC traffic.
// Body: i32 id, u8 kind, u32 request number (kinds 2 and 3), payload.
#pragma once

#include "ipc/IPCBuffer.h"
#include "ipc/IPCCodec.h"
#include "ipc/IPCObject.h"
#include "ipc/IPCSupport.h"

#include <cstdint>

namespace ipc
{

enum MessageKind : uint8_t
{
    MessageKindAsync = 1,
    MessageKindBlockingRequest = 2,
    MessageKindBlockingResponse = 3,
};

constexpr int32_t RegistrationMessageId = 1;

class ConnectedObjectIntf;

class MessageIntf : public virtual ObjectIntf
{
public:
    virtual int32_t GetMessageId() = 0;
    virtual uint8_t GetMessageKind() = 0;
    virtual uint32_t GetSize() = 0;
    virtual void Serialize(CObjectPtr<MessageBufferIntf>& out) = 0;
    // False for a null body, another id or kind, or a payload that does not
    // read completely within the body.
    virtual bool Deserialize(MessageBufferIntf* body) = 0;
    virtual void OnProcessed() {}
};

class CMessageCommonBase : public MessageIntf
{
public:
    explicit CMessageCommonBase(int32_t messageId) : m_messageId(messageId) {}
    int32_t GetMessageId() override { return m_messageId; }

    virtual uint32_t GetPayloadSize() = 0;
    virtual void WritePayload(CWriteCursor& cursor) = 0;
    virtual bool ReadPayload(CReadCursor& cursor) = 0;

    static uint32_t GetHeaderSize() { return uint32_t(SizeOfInt() + SizeOfUnsignedChar()); }
    void WriteHeader(CWriteCursor& cursor);
    bool ReadHeader(CReadCursor& cursor);

    static int32_t PeekMessageId(MessageBufferIntf* body);
    static uint8_t PeekMessageKind(MessageBufferIntf* body);
    static uint32_t PeekRequestNumber(MessageBufferIntf* body);

protected:
    // Allocates GetSize() bytes into `out` and returns a cursor over them.
    void SerializeCommon(CObjectPtr<MessageBufferIntf>& out, bool withRequestNumber, uint32_t requestNumber);
    // Header check, optional request number, payload; true when all of it
    // read within the body.
    bool DeserializeCommon(MessageBufferIntf* body, bool withRequestNumber, uint32_t* requestNumber);

private:
    int32_t m_messageId;
};

class CAsyncMessageBase : public CMessageCommonBase
{
public:
    using CMessageCommonBase::CMessageCommonBase;
    uint8_t GetMessageKind() override { return MessageKindAsync; }
    uint32_t GetSize() override { return GetHeaderSize() + GetPayloadSize(); }
    void Serialize(CObjectPtr<MessageBufferIntf>& out) override;
    bool Deserialize(MessageBufferIntf* body) override;
};

class CBlockingMessageCommonBase : public CMessageCommonBase
{
public:
    using CMessageCommonBase::CMessageCommonBase;
    uint32_t GetRequestNumber() const { return m_requestNumber.load(std::memory_order_relaxed); }
    void SetRequestNumber(uint32_t number) { m_requestNumber.store(number, std::memory_order_relaxed); }
    uint32_t GetSize() override
    {
        return GetHeaderSize() + uint32_t(SizeOfUnsignedLong()) + GetPayloadSize();
    }
    void Serialize(CObjectPtr<MessageBufferIntf>& out) override;
    bool Deserialize(MessageBufferIntf* body) override;

private:
    std::atomic<uint32_t> m_requestNumber{0};
};

// A new request number: process-wide counter, never 0.
uint32_t NextRequestNumber();

class CBlockingRequestMessageBase : public CBlockingMessageCommonBase
{
public:
    CBlockingRequestMessageBase(int32_t messageId, int32_t expectedResponseId);
    ~CBlockingRequestMessageBase() override;
    uint8_t GetMessageKind() override { return MessageKindBlockingRequest; }

    int32_t GetExpectedResponseId() const { return m_expectedResponseId; }
    // Stores the body and wakes the waiter (dispatch thread).
    void SetResponse(MessageBufferIntf* body);
    // Wakes the waiter without a response (the connection went away).
    void AbortWait();
    // True once a response came or the wait was aborted.
    bool IsAnswered() const { return m_state.load(std::memory_order_acquire) == StateSignalled; }
    // Empties `out`, waits; `out` holds the response when one came in time.
    void WaitForResponse(CObjectPtr<MessageBufferIntf>& out, int32_t timeoutMs);

    // The connection the request was sent on; only a response from that
    // connection answers it. Identity only, not counted.
    void SetAwaitedConnection(ConnectedObjectIntf* connection) { m_connection.store(connection); }
    ConnectedObjectIntf* GetAwaitedConnection() const { return m_connection.load(); }

private:
    int32_t m_expectedResponseId;
    // Wakes the waiter without a lock or a descriptor: a futex word.
    void Signal();
    enum : int
    {
        StateWaiting = 0,
        StateSignalled = 1, // answered or aborted; never cleared
        StateSleeping = 2   // waiting, and the waiter sleeps on the word
    };
    std::atomic<int> m_state{StateWaiting};
    CSCriticalSection m_responseLock;
    CObjectPtr<MessageBufferIntf> m_response;
    std::atomic<ConnectedObjectIntf*> m_connection{nullptr};
};

class CBlockingResponseMessageBase : public CBlockingMessageCommonBase
{
public:
    CBlockingResponseMessageBase(int32_t messageId, uint32_t requestNumber)
        : CBlockingMessageCommonBase(messageId)
    {
        SetRequestNumber(requestNumber);
    }
    uint8_t GetMessageKind() override { return MessageKindBlockingResponse; }
};

// The first frame of every connection: the client's id.
class CRegistrationMessage : public CAsyncMessageBase
{
public:
    explicit CRegistrationMessage(int32_t clientId)
        : CAsyncMessageBase(RegistrationMessageId), m_clientId(clientId)
    {
    }
    static void Create(CObjectPtr<CRegistrationMessage>& out, int32_t clientId);

    int32_t GetClientId() const { return m_clientId; }
    uint32_t GetPayloadSize() override { return uint32_t(SizeOfInt()); }
    void WritePayload(CWriteCursor& cursor) override { WriteInt(cursor, m_clientId); }
    bool ReadPayload(CReadCursor& cursor) override
    {
        m_clientId = ReadInt(cursor);
        return true;
    }

private:
    int32_t m_clientId;
};

} // namespace ipc
