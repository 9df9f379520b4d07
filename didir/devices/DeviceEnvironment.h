// What the device layer takes from its surroundings: the clock it times
// with, the places of /dev and /sys, and the maker's USB vendor id. Each can
// be replaced (tests run against a fake clock and a fake device tree).
#pragma once

#include <cstdint>
#include <string>

// The maker's USB vendor id: boards, bridges and pen displays carry it.
constexpr uint16_t kVeltraUsbVendorId = 0x2F1D;

// Milliseconds and sleeping for every time-out of the device layer.
class IDeviceClock
{
public:
    virtual ~IDeviceClock() = default;
    // Monotonic milliseconds (wraps around after 2^32 ms).
    virtual uint32_t NowMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
};

// The clock in force: the monotonic system clock unless replaced.
IDeviceClock& DeviceClock();
// Replaces the clock (null: back to the system clock). Not owned.
void SetDeviceClock(IDeviceClock* clock);

// Monotonic milliseconds of the clock in force.
uint32_t GetTickCountMs();
void DeviceSleepMs(uint32_t ms);
// Whether `now` has reached `deadline`, across the counter's wrap-around.
inline bool TickReached(uint32_t now, uint32_t deadline)
{
    return int32_t(now - deadline) >= 0;
}

// Prefixes for the fixed device places: DevicePath("/dev/") is "/dev/"
// unless a root was set, then root + "/dev/". Empty roots: the real places.
void SetDeviceRoots(const std::string& devRoot, const std::string& sysRoot);
std::string DevicePath(const char* absolute);
std::string SysfsPath(const char* absolute);
