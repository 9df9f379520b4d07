/*
 * Carries length-prefixed bodies over one socket. Input is received into a 64 KiB stage, fed to a
 * body reader, and each complete body is posted with the bound connected object to the bound
 * incoming queue. Output is appended to a per-connection list with a byte cap and written through
 * a resumable writer or in vectored batches. A sending thread waiting for a response can read the
 * socket itself (ReadWhileWaiting) once an epoll "gate" exists. The gate is created lazily in
 * PreparePoll and lets the poll loop drop input interest while that thread reads. m_bindLock
 * guards the binding, m_readLock serialises readers, m_gateLock guards gate state and m_writeLock
 * guards the outgoing list; where two are held, the read lock is taken first.
 */
#include "ipc/IPCMessagingSocket.h"

#include <cerrno>
#include <climits>
#include <exception>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

namespace ipc
{

namespace
{
// A negative timeout gives -1, which means wait without limit; otherwise the time left is clamped
// at 0. For example, with the deadline at 1000 and now at 1200 the result is 0, so the wait
// returns at once.
int RemainingMs(int32_t timeoutMs, int64_t deadline)
{
    if (timeoutMs < 0)
        return -1;
    return int(std::max<int64_t>(0, deadline - MonotonicMs()));
}

// Frames one ReadIncoming delivers before it lets the thread serve others.
constexpr int ReadBudgetFrames = 256;
// Each batched frame uses two iovecs, its 4-byte prefix and its body, so a batch has at most 128
// parts.
constexpr int BatchFrames = 64;
// A body with at least this much still to read bypasses the stage and is received straight into
// its own block.
constexpr uint32_t StageSize = 64 * 1024;
// A batch stops adding frames once this total is reached, so the last frame added may carry it
// past 256 KiB.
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
        // A failing connect throws. The socket is then deleted and the object below is built
        // around null.
        socket->Connect(host, port);
    }
    catch (CExceptionBase& e)
    {
        e.Trace();
        delete socket;
        socket = nullptr;
    }
    out = new CMessagingSocket(socket);
    // `out` keeps the new object only if it reports a real descriptor.
    if (out->GetDescriptor() == -1)
        out.Reset();
}

void CMessagingSocket::CreateFromDescriptor(CObjectPtr<MessagingSocketIntf>& out, int descriptor)
{
    out.Reset();
    // A descriptor of -1 builds the object around a null socket.
    CSocketBase* socket = descriptor == -1 ? nullptr : new CSocketBase(descriptor);
    out = new CMessagingSocket(socket);
    if (out->GetDescriptor() == -1)
        out.Reset();
}

CMessagingSocket::CMessagingSocket(CSocketBase* socket) : m_socket(socket)
{
    // Without a socket no reader or writer is created. The other methods test m_socket before
    // touching them.
    if (!m_socket)
        return;
    m_socket->EnsureEvent();
    CMessageBufferReader::Create(m_reader);
    CMessageBufferWriter::Create(m_writer);
}

CMessagingSocket::~CMessagingSocket()
{
    if (m_gate != -1)
        close(m_gate);
    m_gate = -1;
    delete m_socket;
    m_socket = nullptr;
    m_outgoing.clear();
    m_writer.Reset();
    m_reader.Reset();
    m_object.Reset();
}

void CMessagingSocket::SetConnectedObject(ConnectedObjectIntf* object)
{
    // The previous object is released when the function returns, after m_bindLock is dropped, so
    // its release runs without that lock held.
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
    // The binding is copied under the lock and posted outside it. The counted copy keeps the
    // object alive during the post.
    CObjectPtr<ConnectedObjectIntf> object;
    CIncomingMessageQueueIntf* queue;
    {
        std::lock_guard<std::mutex> lock(m_bindLock);
        object = m_object;
        queue = m_incoming;
    }
    // A body arriving before binding, or after OnClosed cleared the object, is dropped.
    if (queue && body && object)
        queue->PostIncomingData(object, body);
}

bool CMessagingSocket::ReadIncoming()
{
    std::lock_guard<std::mutex> reading(m_readLock);
    // While a sender reads for itself the I/O thread leaves the input to it,
    // so a response read here can never be missed by that sender. A closed
    // or failed socket is still drained (the sender's poll sees the hang-up).
    if (m_directReader && !m_hangUp.load())
        return false;
    // The budget bounds how many frames one call delivers; true tells the caller that more may be
    // waiting.
    return ReadFrames(ReadBudgetFrames);
}

bool CMessagingSocket::ReadFrames(int budget)
{
    if (!m_socket)
        return false;
    CMessageBufferReader* reader = static_cast<CMessageBufferReader*>(m_reader.get());
    // The flag lets the loop stop without one extra receive that would only report would-block.
    bool drained = false; // the last receive took less than asked: nothing more waits
    for (int frames = 0;;)
    {
        if (m_stageBegin == m_stageEnd)
        {
            // Returning false means the input is exhausted for now.
            if (drained)
                return false;
            // While this large-body path runs, `drained` is never set, so the loop keeps reading
            // until Process reports something other than ProcessOk.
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
                // A failed or would-block receive ends the call.
                if (!CheckTransfer(r))
                    return false;
                m_stageBegin = 0;
                m_stageEnd = uint32_t(r);
                // For example, a receive of 1000 bytes into the 65536-byte stage marks the socket
                // drained. Once those 1000 bytes are consumed, the call returns false without
                // receiving again.
                drained = uint32_t(r) < StageSize;
            }
        }
        if (m_stageBegin < m_stageEnd)
            m_stageBegin += reader->Consume(m_stage.get() + m_stageBegin, m_stageEnd - m_stageBegin);
        if (reader->IsComplete())
        {
            CObjectPtr<MessageBufferIntf> body;
            reader->GetBuffer(body);
            // The reader is reset before delivery so the staged remainder starts a new body.
            reader->Reset();
            Deliver(body);
            // ReadIncoming passes 256 here, while the waiting sender passes INT_MAX and reads
            // until would-block.
            if (++frames >= budget)
                return true;
        }
    }
}

// ---------------------------------------------------------------- the gate

void CMessagingSocket::UpdateGate()
{
    // Runs with m_gateLock held. It translates the socket's wanted poll bits into epoll interest
    // and leaves input out while a sender reads for itself.
    if (m_gate == -1 || !m_socket || !m_socket->GetSocketEvent())
        return;
    const uint32_t wanted = m_socket->GetSocketEvent()->GetHandle()->wantedEvents.load();
    uint32_t interest = 0;
    if (!m_directReader)
        interest |= (wanted & POLLIN ? uint32_t(EPOLLIN) : 0u) | (wanted & POLLPRI ? uint32_t(EPOLLPRI) : 0u);
    if (wanted & POLLOUT)
        interest |= EPOLLOUT;
    // epoll_ctl runs only on a change. On failure m_gateInterest keeps its old value, so the next
    // call tries again.
    if (interest == m_gateInterest)
        return;
    epoll_event change{};
    change.events = interest; // errors and hang-ups are always reported
    change.data.fd = m_socket->GetDescriptor();
    if (epoll_ctl(m_gate, EPOLL_CTL_MOD, m_socket->GetDescriptor(), &change) == 0)
        m_gateInterest = interest;
}

EventPollHandle* CMessagingSocket::GetPollHandle()
{
    if (!m_socket || !m_socket->GetSocketEvent())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_gateLock);
    // Once the gate exists, the poll loop waits on the epoll descriptor instead of the socket.
    return m_gate != -1 ? &m_gateHandle : m_socket->GetSocketEvent()->GetHandle();
}

void CMessagingSocket::PreparePoll()
{
    if (!m_socket || !m_socket->GetSocketEvent())
        return;
    std::lock_guard<std::mutex> lock(m_gateLock);
    // m_gateTried limits the attempt to one, so a failed epoll_create1 or epoll_ctl is not
    // retried.
    if (m_gateWanted && !m_gateTried)
    {
        // Made once a sender has waited for a response here; connections
        // that only serve (or never wait) keep polling the socket itself.
        m_gateTried = true;
        const int gate = epoll_create1(EPOLL_CLOEXEC);
        epoll_event add{};
        // The socket is registered with no interest; UpdateGate below sets the real interest.
        add.events = 0;
        add.data.fd = m_socket->GetDescriptor();
        if (gate != -1 && epoll_ctl(gate, EPOLL_CTL_ADD, m_socket->GetDescriptor(), &add) == 0)
        {
            m_gate = gate;
            m_gateHandle.descriptor = gate;
            // The epoll descriptor becomes readable whenever any registered socket event is ready,
            // so only POLLIN is needed on it.
            m_gateHandle.wantedEvents = POLLIN;
            // The gate is level-triggered: what the socket reported and was
            // not yet served is reported again through it.
            m_socket->GetSocketEvent()->GetHandle()->pendingEvents = 0;
        }
        else if (gate != -1)
            close(gate);
    }
    UpdateGate();
}

void CMessagingSocket::RefreshEvents()
{
    if (m_gate == -1 || !m_socket || !m_socket->GetSocketEvent())
        return;
    EventPollHandle* own = m_socket->GetSocketEvent()->GetHandle();
    m_gateHandle.reportedEvents = 0;
    uint32_t wanted = own->wantedEvents.load();
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        // Input is masked while a sender reads directly, so the I/O thread is not told to read.
        if (m_directReader)
            wanted &= ~uint32_t(POLLIN | POLLPRI);
    }
    pollfd now{m_socket->GetDescriptor(), short(wanted & 0xFFFF), 0};
    int r;
    do
        r = poll(&now, 1, 0);
    while (r < 0 && errno == EINTR);
    // A poll error or no ready events both leave nothing reported.
    own->reportedEvents = r > 0 ? uint16_t(now.revents) : 0;
    if (own->reportedEvents & (POLLHUP | POLLERR | POLLNVAL))
        m_hangUp.store(true);
}

void CMessagingSocket::ReadWhileWaiting(const std::function<bool()>& answered,
                                        const std::function<bool()>& mayRead, int64_t deadlineMs)
{
    if (!m_socket)
        return;
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        // The first wait on a connection only asks for a gate and returns, and the caller then
        // waits on its request as usual. The same early return applies while another sender
        // already reads directly.
        if (m_gate == -1)
            m_gateWanted = true; // this wait is the ordinary one; the I/O thread makes the gate
        if (m_gate == -1 || m_directReader)
            return;
    }
    auto setDirect = [this](bool on)
    {
        // Taking the read lock first waits for any ReadIncoming in progress to finish.
        std::lock_guard<std::mutex> reading(m_readLock);
        std::lock_guard<std::mutex> lock(m_gateLock);
        m_directReader = on;
        UpdateGate();
    };
    // From here the I/O thread neither reads this socket nor is woken by its
    // input; a read it had begun has ended (the read lock was taken).
    setDirect(true);
    const int descriptor = m_socket->GetDescriptor();
    bool failed = false;
    // Bodies read here are delivered through the incoming queue, and `answered` is checked again
    // after each batch.
    while (!answered() && mayRead() && !m_closed.load())
    {
        const int64_t left = deadlineMs - MonotonicMs();
        if (left <= 0)
            break;
        pollfd input{descriptor, POLLIN | POLLPRI, 0};
        // The wait is clamped so that a distant deadline fits poll's int milliseconds.
        const int r = poll(&input, 1, int(std::min<int64_t>(left, INT_MAX)));
        if (r < 0 && errno == EINTR)
            continue;
        // A poll timeout or error ends the direct read; the caller then waits on its request.
        if (r <= 0 || m_closed.load())
            break;
        try
        {
            std::lock_guard<std::mutex> reading(m_readLock);
            ReadFrames(INT_MAX); // to would-block: nothing is left staged
        }
        catch (CExceptionBase& e)
        {
            e.Trace();
            failed = true;
        }
        catch (std::exception& e)
        {
            IPCTrace("CMessagingSocket::ReadWhileWaiting: %s\n", e.what());
            failed = true;
        }
        if (failed)
            break;
    }
    setDirect(false); // input that came meanwhile now wakes the I/O thread
    // A connection that failed here is ended the way the I/O thread ends it:
    // it sees the hang-up, reports the connection closed, and the wait ends.
    if (failed)
        shutdown(descriptor, SHUT_RDWR);
}

bool CMessagingSocket::WriteBatch()
{
    // Both arrays live on the stack, sized for the frame limit.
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
        // A zero-size body stops the batch. QueueOutgoing then gives it to the writer by itself.
        if (size == 0)
            break; // an empty body is not framed; the writer handles it
        unsigned char* p = prefixes[frames];
        WriteFramePrefix(p, size);
        parts[2 * frames] = {p, 4};
        parts[2 * frames + 1] = {data, size};
        // For example, body sizes of 100 and 200 add 104 and 204 bytes.
        bytes += 4 + size_t(size);
        ++frames;
    }
    if (frames == 0)
        return true;
    const ssize_t r = m_socket->SendVector(parts, 2 * frames);
    if (!CheckTransfer(r))
        return false;
    size_t sent = size_t(r);
    // Fully sent frames are popped and uncounted. For example, frames of 104 and 204 bytes with
    // 150 sent pop the first and leave 46. The second then goes to the writer, which skips 46
    // bytes, and its size is uncounted when the writer finishes it.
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
    // A body the writer holds but has not finished counts as unsent.
    return !m_outgoing.empty() || !m_writer->IsComplete();
}

void CMessagingSocket::AppendLocked(MessageBufferIntf* body)
{
    m_outgoing.emplace_back(body);
    m_queuedBytes += body->GetSize();
    // The running total is checked after the append, and exceeding the cap throws.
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
            // A would-block or error leaves the remaining bodies queued for a later call.
            if (m_writer->Process(m_socket) != ProcessOk)
                return;
            if (!m_writer->IsComplete())
                continue;
        }
        CObjectPtr<MessageBufferIntf> done;
        m_writer->GetBuffer(done);
        // Only a body the writer actually held is subtracted from the queued total.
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
        // A lone body, or a zero-size body at the front, goes through the writer instead of a
        // batch.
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
    // A sender reading for itself waits in poll, not on its request: the
    // end of input wakes it (the connection is over either way).
    std::lock_guard<std::mutex> lock(m_gateLock);
    // Shutting down the read side ends that sender's poll with end of input.
    if (m_directReader && m_socket)
        shutdown(m_socket->GetDescriptor(), SHUT_RD);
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
        // Events without input mean the peer hung up with nothing left to read.
        if (!(events & (POLLIN | POLLPRI)))
            return false; // hang-up without data
        const ssize_t r = m_socket->Receive(target + done, size_t(length - done));
        if (r < 0)
        {
            // Readiness that turns into would-block goes back to waiting.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            IPCTrace("CMessagingSocket::ReadFully: Error reading from socket.");
            return false;
        }
        // A receive of 0 bytes means the peer closed.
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
        // Send returning 0 bytes is treated as failure instead of a wait.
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
