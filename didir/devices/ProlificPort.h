// A serial line behind the USB-serial bridge: line settings and control
// lines through the CDC class requests, serial bytes over the bulk
// endpoints; and the same line run by a reader thread.
#pragma once

#include "didir/devices/SerialLine.h"
#include "didir/devices/ThreadedSerialLine.h"
#include "didir/devices/USBPort.h"

class CProlificPort : public CUSBPort, public CSerialLine
{
public:
    CProlificPort() = default;
    ~CProlificPort() override;

    bool IsLineOpen() const override { return IsOpen(); }
    // The bulk read's result; 0 while closed.
    int Read(void* buffer, int length) override;
    void Write(const void* buffer, int length) override;
    // 3 RTS on, 4 RTS off, 5 DTR on, 6 DTR off; other codes send the
    // current state again. True when the request succeeded.
    bool SetLine(int code) override;

    uint32_t GetLineState() const { return m_nLineState; }

protected:
    bool ApplySettings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits) override;
    bool QuerySettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits) override;
    void BeginIdentification() override;
    void EndIdentification() override;
    void OnFirstIdentificationRead(int count) override;

private:
    uint32_t m_nLineState = 0;
    bool m_bHaveSaved = false;
    uint32_t m_savedBaud = 0;
    uint8_t m_savedData = 0, m_savedParity = 0, m_savedStop = 0;
};

class CThreadedProlificPort : public CThreadedSerialLine, public CProlificPort
{
public:
    CThreadedProlificPort() = default;
    ~CThreadedProlificPort() override;

    int Open(const char* path);
    void Close();
    using CProlificPort::Read;
    using CProlificPort::Write;
    using CThreadedPort::Read;
    using CThreadedPort::Write;

protected:
    CSerialLine& Line() override { return *this; }
    int OpenLine(const char* path) override;
    void CloseLine() override;
};
