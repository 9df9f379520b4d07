// The incoming message queue: one dispatch thread executes, in order, every
// received body, closed connection and blocking-request registration.
#pragma once

#include "ipc/IPCInterfaces.h"
#include "ipc/IPCSupport.h"

#include <atomic>
#include <deque>
#include <vector>

namespace ipc
{

class CConnectionManager;

class CMsgQueueEventIntf
{
public:
    virtual ~CMsgQueueEventIntf() = default;
    virtual void Execute() = 0;
};

using AwaitedRequestList = std::vector<CObjectPtr<CBlockingRequestMessageBase>>;

class CIncomingDataEvent : public CMsgQueueEventIntf
{
public:
    CIncomingDataEvent(ConnectedObjectIntf* object, MessageBufferIntf* body, AwaitedRequestList* awaited)
        : m_object(object), m_body(body), m_awaited(awaited)
    {
    }
    void Execute() override;

private:
    CObjectPtr<ConnectedObjectIntf> m_object;
    CObjectPtr<MessageBufferIntf> m_body;
    AwaitedRequestList* m_awaited;
};

class CConnectionClosedEvent : public CMsgQueueEventIntf
{
public:
    CConnectionClosedEvent(CConnectionManager* owner, ConnectedObjectIntf* object) : m_owner(owner), m_object(object) {}
    void Execute() override;

private:
    CConnectionManager* m_owner;
    CObjectPtr<ConnectedObjectIntf> m_object;
};

class CMonitorBlockingMessageEvent : public CMsgQueueEventIntf
{
public:
    CMonitorBlockingMessageEvent(CBlockingRequestMessageBase* request, AwaitedRequestList* awaited)
        : m_request(request), m_awaited(awaited)
    {
    }
    void Execute() override { m_awaited->emplace_back(m_request); }

private:
    CObjectPtr<CBlockingRequestMessageBase> m_request;
    AwaitedRequestList* m_awaited;
};

class CClearBlockingMessageEvent : public CMsgQueueEventIntf
{
public:
    CClearBlockingMessageEvent(CBlockingRequestMessageBase* request, AwaitedRequestList* awaited)
        : m_request(request), m_awaited(awaited)
    {
    }
    void Execute() override;

private:
    CObjectPtr<CBlockingRequestMessageBase> m_request;
    AwaitedRequestList* m_awaited;
};

class CIncomingMessageQueue : public CThreadBase, public CIncomingMessageQueueIntf
{
public:
    explicit CIncomingMessageQueue(CConnectionManager* owner);
    ~CIncomingMessageQueue() override;

    void PostIncomingData(ConnectedObjectIntf* object, MessageBufferIntf* body) override;
    void PostConnectionClosed(ConnectedObjectIntf* object) override;
    void MonitorBlockingMessage(MessageIntf* request) override;
    void ClearBlockingMessage(MessageIntf* request) override;
    bool IsDispatchThread() override { return IsCurrentThread(); }

    void Run() override;
    void Stop() override;

private:
    void Post(CMsgQueueEventIntf* event);
    static CBlockingRequestMessageBase* AsRequest(MessageIntf* message);

    CConnectionManager* m_owner;
    CSCriticalSection m_lock;
    std::deque<CMsgQueueEventIntf*> m_events;
    AwaitedRequestList m_awaited;
    CWaitEvent m_dataEvent;
    std::atomic<bool> m_stopping{false};
};

} // namespace ipc
