// Connected objects (the endpoints of connections) and the connection
// manager that ties them to the dispatch, I/O and listening threads.
#pragma once

#include "ipc/IPCIncomingQueue.h"
#include "ipc/IPCInterfaces.h"
#include "ipc/IPCMessagingSocket.h"
#include "ipc/IPCSocketIOThread.h"

#include <atomic>
#include <vector>

namespace ipc
{

class CServerBase;
class CServerListeningThread;

constexpr int32_t HandshakeTimeoutMs = 10000;

class CConnectedObjectBase : public ConnectedObjectIntf
{
public:
    CConnectedObjectBase() = default;
    ~CConnectedObjectBase() override;

    void Attach(COutgoingMessageQueueIntf* outgoing, CIncomingMessageQueueIntf* incoming,
                MessagingSocketIntf* socket) override;
    bool IsConnected() override;
    void GetSocket(CObjectPtr<MessagingSocketIntf>& out) override;
    void SendMessage(MessageIntf* message) override;
    // Blocking requests of one object are serialised by a lock of their own;
    // the object's lock is not held while waiting. The wait ends at once when
    // the object is unbound. Called on the dispatch thread it fails at once
    // (out empty): the response could never be dispatched.
    void SendAndWait(CBlockingRequestMessageBase* request, CObjectPtr<MessageBufferIntf>& out,
                     int32_t timeoutMs) override;

protected:
    CSCriticalSection m_lock;

private:
    CObjectPtr<MessagingSocketIntf> m_socket;
    COutgoingMessageQueueIntf* m_outgoing = nullptr;
    CIncomingMessageQueueIntf* m_incoming = nullptr;
    CSCriticalSection m_requestLock;
    CBlockingRequestMessageBase* m_pendingRequest = nullptr; // under m_lock
};

// The client side of the handshake: reads the server's 16-byte id within the
// time-out and compares it with the expected one (skipped when that is null),
// then checks that the server socket belongs to this user. Each refusal is
// traced under the caller's name; false means the connection must be dropped.
bool VerifyServerHandshake(MessagingSocketIntf* socket, const unsigned char* expectedServerId,
                           int32_t timeoutMs, const char* caller);

class CConnectionManager
{
public:
    CConnectionManager();
    virtual ~CConnectionManager();
    CConnectionManager(const CConnectionManager&) = delete;
    CConnectionManager& operator=(const CConnectionManager&) = delete;

    // Connects, checks the server's 16-byte id (when one is expected) and the
    // owner of the server's socket, then binds. False on any failure (traced).
    bool ConnectClientObject(ConnectedObjectIntf* object, const char* host, uint16_t port,
                             const unsigned char* expectedServerId, bool noDelay);
    bool AddClientSocket(ConnectedObjectIntf* object, MessagingSocketIntf* socket);
    void DisconnectClientObject(ConnectedObjectIntf* object);

    // Servers (listening only on the loopback interface).
    void AddServer(CServerBase* server, bool announce, uint16_t port, const char* address, bool exactPort,
                   bool noDelay);
    void RemoveServer(CServerBase* server);
    uint16_t GetServerPort(const unsigned char* serverId);

    // Time-out of each handshake (client and server side); tests shorten it.
    void SetHandshakeTimeout(int32_t ms) { m_handshakeTimeoutMs.store(ms); }
    int32_t GetHandshakeTimeout() const { return m_handshakeTimeoutMs.load(); }

    // Introspection for tests and diagnostics.
    int GetIOThreadCount();
    int GetBoundObjectCount();
    int64_t GetIOThreadWakeCount();

private:
    struct Binding
    {
        CObjectPtr<MessagingSocketIntf> socket;
        CObjectPtr<ConnectedObjectIntf> object;
        CSocketIOThread* thread;
        bool disconnecting;
    };
    void DeleteIdleThreads(); // under m_lock

    CIncomingMessageQueue* m_queue = nullptr;
    CSCriticalSection m_lock;
    std::vector<CSocketIOThread*> m_threads;
    std::vector<Binding> m_bindings;
    CServerListeningThread* m_listener = nullptr;
    std::atomic<int32_t> m_handshakeTimeoutMs{HandshakeTimeoutMs};
};

} // namespace ipc
