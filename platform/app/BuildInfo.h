// Build information of the programs: the build stamp, the build id, the build
// number and the application version, as constant narrow texts.
//
// APP_VERSION, BUILD_ID_NUM and BUILD_ID are global pointer variables exported
// in the dynamic symbol table of every program that links this library (see
// CMakeLists.txt), each holding the address of its constant text. Each
// program defines them from its own version: vx_add_build_info(<target>
// VERSION <x.y> BUILD <x.y.z.w>) in cmake/VxHelpers.cmake generates them. The markers
// "[:" and ":]" enclose the stamp and the build id inside the program file.
#pragma once

extern "C"
{
    extern const char* APP_VERSION;  // "1.1"
    extern const char* BUILD_ID_NUM; // "1.1.68.0"
    extern const char* BUILD_ID;     // "[:Veltra Technologies 1.1.68.0:]"
    // The stamp and the date, as the program's generated build information holds them.
    extern const char* VX_BUILD_STAMP;
    extern const char* VX_BUILD_DATE;
}

// "[:built " + BuildDateText() + ":]"
const char* BuildStampText();
// Time and date of the build: "hh:mm:ss Mmm dd yyyy", the day padded with a blank.
const char* BuildDateText();
// The texts the three exported pointers hold, read at every call.
const char* BuildIdText();
const char* BuildNumberText();
const char* AppVersionText();
