// A serial line through the terminal interface (ttyS<n>, ttyUSB<n>), and
// the same line driven by a reader thread that turns received bytes into
// packets and runs identification and detection on request.
#pragma once

#include "didir/devices/SerialLine.h"
#include "didir/devices/SerialLineOps.h"
#include "didir/devices/ThreadedPort.h"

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

class CThreadedCOMPort : public CThreadedPort, public CCOMPort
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

    // Has the reader thread read the identification text (line open), or
    // returns the previous one.
    std::string GetIdentification();
    // Has the reader thread detect the line settings (line open), or
    // returns the previous outcome.
    bool DetectSettings(bool pulseRts);

    void Run() override;

protected:
    void OnThreadEnd() override;

private:
    void ReadStep();
    void SendStep();

    uint8_t m_readBuffer[2048];
    bool m_bPulseRts = true;
    ipc::CWaitEvent m_identifyRequest;
    ipc::CWaitEvent m_identifyDone;
    ipc::CWaitEvent m_detectRequest;
    ipc::CWaitEvent m_detectDone;
    char m_szIdentification[256] = {};
    std::atomic<bool> m_bDetected{false};
    // The line's descriptor is waited on until it reports a hang-up.
    bool m_bLineWaitable = true;
};
