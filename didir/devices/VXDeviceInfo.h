// What every part of the device access layer shares: the port kinds, the
// record describing one device on one port, the callback that receives the
// connections found, and the enumerator interface.
#pragma once

#include "platform/core/AtlString.h"

#include <cstdint>
#include <functional>

enum eVXPortType : uint32_t
{
    eVXPortNone = 0,     // served by the serial port like eVXPortCOM
    eVXPortCOM = 1,      // serial line through the terminal interface
    eVXPortProlific = 2, // USB-serial bridge through libusb
    eVXPortHID = 3,      // hiddev node
    eVXPortUSB = 4,      // raw USB interface through libusb
    eVXPortBT = 5,       // Bluetooth HID profile over L2CAP
};

// One device found on one port.
struct CVXDeviceInfo
{
    uint32_t m_nDeviceType = 0; // 0 default, 3 named HID board, 4/5 pen display interface 0/1, 6 slate
    eVXPortType m_nPortType = eVXPortNone;
    CAtlString m_strPortName;    // node path, USB address bus:device:interface or Bluetooth address
    CAtlString m_strDeviceNode;  // empty in every record built here
    CAtlString m_strDisplayName; // shown to the user
    CAtlString m_strSerialNumber;
    uint8_t m_bFlag1 = 0;
    uint8_t m_bFlag2 = 0;
    uint8_t m_bFlag3 = 0;
    uint16_t m_nVersion = 0;
    uint16_t m_nProductId = 0;
    uint16_t m_nUsagePage = 0;
    uint16_t m_nUsage = 0;
    CAtlString m_strCompanionPort; // the other interface of a pen display
};

class IVXConnection;

// Receives each new connection, which it owns from then on (and deletes).
// Its result tells a directory scan whether to go on.
using VXDeviceCallback = std::function<bool(IVXConnection*)>;

class IVXEnumerator
{
public:
    virtual ~IVXEnumerator() = default;
    // Every USB, HID and Bluetooth device of the product line.
    virtual bool EnumerateDevices(const VXDeviceCallback& callback) = 0;
    // The connection(s) for one named port.
    virtual void IdentifyPort(const VXDeviceCallback& callback, const CAtlString& portName) = 0;
    // Every serial node (ttyS<n>) of /dev.
    virtual void EnumerateSerialPorts(const VXDeviceCallback& callback) = 0;
    virtual void Reserved() = 0;
    // Reports what is present, then watches for arrivals and removals.
    virtual void StartNotifier(const VXDeviceCallback& arrival, const VXDeviceCallback& removal) = 0;
    virtual void StopNotifier() = 0;
};
