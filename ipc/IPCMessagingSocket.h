// One end of an IPC connection: socket, frame reader and writer, and the
// queue of outgoing bodies. Driven by one socket I/O thread once served.
#pragma once

#include "ipc/IPCBuffer.h"
#include "ipc/IPCInterfaces.h"
#include "ipc/IPCSocket.h"

#include <atomic>
#include <deque>
#include <functional>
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

    // What the I/O thread polls for this connection: a gate over the socket
    // whose read interest a waiting sender can take over without waking the
    // thread (or the socket's own event where no gate could be made).
    virtual EventPollHandle* GetPollHandle() = 0;
    // I/O thread, before each wait: the gate follows the write interest.
    virtual void PreparePoll() = 0;
    // I/O thread, after the poll handle reported: the socket's event gets
    // the socket's own current events (TakeEvents reads them).
    virtual void RefreshEvents() = 0;
    // A thread that waits for a response reads the connection itself, as the
    // one reader, while `answered` is false, `mayRead` holds (checked before
    // every read) and the deadline (MonotonicMs) has not passed. Frames are
    // delivered exactly as the I/O thread delivers them. Returns at once when
    // another thread is reading.
    virtual void ReadWhileWaiting(const std::function<bool()>& answered, const std::function<bool()>& mayRead,
                                  int64_t deadlineMs) = 0;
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
    EventPollHandle* GetPollHandle() override;
    void PreparePoll() override;
    void RefreshEvents() override;
    void ReadWhileWaiting(const std::function<bool()>& answered, const std::function<bool()>& mayRead,
                          int64_t deadlineMs) override;

    uint64_t GetQueuedBytes() const { return m_queuedBytes; }

private:
    // Sends several queued frames in one gathered call; false when the
    // socket would block.
    bool WriteBatch();
    // Reads frames until the socket would block, delivering at most
    // `budget` frames; true when it stopped at the budget. Under m_readLock.
    bool ReadFrames(int budget);
    // Epoll interest of the gate for the current state; under m_gateLock.
    void UpdateGate();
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
    // The one reader at a time: the I/O thread, or a sender waiting for its
    // response (frame reader and staged bytes).
    std::mutex m_readLock;
    // The gate: an epoll set holding the socket, polled by the I/O thread.
    // While a sender reads, the gate leaves out read readiness, so data for
    // that sender does not wake the I/O thread; changing the interest never
    // wakes it either, unless what it now waits for is already there.
    std::mutex m_gateLock;
    int m_gate = -1;             // made by the I/O thread once a sender wants one
    bool m_gateWanted = false;   // under m_gateLock
    bool m_gateTried = false;    // under m_gateLock
    uint32_t m_gateInterest = 0; // under m_gateLock
    bool m_directReader = false; // under m_gateLock
    EventPollHandle m_gateHandle;
    std::atomic<bool> m_hangUp{false}; // seen by the I/O thread: it drains the input itself
};

} // namespace ipc
