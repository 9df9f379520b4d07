/*
 * Maps the suite's window-class names to application numbers, turns a number into a fixed-width
 * decimal server id, hashes message names into a fixed numeric range, and caches one port per
 * server id in the registry. The port-cache helpers share a lazily built lock and store, and the
 * id's digits become the registry value name. Reads and writes go through the same lock, so within
 * one process they never overlap.
 */
#include "ipc/IPCAppNumbers.h"

#include "ipc/IPCSupport.h"
#include "platform/files/InstallInformation.h"
#include "platform/files/Registry.h"

#include <cwchar>

namespace ipc
{

const wchar_t* const IPCApplicationClassTable[IPCApplicationCount] = {
    L"VeltraGalleryWindow",     L"VeltraGalleryInstaller",
    L"VeltraDiagnosticsWindow", L"VeltraBoardSettingsWindow",
    L"VeltraOrientationWindow", L"VeltraInkPreferencesWindow",
    L"VeltraUpdateWindow",      L"VeltraSpotlightTool",
    L"VeltraScreenShadeTool",   L"VeltraMagnifierTool",
    L"VeltraPointerTool",       L"VeltraFloatingToolbar",
    L"VeltraScreenCaptureTool", L"VeltraRecorderTool",
    L"VeltraKeyboardTool",      L"VeltraCalculatorTool",
    L"VeltraClockTool",         L"VeltraTimerTool",
    L"VeltraRulerTool",         L"VeltraProtractorTool",
    L"VeltraCompassTool",       L"VeltraHandwritingTool",
    L"VeltraNotebookWindow",    L"VeltraPagesWindow",
    L"VeltraDesktopInkWindow",  L"VeltraOfficeInkWindow",
    L"VeltraWelcomeWindow",     L"VeltraControlPanelWindow",
    L"VeltraTrayWindow",        L"VeltraLauncherWindow",
    L"VeltraHelpWindow",        L"VeltraDocumentCamera",
    L"VeltraResponseWindow",    L"VeltraServiceMonitorWindow",
};

// `out` must hold 16 bytes. Digits are filled from the right, so 42 becomes fourteen leading "0"s
// then "42". A uint32_t has at most 10 digits, so the top five are always "0".
void FormatIPCServerId(uint32_t applicationNumber, unsigned char* out)
{
    if (!out)
        return;
    uint32_t n = applicationNumber;
    for (int i = 14; i >= 0; --i)
    {
        out[i] = static_cast<unsigned char>('0' + n % 10);
        n /= 10;
    }
    out[15] = 0;
}

uint32_t FindIPCApplication(const wchar_t* windowClassName)
{
    if (!windowClassName)
        return 0;
    // Returns the row index plus one, so 0 can mean "not found". For example, a match on row 0
    // gives 1.
    for (int i = 0; i < IPCApplicationCount; ++i)
        if (wcscmp(IPCApplicationClassTable[i], windowClassName) == 0)
            return uint32_t(i + 1);
    return 0;
}

uint32_t FindIPCApplicationWindow(const wchar_t* windowClassName)
{
    return FindIPCApplication(windowClassName);
}

uint32_t RegisterIPCMessage(const wchar_t* messageName)
{
    if (!messageName)
        return 0;
    uint32_t sum = 0;
    // `position` is 1-based, so each character is weighted by where it stands. For "AB" the sum is
    // 65×1 + 66×2 = 197, giving 197 % 16383 + 49152 = 49349. Results always lie in 49152..65534.
    for (uint32_t position = 1; messageName[position - 1] != 0; ++position)
        sum += uint32_t(messageName[position - 1]) * position;
    return sum % 16383u + 49152u;
}

namespace
{
// Built on the first call, so the lock exists before any port read or write uses it.
CSCriticalSection& PortCacheLock()
{
    static CSCriticalSection lock;
    return lock;
}

const RegistryStore& PortCacheStore()
{
    static const RegistryStore store{CAtlString(kVeltraSettingsOrganization), CAtlString("IPCServerPort")};
    return store;
}

// The value name: the id's digits up to its NUL (at most 15).
CAtlString PortCacheValueName(const unsigned char* serverId)
{
    char digits[IPCServerIdSize] = {};
    // `digits` starts zeroed, so the copy stays NUL-terminated even when it stops at 15 bytes.
    for (int i = 0; i < IPCServerIdSize - 1 && serverId[i] != 0; ++i)
        digits[i] = char(serverId[i]);
    return CAtlString(digits);
}

const wchar_t kPortCacheKey[] = L"libAppCommunicator";
const wchar_t* const kRegistryRootIdentifier = kVeltraRegistryRootIdentifier;
} // namespace

void WriteIPCServerPort(const unsigned char* serverId, uint16_t port)
{
    if (!serverId)
        return;
    const CAtlString valueName = PortCacheValueName(serverId);
    // The value name is built before the lock is taken; only the registry access is serialised.
    CCriticalSectionProtectScope scope(&PortCacheLock());
    RegistryWriteInteger(PortCacheStore(), RegistryRootMachine, CAtlString(kPortCacheKey), valueName,
                         int(port), CAtlString(kRegistryRootIdentifier));
}

uint16_t ReadIPCServerPort(const unsigned char* serverId)
{
    if (!serverId)
        return 0;
    const CAtlString valueName = PortCacheValueName(serverId);
    int status = 0;
    CCriticalSectionProtectScope scope(&PortCacheLock());
    const int value = RegistryReadInteger(PortCacheStore(), RegistryRootMachine, CAtlString(kPortCacheKey),
                                          valueName, 0, status, CAtlString(kRegistryRootIdentifier));
    // Keeps the low 16 bits of what is stored. For example, -1 reads as 65535 and 70000 as 4464.
    return uint16_t(uint32_t(value) & 0xFFFFu);
}

} // namespace ipc
