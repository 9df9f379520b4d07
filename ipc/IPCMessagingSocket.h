// One end of an IPC connection: socket, frame reader and writer, and the
// queue of outgoing bodies. Driven by one socket I/O thread once served.
#pragma once

#include "ipc/IPCBuffer.h"
#include "ipc/IPCInterfaces.h"
#include "ipc/IPCSocket.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace ipc
{

// Bytes a connection may have waiting to be sent; a peer that stops reading
// is cut off when this is reached.
constexpr uint64_t MaxOutgoingBytesPerConnection = 32u * 1024 * 1024;

class MessagingSocketIntf : public virtual ObjectIntf
{
public:
    virtual void SetConnectedObject(ConnectedObjectIntf* object) = 0;
    virtual void SetIncomingQueue(CIncomingMessageQueueIntf* queue) = 0;
    virtual CSocketEvent* GetSocketEvent() = 0;
    virtual int GetDescriptor() = 0;
    // Reads frames until the socket would block, or until a budget of frames
    // is used up (returns true then: more is waiting, perhaps already read
    // ahead, so call again without waiting for readability). Throws what the
    // frame reader throws.
    virtual bool ReadIncoming() = 0;
    // Appends a body (when given) and writes until the socket would block or
    // the queue is empty. Safe to call from the I/O thread and one sending
    // thread at a time (the writer has a lock of its own). Throws what the writer throws, and
    // CSocketLibException(0) when the outgoing limit is passed.
    virtual void QueueOutgoing(MessageBufferIntf* body) = 0;
    // Appends a body without writing (a later QueueOutgoing(nullptr) sends
    // everything appended, many frames per call). Throws
    // CSocketLibException(0) when the outgoing limit is passed.
    virtual void AppendOutgoing(MessageBufferIntf* body) = 0;
    // Posts the connection-closed event (once) and drops the object.
    virtual void OnClosed() = 0;
    virtual bool ReadFully(void* buffer, int32_t length, int32_t timeoutMs) = 0;
    virtual bool WriteFully(const void* buffer, int32_t length, int32_t timeoutMs) = 0;
    // True once OnClosed ran: bodies still queued for it are dropped.
    virtual bool IsClosed() = 0;
    // Bodies waiting in the I/O thread's send queue for this socket; while
    // there are none, a sending thread may write to the socket itself.
    virtual int AddQueuedForIOThread(int delta) = 0;
    // Whether bodies are still waiting to be written.
    virtual bool HasUnsentBodies() = 0;
};

class CMessagingSocket : public MessagingSocketIntf
{
public:
    static void CreateClient(CObjectPtr<MessagingSocketIntf>& out, const char* host, uint16_t port,
                             int domain, int type, int protocol, bool noDelay);
    static void CreateFromDescriptor(CObjectPtr<MessagingSocketIntf>& out, int descriptor);

    explicit CMessagingSocket(CSocketBase* socket);
    ~CMessagingSocket() override;

    void SetConnectedObject(ConnectedObjectIntf* object) override;
    void SetIncomingQueue(CIncomingMessageQueueIntf* queue) override;
    CSocketEvent* GetSocketEvent() override { return m_socket ? m_socket->GetSocketEvent() : nullptr; }
    int GetDescriptor() override { return m_socket ? m_socket->GetDescriptor() : -1; }
    bool ReadIncoming() override;
    void QueueOutgoing(MessageBufferIntf* body) override;
    void AppendOutgoing(MessageBufferIntf* body) override;
    void OnClosed() override;
    bool ReadFully(void* buffer, int32_t length, int32_t timeoutMs) override;
    bool WriteFully(const void* buffer, int32_t length, int32_t timeoutMs) override;
    bool IsClosed() override { return m_closed.load(); }
    int AddQueuedForIOThread(int delta) override { return m_queuedForIOThread.fetch_add(delta) + delta; }
    bool HasUnsentBodies() override;

    uint64_t GetQueuedBytes() const { return m_queuedBytes; }

private:
    // Sends several queued frames in one gathered call; false when the
    // socket would block.
    bool WriteBatch();
    void Deliver(MessageBufferIntf* body);
    void AppendLocked(MessageBufferIntf* body); // under m_writeLock

    CSocketBase* m_socket;
    std::mutex m_bindLock; // guards the two fields below
    CIncomingMessageQueueIntf* m_incoming = nullptr;
    CObjectPtr<ConnectedObjectIntf> m_object;
    CObjectPtr<MessageBufferProcessorIntf> m_reader;
    CObjectPtr<MessageBufferProcessorIntf> m_writer;
    std::deque<CObjectPtr<MessageBufferIntf>> m_outgoing;
    uint64_t m_queuedBytes = 0; // bodies in m_outgoing and in the writer
    // Bytes received ahead of the frame reader: small frames are taken from
    // here (many per receive), large bodies are received straight into
    // their blocks.
    std::unique_ptr<unsigned char[]> m_stage;
    uint32_t m_stageBegin = 0;
    uint32_t m_stageEnd = 0;
    std::atomic<bool> m_closed{false};
    std::atomic<int> m_queuedForIOThread{0};
    std::mutex m_writeLock; // writer and outgoing queue: I/O thread or a direct sender
};

} // namespace ipc
