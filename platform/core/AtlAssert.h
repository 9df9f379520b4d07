// Precondition checks of the string types and the Unicode helpers.
//
// A failed check is a programming error of the caller: it reports the
// condition text, the source unit and the full signature of the operation,
// then ends the process. The checks stay active in every build type.
#pragma once

[[noreturn]] void VxAtlAssertFail(const char* condition, const char* unit, int line, const char* function);

#define VX_ATL_ASSERT(unit, cond)                                                                            \
    ((cond) ? static_cast<void>(0) : VxAtlAssertFail(#cond, unit, __LINE__, __PRETTY_FUNCTION__))
