/*
 * Maps a controller model byte to one of three fixed entries in a static table. The returned
 * reference stays valid for the life of the program.
 */
#include "diagnostics/core/PointsPerSecond.h"

#include <QtGlobal>

namespace vxdiag
{

const PointsPerSecondGeneration& PointsPerSecondGenerationOf(unsigned char model)
{
    static const PointsPerSecondGeneration generations[] = {
        // Shown through the points-per-second page's translation.
        {QT_TRANSLATE_NOOP("CPointsPerSecondWidget", "ZR5 - ZR6"), 13, 2, 9, 4},
        {QT_TRANSLATE_NOOP("CPointsPerSecondWidget", "ZR7"), 14, 2, 9, 2},
        {QT_TRANSLATE_NOOP("CPointsPerSecondWidget", "ZR9 and newer"), 14, 30, 133, 110},
    };
    // For example, 132 picks entry 0, 133 picks entry 1, and 134 to 255 pick entry 2.
    return generations[model < 133 ? 0 : model == 133 ? 1 : 2];
}

} // namespace vxdiag
