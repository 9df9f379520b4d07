#include "ipc/IPCMessagingSocket.h"

#include <cerrno>
#include <poll.h>
#include <sys/uio.h>
#include <time.h>

namespace ipc
{

namespace
{
int RemainingMs(int32_t timeoutMs, int64_t deadline)
{
    if (timeoutMs < 0)
        return -1;
    return int(std::max<int64_t>(0, deadline - MonotonicMs()));
}

// Frames one ReadIncoming delivers before it lets the thread serve others.
constexpr int ReadBudgetFrames = 256;
constexpr int BatchFrames = 64;
constexpr uint32_t StageSize = 64 * 1024;
constexpr size_t BatchBytes = 256 * 1024;
} // namespace

void CMessagingSocket::CreateClient(CObjectPtr<MessagingSocketIntf>& out, const char* host, uint16_t port,
                                    int domain, int type, int protocol, bool noDelay)
{
    out.Reset();
    CClientSockets* socket = nullptr;
    try
    {
        socket = new CClientSockets(domain, type, protocol, noDelay);
        socket->Connect(host, port);
    }
    catch (CExceptionBase& e)
    {
        e.Trace();
        delete socket;
        socket = nullptr;
    }
    out = new CMessagingSocket(socket);
    if (out->GetDescriptor() == -1)
        out.Reset();
}

void CMessagingSocket::CreateFromDescriptor(CObjectPtr<MessagingSocketIntf>& out, int descriptor)
{
    out.Reset();
    CSocketBase* socket = descriptor == -1 ? nullptr : new CSocketBase(descriptor);
    out = new CMessagingSocket(socket);
    if (out->GetDescriptor() == -1)
        out.Reset();
}

CMessagingSocket::CMessagingSocket(CSocketBase* socket) : m_socket(socket)
{
    if (!m_socket)
        return;
    m_socket->EnsureEvent();
    CMessageBufferReader::Create(m_reader);
    CMessageBufferWriter::Create(m_writer);
}

CMessagingSocket::~CMessagingSocket()
{
    delete m_socket;
    m_socket = nullptr;
    m_outgoing.clear();
    m_writer.Reset();
    m_reader.Reset();
    m_object.Reset();
}

void CMessagingSocket::SetConnectedObject(ConnectedObjectIntf* object)
{
    CObjectPtr<ConnectedObjectIntf> old;
    {
        std::lock_guard<std::mutex> lock(m_bindLock);
        old = m_object;
        m_object = object;
    }
}

void CMessagingSocket::SetIncomingQueue(CIncomingMessageQueueIntf* queue)
{
    std::lock_guard<std::mutex> lock(m_bindLock);
    m_incoming = queue;
}

void CMessagingSocket::Deliver(MessageBufferIntf* body)
{
    CObjectPtr<ConnectedObjectIntf> object;
    CIncomingMessageQueueIntf* queue;
    {
        std::lock_guard<std::mutex> lock(m_bindLock);
        object = m_object;
        queue = m_incoming;
    }
    if (queue && body && object)
        queue->PostIncomingData(object, body);
}

bool CMessagingSocket::ReadIncoming()
{
    if (!m_socket)
        return false;
    CMessageBufferReader* reader = static_cast<CMessageBufferReader*>(m_reader.get());
    bool drained = false; // the last receive took less than asked: nothing more waits
    for (int frames = 0;;)
    {
        if (m_stageBegin == m_stageEnd)
        {
            if (drained)
                return false;
            if (reader->BodyRemaining() >= StageSize)
            {
                // A large body: straight into its block.
                if (reader->Process(m_socket) != ProcessOk)
                    return false;
            }
            else
            {
                if (!m_stage)
                    m_stage.reset(new unsigned char[StageSize]);
                const ssize_t r = m_socket->Receive(m_stage.get(), StageSize);
                if (!CheckTransfer(r))
                    return false;
                m_stageBegin = 0;
                m_stageEnd = uint32_t(r);
                drained = uint32_t(r) < StageSize;
            }
        }
        if (m_stageBegin < m_stageEnd)
            m_stageBegin += reader->Consume(m_stage.get() + m_stageBegin, m_stageEnd - m_stageBegin);
        if (reader->IsComplete())
        {
            CObjectPtr<MessageBufferIntf> body;
            reader->GetBuffer(body);
            reader->Reset();
            Deliver(body);
            if (++frames >= ReadBudgetFrames)
                return true;
        }
    }
}

bool CMessagingSocket::WriteBatch()
{
    iovec parts[2 * BatchFrames];
    unsigned char prefixes[BatchFrames][4];
    int frames = 0;
    size_t bytes = 0;
    for (auto it = m_outgoing.begin(); it != m_outgoing.end() && frames < BatchFrames && bytes < BatchBytes;
         ++it)
    {
        unsigned char* data = nullptr;
        uint32_t size = 0;
        (*it)->GetData(&data, &size);
        if (size == 0)
            break; // an empty body is not framed; the writer handles it
        unsigned char* p = prefixes[frames];
        WriteFramePrefix(p, size);
        parts[2 * frames] = {p, 4};
        parts[2 * frames + 1] = {data, size};
        bytes += 4 + size_t(size);
        ++frames;
    }
    if (frames == 0)
        return true;
    const ssize_t r = m_socket->SendVector(parts, 2 * frames);
    if (!CheckTransfer(r))
        return false;
    size_t sent = size_t(r);
    while (sent > 0)
    {
        CObjectPtr<MessageBufferIntf> front = m_outgoing.front();
        const size_t frame = 4 + size_t(front->GetSize());
        m_outgoing.pop_front();
        if (sent >= frame)
        {
            m_queuedBytes -= front->GetSize();
            sent -= frame;
            continue;
        }
        // Partly sent: the writer continues from the exact byte.
        m_writer->SetBuffer(front);
        static_cast<CMessageBufferWriter*>(m_writer.get())->Skip(uint32_t(sent));
        sent = 0;
    }
    return true;
}

bool CMessagingSocket::HasUnsentBodies()
{
    std::lock_guard<std::mutex> lock(m_writeLock);
    return !m_outgoing.empty() || !m_writer->IsComplete();
}

void CMessagingSocket::AppendLocked(MessageBufferIntf* body)
{
    m_outgoing.emplace_back(body);
    m_queuedBytes += body->GetSize();
    if (m_queuedBytes > MaxOutgoingBytesPerConnection)
        throw CSocketLibException(0);
}

void CMessagingSocket::AppendOutgoing(MessageBufferIntf* body)
{
    if (!m_socket || !body)
        return;
    std::lock_guard<std::mutex> lock(m_writeLock);
    AppendLocked(body);
}

void CMessagingSocket::QueueOutgoing(MessageBufferIntf* body)
{
    if (!m_socket)
        return;
    std::lock_guard<std::mutex> lock(m_writeLock);
    if (body)
        AppendLocked(body);
    for (;;)
    {
        if (!m_writer->IsComplete())
        {
            if (m_writer->Process(m_socket) != ProcessOk)
                return;
            if (!m_writer->IsComplete())
                continue;
        }
        CObjectPtr<MessageBufferIntf> done;
        m_writer->GetBuffer(done);
        if (done)
            m_queuedBytes -= done->GetSize();
        m_writer->Reset();
        if (m_outgoing.empty())
        {
            // Nothing left to write: stop asking for writability, or a
            // connection that has never sent would wake its thread forever.
            UpdateWriteInterest(0, 0, m_socket->GetSocketEvent());
            return;
        }
        if (m_outgoing.size() > 1 && m_outgoing.front()->GetSize() > 0)
        {
            if (!WriteBatch())
                return;
            continue;
        }
        m_writer->SetBuffer(m_outgoing.front());
        m_outgoing.pop_front();
    }
}

void CMessagingSocket::OnClosed()
{
    CObjectPtr<ConnectedObjectIntf> object;
    CIncomingMessageQueueIntf* queue;
    {
        std::lock_guard<std::mutex> lock(m_bindLock);
        object = m_object;
        queue = m_incoming;
        m_object.Reset();
        m_closed.store(true);
    }
    if (queue && object)
        queue->PostConnectionClosed(object);
}

bool CMessagingSocket::ReadFully(void* buffer, int32_t length, int32_t timeoutMs)
{
    if (!GetSocketEvent())
        return false;
    if (length <= 0)
        return length == 0;
    // Wait for input, an error or a hang-up only, never for writability.
    EventPollHandle handle;
    handle.descriptor = GetDescriptor();
    handle.wantedEvents = POLLIN | POLLPRI;
    EventPollHandle* handles[1] = {&handle};
    const int64_t deadline = MonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    unsigned char* target = static_cast<unsigned char*>(buffer);
    int32_t done = 0;
    while (done < length)
    {
        if (CThreadBase::WaitForEvents(handles, 1, RemainingMs(timeoutMs, deadline)) != 0)
            return false;
        const uint16_t events = handle.reportedEvents;
        handle.reportedEvents = 0;
        if (events & (POLLERR | POLLNVAL))
            return false;
        if (!(events & (POLLIN | POLLPRI)))
            return false; // hang-up without data
        const ssize_t r = m_socket->Receive(target + done, size_t(length - done));
        if (r < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            IPCTrace("CMessagingSocket::ReadFully: Error reading from socket.");
            return false;
        }
        if (r == 0)
            return false;
        done += int32_t(r);
    }
    return true;
}

bool CMessagingSocket::WriteFully(const void* buffer, int32_t length, int32_t timeoutMs)
{
    if (!GetSocketEvent())
        return false;
    if (length <= 0)
        return length == 0;
    EventPollHandle handle;
    handle.descriptor = GetDescriptor();
    handle.wantedEvents = POLLOUT;
    EventPollHandle* handles[1] = {&handle};
    const int64_t deadline = MonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    const unsigned char* source = static_cast<const unsigned char*>(buffer);
    int32_t done = 0;
    while (done < length)
    {
        const ssize_t r = m_socket->Send(source + done, size_t(length - done));
        if (r > 0)
        {
            done += int32_t(r);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        {
            IPCTrace("CMessagingSocket::WriteFully: Error writting to socket");
            return false;
        }
        if (r == 0)
            return false;
        if (CThreadBase::WaitForEvents(handles, 1, RemainingMs(timeoutMs, deadline)) != 0)
            return false;
        const uint16_t events = handle.reportedEvents;
        handle.reportedEvents = 0;
        if (events & (POLLERR | POLLNVAL | POLLHUP))
            return false;
    }
    return true;
}

} // namespace ipc
