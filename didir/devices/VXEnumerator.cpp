/*
 * Builds a connection for each device found and hands it to the caller's callback, which owns it
 * from then on. Serial nodes get a fixed COM record, and other devices go through the scan and
 * identification helpers. StartNotifier reports the devices already present, then replaces any
 * running notifier with a new one that uses the configured timings.
 */
#include "didir/devices/VXEnumerator.h"

#include "didir/devices/DeviceIdentification.h"
#include "didir/devices/DeviceScans.h"
#include "didir/devices/UsbBackend.h"
#include "didir/devices/VXConnection.h"

namespace
{

CVXDeviceInfo SerialLineRecord(const CAtlString& path)
{
    CVXDeviceInfo info;
    info.m_nDeviceType = 0;
    info.m_nPortType = eVXPortCOM;
    info.m_strPortName = path;
    info.m_strDisplayName = path;
    info.m_bFlag1 = 1;
    info.m_bFlag2 = 0;
    info.m_bFlag3 = 0;
    return info;
}

} // namespace

CVXEnumerator::CVXEnumerator()
{
    // Brings the backend up before any scan can run.
    UsbBackend().Init();
}

CVXEnumerator::~CVXEnumerator()
{
    StopNotifier();
}

bool CVXEnumerator::EnumerateDevices(const VXDeviceCallback& callback)
{
    EnumerateBridgeBoards(callback);
    EnumerateHidBoards(callback);
    EnumerateNamedHidBoards(callback);
    EnumerateQuillanes(callback);
    EnumerateSkyslates(callback);
    return true;
}

void CVXEnumerator::IdentifyPort(const VXDeviceCallback& callback, const CAtlString& portName)
{
    // A name containing ttyS, as in /dev/ttyS0, is taken as a plain serial line, and no other
    // identifier is tried.
    if (portName.Find(L"ttyS") >= 0)
    {
        const CVXDeviceInfo info = SerialLineRecord(portName);
        if (IVXConnection* connection = CreateConnection(&info))
            callback(connection);
        return;
    }
    IdentifyBridgeDidirByName(callback, portName);
    IdentifyQuillaneByName(callback, portName);
    IdentifyHidPort(callback, portName);
    IdentifyHidDidirByName(callback, portName);
}

void CVXEnumerator::EnumerateSerialPorts(const VXDeviceCallback& callback)
{
    EnumerateSerialNodes(
        [&](const char* path)
        {
            const CVXDeviceInfo info = SerialLineRecord(CAtlString(path));
            IVXConnection* connection = CreateConnection(&info);
            // A connection that cannot be built is skipped, and the scan goes on.
            if (!connection)
                return true;
            return callback(connection);
        });
}

void CVXEnumerator::StartNotifier(const VXDeviceCallback& arrival, const VXDeviceCallback& removal)
{
    // Present devices are reported first; any earlier notifier is then stopped and joined before
    // the new one starts.
    EnumerateDevices(arrival);
    StopNotifier();
    m_pNotifier = new CDeviceNotifier(this, arrival, removal);
    // The timings are copied at start, so SetNotifierTimings affects only the next StartNotifier.
    m_pNotifier->m_nPollMs = m_nPollMs;
    m_pNotifier->m_nNodeWaitMs = m_nNodeWaitMs;
    m_pNotifier->Start();
}

void CVXEnumerator::StopNotifier()
{
    if (!m_pNotifier)
        return;
    m_pNotifier->StopAndJoin();
    delete m_pNotifier;
    m_pNotifier = nullptr;
}

void CVXEnumerator::SetNotifierTimings(uint32_t pollMs, uint32_t nodeWaitMs)
{
    m_nPollMs = pollMs;
    m_nNodeWaitMs = nodeWaitMs;
}
