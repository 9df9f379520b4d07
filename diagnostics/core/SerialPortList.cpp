/*
 * Lists the port names of the connections the enumerator hands out, sorted as strings.
 */
#include "diagnostics/core/SerialPortList.h"

#include "didir/devices/VXConnection.h"
#include "didir/devices/VXEnumerator.h"

namespace vxdiag
{

QStringList ListSerialPorts(IVXEnumerator& enumerator)
{
    QStringList ports;
    enumerator.EnumerateSerialPorts(
        [&ports](IVXConnection* connection)
        {
            if (connection)
                ports << QString(connection->m_deviceInfo.m_strPortName);
            // The callback owns each connection and deletes it once its name is copied.
            delete connection;
            return true;
        });
    ports.sort();
    return ports;
}

} // namespace vxdiag
