/*
 * Connects to a slate over two L2CAP channels, control on PSM 17 and interrupt on PSM 19, and
 * reads its input reports from the interrupt channel. CBTPort owns both sockets and the open flag.
 * CThreadedBTPort calls Connect on its own thread in Run, then waits on the stop handle, the send
 * queue and the interrupt socket. It turns each read into a packet for the receive queue and sends
 * out queued packets. After a hang-up the channels are closed, but the thread keeps waiting until
 * it is told to stop.
 */
#include "didir/devices/BTPort.h"

#include "didir/devices/BtBackend.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace
{
constexpr uint16_t kControlPsm = 17;
constexpr uint16_t kInterruptPsm = 19;
} // namespace

CBTPort::~CBTPort()
{
    Close();
}

int CBTPort::Connect(const char* address)
{
    // Reconnecting drops any earlier pair first, so old descriptors are never overwritten while
    // still open.
    if (IsOpen())
        Close();
    // A null address is passed on as an empty string rather than dereferenced.
    const std::string text = address ? address : "";
    IBtChannelFactory& channels = BtChannelFactory();
    m_nControlSocket = channels.Connect(text, kControlPsm);
    if (m_nControlSocket < 0)
        return 1;
    m_nInterruptSocket = channels.Connect(text, kInterruptPsm);
    if (m_nInterruptSocket < 0)
    {
        // The control channel is closed so no half-open pair is left behind and IsOpen stays
        // false.
        close(m_nControlSocket);
        m_nControlSocket = -1;
        return 1;
    }
    // Set last, with release order, so a thread that sees IsOpen true also sees both descriptors.
    m_bOpen.store(true, std::memory_order_release);
    return 0;
}

void CBTPort::Close()
{
    if (m_nControlSocket >= 0)
        close(m_nControlSocket);
    if (m_nInterruptSocket >= 0)
        close(m_nInterruptSocket);
    m_nControlSocket = -1;
    m_nInterruptSocket = -1;
    m_bOpen.store(false, std::memory_order_release);
}

int CBTPort::Read(uint8_t* buffer, int length)
{
    if (!IsOpen() || !buffer || length <= 0)
        return 0;
    const ssize_t n = read(m_nInterruptSocket, buffer, size_t(length));
    // The raw result is kept so ReadOnce can tell end of stream (0) from an error (negative).
    m_nLastRead = int(n);
    if (n <= 0)
        return int(n);
    // Drops the first byte: 10 bytes read become 9 report bytes moved to the buffer's start.
    std::memmove(buffer, buffer + 1, size_t(n - 1));
    return int(n - 1);
}

void CBTPort::WriteOutput(const uint8_t*, int) {}

bool CBTPort::WriteFeature()
{
    static const uint8_t request[] = {0x53, 0x03, 0x00};
    if (m_nControlSocket >= 0)
        (void)!write(m_nControlSocket, request, sizeof request);
    return true;
}

// ------------------------------------------------------------ threaded

CThreadedBTPort::~CThreadedBTPort()
{
    Close();
}

int CThreadedBTPort::Open(const char* address)
{
    return OpenThreaded(address);
}

void CThreadedBTPort::Close()
{
    CloseThreaded();
}

void CThreadedBTPort::OnData(const uint8_t* data, int length, bool hasReportId)
{
    auto* packet = new CVXIOPacket;
    packet->SetData(data, unsigned(length), hasReportId, false);
    m_queue.PutReceived(packet);
}

void CThreadedBTPort::ReadOnce(bool* hungUp)
{
    // Primed to 1 so a Read that returns early on a closed port is not mistaken for a hang-up.
    m_nLastRead = 1;
    const int n = CBTPort::Read(m_readBuffer, sizeof m_readBuffer);
    // A positive count is a report; a read of 0 or an error other than EAGAIN or EINTR marks the
    // channel hung up.
    if (n > 0)
        OnData(m_readBuffer, n, true);
    else if (m_nLastRead == 0 || (m_nLastRead < 0 && errno != EAGAIN && errno != EINTR))
        *hungUp = true;
}

void CThreadedBTPort::SendOnce()
{
    if (!m_queue.HasToSend())
        return;
    CVXIOPacket* packet = m_queue.GetToSend();
    if (!packet)
        return;
    // Feature packets trigger the fixed control-channel request and their own bytes are not sent;
    // other packets go to WriteOutput. Each packet is deleted after dispatch.
    if (packet->m_bFeature)
        WriteFeature();
    else
        WriteOutput(packet->GetData(), int(packet->GetLength()));
    delete packet;
}

void CThreadedBTPort::Run()
{
    const int result = Connect(m_path.c_str());
    // FinishOpen gets the result before the early return, so a failed connect is reported too.
    FinishOpen(result);
    if (result != 0)
        return;
    ipc::EventPollHandle socketHandle;
    socketHandle.descriptor = m_nInterruptSocket;
    socketHandle.wantedEvents = POLLIN | POLLPRI | POLLERR | POLLHUP;
    // The socket handle is last, so lowering count to 2 drops it from the wait without rebuilding
    // the array.
    ipc::EventPollHandle* handles[] = {StopHandle(), m_queue.GetToSendHandle(), &socketHandle};
    // After a hang-up the channels are closed and the thread only waits to
    // be stopped (a dropped socket would wake every wait).
    int count = 3;
    for (;;)
    {
        // Polls without waiting while packets are queued on an open port; otherwise waits up to
        // 1000 ms.
        const int timeout = (IsOpen() && m_queue.HasToSend()) ? 0 : 1000;
        const int event = ipc::CThreadBase::WaitForEvents(handles, count, timeout);
        if (event == 0)
            break;
        if (event == 1)
            SendOnce();
        else if (event == 2)
        {
            // Error or hang-up flags count only when no data is pending, so the last report before
            // a disconnect is still read.
            bool hungUp = (socketHandle.reportedEvents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
                          !(socketHandle.reportedEvents & POLLIN);
            socketHandle.reportedEvents = 0;
            if (!hungUp)
                ReadOnce(&hungUp);
            SendOnce();
            if (hungUp)
            {
                // CBTPort::Close is named because this class's own Close stops the thread.
                CBTPort::Close();
                count = 2;
            }
        }
        else if (event == -2)
            SendOnce();
    }
    // Harmless after a hang-up, since both descriptors are already -1.
    CBTPort::Close();
}
