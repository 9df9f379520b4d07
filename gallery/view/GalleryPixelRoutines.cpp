/*
 * Pixel-level drawing helpers of the gallery view: a thumbnail blended onto a backdrop through a
 * per-channel mask, the twelve-spoke busy indicator, a bevelled gradient square with an optional
 * arrow, and in-place greying of a bitmap. DrawOnBackdrop turns its VDImage arguments into ARGB32
 * copies with AsArgb32 and leaves the arithmetic on raw 32-bit pixels to GalleryBlendOnBackdrop.
 * Whenever that returns a null image, it draws the plain backdrop instead. DrawBusyIndicator takes
 * the current millisecond from a supplied clock or from GalleryWallClockMilliseconds and turns it
 * into grey levels with GalleryBusySpokeLevels, so the animation advances only as often as the
 * caller repaints.
 */
#include "gallery/view/GalleryPixelRoutines.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDPen.h"
#include "gallery/view/GalleryDisplayResources.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <sys/time.h>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// A null image, no pixel buffer or an empty buffer each give a null QImage, which makes the blend
// fail. An ARGB32 buffer is returned as is; other formats are converted.
QImage AsArgb32(VDImage* image)
{
    if (!image)
        return QImage();
    QImage* pixels = image->GetQImage();
    if (!pixels || pixels->isNull())
        return QImage();
    return pixels->format() == QImage::Format_ARGB32 ? *pixels
                                                     : pixels->convertToFormat(QImage::Format_ARGB32);
}

// Integer division truncates: a channel of 200 scaled by 3/5 gives 120, and by 1/3 gives 66. Alpha
// is forced to 255 whatever the base's alpha.
VDColor Scaled(VDColor base, int numerator, int denominator)
{
    return VDColor::FromArgb(255, base.GetR() * numerator / denominator,
                             base.GetG() * numerator / denominator, base.GetB() * numerator / denominator);
}

} // namespace

int GalleryWallClockMilliseconds()
{
    // Only the microseconds within the current second are used, so the result runs from 0 to 999
    // and wraps each second.
    timeval now{};
    gettimeofday(&now, nullptr);
    return int(now.tv_usec / 1000);
}

void GalleryBusySpokeLevels(int ms, int levels[12])
{
    // The lead spoke is the millisecond scaled to twelfths and rounded. For ms 500, 500/1023*12 +
    // 0.5 = 6.37, so spoke 6; ms 999 gives 12.22, which wraps to 0. The lead gets 50, the next ten
    // rise by 12 from 62 to 170, and the spoke before the lead gets 205, so a dark head trails off
    // into lighter greys.
    const int lead = int(std::floor(double(ms) / 1023.0 * 12.0 + 0.5)) % 12;
    levels[lead] = 50;
    for (int k = 1; k <= 10; ++k)
        levels[(lead + k) % 12] = 50 + 12 * k;
    levels[(lead + 11) % 12] = 205;
}

QImage GalleryBlendOnBackdrop(const QImage& imageIn, const QImage& backdropIn, const QImage& maskIn)
{
    // A missing input, or any size that differs from the backdrop's, gives a null result, and
    // DrawOnBackdrop then draws the backdrop alone.
    if (imageIn.isNull() || backdropIn.isNull() || maskIn.isNull())
        return QImage();
    const int w = backdropIn.width(), h = backdropIn.height();
    if (imageIn.width() != w || imageIn.height() != h || maskIn.width() != w || maskIn.height() != h)
        return QImage();
    const QImage image = imageIn.convertToFormat(QImage::Format_ARGB32);
    const QImage backdrop = backdropIn.convertToFormat(QImage::Format_ARGB32);
    const QImage mask = maskIn.convertToFormat(QImage::Format_ARGB32);
    QImage result(w, h, QImage::Format_ARGB32);
    if (result.isNull())
        return QImage();
    result.fill(0);
    for (int y = 0; y < h; ++y)
    {
        const uint32_t* b = reinterpret_cast<const uint32_t*>(backdrop.constScanLine(y));
        const uint32_t* i = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        const uint32_t* m = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
        uint32_t* r = reinterpret_cast<uint32_t*>(result.scanLine(y));
        for (int x = 0; x < w; ++x)
        {
            const uint32_t bp = b[x], ip = i[x], mp = m[x];
            const uint32_t ia = ip >> 24;
            // Image alpha 255 becomes weight 256, so a fully opaque pixel under a full mask
            // channel passes through exactly. Alpha 0 gives weight 0 and leaves the backdrop.
            const uint32_t t = ia == 0 ? 0 : ia + 1;
            // The result keeps the backdrop's alpha; only the three colour channels are mixed.
            uint32_t out = bp & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8)
            {
                const uint32_t bc = (bp >> shift) & 0xFF;
                // Each colour channel has its own weight: the mask's same channel times the image
                // weight. With mask 128 and alpha 255, k = 128*256>>8 = 128 and k1 = 129, so c =
                // (i*129 + b*127) >> 8, nearly an even mix. Mask 255 with alpha 255 gives k1 = 256
                // and c = i.
                const uint32_t k = (((mp >> shift) & 0xFF) * t) >> 8;
                uint32_t c = bc;
                if (k != 0)
                {
                    const uint32_t k1 = k + 1;
                    c = (((ip >> shift) & 0xFF) * k1 + (256 - k1) * bc) >> 8;
                    if (c > 255)
                        c = 255;
                }
                out |= c << shift;
            }
            r[x] = out;
        }
    }
    return result;
}

void PaintGradientRect(VDGraphicsContext* context, VDColor base, VDPointF corner, int size, bool drawArrow)
{
    if (!context)
        return;
    const float x = corner.x, y = corner.y, s = float(size);
    const VDColor c60 = Scaled(base, 3, 5), c50 = Scaled(base, 1, 2), c33 = Scaled(base, 1, 3);
    // The gradient fills the inside, one unit in from each edge, which leaves the border for the
    // lines below.
    const VDRectF face(x + 1, y + 1, s - 2, s - 2);
    VDLinearGradientBrush gradient(face, base, c60, 1);
    context->FillRectangle(&gradient, face);

    struct Line
    {
        VDColor colour;
        float x1, y1, x2, y2;
    };
    // From outside in: the top and left outer edges at 60 percent, a white inner highlight, the
    // inner bottom and right at 50 percent, and an outer bottom and right at one third placed at
    // x+s and y+s, so the drawing covers size+1 units each way.
    const Line lines[] = {
        {c60, x, y + 1, x, y + s - 1},
        {c60, x + 1, y, x + s - 1, y},
        {VDColor(0xFFFFFFFFu), x + 1, y + s - 1, x + 1, y + 1},
        {VDColor(0xFFFFFFFFu), x + 1, y + 1, x + s - 1, y + 1},
        {c50, x + s - 1, y + 1, x + s - 1, y + s - 1},
        {c50, x + s - 1, y + s - 1, x + 1, y + s - 1},
        {c33, x + s, y + 1, x + s, y + s - 1},
        {c33, x + s - 1, y + s, x + 1, y + s},
    };
    for (const Line& line : lines)
    {
        VDPen pen(line.colour, 1.0f, false);
        context->DrawLine(&pen, line.x1, line.y1, line.x2, line.y2);
    }

    if (drawArrow)
    {
        // The half size uses integer division: size 18 centres the arrow at 9, size 11 at 5. The
        // apex lies at cy+3, and the 8-unit base lies at cy-2.
        const int half = size / 2;
        const float cx = x + float(half), cy = y + float(half);
        const VDPointF arrow[] = {{cx, cy + 3}, {cx + 4, cy - 2}, {cx - 4, cy - 2}};
        VDSolidBrush black(VDColor(0xFF000000u));
        context->FillPolygon(&black, arrow, 3, 0);
    }
}

void CGalleryDisplayResources::DrawOnBackdrop(VDGraphicsContext* context, const VDRectF& dest, VDImage* image,
                                              VDImage* backdrop, VDImage* mask)
{
    if (!context)
        return;
    if (!backdrop)
    {
        if (image)
            context->DrawImage(image, dest);
        return;
    }
    if (!image || !mask)
    {
        context->DrawImage(backdrop, dest);
        return;
    }
    const QImage blended = GalleryBlendOnBackdrop(AsArgb32(image), AsArgb32(backdrop), AsArgb32(mask));
    // A null blend, as from a size mismatch, also falls back to the backdrop, so the cell is never
    // left empty while a backdrop exists.
    if (blended.isNull())
    {
        context->DrawImage(backdrop, dest);
        return;
    }
    // The blended pixels are wrapped in a local bitmap that lives only for this draw.
    VDBitmap result(blended);
    context->DrawImage(&result, dest);
}

void CGalleryDisplayResources::DrawBusyIndicator(VDGraphicsContext* context, const VDRectF& rect,
                                                 VDColor background, bool hidden,
                                                 const GalleryBusyClock& clock)
{
    // The clock is read before the hidden and null checks, so a supplied clock is called even when
    // nothing is drawn.
    const int ms = clock ? clock() : GalleryWallClockMilliseconds();
    if (hidden || !context)
        return;
    int levels[12];
    GalleryBusySpokeLevels(ms, levels);
    VDSolidBrush fill(background);
    // Filling the whole rect first covers whatever was drawn there before, so each call paints a
    // complete frame.
    context->FillRectangle(&fill, rect);
    context->Save();
    // The spokes are drawn around the origin after it is moved to the rect's centre. Save and
    // Restore keep the translation and the smoothing mode out of the caller's later drawing.
    context->TranslateTransform(rect.x + rect.width / 2, rect.y + rect.height / 2);
    context->SetSmoothingMode(2);
    for (int i = 0; i < 12; ++i)
    {
        // The spokes are 30 degrees apart, and spoke 0 starts at 120 degrees. Each is a line from
        // radius 6 to radius 12, drawn in the grey that levels gives it.
        const double a = kPi * i / 6 + 2 * kPi / 3;
        VDPen pen(VDColor::FromArgb(255, levels[i], levels[i], levels[i]), 2.0f, false);
        context->DrawLine(&pen, float(6 * std::cos(a)), float(6 * std::sin(a)), float(12 * std::cos(a)),
                          float(12 * std::sin(a)));
    }
    context->Restore();
}

VDBitmap* CGalleryDisplayResources::MakeGrey(VDBitmap* bitmap)
{
    if (!bitmap)
        return nullptr;
    const VDRectF whole(0, 0, float(bitmap->GetWidth()), float(bitmap->GetHeight()));
    VDBitmapData data{};
    // If the lock fails or gives no pixel pointer, the bitmap is returned unchanged.
    if (FAILED(bitmap->LockBits(&whole, 3, 0x200A, &data)) || !data.scan0)
        return bitmap;
    // Averaging premultiplied channels gives the premultiplied average, so
    // the stored format needs no conversion.
    for (uint32_t y = 0; y < data.height; ++y)
    {
        // Rows are addressed through the stride, applied as a signed byte offset, rather than
        // through width times four.
        uint32_t* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(data.scan0) + std::ptrdiff_t(y) * data.stride);
        for (uint32_t x = 0; x < data.width; ++x)
        {
            const uint32_t p = row[x];
            // The average of blue, green and red is an integer: (30, 60, 91) sums to 181, so all
            // three become 60. The alpha byte is kept.
            const uint32_t v = ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3;
            row[x] = (p & 0xFF000000u) | (v << 16) | (v << 8) | v;
        }
    }
    // The same pointer is returned, so the result can be passed straight on.
    bitmap->UnlockBits(&data);
    return bitmap;
}
