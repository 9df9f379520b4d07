// Image operations on file paths: loading, thumbnails, conversion, sizes.

#include "drawing/VDImageCodec.h"
#include "platform/files/FilePath.h"
#include "ImageFixtures.h"
#include "testing/Sandbox.h"

#include <QImage>
#include <QImageReader>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace drawingtest;

namespace
{

class ImageFilesTest : public ::testing::Test
{
protected:
    vxtest::TempDir dir{"drawing-files"};

    CVeltraFilePath Path(const std::string& name) const { return CVeltraFilePath(Wide(dir.file(name))); }

    CVeltraFilePath Picture(const std::string& name, int w, int h) const
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(qRgb(200, 100, 50));
        image.save(QString::fromStdString(dir.file(name)), "PNG");
        return Path(name);
    }

    QSize SizeOf(const std::string& name) const
    {
        return QImageReader(QString::fromStdString(dir.file(name))).size();
    }
};

} // namespace

TEST_F(ImageFilesTest, LoadImageFromPath)
{
    VDImage* image = reinterpret_cast<VDImage*>(0x1);
    EXPECT_EQ(E_FAIL, LoadImageFromPath(&image, Path("missing.png")));
    EXPECT_EQ(reinterpret_cast<VDImage*>(0x1), image);
    ASSERT_EQ(S_OK, LoadImageFromPath(&image, Picture("p.png", 7, 3)));
    std::unique_ptr<VDImage> owned(image);
    EXPECT_EQ(7, owned->GetWidth());
    EXPECT_EQ(E_INVALIDARG, LoadImageFromPath(nullptr, Path("p.png")));

    // A FIFO at a picture's name is refused at once, never waited on (a
    // load still waiting after the bound is released by a writer).
    const std::string fifo = dir.file("fifo.png");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::future<HRESULT> load =
        std::async(std::launch::async,
                   [&]
                   {
                       VDImage* waited = nullptr;
                       const HRESULT hr = LoadImageFromPath(&waited, Path("fifo.png"), VDImageUse::Page());
                       delete waited;
                       return hr;
                   });
    const bool answered = load.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!answered)
        close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_TRUE(answered) << "the load waited on the FIFO";
    EXPECT_EQ(E_FAIL, load.get());
}

TEST_F(ImageFilesTest, ThumbnailSizes)
{
    const struct
    {
        int w, h;
        QSize expected;
    } cases[] = {{400, 200, {100, 50}},
                 {200, 400, {50, 100}},
                 {1000, 10, {100, 1}},
                 {10, 1000, {1, 100}},
                 {50, 50, {100, 100}}};
    for (const auto& c : cases)
    {
        QImage picture(c.w, c.h, QImage::Format_RGB32);
        picture.fill(qRgb(1, 2, 3));
        VDImage image(picture);
        ASSERT_TRUE(SaveThumbnail(&image, Path("thumb.png"), 100, 100)) << c.w;
        EXPECT_EQ(c.expected, SizeOf("thumb.png")) << c.w << "x" << c.h;
    }
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 3));
    VDImage image(picture);
    ASSERT_TRUE(SaveThumbnail(&image, Path("thumb.JPEG"), 10, 10));
    EXPECT_TRUE(ReadBytes(dir.file("thumb.JPEG")).startsWith("\xff\xd8"));
    // Bitmaps write the format their extension names, and there is no GIF writer.
    EXPECT_FALSE(SaveThumbnail(&image, Path("thumb.gif"), 10, 10));
    VDImage empty(QImage{});
    EXPECT_FALSE(SaveThumbnail(&empty, Path("none.png"), 10, 10));
    EXPECT_FALSE(SaveThumbnail(&image, Path("no/folder/t.png"), 10, 10));
}

TEST_F(ImageFilesTest, ConvertImageFileToPng)
{
    const CVeltraFilePath source = Picture("in.png", 5, 4);
    EXPECT_FALSE(ConvertImageFileToPng(Path("missing.bmp"), Path("out.png")));
    EXPECT_FALSE(ConvertImageFileToPng(source, CVeltraFilePath()));
    ASSERT_TRUE(ConvertImageFileToPng(source, Path("out.dat")));
    EXPECT_TRUE(IsPng(ReadBytes(dir.file("out.dat"))));
    // A save that fails is reported as failed.
    EXPECT_FALSE(ConvertImageFileToPng(source, Path("no/such/folder/out.png")));
    WriteBytes(dir.file("broken.png"), "not a picture");
    EXPECT_FALSE(ConvertImageFileToPng(Path("broken.png"), Path("out2.png")));
}

TEST_F(ImageFilesTest, ImageFileSize)
{
    Picture("x.png", 1000, 500);
    WriteBytes(dir.file("x.emf"), ReadBytes(dir.file("x.png")));
    WriteBytes(dir.file("y.WMF"), ReadBytes(dir.file("x.png")));
    const struct
    {
        const char* name;
        long cx, cy;
    } cases[] = {{"x.png", 1000, 500}, {"x.emf", 9, 4}, {"y.WMF", 9, 4}, {"missing.png", 0, 0}};
    for (const auto& c : cases)
    {
        CSize size;
        size.cx = size.cy = -1;
        const CSize result = GetImageFileSize(&size, Path(c.name));
        EXPECT_EQ(c.cx, size.cx) << c.name;
        EXPECT_EQ(c.cy, size.cy) << c.name;
        EXPECT_EQ(c.cx, result.cx) << c.name;
    }
}

namespace
{

// Picture files whose declared size no use needs are refused before they
// are decoded; thumbnails decode scaled down; legitimate pictures, however
// well they compress, still load.
TEST_F(ImageFilesTest, DeclaredSizesAreCheckedBeforeDecoding)
{
    {
        QImage wide(20000, 1, QImage::Format_RGB32);
        wide.fill(qRgb(1, 2, 3));
        wide.save(QString::fromStdString(dir.file("wide.png")), "PNG");
        QImage blank(2000, 2000, QImage::Format_RGB32);
        blank.fill(qRgb(255, 255, 255));
        blank.save(QString::fromStdString(dir.file("blank.png")), "PNG");
    }
    WriteBytes(dir.file("screen.gif"), MakeGifScreen(1273, 2560));
    WriteBytes(dir.file("screens.gif"), MakeGifScreen(1273, 2560, 20));
    WriteBytes(dir.file("huge.bmp"), MakeBmpHeader(9000, 9000, 8192));
    WriteBytes(dir.file("small.gif"), MakeGifScreen(64, 64, 3));
    {
        // "GIF88a": Qt's GIF decoder takes it by the name, not by its bytes.
        QByteArray unsigned88 = MakeGifScreen(1273, 2560);
        unsigned88[4] = '8';
        WriteBytes(dir.file("unsigned.gif"), unsigned88);
        WriteBytes(dir.file("short.gif"), QByteArray("GIF89a\x01\x00", 8));
        WriteBytes(dir.file("noscreen.gif"), MakeGifScreen(2049, 0, 3));
        // No signature at all; Qt's GIF decoder still takes it by the name.
        WriteBytes(dir.file("nosig.gif"), QByteArray("G\x02"
                                                     "D\x01\x00!\xf9\x04\x00\x82\x00\x00\x00,\x00\x00\x00\x00"
                                                     "\x01\x00\x01\x00\x00\x02\x02L\x01\x00;",
                                                     29));
    }
    const struct
    {
        const char* name;
        bool page;       // loads as a page image
        QSize pageSize;  // then this large
        unsigned frames; // with this many frames
        QSize thumbnail; // decoded for a 100 x 100 thumbnail (empty: refused)
    } cases[] = {
        {"screen.gif", false, {}, 0, {}},                  // 35 bytes declaring 3.2 megapixels
        {"screens.gif", true, {1273, 2560}, 2, {49, 100}}, // 20 such frames: two fit its size
        {"wide.png", false, {}, 0, {}},                    // wider than any use
        {"huge.bmp", false, {}, 0, {}},                    // 81 megapixels
        {"blank.png", true, {2000, 2000}, 1, {100, 100}},
        {"small.gif", true, {64, 64}, 3, {64, 64}},
        {"unsigned.gif", false, {}, 0, {}}, // no GIF signature: its kind cannot be told
        {"short.gif", false, {}, 0, {}},    // no whole header
        {"nosig.gif", false, {}, 0, {}},    // no picture by its bytes
        {"noscreen.gif", false, {}, 0, {}}, // a screen of 0 rows: frames would size the canvas
    };
    for (const auto& c : cases)
    {
        VDImage* image = nullptr;
        EXPECT_EQ(c.page ? S_OK : E_FAIL, LoadImageFromPath(&image, Path(c.name), VDImageUse::Page()))
            << c.name;
        std::unique_ptr<VDImage> page(image);
        if (page)
        {
            EXPECT_EQ(c.pageSize, QSize(page->GetWidth(), page->GetHeight())) << c.name;
            EXPECT_EQ(c.frames, page->GetFrameCount(nullptr)) << c.name;
        }
        // The plain loaders decode as page images too.
        std::unique_ptr<VDImage> plain(LoadImage(Path(c.name).GetString()));
        EXPECT_EQ(c.page ? c.pageSize.width() : 0, plain->GetWidth()) << c.name;
        VDBitmap bitmap(Path(c.name).GetString());
        EXPECT_EQ(c.page ? c.pageSize.width() : 0, bitmap.GetWidth()) << c.name;
        // The same bytes in memory: the first picture, under the same checks.
        VDImage fromBytes(ReadBytes(dir.file(c.name)), VDImageUse::Page());
        EXPECT_EQ(c.page ? c.pageSize : QSize(0, 0), QSize(fromBytes.GetWidth(), fromBytes.GetHeight()))
            << c.name;
        EXPECT_EQ(c.page ? 1u : 0u, fromBytes.GetFrameCount(nullptr)) << c.name;

        image = nullptr;
        const HRESULT hr = LoadImageFromPath(&image, Path(c.name), VDImageUse::Thumbnail(100, 100));
        std::unique_ptr<VDImage> thumbnail(image);
        EXPECT_EQ(c.thumbnail.isEmpty() ? E_FAIL : S_OK, hr) << c.name;
        if (thumbnail)
        {
            EXPECT_EQ(c.thumbnail, QSize(thumbnail->GetWidth(), thumbnail->GetHeight())) << c.name;
            EXPECT_EQ(1u, thumbnail->GetFrameCount(nullptr)) << c.name;
        }
        EXPECT_EQ(!c.thumbnail.isEmpty(), SaveThumbnailOfFile(Path(c.name), Path("t.png"), 100, 100))
            << c.name;
    }
}

} // namespace
