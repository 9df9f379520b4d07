// The points-per-second setting by controller generation.
//
// Thread: any.
#pragma once

namespace vxdiag
{

struct PointsPerSecondGeneration
{
    const char* title;
    int settingId;
    int minimum;
    int maximum;
    int defaultValue;

    bool Holds(int value) const { return value >= minimum && value <= maximum; }
};

// Below 133 "ZR5 - ZR6" (setting 13, 2-9, 4); 133 "ZR7" (14, 2-9, 2);
// above "ZR9 and newer" (14, 30-133, 110).
const PointsPerSecondGeneration& PointsPerSecondGenerationOf(unsigned char model);

} // namespace vxdiag
