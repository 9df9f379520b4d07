// The wireless slate over the Bluetooth HID profile: the control channel
// (PSM 17) and the interrupt channel (PSM 19); and the same port run by a
// reader thread.
#pragma once

#include "didir/devices/ThreadedPort.h"

#include <atomic>

class CBTPort
{
public:
    CBTPort() = default;
    virtual ~CBTPort();
    CBTPort(const CBTPort&) = delete;
    CBTPort& operator=(const CBTPort&) = delete;

    // 0 when both channels are connected, 1 otherwise (nothing stays open).
    int Connect(const char* address);
    void Close();
    bool IsOpen() const { return m_bOpen.load(std::memory_order_acquire); }

    // Report bytes (the transaction header dropped), 0 when closed, or the
    // socket read's result when that is 0 or negative.
    int Read(uint8_t* buffer, int length);
    // Output reports are not sent to the slate.
    void WriteOutput(const uint8_t* data, int length);
    // Sends the fixed feature request 53 03 00 on the control channel.
    bool WriteFeature();

    virtual void OnData(const uint8_t* data, int length, bool hasReportId) = 0;

protected:
    int m_nControlSocket = -1;
    int m_nInterruptSocket = -1;
    // What the last socket read returned.
    int m_nLastRead = 0;

private:
    std::atomic<bool> m_bOpen{false};
};

class CThreadedBTPort : public CThreadedPort, public CBTPort
{
public:
    CThreadedBTPort() = default;
    ~CThreadedBTPort() override;

    int Open(const char* address);
    void Close();
    using CThreadedPort::Read;

    void Run() override;
    void OnData(const uint8_t* data, int length, bool hasReportId) override;

private:
    void ReadOnce(bool* hungUp);
    void SendOnce();

    uint8_t m_readBuffer[2048];
};
