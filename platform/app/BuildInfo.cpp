#include "platform/app/BuildInfo.h"

// Every program defines these texts from its own version in a source file
// generated at build time (vx_add_build_info in cmake/VxHelpers.cmake). The
// weak definitions below stand in for a program built without one, such as a
// library's test, and carry the suite's version.
#define VX_FALLBACK_DATE __TIME__ " " __DATE__

extern "C"
{
    __attribute__((weak, used, visibility("default"))) const char* APP_VERSION = VX_SUITE_APP_VERSION;
    __attribute__((weak, used, visibility("default"))) const char* BUILD_ID_NUM = VX_SUITE_BUILD_NUMBER;
    __attribute__((weak, used, visibility("default"))) const char* BUILD_ID =
        "[:" VX_SUITE_COMPANY_NAME " " VX_SUITE_BUILD_NUMBER ":]";
    __attribute__((weak, used)) const char* VX_BUILD_STAMP = "[:built " VX_FALLBACK_DATE ":]";
    __attribute__((weak, used)) const char* VX_BUILD_DATE = VX_FALLBACK_DATE;
}

const char* BuildStampText()
{
    return VX_BUILD_STAMP;
}

const char* BuildDateText()
{
    return VX_BUILD_DATE;
}

const char* BuildIdText()
{
    return BUILD_ID;
}

const char* BuildNumberText()
{
    return BUILD_ID_NUM;
}

const char* AppVersionText()
{
    return APP_VERSION;
}
