// The HID port's report assembly fed with arbitrary driver events: a
// device whose report layout comes from the first input bytes, then the
// rest of the input as usage-reference records, read in slices.
#include "didir/devices/DeviceEnvironment.h"
#include "didir/devices/HIDPort.h"
#include "didir/devices/HidDevice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace
{

class InstantClock : public IDeviceClock
{
public:
    uint32_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override { m_now += ms; }

private:
    uint32_t m_now = 0;
};

class Device : public IHidDevice
{
public:
    std::map<uint32_t, uint32_t> reports; // id -> usage count
    int16_t product = 1;
    const uint8_t* events = nullptr;
    size_t left = 0;
    size_t slice = 1;

    int Open(const char*, int) override { return 1000; }
    int Close(int) override { return 0; }
    ssize_t Read(int, void* buffer, size_t length) override
    {
        size_t n = std::min({left, length, slice * sizeof(hiddev_usage_ref)});
        n -= n % sizeof(hiddev_usage_ref);
        if (n == 0)
            return -1;
        std::memcpy(buffer, events, n);
        events += n;
        left -= n;
        return ssize_t(n);
    }
    int Ioctl(int, unsigned long request, void* arg) override
    {
        switch (request)
        {
        case HIDIOCGDEVINFO:
            static_cast<hiddev_devinfo*>(arg)->product = product;
            return 0;
        case HIDIOCGREPORTINFO:
        {
            auto* info = static_cast<hiddev_report_info*>(arg);
            const uint32_t id = info->report_id & HID_REPORT_ID_MASK;
            auto it = (info->report_id & HID_REPORT_ID_FIRST) ? reports.begin() : reports.upper_bound(id);
            if (it == reports.end())
                return -1;
            info->report_id = it->first;
            info->num_fields = 1;
            return 0;
        }
        case HIDIOCGFIELDINFO:
            static_cast<hiddev_field_info*>(arg)->maxusage =
                reports[static_cast<hiddev_field_info*>(arg)->report_id];
            return 0;
        default:
            return 0;
        }
    }
};

class Port : public CHIDPort
{
public:
    void OnReport(const uint8_t*, int, bool) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static InstantClock clock;
    SetDeviceClock(&clock);
    Device device;
    // Layout: report count, product selector, slice size, then per report
    // an id byte and a usage count byte pair (count * 8 + low bits).
    const size_t count = data[0] % 5;
    device.product = (data[1] & 1) ? int16_t(CHIDPort::kShortRecordProduct) : 1;
    device.slice = size_t(data[2] % 64) + 1;
    size_t at = 3;
    for (size_t i = 0; i < count && at + 2 <= size; ++i, at += 2)
        device.reports[data[at]] = uint32_t(data[at + 1]) * 5 + (data[at + 1] & 3);
    device.events = data + at;
    device.left = size - at;
    SetHidDevice(&device);
    {
        Port port;
        if (port.Open("/dev/hiddev0") == 0)
        {
            uint8_t buffer[2048];
            // Until the events run out: bytes short of one record are no event.
            for (int i = 0; i < 4096 && (device.left >= sizeof(hiddev_usage_ref) || i < 2); ++i)
            {
                const int n = port.ReadReports(buffer, sizeof buffer);
                if (n < 0 || n > int(sizeof buffer))
                    std::abort();
            }
        }
    }
    SetHidDevice(nullptr);
    SetDeviceClock(nullptr);
    return 0;
}
