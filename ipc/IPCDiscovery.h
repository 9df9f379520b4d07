// Server discovery over a UDP multicast group of the loopback interface: a
// client asks for a server's 16-byte id and the process that hosts it answers
// with the server's TCP port.
//
// Query (20 bytes): i32 code 100, the 16-byte id. Reply or announcement
// (22 bytes): i32 code 101, the 16-byte id, u16 port. Big-endian. Receivers
// act only on datagrams of exactly the expected size and code that come from
// 127.0.0.1; everything else is ignored.
#pragma once

#include "ipc/IPCServer.h"
#include "ipc/IPCSocket.h"
#include "ipc/IPCSupport.h"

#include <atomic>
#include <cstdint>

namespace ipc
{

constexpr char DiscoveryGroup[] = "225.1.2.34";
constexpr uint16_t DiscoveryPort = 35000;
constexpr char DiscoveryInterface[] = "127.0.0.1";
constexpr int32_t DiscoveryTimeToLive = 0;
constexpr int32_t DiscoveryQueryCode = 100;
constexpr int32_t DiscoveryReplyCode = 101;
constexpr int DiscoveryQuerySize = 20;
constexpr int DiscoveryReplySize = 22;
constexpr int DiscoveryBufferSize = 1024;
constexpr int DiscoverySendAttempts = 3;

// Installs the publisher of this module in every listening thread started
// afterwards (also done when the module is linked in); idempotent.
void EnableServerDiscovery();

// The answering end, owned by a listening thread. Throws CSocketException
// when the multicast socket cannot be set up.
class CServerPublisherSocket : public CMulticastSocket, public CServerPublisherIntf
{
public:
    CServerPublisherSocket(CServerPublisherCallbackIntf* callback, const char* interfaceAddress);
    ~CServerPublisherSocket() override;

    // Sends the reply (id, port) to the group, three times; stops at the
    // first send that does not go out whole.
    void Publish(const unsigned char* serverId, uint16_t port) override;
    // Reads one datagram and answers it when it is a query for an id the
    // callback hosts. Throws CSocketException on a receive error other
    // than EAGAIN.
    void ProcessQuery() override;
    CSocketEvent* GetPublisherEvent() override { return GetSocketEvent(); }

private:
    CServerPublisherCallbackIntf* m_callback;
    CSCriticalSection m_publishLock;
};

class CServerFinderCallbackIntf
{
public:
    // port 0: the search ended without an answer.
    virtual void OnServerFound(uint16_t port) = 0;
    virtual ~CServerFinderCallbackIntf() = default;
};

// The searching end: a thread that waits for the reply naming its id and
// reports the port once to the callback (0 when stopped without one). The
// callback must outlive the finder.
class CServerFinder : public CThreadBase
{
public:
    // Throws CSocketException when the multicast socket cannot be set up.
    CServerFinder(const char* host, const unsigned char* serverId, CServerFinderCallbackIntf* callback);
    ~CServerFinder() override;

    // Sends the query for the finder's id (any thread, also while Run waits).
    void SendQuery();
    void Run() override;

    const char* GetHost() const { return m_host.c_str(); }

private:
    CMulticastSocket* m_socket = nullptr;
    std::string m_host;
    unsigned char m_serverId[ServerIdSize];
    CSCriticalSection m_queryLock;
    unsigned char m_query[DiscoveryQuerySize];
    bool m_queryBuilt = false;
    CServerFinderCallbackIntf* m_callback;
};

// Callback of FindServerPort: stores the port and sets the found event.
class CFindServerPortCallbackHandler : public CServerFinderCallbackIntf
{
public:
    explicit CFindServerPortCallbackHandler(CWaitEvent* found) : m_found(found) {}
    void OnServerFound(uint16_t port) override
    {
        m_port.store(port);
        m_found->Set();
    }
    uint16_t GetPort() const { return m_port.load(); }

private:
    CWaitEvent* m_found;
    std::atomic<uint16_t> m_port{0};
};

// Blocking search: up to three queries, each followed by a wait of a third of
// the time-out; the port, or 0 when nobody answered. Never throws a library
// exception (failures are traced).
uint16_t FindServerPort(const char* host, const unsigned char* serverId, uint32_t timeoutMs);

} // namespace ipc
