// The interfaces by which the messaging socket, the I/O thread, the incoming
// queue and the connection manager call each other, and the 16-byte server id.
#pragma once

#include "ipc/IPCBuffer.h"
#include "ipc/IPCMessage.h"
#include "ipc/IPCObject.h"

#include <cstdint>

namespace ipc
{

class MessagingSocketIntf;
class COutgoingMessageQueueIntf;
class CIncomingMessageQueueIntf;

constexpr int ServerIdSize = 16;

class ConnectedObjectIntf : public virtual ObjectIntf
{
public:
    virtual void Attach(COutgoingMessageQueueIntf* outgoing, CIncomingMessageQueueIntf* incoming,
                        MessagingSocketIntf* socket) = 0;
    virtual bool IsConnected() = 0;
    virtual void GetSocket(CObjectPtr<MessagingSocketIntf>& out) = 0;
    virtual void SendMessage(MessageIntf* message) = 0;
    virtual void SendAndWait(CBlockingRequestMessageBase* request, CObjectPtr<MessageBufferIntf>& out,
                             int32_t timeoutMs) = 0;
    virtual void OnIncomingData(MessageBufferIntf* body) = 0;
    virtual void OnConnected() {}
    virtual void OnDisconnected() {}
};

class CIncomingMessageQueueIntf
{
public:
    virtual void PostIncomingData(ConnectedObjectIntf* object, MessageBufferIntf* body) = 0;
    virtual void PostConnectionClosed(ConnectedObjectIntf* object) = 0;
    virtual void MonitorBlockingMessage(MessageIntf* request) = 0;
    virtual void ClearBlockingMessage(MessageIntf* request) = 0;
    // True on the queue's own dispatch thread.
    virtual bool IsDispatchThread() = 0;
    // True while nothing is queued or being executed: a body posted now is
    // handled before any other.
    virtual bool IsIdle() { return false; }

protected:
    ~CIncomingMessageQueueIntf() = default;
};

class COutgoingMessageQueueIntf
{
public:
    // Serialises the message on the calling thread and queues its body.
    virtual void QueueMessage(MessagingSocketIntf* socket, MessageIntf* message) = 0;

protected:
    ~COutgoingMessageQueueIntf() = default;
};

// Both null: true; one null: false; else all 16 bytes equal.
bool CompareServerIds(const unsigned char* a, const unsigned char* b);

} // namespace ipc
