// The logging state of the diagnostics window: the mask of message classes
// the board service writes to its log, and whether logging is stopped. The
// Messages menu changes it; what is to be sent to the service goes out
// through the send function (which sends only while connected).
//
// Thread: the GUI thread.
#pragma once

#include <functional>

namespace vxdiag
{

// The message classes of the board service's log.
enum LoggingMask : int
{
    LoggingNormal = 0x1,
    LoggingVerbose = 0x2,
    LoggingProcessedData = 0x4,
    LoggingRawData = 0x8,
    LoggingDebug = 0x10,
    LoggingSdk = 0x20,
    LoggingXyData = 0x40,
    LoggingFileInfo = 0x40000000,
};

class CLoggingState
{
public:
    explicit CLoggingState(std::function<void(int)> send) : m_send(std::move(send)) {}

    int Mask() const { return m_mask; }
    bool IsStopped() const { return m_stopped; }

    // A Show item: sets or clears its bit, sent unless logging is stopped.
    void SetBit(int bit, bool on);
    // Sets the bit and sends the mask even while stopped (an item that must
    // stay on).
    void EnsureBit(int bit);
    // A removed menu item whose bit was set: cleared and sent, stopped or not.
    void ClearBitAndSend(int bit);
    // Stop sends 0 (the mask is kept); start adds the normal bit and sends.
    void Toggle();
    // A connection came up: the service's mask with the normal bit, sent;
    // logging is no longer stopped.
    void Connected(int serviceMask);
    // The service's mask with the normal bit, taken without sending (the
    // window is built while connected).
    void Adopt(int serviceMask) { m_mask = serviceMask | LoggingNormal; }

private:
    std::function<void(int)> m_send;
    int m_mask = LoggingNormal;
    bool m_stopped = false;
};

} // namespace vxdiag
