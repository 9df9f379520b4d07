// Raster images: data URIs cached and embedded again unchanged, types from
// references, animated GIFs and their frame stepping, hostile references
// that must load nothing, no temporary file left behind, export forms,
// drawing with opacity and hit edges.
#include "PagesTestSupport.h"

#include "drawing/VDBackingStore.h"
#include "drawing/VDImage.h"
#include "drawing/VDImageCodec.h"
#include "pages/AnnotationProperties.h"
#include "pages/AnnotationTimer.h"
#include "pages/PageReference.h"
#include "pages/RasterImageAnnotation.h"
#include "testing/Sandbox.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <unistd.h>

using namespace pagestest;

namespace
{

// Encodes a 4 x 4 image filled with one colour as PNG in memory and returns the raw bytes, ready
// to be base64-encoded or written to disk.
std::string Png(QColor colour = QColor(255, 0, 0))
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saving into a QBuffer creates no file, so TempFiles counts only files made by the code under
    // test.
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A 1 x 1 GIF with one frame per delay (in hundredths of a second).
std::string Gif(std::initializer_list<int> delays)
{
    std::string g("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    g += std::string("\xff\x00\x00\x00\x00\xff", 6);
    // One frame block is appended per delay, so Gif({10, 20, 30}) has three frames.
    for (int d : delays)
    {
        g += std::string("\x21\xf9\x04\x00", 4);
        // The delay is written as two bytes, low byte first: 300 gives 44 and then 1.
        g += static_cast<char>(d & 0xFF);
        g += static_cast<char>(d >> 8);
        g += std::string("\x00\x00", 2);
        g += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        g += std::string("\x02\x02\x44\x01\x00", 5);
    }
    g += ';';
    return g;
}

std::string DataUri(const std::string& bytes)
{
    // The media type after "data:" is left empty, yet the tests expect PngImage or
    // AnimatedGifImage from these URIs.
    return "data:;base64," + QByteArray::fromStdString(bytes).toBase64().toStdString();
}

CVeltraFilePath PathOf(const std::string& path)
{
    return CVeltraFilePath(CAtlString(QString::fromStdString(path)));
}

QStringList TempFiles()
{
    // Counts every PGR* file in the shared temp folder at the moment of the call. Tests compare
    // this count inside and after an Image scope.
    QString folder = QString(CVeltraDirectoryPath::GetTempDirectory().GetString());
    return QDir(folder).entryList({"PGR*"}, QDir::Files);
}

// Owns one CoAnnotationRasterImage and releases it through CAnnotationBase on destruction. Copying
// is deleted so Release runs once. Tests check that cached temp files are gone once the scope
// ends.
struct Image
{
    explicit Image(IAnnotationOwner* owner = nullptr) : object(new CoAnnotationRasterImage(owner)) {}
    ~Image() { static_cast<CAnnotationBase*>(object)->Release(); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    HRESULT Load(const std::string& href, const std::string& extra = "")
    {
        // Always a 40 x 20 element at the origin. Extra attributes go before the href, and an
        // empty href leaves out xlink:href entirely, as the cachedfile case needs.
        Element e("<image x=\"0\" y=\"0\" width=\"40\" height=\"20\" " + extra +
                  (href.empty() ? std::string() : " xlink:href=\"" + href + "\"") + "/>");
        return object->LoadFromElement(e.root);
    }
    CoAnnotationRasterImage* operator->() const { return object; }
    IAnnotation4Base* base() const { return object; }
    CoAnnotationRasterImage* object;
};

// An owner that keeps imported pictures under tokens and reads them back.
class PictureOwner : public FakeOwner
{
public:
    ~PictureOwner() override
    {
        for (auto& p : pictures)
            delete p.second;
    }
    // An unknown token adds an empty entry to files through operator[] and resolves to an empty
    // path.
    CVeltraFilePath ResolveFilePath(const CAtlString& token) override
    {
        return PathOf(files[QString(token).toStdString()]);
    }
    HRESULT AddImageFile(const CVeltraFilePath& file, CAtlString*, CAtlString* token) override
    {
        // Numbered by the count of earlier imports. The first import gets the token
        // images/picture0.gif and a copy named 0.gif in dir, a name that TempFiles never matches.
        std::string name = "images/picture" + std::to_string(files.size()) + ".gif";
        std::string copy = dir.file(std::to_string(files.size()) + ".gif");
        file.CopyTo(PathOf(copy), false);
        files[name] = copy;
        VDImage* picture = nullptr;
        LoadImageFromPath(&picture, PathOf(copy));
        pictures[name] = picture;
        *token = CAtlString(QString::fromStdString(name));
        return S_OK;
    }
    // operator[] returns null for a token that was never added, and it also inserts that token.
    VDImage* GetImage(const CAtlString& token) override { return pictures[QString(token).toStdString()]; }
    VDImage* GetDirectImage(const CAtlString& token) override { return GetImage(token); }

    vxtest::TempDir dir;
    std::map<std::string, std::string> files;
    std::map<std::string, VDImage*> pictures;
};

class CountingSink : public IActiveContentSink
{
public:
    // Counts callbacks and keeps the last value. The stepping test expects that value to be the
    // PropTableValue set on the image (42), not the frame index.
    void OnFrameChanged(int32_t value) override
    {
        ++changes;
        lastValue = value;
    }
    int changes = 0;
    int32_t lastValue = 0;
};

class RasterImageTest : public vxtest::SandboxTest
{
};

TEST_F(RasterImageTest, DataUriCachedAndEmbeddedUnchanged)
{
    std::string png = Png();
    {
        Image image;
        ASSERT_EQ(image.Load(DataUri(png)), S_OK);
        EXPECT_EQ(image->GetImageType(), PngImage);
        std::string cached = Utf8(image->GetCachedFile().GetFileName());
        // rfind with start 0 matches only at the front, so this is a prefix check on the cached
        // file name.
        EXPECT_EQ(cached.rfind("PGRImageTemp", 0), 0u) << cached;
        EXPECT_EQ(cached.substr(cached.size() - 4), ".png");
        EXPECT_EQ(TempFiles().size(), 1) << TempFiles().join(",").toStdString();
        std::string text = SaveText(image.base(), 0);
        EXPECT_NE(text.find("xlink:href=\"" + DataUri(png) + "\""), std::string::npos) << text;
        EXPECT_EQ(GetString(image.base(), PropImageFile), Utf8(image->GetCachedFile().GetString()));
        HRESULT hr;
        // For a data URI image with no owner, the token property is expected to be unsupported.
        GetString(image.base(), PropImageToken, &hr);
        EXPECT_EQ(hr, E_NOTIMPL);
    }
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(",").toStdString();
}

TEST_F(RasterImageTest, ReferencesAndTypes)
{
    // The type comes from the extension regardless of case. The .bmp case is expected as PngImage.
    // Without an owner or a page folder none of these has a picture.
    const struct
    {
        const char* href;
        int type;
        bool picture;
        const char* token;
    } cases[] = {
        {"images/photo.JPG", JpegImage, false, "images/photo.JPG"},
        {"IMAGES/scan.tiff", TiffImage, false, "IMAGES/scan.tiff"},
        {"images/clip.bmp", PngImage, false, "images/clip.bmp"},
        {"images/noextension", NoImageType, false, "images/noextension"},
    };
    for (const auto& c : cases)
    {
        Image image;
        ASSERT_EQ(image.Load(c.href), S_OK) << c.href;
        EXPECT_EQ(image->GetImageType(), c.type) << c.href;
        EXPECT_EQ(image->HasPicture(), c.picture) << c.href;
        EXPECT_EQ(Utf8(image->GetToken()), c.token);
        // Without an owner or file the token is written back as it was.
        EXPECT_NE(SaveText(image.base(), 0).find(std::string("xlink:href=\"") + c.token), std::string::npos);
    }
    Image missing;
    Element e("<image x=\"0\" y=\"0\" height=\"20\"/>");
    // An element with no width and no href must fail to load, unlike the unresolvable references
    // above, which still return S_OK.
    EXPECT_TRUE(FAILED(missing.object->LoadFromElement(e.root)));
}

TEST_F(RasterImageTest, HostileReferencesLoadNothing)
{
    vxtest::TempDir page;
    vxtest::TempDir outside;
    std::string secret = outside.write("secret.png", Png());
    page.write("inside.png", Png(QColor(0, 255, 0)));
    // The link sits inside the page folder but points outside it, so a name in the folder alone is
    // not enough to load.
    ASSERT_EQ(symlink(secret.c_str(), page.file("link.png").c_str()), 0);
    // sub exists, so "sub/../../secret.png" really walks one level above the page folder on disk.
    ASSERT_TRUE(vxtest::makeDirs(page.file("sub")));
    // The context is never handed to the images. PlainReferenceNeedsAPageFolder, which has none,
    // shows that a plain file path loads nothing without it.
    CPageLoadContext context(CVeltraDirectoryPath(CAtlString(QString::fromStdString(page.path()))));
    const struct
    {
        std::string href;
        std::string extra;
        bool picture;
    } cases[] = {
        {secret, "", false},
        {"file://" + secret, "", false},
        {QDir(QString::fromStdString(page.path()))
             .relativeFilePath(QString::fromStdString(secret))
             .toStdString(),
         "", false},
        {"sub/../../secret.png", "", false},
        {"link.png", "", false},
        {"", "cachedfile=\"" + secret + "\"", false},
        {"missing.png", "", false},
        {"inside.png", "", true},
    };
    for (const auto& c : cases)
    {
        Image image;
        EXPECT_EQ(image.Load(c.href, c.extra), S_OK) << c.href << c.extra;
        EXPECT_EQ(image->HasPicture(), c.picture) << c.href << c.extra;
        // Each picture that loads leaves exactly one temp file, and it is removed when the image
        // leaves scope at the end of the iteration.
        EXPECT_EQ(TempFiles().size(), c.picture ? 1 : 0) << c.href << c.extra;
    }
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(RasterImageTest, PlainReferenceNeedsAPageFolder)
{
    vxtest::TempDir page;
    std::string file = page.write("photo.png", Png());
    Image image;
    EXPECT_EQ(image.Load(file), S_OK);
    EXPECT_FALSE(image->HasPicture());
}

TEST_F(RasterImageTest, AnimatedGifWithoutOwner)
{
    std::string gif = Gif({10, 20, 30});
    {
        Image image;
        ASSERT_EQ(image.Load(DataUri(gif)), S_OK);
        EXPECT_EQ(image->GetImageType(), AnimatedGifImage);
        // Queried by raw id 33; this three-frame GIF is expected to report true.
        CBoolProp animated(33, false);
        EXPECT_EQ(image->GetProperty(&animated), S_OK);
        EXPECT_TRUE(animated.value);
        CLongProp opacity(PropOpacity, 128);
        // Opacity is rejected both ways for this animated GIF, while DrawingAndHits sets it on a
        // PNG.
        EXPECT_EQ(image->SetProperty(&opacity), E_NOTIMPL);
        EXPECT_EQ(image->GetProperty(&opacity), E_NOTIMPL);
        // Export without an owner embeds the cached file and closes the element.
        std::string text = SaveText(image.base(), 4);
        EXPECT_NE(text.find("xlink:href=\"" + DataUri(gif) + "\"/>"), std::string::npos) << text;
        // No frame delays without an owner: the animation has nothing to step.
        CountingSink sink;
        image->SetActiveContentSink(&sink);
        EXPECT_EQ(image->GetTimer(), nullptr);
    }
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(RasterImageTest, FrameSteppingWithOwnerDelays)
{
    PictureOwner owner;
    {
        Image image(&owner);
        ASSERT_EQ(image.Load(DataUri(Gif({10, 20, 30}))), S_OK);
        EXPECT_EQ(image->GetImageType(), AnimatedGifImage);
        // This value is what the sink receives on each frame change.
        CLongProp table(PropTableValue, 42);
        image->SetProperty(&table);
        CountingSink sink;
        image->SetActiveContentSink(&sink);
        ASSERT_NE(image->GetTimer(), nullptr);
        EXPECT_TRUE(image->GetTimer()->IsRunning());
        // One real step through the Qt timer.
        QElapsedTimer clock;
        clock.start();
        // Pumps the event loop in 20 ms slices for up to 5 s until the first tick. The first delay
        // of 10 hundredths is 100 ms.
        while (sink.changes == 0 && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(sink.changes, 1);
        EXPECT_EQ(sink.lastValue, 42);
        // The first tick moves from frame 0 to frame 1.
        EXPECT_EQ(image->GetCurrentFrame(), 1u);
        // Further steps directly; the fourth shows frame 0 again.
        image->AdvanceFrame();
        EXPECT_EQ(image->GetCurrentFrame(), 2u);
        image->AdvanceFrame();
        // Three frames, so stepping past frame 2 wraps to 0.
        EXPECT_EQ(image->GetCurrentFrame(), 0u);
        // Setting the same sink again keeps the timer running. Setting null stops it, and manual
        // stepping afterwards still advances without restarting it.
        image->SetActiveContentSink(&sink);
        image->SetActiveContentSink(&sink);
        EXPECT_TRUE(image->GetTimer()->IsRunning());
        image->SetActiveContentSink(nullptr);
        EXPECT_FALSE(image->GetTimer()->IsRunning());
        image->AdvanceFrame();
        EXPECT_EQ(image->GetCurrentFrame(), 1u);
        EXPECT_FALSE(image->GetTimer()->IsRunning());

        // Export: one `set` per frame, chained, frames as data URIs.
        std::string text = SaveText(image.base(), 4);
        // Delays in hundredths become milliseconds: 10 gives 100ms and 30 gives 300ms. set0 starts
        // at 0 and again when set2 ends, so the chain loops.
        EXPECT_NE(text.find("id=\"set0\" begin=\"0;set2.end\" dur=\"100ms\" to=\"data:;base64,"),
                  std::string::npos)
            << text.substr(0, 400);
        EXPECT_NE(text.find("id=\"set2\" begin=\"set1.end\" dur=\"300ms\""), std::string::npos);
        EXPECT_NE(text.find("</image>"), std::string::npos);
        // Depth 0 writes the owner's file reference instead of embedding frames.
        EXPECT_NE(SaveText(image.base(), 0).find("xlink:href=\"images/0.gif\""), std::string::npos);
    }
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(",").toStdString();
}

TEST_F(RasterImageTest, TimerParentOnlyOnTheApplicationThread)
{
    AnnotationTimer here(nullptr);
    EXPECT_EQ(here.parent(), QCoreApplication::instance());
    // Starts non-null so the null check proves the other thread assigned it.
    QObject* parent = reinterpret_cast<QObject*>(1);
    std::thread other(
        [&parent]()
        {
            AnnotationTimer there(nullptr);
            parent = there.parent();
        });
    other.join();
    EXPECT_EQ(parent, nullptr);
}

TEST_F(RasterImageTest, DrawingAndHits)
{
    Image image;
    ASSERT_EQ(image.Load(DataUri(Png(QColor(0, 0, 255)))), S_OK);
    CLongProp opacity(PropOpacity, 128);
    image->SetProperty(&opacity);
    VDBackingStore store(40, 20, true);
    EXPECT_EQ(image->Render(store.GetGraphics(), 0, 0, 10000, 10000, 0, 1.0f), S_OK);
    VDColor pixel;
    store.GetBitmap()->GetPixel(20, 10, &pixel);
    // Opacity 128 on an opaque blue PNG should give alpha near 128 at the centre of the 40 x 20
    // store.
    EXPECT_NEAR(pixel.GetA(), 128, 2);

    Image empty;
    ASSERT_EQ(empty.Load("images/none.png"), S_OK);
    // An image whose reference loaded nothing refuses to render.
    EXPECT_EQ(empty->Render(store.GetGraphics(), 0, 0, 10000, 10000, 0, 1.0f), E_UNEXPECTED);

    const struct
    {
        float x, y;
        int code;
    } hits[] = {{0, 0, 2}, {39.9f, 19.9f, 2}, {40, 10, 1}, {10, 20, 1}, {-0.1f, 5, 1}};
    for (const auto& h : hits)
        EXPECT_EQ(image->HitTestBody(VDPointF(h.x, h.y), 1.0f, 2), h.code) << h.x << "," << h.y;
    EXPECT_TRUE(image->MustSaveAsImage(2));
    EXPECT_FALSE(image->MustSaveAsImage(1));
    CAtlString copy;
    // Copying to a temp file is refused for this data URI image even though it has a cached file.
    EXPECT_EQ(image->CopyFileToTemp(&copy), E_UNEXPECTED);
    void* part = nullptr;
    EXPECT_EQ(image.base()->QueryInterface(IID_IFileBasedAnnotation, &part), S_OK);
    // QueryInterface added a reference, which is released at once so the Image destructor's
    // Release frees the object.
    static_cast<IFileBasedAnnotation*>(part)->Release();
    EXPECT_EQ(image.base()->QueryInterface(IID_IAnnotation4List, &part), E_NOINTERFACE);
}

} // namespace
