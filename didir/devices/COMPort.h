// A serial line through the terminal interface (ttyS<n>, ttyUSB<n>), and
// the same line driven by a reader thread that turns received bytes into
// packets and runs identification and detection on request.
#pragma once

#include "didir/devices/SerialLine.h"
#include "didir/devices/SerialLineOps.h"
#include "didir/devices/ThreadedSerialLine.h"

#include <atomic>
#include <string>

class CCOMPort : public CSerialLine
{
public:
    explicit CCOMPort(ISerialLineOps* ops = nullptr);
    ~CCOMPort() override;

    // 0, or the error number of the failed open.
    int Open(const char* path);
    void Close();
    bool IsLineOpen() const override { return m_bOpen.load(std::memory_order_acquire); }

    // 0 while closed, else one read of the descriptor (-1: nothing waiting).
    int Read(void* buffer, int length) override;
    void Write(const void* buffer, int length) override;
    bool SetLine(int code) override;

    int GetDescriptor() const { return m_nFd; }

protected:
    bool ApplySettings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits) override;
    bool QuerySettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits) override;
    void BeginIdentification() override;
    void EndIdentification() override;

    ISerialLineOps* m_ops;
    std::atomic<bool> m_bOpen{false};
    int m_nFd = -1;

private:
    termios m_savedAttributes{};
};

class CThreadedCOMPort : public CThreadedSerialLine, public CCOMPort
{
public:
    explicit CThreadedCOMPort(ISerialLineOps* ops = nullptr);
    ~CThreadedCOMPort() override;

    // Starts the reader thread, which opens the line; 0 or an error number.
    int Open(const char* path);
    // Stops the reader thread, which closes the line.
    void Close();
    using CCOMPort::Read;
    using CCOMPort::Write;
    using CThreadedPort::Read;
    using CThreadedPort::Write;

protected:
    CSerialLine& Line() override { return *this; }
    int OpenLine(const char* path) override { return CCOMPort::Open(path); }
    void CloseLine() override { CCOMPort::Close(); }
    int LineDescriptor() const override { return m_nFd; }
};
