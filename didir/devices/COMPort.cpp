/*
 * Drives a serial line through a replaceable set of system calls. Open sets up raw 8-bit mode at
 * 9600 baud and the modem lines. ApplySettings and QuerySettings translate between numeric
 * settings and termios flags, and SetLine maps small codes to flow-control and modem-line
 * requests. Identification saves the attributes and switches to 1200 baud 8N1 with RTS cleared and
 * DTR raised; EndIdentification puts the attributes back. CThreadedCOMPort hands Open and Close to
 * its reader thread, which calls back into CCOMPort through OpenLine and CloseLine.
 */
#include "didir/devices/COMPort.h"

#include "didir/devices/DeviceEnvironment.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>

namespace
{

struct BaudEntry
{
    uint32_t baud;
    speed_t speed;
};

// Only these seven rates are known; ApplySettings leaves the speed unchanged for any other value,
// and QuerySettings leaves *baud untouched.
const BaudEntry kBauds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},  {9600, B9600},
                            {19200, B19200}, {38400, B38400}, {57600, B57600}};

} // namespace

// A null ops pointer selects the system implementation; the ops object is not owned.
CCOMPort::CCOMPort(ISerialLineOps* ops) : m_ops(ops ? ops : &SystemSerialLineOps()) {}

CCOMPort::~CCOMPort()
{
    Close();
}

int CCOMPort::Open(const char* path)
{
    // The settings calls of another thread see the descriptor change only
    // between their own calls.
    std::lock_guard<std::recursive_mutex> lock(m_lineLock);
    // The mutex is recursive because Close takes the same lock again here.
    if (IsLineOpen())
        Close();
    if (!path)
        return ENOENT;
    int flags = O_RDWR | O_NOCTTY;
    // Only paths starting with "/dev/cu." open blocking; every other path gets O_NONBLOCK.
    if (std::strncmp(path, "/dev/cu.", 8) != 0)
        flags |= O_NONBLOCK;
    const int fd = m_ops->Open(path, flags);
    // Falls back to EIO when errno is 0, so a failed open is never reported as success.
    if (fd < 0)
        return errno ? errno : EIO;
    m_nFd = fd;
    termios attributes{};
    m_ops->GetAttr(fd, &attributes);
    attributes.c_iflag = INPCK | IXANY;
    attributes.c_oflag = 0;
    attributes.c_cflag = CS8 | CREAD | CLOCAL;
    attributes.c_lflag = NOFLSH;
    attributes.c_cc[VMIN] = 0;
    // With VMIN 0 and VTIME 50, a blocking read returns after at most 5 s even when no byte
    // arrives.
    attributes.c_cc[VTIME] = 50;
    cfsetispeed(&attributes, B9600);
    cfsetospeed(&attributes, B9600);
    m_ops->SetAttr(fd, TCSAFLUSH, &attributes);
    // Drops DTR, then raises RTS; this is done before the open flag is set, since SetLine does not
    // test it.
    SetLine(6);
    SetLine(3);
    // Set last, so IsLineOpen is true only for a fully configured line.
    m_bOpen.store(true, std::memory_order_release);
    return 0;
}

void CCOMPort::Close()
{
    std::lock_guard<std::recursive_mutex> lock(m_lineLock);
    if (m_nFd >= 0)
        m_ops->Close(m_nFd);
    m_nFd = -1;
    m_bOpen.store(false, std::memory_order_release);
}

int CCOMPort::Read(void* buffer, int length)
{
    if (!IsLineOpen())
        return 0;
    return int(m_ops->Read(m_nFd, buffer, size_t(length)));
}

void CCOMPort::Write(const void* buffer, int length)
{
    if (!IsLineOpen() || length < 1)
        return;
    const uint8_t* at = static_cast<const uint8_t*>(buffer);
    int left = length;
    // Repeats short writes until all bytes are out; a result of 0 or -1, as on a full non-blocking
    // line, abandons the rest.
    while (left > 0)
    {
        const ssize_t n = m_ops->Write(m_nFd, at, size_t(left));
        if (n <= 0)
            return;
        at += n;
        left -= int(n);
    }
}

bool CCOMPort::ApplySettings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits)
{
    if (!IsLineOpen())
        return false;
    termios attributes{};
    if (m_ops->GetAttr(m_nFd, &attributes) != 0)
        return false;
    // Resets the control flags so size, parity and stop bits from before don't carry into the new
    // setting.
    attributes.c_cflag = CREAD | CLOCAL;
    for (const BaudEntry& entry : kBauds)
    {
        if (entry.baud == baud)
        {
            cfsetispeed(&attributes, entry.speed);
            cfsetospeed(&attributes, entry.speed);
        }
    }
    switch (dataBits)
    {
    case 5:
        attributes.c_cflag |= CS5;
        break;
    case 6:
        attributes.c_cflag |= CS6;
        break;
    case 7:
        attributes.c_cflag |= CS7;
        break;
    case 8:
        attributes.c_cflag |= CS8;
        break;
    default:
        // Unsupported values return false before SetAttr, leaving the line as it was.
        return false;
    }
    switch (parity)
    {
    case 0:
        // Parity 0 is none, 1 odd, 2 even.
        attributes.c_cflag &= ~tcflag_t(PARENB | PARODD);
        break;
    case 1:
        attributes.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        attributes.c_cflag |= PARENB;
        attributes.c_cflag &= ~tcflag_t(PARODD);
        break;
    default:
        return false;
    }
    switch (stopBits)
    {
    case 0:
        attributes.c_cflag &= ~tcflag_t(CSTOPB);
        break;
    case 1:
    case 2:
        // Both 1 and 2 set CSTOPB; 0 means a single stop bit.
        attributes.c_cflag |= CSTOPB;
        break;
    default:
        return false;
    }
    // TCSADRAIN applies the change only after queued output has been sent.
    return m_ops->SetAttr(m_nFd, TCSADRAIN, &attributes) == 0;
}

bool CCOMPort::QuerySettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits)
{
    termios attributes{};
    if (m_ops->GetAttr(m_nFd, &attributes) != 0)
        return false;
    if (baud)
    {
        const speed_t speed = cfgetospeed(&attributes);
        for (const BaudEntry& entry : kBauds)
        {
            if (entry.speed == speed)
                *baud = entry.baud;
        }
    }
    uint8_t bits = 8;
    switch (attributes.c_cflag & CSIZE)
    {
    case CS5:
        bits = 5;
        break;
    case CS6:
        bits = 6;
        break;
    case CS7:
        bits = 7;
        break;
    default:
        bits = 8;
        break;
    }
    if (dataBits)
        *dataBits = bits;
    if (parity)
        *parity = !(attributes.c_cflag & PARENB) ? 0 : (attributes.c_cflag & PARODD) ? 1 : 2;
    if (stopBits)
        *stopBits = !(attributes.c_cflag & CSTOPB) ? 0 : (dataBits && bits == 5) ? 1 : 2;
    return true;
}

bool CCOMPort::SetLine(int code)
{
    int bits = 0;
    // The set or clear request's own result is ignored; success is judged by reading the lines
    // back with TIOCMGET, so code 3 succeeds only if TIOCM_RTS then reads as set.
    auto modem = [&](unsigned long request, int line, bool raised)
    {
        bits = line;
        m_ops->ModemLines(m_nFd, request, &bits);
        int state = 0;
        if (m_ops->ModemLines(m_nFd, TIOCMGET, &state) != 0)
            return false;
        return bool(state & line) == raised;
    };
    // Codes 1 and 2 stop and restart input, 3 and 4 raise and drop RTS, 5 and 6 raise and drop
    // DTR, and 8 and 9 suspend and resume output; 7 and any other code return false.
    switch (code)
    {
    case 1:
        return m_ops->Flow(m_nFd, TCIOFF) == 0;
    case 2:
        return m_ops->Flow(m_nFd, TCION) == 0;
    case 3:
        return modem(TIOCMBIS, TIOCM_RTS, true);
    case 4:
        return modem(TIOCMBIC, TIOCM_RTS, false);
    case 5:
        return modem(TIOCMBIS, TIOCM_DTR, true);
    case 6:
        return modem(TIOCMBIC, TIOCM_DTR, false);
    case 8:
        return m_ops->Flow(m_nFd, TCOOFF) == 0;
    case 9:
        return m_ops->Flow(m_nFd, TCOON) == 0;
    default:
        return false;
    }
}

void CCOMPort::BeginIdentification()
{
    // Saved for EndIdentification, which must follow this call; only these termios attributes come
    // back there, not the modem lines.
    m_ops->GetAttr(m_nFd, &m_savedAttributes);
    SetLine(4);
    SetLine(5);
    m_ops->Flush(m_nFd, TCIOFLUSH);
    // The pause runs on the device clock, so a replaced clock decides how long it really lasts.
    DeviceSleepMs(200);
    ApplySettings(1200, 8, 0, 0);
}

void CCOMPort::EndIdentification()
{
    // TCSANOW restores at once, without waiting for output to drain.
    m_ops->SetAttr(m_nFd, TCSANOW, &m_savedAttributes);
}

// ------------------------------------------------------------ threaded

CThreadedCOMPort::CThreadedCOMPort(ISerialLineOps* ops) : CCOMPort(ops) {}

// Stops the thread while the object is whole, before ~CCOMPort closes the line again.
CThreadedCOMPort::~CThreadedCOMPort()
{
    Close();
}

int CThreadedCOMPort::Open(const char* path)
{
    return OpenThreaded(path);
}

void CThreadedCOMPort::Close()
{
    CloseThreaded();
}
