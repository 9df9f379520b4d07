#include "ipc/IPCIncomingQueue.h"

#include "ipc/IPCConnection.h"

#include <exception>
#include <memory>

namespace ipc
{

void CIncomingDataEvent::Execute()
{
    if (!m_queue->RouteResponse(m_object, m_body))
        m_object->OnIncomingData(m_body);
}

void CConnectionClosedEvent::Execute()
{
    m_owner->DisconnectClientObject(m_object);
}

CIncomingMessageQueue::CIncomingMessageQueue(CConnectionManager* owner) : m_owner(owner) {}

CIncomingMessageQueue::~CIncomingMessageQueue()
{
    Stop();
    Join();
    std::deque<CMsgQueueEventIntf*> left;
    {
        CCriticalSectionProtectScope scope(&m_lock);
        left.swap(m_events);
    }
    for (CMsgQueueEventIntf* event : left)
        delete event;
    CCriticalSectionProtectScope scope(&m_lock);
    m_awaited.clear();
}

void CIncomingMessageQueue::Stop()
{
    m_stopping.store(true);
    Wake();
    CThreadBase::Stop();
}

void CIncomingMessageQueue::Post(CMsgQueueEventIntf* event)
{
    std::unique_ptr<CMsgQueueEventIntf> holder(event);
    {
        CCriticalSectionProtectScope scope(&m_lock);
        m_events.push_back(event);
        holder.release();
    }
    // Woken after the lock is left, so the thread does not run into it.
    Wake();
}

void CIncomingMessageQueue::Wake()
{
    if (m_wake.exchange(WakePosted) == WakeSleeping)
        FutexWakeAll(&m_wake);
}

bool CIncomingMessageQueue::RouteResponse(ConnectedObjectIntf* object, MessageBufferIntf* body)
{
    const uint32_t number = CMessageCommonBase::PeekRequestNumber(body);
    if (number == 0)
        return false;
    const int32_t id = CMessageCommonBase::PeekMessageId(body);
    AwaitedRequestList answered; // woken outside the lock
    {
        CCriticalSectionProtectScope scope(&m_lock);
        for (auto& request : m_awaited)
        {
            // A response answers only a request that was sent on its connection.
            if (request->GetRequestNumber() == number && request->GetExpectedResponseId() == id &&
                request->GetAwaitedConnection() == object)
                answered.push_back(request);
        }
    }
    for (auto& request : answered)
        request->SetResponse(body);
    return true;
}

bool CIncomingMessageQueue::IsIdle()
{
    CCriticalSectionProtectScope scope(&m_lock);
    return m_events.empty() && !m_executing;
}

void CIncomingMessageQueue::PostIncomingData(ConnectedObjectIntf* object, MessageBufferIntf* body)
{
    if (!object || !body)
        return;
    const bool idle = IsIdle();
    // With nothing queued or running before it, a response is handed to its
    // requester at once: no earlier body can be overtaken (only the one
    // reader of a connection posts its bodies, and it is here).
    if (idle && RouteResponse(object, body))
        return;
    Post(new CIncomingDataEvent(object, body, this));
}

void CIncomingMessageQueue::PostConnectionClosed(ConnectedObjectIntf* object)
{
    if (object)
        Post(new CConnectionClosedEvent(m_owner, object));
}

CBlockingRequestMessageBase* CIncomingMessageQueue::AsRequest(MessageIntf* message)
{
    if (!message || message->GetMessageKind() != MessageKindBlockingRequest)
        return nullptr;
    return dynamic_cast<CBlockingRequestMessageBase*>(message);
}

// The awaited list is changed at once under the queue's lock. A request is
// registered before it is sent, so its response always finds it; a response
// that comes after the removal finds nothing and is dropped.
void CIncomingMessageQueue::MonitorBlockingMessage(MessageIntf* request)
{
    if (CBlockingRequestMessageBase* r = AsRequest(request))
    {
        CCriticalSectionProtectScope scope(&m_lock);
        m_awaited.emplace_back(r);
    }
}

void CIncomingMessageQueue::ClearBlockingMessage(MessageIntf* request)
{
    CBlockingRequestMessageBase* r = AsRequest(request);
    if (!r)
        return;
    CObjectPtr<CBlockingRequestMessageBase> removed; // released outside the lock
    CCriticalSectionProtectScope scope(&m_lock);
    for (auto it = m_awaited.begin(); it != m_awaited.end(); ++it)
    {
        if (it->get() == r)
        {
            removed = *it;
            m_awaited.erase(it);
            return;
        }
    }
}

// The thread clears the word before it looks at the queue and sleeps only
// if the word is still clear afterwards: a post that comes after the last
// look has set it (or finds the thread asleep and wakes it).
void CIncomingMessageQueue::Run()
{
    for (;;)
    {
        m_wake.store(WakeIdle);
        // One pass drains every event queued meanwhile, in order.
        std::deque<CMsgQueueEventIntf*> batch;
        while (!m_stopping.load())
        {
            if (batch.empty())
            {
                CCriticalSectionProtectScope scope(&m_lock);
                if (m_events.empty())
                {
                    m_executing = false;
                    break;
                }
                batch.swap(m_events);
                m_executing = true;
            }
            std::unique_ptr<CMsgQueueEventIntf> event(batch.front());
            batch.pop_front();
            try
            {
                event->Execute();
            }
            catch (CExceptionBase& e)
            {
                e.Trace();
            }
            catch (std::exception& e)
            {
                IPCTrace("CIncomingMessageQueue::Run(): event failed: %s\n", e.what());
            }
            catch (...)
            {
                IPCTrace("CIncomingMessageQueue::Run(): event failed\n");
            }
        }
        for (CMsgQueueEventIntf* left : batch)
            delete left; // stopping: dropped unexecuted
        if (m_stopping.load())
            return;
        int expected = WakeIdle;
        if (m_wake.compare_exchange_strong(expected, WakeSleeping))
            FutexWait(&m_wake, WakeSleeping, nullptr);
    }
}

} // namespace ipc
