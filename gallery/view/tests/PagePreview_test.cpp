// Package previews: the entry found whatever its case, one private file per
// image gone with it, nothing left behind on failure, and the fitting to the
// page size read from the head of page0.svg.
#include "gallery/view/PagePreview.h"

#include "drawing/VDImage.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "testing/Sandbox.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace ziptest;

namespace
{

// Draws a solid red ARGB32 image of the given size, encodes it as PNG and returns the bytes as
// base64 text, to match the base64 flag that Preview sets.
std::string Png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

// A package entry holding the PNG.
Entry Preview(const char* name, int width, int height)
{
    return {name, Png(width, height), Flags({{"base64", true}})};
}

// Builds a page SVG whose start tag carries svgAttributes, led by an XML declaration unless before
// says otherwise, so by default <svg never sits at offset 0.
std::string Page(const std::string& svgAttributes, const std::string& before = "<?xml version=\"1.0\"?>\n")
{
    return before + "<svg" + svgAttributes + "><g/></svg>";
}

// Lists the files in the temp folder whose names start with the prefix the previews use, so tests
// can count them as images are made and destroyed.
QStringList PreviewFiles()
{
    QDir temp(QString::fromWCharArray(CVeltraDirectoryPath::GetTempDirectory().GetString().GetString()));
    return temp.entryList({"pgrdroppreviewimage*"}, QDir::Files);
}

class PagePreviewTest : public ::testing::Test
{
protected:
    vxtest::TempDir dir{"pagepreview"};

    // Each call gets a new zip name from m_count, so one test can build several packages in the
    // same folder.
    CVeltraFilePath Package(const std::vector<Entry>& entries)
    {
        const std::string path = dir.file("item" + std::to_string(m_count++) + ".zip");
        MakeZip(path, entries);
        return CVeltraFilePath(CAtlString(path.c_str()));
    }

private:
    int m_count = 0;
};

// An entry named Preview.PNG is still found. Each CreatePagePreview call writes its own file, and
// deleting an image removes only that one.
TEST_F(PagePreviewTest, EntryWhateverItsCaseOneFilePerImageGoneWithIt)
{
    CVeltraFilePath package = Package({Preview("Preview.PNG", 30, 20)});
    std::unique_ptr<VDImage> first(CreatePagePreview(package, false, 1.0f));
    std::unique_ptr<VDImage> second(CreatePagePreview(package, false, 1.0f));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetWidth(), 30);
    EXPECT_EQ(PreviewFiles().size(), 2);
    first.reset();
    EXPECT_EQ(PreviewFiles().size(), 1);
    EXPECT_EQ(second->GetHeight(), 20); // the other image still reads its file
    second.reset();
    EXPECT_TRUE(PreviewFiles().isEmpty());
    // Read into memory for one use: the same picture, and no file at all.
    std::unique_ptr<VDImage> read(ReadPagePreview(package, VDImageUse::Page()));
    ASSERT_TRUE(read);
    EXPECT_EQ(30, read->GetWidth());
    EXPECT_EQ(20, read->GetHeight());
    // (29, 19) is the last pixel of a 30 by 20 image, so the decoded picture runs to its far
    // corner.
    EXPECT_EQ(qRgb(255, 0, 0), read->GetQImage()->pixel(29, 19));
    EXPECT_TRUE(PreviewFiles().isEmpty());
}

// A package with only page0.svg, a missing path and a non-zip file each give null. An unreadable
// preview.png still gives an image, so the file it wrote must be removed when that image is
// deleted.
TEST_F(PagePreviewTest, FailuresGiveNullAndLeaveNoFile)
{
    EXPECT_EQ(CreatePagePreview(Package({{"page0.svg", Page(" width=\"10\""), {}}}), false, 1.0f), nullptr);
    EXPECT_EQ(CreatePagePreview(CVeltraFilePath(CAtlString(dir.file("missing.zip").c_str())), false, 1.0f),
              nullptr);
    dir.write("junk.zip", "not an archive");
    EXPECT_EQ(CreatePagePreview(CVeltraFilePath(CAtlString(dir.file("junk.zip").c_str())), true, 1.0f),
              nullptr);
    // A picture Qt cannot read is still an image; its file still goes.
    delete CreatePagePreview(Package({{"preview.png", "garbage", {}}}), false, 1.0f);
    EXPECT_TRUE(PreviewFiles().isEmpty());

    // The same answers read into memory.
    const VDImageUse use = VDImageUse::Page();
    EXPECT_EQ(ReadPagePreview(Package({{"page0.svg", Page(""), {}}}), use), nullptr);
    EXPECT_EQ(ReadPagePreview(CVeltraFilePath(CAtlString(dir.file("junk.zip").c_str())), use), nullptr);
    std::unique_ptr<VDImage> garbage(ReadPagePreview(Package({{"preview.png", "garbage", {}}}), use));
    ASSERT_TRUE(garbage);
    // Read into memory, the unreadable picture is an image with width 0 and no frames.
    EXPECT_EQ(0, garbage->GetWidth());
    EXPECT_EQ(0u, garbage->GetFrameCount(nullptr));
}

// Each row builds a package with a 30-pixel-high preview and, when page is set, an entry named
// PAGE0.svg. If the preview width equals the page width plus 26, the preview is kept as it is.
// Otherwise both sides become (page side + 26) times scale: 800 by 600 at 0.5 gives 413 by 313,
// and an unread size counts as 0 (26 by 26 at scale 1). A side under one pixel (826 × 0.001) gives
// null. Without a page the preview is unchanged.
TEST_F(PagePreviewTest, FittingToThePage)
{
    struct Case
    {
        const char* what;
        std::string page; // empty: no page0.svg
        int previewWidth;
        float scale;
        int width, height; // 0: null
    };
    const std::string page800 = Page(" width=\"800\" height=\"600\"");
    const Case cases[] = {
        {"width matches", page800, 826, 1.0f, 826, 30},
        {"scaled when the width differs", page800, 413, 0.5f, 413, 313},
        {"scale unused when the width matches", page800, 826, 0.5f, 826, 30},
        {"no page: unfitted", "", 50, 1.0f, 50, 30},
        {"svg at offset 0: 0 by 0", "<svg width=\"800\" height=\"600\"/>", 50, 2.0f, 52, 52},
        {"no width: 0 by 0", Page(" height=\"600\""), 50, 1.0f, 26, 26},
        {"width without height", Page(" width=\"100\""), 50, 1.0f, 126, 26},
        {"stroke-width passed over", Page(" stroke-width=\"5\" width = \"100\" height=\"40px\""), 50, 1.0f,
         126, 66},
        {"a longer name first hides the width", Page(" widths=\"3\" width=\"100\""), 50, 1.0f, 26, 26},
        {"single quotes are not read", Page(" width='100'"), 50, 1.0f, 26, 26},
        {"side below one pixel", page800, 50, 0.001f, 0, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<Entry> entries = {Preview("preview.png", c.previewWidth, 30)};
        if (!c.page.empty())
            entries.push_back({"PAGE0.svg", c.page, {}});
        std::unique_ptr<VDImage> image(CreatePagePreview(Package(entries), true, c.scale));
        if (c.width == 0)
        {
            EXPECT_EQ(image, nullptr) << c.what;
        }
        else
        {
            ASSERT_TRUE(image) << c.what;
            EXPECT_EQ(image->GetWidth(), c.width) << c.what;
            EXPECT_EQ(image->GetHeight(), c.height) << c.what;
        }
        // The image is destroyed before the check, so after every row its file must already be
        // gone.
        image.reset();
        EXPECT_TRUE(PreviewFiles().isEmpty()) << c.what;
    }
}

// Returns the offset of the first character inside the double quotes that follow name and =, with
// white space allowed around =, and 0 when nothing is found. "width" inside stroke-width does not
// match, and a start past the end of the text gives 0.
TEST(FindSvgAttributeValue, Offsets)
{
    const char* text = " a=\"1\" stroke-width=\"2\"\twidth \n= \"3\"";
    EXPECT_EQ(FindSvgAttributeValue(text, 0, "width"), strlen(text) - 2);
    EXPECT_EQ(FindSvgAttributeValue(text, 0, "a"), 4u);
    EXPECT_EQ(FindSvgAttributeValue(text, 0, "height"), 0u);
    EXPECT_EQ(FindSvgAttributeValue(text, 1000, "a"), 0u);
    EXPECT_EQ(FindSvgAttributeValue("", 0, "a"), 0u);
    // White space that runs past offset 990 ends the search.
    std::string padded = std::string(980, 'x') + " width" + std::string(10, ' ') + "=\"1\"";
    EXPECT_EQ(FindSvgAttributeValue(padded.c_str(), 0, "width"), 0u);
    // A name at the very end of the text is not read past the terminator.
    EXPECT_EQ(FindSvgAttributeValue(" width", 0, "width"), 0u);
}

} // namespace
