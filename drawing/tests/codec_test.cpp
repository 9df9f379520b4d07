// The image codec table and image file operations.

#include "drawing/VDImageCodec.h"
#include "ImageFixtures.h"
#include "testing/Sandbox.h"

#include <QImage>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace drawingtest;

namespace
{

bool Same(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

} // namespace

// Each MIME type in the table must resolve through GetEncoderClsid, which reports success as 1, to
// the very encoder identifier the header exports.
TEST(Codec, EncoderTable)
{
    const struct
    {
        const wchar_t* mime;
        const GUID* id;
    } cases[] = {{L"image/jpeg", &VDEncoderJpg},
                 {L"image/gif", &VDEncoderGif},
                 {L"image/bmp", &VDEncoderBmp},
                 {L"image/tiff", &VDEncoderTif},
                 {L"image/png", &VDEncoderPng}};
    for (const auto& c : cases)
    {
        GUID id;
        ASSERT_EQ(1, GetEncoderClsid(c.mime, &id));
        EXPECT_TRUE(Same(*c.id, id));
    }
    // These bytes of the PNG encoder identifier are checked directly, so a change to the constant
    // is caught even if the lookup still agrees with it.
    const unsigned char* png = reinterpret_cast<const unsigned char*>(&VDEncoderPng);
    EXPECT_EQ(0, png[0]);
    EXPECT_EQ('P', png[13]);
    EXPECT_EQ('H', png[14]);
    EXPECT_EQ('G', png[15]);
    GUID untouched;
    std::memset(&untouched, 0x5a, sizeof(untouched));
    // Lookup is case-sensitive: "image/PNG" is not found, and the failed call returns -1 without
    // writing the output, so the 0x5a fill survives.
    EXPECT_EQ(-1, GetEncoderClsid(L"image/PNG", &untouched));
    EXPECT_EQ(0x5a, reinterpret_cast<unsigned char*>(&untouched)[0]);
    EXPECT_EQ(-1, GetEncoderClsid(nullptr, &untouched));

    // The extension is matched without regard to case, and "jpeg" and "TIFF" are accepted. Unknown
    // or missing extensions give PNG. "dir.jpg/file" also gives PNG, because only the last path
    // component's extension counts.
    const struct
    {
        const char* path;
        const wchar_t* mime;
    } extensions[] = {
        {"photo.JPG", L"image/jpeg"}, {"a.jpeg", L"image/jpeg"}, {"photo.tif", L"image/tiff"},
        {"b.TIFF", L"image/tiff"},    {"c.gif", L"image/gif"},   {"d.Bmp", L"image/bmp"},
        {"photo.xyz", L"image/png"},  {"noext", L"image/png"},   {"dir.jpg/file", L"image/png"}};
    for (const auto& e : extensions)
        EXPECT_STREQ(e.mime, MimeTypeForPath(QString(e.path))) << e.path;
}

TEST(Codec, SaveImageToFile)
{
    vxtest::TempDir dir("drawing-codec");
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 3));
    VDImage image(picture);
    // A null image is rejected as an argument error before any file is touched.
    EXPECT_EQ(E_INVALIDARG, SaveImageToFile(nullptr, Wide(dir.file("x.png")), nullptr));
    ASSERT_EQ(S_OK, SaveImageToFile(&image, Wide(dir.file("photo.JPG")), nullptr));
    // JPEG data starts with the 0xFF 0xD8 start-of-image marker, so the upper-case "JPG" extension
    // selected the JPEG encoder.
    EXPECT_TRUE(ReadBytes(dir.file("photo.JPG")).startsWith("\xff\xd8"));
    // TIFF and unknown MIME types are written as PNG data.
    ASSERT_EQ(S_OK, SaveImageToFile(&image, Wide(dir.file("photo.tif")), nullptr));
    EXPECT_TRUE(IsPng(ReadBytes(dir.file("photo.tif"))));
    ASSERT_EQ(S_OK, SaveImageToFile(&image, Wide(dir.file("photo.xyz")), nullptr));
    EXPECT_TRUE(IsPng(ReadBytes(dir.file("photo.xyz"))));
    // An explicit MIME type overrides the extension. Here an unknown type still yields PNG even
    // though the file is named ".bmp".
    ASSERT_EQ(S_OK, SaveImageToFile(&image, Wide(dir.file("y.bmp")), L"image/x-other"));
    EXPECT_TRUE(IsPng(ReadBytes(dir.file("y.bmp"))));
    ASSERT_EQ(S_OK, SaveImageToFile(&image, Wide(dir.file("z.png")), L"image/bmp"));
    // The ".png" name is ignored in favour of the explicit "image/bmp", and BMP files begin with
    // "BM".
    EXPECT_TRUE(ReadBytes(dir.file("z.png")).startsWith("BM"));
}

TEST(Codec, ScaledBitmapsAndFrames)
{
    // A zero width or height, or a null source, gives no bitmap rather than an empty one.
    EXPECT_EQ(nullptr, CreateScaledBitmap(0, 10, nullptr));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    VDImage image(picture);
    EXPECT_EQ(nullptr, CreateScaledBitmap(10, 0, &image));
    EXPECT_EQ(nullptr, CreateScaledBitmap(10, 10, nullptr)); // drawing a null image fails
    std::unique_ptr<VDBitmap> scaled(CreateScaledBitmap(10, 7, &image));
    ASSERT_NE(nullptr, scaled);
    EXPECT_EQ(10, scaled->GetWidth());
    EXPECT_EQ(7, scaled->GetHeight());
    // The 4x4 opaque blue source is stretched to 10x7, and its last pixel (9,6) is still fully
    // opaque blue.
    EXPECT_EQ(0xFF0000FFu, scaled->GetQImage()->pixel(9, 6));

    GUID dimension;
    std::memset(&dimension, 0x77, sizeof(dimension));
    // A still image counts as one frame. The dimension identifier is overwritten with all zeros,
    // which is why it is pre-filled with 0x77.
    EXPECT_EQ(1u, GetImageFrameCount(&image, &dimension));
    const GUID zero{};
    EXPECT_TRUE(Same(zero, dimension));
    EXPECT_EQ(0u, GetImageFrameCount(nullptr, &dimension));
    std::memset(&dimension, 0x77, sizeof(dimension));
    EXPECT_EQ(1u, GetImageFrameCount(scaled.get(), &dimension));
    EXPECT_TRUE(Same(zero, dimension));

    vxtest::TempDir dir("drawing-frames");
    // A two-frame GIF whose per-frame delays are 2 and 15 in GIF units. Delays are then reported
    // in milliseconds, ten per unit, so 15 reads back as 150.
    WriteBytes(dir.file("a.gif"), MakeGif({{0, 2}, {1, 15}}));
    std::unique_ptr<VDImage> gif(LoadImage(Wide(dir.file("a.gif"))));
    EXPECT_EQ(2u, GetImageFrameCount(gif.get(), &dimension));
    CAtlArray<int> delays;
    ASSERT_EQ(S_OK, GetFrameDelays(gif.get(), &delays));
    ASSERT_EQ(2u, size_t(delays.GetCount()));
    EXPECT_EQ(100, delays[0]); // 20 ms is raised to 100 ms
    EXPECT_EQ(150, delays[1]);
    // A single-frame image has no delay list. The call fails and leaves the array empty, rather
    // than keeping the two entries from the GIF.
    EXPECT_EQ(E_FAIL, GetFrameDelays(&image, &delays));
    EXPECT_EQ(0u, size_t(delays.GetCount()));
    EXPECT_EQ(E_FAIL, GetFrameDelays(nullptr, &delays));
}
