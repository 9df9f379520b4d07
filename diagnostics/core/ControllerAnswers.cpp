/*
 * Turns the raw bytes of controller answers into plain values and builds the register read
 * command. Each decoder first checks the pointer, the length and the marker byte, then reads fixed
 * offsets as big-endian fields, and returns nothing when a check fails.
 */
#include "diagnostics/core/ControllerAnswers.h"

#include <cstring>

namespace vxdiag
{

namespace
{

quint32 Read32(const unsigned char* bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

} // namespace

std::optional<SensorRegisterAnswer> DecodeSensorRegister(const unsigned char* data, int length)
{
    if (!data || length < 6 || data[0] != kCameraAnswerMarker)
        return std::nullopt;
    // Byte 1 is the camera, bytes 2-3 the item and bytes 4-5 the value, the last two big-endian.
    return SensorRegisterAnswer{data[1], unsigned(data[2]) << 8 | data[3], unsigned(data[4]) << 8 | data[5]};
}

std::optional<CameraParameterAnswer> DecodeCameraParameters(const unsigned char* data, int length)
{
    if (!data || length < 38 || data[0] != kCameraAnswerMarker)
        return std::nullopt;
    CameraParameterAnswer answer{};
    answer.camera = data[1];
    for (size_t i = 0; i < answer.parameters.size(); ++i)
    {
        // Nine 4-byte words starting at byte 2 end at byte 38, and the bits of each big-endian
        // word are copied into the float unchanged.
        const quint32 bits = Read32(data + 2 + 4 * i);
        std::memcpy(&answer.parameters[i], &bits, sizeof bits);
    }
    answer.hasChecksum = length >= 42;
    answer.checksum = answer.hasChecksum ? Read32(data + 38) : 0;
    return answer;
}

int SensorRegisterField(unsigned item)
{
    switch (item)
    {
    case 9:
        return 0;
    case 5:
        return 1;
    case 6:
        return 2;
    case 3:
        return 3;
    case 4:
        return 4;
    case 2:
        return 5;
    case 1:
        return 6;
    default:
        return -1;
    }
}

std::array<unsigned char, 5> SensorRegisterRequest(unsigned char camera, unsigned char item)
{
    return {0xA6, kCameraAnswerMarker, camera, 0x00, item};
}

} // namespace vxdiag
