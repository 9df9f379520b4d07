// One interface of a USB device through libusb: interrupt reads, output
// reports and HID feature reports; and the same interface run by a reader
// thread that exchanges packets with its consumer.
#pragma once

#include "didir/devices/ThreadedPort.h"
#include "didir/devices/UsbBackend.h"

#include <atomic>

class CUSBPort
{
public:
    // Each interrupt read waits at most this long, so that a reader thread
    // sees its stop request in bounded time.
    static constexpr int kReadTimeoutMs = 100;

    CUSBPort() = default;
    virtual ~CUSBPort();
    CUSBPort(const CUSBPort&) = delete;
    CUSBPort& operator=(const CUSBPort&) = delete;

    // `path` is "bus:device:interface". 0; 2 no such device; the errno of
    // a failed open; 13 when the interface cannot be claimed.
    int Open(const char* path);
    void Close();
    bool IsOpen() const { return m_bOpen.load(std::memory_order_acquire); }

    // Bytes read (8 from 0x81 on interface 0, 3 from 0x82 on interface 1),
    // a negative library code, or 0 for any other interface.
    int ReadInterrupt(uint8_t* buffer);
    // An output report: to the interface's interrupt OUT endpoint, or as a
    // SET_REPORT Output request when it has none.
    int WriteInterrupt(const uint8_t* data, int length);
    // SET_REPORT Feature; data[0] is the report id.
    int SetFeatureReport(const uint8_t* data, int length);

    int GetInterface() const { return m_nInterface; }

protected:
    usb_dev_handle* m_hDevice = nullptr;
    int m_nInterface = 0;
    CUsbDeviceRecord m_device;

private:
    int Claim(int interfaceNumber);

    std::atomic<bool> m_bOpen{false};
};

class CThreadedUSBPort : public CThreadedPort, public CUSBPort
{
public:
    CThreadedUSBPort() = default;
    ~CThreadedUSBPort() override;

    int Open(const char* path);
    void Close();

    void Run() override;

private:
    void ReadOnce();
    void SendOnce();

    uint8_t m_readBuffer[2048];
    bool m_bLastReadHadData = true;
};
