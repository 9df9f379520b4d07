/*
 * Reads a hiddev node usage by usage and rebuilds whole reports from the events. Each report is
 * kept as a byte vector headed by its id, with one flag per usage telling which values have
 * arrived. Open sizes these from the input report and field information and fills them with
 * current values. ReadReports queues new usage events, and Assemble copies a report into the
 * caller's buffer when every usage has arrived, when a usage repeats first, or at an end-of-report
 * marker. CThreadedHIDPort runs this on its own thread, cuts read bytes into packets and sends
 * queued packets no sooner than 10 ms apart.
 */
#include "didir/devices/HIDPort.h"

#include "didir/devices/DeviceEnvironment.h"
#include "didir/devices/HidDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>

namespace
{
// HID report ids are one byte.
constexpr int kMaxReportId = 255;
} // namespace

CHIDPort::CHIDPort()
{
    std::memset(m_outputUsages, 0, sizeof m_outputUsages);
    std::memset(m_inputUsages, 0, sizeof m_inputUsages);
}

CHIDPort::~CHIDPort()
{
    Close();
}

int CHIDPort::Open(const char* path)
{
    if (IsOpen())
        Close();
    // Every open waits one second first, and a port already open is closed before that.
    DeviceSleepMs(1000);
    IHidDevice& hid = HidDevice();
    const int fd = hid.Open(path ? path : "", O_RDWR | O_NONBLOCK);
    // Failures return errno, or EIO when errno is zero; success returns 0.
    if (fd < 0)
        return errno ? errno : EIO;
    if (hid.Ioctl(fd, HIDIOCGDEVINFO, &m_devInfo) < 0)
    {
        const int error = errno ? errno : EIO;
        hid.Close(fd);
        return error;
    }
    // With these flags, reads return usage references, including the end-of-report marker that
    // Assemble relies on.
    m_nFlags = HIDDEV_FLAG_UREF | HIDDEV_FLAG_REPORT;
    if (hid.Ioctl(fd, HIDIOCSFLAG, &m_nFlags) < 0)
    {
        const int error = errno ? errno : EIO;
        hid.Close(fd);
        return error;
    }
    m_nFd = fd;
    m_nLargestReport = 0;
    hiddev_report_info report{};
    report.report_type = HID_REPORT_TYPE_INPUT;
    report.report_id = HID_REPORT_ID_FIRST;
    // Walks the input reports from HID_REPORT_ID_FIRST, then id|HID_REPORT_ID_NEXT, until the
    // request fails; an id above 255 also ends the walk.
    while (hid.Ioctl(fd, HIDIOCGREPORTINFO, &report) >= 0)
    {
        const uint32_t id = report.report_id & HID_REPORT_ID_MASK;
        if (id > uint32_t(kMaxReportId))
            break;
        const int r = int(id);
        // The vectors grow to the highest id seen; ids skipped in between stay empty and are
        // ignored by Assemble.
        if (int(m_reports.size()) < r + 1)
        {
            m_reports.resize(size_t(r + 1));
            m_receivedUsages.resize(size_t(r + 1));
        }
        int usages = 0;
        // A report's width is the largest maxusage of its fields, e.g. fields of 8 and 16 usages
        // give 16 flags and a 17-byte report with the id byte.
        for (uint32_t f = 0; f < report.num_fields; ++f)
        {
            hiddev_field_info field{};
            field.report_type = HID_REPORT_TYPE_INPUT;
            field.report_id = id;
            field.field_index = f;
            if (hid.Ioctl(fd, HIDIOCGFIELDINFO, &field) >= 0)
                usages = std::max(usages, int(field.maxusage));
        }
        // Reports beyond the usage-reference areas are not supported.
        if (usages > kMaxUsages || usages < 0)
            usages = 0;
        m_reports[size_t(r)].resize(size_t(usages + 1), 0);
        m_receivedUsages[size_t(r)].resize(size_t(usages), false);
        m_nLargestReport = std::max(m_nLargestReport, usages);
        ReadInitialReport(r, usages);
        report.report_type = HID_REPORT_TYPE_INPUT;
        report.report_id = id | HID_REPORT_ID_NEXT;
    }
    m_bOpen.store(true, std::memory_order_release);
    return 0;
}

// Requests the report, then reads usage i of field 0 into byte i+1, keeping only the low byte, so
// a new port starts from the device's current values. It uses m_inputUsages[0] as scratch.
void CHIDPort::ReadInitialReport(int reportId, int usageCount)
{
    IHidDevice& hid = HidDevice();
    std::vector<uint8_t>& bytes = m_reports[size_t(reportId)];
    bytes[0] = uint8_t(reportId);
    hiddev_report_info report{};
    report.report_type = HID_REPORT_TYPE_INPUT;
    report.report_id = uint32_t(reportId);
    if (hid.Ioctl(m_nFd, HIDIOCGREPORT, &report) < 0)
        return;
    for (int i = 0; i < usageCount; ++i)
    {
        hiddev_usage_ref& ref = m_inputUsages[0];
        std::memset(&ref, 0, sizeof ref);
        ref.report_type = HID_REPORT_TYPE_INPUT;
        ref.report_id = uint32_t(reportId);
        ref.field_index = 0;
        ref.usage_index = uint32_t(i);
        if (hid.Ioctl(m_nFd, HIDIOCGUSAGE, &ref) >= 0)
            bytes[size_t(i + 1)] = uint8_t(ref.value);
    }
}

void CHIDPort::Close()
{
    if (m_nFd >= 0)
        HidDevice().Close(m_nFd);
    m_nFd = -1;
    m_bOpen.store(false, std::memory_order_release);
}

// For kShortRecordProduct each copy drops the last two bytes, e.g. a 17-byte report copies 15;
// never below zero.
int CHIDPort::ReportCopyLength(int reportId) const
{
    int length = int(m_reports[size_t(reportId)].size());
    if (m_devInfo.product == int16_t(kShortRecordProduct))
        length = std::max(0, length - 2);
    return length;
}

// Appends at *count and clears the received flags, so the next copy of this report needs fresh
// usages or a marker.
void CHIDPort::CopyReport(int reportId, uint8_t* buffer, int* count)
{
    const int length = ReportCopyLength(reportId);
    if (length > 0)
        std::memcpy(buffer + *count, m_reports[size_t(reportId)].data(), size_t(length));
    *count += length;
    std::fill(m_receivedUsages[size_t(reportId)].begin(), m_receivedUsages[size_t(reportId)].end(), false);
}

int CHIDPort::ReadReports(uint8_t* buffer, int size)
{
    if (!IsOpen() || size <= 0 || !buffer)
        return 0;
    // Non-blocking read of usage references; a partial trailing record is dropped by the division.
    const ssize_t n = HidDevice().Read(m_nFd, m_inputUsages, sizeof m_inputUsages);
    if (n > 0)
    {
        const size_t records = size_t(n) / sizeof(hiddev_usage_ref);
        for (size_t i = 0; i < records; ++i)
            m_events.push_back(m_inputUsages[i]);
    }
    if (!m_events.empty())
        return Assemble(buffer, size);
    // Nothing new: deliver what was collected of the current report.
    const int r = m_nCurrentReportId;
    if (r < 0 || r >= int(m_reports.size()))
        return 0;
    const std::vector<bool>& bits = m_receivedUsages[size_t(r)];
    // A report is delivered only when at least one usage is new and it fits; m_bDelivered then
    // makes the next end-of-report marker copy nothing.
    if (std::find(bits.begin(), bits.end(), true) == bits.end())
        return 0;
    if (ReportCopyLength(r) > size)
        return 0;
    int count = 0;
    CopyReport(r, buffer, &count);
    m_bDelivered = true;
    return count;
}

int CHIDPort::Assemble(uint8_t* buffer, int size)
{
    int count = 0;
    m_nCurrentReportId = 0;
    while (!m_events.empty())
    {
        const hiddev_usage_ref e = m_events.front();
        const bool endOfReport = e.field_index == HID_FIELD_INDEX_NONE;
        // Reports the device did not declare (ids past the largest, and the
        // gaps below it, which have no bytes) are ignored.
        if (e.report_id >= m_reports.size() || m_reports[size_t(e.report_id)].empty())
        {
            m_events.pop_front();
            continue;
        }
        const int r = int(e.report_id);
        std::vector<bool>& bits = m_receivedUsages[size_t(r)];
        // Usage indexes beyond the report's width are dropped.
        if (!endOfReport && e.usage_index >= bits.size())
        {
            m_events.pop_front();
            continue;
        }
        // Leave the event for the next read when its report would not fit.
        const bool copies = endOfReport ? !m_bDelivered : true;
        if (copies && count + ReportCopyLength(r) > size)
            break;
        m_nCurrentReportId = r;
        if (endOfReport)
        {
            // A marker right after a delivery only clears m_bDelivered; otherwise it copies the
            // report as it stands.
            if (m_bDelivered)
                m_bDelivered = false;
            else
                CopyReport(r, buffer, &count);
        }
        else
        {
            const size_t i = e.usage_index;
            // A usage arriving twice means a new report began, so the old values are copied out
            // before being overwritten.
            if (bits[i])
            {
                CopyReport(r, buffer, &count);
                m_bDelivered = true;
            }
            m_reports[size_t(r)][0] = uint8_t(r);
            m_reports[size_t(r)][i + 1] = uint8_t(e.value);
            bits[i] = true;
            // Once every flag is set the report is complete, e.g. after events for indexes 0 and 1
            // of a two-usage report.
            if (std::find(bits.begin(), bits.end(), false) == bits.end())
            {
                if (count + ReportCopyLength(r) > size)
                {
                    // Delivered at the next read that finds no new event.
                    m_events.pop_front();
                    break;
                }
                CopyReport(r, buffer, &count);
                m_bDelivered = true;
            }
        }
        m_events.pop_front();
    }
    return count;
}

// bytes[0] is the report id and bytes 1 to length-1 go into usages 0 to length-2 of field 0, so
// length may reach kMaxUsages+1. Only the final send decides the result; the per-usage sets are
// not checked.
int CHIDPort::WriteReport(uint32_t type, const uint8_t* bytes, int length)
{
    if (!bytes || length < 1 || length - 1 > kMaxUsages)
        return -1;
    IHidDevice& hid = HidDevice();
    for (int i = 0; i + 1 < length; ++i)
    {
        hiddev_usage_ref& ref = m_outputUsages[i];
        std::memset(&ref, 0, sizeof ref);
        ref.report_type = type;
        ref.report_id = bytes[0];
        ref.field_index = 0;
        ref.usage_index = uint32_t(i);
        ref.usage_code = 0;
        ref.value = bytes[i + 1];
        hid.Ioctl(m_nFd, HIDIOCSUSAGE, &ref);
    }
    hiddev_report_info report{};
    report.report_type = type;
    report.report_id = bytes[0];
    report.num_fields = 1;
    return hid.Ioctl(m_nFd, HIDIOCSREPORT, &report) < 0 ? -1 : 0;
}

int CHIDPort::WriteOutputReport(const uint8_t* bytes, int length)
{
    return WriteReport(HID_REPORT_TYPE_OUTPUT, bytes, length);
}

bool CHIDPort::WriteFeatureReport(const uint8_t* bytes, int length)
{
    // Returns true whatever WriteReport returned.
    WriteReport(HID_REPORT_TYPE_FEATURE, bytes, length);
    return true;
}

// ------------------------------------------------------------ threaded

CThreadedHIDPort::CThreadedHIDPort() : m_nLastSendMs(GetTickCountMs()) {}

CThreadedHIDPort::~CThreadedHIDPort()
{
    Close();
}

int CThreadedHIDPort::Open(const char* path)
{
    return OpenThreaded(path);
}

void CThreadedHIDPort::Close()
{
    CloseThreaded();
}

// Each report becomes a new packet handed to the received queue.
void CThreadedHIDPort::OnReport(const uint8_t* bytes, int length, bool hasReportId)
{
    auto* packet = new CVXIOPacket;
    packet->SetData(bytes, unsigned(length), hasReportId, false);
    m_queue.PutReceived(packet);
}

void CThreadedHIDPort::ReadStep()
{
    const int n = ReadReports(m_readBuffer, sizeof m_readBuffer);
    if (n <= 0)
        return;
    // A record is the largest report plus its id byte, or that minus two for kShortRecordProduct.
    // For example, with 16 usages a record is 17 bytes (15 for that product), and 34 bytes read
    // give two packets.
    int record = GetLargestReport() + 1;
    if (m_devInfo.product == int16_t(kShortRecordProduct))
        record = GetLargestReport() - 1;
    record = std::max(record, 1);
    // Trailing bytes that do not fill a whole record are dropped.
    for (int at = 0; at + record <= n; at += record)
        OnReport(m_readBuffer + at, record, true);
}

void CThreadedHIDPort::SendStep()
{
    const uint32_t now = GetTickCountMs();
    if (!m_queue.HasToSend())
        return;
    // Sends only when more than 9 ms have passed since the last send; otherwise the to-send event
    // is reset and the 10 ms time-out in Run tries again.
    if (now - m_nLastSendMs > 9)
    {
        CVXIOPacket* packet = m_queue.GetToSend();
        if (!packet)
            return;
        if (packet->m_bFeature)
            WriteFeatureReport(packet->GetData(), int(packet->GetLength()));
        else
            WriteOutputReport(packet->GetData(), int(packet->GetLength()));
        delete packet;
        m_nLastSendMs = now;
    }
    else
        m_queue.ResetToSendEvent();
}

void CThreadedHIDPort::Run()
{
    // The open runs on the thread itself and its result goes to FinishOpen before any wait; a
    // failed open ends the thread.
    const int result = CHIDPort::Open(m_path.c_str());
    FinishOpen(result);
    if (result != 0)
        return;
    ipc::EventPollHandle nodeHandle;
    nodeHandle.descriptor = m_nFd;
    nodeHandle.wantedEvents = POLLIN | POLLPRI | POLLERR | POLLHUP;
    ipc::EventPollHandle* handles[] = {&nodeHandle, StopHandle(), m_queue.GetToSendHandle()};
    // A node that went away keeps reporting an error: from then on it is
    // read at the time-outs instead of waited on.
    bool nodeWaitable = true;
    for (;;)
    {
        // 10 ms while packets wait, to match the send spacing; 100 ms otherwise.
        const int timeout = (IsOpen() && m_queue.HasToSend()) ? 10 : 100;
        int result;
        if (nodeWaitable)
            result = ipc::CThreadBase::WaitForEvents(handles, 3, timeout);
        else
        {
            // Without the node, indexes are shifted by one so the cases keep their meaning.
            result = ipc::CThreadBase::WaitForEvents(handles + 1, 2, timeout);
            if (result >= 0)
                ++result;
        }
        switch (result)
        {
        case 0:
            if (nodeHandle.reportedEvents & (POLLERR | POLLHUP | POLLNVAL))
                nodeWaitable = false;
            nodeHandle.reportedEvents = 0;
            ReadStep();
            break;
        case 1:
            CHIDPort::Close();
            return;
        case 2:
            SendStep();
            break;
        // At a time-out the node is read and the queue tried, which keeps a node that can no
        // longer be waited on being read.
        case -2:
            ReadStep();
            SendStep();
            break;
        default:
            break;
        }
    }
}
