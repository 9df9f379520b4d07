// The enumerator of the device access layer: finds the product line's
// devices on serial lines, the USB-serial bridge, HID nodes, raw USB and
// Bluetooth, and watches for USB devices plugged in or out.
#pragma once

#include "didir/devices/DeviceNotifier.h"
#include "didir/devices/VXDeviceInfo.h"

class CVXEnumerator : public IVXEnumerator
{
public:
    CVXEnumerator();
    ~CVXEnumerator() override;

    bool EnumerateDevices(const VXDeviceCallback& callback) override;
    void IdentifyPort(const VXDeviceCallback& callback, const CAtlString& portName) override;
    void EnumerateSerialPorts(const VXDeviceCallback& callback) override;
    void Reserved() override {}
    void StartNotifier(const VXDeviceCallback& arrival, const VXDeviceCallback& removal) override;
    void StopNotifier() override;

    CDeviceNotifier* GetNotifier() const { return m_pNotifier; }
    // Timings of notifiers started from now on.
    void SetNotifierTimings(uint32_t pollMs, uint32_t nodeWaitMs);

private:
    CDeviceNotifier* m_pNotifier = nullptr;
    uint32_t m_nPollMs = 1000;
    uint32_t m_nNodeWaitMs = 5000;
};
