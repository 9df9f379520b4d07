// One browse display of a dozen items painted offscreen with real fonts and
// saved as "gallery_browse_paint.png" in the test's working folder (or
// $VX_TEST_OUTPUT_DIR) to look at; only coarse facts are asserted.
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "gallery/view/GalleryBrowseDisplay.h"
#include "gallery/view/GalleryDisplayResources.h"
#include "gallery/view/tests/GalleryTreeHelpers.h"
#include "testing/Sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

VDImage* Solid(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return new VDBitmap(image);
}

// Colour distance, ignoring alpha.
int Distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

class GalleryBrowsePaintTest : public vxtest::SandboxTest
{
};

TEST_F(GalleryBrowsePaintTest, ADozenItemsPaintedOffscreen)
{
    CGalleryDisplayResources resources;
    // Images stay null until loaded; a few are given here so that overlays
    // and thumbnails show. The resources free them.
    resources.m_pFallbackThumbnail = Solid(68, 68, qRgb(200, 220, 240));
    resources.m_pCircleFOverlay = Solid(18, 18, qRgb(220, 0, 0));
    resources.m_pSpeakerOverlay = Solid(18, 18, qRgb(0, 160, 0));
    resources.m_pLinkWebOverlay = Solid(18, 18, qRgb(0, 0, 200));
    resources.m_pFolderBackdrop = Solid(68, 68, qRgb(240, 200, 80));
    resources.m_contentCreatorFlag = [] { return false; };

    galtest::GalleryTree tree;
    CGalleryActivity* top = tree.AddCategory(nullptr, L"Top");
    for (int i = 0; i < 9; ++i)
        tree.AddItem(top,
                     i == 4 ? galtest::TextPairs{}
                            : galtest::TextPairs{{L"en", i == 2 ? L"A rather long title that needs two lines"
                                                                : L"Picture"}});
    CGalleryActivity* sub = tree.AddCategory(top, L"Sub folder");
    tree.AddItem(sub, {{L"en", L"Inside"}});
    tree.AddCategory(top, L"Another folder");
    tree.AddCategory(top, L"Third folder");

    CGalleryBrowseDisplay display(L"Things to show", resources.m_pFallbackThumbnail, &resources);
    display.SetContent(top->GetFiles(), top->GetChildActivities());
    ASSERT_EQ(12u, display.GetItems().GetCount());
    display.GetItems()[0]->m_bFlash = true;
    display.GetItems()[1]->m_bSound = true;
    display.GetItems()[1]->m_linkKind = 2;
    display.SelectItemEx(display.GetItems()[0], false, true);
    display.SelectItemEx(display.GetItems()[3], false, true);
    display.SetActive(true);

    QImage canvas(440, 700, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(0);
    {
        VDGraphicsContext gc(&canvas);
        const VDRectF area(0, 0, 440, 700);
        VDSizeF size;
        display.Layout(&gc, &area, &size);
        ASSERT_GT(size.height, 200);
        // Collapse the folders after one layout: the heading stays, the
        // items go.
        display.GetCategories()[0]->m_bCollapsed = true;
        display.Layout(&gc, &area, &size);
        display.Paint(&gc, &area);
    }
    const QString out =
        QDir(qEnvironmentVariableIsSet("VX_TEST_OUTPUT_DIR") ? qEnvironmentVariable("VX_TEST_OUTPUT_DIR")
                                                             : QDir::currentPath())
            .filePath("gallery_browse_paint.png");
    ASSERT_TRUE(canvas.save(out, "PNG"));
    EXPECT_GT(QFileInfo(out).size(), 1000);

    // Coarse facts: a white header, headings in the highlight colour, the
    // thumbnails, an overlay, and the selection tint.
    EXPECT_EQ(qRgb(255, 255, 255), canvas.pixel(200, 5) | 0xFF000000u);
    const VDRectF heading = display.GetCategories()[2]->m_rect;
    EXPECT_LT(Distance(canvas.pixel(420, int(heading.y + 3)), resources.m_clrHighlight.argb), 30);
    const VDRectF folders = display.GetCategories()[0]->m_rect;
    EXPECT_LT(Distance(canvas.pixel(420, int(folders.y + 3)), resources.m_clrHighlight.argb), 30);
    const VDRectF item5 = display.GetItems()[5]->m_rect;
    EXPECT_LT(Distance(canvas.pixel(int(item5.x + 50), int(item5.y + 40)), qRgb(200, 220, 240)), 20);
    const VDRectF item0 = display.GetItems()[0]->m_rect;
    EXPECT_LT(Distance(canvas.pixel(int(item0.x + 9 + 5), int(item0.y + 3 + 5)), qRgb(220, 0, 0)), 30);
    // Inside the selection tint, beside the thumbnail frame.
    EXPECT_GT(Distance(canvas.pixel(int(item0.x + 4), int(item0.y + 40)), resources.m_clrBackground.argb), 5);
    // The folder items are collapsed: nothing painted at their cells.
    EXPECT_EQ(-1000, display.GetItems()[9]->m_rect.x);
    // Text was drawn in the header (some dark pixels in the title line).
    int dark = 0;
    for (int x = 5; x < 200; ++x)
        for (int y = 3; y < 18; ++y)
            dark += qGray(canvas.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20);
}

} // namespace
