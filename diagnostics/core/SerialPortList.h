// The local serial ports as the port dialog lists them: the device paths
// the enumerator hands out ("/dev/ttyS<n>" below the device root), in plain
// string order (so /dev/ttyS10 comes before /dev/ttyS2).
//
// Thread: the calling thread.
#pragma once

#include <QStringList>

class IVXEnumerator;

namespace vxdiag
{

QStringList ListSerialPorts(IVXEnumerator& enumerator);

} // namespace vxdiag
