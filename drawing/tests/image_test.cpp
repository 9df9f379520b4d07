// Images and bitmaps.

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "ImageFixtures.h"
#include "testing/Sandbox.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace drawingtest;

namespace
{

// Fixture for the image tests. Each test gets its own temporary directory, and Gif writes the
// bytes of MakeGif(frames) to a file of that name there and returns the path. As the tests below
// read the pairs, the first value picks the frame's colour (0 reads back as red, 1 as blue) and
// the second is its delay (read back as 10).
class ImageTest : public ::testing::Test
{
protected:
    vxtest::TempDir dir{"drawing-image"};

    std::string Gif(const std::string& name, const std::vector<std::pair<int, int>>& frames)
    {
        const std::string path = dir.file(name);
        WriteBytes(path, MakeGif(frames));
        return path;
    }
};

// Reads only the top-left pixel of the current frame, which is how these tests tell frames apart.
QRgb PixelOf(VDImage& image)
{
    return image.GetQImage()->pixel(0, 0);
}

} // namespace

// A three-frame GIF: frame count, the frame-delay property and frame selection with each
// selection's visible colour.
TEST_F(ImageTest, AnimatedGifFramesAndDelays)
{
    VDImage image(Wide(Gif("anim.gif", {{0, 10}, {1, 10}, {0, 10}})), false);
    EXPECT_EQ(3u, image.GetFrameCount(nullptr));
    EXPECT_EQ(16u, image.GetPropertyItemSize(VDPropertyTagFrameDelay));
    // Any tag other than the frame delay has no property, so its size is 0 and asking for it below
    // gives E_NOTIMPL.
    EXPECT_EQ(0u, image.GetPropertyItemSize(1));
    VDPropertyItem item{};
    ASSERT_EQ(S_OK, image.GetPropertyItem(VDPropertyTagFrameDelay, 16, &item));
    // The delays come back as an int array that the caller owns and frees with delete[], as done a
    // few lines below.
    const int* delays = static_cast<const int*>(item.value);
    EXPECT_EQ(10, delays[0]);
    EXPECT_EQ(10, delays[2]);
    delete[] delays;
    EXPECT_EQ(E_INVALIDARG, image.GetPropertyItem(VDPropertyTagFrameDelay, 16, nullptr));
    EXPECT_EQ(E_NOTIMPL, image.GetPropertyItem(1, 16, &item));

    EXPECT_EQ(qRgb(255, 0, 0), PixelOf(image));
    // Index 3 is one past the last of three frames, so it is refused rather than wrapped.
    EXPECT_EQ(E_INVALIDARG, image.SelectActiveFrame(nullptr, 3));
    // Stepping through as callers do: 0, 1, 2, then back to 0.
    EXPECT_EQ(S_OK, image.SelectActiveFrame(nullptr, 0));
    EXPECT_EQ(qRgb(255, 0, 0), PixelOf(image));
    EXPECT_EQ(S_OK, image.SelectActiveFrame(nullptr, 1));
    EXPECT_EQ(qRgb(0, 0, 255), PixelOf(image));
    EXPECT_EQ(S_OK, image.SelectActiveFrame(nullptr, 2));
    EXPECT_EQ(qRgb(255, 0, 0), PixelOf(image));
    EXPECT_EQ(S_OK, image.SelectActiveFrame(nullptr, 0));
    EXPECT_EQ(qRgb(255, 0, 0), PixelOf(image));
    // Selecting the second frame first still shows the second frame.
    VDImage fresh(Wide(dir.file("anim.gif")), false);
    // A fresh image from the same file jumps straight to frame 1 without first passing through
    // frame 0.
    EXPECT_EQ(S_OK, fresh.SelectActiveFrame(nullptr, 1));
    EXPECT_EQ(qRgb(0, 0, 255), PixelOf(fresh));
}

// Single frames, a non-GIF extension, a missing file and an image built from a QImage.
TEST_F(ImageTest, StillPictures)
{
    VDImage single(Wide(Gif("one.gif", {{1, 10}})), false);
    EXPECT_EQ(1u, single.GetFrameCount(nullptr));
    VDPropertyItem item{};
    // A single-frame GIF has no frame-delay property at all.
    EXPECT_EQ(E_NOTIMPL, single.GetPropertyItem(VDPropertyTagFrameDelay, 16, &item));

    // Only "gif" and "GIF" count as GIF files.
    VDImage mixedCase(Wide(Gif("pic.Gif", {{0, 10}, {1, 10}, {0, 10}})), false);
    // The file holds three frames, but the ".Gif" name loads it as one picture that still decodes
    // (width 1).
    EXPECT_EQ(1u, mixedCase.GetFrameCount(nullptr));
    EXPECT_EQ(1, mixedCase.GetWidth());

    // A missing file gives an empty image: no frames, zero width, a failing Save, and even frame 0
    // is refused.
    VDImage missing(Wide(dir.file("missing.png")), false);
    EXPECT_EQ(0u, missing.GetFrameCount(nullptr));
    EXPECT_EQ(0, missing.GetWidth());
    EXPECT_EQ(E_FAIL, missing.Save(Wide(dir.file("out.png")), nullptr));
    EXPECT_EQ(E_INVALIDARG, missing.SelectActiveFrame(nullptr, 0));

    VDImage fromPicture(QImage(3, 2, QImage::Format_RGB32));
    EXPECT_EQ(1u, fromPicture.GetFrameCount(nullptr));
    EXPECT_EQ(S_OK, fromPicture.SelectActiveFrame(nullptr, 0));
    VDRectF bounds;
    int unit = 0;
    // GetBounds needs a rectangle to write into. The bounds it writes are the pixel size, 3 by 2.
    EXPECT_EQ(E_INVALIDARG, fromPicture.GetBounds(nullptr, &unit));
    EXPECT_EQ(S_OK, fromPicture.GetBounds(&bounds, &unit));
    EXPECT_FLOAT_EQ(3, bounds.width);
    EXPECT_FLOAT_EQ(2, bounds.height);
    EXPECT_EQ(1u, fromPicture.GetFrameDimensionsCount());
    EXPECT_EQ(0.0f, fromPicture.GetHorizontalResolution());
}

// A TIFF written by QImage loads through VDImage with its size and colour intact.
TEST_F(ImageTest, TiffThroughThePlugin)
{
    QImage tiff(5, 4, QImage::Format_RGB32);
    tiff.fill(qRgb(0, 128, 0));
    ASSERT_TRUE(tiff.save(QString::fromStdString(dir.file("p.tif"))));
    VDImage image(Wide(dir.file("p.tif")), false);
    EXPECT_EQ(5, image.GetWidth());
    EXPECT_EQ(qRgb(0, 128, 0), PixelOf(image));
}

TEST_F(ImageTest, SaveFormats)
{
    QImage source(4, 4, QImage::Format_RGB32);
    source.fill(qRgb(10, 20, 30));
    VDImage image(source);
    // A name without an extension fails and creates no file.
    EXPECT_EQ(E_FAIL, image.Save(Wide(dir.file("nodot")), nullptr));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir.file("nodot"))));
    // Encoders without a writer of their own write PNG.
    ASSERT_EQ(S_OK, image.Save(Wide(dir.file("out.bmp")), &VDEncoderTif));
    EXPECT_TRUE(IsPng(ReadBytes(dir.file("out.bmp"))));
    // The BMP encoder writes "BM" data even under a .png name.
    ASSERT_EQ(S_OK, image.Save(Wide(dir.file("x.png")), &VDEncoderBmp));
    EXPECT_TRUE(ReadBytes(dir.file("x.png")).startsWith("BM"));
    // With no encoder the extension decides, so ".jpg" gets JPEG bytes starting FF D8.
    ASSERT_EQ(S_OK, image.Save(Wide(dir.file("y.jpg")), nullptr));
    EXPECT_TRUE(ReadBytes(dir.file("y.jpg")).startsWith("\xff\xd8"));

    VDBitmap bitmap(4, 4);
    // A bitmap follows the same rule: the JPG encoder writes PNG here.
    ASSERT_EQ(S_OK, bitmap.Save(Wide(dir.file("out.png")), &VDEncoderJpg));
    EXPECT_TRUE(IsPng(ReadBytes(dir.file("out.png"))));
    EXPECT_EQ(E_FAIL, bitmap.Save(Wide(dir.file("nodot")), nullptr));
    // An unwritable place fails and leaves nothing behind.
    EXPECT_EQ(E_FAIL, bitmap.Save(Wide(dir.file("no/such/folder/a.png")), nullptr));
}

TEST_F(ImageTest, BitmapPixels)
{
    // A new bitmap reads as 0 at every sampled pixel. c starts as 0x12345678 so that a GetPixel
    // that wrote nothing would show.
    VDBitmap bitmap(10, 10);
    VDColor c(0x12345678);
    for (int y = 0; y < 10; y += 3)
        for (int x = 0; x < 10; x += 3)
        {
            ASSERT_EQ(S_OK, bitmap.GetPixel(x, y, &c));
            EXPECT_EQ(0u, c.argb);
        }
    const VDColor green(0xFF00FF00);
    EXPECT_EQ(S_OK, bitmap.SetPixel(2, 3, &green));
    EXPECT_EQ(S_OK, bitmap.GetPixel(2, 3, &c));
    EXPECT_EQ(0xFF00FF00u, c.argb);
    // Out of range and missing arguments are refused, never written.
    const struct
    {
        // Points just past each edge of the 10 by 10 bitmap, and one far outside it.
        int x, y;
    } outside[] = {{-1, 0}, {0, -1}, {10, 0}, {0, 10}, {1000000, 1000000}};
    for (const auto& p : outside)
    {
        EXPECT_EQ(E_INVALIDARG, bitmap.GetPixel(p.x, p.y, &c));
        EXPECT_EQ(E_INVALIDARG, bitmap.SetPixel(p.x, p.y, &green));
    }
    EXPECT_EQ(E_INVALIDARG, bitmap.GetPixel(0, 0, nullptr));
    // A default bitmap has no pixels, so every coordinate is out of range and its width is 0.
    VDBitmap empty;
    EXPECT_EQ(E_INVALIDARG, empty.GetPixel(0, 0, &c));
    EXPECT_EQ(E_INVALIDARG, empty.SetPixel(0, 0, &green));
    EXPECT_EQ(0, empty.GetWidth());
}

TEST_F(ImageTest, LockBits)
{
    VDBitmap bitmap(6, 4);
    VDBitmapData data{};
    // Only the size matters here: a 6 by 4 rectangle at (5, 5) locks the whole bitmap from its
    // origin, since the write to scan0[0] shows up at pixel (0, 0).
    const VDRectF shifted(5, 5, 6, 4);
    ASSERT_EQ(S_OK, bitmap.LockBits(&shifted, 0, 0, &data));
    EXPECT_EQ(6u, data.width);
    EXPECT_EQ(4u, data.height);
    // 6 pixels of 4 bytes each give a stride of 24.
    EXPECT_EQ(24, data.stride);
    static_cast<uint32_t*>(data.scan0)[0] = 0xFF112233;
    EXPECT_EQ(S_OK, bitmap.UnlockBits(&data));
    VDColor c;
    bitmap.GetPixel(0, 0, &c);
    EXPECT_EQ(0xFF112233u, c.argb);
    // A rectangle narrower than the bitmap is not supported; only whole-bitmap locks succeed.
    const VDRectF narrow(0, 0, 5, 4);
    EXPECT_EQ(E_NOTIMPL, bitmap.LockBits(&narrow, 0, 0, &data));
    EXPECT_EQ(E_INVALIDARG, bitmap.LockBits(nullptr, 0, 0, &data));
    EXPECT_EQ(E_INVALIDARG, bitmap.UnlockBits(nullptr));
    VDBitmap empty;
    const VDRectF none(0, 0, 0, 0);
    // An empty bitmap has nothing to lock.
    EXPECT_EQ(E_FAIL, empty.LockBits(&none, 0, 0, &data));
}

TEST_F(ImageTest, RotateFlip)
{
    QImage source(40, 20, QImage::Format_RGB32);
    source.fill(qRgb(0, 0, 0));
    source.setPixel(0, 0, qRgb(255, 255, 255));
    VDImage image(source);
    // Code 1 turns 40 by 20 into 20 by 40. Turning clockwise sends (x, y) to (H-1-y, x), so the
    // white pixel moves from (0, 0) to (19, 0).
    image.RotateFlip(1);
    EXPECT_EQ(20, image.GetWidth());
    EXPECT_EQ(40, image.GetHeight());
    EXPECT_EQ(qRgb(255, 255, 255), image.GetQImage()->pixel(19, 0)); // turned clockwise
    image.RotateFlip(8);
    EXPECT_EQ(20, image.GetWidth());

    VDImage mirror(source);
    // Code 4 mirrors left to right: (0, 0) goes to (39, 0), and a second mirror brings it back.
    mirror.RotateFlip(4);
    EXPECT_EQ(qRgb(255, 255, 255), mirror.GetQImage()->pixel(39, 0));
    mirror.RotateFlip(4);
    EXPECT_EQ(qRgb(255, 255, 255), mirror.GetQImage()->pixel(0, 0));

    VDBitmap bitmap(source);
    // Code 3 turns counter-clockwise, sending (x, y) to (y, W-1-x), so (0, 0) goes to (0, 39).
    // qRgb sets alpha 255, so white reads 0xFFFFFFFF.
    EXPECT_EQ(S_OK, bitmap.RotateFlip(3));
    EXPECT_EQ(20, bitmap.GetWidth());
    EXPECT_EQ(0xFFFFFFFFu, bitmap.GetQImage()->pixel(0, 39)); // turned counter-clockwise
}

// A bitmap reports no frame dimensions and no frames, and Clone gives nullptr. An image's Clone
// returns a new object the caller owns.
TEST_F(ImageTest, FixedAnswersAndClone)
{
    VDBitmap bitmap(2, 2);
    int dummy = 0;
    EXPECT_EQ(0u, bitmap.GetFrameDimensionsCount());
    EXPECT_EQ(E_FAIL, bitmap.GetFrameDimensionsList(nullptr, 0));
    EXPECT_EQ(0u, bitmap.GetFrameCount(nullptr));
    EXPECT_EQ(E_FAIL, bitmap.SelectActiveFrame(nullptr, 0));
    EXPECT_EQ(E_INVALIDARG, bitmap.Unsupported19(nullptr));
    EXPECT_EQ(E_FAIL, bitmap.Unsupported19(&dummy));
    EXPECT_EQ(nullptr, bitmap.Clone());
    EXPECT_EQ(bitmap.GetQImage(), bitmap.GetPaintDevice());

    VDImage image(QImage(3, 3, QImage::Format_RGB32));
    EXPECT_EQ(E_NOTIMPL, image.Unsupported4());
    EXPECT_EQ(E_INVALIDARG, image.Unsupported5(nullptr));
    std::unique_ptr<VDImage> clone(image.Clone());
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(3, clone->GetWidth());
    // The clone has its own pixel buffer, not a shared one.
    EXPECT_NE(image.GetQImage()->constBits(), clone->GetQImage()->constBits());

    VDImageAttributes attributes;
    VDColorMatrix matrix;
    matrix.SetIdentity();
    // The colour matrix is 5 by 5, so identity puts 1 at m[4][4].
    EXPECT_FLOAT_EQ(1.0f, matrix.GetMatrix()->m[4][4]);
    // Setting a colour matrix fails even with a valid identity matrix; only null gives
    // E_INVALIDARG.
    EXPECT_EQ(E_FAIL, attributes.SetColorMatrix(matrix.GetMatrix().get()));
    EXPECT_EQ(E_INVALIDARG, attributes.SetColorMatrix(nullptr));
}

// The second constructor argument decides whether the image deletes its file when destroyed: false
// keeps it, true removes it.
TEST_F(ImageTest, DeleteFileOnDestruction)
{
    const std::string kept = Gif("kept.gif", {{0, 10}});
    const std::string temp = Gif("temp.gif", {{0, 10}});
    {
        VDImage a(Wide(kept), false);
    }
    {
        VDImage b(Wide(temp), true);
    }
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(kept)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(temp)));
}

// Loading and drawing happen entirely on a thread other than the test's. Frame 0 uses colour index
// 1, so the scaled 4 by 4 target reads blue, 0xFF0000FF, at its middle.
TEST_F(ImageTest, WorksOnAWorkerThread)
{
    const std::string path = Gif("w.gif", {{1, 10}, {0, 10}});
    QRgb seen = 0;
    std::thread worker(
        [&]
        {
            VDImage image(Wide(path), false);
            VDBitmap target(4, 4);
            {
                VDGraphicsContext context(static_cast<VDImage*>(&target));
                context.DrawImage(&image, 0, 0, 4, 4);
            }
            seen = target.GetQImage()->pixel(2, 2);
        });
    worker.join();
    EXPECT_EQ(0xFF0000FFu, seen);
}
