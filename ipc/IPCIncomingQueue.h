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

class CIncomingMessageQueue;

class CIncomingDataEvent : public CMsgQueueEventIntf
{
public:
    CIncomingDataEvent(ConnectedObjectIntf* object, MessageBufferIntf* body, CIncomingMessageQueue* queue)
        : m_object(object), m_body(body), m_queue(queue)
    {
    }
    void Execute() override;

private:
    CObjectPtr<ConnectedObjectIntf> m_object;
    CObjectPtr<MessageBufferIntf> m_body;
    CIncomingMessageQueue* m_queue;
};

class CConnectionClosedEvent : public CMsgQueueEventIntf
{
public:
    CConnectionClosedEvent(CConnectionManager* owner, ConnectedObjectIntf* object)
        : m_owner(owner), m_object(object)
    {
    }
    void Execute() override;

private:
    CConnectionManager* m_owner;
    CObjectPtr<ConnectedObjectIntf> m_object;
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
    bool IsIdle() override;

    void Run() override;
    void Stop() override;

    // Hands a response body to the awaited requests it answers (request
    // number, expected id and connection must match); a response that
    // answers none is dropped. True when the body was a response.
    bool RouteResponse(ConnectedObjectIntf* object, MessageBufferIntf* body);

private:
    void Post(CMsgQueueEventIntf* event);
    static CBlockingRequestMessageBase* AsRequest(MessageIntf* message);

    CConnectionManager* m_owner;
    CSCriticalSection m_lock; // events, the awaited list and m_executing
    std::deque<CMsgQueueEventIntf*> m_events;
    AwaitedRequestList m_awaited;
    bool m_executing = false; // the dispatch thread holds events taken from the queue
    // Futex word the dispatch thread sleeps on: posts and Stop set it to
    // WakePosted, and only a sleeping thread costs them a system call.
    enum : int
    {
        WakeIdle = 0,
        WakePosted = 1,
        WakeSleeping = 2
    };
    std::atomic<int> m_wake{WakeIdle};
    void Wake();
    std::atomic<bool> m_stopping{false};
};

} // namespace ipc
