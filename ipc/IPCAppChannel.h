// The application channel: window-style messages (a message number and a few
// 32-bit parameters) between the suite's programs, addressed by application
// number. A receiving program runs a channel server; a sender reads the
// server's port from the port cache, connects, checks the 16-byte handshake
// value and hands the message over, without waiting (post) or waiting for an
// acknowledgement (send). Each post or send uses a connection of its own,
// closed once the frame is written (post) or the acknowledgement came (send).
#pragma once

#include "ipc/IPCAppNumbers.h"
#include "ipc/IPCConnection.h"
#include "ipc/IPCServer.h"
#include "ipc/IPCTypedMessages.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace ipc
{

constexpr int32_t IPCMessageId = 1024;
constexpr int32_t IPCACKRequestMessageId = 1025;
constexpr int32_t IPCACKResponseMessageId = 1026;
constexpr uint32_t IPCACKResult = 3537;
constexpr int32_t IPCSendTimeoutMs = 5000;
constexpr char IPCChannelHost[] = "127.0.0.1";
constexpr int32_t IPCChannelClientId = 1;

// The channel's connection manager, made on first use and kept until exit.
CConnectionManager& IPCChannelManager();

// Message number, count and parameters as they travel: u32 number, i32
// count, count i32 parameters. A count below 1 carries no parameters (and is
// sent as 0, so the announced size and the bytes agree).
class CIPCParameters
{
public:
    CIPCParameters(uint32_t number, const uint32_t* params, int32_t count);
    uint32_t GetSize() const { return uint32_t(4 + 4 * (1 + m_params.size())); }
    void Write(CWriteCursor& c) const;
    // Fails for a count the body cannot hold.
    bool Read(CReadCursor& c);

    uint32_t GetMessageNumber() const { return m_number; }
    // The count as received (may be negative); the parameters, or null.
    int32_t GetCount() const { return m_count; }
    const uint32_t* GetParams() const { return m_params.empty() ? nullptr : m_params.data(); }

private:
    uint32_t m_number;
    int32_t m_count;
    std::vector<uint32_t> m_params;
};

template <class Base> class CIPCParametersMessage : public Base
{
public:
    template <class... A>
    CIPCParametersMessage(uint32_t number, const uint32_t* params, int32_t count, A... header)
        : Base(header...), m_values(number, params, count)
    {
    }
    uint32_t GetMessageNumber() const { return m_values.GetMessageNumber(); }
    int32_t GetCount() const { return m_values.GetCount(); }
    const uint32_t* GetParams() const { return m_values.GetParams(); }
    uint32_t GetPayloadSize() override { return m_values.GetSize(); }
    void WritePayload(CWriteCursor& c) override { m_values.Write(c); }
    bool ReadPayload(CReadCursor& c) override { return m_values.Read(c); }

private:
    CIPCParameters m_values;
};

class CIPCMessage : public CIPCParametersMessage<CAsyncMessageBase>
{
public:
    CIPCMessage(int32_t id, uint32_t number, const uint32_t* params, int32_t count)
        : CIPCParametersMessage(number, params, count, id)
    {
    }
    static void Create(CObjectPtr<CIPCMessage>& out, int32_t id, uint32_t number, const uint32_t* params,
                       int32_t count)
    {
        CreateMessage(out, id, number, params, count);
    }
};

class CIPCACKRequestMessage : public CIPCParametersMessage<CBlockingRequestMessageBase>
{
public:
    CIPCACKRequestMessage(int32_t id, int32_t expectedResponseId, uint32_t number, const uint32_t* params,
                          int32_t count)
        : CIPCParametersMessage(number, params, count, id, expectedResponseId)
    {
    }
    static void Create(CObjectPtr<CIPCACKRequestMessage>& out, int32_t id, int32_t expectedResponseId,
                       uint32_t number, const uint32_t* params, int32_t count)
    {
        CreateMessage(out, id, expectedResponseId, number, params, count);
    }
};

class CIPCACKResponseMessage : public CBlockingResponseMessageBase
{
public:
    CIPCACKResponseMessage(int32_t id, uint32_t requestNumber, uint32_t result)
        : CBlockingResponseMessageBase(id, requestNumber), m_result(result)
    {
    }
    static void Create(CObjectPtr<CIPCACKResponseMessage>& out, int32_t id, uint32_t requestNumber,
                       uint32_t result)
    {
        CreateMessage(out, id, requestNumber, result);
    }
    uint32_t GetResult() const { return m_result; }
    uint32_t GetPayloadSize() override { return 4; }
    void WritePayload(CWriteCursor& c) override { WriteUnsignedInt(c, m_result); }
    bool ReadPayload(CReadCursor& c) override
    {
        m_result = ReadUnsignedInt(c);
        return true;
    }

private:
    uint32_t m_result;
};

// The receiving side's sink. Called on the channel's dispatch thread, never
// on a GUI thread.
class IIPCEventInterface
{
public:
    virtual ~IIPCEventInterface() = default;
    virtual void OnMessage(uint32_t /*number*/) {}
    virtual void OnMessage(uint32_t /*number*/, const uint32_t* /*params*/, int32_t /*count*/) {}
};

// The sending end of one connection: registers (client id 1) when bound and
// ignores whatever reaches it.
class CIPC_Client : public CConnectedObjectBase
{
public:
    static void Create(CObjectPtr<CIPC_Client>& out) { CreateMessage(out); }
    void OnIncomingData(MessageBufferIntf*) override {}
    void OnConnected() override;
};

// The receiving end of one accepted connection: delivers messages to the sink
// and acknowledges requests after the sink returned.
class CIPC_ClientStub : public CConnectedObjectBase
{
public:
    explicit CIPC_ClientStub(IIPCEventInterface* sink) : m_sink(sink) {}
    static void Create(CObjectPtr<CIPC_ClientStub>& out, IIPCEventInterface* sink)
    {
        CreateMessage(out, sink);
    }
    void OnIncomingData(MessageBufferIntf* body) override;
    void OnConnected() override { m_wasConnected.store(true); }

    // Stops delivery: waits for a delivery in progress (unless called from
    // it), then no message reaches the sink any more.
    void DetachSink();
    // Bound once and unbound since.
    bool IsFinished() { return m_wasConnected.load() && !IsConnected(); }

private:
    void Deliver(uint32_t number, const uint32_t* params, int32_t count, bool oneArgument);

    CSCriticalSection m_sinkLock;
    IIPCEventInterface* m_sink;
    std::atomic<bool> m_wasConnected{false};
};

// The stubs a channel server made; stopped before the server's sink goes.
class CIPCStubList
{
public:
    // A new stub for the sink (finished stubs are dropped from the list).
    CIPC_ClientStub* Add(IIPCEventInterface* sink, CObjectPtr<ConnectedObjectIntf>& out);
    // Detaches every stub from its sink and closes its connection.
    void CloseAll();

private:
    std::mutex m_lock;
    std::vector<CObjectPtr<CIPC_ClientStub>> m_stubs;
};

// A channel server delivering to a separate sink. Registers with the
// channel's manager (announced, system-chosen port, loopback, no-delay); its
// port is neither searched nor cached here. Destroying it unregisters it and
// closes its connections before it returns.
class CIPC_Server : public CServerBase
{
public:
    CIPC_Server(const unsigned char* serverId, IIPCEventInterface* sink);
    ~CIPC_Server() override;
    void CreateConnectedObject(int32_t clientId, CObjectPtr<ConnectedObjectIntf>& out) override;

private:
    IIPCEventInterface* m_sink;
    CIPCStubList m_stubs;
};

// Owns a CIPC_Server and writes its bound port to the port cache.
class CIPC_ServerHost
{
public:
    CIPC_ServerHost(uint32_t applicationNumber, IIPCEventInterface* sink);
    CIPC_ServerHost(const unsigned char* serverId, IIPCEventInterface* sink);
    ~CIPC_ServerHost();
    CIPC_ServerHost(const CIPC_ServerHost&) = delete;
    CIPC_ServerHost& operator=(const CIPC_ServerHost&) = delete;

    const unsigned char* GetServerId() const { return m_serverId; }
    uint16_t GetPort() const { return m_port; }

private:
    void Start();

    unsigned char m_serverId[IPCServerIdSize];
    IIPCEventInterface* m_sink;
    CIPC_Server* m_server = nullptr;
    uint16_t m_port = 0;
};

// A channel server that is its own sink. A derived class calls StopServer in
// its own destructor, so that no message reaches it while it is destroyed.
class IIPCServerInterface : public IIPCEventInterface, public CServerBase
{
public:
    explicit IIPCServerInterface(uint32_t applicationNumber);
    ~IIPCServerInterface() override;
    void CreateConnectedObject(int32_t clientId, CObjectPtr<ConnectedObjectIntf>& out) override;

    // Unregisters the server and closes its connections (idempotent).
    void StopServer();
    uint16_t GetPort() const { return m_port; }
    CIPC_ClientStub* GetLastStub() const { return m_lastStub.load(); }

private:
    CIPCStubList m_stubs;
    std::atomic<CIPC_ClientStub*> m_lastStub{nullptr};
    std::atomic<bool> m_registered{false};
    uint16_t m_port = 0;
};

// Sending. Parameters may be null when the count is 0.
bool ConnectToIPCServer(const unsigned char* serverId, CObjectPtr<CIPC_Client>& out);
bool PostIPCMessage(uint32_t applicationNumber, uint32_t number, const uint32_t* params, int32_t count);
bool PostIPCMessage(const unsigned char* serverId, uint32_t number, const uint32_t* params, int32_t count);
bool SendIPCMessage(uint32_t applicationNumber, uint32_t number, const uint32_t* params, int32_t count);
bool SendIPCMessage(uint32_t applicationNumber, uint32_t number, int32_t timeoutMs, const uint32_t* params,
                    int32_t count);
bool SendIPCMessage(const unsigned char* serverId, uint32_t number, const uint32_t* params, int32_t count,
                    int32_t timeoutMs);

} // namespace ipc
