#include "ipc/IPCDiscovery.h"

#include "ipc/IPCCodec.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ipc
{

namespace
{
CServerPublisherIntf* CreatePublisher(CServerPublisherCallbackIntf* callback, const char* interfaceAddress)
{
    return new CServerPublisherSocket(callback, interfaceAddress);
}

// Linking this module makes every listening thread publish its servers.
struct PublisherInstaller
{
    // The constructor of this static object runs at program start and installs CreatePublisher as
    // the factory.
    PublisherInstaller() { EnableServerDiscovery(); }
} g_publisherInstaller;

// Sends one datagram to the group without touching the socket's poll
// interest (the socket is waited on by another thread). Returns the bytes
// sent or -1.
ssize_t SendToGroup(int descriptor, const unsigned char* data, size_t length)
{
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(DiscoveryPort);
    // A bad group address or a closed descriptor gives -1 without sending.
    if (inet_pton(AF_INET, DiscoveryGroup, &group.sin_addr) != 1 || descriptor == -1)
        return -1;
    ssize_t r;
    do
        r = sendto(descriptor, data, length, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&group),
                   sizeof group);
    while (r < 0 && errno == EINTR);
    return r;
}

// Receives one datagram. Returns the length, -1 on error (errno set), or
// -2 for a datagram that did not come from the loopback address 127.0.0.1.
ssize_t ReceiveFromLoopback(int descriptor, unsigned char* buffer, size_t size)
{
    sockaddr_in source{};
    socklen_t sourceSize = sizeof source;
    ssize_t r;
    do
        r = recvfrom(descriptor, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&source),
                     &sourceSize);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    if (source.sin_family != AF_INET || source.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return -2;
    return r;
}
} // namespace

void EnableServerDiscovery()
{
    SetServerPublisherFactory(&CreatePublisher);
}

// ---------------------------------------------------------------- publisher

CServerPublisherSocket::CServerPublisherSocket(CServerPublisherCallbackIntf* callback,
                                               const char* interfaceAddress)
    : CMulticastSocket(DiscoveryGroup, DiscoveryPort, interfaceAddress, DiscoveryTimeToLive),
      m_callback(callback)
{
    if (!EnsureReadEvent())
        throw CSocketException();
}

CServerPublisherSocket::~CServerPublisherSocket() = default;

void CServerPublisherSocket::Publish(const unsigned char* serverId, uint16_t port)
{
    if (!serverId)
        return;
    CCriticalSectionProtectScope scope(&m_publishLock);
    unsigned char reply[DiscoveryReplySize];
    CWriteCursor cursor(reply, sizeof reply);
    // The 22-byte reply is a 4-byte code, the 16-byte id and a 2-byte port.
    WriteLong(cursor, DiscoveryReplyCode);
    cursor.Put(serverId, ServerIdSize);
    WriteShort(cursor, short(port));
    for (int i = 0; i < DiscoverySendAttempts; ++i)
        if (SendToGroup(m_descriptor, reply, sizeof reply) != ssize_t(sizeof reply))
            break;
}

void CServerPublisherSocket::ProcessQuery()
{
    if (m_descriptor == -1 || !m_callback)
        return;
    unsigned char buffer[DiscoveryBufferSize];
    const ssize_t received = ReceiveFromLoopback(m_descriptor, buffer, sizeof buffer);
    // A -2 (not from loopback) falls through to the size check and is dropped, since it is not 20.
    if (received == -1)
    {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        throw CSocketException();
    }
    // A 22-byte reply from another publisher on the group is ignored here.
    if (received != DiscoveryQuerySize)
        return;
    CReadCursor cursor(buffer, size_t(received));
    if (ReadLong(cursor) != DiscoveryQueryCode)
        return;
    const unsigned char* id = cursor.Take(ServerIdSize);
    // Port 0 means the id is not hosted here, and no reply is sent.
    const uint16_t port = m_callback->GetServerPort(id);
    if (port != 0)
        Publish(id, port);
}

// ---------------------------------------------------------------- finder

CServerFinder::CServerFinder(const char* host, const unsigned char* serverId,
                             CServerFinderCallbackIntf* callback)
    : m_host(host ? host : ""), m_callback(callback)
{
    // Copies ServerIdSize bytes, so serverId must not be null; FindServerPort checks this before
    // constructing a finder.
    memcpy(m_serverId, serverId, ServerIdSize);
    m_socket = new CMulticastSocket(DiscoveryGroup, DiscoveryPort, DiscoveryInterface, DiscoveryTimeToLive);
    if (!m_socket->EnsureReadEvent())
    {
        delete m_socket;
        m_socket = nullptr;
        throw CSocketException();
    }
}

CServerFinder::~CServerFinder()
{
    // The thread is stopped and joined before the socket is deleted, because Run waits on that
    // socket's event.
    Stop();
    Join();
    delete m_socket;
}

void CServerFinder::SendQuery()
{
    CCriticalSectionProtectScope scope(&m_queryLock);
    // The query is built on first use, under the lock, and reused afterwards.
    if (!m_queryBuilt)
    {
        CWriteCursor cursor(m_query, sizeof m_query);
        WriteLong(cursor, DiscoveryQueryCode);
        cursor.Put(m_serverId, ServerIdSize);
        m_queryBuilt = true;
    }
    // Unlike Publish, this stops after the first whole send, so a failed send is retried up to
    // three times.
    for (int i = 0; i < DiscoverySendAttempts; ++i)
        if (SendToGroup(m_socket->GetDescriptor(), m_query, sizeof m_query) == ssize_t(sizeof m_query))
            break;
}

void CServerFinder::Run()
{
    uint16_t port = 0;
    // Index 0 is the stop event and index 1 the socket, so WaitForEvents returns 0 on Stop and 1
    // on socket activity.
    EventPollHandle* handles[2] = {GetStopEvent()->GetHandle(), m_socket->GetSocketEvent()->GetHandle()};
    for (;;)
    {
        const int r = WaitForEvents(handles, 2, -1);
        if (r == 0)
            break;
        if (r != 1)
            continue;
        const uint8_t events = m_socket->GetSocketEvent()->TakeEvents();
        // A socket error or close ends the search with port 0.
        if (events & (SocketEventError | SocketEventClose))
            break;
        if (!(events & SocketEventRead))
            continue;
        unsigned char buffer[DiscoveryBufferSize];
        const ssize_t received = ReceiveFromLoopback(m_socket->GetDescriptor(), buffer, sizeof buffer);
        if (received != DiscoveryReplySize)
            continue;
        CReadCursor cursor(buffer, size_t(received));
        if (ReadLong(cursor) != DiscoveryReplyCode)
            continue;
        if (!CompareServerIds(cursor.Take(ServerIdSize), m_serverId))
            continue;
        port = uint16_t(ReadShort(cursor));
        break;
    }
    // Reached once per Run: with the port found, or 0 after a stop or a socket error.
    if (m_callback)
        m_callback->OnServerFound(port);
}

// ---------------------------------------------------------------- blocking search

uint16_t FindServerPort(const char* host, const unsigned char* serverId, uint32_t timeoutMs)
{
    uint16_t port = 0;
    if (!serverId)
        return 0;
    try
    {
        CWaitEvent found(false);
        CFindServerPortCallbackHandler handler(&found);
        CServerFinder finder(host, serverId, &handler);
        finder.Start();
        // A third of the time-out per attempt, capped at INT32_MAX: timeoutMs 3000 gives three
        // waits of 1000 ms.
        const int wait = int(timeoutMs / 3 > uint32_t(INT32_MAX) ? INT32_MAX : timeoutMs / 3);
        for (int attempt = 0; attempt < DiscoverySendAttempts && port == 0; ++attempt)
        {
            finder.SendQuery();
            EventPollHandle* handle = found.GetHandle();
            // A return of 0 means the found event was set; a port of 0 lets the loop send the
            // query again.
            if (CThreadBase::WaitForEvents(&handle, 1, wait) == 0)
                port = handler.GetPort();
        }
    }
    catch (CExceptionBase& e)
    {
        // A failure is traced and port 0 is returned; leaving the try block destroys the finder,
        // which stops and joins its thread.
        e.Trace();
    }
    return port;
}

} // namespace ipc
