/*
 * Runs one I/O thread that waits on three fixed events and on the poll handles of up to
 * MaxSocketsPerIOThread messaging sockets. Other threads register sockets with AddSocket and queue
 * outgoing bodies with QueueMessage under m_socketLock and m_sendLock. They then set
 * m_socketListEvent or m_outgoingEvent to wake Run. Run rebuilds its poll set on a list change,
 * drains the send queue on an outgoing event, and otherwise reads or flushes the socket that
 * became ready. Sockets whose read left input pending go to m_resume and are read again before the
 * next blocking wait, and a failure while serving a socket removes it through Guarded.
 */
#include "ipc/IPCSocketIOThread.h"

#include <algorithm>
#include <exception>

namespace ipc
{

namespace
{
// Handles 0 to 2 are the stop, socket-list and outgoing events; socket handles follow from index
// 3.
constexpr int FixedHandles = 3;
// Run stops after the fifth failed or out-of-range wait; the count is never reset.
constexpr int MaxWaitErrors = 4;
} // namespace

template <class Work> bool CSocketIOThread::Guarded(MessagingSocketIntf* socket, Work work)
{
    // Only CExceptionBase and std::exception are caught here, and anything else reaches Run's
    // catch-all without removing the socket. Callers hold their own reference, since RemoveSocket
    // may drop the list's.
    try
    {
        work();
        return true;
    }
    catch (CExceptionBase& e)
    {
        e.Trace();
    }
    catch (std::exception& e)
    {
        IPCTrace("CSocketIOThread::Run(): %s\n", e.what());
    }
    RemoveSocket(socket);
    return false;
}

CSocketIOThread::CSocketIOThread(CConnectionManager*) : m_socketListEvent(false), m_outgoingEvent(false) {}

CSocketIOThread::~CSocketIOThread()
{
    // The thread is stopped and joined before the lists are taken, so Run no longer touches them.
    // m_socketLock is taken before m_sendLock, as in DrainSendQueue and RemoveSocket, and OnClosed
    // runs after both are released.
    Stop();
    Join();
    std::vector<CObjectPtr<MessagingSocketIntf>> remaining;
    {
        CCriticalSectionProtectScope socketScope(&m_socketLock);
        remaining.swap(m_sockets);
        CCriticalSectionProtectScope sendScope(&m_sendLock);
        m_sendQueue.clear();
    }
    for (auto& socket : remaining)
        socket->OnClosed();
}

void CSocketIOThread::QueueMessage(MessagingSocketIntf* socket, MessageIntf* message)
{
    if (!socket || !message)
        return;
    CObjectPtr<MessageBufferIntf> body;
    message->Serialize(body);
    // Requests and responses are written from here when nothing of this
    // socket waits for the thread, sparing the hand-over (order is kept:
    // earlier bodies are already in the socket's own queue). Asynchronous
    // messages go through the thread, which sends many in one call.
    const bool blocking = message->GetMessageKind() != MessageKindAsync;
    bool direct = false;
    {
        CCriticalSectionProtectScope scope(&m_sendLock);
        // AddQueuedForIOThread(0) reads this socket's count of bodies waiting for the thread. The
        // count rises with each queued entry and falls as PurgeQueuedMessages or DrainSendQueue
        // takes entries out, so a direct send starts only when nothing of this socket is still
        // waiting.
        if (blocking && socket->AddQueuedForIOThread(0) == 0)
            direct = true;
        else
        {
            m_sendQueue.emplace_back(socket, body);
            socket->AddQueuedForIOThread(1);
        }
    }
    if (!direct)
    {
        // DrainSendQueue resets the event under m_sendLock, so a message added after a drain's
        // swap always sets it again.
        m_outgoingEvent.Set();
        return;
    }
    if (socket->IsClosed())
        return; // removed: its bodies are dropped
    // hold keeps the socket alive if Guarded removes it and the list held the last reference.
    CObjectPtr<MessagingSocketIntf> hold(socket);
    if (Guarded(socket, [&] { socket->QueueOutgoing(body); }) && socket->HasUnsentBodies())
        m_outgoingEvent.Set(); // the thread now waits for writability too
}

int CSocketIOThread::FindSocket(MessagingSocketIntf* socket)
{
    // Linear search; callers hold m_socketLock.
    for (size_t i = 0; i < m_sockets.size(); ++i)
        if (m_sockets[i].get() == socket)
            return int(i);
    return -1;
}

bool CSocketIOThread::AddSocket(MessagingSocketIntf* socket)
{
    CCriticalSectionProtectScope scope(&m_socketLock);
    // Refuses once MaxSocketsPerIOThread sockets are registered, the size of Run's handle array.
    // The list event makes Run rebuild its poll set.
    if (m_sockets.size() >= size_t(MaxSocketsPerIOThread))
        return false;
    m_sockets.emplace_back(socket);
    m_socketListEvent.Set();
    return true;
}

void CSocketIOThread::PurgeQueuedMessages(MessagingSocketIntf* socket)
{
    CCriticalSectionProtectScope scope(&m_sendLock);
    m_sendQueue.erase(std::remove_if(m_sendQueue.begin(), m_sendQueue.end(),
                                     [socket](const CSendQueueItem& item)
                                     {
                                         if (item.GetSocket() != socket)
                                             return false;
                                         // Each dropped entry lowers the count raised in
                                         // QueueMessage.
                                         socket->AddQueuedForIOThread(-1);
                                         return true;
                                     }),
                      m_sendQueue.end());
}

bool CSocketIOThread::RemoveSocket(MessagingSocketIntf* socket)
{
    CObjectPtr<MessagingSocketIntf> removed;
    {
        CCriticalSectionProtectScope scope(&m_socketLock);
        const int index = FindSocket(socket);
        if (index < 0)
            return false;
        // Queued bodies are purged while m_socketLock is still held, so DrainSendQueue cannot hand
        // them to the removed socket. OnClosed runs after release, with removed keeping the object
        // alive.
        PurgeQueuedMessages(socket);
        removed = m_sockets[size_t(index)];
        m_sockets.erase(m_sockets.begin() + index);
        m_socketListEvent.Set();
    }
    removed->OnClosed();
    return true;
}

bool CSocketIOThread::HasSocket(MessagingSocketIntf* socket)
{
    CCriticalSectionProtectScope scope(&m_socketLock);
    return FindSocket(socket) >= 0;
}

int32_t CSocketIOThread::GetSocketCount()
{
    CCriticalSectionProtectScope scope(&m_socketLock);
    return int32_t(m_sockets.size());
}

void CSocketIOThread::DrainSendQueue()
{
    // m_socketLock is held for the whole drain so no socket is removed halfway through. It is
    // always taken before m_sendLock.
    CCriticalSectionProtectScope socketScope(&m_socketLock);
    std::vector<CSendQueueItem> batch;
    {
        CCriticalSectionProtectScope sendScope(&m_sendLock);
        batch.swap(m_sendQueue);
        m_outgoingEvent.Reset();
    }
    // Append everything first, then write each socket once: many frames
    // leave in one call.
    std::vector<MessagingSocketIntf*> touched;
    for (const CSendQueueItem& item : batch)
    {
        CObjectPtr<MessagingSocketIntf> socket;
        CObjectPtr<MessageBufferIntf> body;
        item.Get(socket, body);
        // Bodies for closed sockets are dropped, and each socket is recorded once however many
        // bodies it got.
        if (!socket->IsClosed() && Guarded(socket, [&] { socket->AppendOutgoing(body); }) &&
            std::find(touched.begin(), touched.end(), socket.get()) == touched.end())
            touched.push_back(socket);
        // The count drops for every entry taken, sent or not, so a later QueueMessage may send
        // directly again.
        socket->AddQueuedForIOThread(-1);
    }
    // One QueueOutgoing(nullptr) per socket writes everything appended above.
    for (MessagingSocketIntf* socket : touched)
        if (!socket->IsClosed())
            Guarded(socket, [&] { socket->QueueOutgoing(nullptr); });
}

void CSocketIOThread::ServeSocket(MessagingSocketIntf* socket)
{
    // RefreshEvents runs before TakeEvents, and a socket without an event is treated as failed and
    // removed.
    socket->RefreshEvents();
    CSocketEvent* event = socket->GetSocketEvent();
    const uint8_t events = event ? event->TakeEvents() : uint8_t(SocketEventError);
    if (events & SocketEventError)
    {
        RemoveSocket(socket);
        return;
    }
    if (events & SocketEventClose)
    {
        // Deliver what the peer sent before it hung up, then drop it.
        if (events & SocketEventRead)
            Guarded(socket,
                    [&]
                    {
                        while (socket->ReadIncoming())
                        {
                        }
                    });
        RemoveSocket(socket);
        return;
    }
    Guarded(socket,
            [&]
            {
                // A true ReadIncoming is taken as input left over; the socket goes to m_resume and
                // is read again before the next blocking wait.
                if ((events & SocketEventRead) && socket->ReadIncoming())
                    Resume(socket);
                if (events & SocketEventWrite)
                    socket->QueueOutgoing(nullptr);
            });
}

void CSocketIOThread::Resume(MessagingSocketIntf* socket)
{
    // Duplicates are skipped, so a socket is read at most once per round.
    for (auto& s : m_resume)
        if (s.get() == socket)
            return;
    m_resume.emplace_back(socket);
}

void CSocketIOThread::ServeResumed()
{
    std::vector<CObjectPtr<MessagingSocketIntf>> round;
    // Swapping first lets Resume fill the next round without disturbing this loop; closed sockets
    // are skipped.
    round.swap(m_resume);
    for (auto& socket : round)
    {
        if (socket->IsClosed())
            continue;
        Guarded(socket,
                [&]
                {
                    if (socket->ReadIncoming())
                        Resume(socket);
                });
    }
}

void CSocketIOThread::Run()
{
    EventPollHandle* handles[FixedHandles + MaxSocketsPerIOThread];
    // pollSet holds a reference for each socket handle, so a socket removed from m_sockets stays
    // alive until the next rebuild.
    std::vector<CObjectPtr<MessagingSocketIntf>> pollSet(MaxSocketsPerIOThread);
    handles[0] = GetStopEvent()->GetHandle();
    handles[1] = m_socketListEvent.GetHandle();
    handles[2] = m_outgoingEvent.GetHandle();
    int count = FixedHandles;
    int errors = 0;
    for (;;)
    {
        for (int i = FixedHandles; i < count; ++i)
        {
            MessagingSocketIntf* socket = pollSet[size_t(i - FixedHandles)];
            // PreparePoll runs before every wait, so each socket's handle carries its current
            // wanted events.
            socket->PreparePoll();
            handles[i] = socket->GetPollHandle();
        }
        // Sockets with input left over are served again without waiting.
        const int r = WaitForEvents(handles, count, m_resume.empty() ? -1 : 0);
        m_wakes.fetch_add(1, std::memory_order_relaxed);
        // A -2 result while sockets wait to resume is taken as the zero-timeout wait finding
        // nothing, and leftover input is read instead.
        if (r == -2 && !m_resume.empty())
        {
            ServeResumed();
            continue;
        }
        if (r < 0 || r >= count)
        {
            if (r < 0)
                IPCTrace("CSocketIOThread::Run(): Timed out or an error occured in "
                         "CThreadBase::WaitForEvents (error "
                         "%d).  Stopping thread.\n",
                         r);
            else
                IPCTrace("CSocketIOThread::Run(): Event number out of range (event %d).  Stopping thread.\n",
                         r);
            if (++errors > MaxWaitErrors)
                break;
            continue;
        }
        // Reported bits of the fixed events are cleared here, while a socket's bits stay for
        // TakeEvents in ServeSocket.
        handles[r]->reportedEvents = r < FixedHandles ? 0 : handles[r]->reportedEvents;
        if (r == 0)
            break;
        try
        {
            if (r == 1)
            {
                CCriticalSectionProtectScope scope(&m_socketLock);
                // The rebuild copies m_sockets in order into pollSet and the handles after index
                // 2, then releases references beyond the new count.
                count = FixedHandles;
                for (size_t i = 0; i < m_sockets.size(); ++i)
                {
                    pollSet[i] = m_sockets[i];
                    handles[FixedHandles + i] = m_sockets[i]->GetPollHandle();
                    ++count;
                }
                for (size_t i = m_sockets.size(); i < pollSet.size(); ++i)
                    pollSet[i].Reset();
                m_socketListEvent.Reset();
            }
            else if (r == 2)
            {
                DrainSendQueue();
            }
            else
            {
                // A local reference keeps the socket alive while ServeSocket may remove it.
                CObjectPtr<MessagingSocketIntf> socket = pollSet[size_t(r - FixedHandles)];
                ServeSocket(socket);
            }
        }
        catch (...)
        {
            // Never let a failure (an allocation, say) end the thread.
            IPCTrace("CSocketIOThread::Run(): unexpected failure while serving event %d\n", r);
        }
        // Resumed sockets are served after every event, so leftover input is not held back while
        // other events keep arriving.
        if (!m_resume.empty())
            ServeResumed();
    }
    // References are released when the thread ends.
    for (auto& entry : pollSet)
        entry.Reset();
    m_resume.clear();
}

} // namespace ipc
