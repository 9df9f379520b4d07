// A HID device node (hiddev): reports rebuilt from the driver's per-usage
// events, output and feature reports written usage by usage; and the same
// node run by a reader thread that exchanges packets with its consumer.
#pragma once

#include "didir/devices/ThreadedPort.h"

#include <atomic>
#include <deque>
#include <sys/ioctl.h>
#include <linux/hiddev.h>
#include <vector>

class CHIDPort
{
public:
    // Size of the usage-reference areas: the most usages a report may have.
    static constexpr int kMaxUsages = 1024;

    CHIDPort();
    virtual ~CHIDPort();
    CHIDPort(const CHIDPort&) = delete;
    CHIDPort& operator=(const CHIDPort&) = delete;

    // 0, or the error number of the open or of the first failing set-up.
    int Open(const char* path);
    void Close();
    bool IsOpen() const { return m_bOpen.load(std::memory_order_acquire); }

    // Reads pending events and appends the reports they complete to the
    // buffer (never beyond `size`); returns the bytes appended.
    int ReadReports(uint8_t* buffer, int size);
    // bytes[0] is the report id, the rest the usages; the result of the
    // final send request (0 success, -1 failure or refused).
    int WriteOutputReport(const uint8_t* bytes, int length);
    bool WriteFeatureReport(const uint8_t* bytes, int length);

    const hiddev_devinfo& GetDeviceInfo() const { return m_devInfo; }
    int GetLargestReport() const { return m_nLargestReport; }

    // Receives each report record of the owner's read loop.
    virtual void OnReport(const uint8_t* bytes, int length, bool hasReportId) = 0;

    static constexpr uint16_t kShortRecordProduct = 3000;

protected:
    int m_nFd = -1;
    hiddev_devinfo m_devInfo{};

private:
    int WriteReport(uint32_t type, const uint8_t* bytes, int length);
    void ReadInitialReport(int reportId, int usageCount);
    int ReportCopyLength(int reportId) const;
    void CopyReport(int reportId, uint8_t* buffer, int* count);
    int Assemble(uint8_t* buffer, int size);

    std::atomic<bool> m_bOpen{false};
    hiddev_usage_ref m_outputUsages[kMaxUsages];
    hiddev_usage_ref m_inputUsages[kMaxUsages];
    int m_nLargestReport = 0;
    std::vector<std::vector<uint8_t>> m_reports;
    std::vector<std::vector<bool>> m_receivedUsages;
    std::deque<hiddev_usage_ref> m_events;
    int m_nFlags = 0;
    int m_nCurrentReportId = 0;
    bool m_bDelivered = false;
};

class CThreadedHIDPort : public CThreadedPort, public CHIDPort
{
public:
    CThreadedHIDPort();
    ~CThreadedHIDPort() override;

    int Open(const char* path);
    void Close();
    using CThreadedPort::Read;
    using CThreadedPort::Write;

    void Run() override;
    void OnReport(const uint8_t* bytes, int length, bool hasReportId) override;

private:
    void ReadStep();
    void SendStep();

    uint8_t m_readBuffer[2048];
    uint32_t m_nLastSendMs;
};
