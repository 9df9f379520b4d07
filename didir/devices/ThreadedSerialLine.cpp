/*
 * Runs a serial line on the reader thread. It opens the line, then waits on the stop event, the
 * identify request, the send queue, the detect request and, when possible, the line's descriptor.
 * The consumer's GetIdentification and DetectSettings raise a request event and block in WaitDone
 * until the thread sets the matching done event. OnThreadEnd sets the done events too, so those
 * waits always return. Results pass through m_lineResultLock and an atomic flag.
 */
#include "didir/devices/ThreadedSerialLine.h"

#include <cerrno>
#include <cstring>
#include <poll.h>

namespace
{
constexpr int kMaxReadsPerStep = 16;
} // namespace

CThreadedSerialLine::CThreadedSerialLine()
    : m_identifyRequest(false), m_identifyDone(false), m_detectRequest(false), m_detectDone(false)
{
}

std::string CThreadedSerialLine::GetIdentification()
{
    // When the line is closed or the thread is not running, the text from the previous
    // identification is returned without a new exchange.
    if (Line().IsLineOpen() && IsRunning())
    {
        // Done is reset before the request is raised, so the thread's set cannot be lost between
        // the two.
        m_identifyDone.Reset();
        m_identifyRequest.Set();
        WaitDone(m_identifyDone);
    }
    std::lock_guard<std::recursive_mutex> lock(m_lineResultLock);
    return m_szIdentification;
}

bool CThreadedSerialLine::DetectSettings(bool pulseRts)
{
    if (Line().IsLineOpen() && IsRunning())
    {
        {
            std::lock_guard<std::recursive_mutex> lock(m_lineResultLock);
            m_bPulseRts = pulseRts;
        }
        m_detectDone.Reset();
        m_detectRequest.Set();
        WaitDone(m_detectDone);
    }
    return m_bDetected.load(std::memory_order_acquire);
}

void CThreadedSerialLine::OnThreadEnd()
{
    CThreadedPort::OnThreadEnd();
    m_identifyDone.Set();
    m_detectDone.Set();
}

void CThreadedSerialLine::ReadStep()
{
    // errno is cleared first, so the check after a failed read sees that read's error number
    // rather than an older one.
    errno = 0;
    int n = Line().Read(m_readBuffer, sizeof m_readBuffer);
    if (n > 0)
    {
        // While bytes keep coming, take up to a few more reads (one packet
        // each) before waiting again, and hand them over together: the
        // consumer is woken once for the lot, not once per read.
        CVXIOPacket* packets[kMaxReadsPerStep + 1];
        int count = 0;
        for (;;)
        {
            auto* packet = new CVXIOPacket;
            packet->SetData(m_readBuffer, unsigned(n), false, false);
            packets[count++] = packet;
            // A batch holds at most 17 packets. It stops early when there is something to send, so
            // writes are not delayed. It also stops when the line is polled, because such reads
            // can return immediately.
            if (count == kMaxReadsPerStep + 1 || m_queue.HasToSend() || !m_bLineWaitable)
                break;
            n = Line().Read(m_readBuffer, sizeof m_readBuffer);
            if (n <= 0)
                break;
        }
        m_queue.PutReceived(packets, count);
    }
    else if (m_bLineWaitable && (n == 0 || (errno != EAGAIN && errno != EINTR)))
    {
        // End of data or an error: the descriptor would keep waking the
        // wait, so from now on the line is read at the time-outs only.
        m_bLineWaitable = false;
    }
}

void CThreadedSerialLine::SendStep()
{
    if (!m_queue.HasToSend())
        return;
    CVXIOPacket* packet = m_queue.GetToSend();
    if (!packet)
        return;
    if (!packet->m_bFeature && packet->GetPayloadLength() > 0)
        Line().Write(packet->GetPayload(), packet->GetPayloadLength());
    delete packet;
}

void CThreadedSerialLine::Run()
{
    // The open result is published before any early return, which unblocks the opener in
    // OpenThreaded.
    const int result = OpenLine(m_path.c_str());
    FinishOpen(result);
    if (result != 0)
        return;
    ipc::EventPollHandle lineHandle;
    lineHandle.descriptor = LineDescriptor();
    lineHandle.wantedEvents = POLLIN | POLLPRI | POLLERR | POLLHUP;
    m_bLineWaitable = lineHandle.descriptor >= 0;
    // The position in this array is the case number below. Without a waitable descriptor only the
    // first four are passed, and the line is then read when the wait times out.
    ipc::EventPollHandle* handles[] = {StopHandle(), m_identifyRequest.GetHandle(), m_queue.GetToSendHandle(),
                                       m_detectRequest.GetHandle(), &lineHandle};
    bool running = true;
    while (running)
    {
        // A line whose descriptor is waited on needs no polling at all.
        int timeout = m_bLineWaitable ? -1 : 100;
        // A timeout of 0 makes the loop handle pending sends without blocking.
        if (Line().IsLineOpen() && m_queue.HasToSend())
            timeout = 0;
        switch (ipc::CThreadBase::WaitForEvents(handles, m_bLineWaitable ? 5 : 4, timeout))
        {
        case 0:
            running = false;
            break;
        case 1:
        {
            char text[256];
            Line().ReadIdentification(text, sizeof text);
            {
                std::lock_guard<std::recursive_mutex> lock(m_lineResultLock);
                std::memcpy(m_szIdentification, text, sizeof text);
            }
            // The request is reset before done is set, so a consumer that wakes and sends a new
            // request is not cancelled by a late reset.
            m_identifyRequest.Reset();
            m_identifyDone.Set();
            break;
        }
        case 2:
            SendStep();
            ReadStep();
            break;
        case 3:
        {
            bool pulse;
            {
                std::lock_guard<std::recursive_mutex> lock(m_lineResultLock);
                pulse = m_bPulseRts;
            }
            m_bDetected.store(Line().DetectLineSettings(pulse, m_readBuffer), std::memory_order_release);
            m_detectRequest.Reset();
            m_detectDone.Set();
            break;
        }
        case 4:
            // Reported events are cleared before reading, so a stale readiness result is not
            // carried into the next wait.
            lineHandle.reportedEvents = 0;
            ReadStep();
            break;
        // -2 is the timed-out wait, which is the only time a line without a waitable descriptor
        // gets read.
        case -2:
            ReadStep();
            SendStep();
            break;
        default:
            break;
        }
    }
    // The line is closed on the reader thread that opened it, after the stop event has ended the
    // loop.
    CloseLine();
}
