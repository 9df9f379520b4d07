// The two numberings of the projector control unit: query items (sent with
// QueryGlowbar) and setting codes (sent with SendGlowbarCommand, read with
// GetGlowbarSetting). The same quantity has different numbers in the two.
#pragma once

namespace vxdiag
{

enum GlowbarQueryItem
{
    kQueryPresence = 0,
    kQueryChecksum = 1,
    kQueryFirmwareVersion = 2,
    kQueryHardwareModification = 3,
    kQueryMode = 4,
    kQueryBrightness = 5,
    kQueryContrast = 6,
    kQueryVolume = 7,
    kQueryPower = 9,
    kQueryLamp = 10,
    kQueryConnectionUnit = 11,
    kQueryOperationalMode = 12,
};

enum GlowbarSetting
{
    kSettingInputSource = 0,
    kSettingBrightness = 1,
    kSettingContrast = 2,
    kSettingVolume = 3,
    kSettingPower = 5,
    kSettingOperationalMode = 7,
};

enum GlowbarPower
{
    kPowerOff = 0,
    kPowerOn = 1,
    kPowerToggle = 2,
    kPowerPictureMute = 3,
};

} // namespace vxdiag
