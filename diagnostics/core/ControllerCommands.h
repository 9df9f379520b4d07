// The bytes the setup and reset pages send to a controller, and which
// cameras a camera-system type fits.
//
// Thread: any.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vxdiag
{

using ControllerCommand = std::array<unsigned char, 4>;
using RawBlock = std::vector<unsigned char>;

// K-Series board models: the screen sizes in inches, in the model list's
// order.
inline constexpr std::array<int, 4> kSeriesKScreenSizes = {48, 64, 77, 94};
// The board test message code that carries the controller's screen size.
inline constexpr int kScreenSizeTestCode = 11;
// Test message code 38: 3 before a default orientation, 4 back to normal.
inline constexpr int kOrientModeTestCode = 38;
inline constexpr int kOrientModeDefault = 3;
inline constexpr int kOrientModeNormal = 4;

RawBlock ScreenSizeReadBlock();
RawBlock ScreenSizeWriteBlock(int size);
// 0D 00 01 for the 94-inch model, else 0D 00 00.
RawBlock ScreenSizeCompanionBlock(int size);
// The model index of a size the controller reported (0 when not listed).
int ScreenModelIndex(int size);

// The camera reset commands: B0 target flag 00, target 4 for all cameras,
// the flag FF from application version 2 on. With `allCameras` one
// command; otherwise one per checked camera, 0 to 3 in order.
std::vector<ControllerCommand> CameraResetCommands(bool allCameras, const std::array<bool, 4>& cameras,
                                                   int applicationVersion);
// Whether a camera box of the reset page may be used on a system type
// (type 3 has no camera 3, type 2 neither camera 0 nor 3).
bool ResetCameraAllowed(int systemType, int camera);
// Whether the row of a camera is enabled in the register and version
// dialogs: camera 0 with types 3 and 4, camera 3 with type 4, cameras 1
// and 2 always.
bool CameraFitted(int systemType, int camera);

} // namespace vxdiag
