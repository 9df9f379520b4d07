/*
 * Passes a failed VX_ATL_ASSERT check to the C library's __assert_fail, which reports it and
 * aborts the process.
 */
#include "platform/core/AtlAssert.h"

#include <cassert>

void VxAtlAssertFail(const char* condition, const char* unit, int line, const char* function)
{
    __assert_fail(condition, unit, static_cast<unsigned>(line), function);
}
