// The thread that moves the bytes of up to 61 connections in one poll set.
#pragma once

#include "ipc/IPCInterfaces.h"
#include "ipc/IPCMessagingSocket.h"
#include "ipc/IPCSupport.h"

#include <atomic>
#include <vector>

namespace ipc
{

class CConnectionManager;

constexpr int MaxSocketsPerIOThread = 61;

class CSendQueueItem
{
public:
    CSendQueueItem(MessagingSocketIntf* socket, MessageBufferIntf* body) : m_socket(socket), m_body(body) {}
    virtual ~CSendQueueItem() = default;
    CSendQueueItem(const CSendQueueItem&) = default;
    CSendQueueItem& operator=(const CSendQueueItem&) = default;
    void Get(CObjectPtr<MessagingSocketIntf>& socket, CObjectPtr<MessageBufferIntf>& body) const
    {
        socket = m_socket;
        body = m_body;
    }
    MessagingSocketIntf* GetSocket() const { return m_socket; }

private:
    CObjectPtr<MessagingSocketIntf> m_socket;
    CObjectPtr<MessageBufferIntf> m_body;
};

class CSocketIOThread : public CThreadBase, public COutgoingMessageQueueIntf
{
public:
    explicit CSocketIOThread(CConnectionManager* manager);
    ~CSocketIOThread() override;

    void Run() override;
    void QueueMessage(MessagingSocketIntf* socket, MessageIntf* message) override;

    bool AddSocket(MessagingSocketIntf* socket);
    bool RemoveSocket(MessagingSocketIntf* socket);
    bool HasSocket(MessagingSocketIntf* socket);
    int32_t GetSocketCount();
    // Times the thread woke up so far (diagnostics and tests).
    int64_t GetWakeCount() const { return m_wakes.load(std::memory_order_relaxed); }

private:
    int FindSocket(MessagingSocketIntf* socket); // under the socket-list lock
    void PurgeQueuedMessages(MessagingSocketIntf* socket);
    void DrainSendQueue();
    void ServeSocket(MessagingSocketIntf* socket);
    // Runs one step on a socket; a failure is traced and ends only that
    // connection. False when it failed.
    template <class Work> bool Guarded(MessagingSocketIntf* socket, Work work);
    // Reads once more from sockets that stopped at their frame budget.
    void ServeResumed();
    void Resume(MessagingSocketIntf* socket);
    // Run's list of sockets with input left after their budget (I/O thread only).
    std::vector<CObjectPtr<MessagingSocketIntf>> m_resume;

    CSCriticalSection m_socketLock;
    std::vector<CObjectPtr<MessagingSocketIntf>> m_sockets;
    CWaitEvent m_socketListEvent;
    CSCriticalSection m_sendLock;
    std::vector<CSendQueueItem> m_sendQueue;
    CWaitEvent m_outgoingEvent;
    std::atomic<int64_t> m_wakes{0};
};

} // namespace ipc
