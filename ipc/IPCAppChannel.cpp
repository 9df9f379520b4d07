/*
 * Carries window-style messages between programs over loopback TCP. Channel servers register with
 * one shared connection manager, and their bound port is written to the port cache. Senders read
 * that port: a post opens its own socket, checks the handshake, writes a registration frame and
 * the message frame, and closes its writing side; a send connects through the manager and waits
 * for a response whose result must equal IPCACKResult. On the receiving side, each accepted
 * connection gets a stub that peeks the message id, hands the number and parameters to the sink
 * under a lock, and acknowledges requests after the sink returns. A failed post or connect clears
 * the cached port, so later senders fail at once until the port is written again.
 */
#include "ipc/IPCAppChannel.h"

#include "ipc/IPCDiscovery.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace ipc
{

// The static local is initialised once, and discovery is enabled before the manager exists. The
// manager is never deleted, so the returned reference stays valid for the rest of the process.
CConnectionManager& IPCChannelManager()
{
    // Made on first use; channel servers are announced for finders.
    static CConnectionManager* manager = []
    {
        EnableServerDiscovery();
        return new CConnectionManager;
    }();
    return *manager;
}

// ---------------------------------------------------------------- messages

CIPCParameters::CIPCParameters(uint32_t number, const uint32_t* params, int32_t count)
    : m_number(number), m_count(0)
{
    // A count below 1 or null params stores no parameters and a count of 0; for example, count -3
    // gives m_count 0 and an empty vector.
    if (count >= 1 && params)
    {
        m_params.assign(params, params + count);
        m_count = count;
    }
}

void CIPCParameters::Write(CWriteCursor& c) const
{
    WriteUnsignedInt(c, m_number);
    // The vector's size is written, not m_count, so the announced count always matches the
    // parameters that follow.
    WriteInt(c, int32_t(m_params.size()));
    for (uint32_t v : m_params)
        WriteInt(c, int32_t(v));
}

bool CIPCParameters::Read(CReadCursor& c)
{
    m_params.clear();
    m_number = ReadUnsignedInt(c);
    m_count = ReadInt(c);
    if (c.Failed())
        return false;
    // A zero or negative count is accepted with no parameters, and the received value is kept in
    // m_count.
    if (m_count < 1)
        return true;
    // This checks the size before resizing, so a huge count cannot allocate: a count of 1000000
    // needs 4000000 bytes and fails if fewer remain. The uint64_t keeps count*4 from overflowing.
    if (uint64_t(m_count) * 4 > c.Remaining())
        return false;
    m_params.resize(size_t(m_count));
    for (uint32_t& v : m_params)
        v = uint32_t(ReadInt(c));
    return true;
}

// ---------------------------------------------------------------- client and stub

void CIPC_Client::OnConnected()
{
    // Each client registers with the channel's client id as soon as its connection is bound.
    CObjectPtr<CRegistrationMessage> registration;
    CRegistrationMessage::Create(registration, IPCChannelClientId);
    SendMessage(registration);
}

void CIPC_ClientStub::DetachSink()
{
    // Taking m_sinkLock waits for a Deliver in progress; once m_sink is null, Deliver returns
    // without calling anything.
    CCriticalSectionProtectScope scope(&m_sinkLock);
    m_sink = nullptr;
}

void CIPC_ClientStub::Deliver(uint32_t number, const uint32_t* params, int32_t count, bool oneArgument)
{
    CCriticalSectionProtectScope scope(&m_sinkLock);
    if (!m_sink)
        return;
    // oneArgument picks the sink overload that takes only the message number.
    if (oneArgument)
        m_sink->OnMessage(number);
    else
        m_sink->OnMessage(number, params, count);
}

void CIPC_ClientStub::OnIncomingData(MessageBufferIntf* body)
{
    // The id is peeked first so the body is decoded as the matching message type; any other id is
    // ignored.
    const int32_t id = CMessageCommonBase::PeekMessageId(body);
    if (id == IPCMessageId)
    {
        CObjectPtr<CIPCMessage> message;
        // The values given here are placeholders that Deserialize overwrites; a body that fails to
        // decode is dropped.
        CIPCMessage::Create(message, IPCMessageId, 0, nullptr, 0);
        if (message->Deserialize(body))
            Deliver(message->GetMessageNumber(), message->GetParams(), message->GetCount(),
                    message->GetCount() < 1);
    }
    else if (id == IPCACKRequestMessageId)
    {
        CObjectPtr<CIPCACKRequestMessage> request;
        CIPCACKRequestMessage::Create(request, IPCACKRequestMessageId, IPCACKResponseMessageId, 0, nullptr,
                                      0);
        // A request that does not decode gets no response, so the sender's wait ends without a
        // body.
        if (!request->Deserialize(body))
            return;
        Deliver(request->GetMessageNumber(), request->GetParams(), request->GetCount(),
                request->GetCount() == 0);
        CObjectPtr<CIPCACKResponseMessage> response;
        // The response carries the request's number, which is how the sender's wait pairs it with
        // its request; it is sent only after the sink has returned.
        CIPCACKResponseMessage::Create(response, IPCACKResponseMessageId, request->GetRequestNumber(),
                                       IPCACKResult);
        SendMessage(response);
    }
}

// The stub is made outside the lock. The list is then rebuilt, keeping only the stubs that are not
// finished plus the new one, so closed connections do not pile up.
CIPC_ClientStub* CIPCStubList::Add(IIPCEventInterface* sink, CObjectPtr<ConnectedObjectIntf>& out)
{
    CObjectPtr<CIPC_ClientStub> stub;
    CIPC_ClientStub::Create(stub, sink);
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<CObjectPtr<CIPC_ClientStub>> live;
    live.reserve(m_stubs.size() + 1);
    for (auto& s : m_stubs)
        if (!s->IsFinished())
            live.push_back(s);
    live.push_back(stub);
    m_stubs.swap(live);
    // The manager gets the stub through out, and the list keeps its own reference, so the returned
    // raw pointer stays valid while the stub is listed.
    out = stub.get();
    return stub.get();
}

void CIPCStubList::CloseAll()
{
    // The list is swapped out under the lock, and detaching and disconnecting run without it, so
    // an Add from another thread is not blocked by them.
    std::vector<CObjectPtr<CIPC_ClientStub>> stubs;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        stubs.swap(m_stubs);
    }
    // Every sink is detached before any connection is closed, so no stub can deliver once CloseAll
    // starts disconnecting.
    for (auto& stub : stubs)
        stub->DetachSink();
    for (auto& stub : stubs)
        IPCChannelManager().DisconnectClientObject(stub);
}

// ---------------------------------------------------------------- servers

namespace
{
void RegisterChannelServer(CServerBase* server)
{
    // The arguments are: announced for discovery, port 0 so the system chooses one, the loopback
    // host, and the final two flags.
    IPCChannelManager().AddServer(server, true, 0, IPCChannelHost, true, true);
}

// The bound port goes to the port cache directly (the server is ours: no
// need to discover it).
uint16_t CacheServerPort(const unsigned char* serverId)
{
    // The port is read back from the manager after registration, since it is chosen only when the
    // server binds.
    const uint16_t port = IPCChannelManager().GetServerPort(serverId);
    WriteIPCServerPort(serverId, port);
    return port;
}
} // namespace

CIPC_Server::CIPC_Server(const unsigned char* serverId, IIPCEventInterface* sink)
    : CServerBase(serverId), m_sink(sink)
{
    // Registering in the constructor means the port can be read as soon as construction ends.
    RegisterChannelServer(this);
}

CIPC_Server::~CIPC_Server()
{
    // The server is removed from the manager before its stubs are closed and detached from m_sink.
    IPCChannelManager().RemoveServer(this);
    m_stubs.CloseAll();
}

void CIPC_Server::CreateConnectedObject(int32_t, CObjectPtr<ConnectedObjectIntf>& out)
{
    m_stubs.Add(m_sink, out);
}

CIPC_ServerHost::CIPC_ServerHost(uint32_t applicationNumber, IIPCEventInterface* sink) : m_sink(sink)
{
    FormatIPCServerId(applicationNumber, m_serverId);
    Start();
}

CIPC_ServerHost::CIPC_ServerHost(const unsigned char* serverId, IIPCEventInterface* sink) : m_sink(sink)
{
    // serverId must point to at least IPCServerIdSize bytes.
    memcpy(m_serverId, serverId, IPCServerIdSize);
    Start();
}

void CIPC_ServerHost::Start()
{
    // m_server is owned here and freed in the destructor; the port is cached only after the server
    // is registered.
    m_server = new CIPC_Server(m_serverId, m_sink);
    m_port = CacheServerPort(m_serverId);
}

CIPC_ServerHost::~CIPC_ServerHost()
{
    delete m_server;
}

namespace
{
struct ServerIdBytes
{
    // The temporary lives until the end of the full expression, long enough for CServerBase or
    // PostIPCMessage to use the bytes.
    explicit ServerIdBytes(uint32_t applicationNumber) { FormatIPCServerId(applicationNumber, bytes); }
    unsigned char bytes[IPCServerIdSize];
};
} // namespace

IIPCServerInterface::IIPCServerInterface(uint32_t applicationNumber)
    : CServerBase(ServerIdBytes(applicationNumber).bytes)
{
    RegisterChannelServer(this);
    // m_registered lets StopServer unregister once and stops CreateConnectedObject from making
    // stubs afterwards.
    m_registered.store(true);
    m_port = CacheServerPort(GetServerId());
}

IIPCServerInterface::~IIPCServerInterface()
{
    StopServer();
}

void IIPCServerInterface::StopServer()
{
    // exchange makes only the first call remove the server, so StopServer from a derived
    // destructor and again from this destructor is harmless.
    if (m_registered.exchange(false))
        IPCChannelManager().RemoveServer(this);
    m_stubs.CloseAll();
}

void IIPCServerInterface::CreateConnectedObject(int32_t, CObjectPtr<ConnectedObjectIntf>& out)
{
    // After StopServer no stub is created, and out is left as the caller passed it.
    if (!m_registered.load())
        return;
    // The list owns the stub; m_lastStub only records the most recent one.
    m_lastStub.store(m_stubs.Add(this, out));
}

// ---------------------------------------------------------------- sending

bool ConnectToIPCServer(const unsigned char* serverId, CObjectPtr<CIPC_Client>& out)
{
    // out is reset first, so it is null on every failure path.
    out.Reset();
    if (!serverId)
        return false;
    const uint16_t port = ReadIPCServerPort(serverId);
    // A port of 0 in the cache means no known server, so no connection is attempted.
    if (port == 0)
        return false;
    CIPC_Client::Create(out);
    if (IPCChannelManager().ConnectClientObject(out, IPCChannelHost, port, serverId, true))
        return true;
    out.Reset();
    // Clearing the cached port makes later senders fail at the port check until the server writes
    // it again.
    WriteIPCServerPort(serverId, 0);
    return false;
}

namespace
{
// Appends one frame (length and body) of a message.
void AppendFrame(std::vector<unsigned char>& frames, MessageIntf* message)
{
    CObjectPtr<MessageBufferIntf> body;
    message->Serialize(body);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    // Each frame is a 4-byte length prefix followed by the serialized body.
    body->GetData(&data, &size);
    unsigned char prefix[4];
    WriteFramePrefix(prefix, size);
    frames.insert(frames.end(), prefix, prefix + 4);
    frames.insert(frames.end(), data, data + size);
}

// A connection of its own for one message: handshake checked, registration
// and message written, closed. False when no connection was made.
bool WriteOnce(const unsigned char* serverId, uint16_t port, MessageIntf* message)
{
    CObjectPtr<MessagingSocketIntf> socket;
    // This uses a socket of its own rather than the manager, so a post needs no connected object
    // or dispatch.
    CMessagingSocket::CreateClient(socket, IPCChannelHost, port, AF_INET, SOCK_STREAM, IPPROTO_TCP, true);
    if (!socket)
        return false;
    const int32_t timeout = IPCChannelManager().GetHandshakeTimeout();
    // Traced with the connection manager's texts, as a send's failed
    // connection is: the trace reads the same for a post and a send.
    if (!VerifyServerHandshake(socket, serverId, timeout, "CConnectionManager::ConnectClientObject"))
        return false;
    CObjectPtr<CRegistrationMessage> registration;
    CRegistrationMessage::Create(registration, IPCChannelClientId);
    std::vector<unsigned char> frames;
    // The registration and the message go out in one WriteFully call, in that order, since the
    // receiver expects the registration first.
    AppendFrame(frames, registration);
    AppendFrame(frames, message);
    if (!socket->WriteFully(frames.data(), int32_t(frames.size()), timeout))
        return false;
    // Nothing more goes either way: tell the receiver at once.
    shutdown(socket->GetDescriptor(), SHUT_WR);
    return true;
}
} // namespace

bool PostIPCMessage(const unsigned char* serverId, uint32_t number, const uint32_t* params, int32_t count)
{
    if (!serverId)
        return false;
    const uint16_t port = ReadIPCServerPort(serverId);
    if (port == 0)
        return false;
    CObjectPtr<CIPCMessage> message;
    CIPCMessage::Create(message, IPCMessageId, number, params, count);
    if (WriteOnce(serverId, port, message))
        return true;
    // As with a failed connect, the cached port is cleared after a failed post.
    WriteIPCServerPort(serverId, 0);
    return false;
}

bool PostIPCMessage(uint32_t applicationNumber, uint32_t number, const uint32_t* params, int32_t count)
{
    return PostIPCMessage(ServerIdBytes(applicationNumber).bytes, number, params, count);
}

bool SendIPCMessage(const unsigned char* serverId, uint32_t number, const uint32_t* params, int32_t count,
                    int32_t timeoutMs)
{
    CObjectPtr<CIPC_Client> client;
    if (!ConnectToIPCServer(serverId, client))
        return false;
    CObjectPtr<CIPCACKRequestMessage> request;
    CIPCACKRequestMessage::Create(request, IPCACKRequestMessageId, IPCACKResponseMessageId, number, params,
                                  count);
    CObjectPtr<MessageBufferIntf> body;
    // body stays null when no response arrives within timeoutMs.
    client->SendAndWait(request, body, timeoutMs);
    // The connection served this one request.
    IPCChannelManager().DisconnectClientObject(client);
    if (!body)
        return false;
    CObjectPtr<CIPCACKResponseMessage> response;
    CIPCACKResponseMessage::Create(response, IPCACKResponseMessageId, 0, 0);
    // Only a decoded response whose result equals IPCACKResult counts as delivered.
    return response->Deserialize(body) && response->GetResult() == IPCACKResult;
}

bool SendIPCMessage(uint32_t applicationNumber, uint32_t number, int32_t timeoutMs, const uint32_t* params,
                    int32_t count)
{
    return SendIPCMessage(ServerIdBytes(applicationNumber).bytes, number, params, count, timeoutMs);
}

bool SendIPCMessage(uint32_t applicationNumber, uint32_t number, const uint32_t* params, int32_t count)
{
    // Uses the default timeout, IPCSendTimeoutMs (5000).
    return SendIPCMessage(applicationNumber, number, IPCSendTimeoutMs, params, count);
}

} // namespace ipc
