// The thread that reports the maker's USB devices plugged in or pulled out
// after the enumerator has reported what was present: it polls the USB
// device list, keeps the devices of the previous pass with the port name
// each opens under, and compares.
#pragma once

#include "didir/devices/DeviceThread.h"
#include "didir/devices/VXDeviceInfo.h"

class CDeviceNotifier : public CDeviceThread
{
public:
    CDeviceNotifier(IVXEnumerator* enumerator, VXDeviceCallback arrival, VXDeviceCallback removal);
    ~CDeviceNotifier() override;

    void Run() override;

    // Pause between passes, and the wait for a device's node to appear.
    uint32_t m_nPollMs = 1000;
    uint32_t m_nNodeWaitMs = 5000;

private:
    IVXEnumerator* m_pEnumerator;
    VXDeviceCallback m_pfnArrival;
    VXDeviceCallback m_pfnRemoval;
};

// Hands the removal callback one connection for the vanished port (port
// kind 3, device type 0, flags 1, 1, 1).
void ReportRemovedPort(const VXDeviceCallback& removal, const CAtlString& path);
