// Test and benchmark support: the pen strokes of the benchmark pages, a walk
// of 50 points from a random start with a random colour.
#pragma once

#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"

#include <random>

namespace pagestest
{

// One pen stroke drawn from `random` (the same strokes for the same seed).
inline CComPtr<IAnnotation4Base> RandomPenStroke(std::mt19937& random)
{
    std::uniform_real_distribution<float> where(0.0f, 1000.0f);
    std::uniform_real_distribution<float> step(-6.0f, 6.0f);
    CComPtr<IAnnotation4Base> stroke = CreateAnnotation(AnnotationTypePen, nullptr);
    CAtlArray<VDPointF> points;
    float x = where(random), y = where(random);
    for (int i = 0; i < 50; ++i)
    {
        x += step(random);
        y += step(random);
        points.Add(VDPointF(x, y));
    }
    stroke->SetPoints(&points);
    CColorProp colour(PropColor, static_cast<uint32_t>(random() & 0xFFFFFF));
    stroke->SetProperty(&colour);
    return stroke;
}

} // namespace pagestest
