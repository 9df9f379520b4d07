// Process-wide services of the page objects, each set once at start-up (or
// by a test) and read from any thread: the annotation resource (icons, page
// numbers), the painter of the selection's corner button face and the
// millisecond tick clock of creation gestures and pulses.
#pragma once

#include "drawing/VDTypes.h"

#include <cstdint>
#include <functional>
#include <memory>

class IAnnotationResource;
class VDGraphicsContext;

// The installed resource, or null (nothing in the suite installs one).
std::shared_ptr<IAnnotationResource> GetAnnotationResource();
void SetAnnotationResource(std::shared_ptr<IAnnotationResource> resource);

// Paints a square button face: context, colour (0xAARRGGBB), top-left point,
// size in pixels, drop-down arrow. Set by the gallery services; without it
// no face is painted.
using ButtonPainter = std::function<void(VDGraphicsContext*, VDColor, VDPointF, int, bool)>;
ButtonPainter GetButtonPainter();
void SetButtonPainter(ButtonPainter painter);

// Milliseconds, wrapping like GetTickCount (its default).
using TickClock = std::function<uint32_t()>;
uint32_t PageTickCount();
// An empty function puts GetTickCount back.
void SetPageTickClock(TickClock clock);
