// A stand-in for hiddev nodes: device information, input reports with
// their usages, events pushed by the test, and a log of written reports.
// Its descriptors are pipes, so a reader thread can wait on them.
#pragma once

#include "didir/devices/DeviceEnvironment.h"
#include "didir/devices/HidDevice.h"

#include <sys/ioctl.h>
#include <linux/hiddev.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace devtest
{

struct FakeHidNode
{
    hiddev_devinfo info{};
    // Reported as the ioctl result of HIDIOCAPPLICATION.
    uint32_t application = 0; // usage page << 16 | usage
    std::string serial;
    // Served by HIDIOCGUSAGE. These values never change with pushed events or written reports.
    std::map<uint32_t, std::vector<uint8_t>> reports; // id -> initial usage values
    // When nonzero, Open fails with this errno.
    int openError = 0;
};

struct WrittenReport
{
    uint32_t type;
    uint32_t id;
    std::vector<uint8_t> values;
    uint32_t atMs;
};

class FakeHid : public IHidDevice
{
public:
    // Saves whatever HID device is installed and installs itself. The destructor puts the saved
    // one back and closes the pipes of every still-open handle.
    FakeHid() : m_previous(&HidDevice()) { SetHidDevice(this); }
    ~FakeHid() override
    {
        SetHidDevice(m_previous);
        for (auto& entry : m_open)
            close(entry.second.writeEnd), close(entry.first);
    }

    // The node's fields may be changed through the reference only while
    // no port thread uses the fake; `bus` and `device` are set at once.
    FakeHidNode& Add(const std::string& path, uint16_t vendor, uint16_t product, uint32_t bus = 0,
                     uint32_t device = 0)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // operator[] creates the node or reuses it. Adding a path twice resets the ids, but keeps
        // the serial and reports.
        FakeHidNode& node = m_nodes[path];
        // hiddev_devinfo holds vendor and product as signed 16-bit values. The cast keeps the bit
        // pattern, so 0xFFFF reads back as -1.
        node.info.vendor = int16_t(vendor);
        node.info.product = int16_t(product);
        node.info.busnum = bus;
        node.info.devnum = device;
        return node;
    }

    // Queues usage events (report id, usage index, value) for every open
    // descriptor of the node; usage index -1 is the end-of-report event.
    void Push(const std::string& path, const std::vector<std::array<int, 3>>& events)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto& entry : m_open)
        {
            // Only handles opened on this path get the events. A node with no open handle drops
            // them.
            if (entry.second.path != path)
                continue;
            for (const auto& e : events)
            {
                hiddev_usage_ref ref{};
                ref.report_type = HID_REPORT_TYPE_INPUT;
                ref.report_id = uint32_t(e[0]);
                // A negative usage index becomes field HID_FIELD_INDEX_NONE with usage 0, marking
                // the end of a report. Example: {5, -1, 0} ends report 5, and {5, 2, 9} sets usage
                // 2 of field 0 to 9.
                ref.field_index = e[1] < 0 ? HID_FIELD_INDEX_NONE : 0;
                ref.usage_index = e[1] < 0 ? 0 : uint32_t(e[1]);
                ref.value = e[2];
                entry.second.events.push_back(ref);
            }
            (void)!write(entry.second.writeEnd, "x", 1);
        }
    }

    std::vector<WrittenReport> Written()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_written;
    }
    int OpenCount()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return int(m_open.size());
    }

    int Open(const char* path, int) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_nodes.find(path);
        if (it == m_nodes.end())
        {
            errno = ENOENT;
            return -1;
        }
        if (it->second.openError)
        {
            errno = it->second.openError;
            return -1;
        }
        // A nonblocking pipe stands for the node. Its read end is the descriptor handed out and
        // the key in m_open.
        int fds[2];
        if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            return -1;
        Handle& handle = m_open[fds[0]];
        handle.path = path;
        handle.writeEnd = fds[1];
        return fds[0];
    }
    // An unknown descriptor returns -1 and closes nothing.
    int Close(int fd) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_open.find(fd);
        if (it == m_open.end())
            return -1;
        close(it->second.writeEnd);
        close(fd);
        m_open.erase(it);
        return 0;
    }
    ssize_t Read(int fd, void* buffer, size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_open.find(fd);
        if (it == m_open.end())
        {
            errno = EBADF;
            return -1;
        }
        // Wake-up bytes are drained first. The byte written below, when events remain, then
        // re-arms the pipe.
        char drain[64];
        while (read(fd, drain, sizeof drain) > 0)
        {
        }
        auto& events = it->second.events;
        // Only whole records are returned. Example: with room for 10 records and 3 queued, 3 are
        // returned. A buffer smaller than one record takes nothing and ends in EAGAIN, and the
        // re-arm byte is still written.
        const size_t most = length / sizeof(hiddev_usage_ref);
        size_t n = 0;
        auto* out = static_cast<hiddev_usage_ref*>(buffer);
        while (n < most && !events.empty())
        {
            out[n++] = events.front();
            events.erase(events.begin());
        }
        if (!events.empty())
            (void)!write(it->second.writeEnd, "x", 1);
        // An empty queue behaves like a nonblocking node with no input.
        if (n == 0)
        {
            errno = EAGAIN;
            return -1;
        }
        return ssize_t(n * sizeof(hiddev_usage_ref));
    }
    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_open.find(fd);
        if (it == m_open.end())
        {
            errno = EBADF;
            return -1;
        }
        // The path came from a successful Open, so operator[] finds the existing node.
        FakeHidNode& node = m_nodes[it->second.path];
        Handle& handle = it->second;
        switch (request)
        {
        case HIDIOCGDEVINFO:
            *static_cast<hiddev_devinfo*>(arg) = node.info;
            return 0;
        case HIDIOCSFLAG:
            return 0;
        case HIDIOCAPPLICATION:
            return int(node.application);
        case HIDIOCGSTRING:
        {
            auto* text = static_cast<hiddev_string_descriptor*>(arg);
            if (node.serial.empty())
                return -1;
            // Returns the serial's length. An empty serial makes the request fail with -1.
            std::strncpy(text->value, node.serial.c_str(), sizeof text->value - 1);
            return int(node.serial.size());
        }
        case HIDIOCGREPORTINFO:
        {
            auto* info = static_cast<hiddev_report_info*>(arg);
            const uint32_t id = info->report_id & HID_REPORT_ID_MASK;
            // HID_REPORT_ID_FIRST starts at the smallest id, and any other request moves to the
            // next id above the given one. Example with reports {1, 4}: FIRST gives 1, then 1
            // gives 4, then 4 fails with EINVAL.
            auto next =
                (info->report_id & HID_REPORT_ID_FIRST) ? node.reports.begin() : node.reports.upper_bound(id);
            if (next == node.reports.end())
            {
                errno = EINVAL;
                return -1;
            }
            info->report_id = next->first;
            // Each report has exactly one field, whose usage count is the length of its value
            // list.
            info->num_fields = 1;
            return 0;
        }
        case HIDIOCGFIELDINFO:
        {
            auto* field = static_cast<hiddev_field_info*>(arg);
            auto report = node.reports.find(field->report_id);
            if (report == node.reports.end())
                return -1;
            field->maxusage = uint32_t(report->second.size());
            return 0;
        }
        case HIDIOCGREPORT:
            // A no-op, because HIDIOCGUSAGE reads the node's fixed values directly.
            return 0;
        case HIDIOCGUSAGE:
        {
            auto* ref = static_cast<hiddev_usage_ref*>(arg);
            auto report = node.reports.find(ref->report_id);
            if (report == node.reports.end() || ref->usage_index >= report->second.size())
                return -1;
            ref->value = report->second[ref->usage_index];
            return 0;
        }
        case HIDIOCSUSAGE:
        {
            auto* ref = static_cast<hiddev_usage_ref*>(arg);
            // Values are staged per handle. The vector grows to the index, so skipped usages
            // become 0. Example: index 3 on an empty stage gives {0, 0, 0, value}, with the value
            // cut to one byte.
            if (handle.staged.size() <= ref->usage_index)
                handle.staged.resize(ref->usage_index + 1);
            handle.staged[ref->usage_index] = uint8_t(ref->value);
            handle.stagedType = ref->report_type;
            return 0;
        }
        case HIDIOCSREPORT:
        {
            auto* info = static_cast<hiddev_report_info*>(arg);
            // The log entry takes the report type from the request rather than from stagedType, is
            // stamped with GetTickCountMs, and clears the stage for the next report.
            m_written.push_back({info->report_type, info->report_id, handle.staged, GetTickCountMs()});
            handle.staged.clear();
            return 0;
        }
        default:
            errno = ENOTTY;
            return -1;
        }
    }

private:
    // State of one open descriptor: its node path, the pipe's write end, the queued input events
    // and the staged output bytes.
    struct Handle
    {
        std::string path;
        int writeEnd = -1;
        std::vector<hiddev_usage_ref> events;
        std::vector<uint8_t> staged;
        uint32_t stagedType = 0;
    };
    // The HID device that was installed before this one, put back by the destructor.
    IHidDevice* m_previous;
    std::mutex m_lock;
    std::map<std::string, FakeHidNode> m_nodes;
    std::map<int, Handle> m_open;
    std::vector<WrittenReport> m_written;
};

} // namespace devtest
