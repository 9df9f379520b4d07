/*
 * Drives a serial line behind the USB-serial bridge. Bytes move over the bulk endpoints, and
 * settings and control lines over control requests. The line state is kept locally and sent whole
 * on each change. Identification saves the current settings, switches to a fixed setting and
 * restores the saved one afterwards. The threaded variant opens and closes the USB handle on its
 * reader thread, under the line lock.
 */
#include "didir/devices/ProlificPort.h"

#include "didir/devices/DeviceEnvironment.h"
#include "platform/core/TerminalText.h"

#include <cstdio>

namespace
{
constexpr int kBulkIn = 0x83;
constexpr int kBulkOut = 0x02;
constexpr int kBulkTimeoutMs = 1000;
constexpr int kControlTimeoutMs = 100;
} // namespace

CProlificPort::~CProlificPort()
{
    Close();
}

int CProlificPort::Read(void* buffer, int length)
{
    if (!IsOpen())
        return 0;
    // Returns the backend's result unchanged, so a time-out or error shows up as 0 or a negative
    // value, as CSerialLine expects.
    return UsbBackend().BulkRead(m_hDevice, kBulkIn, static_cast<char*>(buffer), length, kBulkTimeoutMs);
}

void CProlificPort::Write(const void* buffer, int length)
{
    if (!IsOpen() || !buffer)
        return;
    const char* at = static_cast<const char*>(buffer);
    int left = length;
    // Bulk writes may take only part of the buffer, so the loop resends the rest. It stops
    // silently on the first write that moves nothing or fails, and the caller gets no count.
    while (left > 0)
    {
        const int n = UsbBackend().BulkWrite(m_hDevice, kBulkOut, at, left, kBulkTimeoutMs);
        if (n <= 0)
            return;
        at += n;
        left -= n;
    }
}

bool CProlificPort::SetLine(int code)
{
    // Bit value 2 is RTS and bit value 1 is DTR. For example, codes 3 then 5 give state 3, and
    // code 4 then gives 1.
    switch (code)
    {
    case 3:
        m_nLineState |= 2u;
        break;
    case 4:
        m_nLineState &= ~2u;
        break;
    case 5:
        m_nLineState |= 1u;
        break;
    case 6:
        m_nLineState &= ~1u;
        break;
    default:
        break;
    }
    // The local state changes even without a device handle, so it is sent as it stands once a
    // handle exists.
    if (!m_hDevice)
        return false;
    return UsbBackend().ControlMsg(m_hDevice, 0x21, 0x22, int(m_nLineState), 0, nullptr, 0,
                                   kControlTimeoutMs) == 0;
}

bool CProlificPort::ApplySettings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits)
{
    if (!m_hDevice)
        return false;
    // Seven bytes: the baud rate least-significant byte first, then the stop-bit, parity and
    // data-bit codes. For example, 9600 gives 0x80, 0x25, 0, 0.
    char block[7] = {char(baud & 0xFF),
                     char((baud >> 8) & 0xFF),
                     char((baud >> 16) & 0xFF),
                     char((baud >> 24) & 0xFF),
                     char(stopBits),
                     char(parity),
                     char(dataBits)};
    return UsbBackend().ControlMsg(m_hDevice, 0x21, 0x20, 0, 0, block, 7, kControlTimeoutMs) > 0;
}

bool CProlificPort::QuerySettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits)
{
    if (!m_hDevice)
        return false;
    unsigned char block[7] = {};
    // Any positive transfer count counts as success, even a short one. The output pointers are
    // then filled from the same layout that ApplySettings writes.
    if (UsbBackend().ControlMsg(m_hDevice, 0xA1, 0x21, 0, 0, reinterpret_cast<char*>(block), 7,
                                kControlTimeoutMs) <= 0)
        return false;
    if (baud)
        *baud = uint32_t(block[0]) | uint32_t(block[1]) << 8 | uint32_t(block[2]) << 16 |
                uint32_t(block[3]) << 24;
    if (stopBits)
        *stopBits = block[4];
    if (parity)
        *parity = block[5];
    if (dataBits)
        *dataBits = block[6];
    return true;
}

void CProlificPort::BeginIdentification()
{
    // The current settings are saved only when the query succeeds. EndIdentification restores them
    // only in that case.
    m_bHaveSaved = QuerySettings(&m_savedBaud, &m_savedData, &m_savedParity, &m_savedStop);
    // RTS off and DTR on, then 1200 baud, 7 data bits, no parity and one stop bit, using the codes
    // of SerialLine.h.
    SetLine(4);
    SetLine(5);
    DeviceSleepMs(200);
    ApplySettings(1200, 7, 0, 0);
}

void CProlificPort::EndIdentification()
{
    if (m_bHaveSaved)
        ApplySettings(m_savedBaud, m_savedData, m_savedParity, m_savedStop);
}

void CProlificPort::OnFirstIdentificationRead(int count)
{
    WriteTerminalLine(TerminalStream::Output, CTerminalLine("read count = ") << count);
}

// ------------------------------------------------------------ threaded

CThreadedProlificPort::~CThreadedProlificPort()
{
    Close();
}

int CThreadedProlificPort::Open(const char* path)
{
    // The USB handle is opened on the reader thread through OpenLine, and this call blocks until
    // that attempt has finished.
    return OpenThreaded(path);
}

void CThreadedProlificPort::Close()
{
    CloseThreaded();
}

int CThreadedProlificPort::OpenLine(const char* path)
{
    // The settings calls of the consumer's thread use the same handle.
    std::lock_guard<std::recursive_mutex> lock(m_lineLock);
    const int result = CUSBPort::Open(path);
    if (result == 0)
    {
        // After a successful open, DTR goes off and RTS goes on, so the line starts in a known
        // control state.
        SetLine(6);
        SetLine(3);
    }
    return result;
}

void CThreadedProlificPort::CloseLine()
{
    std::lock_guard<std::recursive_mutex> lock(m_lineLock);
    // Taking the lock means the handle is not closed while a settings call on the consumer's
    // thread is still using it.
    CUSBPort::Close();
}
