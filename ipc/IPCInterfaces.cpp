/*
 * Equality here stops at the first of the sixteen bytes that differs.
 */
#include "ipc/IPCInterfaces.h"

namespace ipc
{

bool CompareServerIds(const unsigned char* a, const unsigned char* b)
{
    if (!a || !b)
        return !a && !b;
    for (int i = 0; i < ServerIdSize; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace ipc
