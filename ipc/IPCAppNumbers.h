// Application numbers, server ids, message numbers and the port cache of the
// application channel.
#pragma once

#include <cstdint>

namespace ipc
{

// Server id of an application: its number as 15 decimal digits (padded with
// "0" on the left) and a NUL, 16 bytes in all.
constexpr int IPCServerIdSize = 16;
void FormatIPCServerId(uint32_t applicationNumber, unsigned char* out);

// The window-class names of the suite's programs; row i belongs to
// application number i + 1.
constexpr int IPCApplicationCount = 34;
extern const wchar_t* const IPCApplicationClassTable[IPCApplicationCount];

// Application number of a window-class name (exact, case-sensitive match);
// 0 (no program) for a null name or a name no row holds.
uint32_t FindIPCApplication(const wchar_t* windowClassName);
// The same lookup under the name of the window system's class lookup.
uint32_t FindIPCApplicationWindow(const wchar_t* windowClassName);

// Message number of a name: 49152 + (sum of code x position) mod 16383, the
// same in every program; 0 for a null name.
uint32_t RegisterIPCMessage(const wchar_t* messageName);

// The port cache: one integer per server id in the settings store of
// the suite-wide organisation (platform/files/InstallInformation.h), application "IPCServerPort", machine
// scope (with the usual fall-back to the user's file), key "libAppCommunicator/<15 digits>". A null id writes
// nothing and reads 0; a missing entry reads 0.
void WriteIPCServerPort(const unsigned char* serverId, uint16_t port);
uint16_t ReadIPCServerPort(const unsigned char* serverId);

} // namespace ipc
