// Test and benchmark support: a stroke with far more points than pixels
// along it, as a pen traced slowly gives.
#pragma once

#include "drawing/VDTypes.h"

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace pagestest
{

// `count` points on a spiral of eight turns around (cx, cy) from radius
// `inner` to `outer`, each moved by up to a fifth of a unit at random (the
// same each time).
inline std::vector<VDPointF> DenseSpiral(size_t count, double cx, double cy, double inner, double outer)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
    std::vector<VDPointF> points;
    points.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const double t = count > 1 ? double(i) / double(count - 1) : 0.0;
        const double angle = t * 16.0 * M_PI;
        const double radius = inner + (outer - inner) * t;
        points.emplace_back(float(cx + radius * std::cos(angle)) + jitter(random),
                            float(cy + radius * std::sin(angle)) + jitter(random));
    }
    return points;
}

} // namespace pagestest
