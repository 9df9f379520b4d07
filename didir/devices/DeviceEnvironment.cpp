/*
 * Holds the replaceable clock and the two root prefixes behind the device-layer accessors. The
 * clock pointer is atomic and the roots are guarded by a mutex, so either can be changed while
 * other threads read them.
 */
#include "didir/devices/DeviceEnvironment.h"

#include <atomic>
#include <mutex>
#include <time.h>

namespace
{

class CSystemClock : public IDeviceClock
{
public:
    uint32_t NowMs() override
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Truncated to 32 bits: 5 s and 250,000,000 ns give 5250, and the count wraps after about
        // 49.7 days.
        return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
    }
    void SleepMs(uint32_t ms) override
    {
        timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
        // nanosleep writes back the time still left, so an interrupted sleep resumes with only
        // that remainder.
        while (nanosleep(&ts, &ts) != 0)
        {
        }
    }
};

CSystemClock g_systemClock;
std::atomic<IDeviceClock*> g_clock{nullptr};

std::mutex g_rootsLock;
std::string g_devRoot;
std::string g_sysRoot;

} // namespace

IDeviceClock& DeviceClock()
{
    IDeviceClock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : g_systemClock;
}

void SetDeviceClock(IDeviceClock* clock)
{
    g_clock.store(clock, std::memory_order_release);
}

uint32_t GetTickCountMs()
{
    return DeviceClock().NowMs();
}

void DeviceSleepMs(uint32_t ms)
{
    DeviceClock().SleepMs(ms);
}

void SetDeviceRoots(const std::string& devRoot, const std::string& sysRoot)
{
    std::lock_guard<std::mutex> lock(g_rootsLock);
    g_devRoot = devRoot;
    g_sysRoot = sysRoot;
}

std::string DevicePath(const char* absolute)
{
    std::lock_guard<std::mutex> lock(g_rootsLock);
    // Plain concatenation: root "/tmp/t" with "/dev/" gives "/tmp/t/dev/".
    return g_devRoot + absolute;
}

std::string SysfsPath(const char* absolute)
{
    std::lock_guard<std::mutex> lock(g_rootsLock);
    return g_sysRoot + absolute;
}
