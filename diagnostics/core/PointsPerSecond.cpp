#include "diagnostics/core/PointsPerSecond.h"

const PointsPerSecondGeneration& PointsPerSecondGenerationOf(unsigned char model)
{
    static const PointsPerSecondGeneration generations[] = {
        {"ZR5 - ZR6", 13, 2, 9, 4},
        {"ZR7", 14, 2, 9, 2},
        {"ZR9 and newer", 14, 30, 133, 110},
    };
    return generations[model < 133 ? 0 : model == 133 ? 1 : 2];
}
