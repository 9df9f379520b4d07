#include "ipc/IPCIncomingQueue.h"

#include "ipc/IPCConnection.h"

#include <exception>
#include <memory>

namespace ipc
{

void CIncomingDataEvent::Execute()
{
    const uint32_t number = CMessageCommonBase::PeekRequestNumber(m_body);
    if (number == 0)
    {
        m_object->OnIncomingData(m_body);
        return;
    }
    const int32_t id = CMessageCommonBase::PeekMessageId(m_body);
    for (auto& request : *m_awaited)
    {
        // A response answers only a request that was sent on its connection.
        if (request->GetRequestNumber() == number && request->GetExpectedResponseId() == id &&
            request->GetAwaitedConnection() == m_object.get())
            request->SetResponse(m_body);
    }
}

void CConnectionClosedEvent::Execute()
{
    m_owner->DisconnectClientObject(m_object);
}

void CClearBlockingMessageEvent::Execute()
{
    for (auto it = m_awaited->begin(); it != m_awaited->end(); ++it)
    {
        if (it->get() == m_request.get())
        {
            m_awaited->erase(it);
            return;
        }
    }
}

CIncomingMessageQueue::CIncomingMessageQueue(CConnectionManager* owner) : m_owner(owner), m_dataEvent(false) {}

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
    m_awaited.clear();
}

void CIncomingMessageQueue::Stop()
{
    m_stopping.store(true);
    CThreadBase::Stop();
}

void CIncomingMessageQueue::Post(CMsgQueueEventIntf* event)
{
    std::unique_ptr<CMsgQueueEventIntf> holder(event);
    CCriticalSectionProtectScope scope(&m_lock);
    m_events.push_back(event);
    holder.release();
    m_dataEvent.Set();
}

void CIncomingMessageQueue::PostIncomingData(ConnectedObjectIntf* object, MessageBufferIntf* body)
{
    if (object && body)
        Post(new CIncomingDataEvent(object, body, &m_awaited));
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

void CIncomingMessageQueue::MonitorBlockingMessage(MessageIntf* request)
{
    if (CBlockingRequestMessageBase* r = AsRequest(request))
        Post(new CMonitorBlockingMessageEvent(r, &m_awaited));
}

void CIncomingMessageQueue::ClearBlockingMessage(MessageIntf* request)
{
    if (CBlockingRequestMessageBase* r = AsRequest(request))
        Post(new CClearBlockingMessageEvent(r, &m_awaited));
}

void CIncomingMessageQueue::Run()
{
    EventPollHandle* handles[2] = {GetStopEvent()->GetHandle(), m_dataEvent.GetHandle()};
    for (;;)
    {
        const int r = WaitForEvents(handles, 2, -1);
        if (r != 1)
            return;
        handles[1]->reportedEvents = 0;
        while (!m_stopping.load())
        {
            CMsgQueueEventIntf* event;
            {
                CCriticalSectionProtectScope scope(&m_lock);
                if (m_events.empty())
                {
                    m_dataEvent.Reset();
                    break;
                }
                event = m_events.front();
                m_events.pop_front();
            }
            std::unique_ptr<CMsgQueueEventIntf> holder(event);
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
        if (m_stopping.load())
            return;
    }
}

} // namespace ipc
