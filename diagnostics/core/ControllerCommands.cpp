/*
 * Builds the raw byte blocks and the four-byte commands for the screen-size and camera-reset
 * pages, and answers which cameras a system type fits; every function depends only on its
 * arguments.
 */
#include "diagnostics/core/ControllerCommands.h"

#include <cstddef>

namespace vxdiag
{

RawBlock ScreenSizeReadBlock()
{
    return {0x0C};
}

RawBlock ScreenSizeWriteBlock(int size)
{
    return {0x0C, static_cast<unsigned char>(size)};
}

RawBlock ScreenSizeCompanionBlock(int size)
{
    return {0x0D, 0x00, static_cast<unsigned char>(size == 94 ? 0x01 : 0x00)};
}

int ScreenModelIndex(int size)
{
    for (size_t i = 0; i < kSeriesKScreenSizes.size(); ++i)
        if (kSeriesKScreenSizes[i] == size)
            return int(i);
    // An unlisted size also gives 0, the same index as the 48-inch model.
    return 0;
}

std::vector<ControllerCommand> CameraResetCommands(bool allCameras, const std::array<bool, 4>& cameras,
                                                   int applicationVersion)
{
    // Example: cameras 1 and 2 checked, without allCameras, at version 2 give B0 01 FF 00 and then
    // B0 02 FF 00.
    const unsigned char flag = applicationVersion < 2 ? 0x00 : 0xFF;
    if (allCameras)
        return {ControllerCommand{0xB0, 4, flag, 0x00}};
    std::vector<ControllerCommand> commands;
    for (unsigned char camera = 0; camera < 4; ++camera)
        if (cameras[camera])
            commands.push_back(ControllerCommand{0xB0, camera, flag, 0x00});
    return commands;
}

bool ResetCameraAllowed(int systemType, int camera)
{
    if (systemType == 3)
        return camera != 3;
    if (systemType == 2)
        return camera != 0 && camera != 3;
    // Types other than 2 and 3 allow all four cameras.
    return true;
}

bool CameraFitted(int systemType, int camera)
{
    if (camera == 0)
        return systemType == 3 || systemType == 4;
    if (camera == 3)
        return systemType == 4;
    return true;
}

} // namespace vxdiag
