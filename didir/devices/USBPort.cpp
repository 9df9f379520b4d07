/*
 * Opens and claims one USB interface through the backend, then reads its fixed interrupt endpoint
 * and sends output or feature reports. CThreadedUSBPort does the opening on its reader thread and
 * reports the result with FinishOpen. It then loops until the stop handle fires: each interrupt
 * read that returns bytes becomes a received packet, and queued packets are written.
 */
#include "didir/devices/USBPort.h"

#include "didir/devices/DeviceScans.h"

#include <cerrno>

namespace
{
constexpr int kBusy = -16;
constexpr int kOutputTimeoutMs = 1000;
constexpr int kFeatureTimeoutMs = 10000;
} // namespace

CUSBPort::~CUSBPort()
{
    Close();
}

int CUSBPort::Open(const char* path)
{
    if (IsOpen())
        Close();
    int interfaceNumber = 0;
    CUsbDeviceRecord device;
    if (!FindUsbDevice(path, &device, &interfaceNumber))
        return 2;
    m_device = device;
    m_nInterface = interfaceNumber;
    IUsbBackend& usb = UsbBackend();
    // Cleared first so that a backend which fails without setting errno yields EIO rather than a
    // stale code.
    errno = 0;
    m_hDevice = usb.Open(m_device);
    if (!m_hDevice)
        return errno ? errno : EIO;
    // The open flag is set only after a successful claim; otherwise the handle is closed and 13 is
    // returned.
    if (Claim(m_nInterface) >= 0)
    {
        m_bOpen.store(true, std::memory_order_release);
        return 0;
    }
    if (m_hDevice)
        usb.Close(m_hDevice);
    m_hDevice = nullptr;
    return 13;
}

int CUSBPort::Claim(int interfaceNumber)
{
    IUsbBackend& usb = UsbBackend();
    const int result = usb.ClaimInterface(m_hDevice, interfaceNumber);
    if (result != kBusy)
        return result;
    // A kernel driver holds the interface: detach it and start over.
    usb.DetachKernelDriver(m_hDevice, interfaceNumber);
    usb.Close(m_hDevice);
    m_hDevice = usb.Open(m_device);
    if (!m_hDevice)
        return -1;
    return usb.ClaimInterface(m_hDevice, interfaceNumber);
}

void CUSBPort::Close()
{
    IUsbBackend& usb = UsbBackend();
    // Releases only what Open claimed; a second Close finds a null handle and just clears the
    // flag.
    if (IsOpen() && m_hDevice)
        usb.ReleaseInterface(m_hDevice, m_nInterface);
    if (m_hDevice)
        usb.Close(m_hDevice);
    m_hDevice = nullptr;
    m_bOpen.store(false, std::memory_order_release);
}

int CUSBPort::ReadInterrupt(uint8_t* buffer)
{
    if (!m_hDevice)
        return 0;
    int endpoint = 0, size = 0;
    if (m_nInterface == 0)
        endpoint = 0x81, size = 8;
    else if (m_nInterface == 1)
        endpoint = 0x82, size = 3;
    else
        return 0;
    return UsbBackend().InterruptRead(m_hDevice, endpoint, reinterpret_cast<char*>(buffer), size,
                                      kReadTimeoutMs);
}

int CUSBPort::WriteInterrupt(const uint8_t* data, int length)
{
    if (!m_hDevice || !data || length < 1)
        return -1;
    IUsbBackend& usb = UsbBackend();
    const uint8_t endpoint = m_device.OutEndpoint(m_nInterface);
    if (endpoint)
        return usb.InterruptWrite(m_hDevice, endpoint, reinterpret_cast<const char*>(data), length,
                                  kOutputTimeoutMs);
    // With no OUT endpoint this is a class SET_REPORT to the interface: report type 2 goes in the
    // high byte of the value and the report id in the low byte, so report id 5 gives 0x0205.
    return usb.ControlMsg(m_hDevice, 0x21, 9, 0x0200 + data[0], m_nInterface,
                          const_cast<char*>(reinterpret_cast<const char*>(data)), length, kOutputTimeoutMs);
}

int CUSBPort::SetFeatureReport(const uint8_t* data, int length)
{
    if (!m_hDevice || !data || length < 1)
        return -1;
    return UsbBackend().ControlMsg(m_hDevice, 0x21, 9, 0x0300 + data[0], m_nInterface,
                                   const_cast<char*>(reinterpret_cast<const char*>(data)), length,
                                   kFeatureTimeoutMs);
}

// ------------------------------------------------------------ threaded

CThreadedUSBPort::~CThreadedUSBPort()
{
    Close();
}

int CThreadedUSBPort::Open(const char* path)
{
    return OpenThreaded(path);
}

void CThreadedUSBPort::Close()
{
    CloseThreaded();
}

void CThreadedUSBPort::ReadOnce()
{
    m_bLastReadHadData = false;
    const int n = ReadInterrupt(m_readBuffer);
    if (n > 0)
    {
        auto* packet = new CVXIOPacket;
        packet->SetData(m_readBuffer, unsigned(n), true, false);
        m_queue.PutReceived(packet);
        m_bLastReadHadData = true;
    }
}

void CThreadedUSBPort::SendOnce()
{
    if (!m_queue.HasToSend())
        return;
    CVXIOPacket* packet = m_queue.GetToSend();
    if (!packet)
        return;
    if (packet->m_bFeature)
        SetFeatureReport(packet->GetData(), int(packet->GetLength()));
    else
        WriteInterrupt(packet->GetData(), int(packet->GetLength()));
    // Sent or not, the packet is deleted here, and the write result is dropped.
    delete packet;
}

void CThreadedUSBPort::Run()
{
    ipc::EventPollHandle* handles[] = {StopHandle(), m_queue.GetToSendHandle()};
    const int result = CUSBPort::Open(m_path.c_str());
    FinishOpen(result);
    if (result != 0)
        return;
    // Starting true makes the first wait use a zero time-out, so the loop reads at once.
    m_bLastReadHadData = true;
    for (;;)
    {
        // The time-out is zero while data flows or packets wait, and 1 otherwise for a short
        // pause. ReadInterrupt itself blocks for up to kReadTimeoutMs, which bounds how long a
        // stop request waits.
        const int timeout = (IsOpen() && (m_bLastReadHadData || m_queue.HasToSend())) ? 0 : 1;
        const int event = ipc::CThreadBase::WaitForEvents(handles, 2, timeout);
        if (event == 0)
            break;
        // A queued packet is sent before the next read; on -2 the read comes first.
        if (event == 1)
        {
            SendOnce();
            ReadOnce();
        }
        else if (event == -2)
        {
            ReadOnce();
            SendOnce();
        }
    }
    // Releases and closes the port on the same thread that opened it.
    CUSBPort::Close();
}
