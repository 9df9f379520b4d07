// The reader thread of a serial line (termios line or USB-serial bridge):
// received bytes become packets with report id 0, queued packets are
// written without their report id (feature packets are dropped), and
// identification and detection run on the thread while the consumer waits.
#pragma once

#include "didir/devices/SerialLine.h"
#include "didir/devices/ThreadedPort.h"

#include <atomic>
#include <mutex>
#include <string>

class CThreadedSerialLine : public CThreadedPort
{
public:
    CThreadedSerialLine();

    // Has the reader thread read the identification text (line open), or
    // returns the previous one.
    std::string GetIdentification();
    // Has the reader thread detect the line settings (line open), or
    // returns the previous outcome.
    bool DetectSettings(bool pulseRts);

    void Run() override;

protected:
    virtual CSerialLine& Line() = 0;
    // Opens the line on the reader thread: 0 or an error number.
    virtual int OpenLine(const char* path) = 0;
    virtual void CloseLine() = 0;
    // A descriptor that is readable when bytes arrive, or -1 (polled).
    virtual int LineDescriptor() const { return -1; }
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
    bool m_bLineWaitable = true;
    // Guards the identification text and the pulse flag between threads.
    std::recursive_mutex m_lineResultLock;
};
