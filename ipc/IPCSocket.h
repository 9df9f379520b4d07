// Socket classes over the POSIX calls, IPv4 only. Every descriptor is
// close-on-exec; sends never raise SIGPIPE; calls interrupted by a signal
// are resumed.
#pragma once

#include "ipc/IPCSupport.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <sys/types.h>

namespace ipc
{

enum SocketEventFlags : uint8_t
{
    SocketEventClose = 0x01,
    SocketEventRead = 0x02,
    SocketEventWrite = 0x04,
    SocketEventAccept = 0x08,
    SocketEventError = 0x10,
};

class CSocketBase;

// Poll record of one socket. Creating it makes the descriptor non-blocking.
class CSocketEvent : public CSEventBase
{
public:
    CSocketEvent(CSocketBase* socket, uint8_t wanted);
    ~CSocketEvent() override;

    void SetWantedEvents(uint8_t flags);
    // Reads and clears the reported events. POLLERR and POLLNVAL give
    // SocketEventError alone.
    uint8_t TakeEvents();
    int GetDescriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

class CSocketBase
{
public:
    CSocketBase(int domain, int type, int protocol, bool noDelay);
    explicit CSocketBase(int descriptor);
    virtual ~CSocketBase();
    CSocketBase(const CSocketBase&) = delete;
    CSocketBase& operator=(const CSocketBase&) = delete;

    virtual int Close();
    virtual bool EnsureEvent();
    virtual ssize_t Receive(void* buffer, size_t length);
    virtual ssize_t Send(const void* buffer, size_t length);
    // Gathered send (with MSG_NOSIGNAL); the write interest is updated as
    // for Send.
    ssize_t SendVector(const struct iovec* parts, int count);

    int GetDescriptor() const { return m_descriptor; }
    CSocketEvent* GetSocketEvent() const { return m_event; }

protected:
    int m_descriptor = -1;
    CSocketEvent* m_event = nullptr;
};

// Sets POLLOUT in the event's wanted events exactly when the send would have
// blocked.
void UpdateWriteInterest(ssize_t result, int error, CSocketEvent* event);

// IPv4 address in network order, INADDR_NONE when it cannot be resolved.
in_addr_t ResolveHostAddress(const char* host);

class CClientSockets : public CSocketBase
{
public:
    using CSocketBase::CSocketBase;
    // Throws CSocketException, also for a host that cannot be resolved.
    void Connect(const char* host, uint16_t port);
};

class CServerSocket : public CSocketBase
{
public:
    using CSocketBase::CSocketBase;
    bool EnsureEvent() override;
    // Binds (stepping to the next port on "address in use" unless the port
    // must be exact) and listens. Throws CSocketException.
    void BindAndListen(uint16_t port, const char* address, bool exactPort);
    uint16_t GetLocalPort() const;
    // Accepted descriptor (close-on-exec), or -1.
    int Accept();
};

class CDatagramSocket : public CSocketBase
{
public:
    using CSocketBase::CSocketBase;
    ssize_t SendTo(const char* host, uint16_t port, const void* data, size_t length);
};

// UDP socket bound to the group address and joined to the group; it does
// not receive the datagrams of other groups on the same port.
class CMulticastSocket : public CDatagramSocket
{
public:
    CMulticastSocket(const char* group, uint16_t port, const char* interfaceAddress, int32_t ttl);
    bool EnsureReadEvent();
};

// Owner check for loopback peers: looks the TCP socket at the other end of
// `descriptor` up in the kernel's socket table (entry whose local end is our
// peer and whose remote end is us) and reports its owner's uid; -1 when not
// listed (yet), -2 when it is not a live connection or the ends are unknown.
// `tableText` replaces /proc/net/tcp (tests).
long LookUpPeerSocketOwner(int descriptor, const std::string* tableText = nullptr);
// True when the peer's socket belongs to this process's user or to root.
// Waits briefly (bounded) for the table entry of a fresh connection.
bool IsPeerTrusted(int descriptor);
// Owner of the established table entry local:localPort -> remote:remotePort
// (addresses in network order) in the given table text; -1 when absent, -2
// when listed in another state.
long FindTcpSocketOwner(const std::string& tableText, in_addr_t localAddr, uint16_t localPort,
                        in_addr_t remoteAddr, uint16_t remotePort);

} // namespace ipc
