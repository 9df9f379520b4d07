/*
 * Binds connected objects to TCP sockets, to I/O threads that send and read those sockets, and to
 * one shared incoming queue thread that dispatches what arrives. A CConnectedObjectBase keeps the
 * outgoing queue, incoming queue and socket that Attach gives it; SendMessage hands messages to
 * the outgoing queue, and SendAndWait registers a blocking request with the incoming queue before
 * sending it and then waits for the answer. CConnectionManager owns the incoming queue, the I/O
 * threads, a listening thread created on first use, and a list of bindings. A connect runs the
 * handshake and then AddClientSocket; DisconnectClientObject first claims the binding, then
 * detaches the object, removes the socket and deletes threads left idle.
 */
#include "ipc/IPCConnection.h"

#include "ipc/IPCServer.h"

#include <algorithm>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ipc
{

// ---------------------------------------------------------------- connected object

CConnectedObjectBase::~CConnectedObjectBase() = default;

void CConnectedObjectBase::Attach(COutgoingMessageQueueIntf* outgoing, CIncomingMessageQueueIntf* incoming,
                                  MessagingSocketIntf* socket)
{
    // The whole re-attach runs under the lock, so IsConnected and SendMessage never see old and
    // new pointers mixed.
    CCriticalSectionProtectScope scope(&m_lock);
    // The request is removed from the old queue's awaited list before its wait is aborted, so a
    // response that arrives late finds nothing to answer.
    if (m_pendingRequest && m_incoming)
    {
        // The connection the request waits on is going away: wake its waiter.
        m_incoming->ClearBlockingMessage(m_pendingRequest);
        m_pendingRequest->AbortWait();
        m_pendingRequest = nullptr;
    }
    m_socket = socket;
    m_outgoing = outgoing;
    m_incoming = incoming;
    // A null socket means unbinding; either callback runs with m_lock held.
    if (socket)
        OnConnected();
    else
        OnDisconnected();
}

bool CConnectedObjectBase::IsConnected()
{
    CCriticalSectionProtectScope scope(&m_lock);
    return m_socket && m_outgoing && m_incoming;
}

void CConnectedObjectBase::GetSocket(CObjectPtr<MessagingSocketIntf>& out)
{
    CCriticalSectionProtectScope scope(&m_lock);
    out = m_socket;
}

void CConnectedObjectBase::SendMessage(MessageIntf* message)
{
    CCriticalSectionProtectScope scope(&m_lock);
    if (m_socket && m_outgoing)
        m_outgoing->QueueMessage(m_socket, message);
}

void CConnectedObjectBase::SendAndWait(CBlockingRequestMessageBase* request,
                                       CObjectPtr<MessageBufferIntf>& out, int32_t timeoutMs)
{
    // Other message kinds return with out left as it was.
    if (!request || request->GetMessageKind() != MessageKindBlockingRequest)
        return;
    {
        CCriticalSectionProtectScope scope(&m_lock);
        if (!m_incoming)
            return;
        if (m_incoming->IsDispatchThread())
        {
            out.Reset();
            return;
        }
    }
    // The hold keeps the request alive until return; m_requestLock lets only one blocking request
    // per object run, so m_pendingRequest names at most one.
    CObjectPtr<CBlockingRequestMessageBase> hold(request);
    CCriticalSectionProtectScope requestScope(&m_requestLock);
    // Negative time-outs count as 0 for the deadline: at now 1000 ms, timeoutMs 500 gives deadline
    // 1500, and -1 gives 1000.
    const int64_t deadline = MonotonicMs() + std::max<int32_t>(timeoutMs, 0);
    CObjectPtr<MessagingSocketIntf> socket;
    CIncomingMessageQueueIntf* incoming = nullptr;
    {
        CCriticalSectionProtectScope scope(&m_lock);
        if (!m_incoming)
            return;
        // Registered before SendMessage, so a fast response already finds the request and its
        // connection to match.
        request->SetAwaitedConnection(this);
        m_pendingRequest = request;
        m_incoming->MonitorBlockingMessage(request);
        SendMessage(request);
        // The copies let the read below run without m_lock, even if Attach changes the members
        // meanwhile.
        socket = m_socket;
        incoming = m_incoming;
    }
    // With nothing queued before it, the waiting thread reads its response
    // off the socket itself: the I/O thread is neither woken nor needed, and
    // other bodies that come first are queued in order, as the I/O thread
    // would queue them (the response then takes the queue's path).
    if (socket && timeoutMs > 0 && incoming->IsIdle())
        socket->ReadWhileWaiting([&] { return request->IsAnswered(); }, [&] { return incoming->IsIdle(); },
                                 deadline);
    // A negative time-out is passed on unchanged; otherwise the time left, never below 0: with
    // deadline 1500 and now 1700 the wait gets 0.
    request->WaitForResponse(out, timeoutMs < 0 ? timeoutMs
                                                : int32_t(std::max<int64_t>(0, deadline - MonotonicMs())));
    CCriticalSectionProtectScope scope(&m_lock);
    // Attach may already have cleared and aborted this request, in which case nothing is left to
    // undo.
    if (m_pendingRequest == request)
    {
        m_pendingRequest = nullptr;
        m_incoming->ClearBlockingMessage(request);
    }
}

// ---------------------------------------------------------------- manager

CConnectionManager::CConnectionManager()
{
    AcquireRefCountLock();
    m_queue = new CIncomingMessageQueue(this);
    m_queue->Start();
}

// The listener goes first and the queue thread is stopped and joined before any object is unbound,
// so no event runs during teardown; the queue itself is deleted last.
CConnectionManager::~CConnectionManager()
{
    delete m_listener;
    m_listener = nullptr;
    m_queue->Stop();
    m_queue->Join();
    // Unbind what is still bound, so no object keeps pointers to our threads.
    std::vector<Binding> bound;
    {
        CCriticalSectionProtectScope scope(&m_lock);
        for (Binding& b : m_bindings)
        {
            // Bindings already claimed by DisconnectClientObject are left to that call.
            if (!b.disconnecting)
            {
                b.disconnecting = true;
                bound.push_back(b);
            }
        }
    }
    // Attach runs with the manager's lock released.
    for (Binding& b : bound)
        b.object->Attach(nullptr, nullptr, nullptr);
    bound.clear();
    {
        CCriticalSectionProtectScope scope(&m_lock);
        for (CSocketIOThread* thread : m_threads)
            delete thread;
        m_threads.clear();
        m_bindings.clear();
    }
    delete m_queue;
    m_queue = nullptr;
    ReleaseRefCountLock();
}

bool VerifyServerHandshake(MessagingSocketIntf* socket, const unsigned char* expectedServerId,
                           int32_t timeoutMs, const char* caller)
{
    if (expectedServerId)
    {
        unsigned char received[ServerIdSize];
        if (!socket->ReadFully(received, ServerIdSize, timeoutMs))
        {
            IPCTrace("%s: Client timed out waiting for server handshake string.", caller);
            return false;
        }
        if (!CompareServerIds(received, expectedServerId))
        {
            IPCTrace("%s: Handshake strings do not match.", caller);
            return false;
        }
    }
    // The owner check runs even when no server id is expected.
    if (!IsPeerTrusted(socket->GetDescriptor()))
    {
        IPCTrace("%s: Server socket belongs to another user.", caller);
        return false;
    }
    return true;
}

bool CConnectionManager::ConnectClientObject(ConnectedObjectIntf* object, const char* host, uint16_t port,
                                             const unsigned char* expectedServerId, bool noDelay)
{
    if (!object)
        return false;
    CObjectPtr<ConnectedObjectIntf> hold(object);
    CObjectPtr<MessagingSocketIntf> socket;
    // An IPv4 TCP client; the socket stays empty when it cannot be created.
    CMessagingSocket::CreateClient(socket, host, port, AF_INET, SOCK_STREAM, IPPROTO_TCP, noDelay);
    if (!socket)
        return false;
    if (!VerifyServerHandshake(socket, expectedServerId, GetHandshakeTimeout(),
                               "CConnectionManager::ConnectClientObject"))
        return false;
    return AddClientSocket(object, socket);
}

bool CConnectionManager::AddClientSocket(ConnectedObjectIntf* object, MessagingSocketIntf* socket)
{
    if (!object || !socket)
        return false;
    CObjectPtr<ConnectedObjectIntf> holdObject(object);
    CObjectPtr<MessagingSocketIntf> holdSocket(socket);
    CCriticalSectionProtectScope scope(&m_lock);
    if (object->IsConnected())
        return false; // one connection per object
    CSocketIOThread* room = nullptr;
    // One pass both refuses a socket any thread already holds and picks the first thread still
    // below MaxSocketsPerIOThread.
    for (CSocketIOThread* thread : m_threads)
    {
        if (thread->HasSocket(socket))
            return false;
        if (!room && thread->GetSocketCount() < MaxSocketsPerIOThread)
            room = thread;
    }
    if (!room)
    {
        room = new CSocketIOThread(this);
        // A thread whose Start throws is deleted before rethrowing, so m_threads only holds
        // started threads.
        try
        {
            room->Start();
        }
        catch (...)
        {
            delete room;
            throw;
        }
        m_threads.push_back(room);
    }
    // The socket, binding and object are all wired up before AddSocket, so the first data read can
    // already be posted; a refused AddSocket undoes these steps in reverse order.
    socket->SetIncomingQueue(m_queue);
    socket->SetConnectedObject(object);
    m_bindings.push_back(Binding{holdSocket, holdObject, room, false});
    object->Attach(room, m_queue, socket);
    if (room->AddSocket(socket))
        return true;
    object->Attach(nullptr, nullptr, nullptr);
    socket->SetIncomingQueue(nullptr);
    socket->SetConnectedObject(nullptr);
    m_bindings.pop_back();
    // This may delete a thread created just for this socket.
    DeleteIdleThreads();
    return false;
}

void CConnectionManager::DisconnectClientObject(ConnectedObjectIntf* object)
{
    if (!object)
        return;
    CObjectPtr<ConnectedObjectIntf> holdObject(object);
    CObjectPtr<MessagingSocketIntf> socket;
    object->GetSocket(socket);
    if (!socket)
        return;
    {
        // Claim the binding, so a concurrent disconnect does nothing.
        CCriticalSectionProtectScope scope(&m_lock);
        // The claim needs an exact socket and object pair that is not yet disconnecting; a second
        // caller finds it claimed and returns.
        bool claimed = false;
        for (Binding& b : m_bindings)
        {
            if (b.socket.get() == socket.get() && b.object.get() == object && !b.disconnecting)
            {
                b.disconnecting = true;
                claimed = true;
                break;
            }
        }
        if (!claimed)
            return;
    }
    // Until the binding is erased below, DeleteIdleThreads keeps its thread.
    object->Attach(nullptr, nullptr, nullptr);
    CCriticalSectionProtectScope scope(&m_lock);
    for (CSocketIOThread* thread : m_threads)
        if (thread->RemoveSocket(socket))
            break;
    // Erased by socket alone; the claimed binding is the one holding this socket.
    for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it)
    {
        if (it->socket.get() == socket.get())
        {
            m_bindings.erase(it);
            break;
        }
    }
    DeleteIdleThreads();
}

void CConnectionManager::DeleteIdleThreads()
{
    // A thread is deleted only when no binding refers to it and it holds no sockets.
    for (auto it = m_threads.begin(); it != m_threads.end();)
    {
        CSocketIOThread* thread = *it;
        bool bound = false;
        for (const Binding& b : m_bindings)
            bound = bound || b.thread == thread;
        // A thread stays while any object is still bound to it.
        if (!bound && thread->GetSocketCount() == 0)
        {
            it = m_threads.erase(it);
            delete thread;
        }
        else
            ++it;
    }
}

int CConnectionManager::GetIOThreadCount()
{
    CCriticalSectionProtectScope scope(&m_lock);
    return int(m_threads.size());
}

int CConnectionManager::GetBoundObjectCount()
{
    CCriticalSectionProtectScope scope(&m_lock);
    return int(m_bindings.size());
}

int64_t CConnectionManager::GetIOThreadWakeCount()
{
    CCriticalSectionProtectScope scope(&m_lock);
    int64_t wakes = 0;
    // A sum over the current threads only; the counts of deleted threads are no longer included.
    for (CSocketIOThread* thread : m_threads)
        wakes += thread->GetWakeCount();
    return wakes;
}

void CConnectionManager::AddServer(CServerBase* server, bool announce, uint16_t port, const char* address,
                                   bool exactPort, bool noDelay)
{
    CServerListeningThread* listener;
    {
        CCriticalSectionProtectScope scope(&m_lock);
        // Created on first use; if Start throws, m_listener stays null and a later call tries
        // again.
        if (!m_listener)
        {
            auto* created = new CServerListeningThread(this);
            try
            {
                created->Start();
            }
            catch (...)
            {
                delete created;
                throw;
            }
            m_listener = created;
        }
        listener = m_listener;
    }
    // Called with the manager's lock released.
    listener->AddServer(server, announce, port, address, exactPort, noDelay);
}

void CConnectionManager::RemoveServer(CServerBase* server)
{
    CServerListeningThread* listener;
    {
        CCriticalSectionProtectScope scope(&m_lock);
        listener = m_listener;
    }
    if (listener)
        listener->RemoveServer(server);
}

uint16_t CConnectionManager::GetServerPort(const unsigned char* serverId)
{
    CServerListeningThread* listener;
    {
        CCriticalSectionProtectScope scope(&m_lock);
        listener = m_listener;
    }
    // 0 when no server was ever added.
    return listener ? listener->GetServerPort(serverId) : 0;
}

} // namespace ipc
