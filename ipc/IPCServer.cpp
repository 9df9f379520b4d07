/*
 * Runs a connection manager's listening thread: it keeps loopback-only listening sockets for
 * registered servers, accepts their connections and performs the server side of the set-up without
 * blocking. Callers change records through AddServer, RemoveServer and RestartPublisher under
 * m_recordsLock and set the wake event. Run then re-copies the records, deletes the sockets of
 * removed ones, starts or stops the discovery publisher and drops set-ups whose server is gone.
 * Each set-up sends the server id, then reads one length-prefixed registration frame.
 * CompleteHandshake then asks the server for a connected object and passes it, with the socket, to
 * the manager.
 */
#include "ipc/IPCServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace ipc
{

namespace
{
// Read by the listening thread whenever it starts a publisher; while it is null no publisher is
// ever created.
std::atomic<ServerPublisherFactory> g_publisherFactory{nullptr};

// Caps the connections accepted for one readiness report of a listening socket, so the other
// handles are served in between.
constexpr int AcceptsPerWake = 16;
// Counts consecutive failed waits: the fifth failure in a row ends Run, and any successful wait
// resets the count.
constexpr int MaxWaitErrors = 4;

const char kWriteFailed[] = "CServerListeningThread::OnNewConnection: Error writting handshake string.";
const char kReadFailed[] = "CServerListeningThread::OnNewConnection: Error reading registration message.";
} // namespace

void SetServerPublisherFactory(ServerPublisherFactory factory)
{
    g_publisherFactory.store(factory);
}

// ---------------------------------------------------------------- CServerBase

CServerBase::CServerBase(const unsigned char* serverId)
{
    // With a null id, m_serverId stays empty, GetServerId returns null and records of this server
    // carry no id.
    if (serverId)
    {
        m_serverId.reset(new unsigned char[ServerIdSize]);
        memcpy(m_serverId.get(), serverId, ServerIdSize);
    }
}

CServerBase::~CServerBase() = default;

// ---------------------------------------------------------------- set-up state

struct CServerListeningThread::Pending
{
    CObjectPtr<MessagingSocketIntf> socket;
    CServerBase* server = nullptr;
    unsigned char id[ServerIdSize];
    int idLength = 0;
    int idSent = 0;
    // Holds the 4-byte big-endian length and then the registration body, so frameLength (body size
    // + 4) must stay within 32.
    unsigned char frame[32];
    int frameLength = 0;
    int received = 0;
    // Absolute MonotonicMs time after which Run drops the set-up, whichever phase it is in.
    int64_t deadline = 0;
    EventPollHandle handle;
};

// ---------------------------------------------------------------- listening thread

CServerListeningThread::CServerListeningThread(CConnectionManager* manager)
    : m_manager(manager), m_wakeEvent(false)
{
}

CServerListeningThread::~CServerListeningThread()
{
    // The thread is stopped and joined first, so it no longer touches m_pending, the records or
    // the publisher while they are torn down.
    Stop();
    Join();
    m_pending.clear();
    CCriticalSectionProtectScope scope(&m_recordsLock);
    StopPublisher();
    DeleteRecordSockets(m_records);
    DeleteRecordSockets(m_removed);
}

static bool IsLoopbackAddress(const char* address)
{
    in_addr a{};
    return address && inet_pton(AF_INET, address, &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

void CServerListeningThread::AddServer(CServerBase* server, bool announce, uint16_t port, const char* address,
                                       bool exactPort, bool noDelay)
{
    // A server registered twice, or a 51st record, is refused with CSocketLibException(0).
    CCriticalSectionProtectScope scope(&m_recordsLock);
    for (const CServerRecord& r : m_records)
        if (r.GetServer() == server)
            throw CSocketLibException(0);
    if (m_records.size() >= size_t(MaxServerRecords))
        throw CSocketLibException(0);
    // Servers are for local processes only: never listen beyond loopback.
    if (!address)
        address = "127.0.0.1";
    if (!IsLoopbackAddress(address))
        throw CSocketLibException(0);
    CServerSocket* socket = nullptr;
    try
    {
        socket = new CServerSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP, noDelay);
        socket->BindAndListen(port, address, exactPort);
        socket->EnsureEvent();
    }
    catch (CExceptionBase& e)
    {
        e.Trace();
        delete socket;
        throw;
    }
    // A socket without a usable event handle cannot be polled, so it is deleted and the server is
    // silently not added.
    if (!socket->GetSocketEvent() || !socket->GetSocketEvent()->GetHandle())
    {
        delete socket;
        return;
    }
    m_records.emplace_back(server, socket, announce);
    // Wakes Run so it re-copies the records and starts polling the new socket.
    m_wakeEvent.Set();
}

void CServerListeningThread::RemoveServer(CServerBase* server)
{
    CCriticalSectionProtectScope scope(&m_recordsLock);
    for (auto it = m_records.begin(); it != m_records.end(); ++it)
    {
        if (it->GetServer() == server)
        {
            // The socket is not deleted here because Run's snapshot may still poll it; Run deletes
            // it on its next wake.
            m_removed.push_back(*it);
            m_records.erase(it);
            m_wakeEvent.Set();
            return;
        }
    }
}

// Publisher callback: matches against the id copied at registration, and returns 0 when no record
// carries the id.
uint16_t CServerListeningThread::GetServerPort(const unsigned char* serverId)
{
    CCriticalSectionProtectScope scope(&m_recordsLock);
    for (const CServerRecord& r : m_records)
    {
        const unsigned char* id = r.GetServerId();
        if (id && CompareServerIds(id, serverId))
            return r.GetSocket()->GetLocalPort();
    }
    return 0;
}

// Callers must hold m_recordsLock, as every caller in this file does.
bool CServerListeningThread::IsRegistered(CServerBase* server)
{
    for (const CServerRecord& r : m_records)
        if (r.GetServer() == server)
            return true;
    return false;
}

void CServerListeningThread::DeleteRecordSockets(std::vector<CServerRecord>& records)
{
    for (CServerRecord& r : records)
        delete r.GetSocket();
    records.clear();
}

void CServerListeningThread::StartPublisher()
{
    // Caller holds m_recordsLock; does nothing when a publisher already runs or no factory is
    // installed.
    if (m_publisher)
        return;
    ServerPublisherFactory factory = g_publisherFactory.load();
    if (!factory)
        return;
    try
    {
        m_publisher = factory(this, "127.0.0.1");
        for (const CServerRecord& r : m_records)
        {
            const unsigned char* id = r.GetServerId();
            if (m_publisher && r.GetAnnounce() && id)
                m_publisher->Publish(id, r.GetSocket()->GetLocalPort());
        }
    }
    catch (CExceptionBase& e)
    {
        e.Trace();
        // On failure the publisher is deleted, and it stays absent until the next wake or restart
        // tries again.
        StopPublisher();
    }
}

void CServerListeningThread::StopPublisher()
{
    delete m_publisher;
    m_publisher = nullptr;
}

void CServerListeningThread::RestartPublisher()
{
    CCriticalSectionProtectScope scope(&m_recordsLock);
    StopPublisher();
    StartPublisher();
    m_wakeEvent.Set();
}

void CServerListeningThread::OnNewConnection(const CServerRecord& record, int descriptor)
{
    if (!IsPeerTrusted(descriptor))
    {
        IPCTrace("CServerListeningThread::OnNewConnection: Peer socket belongs to another user.");
        close(descriptor);
        return;
    }
    if (m_pending.size() >= size_t(MaxPendingHandshakes))
    {
        // Local programs that open connections and say nothing must not lock
        // everyone else out until their time runs out: the oldest set-up
        // makes room for the new one.
        IPCTrace("CServerListeningThread::OnNewConnection: Too many connections in set-up; the oldest is "
                 "closed.");
        // m_pending only grows by push_back, so its front is the oldest set-up; erasing it
        // releases that socket.
        m_pending.erase(m_pending.begin());
    }
    auto pending = std::make_unique<Pending>();
    CMessagingSocket::CreateFromDescriptor(pending->socket, descriptor);
    if (!pending->socket)
        return;
    pending->server = record.GetServer();
    if (const unsigned char* id = record.GetServerId())
    {
        memcpy(pending->id, id, ServerIdSize);
        pending->idLength = ServerIdSize;
    }
    CObjectPtr<CRegistrationMessage> registration;
    // The registration message is built here only to learn its serialized size for the expected
    // frame length.
    CRegistrationMessage::Create(registration, 1);
    pending->frameLength = int(registration->GetSize()) + 4;
    pending->deadline = MonotonicMs() + m_manager->GetHandshakeTimeout();
    pending->handle.descriptor = pending->socket->GetDescriptor();
    // The first step runs at once, and the set-up is kept only when it has to wait for the socket;
    // one that finished or failed is released here.
    if (StepHandshake(*pending, 0))
    {
        m_pending.push_back(std::move(pending));
        m_pendingCount.store(int(m_pending.size()));
    }
}

bool CServerListeningThread::StepHandshake(Pending& p, uint16_t events)
{
    // Returns true while waiting, with wantedEvents set to POLLOUT or POLLIN; false once the
    // set-up is bound, refused or failed. With idLength 0 (a server without id) the sending phase
    // is skipped.
    const int fd = p.socket->GetDescriptor();
    if (events & (POLLERR | POLLNVAL))
    {
        // The phase the set-up reached picks the message: still sending the id, or already
        // reading.
        IPCTrace("%s", p.idSent < p.idLength ? kWriteFailed : kReadFailed);
        return false;
    }
    while (p.idSent < p.idLength)
    {
        // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE in this process.
        const ssize_t r = send(fd, p.id + p.idSent, size_t(p.idLength - p.idSent), MSG_NOSIGNAL);
        if (r > 0)
        {
            p.idSent += int(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            p.handle.wantedEvents = POLLOUT;
            return true;
        }
        IPCTrace("%s", kWriteFailed);
        return false;
    }
    // recv returning 0 (peer closed) falls through to the failure trace below.
    while (p.received < p.frameLength)
    {
        const ssize_t r = recv(fd, p.frame + p.received, size_t(p.frameLength - p.received), 0);
        if (r > 0)
        {
            p.received += int(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            p.handle.wantedEvents = POLLIN | POLLPRI;
            return true;
        }
        IPCTrace("%s", kReadFailed);
        return false;
    }
    // With the whole frame in, the set-up is finished whether CompleteHandshake binds the object
    // or drops the connection.
    CompleteHandshake(p);
    return false;
}

void CServerListeningThread::CompleteHandshake(Pending& p)
{
    const uint32_t expected = uint32_t(p.frameLength - 4);
    // The prefix must equal the body size: a 12-byte body needs the bytes 00 00 00 0C; any other
    // value drops the connection.
    const uint32_t announced = (uint32_t(p.frame[0]) << 24) | (uint32_t(p.frame[1]) << 16) |
                               (uint32_t(p.frame[2]) << 8) | p.frame[3];
    if (announced != expected)
        return;
    CObjectPtr<MessageBufferIntf> body;
    // The raw bytes are copied into a message buffer because Deserialize reads from one.
    CMessageBuffer::Create(body, expected, nullptr);
    unsigned char* data = nullptr;
    body->GetData(&data, nullptr);
    memcpy(data, p.frame + 4, expected);
    CObjectPtr<CRegistrationMessage> registration;
    CRegistrationMessage::Create(registration, 1);
    if (!registration->Deserialize(body))
        return;
    CObjectPtr<ConnectedObjectIntf> object;
    {
        // A server that was removed (and may be gone) is not asked.
        CCriticalSectionProtectScope scope(&m_recordsLock);
        // Checked under the lock that RemoveServer takes, so a removed server is not called, and
        // one cannot be removed while it creates the object.
        if (!IsRegistered(p.server))
            return;
        p.server->CreateConnectedObject(registration->GetClientId(), object);
    }
    // An empty object means the server refused the client; the socket is then released together
    // with the Pending entry.
    if (object)
        m_manager->AddClientSocket(object, p.socket);
}

void CServerListeningThread::Run()
{
    // Copy of the records polled without holding the lock; it is refreshed only when the wake
    // event fires.
    std::vector<CServerRecord> snapshot;
    std::vector<EventPollHandle*> handles;
    bool publisherIn = false;
    int errors = 0;
    for (;;)
    {
        handles.clear();
        handles.push_back(GetStopEvent()->GetHandle());
        handles.push_back(m_wakeEvent.GetHandle());
        for (const CServerRecord& r : snapshot)
            handles.push_back(r.GetSocket()->GetSocketEvent()->GetHandle());
        // -1 when the publisher is not polled, and no returned index matches it.
        const int publisherIndex = publisherIn ? int(handles.size()) : -1;
        if (publisherIn)
            handles.push_back(m_publisher->GetPublisherEvent()->GetHandle());
        const int pendingBase = int(handles.size());
        int64_t nearest = -1;
        for (auto& p : m_pending)
        {
            handles.push_back(&p->handle);
            nearest = nearest < 0 ? p->deadline : std::min(nearest, p->deadline);
        }
        // Waits until the nearest set-up deadline (0 when that has already passed), and without
        // limit when no set-up is pending.
        const int timeout = nearest < 0 ? -1 : int(std::max<int64_t>(0, nearest - MonotonicMs()));
        const int r = WaitForEvents(handles.data(), int(handles.size()), timeout);
        if (r == -1)
        {
            IPCTrace("CServerListeningThread::Run(): waiting failed (error %d)\n", errno);
            if (++errors > MaxWaitErrors)
                break;
            continue;
        }
        errors = 0;
        // Index 0 is the stop event, which ends the loop.
        if (r == 0)
            break;
        try
        {
            if (r == 1)
            {
                // Copy, publisher update and Reset all happen under m_recordsLock, which AddServer
                // and RemoveServer also hold, so no change can slip in unnoticed between the copy
                // and the Reset.
                handles[1]->reportedEvents = 0;
                CCriticalSectionProtectScope scope(&m_recordsLock);
                DeleteRecordSockets(m_removed);
                snapshot = m_records;
                const bool announce = std::any_of(m_records.begin(), m_records.end(),
                                                  [](const CServerRecord& x) { return x.GetAnnounce(); });
                if (announce)
                    StartPublisher();
                else
                    StopPublisher();
                publisherIn = m_publisher != nullptr && m_publisher->GetPublisherEvent() &&
                              m_publisher->GetPublisherEvent()->GetHandle();
                m_wakeEvent.Reset();
                // Set-ups for servers that went away are dropped.
                m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                               [this](const std::unique_ptr<Pending>& p)
                                               { return !IsRegistered(p->server); }),
                                m_pending.end());
            }
            else if (r >= 2 && r < 2 + int(snapshot.size()))
            {
                const CServerRecord record = snapshot[size_t(r - 2)];
                const uint8_t events = record.GetSocket()->GetSocketEvent()->TakeEvents();
                if (events & (SocketEventError | SocketEventClose))
                {
                    IPCTrace("CServerListeningThread::Run(): listening socket failed; server dropped.\n");
                    // RemoveServer sets the wake event, so the next loop drops this socket from
                    // the snapshot and deletes it.
                    RemoveServer(record.GetServer());
                }
                else if (events & SocketEventAccept)
                {
                    for (int i = 0; i < AcceptsPerWake; ++i)
                    {
                        const int descriptor = record.GetSocket()->Accept();
                        if (descriptor == -1)
                            break;
                        OnNewConnection(record, descriptor);
                    }
                }
            }
            else if (r == publisherIndex)
            {
                const uint8_t events = m_publisher->GetPublisherEvent()->TakeEvents();
                if (events & (SocketEventError | SocketEventClose))
                    RestartPublisher();
                else
                {
                    try
                    {
                        m_publisher->ProcessQuery();
                    }
                    catch (CExceptionBase& e)
                    {
                        e.Trace();
                        RestartPublisher();
                    }
                }
            }
            else if (r >= pendingBase)
            {
                // The index is still valid: m_pending only changes in other branches of this same
                // iteration or in the sweep that runs after it.
                Pending& p = *m_pending[size_t(r - pendingBase)];
                const uint16_t events = p.handle.reportedEvents;
                p.handle.reportedEvents = 0;
                bool keep = false;
                try
                {
                    keep = StepHandshake(p, events);
                }
                catch (...)
                {
                    // A set-up that failed with an exception (a server that
                    // could not make its object) is closed at once, not left
                    // to time out.
                    m_pending.erase(m_pending.begin() + (r - pendingBase));
                    // Rethrown so the outer handlers trace the failure; the entry is already gone.
                    throw;
                }
                if (!keep)
                    m_pending.erase(m_pending.begin() + (r - pendingBase));
            }
        }
        catch (CExceptionBase& e)
        {
            e.Trace();
        }
        catch (std::exception& e)
        {
            IPCTrace("CServerListeningThread::Run(): %s\n", e.what());
        }
        catch (...)
        {
            IPCTrace("CServerListeningThread::Run(): unexpected failure\n");
        }
        // Set-ups that ran out of time are dropped.
        const int64_t now = MonotonicMs();
        for (auto it = m_pending.begin(); it != m_pending.end();)
        {
            if ((*it)->deadline <= now)
            {
                IPCTrace("%s", (*it)->idSent < (*it)->idLength ? kWriteFailed : kReadFailed);
                it = m_pending.erase(it);
            }
            else
                ++it;
        }
        // Published for GetPendingHandshakeCount, which other threads read.
        m_pendingCount.store(int(m_pending.size()));
    }
    // On exit every set-up still in progress is dropped and its socket released.
    m_pending.clear();
    m_pendingCount.store(0);
}

} // namespace ipc
