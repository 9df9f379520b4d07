// Pixel-level drawing of the gallery view: the thumbnail-on-backdrop blend,
// the spinning busy sign, grey conversion and the bevelled gradient button.
// The display resources' DrawOnBackdrop, DrawBusyIndicator and MakeGrey are
// built on the helpers here.
#pragma once

#include "drawing/VDTypes.h"

#include <QImage>

#include <functional>

class VDGraphicsContext;

// The milliseconds of the current second (0 to 999).
using GalleryBusyClock = std::function<int()>;
// The wall clock: gettimeofday's microseconds / 1000.
int GalleryWallClockMilliseconds();

// The grey level of each of the twelve spokes at ms: the leading spoke
// round(ms / 1023 * 12) mod 12 gets 50, the next ten 62 up to 170, the one
// before the lead 205.
void GalleryBusySpokeLevels(int ms, int levels[12]);

// The image over the backdrop through the mask, all three the same size, as
// non-premultiplied ARGB32 (converted first when they are not): per colour
// channel k = mask * t >> 8 with t = 0 for a transparent image pixel, else
// its alpha + 1; k 0 keeps the backdrop, else (image * (k+1) +
// (256 - (k+1)) * backdrop) >> 8. Alpha is the backdrop's. A null image when
// the sizes differ or one is null.
QImage GalleryBlendOnBackdrop(const QImage& image, const QImage& backdrop, const QImage& mask);

// A bevelled size x size button at corner: a gradient from base (left) to 60
// % of it (right), a dark/white/dark frame and, with drawArrow, a black
// down-arrow whose tip lies at (x + size/2, y + size/2 + 3).
void PaintGradientRect(VDGraphicsContext* context, VDColor base, VDPointF corner, int size, bool drawArrow);
