// Servers and the listening thread: accepts connections for the servers of
// one connection manager, performs the server side of the set-up (16-byte id
// out, registration frame in) without blocking, and binds the object that the
// server creates for each client. Also hosts the discovery publisher.
#pragma once

#include "ipc/IPCConnection.h"
#include "ipc/IPCSocket.h"
#include "ipc/IPCSupport.h"

#include <cstring>
#include <memory>
#include <vector>

namespace ipc
{

constexpr int MaxServerRecords = 50;
// Connections that may be in their set-up at the same time per manager; a
// further one closes the oldest set-up.
constexpr int MaxPendingHandshakes = 64;

class CServerBase
{
public:
    // Copies the 16-byte id, or keeps none.
    explicit CServerBase(const unsigned char* serverId);
    virtual ~CServerBase();
    CServerBase(const CServerBase&) = delete;
    CServerBase& operator=(const CServerBase&) = delete;

    virtual const unsigned char* GetServerId() { return m_serverId.get(); }
    // Fills `out` with the object that serves a new client, or leaves it
    // empty to refuse the client. Runs on the listening thread.
    virtual void CreateConnectedObject(int32_t clientId, CObjectPtr<ConnectedObjectIntf>& out) = 0;

private:
    std::unique_ptr<unsigned char[]> m_serverId;
};

class CServerRecord
{
public:
    // Takes a copy of the server's id on the registering thread, so the
    // listening thread never calls into a server that is still being built.
    CServerRecord(CServerBase* server, CServerSocket* socket, bool announce)
        : m_server(server), m_socket(socket), m_announce(announce)
    {
        const unsigned char* id = server ? server->GetServerId() : nullptr;
        m_hasId = id != nullptr;
        if (id)
            memcpy(m_id, id, ServerIdSize);
    }
    virtual ~CServerRecord() = default;
    CServerRecord(const CServerRecord&) = default;
    CServerRecord& operator=(const CServerRecord&) = default;

    CServerBase* GetServer() const { return m_server; }
    CServerSocket* GetSocket() const { return m_socket; }
    bool GetAnnounce() const { return m_announce; }
    // The server's id as it was when registered, or null.
    const unsigned char* GetServerId() const { return m_hasId ? m_id : nullptr; }

private:
    CServerBase* m_server;
    CServerSocket* m_socket;
    bool m_announce;
    bool m_hasId = false;
    unsigned char m_id[ServerIdSize] = {};
};

class CServerPublisherCallbackIntf
{
public:
    virtual uint16_t GetServerPort(const unsigned char* serverId) = 0;

protected:
    ~CServerPublisherCallbackIntf() = default;
};

// What the listening thread needs of the discovery publisher.
class CServerPublisherIntf
{
public:
    virtual ~CServerPublisherIntf() = default;
    virtual void Publish(const unsigned char* serverId, uint16_t port) = 0;
    virtual void ProcessQuery() = 0;
    virtual CSocketEvent* GetPublisherEvent() = 0;
};

// Creates the publisher of a listening thread (throws CExceptionBase on
// failure). Installed by the discovery module; without one no publisher runs.
using ServerPublisherFactory = CServerPublisherIntf* (*)(CServerPublisherCallbackIntf* callback,
                                                         const char* interfaceAddress);
void SetServerPublisherFactory(ServerPublisherFactory factory);

class CServerListeningThread : public CThreadBase, public CServerPublisherCallbackIntf
{
public:
    explicit CServerListeningThread(CConnectionManager* manager);
    ~CServerListeningThread() override;

    void Run() override;
    uint16_t GetServerPort(const unsigned char* serverId) override;

    void AddServer(CServerBase* server, bool announce, uint16_t port, const char* address, bool exactPort,
                   bool noDelay);
    void RemoveServer(CServerBase* server);

    int GetPendingHandshakeCount() const { return m_pendingCount.load(); }

private:
    struct Pending;

    void StartPublisher();
    void StopPublisher();
    void RestartPublisher();
    static void DeleteRecordSockets(std::vector<CServerRecord>& records);
    void OnNewConnection(const CServerRecord& record, int descriptor);
    // Advances one set-up; false when it is finished (bound or dropped).
    bool StepHandshake(Pending& pending, uint16_t events);
    void CompleteHandshake(Pending& pending);
    bool IsRegistered(CServerBase* server);

    CServerPublisherIntf* m_publisher = nullptr;
    CConnectionManager* m_manager;
    CWaitEvent m_wakeEvent;
    CSCriticalSection m_recordsLock;
    std::vector<CServerRecord> m_records;
    std::vector<CServerRecord> m_removed;
    std::vector<std::unique_ptr<Pending>> m_pending; // listening thread only
    std::atomic<int> m_pendingCount{0};
};

} // namespace ipc
