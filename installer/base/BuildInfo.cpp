/*
 * Holds the version, build number, company name and build time as constant strings, served by
 * plain accessors. The id, number and version also sit behind three pointers with C linkage, kept
 * by "used" and default visibility as named symbols; their accessors read those pointers.
 */
#include "installer/base/BuildInfo.h"

#define VX_APP_VERSION "1.1"
#define VX_BUILD_NUMBER "1.1.68.0"
#define VX_COMPANY_NAME "Veltra Technologies"
// Time before date, as the compiler sets them when this file is built.
#define VX_BUILD_DATE __TIME__ " " __DATE__

namespace
{
// The stamp and the id as they stand in the program file.
const char kBuildStamp[] = "[:built " VX_BUILD_DATE ":]";
const char kBuildDate[] = VX_BUILD_DATE;
const char kBuildId[] = "[:" VX_COMPANY_NAME " " VX_BUILD_NUMBER ":]";
const char kBuildNumber[] = VX_BUILD_NUMBER;
const char kAppVersion[] = VX_APP_VERSION;
} // namespace

extern "C"
{
    __attribute__((used, visibility("default"))) const char* APP_VERSION = kAppVersion;
    __attribute__((used, visibility("default"))) const char* BUILD_ID_NUM = kBuildNumber;
    __attribute__((used, visibility("default"))) const char* BUILD_ID = kBuildId;
}

const char* BuildStampText()
{
    return kBuildStamp;
}

const char* BuildDateText()
{
    return kBuildDate;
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
