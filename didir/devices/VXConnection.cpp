/*
 * Sends each IVXConnection call to one of five embedded port objects, chosen by the record's port
 * kind. Open opens only the port matching m_nPortType and maps its result code onto eVXOpenResult.
 * Kinds None and COM share the terminal serial port. Settings and detection reach only the COM and
 * bridge ports, and other kinds get false or null. Identification comes only from those two ports;
 * the HID, USB and Bluetooth ports return a fixed text.
 */
#include "didir/devices/VXConnection.h"

#include <new>

CVXConnection::CVXConnection() = default;

CVXConnection::CVXConnection(const CVXDeviceInfo* info)
{
    // A null record keeps the default one, whose kind None opens the COM port.
    if (info)
        m_deviceInfo = *info;
}

CVXConnection::~CVXConnection()
{
    Close();
}

eVXOpenResult CVXConnection::Open()
{
    // Paths handed to the system are UTF-8.
    const CAtlStringA name(m_deviceInfo.m_strPortName);
    const char* path = name.GetString();
    int result;
    switch (m_deviceInfo.m_nPortType)
    {
    case eVXPortNone:
    case eVXPortCOM:
        result = m_comPort.Open(path);
        break;
    case eVXPortProlific:
        result = m_prolificPort.Open(path);
        break;
    case eVXPortHID:
        result = m_hidPort.Open(path);
        break;
    case eVXPortUSB:
        result = m_usbPort.Open(path);
        break;
    case eVXPortBT:
        result = m_btPort.Open(path);
        break;
    // An unknown kind opens nothing and fails without touching any port.
    default:
        return eVXOpenFailed;
    }
    // The ports report 0, 2 for a missing device, or 13 for an interface that cannot be claimed.
    // Any other code, such as an errno from a failed USB open, becomes eVXOpenFailed.
    switch (result)
    {
    case 0:
        return eVXOpenOK;
    case 2:
        return eVXOpenNotFound;
    case 13:
        return eVXOpenAccessDenied;
    default:
        return eVXOpenFailed;
    }
}

bool CVXConnection::IsOpen()
{
    switch (m_deviceInfo.m_nPortType)
    {
    case eVXPortNone:
    case eVXPortCOM:
        return m_comPort.IsLineOpen();
    case eVXPortProlific:
        return m_prolificPort.IsOpen();
    case eVXPortHID:
        return m_hidPort.IsOpen();
    case eVXPortUSB:
        return m_usbPort.IsOpen();
    case eVXPortBT:
        return m_btPort.IsOpen();
    default:
        return false;
    }
}

void CVXConnection::Close()
{
    switch (m_deviceInfo.m_nPortType)
    {
    case eVXPortNone:
    case eVXPortCOM:
        m_comPort.Close();
        break;
    case eVXPortProlific:
        m_prolificPort.Close();
        break;
    case eVXPortHID:
        m_hidPort.Close();
        break;
    case eVXPortUSB:
        m_usbPort.Close();
        break;
    case eVXPortBT:
        m_btPort.Close();
        break;
    default:
        break;
    }
}

CVXIOPacket* CVXConnection::Read()
{
    switch (m_deviceInfo.m_nPortType)
    {
    case eVXPortNone:
    case eVXPortCOM:
        // The qualified call uses CThreadedPort's own Read without virtual dispatch, whatever Read
        // the port class itself declares.
        return m_comPort.CThreadedPort::Read();
    case eVXPortProlific:
        return m_prolificPort.CThreadedPort::Read();
    case eVXPortHID:
        return m_hidPort.Read();
    case eVXPortUSB:
        return m_usbPort.Read();
    case eVXPortBT:
        return m_btPort.CThreadedPort::Read();
    default:
        return nullptr;
    }
}

ipc::EventPollHandle* CVXConnection::GetReadEvent()
{
    switch (m_deviceInfo.m_nPortType)
    {
    case eVXPortNone:
    case eVXPortCOM:
        return m_comPort.GetReadEvent();
    case eVXPortProlific:
        return m_prolificPort.GetReadEvent();
    case eVXPortHID:
        return m_hidPort.GetReadEvent();
    case eVXPortUSB:
        return m_usbPort.GetReadEvent();
    case eVXPortBT:
        return m_btPort.GetReadEvent();
    default:
        return nullptr;
    }
}

void CVXConnection::Write(CVXIOPacket* packet)
{
    switch (m_deviceInfo.m_nPortType)
    {
    case eVXPortNone:
    case eVXPortCOM:
        // Qualified for the same reason as Read; the queued packet then belongs to the port.
        m_comPort.CThreadedPort::Write(packet);
        break;
    case eVXPortProlific:
        m_prolificPort.CThreadedPort::Write(packet);
        break;
    case eVXPortHID:
        m_hidPort.Write(packet);
        break;
    case eVXPortUSB:
        m_usbPort.Write(packet);
        break;
    case eVXPortBT:
        m_btPort.Write(packet);
        break;
    default:
        break; // the packet stays the caller's
    }
}

CAtlString CVXConnection::GetIdentification()
{
    switch (m_deviceInfo.m_nPortType)
    {
    case eVXPortNone:
    case eVXPortCOM:
        return CAtlString(m_comPort.GetIdentification().c_str());
    case eVXPortProlific:
        return CAtlString(m_prolificPort.GetIdentification().c_str());
    case eVXPortHID:
    case eVXPortUSB:
    case eVXPortBT:
        // Ports without an identification step answer with this fixed text.
        return CAtlString(L"DOES NOT APPLY");
    default:
        return CAtlString();
    }
}

CSerialLine* CVXConnection::SerialLine()
{
    // Only the COM and bridge ports are serial lines; null here makes the settings calls below
    // return false.
    switch (m_deviceInfo.m_nPortType)
    {
    case eVXPortNone:
    case eVXPortCOM:
        return &m_comPort;
    case eVXPortProlific:
        return &m_prolificPort;
    default:
        return nullptr;
    }
}

bool CVXConnection::SetSettings(uint32_t baud, uint8_t dataBits, uint8_t parity, uint8_t stopBits)
{
    CSerialLine* line = SerialLine();
    // Short-circuit evaluation keeps a null line from being dereferenced.
    return line && line->SetSettings(baud, dataBits, parity, stopBits);
}

bool CVXConnection::GetSettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits)
{
    CSerialLine* line = SerialLine();
    return line && line->GetSettings(baud, dataBits, parity, stopBits);
}

bool CVXConnection::NextSettings(uint32_t* baud, uint8_t* dataBits, uint8_t* parity, uint8_t* stopBits)
{
    CSerialLine* line = SerialLine();
    return line && line->NextSettings(baud, dataBits, parity, stopBits);
}

bool CVXConnection::DetectSettings(bool pulseRts)
{
    switch (m_deviceInfo.m_nPortType)
    {
    case eVXPortNone:
    case eVXPortCOM:
        return m_comPort.DetectSettings(pulseRts);
    case eVXPortProlific:
        return m_prolificPort.DetectSettings(pulseRts);
    // Detection applies only to serial lines, so every other kind reports false.
    default:
        return false;
    }
}

IVXConnection* CreateConnection(const CVXDeviceInfo* info)
{
    if (!info)
        return nullptr;
    // Only CExceptionBase is caught and traced; anything else, such as std::bad_alloc, propagates
    // to the caller.
    try
    {
        return new CVXConnection(info);
    }
    catch (ipc::CExceptionBase& error)
    {
        error.Trace();
        return nullptr;
    }
}
