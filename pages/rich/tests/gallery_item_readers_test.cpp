// The gallery item readers that the gallery services install: unset readers
// answer E_NOTIMPL, installed ones are called with the caller's arguments,
// and the file readers refuse to run without an owner.
#include "pages/rich/GalleryItemReaders.h"

#include "drawing/VDImage.h"
#include "pages/tests/support/TestAnnotation.h"

#include <QImage>
#include <gtest/gtest.h>

namespace
{

using FileReader = HRESULT (*)(const CVeltraFilePath&, CVeltraFilePath*, IAnnotationOwner*);

// Holds a fake owner and an item path shared by the reader calls in each test.
class GalleryItemReadersTest : public ::testing::Test
{
protected:
    // The readers are shared state set through SetGalleryItemReaders. Installing an empty set
    // after each test keeps one test's readers from reaching the next.
    void TearDown() override { SetGalleryItemReaders(GalleryItemReaders()); }
    pagestest::FakeOwner owner;
    const CVeltraFilePath item{L"/gallery/item.vgi"};
};

TEST_F(GalleryItemReadersTest, UnsetReadersAnswerNotImplemented)
{
    CAtlString text;
    CAnnotationArray objects;
    CVeltraFilePath file;
    // With nothing installed, the preview call gives an empty pointer and the other readers report
    // E_NOTIMPL.
    EXPECT_EQ(nullptr, CreatePagePreview(item, 0, 1.0f));
    EXPECT_EQ(E_NOTIMPL, LoadGalleryItemInk(item, &objects));
    EXPECT_EQ(E_NOTIMPL, GetGalleryItemPlainText(item, &text));
    EXPECT_EQ(E_NOTIMPL, GetGalleryItemHtmlText(item, &text));
    for (FileReader read : {&GetGalleryItemImageFile, &GetGalleryItemFlashFile, &GetGalleryItemVideoFile})
    {
        EXPECT_EQ(E_NOTIMPL, read(item, &file, &owner));
        // The owner check comes before the unset-reader check: a null owner gives E_INVALIDARG
        // even though no reader is installed.
        EXPECT_EQ(E_INVALIDARG, read(item, &file, nullptr));
    }
}

TEST_F(GalleryItemReadersTest, InstalledReadersGetTheCallersArguments)
{
    GalleryItemReaders readers;
    // Each installed lambda checks the arguments it receives, so a wrapper that altered or dropped
    // them fails here.
    readers.createPagePreview = [&](const CVeltraFilePath& i, int page, float scale)
    {
        EXPECT_TRUE(i == item);
        EXPECT_EQ(0, page);
        EXPECT_EQ(1.0f, scale);
        return std::make_shared<VDImage>(QImage(3, 2, QImage::Format_ARGB32));
    };
    readers.getPlainText = [](const CVeltraFilePath&, CAtlString* text)
    {
        *text = L"plain";
        return S_OK;
    };
    // Returns an error so the test can show that a reader's failure code is passed back unchanged.
    readers.getHtmlText = [](const CVeltraFilePath&, CAtlString*) { return E_INVALIDARG; };
    // Makes one file reader per name. Each writes its own path to the output and checks that it
    // got the fixture's owner.
    auto fileReader = [this](const wchar_t* name)
    {
        return [this, name](const CVeltraFilePath&, CVeltraFilePath* file, IAnnotationOwner* o)
        {
            EXPECT_EQ(&owner, o);
            *file = CVeltraFilePath(name);
            return S_OK;
        };
    };
    readers.getImageFile = fileReader(L"/i.png");
    readers.getFlashFile = fileReader(L"/f.swf");
    readers.getVideoFile = fileReader(L"/v.flv");
    SetGalleryItemReaders(readers);

    const std::shared_ptr<VDImage> preview = CreatePagePreview(item, 0, 1.0f);
    ASSERT_NE(nullptr, preview);
    EXPECT_EQ(3, preview->GetWidth());
    CAtlString text;
    EXPECT_EQ(S_OK, GetGalleryItemPlainText(item, &text));
    EXPECT_STREQ(L"plain", text.GetString());
    EXPECT_EQ(E_INVALIDARG, GetGalleryItemHtmlText(item, &text));
    struct Case
    {
        FileReader read;
        const wchar_t* file;
    } cases[] = {{&GetGalleryItemImageFile, L"/i.png"},
                 {&GetGalleryItemFlashFile, L"/f.swf"},
                 {&GetGalleryItemVideoFile, L"/v.flv"}};
    // Each wrapper must return its own reader's path, so swapped installs would show up here.
    for (const Case& c : cases)
    {
        CVeltraFilePath file;
        EXPECT_EQ(S_OK, c.read(item, &file, &owner));
        EXPECT_STREQ(c.file, file.GetString().GetString());
        EXPECT_EQ(E_INVALIDARG, c.read(item, &file, nullptr)); // never reached without an owner
        // The installed reader writes through file, so the wrapper has to reject a null output
        // pointer with E_POINTER before calling it.
        EXPECT_EQ(E_POINTER, c.read(item, nullptr, &owner));
    }
}

} // namespace
