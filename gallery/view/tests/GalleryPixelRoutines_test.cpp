// The pixel routines of the gallery view: the backdrop blend, grey levels,
// the gradient button and the busy sign at injected times.
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "gallery/view/GalleryDisplayResources.h"
#include "gallery/view/GalleryPixelRoutines.h"
#include "testing/Sandbox.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace
{

QImage OnePixel(QRgb argb)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, argb);
    return image;
}

TEST(GalleryPixelRoutines, BlendTable)
{
    const struct
    {
        QRgb image, backdrop, mask, result;
    } cases[] = {
        // A black mask keeps the backdrop.
        {0xFF102030, 0xFF808080, 0xFF000000, 0xFF808080},
        // A white mask and an opaque image: the image (k = 255, k1 = 256).
        {0xFF102030, 0xFF808080, 0xFFFFFFFF, 0xFF102030},
        // A transparent image pixel keeps the backdrop whatever the mask.
        {0x00102030, 0xFF808080, 0xFFFFFFFF, 0xFF808080},
        // Alpha is the backdrop's.
        {0xFF102030, 0x40808080, 0xFFFFFFFF, 0x40102030},
        // Per channel: red masked off, green half, blue full.
        // green: k = 128*256>>8 = 128, k1 = 129: (0x20*129 + 127*0x80) >> 8 = 79
        {0xFF102030, 0xFF808080, 0xFF0080FF, 0xFF804F30},
        // Half-transparent image (t = 129): k = 255*129>>8 = 128 per channel.
        // red (0x10*129 + 127*0x80)>>8 = 71, green (0x20*129 + 127*0x80)>>8 = 79,
        // blue (0x30*129 + 127*0x80)>>8 = 87
        {0x80102030, 0xFF808080, 0xFFFFFFFF, 0xFF474F57},
    };
    for (const auto& c : cases)
    {
        const QImage out = GalleryBlendOnBackdrop(OnePixel(c.image), OnePixel(c.backdrop), OnePixel(c.mask));
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(c.result, out.pixel(0, 0)) << std::hex << c.image << " " << c.backdrop << " " << c.mask;
    }
    // Premultiplied input is converted first: the same answer.
    const QImage premultiplied = OnePixel(0x80102030).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(0xFF474F57u,
              GalleryBlendOnBackdrop(premultiplied, OnePixel(0xFF808080), OnePixel(0xFFFFFFFF)).pixel(0, 0));
    // Sizes must agree.
    QImage narrow(1, 2, QImage::Format_ARGB32);
    EXPECT_TRUE(GalleryBlendOnBackdrop(narrow, OnePixel(0xFF808080), OnePixel(0xFFFFFFFF)).isNull());
}

// A 4 x 4 opaque bitmap of one colour.
std::unique_ptr<VDBitmap> Filled(QRgb argb, int w = 4, int h = 4)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(argb);
    return std::make_unique<VDBitmap>(image);
}

QRgb PixelOf(VDBitmap& bitmap, int x, int y)
{
    return bitmap.GetQImage()->pixel(x, y);
}

class GalleryDrawingTest : public vxtest::SandboxTest
{
};

TEST_F(GalleryDrawingTest, DrawOnBackdropFallsBackWhenPartsAreMissingOrDiffer)
{
    CGalleryDisplayResources resources;
    auto image = Filled(0xFF0000FF), backdrop = Filled(0xFF00FF00), mask = Filled(0xFFFFFFFF);
    auto narrowImage = Filled(0xFF0000FF, 3, 4);
    const struct
    {
        VDImage *image, *backdrop, *mask;
        QRgb result;
    } cases[] = {
        {image.get(), backdrop.get(), mask.get(), 0xFF0000FF},
        {image.get(), nullptr, mask.get(), 0xFF0000FF},
        {nullptr, backdrop.get(), mask.get(), 0xFF00FF00},
        {image.get(), backdrop.get(), nullptr, 0xFF00FF00},
        {narrowImage.get(), backdrop.get(), mask.get(), 0xFF00FF00},
        {nullptr, nullptr, nullptr, 0x00000000},
    };
    for (const auto& c : cases)
    {
        VDBitmap target(4, 4);
        {
            VDGraphicsContext context(&target);
            resources.DrawOnBackdrop(&context, VDRectF(0, 0, 4, 4), c.image, c.backdrop, c.mask);
        }
        EXPECT_EQ(c.result, PixelOf(target, 1, 1));
    }
}

TEST_F(GalleryDrawingTest, MakeGreyAveragesTheColourChannels)
{
    EXPECT_EQ(nullptr, CGalleryDisplayResources::MakeGrey(nullptr));
    auto bitmap = Filled(qRgba(255, 0, 1, 255));
    bitmap->GetQImage()->setPixel(1, 0, qRgba(10, 20, 40, 255));
    EXPECT_EQ(bitmap.get(), CGalleryDisplayResources::MakeGrey(bitmap.get()));
    EXPECT_EQ(qRgba(85, 85, 85, 255), PixelOf(*bitmap, 0, 0));
    EXPECT_EQ(qRgba(23, 23, 23, 255), PixelOf(*bitmap, 1, 0));
    VDBitmap empty;
    EXPECT_EQ(&empty, CGalleryDisplayResources::MakeGrey(&empty));
}

TEST_F(GalleryDrawingTest, GradientButtonColoursAndArrow)
{
    VDBitmap target(40, 40);
    {
        VDGraphicsContext context(&target);
        PaintGradientRect(&context, VDColor::FromArgb(255, 200, 100, 50), VDPointF(10, 10), 16, true);
    }
    const struct
    {
        int x, y;
        QRgb colour;
    } cases[] = {
        {10, 14, qRgb(120, 60, 30)}, // c60: left edge
        {14, 10, qRgb(120, 60, 30)}, // c60: top edge
        {11, 14, qRgb(255, 255, 255)}, {14, 11, qRgb(255, 255, 255)},
        {25, 14, qRgb(100, 50, 25)},                               // c50: right inner edge
        {14, 25, qRgb(100, 50, 25)},   {26, 14, qRgb(66, 33, 16)}, // c33: outer right edge
        {14, 26, qRgb(66, 33, 16)},    {18, 18, qRgb(0, 0, 0)},    // arrow, tip at (18, 21)
        {12, 13, qRgb(194, 97, 48)},                               // the face starts near the base colour
    };
    for (const auto& c : cases)
    {
        const QRgb p = PixelOf(target, c.x, c.y);
        EXPECT_NEAR(qRed(c.colour), qRed(p), 6) << c.x << "," << c.y;
        EXPECT_NEAR(qGreen(c.colour), qGreen(p), 6) << c.x << "," << c.y;
        EXPECT_NEAR(qBlue(c.colour), qBlue(p), 6) << c.x << "," << c.y;
    }
    // The face darkens to the right; nothing drawn below the arrow's tip.
    EXPECT_LT(qRed(PixelOf(target, 23, 13)), qRed(PixelOf(target, 12, 13)));
    EXPECT_NE(qRgb(0, 0, 0), PixelOf(target, 18, 23) | 0xFF000000u);
}

TEST(GalleryBusyIndicator, SpokeLevelsAtInjectedTimes)
{
    const struct
    {
        int ms;
        int lead;
    } cases[] = {{0, 0}, {42, 0}, {43, 1}, {500, 6}, {980, 11}, {981, 0}, {999, 0}};
    for (const auto& c : cases)
    {
        int levels[12];
        GalleryBusySpokeLevels(c.ms, levels);
        EXPECT_EQ(50, levels[c.lead]) << c.ms;
        EXPECT_EQ(62, levels[(c.lead + 1) % 12]) << c.ms;
        EXPECT_EQ(170, levels[(c.lead + 10) % 12]) << c.ms;
        EXPECT_EQ(205, levels[(c.lead + 11) % 12]) << c.ms;
    }
}

TEST_F(GalleryDrawingTest, BusyIndicatorDrawsTheDarkSpokeWhereTheClockSays)
{
    // Spoke i points at angle pi*i/6 + 2pi/3; its middle is 9 pixels out.
    const auto spokePixel = [](int ms, int spoke)
    {
        VDBitmap target(40, 40);
        {
            VDGraphicsContext context(&target);
            CGalleryDisplayResources::DrawBusyIndicator(&context, VDRectF(0, 0, 40, 40), VDColor(0xFFFFFFFFu),
                                                        false, [ms] { return ms; });
        }
        const double a = 3.14159265358979 * spoke / 6 + 2 * 3.14159265358979 / 3;
        const int cx = int(std::lround(20 + 9 * std::cos(a))), cy = int(std::lround(20 + 9 * std::sin(a)));
        int darkest = 255;
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
                darkest = std::min(darkest, qRed(PixelOf(target, x, y)));
        return darkest;
    };
    EXPECT_LT(spokePixel(0, 0), 80);
    EXPECT_GT(spokePixel(0, 11), 190);
    EXPECT_LT(spokePixel(500, 6), 80);
    EXPECT_GT(spokePixel(500, 5), 190);

    VDBitmap untouched(8, 8);
    {
        VDGraphicsContext context(&untouched);
        CGalleryDisplayResources::DrawBusyIndicator(&context, VDRectF(0, 0, 8, 8), VDColor(0xFFFFFFFFu), true,
                                                    [] { return 0; });
    }
    EXPECT_EQ(0u, PixelOf(untouched, 4, 4));
}

} // namespace
