/*
 * Wraps IPv4 POSIX sockets. CSocketBase owns one descriptor and, once EnsureEvent or a subclass
 * variant runs, one CSocketEvent whose EventPollHandle records wanted and reported poll bits for
 * an outside waiter. Sends pass through UpdateWriteInterest, so POLLOUT is wanted only after a
 * send would have blocked. TakeEvents turns the reported poll bits back into SocketEvent flags.
 * Client, server, datagram and multicast classes add connect, bind/listen/accept, addressed sends
 * and group membership. The peer-owner functions find which uid owns the other end of a local IPv4
 * TCP connection, first through sock_diag netlink and otherwise by scanning /proc/net/tcp text.
 */
#include "ipc/IPCSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <fstream>
#include <netdb.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace ipc
{

// ---------------------------------------------------------------- CSocketEvent

CSocketEvent::CSocketEvent(CSocketBase* socket, uint8_t wanted)
    : m_descriptor(socket ? socket->GetDescriptor() : -1)
{
    // A null socket or a closed descriptor leaves m_handle null. SetWantedEvents and TakeEvents
    // then do nothing (TakeEvents returns 0), and EnsureEvent reports false.
    if (m_descriptor == -1)
        return;
    m_handle = new EventPollHandle;
    // A socket with an event is switched to non-blocking here, which is what lets EAGAIN reach
    // UpdateWriteInterest. If F_GETFL fails, the descriptor is left as it was.
    int flags = fcntl(m_descriptor, F_GETFL);
    if (flags != -1)
        fcntl(m_descriptor, F_SETFL, flags | O_NONBLOCK);
    m_handle->descriptor = m_descriptor;
    SetWantedEvents(wanted);
}

CSocketEvent::~CSocketEvent()
{
    delete m_handle;
    m_handle = nullptr;
}

void CSocketEvent::SetWantedEvents(uint8_t flags)
{
    if (!m_handle)
        return;
    // Read and Accept both map to POLLIN|POLLPRI, since a listening socket reports a pending
    // connection as readable. Reported and pending bits are cleared so no stale readiness survives
    // the change.
    uint32_t wanted = 0;
    if (flags & (SocketEventRead | SocketEventAccept))
        wanted |= POLLIN | POLLPRI;
    if (flags & SocketEventWrite)
        wanted |= POLLOUT;
    if (flags & SocketEventClose)
        wanted |= POLLERR | POLLHUP;
    m_handle->wantedEvents = wanted;
    m_handle->reportedEvents = 0;
    m_handle->pendingEvents = 0;
}

uint8_t CSocketEvent::TakeEvents()
{
    if (!m_handle)
        return 0;
    const uint16_t events = m_handle->reportedEvents;
    m_handle->reportedEvents = 0;
    if (events & (POLLERR | POLLNVAL))
        return SocketEventError;
    uint8_t result = 0;
    // POLLIN sets both Read and Accept, and the caller picks the meaning by socket kind. For
    // example, POLLIN|POLLHUP|POLLOUT yields 0x02|0x08|0x01|0x04 = 0x0F.
    if (events & (POLLIN | POLLPRI))
        result |= SocketEventRead | SocketEventAccept;
    if (events & POLLHUP)
        result |= SocketEventClose;
    if (events & POLLOUT)
        result |= SocketEventWrite;
    return result;
}

// ---------------------------------------------------------------- CSocketBase

CSocketBase::CSocketBase(int domain, int type, int protocol, bool noDelay)
{
    // SOCK_CLOEXEC is applied atomically with creation, so an exec in another thread cannot
    // inherit the descriptor in between.
    m_descriptor = socket(domain, type | SOCK_CLOEXEC, protocol);
    if (m_descriptor == -1)
        throw CSocketException();
    if (noDelay)
    {
        int one = 1;
        if (setsockopt(m_descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        {
            // The destructor does not run when a constructor throws, so the descriptor is closed
            // here before the exception leaves.
            CSocketException error;
            close(m_descriptor);
            m_descriptor = -1;
            throw error;
        }
    }
}

CSocketBase::CSocketBase(int descriptor) : m_descriptor(descriptor) {}

CSocketBase::~CSocketBase()
{
    // The event is deleted before the descriptor is closed, so its handle never refers to a
    // descriptor that is already gone.
    delete m_event;
    m_event = nullptr;
    if (m_descriptor != -1)
        CSocketBase::Close();
}

int CSocketBase::Close()
{
    // Closing twice is harmless: the second call returns -1 without calling close or touching
    // errno.
    if (m_descriptor == -1)
        return -1;
    int r = close(m_descriptor);
    m_descriptor = -1;
    return r;
}

bool CSocketBase::EnsureEvent()
{
    // Created lazily with Close, Read and Write interest; UpdateWriteInterest drops POLLOUT after
    // the first send that does not block. If the descriptor was -1 when the event was made, this
    // call and every later one return false.
    if (!m_event)
        m_event = new CSocketEvent(this, SocketEventClose | SocketEventRead | SocketEventWrite);
    return m_event->GetHandle() != nullptr;
}

ssize_t CSocketBase::Receive(void* buffer, size_t length)
{
    if (m_descriptor == -1)
        return -1;
    ssize_t r;
    // Retried on EINTR only. 0 means the peer shut down its side, and on the non-blocking
    // descriptor, -1 with EAGAIN means no data yet.
    do
        r = recv(m_descriptor, buffer, length, 0);
    while (r < 0 && errno == EINTR);
    return r;
}

ssize_t CSocketBase::Send(const void* buffer, size_t length)
{
    if (m_descriptor == -1)
        return -1;
    ssize_t r;
    do
        r = send(m_descriptor, buffer, length, MSG_NOSIGNAL);
    while (r < 0 && errno == EINTR);
    // errno is captured right after the loop and restored after UpdateWriteInterest, so the caller
    // sees the send's own error.
    const int error = errno;
    UpdateWriteInterest(r, error, m_event);
    errno = error;
    return r;
}

ssize_t CSocketBase::SendVector(const iovec* parts, int count)
{
    if (m_descriptor == -1)
        return -1;
    msghdr message{};
    // The const_cast only satisfies msghdr's non-const field; sendmsg reads the iovec array
    // without changing it.
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = size_t(count);
    ssize_t r;
    do
        r = sendmsg(m_descriptor, &message, MSG_NOSIGNAL);
    while (r < 0 && errno == EINTR);
    const int error = errno;
    UpdateWriteInterest(r, error, m_event);
    errno = error;
    return r;
}

void UpdateWriteInterest(ssize_t result, int error, CSocketEvent* event)
{
    if (!event || !event->GetHandle())
        return;
    EventPollHandle* handle = event->GetHandle();
    // Only a would-block failure adds POLLOUT; a success or any other error removes it. A partial
    // write counts as success: a 64 KiB send that writes 16 KiB clears POLLOUT, and the rest is
    // the caller's to send.
    if (result == -1 && (error == EAGAIN || error == EWOULDBLOCK))
        handle->wantedEvents |= POLLOUT;
    else
        handle->wantedEvents &= ~uint32_t(POLLOUT);
}

// ---------------------------------------------------------------- addresses

in_addr_t ResolveHostAddress(const char* host)
{
    if (!host)
        return INADDR_NONE;
    in_addr address{};
    // Dotted-quad text is taken directly without a lookup. Anything else goes to getaddrinfo,
    // restricted to IPv4 stream results.
    if (inet_pton(AF_INET, host, &address) == 1)
        return address.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return INADDR_NONE;
    in_addr_t result = INADDR_NONE;
    // The first IPv4 entry wins, and the list is freed after a successful lookup whether or not
    // one was found.
    for (addrinfo* a = found; a; a = a->ai_next)
    {
        if (a->ai_family == AF_INET && a->ai_addr)
        {
            result = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(found);
    return result;
}

static sockaddr_in MakeAddress(in_addr_t address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The address is stored as given, already in network order; only the port is converted.
    a.sin_port = htons(port);
    a.sin_addr.s_addr = address;
    return a;
}

// ---------------------------------------------------------------- client

void CClientSockets::Connect(const char* host, uint16_t port)
{
    const in_addr_t address = ResolveHostAddress(host);
    if (address == INADDR_NONE)
    {
        errno = EHOSTUNREACH;
        throw CSocketException();
    }
    sockaddr_in a = MakeAddress(address, port);
    if (connect(m_descriptor, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return;
    // Any failure other than EINTR throws with errno left by connect.
    if (errno != EINTR)
        throw CSocketException();
    // Interrupted: the connection goes on in the background; wait for it.
    pollfd p{m_descriptor, POLLOUT, 0};
    int r;
    do
        r = poll(&p, 1, -1);
    while (r < 0 && errno == EINTR);
    int error = 0;
    socklen_t size = sizeof error;
    // After POLLOUT, the outcome of the interrupted connect is read from SO_ERROR. A nonzero value
    // becomes errno for the exception, e.g. ECONNREFUSED when nothing listens on the port.
    if (r < 0 || getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        throw CSocketException();
    if (error != 0)
    {
        errno = error;
        throw CSocketException();
    }
}

// ---------------------------------------------------------------- server

bool CServerSocket::EnsureEvent()
{
    if (!m_event)
        m_event = new CSocketEvent(this, SocketEventClose | SocketEventAccept);
    return m_event->GetHandle() != nullptr;
}

void CServerSocket::BindAndListen(uint16_t port, const char* address, bool exactPort)
{
    // A null address binds every interface; otherwise inet_addr parses the dotted text.
    const in_addr_t host = address ? inet_addr(address) : htonl(INADDR_ANY);
    for (;;)
    {
        sockaddr_in a = MakeAddress(host, port);
        if (bind(m_descriptor, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            break;
        // With exactPort false, EADDRINUSE or EINVAL moves on to the next port. Asking for 5000
        // with 5000 and 5001 taken binds 5002, which GetLocalPort then reports. At 65535 there is
        // no next port, so the failure is thrown.
        if (!exactPort && (errno == EADDRINUSE || errno == EINVAL) && port < 65535)
        {
            ++port;
            continue;
        }
        throw CSocketException();
    }
    // A backlog large enough that a burst of clients is not made to retry.
    if (listen(m_descriptor, 128) != 0)
        throw CSocketException();
}

uint16_t CServerSocket::GetLocalPort() const
{
    if (m_descriptor == -1)
        return 0;
    sockaddr_in a{};
    socklen_t size = sizeof a;
    // Returns 0 when the socket is closed or its name cannot be read. Otherwise it gives the port
    // actually bound, including one reached by stepping in BindAndListen.
    if (getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&a), &size) != 0)
        return 0;
    return ntohs(a.sin_port);
}

int CServerSocket::Accept()
{
    if (m_descriptor == -1)
        return -1;
    int r;
    // No peer address is requested. The accepted descriptor is close-on-exec and, on Linux, does
    // not inherit O_NONBLOCK from the listener.
    do
        r = accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC);
    while (r < 0 && errno == EINTR);
    return r;
}

// ---------------------------------------------------------------- datagrams

ssize_t CDatagramSocket::SendTo(const char* host, uint16_t port, const void* data, size_t length)
{
    // The host is resolved on every call. An unresolvable host or a closed socket returns -1
    // without setting errno.
    const in_addr_t address = ResolveHostAddress(host);
    if (address == INADDR_NONE || m_descriptor == -1)
        return -1;
    sockaddr_in a = MakeAddress(address, port);
    ssize_t r;
    do
        r = sendto(m_descriptor, data, length, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    while (r < 0 && errno == EINTR);
    const int error = errno;
    UpdateWriteInterest(r, error, m_event);
    errno = error;
    return r;
}

CMulticastSocket::CMulticastSocket(const char* group, uint16_t port, const char* interfaceAddress,
                                   int32_t ttl)
    : CDatagramSocket(AF_INET, SOCK_DGRAM, 0, false)
{
    int one = 1;
    // SO_REUSEADDR must be set before bind so several sockets can bind the same group and port.
    if (setsockopt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        throw CSocketException();
    const in_addr_t groupAddress = ResolveHostAddress(group);
    sockaddr_in a = MakeAddress(groupAddress, port);
    // Binding to the group address rather than INADDR_ANY filters out datagrams sent to other
    // groups on this port.
    if (bind(m_descriptor, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw CSocketException();
    ip_mreq membership{};
    membership.imr_multiaddr.s_addr = groupAddress;
    membership.imr_interface.s_addr = interfaceAddress ? inet_addr(interfaceAddress) : htonl(INADDR_ANY);
    if (setsockopt(m_descriptor, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
        throw CSocketException();
    // With IP_MULTICAST_ALL off, the socket receives only groups it joined itself, not groups
    // joined by other sockets on the host.
    int zero = 0;
    if (setsockopt(m_descriptor, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero) != 0)
        throw CSocketException();
    if (setsockopt(m_descriptor, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0)
        throw CSocketException();
    // Without an interface address, the kernel picks the outgoing interface for sends.
    if (interfaceAddress)
    {
        in_addr local{};
        local.s_addr = inet_addr(interfaceAddress);
        if (setsockopt(m_descriptor, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local) != 0)
            throw CSocketException();
    }
}

bool CMulticastSocket::EnsureReadEvent()
{
    // Only read and close interest; POLLOUT is added only after a send that would block.
    if (!m_event)
        m_event = new CSocketEvent(this, SocketEventClose | SocketEventRead);
    return m_event->GetHandle() != nullptr;
}

// ---------------------------------------------------------------- peer owner

long FindTcpSocketOwner(const std::string& tableText, in_addr_t localAddr, uint16_t localPort,
                        in_addr_t remoteAddr, uint16_t remotePort)
{
    // Lines read "sl: LLLLLLLL:PPPP RRRRRRRR:QQQQ st tx:rx tr:when retr uid ...",
    // addresses as the kernel prints the raw 32-bit value.
    char ends[32];
    snprintf(ends, sizeof ends, " %08X:%04X %08X:%04X ", unsigned(localAddr), unsigned(localPort),
             unsigned(remoteAddr), unsigned(remotePort));
    const size_t at = tableText.find(ends);
    if (at == std::string::npos)
        return -1;
    const size_t lineEnd = tableText.find('\n', at);
    // Only the rest of the matched line is parsed, so fields of the next entry are never read.
    std::istringstream fields(tableText.substr(
        at + strlen(ends), lineEnd == std::string::npos ? std::string::npos : lineEnd - at - strlen(ends)));
    std::string state, queues, timer, retransmits;
    long uid = -1;
    // A line too short to reach the uid column gives -2.
    if (!(fields >> state >> queues >> timer >> retransmits >> uid))
        return -2;
    // Only a live connection names its real owner: closing sockets turned
    // into time-wait records are listed as root's.
    return state == "01" ? uid : -2;
}

namespace
{
// Asks the kernel's socket diagnostics for the one TCP socket whose local end
// is local:localPort and whose remote end is remote:remotePort. Same answers
// as FindTcpSocketOwner; -3 when the interface is unavailable.
long SocketDiagOwner(in_addr_t local, uint16_t localPort, in_addr_t remote, uint16_t remotePort)
{
    // Every failure before a usable reply returns -3, so LookUpPeerSocketOwner falls back to the
    // table text.
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -3;
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    // All states are requested, so a match that is not established is found and reported as -2
    // rather than looking absent.
    query.request.idiag_states = ~0u;
    query.request.id.idiag_sport = htons(localPort);
    query.request.id.idiag_dport = htons(remotePort);
    query.request.id.idiag_src[0] = local;
    query.request.id.idiag_dst[0] = remote;
    // With no cookie, the kernel matches on the address and port tuple alone; addresses stay in
    // network order while ports were converted above.
    query.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    long result = -3;
    if (sendto(fd, &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        ssize_t(sizeof query))
    {
        alignas(nlmsghdr) char reply[8192];
        ssize_t n;
        do
            n = recv(fd, reply, sizeof reply, 0);
        while (n < 0 && errno == EINTR);
        const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(reply);
        // Only the first message of the reply is examined; an unexpected type or a short message
        // leaves -3.
        if (n > 0 && NLMSG_OK(header, size_t(n)))
        {
            if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
                header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
            {
                const inet_diag_msg* message = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
                // Only a live connection names its real owner.
                result = message->idiag_state == TCP_ESTABLISHED ? long(message->idiag_uid) : -2;
            }
            else if (header->nlmsg_type == NLMSG_ERROR && header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)))
            {
                const nlmsgerr* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                // ENOENT means no socket has this tuple yet, which IsPeerTrusted retries. Other
                // netlink errors fall back to the table.
                result = error->error == -ENOENT ? -1 : -3;
            }
        }
    }
    close(fd);
    return result;
}
} // namespace

long LookUpPeerSocketOwner(int descriptor, const std::string* tableText)
{
    sockaddr_in self{}, peer{};
    socklen_t size = sizeof self;
    // A non-IPv4 socket, or one whose names cannot be read, gives -2, which IsPeerTrusted does not
    // retry.
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&self), &size) != 0 || self.sin_family != AF_INET)
        return -2;
    size = sizeof peer;
    if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET)
        return -2;
    // The peer's socket: its local end is our peer address, its remote end us.
    if (!tableText)
    {
        // Supplied table text skips netlink entirely, so a given text is the only source
        // consulted.
        const long owner = SocketDiagOwner(peer.sin_addr.s_addr, ntohs(peer.sin_port), self.sin_addr.s_addr,
                                           ntohs(self.sin_port));
        if (owner != -3)
            return owner;
    }
    // If /proc/net/tcp cannot be read, the text is empty and the result is -1.
    std::string text;
    if (tableText)
        text = *tableText;
    else
    {
        std::ifstream in("/proc/net/tcp");
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    return FindTcpSocketOwner(text, peer.sin_addr.s_addr, ntohs(peer.sin_port), self.sin_addr.s_addr,
                              ntohs(self.sin_port));
}

bool IsPeerTrusted(int descriptor)
{
    const long me = long(geteuid());
    // Up to 50 lookups 2 ms apart, about 100 ms in all, cover a connection accepted before the
    // kernel lists the peer's socket.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        const long owner = LookUpPeerSocketOwner(descriptor);
        // A listed uid passes when it equals this process's effective uid or 0. A -2 ends the wait
        // with false, and only -1 is retried.
        if (owner >= 0)
            return owner == me || owner == 0;
        if (owner != -1)
            return false;
        usleep(2000); // a fresh connection may not be listed yet
    }
    return false;
}

} // namespace ipc
