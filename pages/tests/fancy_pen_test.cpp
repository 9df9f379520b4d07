// Fancy pens and their inks: reading, writing, exporting, stamp placement,
// erasing and drawing.
#include "PagesTestSupport.h"

#include "drawing/VDBackingStore.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "pages/CoAnnotationFancyPen.h"
#include "pages/PenInk.h"

#include <gtest/gtest.h>

#include <regex>

using namespace pagestest;

namespace
{

// A single stroke ink: a blue polyline template 2 wide, in ink style 1 and order 0.
const char* StrokeInkXml = "<g class=\"penink\" inkstyle=\"1\" order=\"0\"><polyline points=\"0,0 1,1\" "
                           "stroke=\"#0000ff\" stroke-width=\"2\"/></g>";

// Wraps the given inks in a fancypen group with stroke width 10 and three points. Callers pass the
// pentype and any extra attributes.
std::string FancyXml(const std::string& attributes, const std::string& inks)
{
    return "<g class=\"fancypen\" " + attributes + " stroke-width=\"10\" points=\"10,10 50,10 90,40\">" +
           inks + "</g>";
}

CoAnnotationFancyPen* Fancy(IAnnotation4Base* object)
{
    return static_cast<CoAnnotationFancyPen*>(object);
}

// Checks the load result against the HRESULT the caller expects. The object is returned as loaded,
// so callers that expect failure ignore it.
CComPtr<IAnnotation4Base> Load(const std::string& xml, HRESULT expected = S_OK)
{
    CComPtr<IAnnotation4Base> object;
    EXPECT_EQ(LoadAnnotationFromXmlText(xml.c_str(), nullptr, &object), expected) << xml;
    return object;
}

TEST(FancyPen, ReadingAndTheAttributesWrittenBack)
{
    // Without a pentype attribute the load fails with E_FAIL.
    Load(FancyXml("", StrokeInkXml), E_FAIL); // no pentype
    CComPtr<IAnnotation4Base> pen = Load(FancyXml("pentype=\"1\"", StrokeInkXml));
    ASSERT_TRUE(pen);
    // A missing image_size reads as 0, and the stroke width 10 is kept as the recorded pen width.
    EXPECT_EQ(Fancy(pen)->GetImageSize(), 0);
    EXPECT_EQ(Fancy(pen)->GetInkCount(), 1u);
    EXPECT_EQ(Fancy(pen)->GetRecordedPenWidth(), 10.0f);
    // Mode 0 writes each point with one decimal plus a trailing space, and leaves out image_size
    // when it is 0.
    std::string xml = SaveText(pen, 0);
    EXPECT_EQ(xml.find("image_size"), std::string::npos);
    EXPECT_NE(xml.find("<g class=\"fancypen\" pentype=\"1\""), std::string::npos) << xml;
    EXPECT_NE(
        xml.find("points=\"10.0,10.0 50.0,10.0 90.0,40.0 \"><g class=\"penink\" inkstyle=\"1\" order=\"0\">"
                 "<polyline"),
        std::string::npos)
        << xml;
    // Read, write, read, write is a fixed point.
    EXPECT_EQ(SaveText(Load(xml), 0), xml);

    // An ink group that cannot be read is dropped; the rest stays.
    CComPtr<IAnnotation4Base> partly =
        Load(FancyXml("pentype=\"1\" image_size=\"2\"", std::string("<g class=\"penink\"/>") + StrokeInkXml));
    // The empty ink group without an inkstyle is dropped, leaving one ink, and the image_size of 2
    // survives the save.
    EXPECT_EQ(Fancy(partly)->GetInkCount(), 1u);
    EXPECT_NE(SaveText(partly, 0).find("image_size=\"2\""), std::string::npos);
}

TEST(FancyPen, StampInkGroupsAreRenumbered)
{
    // Two stamp objects, whose anno_num values are 5 and then 0.
    std::string inks =
        "<g class=\"penink\" inkstyle=\"3\" order=\"0\">"
        "<g class=\"imageink\" anno_num=\"5\"><polyline points=\"0,0 1,1\" stroke-width=\"1\"/></g>"
        "<g class=\"imageink\" anno_num=\"0\"><polyline points=\"0,0 2,2\" stroke-width=\"2\"/></g></g>";
    CComPtr<IAnnotation4Base> pen = Load(FancyXml("pentype=\"3\"", inks));
    CPenInk* ink = Fancy(pen)->GetInk(0);
    ASSERT_NE(ink, nullptr);
    ASSERT_EQ(ink->GetObjectCount(), 2u);
    // Objects keep document order on reading: the one marked 5 comes first, with line width 1.
    EXPECT_EQ(GetLong(ink->GetObject(0), PropLineWidth), 1);
    std::string xml = SaveText(pen, 0);
    // Saving renumbers them from 0 in that same order.
    size_t first = xml.find("anno_num=\"0\"");
    size_t second = xml.find("anno_num=\"1\"");
    EXPECT_NE(first, std::string::npos);
    EXPECT_LT(first, second);
}

TEST(FancyPen, ExportWritesPlainSvgWithFreshIds)
{
    // Makes a style 2 ink, adding tiled_size only when tileSize is non-zero; every call here
    // passes 0.
    auto texture = [](int tileSize)
    {
        std::string tile = tileSize ? " tiled_size=\"" + std::to_string(tileSize) + "\"" : "";
        return "<g class=\"penink\" inkstyle=\"2\"" + tile +
               "><polyline points=\"0,0 5,5\" stroke=\"#ff0000\" stroke-width=\"2\"/></g>";
    };
    // Pen widths 3 and 10 export the texture stroke as widths 1 and 7.
    const struct
    {
        int width;
        const char* strokeWidth;
    } cases[] = {{3, "stroke-width=\"1\""}, {10, "stroke-width=\"7\""}};
    for (const auto& c : cases)
    {
        CComPtr<IAnnotation4Base> pen =
            Load("<g class=\"fancypen\" pentype=\"1\" stroke-width=\"" + std::to_string(c.width) +
                 "\" points=\"0,0 10,10\">" + texture(0) + "</g>");
        // Mode 4 writes plain SVG, with no fancypen class and an untiled pattern of zero size.
        std::string once = SaveText(pen, 4);
        EXPECT_NE(once.find("patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"0\" height=\"0\""),
                  std::string::npos)
            << once;
        EXPECT_NE(once.find(c.strokeWidth), std::string::npos) << once;
        EXPECT_EQ(once.find("fancypen"), std::string::npos);
        std::string twice = SaveText(pen, 4);
        std::smatch a, b;
        // Ids follow the form VDImage<first>_<second>. A second export must give a new id, with
        // the second number one higher.
        ASSERT_TRUE(std::regex_search(once, a, std::regex("VDImage([0-9]+)_([0-9]+)")));
        ASSERT_TRUE(std::regex_search(twice, b, std::regex("VDImage([0-9]+)_([0-9]+)")));
        EXPECT_NE(a.str(0), b.str(0));
        EXPECT_EQ(std::stoi(b.str(2)), std::stoi(a.str(2)) + 1); // the ink's own counter
    }
    // Stroke inks export a copy of their template over the points, stamps a
    // symbol and one `use` per point.
    CComPtr<IAnnotation4Base> stroke = Load(FancyXml("pentype=\"1\"", StrokeInkXml));
    std::string exported = SaveText(stroke, 4);
    EXPECT_NE(exported.find("points=\"10.0,10.0 50.0,10.0 90.0,40.0 \""), std::string::npos) << exported;
    // The template width 2 is added to the pen width 10.
    EXPECT_NE(exported.find("stroke-width=\"12\""), std::string::npos) << exported;
    CComPtr<IAnnotation4Base> stamps =
        Load(FancyXml("pentype=\"3\"",
                      "<g class=\"penink\" inkstyle=\"3\"><g class=\"imageink\"><polyline points=\"0,0 1,1\" "
                      "stroke-width=\"1\"/></g></g>"));
    std::string symbols = SaveText(stamps, 4);
    // A stamp ink writes a symbol whose id ends in _0, and a use of it translated to (5.00,5.00).
    EXPECT_EQ(std::regex_search(symbols, std::regex("<use xlink:href=\"#VDImage[0-9]+_0\" "
                                                    "transform=\"translate\\(5.00,5.00\\)\"/>")),
              true)
        << symbols;
}

TEST(FancyPen, FixedPropertiesAndPenRegeneration)
{
    CComPtr<IAnnotation4Base> pen = Load(FancyXml("pentype=\"1\"", StrokeInkXml));
    CColorProp colour(PropColor);
    // The pen's colour cannot be read or written as a property; both calls give E_NOTIMPL.
    EXPECT_EQ(pen->GetProperty(&colour), E_NOTIMPL);
    EXPECT_EQ(pen->SetProperty(&colour), E_NOTIMPL);
    CPenInk* ink = Fancy(pen)->GetInk(0);
    VDPen* before = ink->GetPen(10.0f);
    ASSERT_NE(before, nullptr);
    CLongProp width(PropLineWidth, 20);
    EXPECT_EQ(pen->SetProperty(&width), S_OK);
    // After the width change, the ink also hands out a pen for width 20.
    EXPECT_NE(ink->GetPen(20.0f), nullptr);
    EXPECT_EQ(ink->GetPen(20.0f)->GetQPen().widthF(), 22.0); // 20 plus the template's 2
    // Mode 0 keeps the pen as vector data, while mode 2 needs a picture.
    EXPECT_FALSE(Fancy(pen)->MustSaveAsImage(0));
    EXPECT_TRUE(Fancy(pen)->MustSaveAsImage(2));
}

TEST(FancyPen, StampPlacement)
{
    // Stamps are placed at a fixed spacing along the line from the previous point toward the new
    // one. The spacing is 12 for width 10 with image size 2, 10 for width 10 with size 0 (7.0711
    // on each axis of the diagonal), and 1 for width 0. A move shorter than one spacing adds
    // nothing, and the target point itself is not added.
    const struct
    {
        const char* name;
        int width, imageSize;
        VDPointF to;
        std::vector<VDPointF> added;
    } cases[] = {
        {"along x", 10, 2, {30, 0}, {{12, 0}, {24, 0}}},
        {"too short", 10, 2, {11, 0}, {}},
        {"straight down", 10, 2, {0, 25}, {{0, 12}, {0, 24}}},
        {"diagonal", 10, 0, {20, 20}, {{7.0711f, 7.0711f}, {14.1421f, 14.1421f}}},
        {"tiny width", 0, 0, {2.5f, 0}, {{1, 0}, {2, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CComPtr<IAnnotation4Base> object = CreateAnnotation(AnnotationTypeFancyPen, nullptr);
        CoAnnotationFancyPen* pen = Fancy(object);
        CLongProp width(PropLineWidth, c.width);
        pen->SetProperty(&width);
        pen->SetImageSize(c.imageSize);
        // The first call places the starting stamp at the origin as point 0.
        pen->AddStampPoints(0, 0, -1);
        pen->AddStampPoints(c.to.x, c.to.y, -1);
        ASSERT_EQ(pen->GetPointCount(), c.added.size() + 1);
        for (size_t i = 0; i < c.added.size(); ++i)
        {
            VDPointF p = pen->GetPoint(i + 1, false, true);
            EXPECT_NEAR(p.x, c.added[i].x, 1e-3);
            EXPECT_NEAR(p.y, c.added[i].y, 1e-3);
        }
        // The last stamp has no connection to a following point.
        EXPECT_FALSE(pen->IsConnected(pen->GetPointCount() - 1));
    }
}

TEST(FancyPen, ErasingAStampSplitsTheRun)
{
    // Five stamps 10 apart on one run, with pen width 4.
    CComPtr<IAnnotation4Base> object =
        Load("<g class=\"fancypen\" pentype=\"3\" stroke-width=\"4\" points=\"0,0 10,0 20,0 30,0 40,0\"/>");
    CoAnnotationFancyPen* pen = Fancy(object);
    ASSERT_EQ(pen->GetPointCount(), 5u);
    RECT r;
    // Erasing at x 20 with radius 2 removes the middle stamp and reports a non-empty rectangle.
    EXPECT_EQ(pen->EraseAtPoint(20, 0, 2, &r), S_OK);
    // 0 10 | 30 40: the two halves are runs of their own.
    ASSERT_EQ(pen->GetPointCount(), 4u);
    EXPECT_TRUE(pen->IsConnected(0));
    EXPECT_FALSE(pen->IsConnected(1));
    EXPECT_TRUE(pen->IsConnected(2));
    EXPECT_FALSE(IsRectEmpty(&r));
    // A lone end point is doubled into a two-point run.
    EXPECT_EQ(pen->EraseAtPoint(40, 0, 2, &r), S_OK);
    EXPECT_EQ(pen->GetPointCount(), 4u);
    EXPECT_EQ(pen->GetPoint(2, false, true).x, 30.0f);
    EXPECT_EQ(pen->GetPoint(3, false, true).x, 30.0f);
    bool made = false;
    CAnnotationArray pieces;
    // GetInkData hands out the two runs as separate pieces.
    EXPECT_EQ(pen->GetInkData(&made, &pieces), S_OK);
    EXPECT_EQ(pieces.GetCount(), 2u);
    EXPECT_EQ(pen->GetPointCount(), 5u); // the stroke is back
}

TEST(FancyPen, PiecesShareTheInks)
{
    CComPtr<IAnnotation4Base> object = Load(FancyXml("pentype=\"1\"", StrokeInkXml));
    CAtlArray<VDPointF> points;
    points.Add(VDPointF(0, 0));
    points.Add(VDPointF(5, 5));
    // The two-point piece holds the same ink objects as its source, as the pointer comparison
    // shows.
    CComPtr<IAnnotation4Base> piece = Fancy(object)->CreatePiece(points, true, true);
    ASSERT_TRUE(piece);
    EXPECT_EQ(Fancy(piece)->GetInk(0), Fancy(object)->GetInk(0));
    object.Release(); // the piece keeps the shared ink alive
    EXPECT_EQ(Fancy(piece)->GetInk(0)->GetObjectCount(), 1u);
}

TEST(FancyPen, DrawsItsInks)
{
    // A single point at (30,30) must still leave an opaque blue pixel in the 120 by 60 store.
    VDBackingStore store(120, 60, true);
    CComPtr<IAnnotation4Base> dot =
        Load("<g class=\"fancypen\" pentype=\"1\" stroke-width=\"10\" points=\"30,30\">" +
             std::string(StrokeInkXml) + "</g>");
    EXPECT_EQ(dot->Render(store.GetGraphics(), 0, 0, 120, 60, 0, 1.0f), S_OK);
    VDColor c;
    store.GetBitmap()->GetPixel(30, 30, &c);
    EXPECT_EQ(c.GetA(), 255);
    EXPECT_EQ(c.GetB(), 255); // the template's blue

    // An ink without material is passed over; the others still draw.
    VDBackingStore other(120, 60, true);
    CComPtr<IAnnotation4Base> mixed =
        Load("<g class=\"fancypen\" pentype=\"1\" stroke-width=\"6\" points=\"10,30 110,30\">"
             "<g class=\"penink\" inkstyle=\"2\"/>" +
             std::string(StrokeInkXml) + "</g>");
    // Unlike the ink group without an inkstyle, a style 2 ink with no content is kept, so the
    // count is 2.
    EXPECT_EQ(Fancy(mixed)->GetInkCount(), 2u);
    mixed->Render(other.GetGraphics(), 0, 0, 120, 60, 0, 1.0f);
    other.GetBitmap()->GetPixel(60, 30, &c);
    // The middle of the line is still painted by the stroke ink.
    EXPECT_EQ(c.GetA(), 255);
}

// Counts Render calls without drawing, so stamp drawing can be checked by count.
class RenderCounter : public CTestAnnotation
{
public:
    RenderCounter() : CTestAnnotation(nullptr, AnnotationTypeShape) {}
    HRESULT Render(VDGraphicsContext*, float, float, float, float, int, float) override
    {
        ++renders;
        return S_OK;
    }
    int renders = 0;
};

// A stamp centred on the left or top edge of the clip grown by the stamp
// size is drawn; one on the right or bottom edge is not.
TEST(PenInk, StampEdgeRule)
{
    VDBackingStore store(100, 100, true);
    CPenInk* ink = new CPenInk;
    ink->SetStyle(StampInk);
    RenderCounter* stamp = new RenderCounter;
    ink->AddObject(stamp);
    stamp->Release();
    // Sizes stamp 0 to 10, as the rect read below confirms.
    ink->SetStampSize(0, 10.0f);
    float x, y, w, h;
    stamp->GetRect(&x, &y, &w, &h);
    EXPECT_EQ(w, 10.0f);
    VDRectF clip;
    store.GetGraphics()->GetClipBounds(&clip);
    // The clip bounds are grown by the stamp size of 10 on the right and bottom.
    float right = clip.x + clip.width + 10.0f;
    float bottom = clip.y + clip.height + 10.0f;
    // The left and top limits include the edge: clip.x - 10 draws, but 0.1 further out does not.
    // The right and bottom limits exclude it.
    const struct
    {
        float x, y;
        int drawn;
    } cases[] = {{clip.x - 10, 50, 1},
                 {50, clip.y - 10, 1},
                 {right, 50, 0},
                 {50, bottom, 0},
                 {right - 0.1f, bottom - 0.1f, 1},
                 {clip.x - 10.1f, 50, 0}};
    for (const auto& c : cases)
    {
        stamp->renders = 0;
        ink->DrawStamp(0, c.x, c.y, 0.0f, store.GetGraphics(), false);
        EXPECT_EQ(stamp->renders, c.drawn) << c.x << "," << c.y;
    }
    ink->DrawStamp(5, 50, 50, 0.0f, store.GetGraphics(), false); // no such object
    EXPECT_EQ(ink->GetPen(10.0f), nullptr);                      // stamps have no pen
    ink->Release();
}

} // namespace
