// System colours from the application palette.
#pragma once

#include "platform/core/WinTypes.h"

// 0x00BBGGRR of the application palette: 5 Base, 7 Text, 12 Window, 15 Button.
DWORD GetSysColor(int index);
