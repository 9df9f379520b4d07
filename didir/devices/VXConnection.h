// The one object through which a caller talks to one device found by the
// device access layer, whatever the kind of its port.
#pragma once

#include "didir/devices/BTPort.h"
#include "didir/devices/COMPort.h"
#include "didir/devices/HIDPort.h"
#include "didir/devices/ProlificPort.h"
#include "didir/devices/USBPort.h"
#include "didir/devices/VXDeviceInfo.h"

enum eVXOpenResult : uint8_t
{
    eVXOpenOK = 0,
    eVXOpenFailed = 1,
    eVXOpenNotFound = 2,
    eVXOpenAccessDenied = 3,
};

class IVXConnection
{
public:
    virtual ~IVXConnection() = default;
    virtual eVXOpenResult Open() = 0;
    virtual bool IsOpen() = 0;
    virtual void Close() = 0;
    // The next received packet (the caller deletes it) or null.
    virtual CVXIOPacket* Read() = 0;
    virtual ipc::EventPollHandle* GetReadEvent() = 0;
    // The port owns the packet from then on (kinds 0 to 5).
    virtual void Write(CVXIOPacket* packet) = 0;
    virtual CAtlString GetIdentification() = 0;
    virtual bool SetSettings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits) = 0;
    virtual bool GetSettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits) = 0;
    virtual bool NextSettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits) = 0;
    virtual bool DetectSettings(bool pulseRts) = 0;

    CVXDeviceInfo m_deviceInfo;
};

class CVXConnection : public IVXConnection
{
public:
    CVXConnection();
    explicit CVXConnection(const CVXDeviceInfo* info);
    ~CVXConnection() override;

    eVXOpenResult Open() override;
    bool IsOpen() override;
    void Close() override;
    CVXIOPacket* Read() override;
    ipc::EventPollHandle* GetReadEvent() override;
    void Write(CVXIOPacket* packet) override;
    CAtlString GetIdentification() override;
    bool SetSettings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits) override;
    bool GetSettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits) override;
    bool NextSettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits) override;
    bool DetectSettings(bool pulseRts) override;

private:
    // The serial line of kinds 0 to 2, or null.
    CSerialLine* SerialLine();

    CThreadedHIDPort m_hidPort;
    CThreadedUSBPort m_usbPort;
    CThreadedCOMPort m_comPort;
    CThreadedBTPort m_btPort;
    CThreadedProlificPort m_prolificPort;
};

// A new connection for the record; null for a null record or when it
// cannot be built (the failure is traced).
IVXConnection* CreateConnection(const CVXDeviceInfo* info);
