// Test helpers of the device layer: a fast clock, pty pairs, a serial line
// with modem lines of its own in front of a pty, waiting for packets.
#pragma once

#include "didir/devices/DeviceEnvironment.h"
#include "didir/devices/SerialLineOps.h"
#include "didir/devices/TwoThreadIOQueue.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace devtest
{

// A clock that runs `factor` times faster than real time: sleeps are that
// much shorter, so timed exchanges keep their order with a peer thread.
class ScaledClock : public IDeviceClock
{
public:
    explicit ScaledClock(unsigned factor = 20) : m_factor(factor), m_start(std::chrono::steady_clock::now())
    {
    }
    uint32_t NowMs() override
    {
        const auto real =
            std::chrono::steady_clock::now() - m_start - std::chrono::microseconds(m_pausedUs.load());
        return uint32_t(std::chrono::duration_cast<std::chrono::microseconds>(real).count() * m_factor /
                        1000) +
               1000;
    }
    void SleepMs(uint32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(uint64_t(ms) * 1000 / m_factor));
    }

protected:
    // Real time that does not count on this clock.
    void Pause(std::chrono::steady_clock::duration paused)
    {
        m_pausedUs += std::chrono::duration_cast<std::chrono::microseconds>(paused).count();
    }

private:
    unsigned m_factor;
    std::chrono::steady_clock::time_point m_start;
    std::atomic<int64_t> m_pausedUs{0};
};

// A clock that moves only when slept on (or advanced); counts the sleeps.
class ManualClock : public IDeviceClock
{
public:
    uint32_t NowMs() override { return m_now.load(); }
    void SleepMs(uint32_t ms) override
    {
        m_now += ms;
        std::lock_guard<std::mutex> lock(m_lock);
        sleeps.push_back(ms);
    }
    void Advance(uint32_t ms) { m_now += ms; }
    std::vector<uint32_t> sleeps;

private:
    std::atomic<uint32_t> m_now{5000};
    std::mutex m_lock;
};

// A clock like ScaledClock whose time stands still while the far end of a
// line is not settled (settled() false: bytes on their way through the pty,
// or a peer that has not yet taken in what was written to it). A timed
// exchange with a peer thread then ends as the peer answers, however late
// a loaded machine lets the peer run; a peer that does not answer still
// lets the time run out.
class PacedClock : public ScaledClock
{
public:
    PacedClock(unsigned factor, std::function<bool()> settled)
        : ScaledClock(factor), m_settled(std::move(settled))
    {
    }
    uint32_t NowMs() override
    {
        Settle();
        return ScaledClock::NowMs();
    }
    void SleepMs(uint32_t ms) override
    {
        Settle();
        ScaledClock::SleepMs(ms);
    }

private:
    // Waits, off the clock, until the line is settled (a minute at the most:
    // a peer that never settles is a fault the exchange then shows).
    void Settle()
    {
        const auto start = std::chrono::steady_clock::now();
        while (!m_settled() && std::chrono::steady_clock::now() - start < std::chrono::minutes(1))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Pause(std::chrono::steady_clock::now() - start);
    }
    std::function<bool()> m_settled;
};

// Installs a clock for the scope.
class ClockScope
{
public:
    explicit ClockScope(IDeviceClock* clock) { SetDeviceClock(clock); }
    ~ClockScope() { SetDeviceClock(nullptr); }
};

// A pty pair; the slave's path is what a port opens.
struct PtyPair
{
    int master = -1;
    int slave = -1;
    std::string slavePath;
    PtyPair()
    {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) == 0)
        {
            slavePath = name;
            fcntl(master, F_SETFD, FD_CLOEXEC);
            fcntl(slave, F_SETFD, FD_CLOEXEC);
        }
    }
    // Bytes the slave's reader may take now (sent into the master and
    // through the pty already).
    size_t SlaveUnread() const
    {
        int n = 0;
        return ioctl(slave, FIONREAD, &n) == 0 && n > 0 ? size_t(n) : 0;
    }
    ~PtyPair()
    {
        if (master >= 0)
            close(master);
        if (slave >= 0)
            close(slave);
    }
    void Send(const std::vector<uint8_t>& bytes) const
    {
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }
    // Reads what the port wrote, waiting up to timeoutMs for `count` bytes.
    std::vector<uint8_t> Receive(size_t count, int timeoutMs = 2000) const
    {
        std::vector<uint8_t> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < count && std::chrono::steady_clock::now() < end)
        {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && (p.revents & POLLIN))
            {
                uint8_t buffer[4096];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0)
                    out.insert(out.end(), buffer, buffer + n);
            }
        }
        return out;
    }
};

// Line operations over a pty that keep the terminal attributes and modem
// lines themselves (a pty forces 8 bits, no parity and has no modem lines)
// and record every line call.
class FakeLineOps : public ISerialLineOps
{
public:
    int Open(const char* path, int flags) override
    {
        lastFlags = flags;
        return ISerialLineOps::Open(path, flags);
    }
    int GetAttr(int fd, termios* attributes) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_haveAttributes)
        {
            if (ISerialLineOps::GetAttr(fd, &m_attributes) != 0)
                return -1;
            m_haveAttributes = true;
        }
        *attributes = m_attributes;
        return 0;
    }
    int SetAttr(int fd, int action, const termios* attributes) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_attributes = *attributes;
        m_haveAttributes = true;
        calls.push_back("setattr");
        (void)fd;
        (void)action;
        return 0;
    }
    int ModemLines(int, unsigned long request, int* bits) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (request == TIOCMBIS)
        {
            modem |= *bits;
            calls.push_back(*bits == TIOCM_RTS ? "rts+" : "dtr+");
            if (onModem)
                onModem(modem);
        }
        else if (request == TIOCMBIC)
        {
            modem &= ~*bits;
            calls.push_back(*bits == TIOCM_RTS ? "rts-" : "dtr-");
            if (onModem)
                onModem(modem);
        }
        else if (request == TIOCMGET)
            *bits = brokenModem ? 0 : modem;
        return 0;
    }
    int Flow(int, int action) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        calls.push_back("flow" + std::to_string(action));
        return 0;
    }
    // Reads and writes count what went through.
    ssize_t Read(int fd, void* buffer, size_t length) override
    {
        const ssize_t n = ISerialLineOps::Read(fd, buffer, length);
        if (n > 0)
            bytesRead += uint64_t(n);
        return n;
    }
    ssize_t Write(int fd, const void* buffer, size_t length) override
    {
        const ssize_t n = ISerialLineOps::Write(fd, buffer, length);
        if (n > 0)
            bytesWritten += uint64_t(n);
        return n;
    }
    int Flush(int, int) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        calls.push_back("flush");
        return 0;
    }
    termios Attributes()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_attributes;
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return calls;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        calls.clear();
    }
    int Modem()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return modem;
    }

    int lastFlags = 0;
    std::atomic<uint64_t> bytesRead{0};
    std::atomic<uint64_t> bytesWritten{0};
    int modem = 0;
    bool brokenModem = false;
    std::function<void(int)> onModem; // called under the lock
    std::vector<std::string> calls;

private:
    std::mutex m_lock;
    termios m_attributes{};
    bool m_haveAttributes = false;
};

// Waits for the next packet of a port's read event (up to timeoutMs).
template <class Port> CVXIOPacket* WaitPacket(Port& port, int timeoutMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (CVXIOPacket* packet = port.Read())
            return packet;
        ipc::EventPollHandle* handles[] = {port.GetReadEvent()};
        ipc::CThreadBase::WaitForEvents(handles, 1, 50);
    }
    return nullptr;
}

inline std::vector<uint8_t> Bytes(const CVXIOPacket* packet)
{
    if (!packet || !packet->GetData())
        return {};
    return std::vector<uint8_t>(packet->GetData(), packet->GetData() + packet->GetLength());
}

} // namespace devtest
