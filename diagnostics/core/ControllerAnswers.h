// Decoders of the raw answers of a camera-based pen display's controller:
// code 166 (one sensor register of a camera) and code 172 (the camera's
// lens parameters and firmware checksum). Every decoder reads only within
// the length it is given and copies what it returns.
//
// Thread: any.
#pragma once

#include <QtGlobal>

#include <array>
#include <optional>

namespace vxdiag
{

inline constexpr int kSensorRegisterAnswer = 166;
inline constexpr int kCameraParameterAnswer = 172;
inline constexpr unsigned char kCameraAnswerMarker = 0x31;

struct SensorRegisterAnswer
{
    int camera;
    unsigned item;
    unsigned value;
};

struct CameraParameterAnswer
{
    int camera;
    // Focal length, X and Y optical centre, undistortion coefficients 3, 5
    // and 7, distortion coefficients 3, 5 and 7.
    std::array<float, 9> parameters;
    bool hasChecksum; // the answer holds the 42 bytes that carry it
    quint32 checksum;
};

// At least six bytes and the marker first; nothing else is checked.
std::optional<SensorRegisterAnswer> DecodeSensorRegister(const unsigned char* data, int length);
// At least 38 bytes and the marker first.
std::optional<CameraParameterAnswer> DecodeCameraParameters(const unsigned char* data, int length);

// The sensor register items the register dialog shows, in its field order
// (Integration Time, Horizontal Blanking, Vertical Blanking, Rows, Columns,
// Start Column, Start Row); -1 for an item it does not show.
int SensorRegisterField(unsigned item);
inline constexpr int kSensorRegisterFields = 7;

// The raw read command of one sensor register: A6 31 camera 00 item.
std::array<unsigned char, 5> SensorRegisterRequest(unsigned char camera, unsigned char item);

} // namespace vxdiag
