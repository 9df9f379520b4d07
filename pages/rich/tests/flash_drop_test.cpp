// The Flash object as a drop target: fixed answers, drop kind names, drop
// data built for each kind with fake gallery item readers, and snapshots of
// the player's picture.
#include "pages/PageReference.h"
#include "pages/rich/GalleryItemReaders.h"
#include "pages/rich/tests/FlashTestSupport.h"
#include "pages/tests/support/TestAnnotation.h"

#include <QImage>

#include <limits>
#include <unistd.h>

using namespace flashtest;

namespace
{

// Fixture for drop tests: a temporary folder holding a 600 x 400 movie and four gallery files with
// known bytes, plus fake gallery item readers installed for the whole process while each test
// runs.
class FlashDropTest : public FlashTest
{
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        movies.write("m.swf", Movie(600, 400));
        // Each gallery file gets distinct content so a test can tell which source a copied
        // resource came from by reading its bytes.
        imageFile = movies.write("gallery/picture.png", "png bytes");
        flashFile = movies.write("gallery/clip.swf", "swf bytes");
        videoFile = movies.write("gallery/clip.flv", "flv bytes");
        package = movies.write("gallery/lesson.galleryitem", "package bytes");
        // Readers() must run after the paths above are set, because the file readers copy each
        // path string when they are built.
        SetGalleryItemReaders(Readers());
    }
    void TearDown() override
    {
        // The readers are process-wide, so an empty set is put back before the base teardown,
        // leaving no fake readers for later tests.
        SetGalleryItemReaders(GalleryItemReaders());
        FlashTest::TearDown();
    }

    // Every reader answering, each with its own file or text.
    GalleryItemReaders Readers()
    {
        GalleryItemReaders readers;
        // Builds a reader that ignores the item path and always reports the given file with S_OK;
        // the path is captured by value.
        auto file = [](const std::string& path)
        {
            return [path](const CVeltraFilePath&, CVeltraFilePath* out, IAnnotationOwner*)
            {
                *out = CVeltraFilePath(Wide(path));
                return S_OK;
            };
        };
        readers.getImageFile = file(imageFile);
        readers.getFlashFile = file(flashFile);
        readers.getVideoFile = file(videoFile);
        // The text mixes markup characters with a non-ASCII letter, so the drop data shows both
        // the escaping ("a &lt; b &amp;") and the wide-to-UTF-8 conversion.
        readers.getPlainText = [](const CVeltraFilePath&, CAtlString* text)
        {
            *text = L"a < b & \u00e9";
            return S_OK;
        };
        // Captures this and reads html_ on each call, so a test can change html_ and see the
        // effect without installing the readers again.
        readers.getHtmlText = [this](const CVeltraFilePath&, CAtlString* html)
        {
            *html = Wide(html_);
            return S_OK;
        };
        // Two pen strokes at x 1 and x 2; the ink test counts exactly two stroke elements in the
        // drop data.
        readers.loadInk = [](const CVeltraFilePath&, CAnnotationArray* objects)
        {
            for (float x : {1.0f, 2.0f})
            {
                CComPtr<IAnnotation4Base> stroke;
                stroke.Attach(new pagestest::CTestAnnotation(nullptr, AnnotationTypePen));
                stroke->SetRect(x, 0, 10, 10);
                objects->Add(stroke);
            }
            return S_OK;
        };
        // Reads preview on each call: while it is true the item preview is a 4 x 3 bitmap (checked
        // later as the PNG size), otherwise null.
        readers.createPagePreview = [this](const CVeltraFilePath&, int, float) -> std::shared_ptr<VDImage>
        {
            if (!preview)
                return nullptr;
            return std::make_shared<VDBitmap>(4, 3);
        };
        return readers;
    }

    // Loads the object at 100, 50, 300 x 200 on m.swf, then clears the recorded player calls so a
    // test sees only the calls its own steps make.
    CComPtr<CoAnnotationFlash> Target(IAnnotationOwner* owner)
    {
        auto object = Load("<flash x='100' y='50' width='300' height='200' xlink:href='m.swf'/>",
                           AnnotationTypeFlash, owner);
        calls.clear();
        return object;
    }

    // Where a dropped file is expected to land: the resources folder beside the movie.
    std::string Resource(const std::string& name) const { return movies.path() + "/resources/" + name; }

    vxtest::TempDir movies;
    // Built from movies.path(), so it must stay declared after movies; members are initialised in
    // declaration order.
    Owner owner{movies.path()};
    std::string imageFile, flashFile, videoFile, package;
    // Well-formed markup, which the htmltext drop embeds as is, with no further escaping.
    std::string html_ = "<p>Hi &amp; <b>you</b></p>";
    bool preview = true;
};

// Reserved1 to Reserved4 all answer E_PENDING, and the drop folder is the owner's folder.
TEST_F(FlashDropTest, FixedAnswersAndTheDropRequest)
{
    auto object = Target(&owner);
    IDropTargetAnnotation* drop = object;
    EXPECT_EQ(E_PENDING, drop->Reserved1());
    EXPECT_EQ(E_PENDING, drop->Reserved2());
    EXPECT_EQ(E_PENDING, drop->Reserved3());
    EXPECT_EQ(E_PENDING, drop->Reserved4());
    EXPECT_FALSE(drop->IsDropRequested());
    CAtlString folder;
    drop->GetDropFolder(&folder);
    EXPECT_EQ(movies.path(), Utf8(folder));

    const int id = object->GetInstanceId();
    object->RequestDrop(id);
    EXPECT_TRUE(drop->AcceptsDrop());
    EXPECT_TRUE(drop->IsDropRequested());
    // Besides returning 0 here, this records "swf" as the pending drop kind, which the cancel
    // below clears.
    EXPECT_EQ(0, object->IsWaitingforDrop(L"swf", nullptr));
    object->CancelDropRequest(id, L"");
    EXPECT_TRUE(drop->AcceptsDrop()) << "an empty text cancels nothing";
    // Only a non-empty text ends the request, and it also empties the pending drop kind.
    object->CancelDropRequest(id, L"done");
    EXPECT_FALSE(drop->AcceptsDrop());
    EXPECT_TRUE(object->GetPendingDropType().IsEmpty());
}

TEST_F(FlashDropTest, DropKindNames)
{
    // Codes 2 to 9 have names except 7; 0, 1, 7, 10 and a negative code all fall back to "other".
    const std::pair<int, const char*> names[] = {{0, "other"}, {1, "other"}, {2, "text"},   {3, "path"},
                                                 {4, "image"}, {5, "swf"},   {6, "video"},  {7, "other"},
                                                 {8, "sound"}, {9, "file"},  {10, "other"}, {-3, "other"}};
    for (const auto& n : names)
        EXPECT_EQ(n.second, Utf8(GetDropKindName(n.first))) << n.first;
}

// Pending kinds are given in mixed case ("IMAGE", "Video"), so the matching ignores case. Text and
// htmltext both report the kind "text". Sound and an empty kind give empty drop data and leave the
// kind as passed in.
TEST_F(FlashDropTest, DropDataForEachKind)
{
    const struct
    {
        const char* pending;
        const char* data;
        const char* kind;
        const char* file;
        const char* content;
    } cases[] = {
        {"IMAGE", "<dnddata>resources/droppedImage.png</dnddata>", "image", "droppedImage.png", "png bytes"},
        {"galleryitem",
         "<dnddata><thumbnail>resources/thumbnail.png</thumbnail>resources/lesson.galleryitem</dnddata>",
         "galleryitem", "lesson.galleryitem", "package bytes"},
        {"swf", "<dnddata>resources/droppedFlash.swf</dnddata>", "swf", "droppedFlash.swf", "swf bytes"},
        {"Video", "<dnddata>resources/droppedVideo.flv</dnddata>", "video", "droppedVideo.flv", "flv bytes"},
        {"text", "<dnddata>a &lt; b &amp; \u00e9</dnddata>", "text", nullptr, nullptr},
        {"htmltext", "<dnddata><p>Hi &amp; <b>you</b></p></dnddata>", "text", nullptr, nullptr},
        {"sound", "<dnddata/>", "unchanged", nullptr, nullptr},
        {"", "<dnddata/>", "unchanged", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        // Clears copies from the previous case; a leftover file would make the next copy take a
        // numbered name and break the expected data.
        vxtest::removeTree(movies.path() + "/resources");
        auto object = Target(&owner);
        object->IsWaitingforDrop(Wide(c.pending), nullptr);
        // The kind is preset so a case where BuildDropData does not write it shows up as
        // "unchanged".
        CAtlString data, kind = L"unchanged";
        ASSERT_EQ(S_OK, object->BuildDropData(CVeltraFilePath(Wide(package)), &data, &kind)) << c.pending;
        EXPECT_EQ(c.data, Utf8(data)) << c.pending;
        EXPECT_EQ(c.kind, Utf8(kind)) << c.pending;
        if (c.file)
        {
            EXPECT_EQ(c.content, vxtest::readFile(Resource(c.file)).value_or("<none>")) << c.pending;
        }
    }
}

// A second drop of the same package must not overwrite the first: both the thumbnail and the
// package get a name with a parenthesised suffix.
TEST_F(FlashDropTest, RepeatedDropsGetNumberedFiles)
{
    auto object = Target(&owner);
    object->IsWaitingforDrop(L"galleryitem", nullptr);
    CAtlString first, second, kind;
    ASSERT_EQ(S_OK, object->BuildDropData(CVeltraFilePath(Wide(package)), &first, &kind));
    ASSERT_EQ(S_OK, object->BuildDropData(CVeltraFilePath(Wide(package)), &second, &kind));
    const std::string text = Utf8(second);
    EXPECT_NE(Utf8(first), text);
    EXPECT_NE(std::string::npos, text.find("<thumbnail>resources/thumbnail(")) << text;
    EXPECT_NE(std::string::npos, text.find("</thumbnail>resources/lesson(")) << text;
    // Adding 10 skips "resources/" (nine letters plus the slash), so name runs from "thumbnail("
    // up to the closing tag, for example "thumbnail(1).png".
    const size_t start = text.find("resources/thumbnail(") + 10;
    const std::string name = text.substr(start, text.find("</thumbnail>") - start);
    // The thumbnail holds the image reader's bytes, so the renamed copy must still contain "png
    // bytes".
    EXPECT_EQ("png bytes", vxtest::readFile(Resource(name)).value_or("<none>")) << name;
}

TEST_F(FlashDropTest, InkMarkupAndPictureFallbacks)
{
    auto object = Target(&owner);
    CAtlString data, kind;
    object->IsWaitingforDrop(L"path", nullptr);
    ASSERT_EQ(S_OK, object->BuildDropData(CVeltraFilePath(Wide(package)), &data, &kind));
    EXPECT_EQ("path", Utf8(kind));
    const std::string element = pagestest::CTestAnnotation::ElementName(AnnotationTypePen);
    const std::string ink = Utf8(data);
    // The ink must start right after "<dnddata>" with the first stroke element, which has the
    // pen's element name.
    EXPECT_EQ(0u, ink.find("<dnddata><" + element)) << ink;
    size_t strokes = 0;
    // Restarting each search one character past the last match counts every stroke element once.
    for (size_t at = ink.find("<" + element); at != std::string::npos; at = ink.find("<" + element, at + 1))
        ++strokes;
    EXPECT_EQ(2u, strokes) << ink;

    // Markup that does not parse goes in as text.
    html_ = "<p>a < b";
    object->IsWaitingforDrop(L"htmltext", nullptr);
    ASSERT_EQ(S_OK, object->BuildDropData(CVeltraFilePath(Wide(package)), &data, &kind));
    EXPECT_EQ("<dnddata>&lt;p&gt;a &lt; b</dnddata>", Utf8(data));

    // No image file: the item's preview, saved as a PNG.
    GalleryItemReaders readers = Readers();
    readers.getImageFile = nullptr;
    SetGalleryItemReaders(readers);
    object->IsWaitingforDrop(L"image", nullptr);
    ASSERT_EQ(S_OK, object->BuildDropData(CVeltraFilePath(Wide(package)), &data, &kind));
    EXPECT_EQ("<dnddata>resources/droppedImage.png</dnddata>", Utf8(data));
    QImage png(QString::fromStdString(Resource("droppedImage.png")));
    EXPECT_EQ(QSize(4, 3), png.size());

    // Neither: no file is left behind and nothing is referred to.
    preview = false;
    // Removes the PNG from the step above, so the later absence check shows that this call wrote
    // no file.
    vxtest::removeTree(movies.path() + "/resources");
    kind = L"unchanged";
    ASSERT_EQ(S_OK, object->BuildDropData(CVeltraFilePath(Wide(package)), &data, &kind));
    EXPECT_EQ("<dnddata/>", Utf8(data));
    EXPECT_EQ("unchanged", Utf8(kind));
    EXPECT_FALSE(vxtest::readFile(Resource("droppedImage.png")).has_value());
}

// A missing plain text reader gives E_NOTIMPL but still reports the kind "text". A failing flash
// reader passes its own error through and leaves the kind unset. Both leave the data untouched.
TEST_F(FlashDropTest, ReaderFailuresAndMissingPlaces)
{
    GalleryItemReaders readers = Readers();
    readers.getPlainText = nullptr;
    readers.getFlashFile = [](const CVeltraFilePath&, CVeltraFilePath*, IAnnotationOwner*)
    { return E_OUTOFMEMORY; };
    SetGalleryItemReaders(readers);
    auto object = Target(&owner);
    const struct
    {
        const char* pending;
        HRESULT result;
        const char* kind;
    } cases[] = {
        {"text", E_NOTIMPL, "text"},
        {"swf", E_OUTOFMEMORY, "unchanged"},
    };
    for (const auto& c : cases)
    {
        object->IsWaitingforDrop(Wide(c.pending), nullptr);
        CAtlString data = L"untouched", kind = L"unchanged";
        EXPECT_EQ(c.result, object->BuildDropData(CVeltraFilePath(Wide(package)), &data, &kind)) << c.pending;
        EXPECT_EQ("untouched", Utf8(data)) << c.pending;
        EXPECT_EQ(c.kind, Utf8(kind)) << c.pending;
    }

    // Without an owner the file readers refuse.
    SetGalleryItemReaders(Readers());
    vxtest::TempDir page;
    page.write("m.swf", Movie(10, 10));
    // The load context is held while the ownerless object loads, so its relative href resolves
    // against page.path(), as the assertion checks.
    CPageLoadContext context(CVeltraDirectoryPath(Wide(page.path())));
    auto ownerless = Target(nullptr);
    ASSERT_EQ(page.path() + "/m.swf", Utf8(ownerless->GetMovieFilePath().GetString()));
    ownerless->IsWaitingforDrop(L"video", nullptr);
    CAtlString data, kind;
    // The movie path is known, but with no owner the video reader call fails with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, ownerless->BuildDropData(CVeltraFilePath(Wide(package)), &data, &kind));

    // Without a movie file nothing is made in the working directory.
    vxtest::TempDir work;
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    ASSERT_EQ(0, chdir(work.path().c_str()));
    // The href points to a file that does not exist, so the object has no movie file to place
    // resources beside.
    auto nowhere = Load("<flash x='0' y='0' width='3' height='4' xlink:href='../x.swf'/>");
    nowhere->IsWaitingforDrop(L"text", nullptr);
    EXPECT_EQ(E_INVALIDARG, nowhere->BuildDropData(CVeltraFilePath(Wide(package)), &data, &kind));
    EXPECT_NE(0, access((work.path() + "/resources").c_str(), F_OK));
    // The old working directory is restored so later tests resolve relative paths as before.
    ASSERT_EQ(0, chdir(previous));
}

// The player's picture is 600 x 400. From the cases, a fixed-size player gives half the region
// times the zoom (300 at 1 gives 150, 100 at 2 gives 100). A resizable one gives region times zoom
// (300 at 2 gives 600), with the width capped at 16384 (300 at 100 would be 30000). A missing
// movie or a NaN or infinite zoom fails with E_INVALIDARG.
TEST_F(FlashDropTest, SnapshotsOfThePlayerPicture)
{
    const struct
    {
        bool resizable;
        int movieWidth;
        float x, y, width, height, zoom;
        HRESULT result;
        QSize size;
    } cases[] = {
        {false, 600, 0, 0, 300, 200, 1.0f, S_OK, QSize(150, 100)},
        {false, 600, 10, 10, 100, 50, 2.0f, S_OK, QSize(100, 50)},
        {true, 600, 0, 0, 300, 200, 2.0f, S_OK, QSize(600, 400)},
        {true, 600, 0, 0, 300, 1, 100.0f, S_OK, QSize(16384, 100)},
        {false, 0, 0, 0, 300, 200, 1.0f, E_INVALIDARG, QSize()},
        {true, 600, 0, 0, 300, 200, std::numeric_limits<float>::quiet_NaN(), E_INVALIDARG, QSize()},
        {true, 600, 0, 0, 300, 200, std::numeric_limits<float>::infinity(), E_INVALIDARG, QSize()},
    };
    program.pictureWidth = 600;
    program.pictureHeight = 400;
    for (const auto& c : cases)
    {
        program.resizable = c.resizable;
        // Each case gets a fresh folder, so the movieWidth 0 case really has no m.swf.
        vxtest::TempDir folder;
        Owner local(folder.path());
        if (c.movieWidth)
            folder.write("m.swf", Movie(c.movieWidth, 400));
        auto object = Target(&local);
        CAtlString path;
        EXPECT_EQ(c.result, object->SaveSnapshotImage(c.x, c.y, c.width, c.height, &path, c.zoom)) << c.zoom;
        // The object is marked modified after every call, including the failing ones.
        EXPECT_TRUE(object->IsModified());
        if (c.result != S_OK)
            continue;
        const std::string file = Utf8(path);
        EXPECT_NE(std::string::npos, file.find("/PGRTemp")) << file;
        EXPECT_EQ(c.size, QImage(QString::fromStdString(file)).size()) << file;
        // Snapshots are written to a temporary location, so each one is removed here.
        unlink(file.c_str());
    }
}

} // namespace
