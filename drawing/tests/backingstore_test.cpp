// Backing store and image compositing.

#include "drawing/VDBackingStore.h"
#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDPen.h"
#include "ImageFixtures.h"
#include "testing/Sandbox.h"

#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

using namespace drawingtest;

namespace
{

// Compares each pixel for exact equality and returns false at the first mismatch, so an image with
// zero width or height counts as a match.
bool EveryPixelIs(const QImage& image, QRgb value)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != value)
                return false;
    return true;
}

} // namespace

// A store made with false starts filled with one opaque value, and one made with true starts fully
// zero. Once detached, the store hands out no bitmap or graphics, still reports its size, and
// Clear is a no-op.
TEST(BackingStore, StartsFilledOrTransparent)
{
    VDBackingStore opaque(16, 9, false);
    VDBackingStore clear(16, 9, true);
    EXPECT_EQ(16, opaque.GetWidth());
    EXPECT_EQ(9, opaque.GetHeight());
    std::unique_ptr<VDBitmap> a(opaque.DetachBitmap());
    std::unique_ptr<VDBitmap> b(clear.DetachBitmap());
    EXPECT_TRUE(EveryPixelIs(*a->GetQImage(), 0xFFFF1493));
    EXPECT_TRUE(EveryPixelIs(*b->GetQImage(), 0x00000000));
    EXPECT_EQ(nullptr, opaque.DetachBitmap());
    EXPECT_EQ(nullptr, opaque.GetGraphics());
    EXPECT_EQ(16, opaque.GetWidth());
    opaque.Clear(VDColor(0xFFFFFFFF)); // detached: nothing to do, no crash
}

TEST(BackingStore, ClearPaintsOver)
{
    VDBackingStore store(8, 8, false);
    // The expectation below shows that clearing with an all-zero colour leaves the existing fill
    // unchanged rather than erasing it.
    store.Clear(VDColor(0x00000000));
    EXPECT_TRUE(EveryPixelIs(*store.GetBitmap()->GetQImage(), 0xFFFF1493));
    store.Clear(VDColor(0xFFFFFFFF));
    std::unique_ptr<VDBitmap> bitmap(store.DetachBitmap());
    EXPECT_TRUE(EveryPixelIs(*bitmap->GetQImage(), 0xFFFFFFFF));
}

TEST(BackingStore, DrawingIsCutAtTheStore)
{
    VDBackingStore store(20, 20, true);
    VDGraphicsContext* context = store.GetGraphics();
    // The clip is checked before drawing, because the expectations below depend on ink being cut
    // at the store's edges.
    ASSERT_TRUE(context->GetPainter()->hasClipping());
    // The preview renderer's sequence: scale and translate, then draw, with
    // ink at negative page coordinates.
    context->SetSmoothingMode(3);
    // Scale then translate maps page y to (y + 20) * 2, so y = -15 lands on row 10 and y = -13
    // lands on row 14.
    context->ScaleTransform(2, 2);
    context->TranslateTransform(20, 20);
    VDPen pen(VDColor(0xFF000000), 1);
    const VDPointF pts[] = {{-1000, -15}, {1000, -15}};
    EXPECT_EQ(S_OK, context->DrawLines(&pen, pts, 2));
    // Ends absurdly far away are cut to the store's neighbourhood first.
    const VDPointF far[] = {{-1e9f, -13}, {1e9f, -13}};
    EXPECT_EQ(S_OK, context->DrawLines(&pen, far, 2));
    std::unique_ptr<VDBitmap> bitmap(store.DetachBitmap());
    const QImage& image = *bitmap->GetQImage();
    // Ink at both x = 0 and x = 19 shows that each line spans the full width despite its distant
    // ends.
    EXPECT_EQ(0xFF000000u, image.pixel(0, 10));
    EXPECT_EQ(0xFF000000u, image.pixel(19, 10));
    EXPECT_EQ(0xFF000000u, image.pixel(0, 14));
    EXPECT_EQ(0xFF000000u, image.pixel(19, 14));
    // A point away from both lines stays at the store's transparent start value.
    EXPECT_EQ(0u, image.pixel(10, 5));
}

TEST(BackingStore, DrawToAndSize)
{
    VDBackingStore source(10, 10, false);
    VDBitmap target(30, 30);
    {
        VDGraphicsContext context(static_cast<VDImage*>(&target));
        // The pixel checks below show that this call at a fractional position covers columns 5 to
        // 7 and rows 5 to 8, and leaves column 8 untouched.
        EXPECT_EQ(S_OK, source.DrawTo(&context, 5.7f, 5.2f, 3, 4, 0, 0, false));
        EXPECT_EQ(S_OK, source.DrawTo(&context, 20, 20, 1, 1, 0, 0, true));
    }
    const QImage& out = *target.GetQImage();
    EXPECT_EQ(0xFFFF1493u, out.pixel(5, 5));
    EXPECT_EQ(0xFFFF1493u, out.pixel(7, 8));
    EXPECT_EQ(0u, out.pixel(8, 5));
    // Although this second call asks for a 1x1 area at (20, 20), the expectation shows the far
    // corner of the 30x30 target receives the fill.
    EXPECT_EQ(0xFFFF1493u, out.pixel(29, 29));

    VDBackingStore store(100, 100, true);
    // The integer and float overloads disagree on the same bounds: the integer one accepts (50,
    // 50, 100, 100), while the float one rejects it and accepts (0, 0, 100, 100).
    EXPECT_TRUE(store.IsLargeEnough(50, 50, 100, 100));
    EXPECT_FALSE(store.IsLargeEnough(50.0f, 50.0f, 100.0f, 100.0f));
    EXPECT_TRUE(store.IsLargeEnough(0.0f, 0.0f, 100.0f, 100.0f));
}

TEST(BackingStore, SaveToFile)
{
    vxtest::TempDir dir("drawing-store");
    VDBackingStore store(6, 5, false);
    // With no MIME type the extension picks the format, even in upper case. A forced type of
    // image/bmp still produced PNG bytes, and an unknown type wrote nothing.
    store.SaveToFile(Wide(dir.file("photo.JPG")), nullptr);
    store.SaveToFile(Wide(dir.file("pic.xyz")), nullptr);
    store.SaveToFile(Wide(dir.file("forced.png")), L"image/bmp");
    store.SaveToFile(Wide(dir.file("nothing.png")), L"image/x-none");
    EXPECT_TRUE(ReadBytes(dir.file("photo.JPG")).startsWith("\xff\xd8"));
    // A bitmap always writes the format its extension names: none for "xyz".
    EXPECT_TRUE(ReadBytes(dir.file("pic.xyz")).isEmpty());
    EXPECT_TRUE(IsPng(ReadBytes(dir.file("forced.png"))));
    EXPECT_TRUE(ReadBytes(dir.file("nothing.png")).isEmpty());
    // Reading the JPEG back confirms that the 6x5 size survives the save.
    QImageReader reader(QString::fromStdString(dir.file("photo.JPG")));
    EXPECT_EQ(QSize(6, 5), reader.size());
}

TEST(BackingStore, DrawImageWithTransparency)
{
    QImage source(4, 4, QImage::Format_ARGB32_Premultiplied);
    source.fill(0xFF2040C0);
    VDImage image(source);
    const struct
    {
        int transparency;
        int alpha;
    } cases[] = {{0, 255}, {255, 0}, {128, 127}, {-40, 255}, {300, 0}};
    for (const auto& c : cases)
    {
        VDBitmap target(4, 4);
        {
            VDGraphicsContext context(static_cast<VDImage*>(&target));
            DrawImageWithTransparency(&context, &image, c.transparency, VDRectF(0, 0, 4, 4));
            EXPECT_EQ(4, context.GetSmoothingMode());
        }
        // A tolerance of 1 absorbs rounding, for example 128 giving 127. The streamed transparency
        // names the failing case.
        EXPECT_NEAR(c.alpha, qAlpha(target.GetQImage()->pixel(1, 1)), 1) << c.transparency;
    }
    // A null context has no expectation; the test only needs the call to return.
    DrawImageWithTransparency(nullptr, &image, 0, VDRectF(0, 0, 4, 4));
}
