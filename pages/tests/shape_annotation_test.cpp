// Shapes: reading each element, orientation and duplicates, fill and stroke
// defaults, writing, hit tests, the translucent inset fill and the picture
// fill states.
#include "PagesTestSupport.h"

#include "drawing/VDBackingStore.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/ShapeAnnotation.h"

#include <gtest/gtest.h>

#include <string>

using namespace pagestest;

namespace
{

// Pairs the load result with the object it came from; shape() downcasts without a check, which is
// valid because LoadShape always creates a CoAnnotationShape.
struct Loaded
{
    HRESULT hr = E_FAIL;
    CComPtr<IAnnotation4Base> object;
    CoAnnotationShape* shape() const { return static_cast<CoAnnotationShape*>(object.p); }
};

Loaded LoadShape(const std::string& xml)
{
    Element e(xml);
    Loaded l;
    // Attach takes over the new object's initial reference without adding one, so the CComPtr
    // alone releases it.
    l.object.Attach(new CoAnnotationShape(nullptr));
    l.hr = l.object->LoadFromElement(e.root);
    return l;
}

TEST(ShapeTest, ElementTable)
{
    // Kind 0 is an ellipse and kind 1 covers rect, polygon and path. A zero rect width is raised
    // to 1, and a missing height or ry fails. Ellipse bounds come from centre minus radius: cx 50
    // with rx 10 gives x 40 and width 20. A second M starts a second subpath, and the bounds cover
    // both. A path that does not begin with M, or that has no d, fails. A circle loads with kind 1
    // and an empty rect.
    const struct
    {
        const char* xml;
        HRESULT hr;
        int kind;
        size_t subpaths;
        float x, y, w, h;
    } cases[] = {
        {"<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\" stroke-width=\"1\"/>", S_OK, 1, 1, 10, 20, 30,
         40},
        {"<rect x=\"10\" y=\"20\" width=\"0\" height=\"40\" stroke-width=\"1\"/>", S_OK, 1, 1, 10, 20, 1, 40},
        {"<rect x=\"10\" y=\"20\" width=\"30\" stroke-width=\"1\"/>", E_INVALIDARG, 1, 1, 0, 0, 0, 0},
        {"<ellipse cx=\"50\" cy=\"50\" rx=\"10\" ry=\"20\" stroke-width=\"1\"/>", S_OK, 0, 0, 40, 30, 20, 40},
        {"<ellipse cx=\"50\" cy=\"50\" rx=\"10\" stroke-width=\"1\"/>", E_INVALIDARG, 0, 0, 0, 0, 0, 0},
        {"<polygon points=\"0,0 10,0 10,10\" stroke-width=\"1\"/>", S_OK, 1, 1, 0, 0, 10, 10},
        {"<path d=\"M0 0 L10 0 L10 10 z\" stroke-width=\"1\"/>", S_OK, 1, 1, 0, 0, 10, 10},
        {"<path d=\"M0 0 L10 0 M20 20 L30 20 z\" stroke-width=\"1\"/>", S_OK, 1, 2, 0, 0, 30, 20},
        {"<path d=\"L0 0 L10 10\" stroke-width=\"1\"/>", E_INVALIDARG, 1, 0, 0, 0, 0, 0},
        {"<path stroke-width=\"1\"/>", E_INVALIDARG, 1, 0, 0, 0, 0, 0},
        {"<circle cx=\"5\" stroke-width=\"1\"/>", S_OK, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        Loaded l = LoadShape(c.xml);
        EXPECT_EQ(l.hr, c.hr) << c.xml;
        // For failing loads the remaining columns are not checked.
        if (FAILED(c.hr))
            continue;
        EXPECT_EQ(l.shape()->GetKind(), c.kind) << c.xml;
        EXPECT_EQ(l.shape()->GetSubpathCount(), c.subpaths) << c.xml;
        float x, y, w, h;
        l.object->GetRect(&x, &y, &w, &h);
        EXPECT_FLOAT_EQ(x, c.x) << c.xml;
        EXPECT_FLOAT_EQ(y, c.y) << c.xml;
        EXPECT_FLOAT_EQ(w, c.w) << c.xml;
        EXPECT_FLOAT_EQ(h, c.h) << c.xml;
    }
}

TEST(ShapeTest, WrittenBack)
{
    // Rects, polygons and paths are all written as evenodd paths. Coordinates have two decimals,
    // the stroke width is an integer, and each shape gets a zero rotation about its centre, for
    // example (10 + 30/2, 20 + 40/2) = (25, 40).
    const struct
    {
        const char* xml;
        const char* expected;
    } cases[] = {
        {"<rect x=\"10\" y=\"20\" width=\"30\" height=\"40\" stroke-width=\"1\" stroke=\"#000000\"/>",
         "<path fill-rule=\"evenodd\" d=\"M10.00 20.00 L40.00 20.00 L40.00 60.00 L10.00 60.00 z\" "
         "fill=\"none\" "
         "stroke=\"#000000\" stroke-width=\"1\" transform=\"rotate(0.00,25.00,40.00)\"/>"},
        {"<ellipse cx=\"50\" cy=\"50\" rx=\"10\" ry=\"20\" stroke-width=\"2\" stroke=\"#ff0000\" "
         "fill=\"none\"/>",
         "<ellipse cx=\"50.00\" cy=\"50.00\" rx=\"10.00\" ry=\"20.00\" fill=\"none\" stroke=\"#ff0000\" "
         "stroke-width=\"2\" transform=\"rotate(0.00,50.00,50.00)\"/>"},
        // Counter-clockwise points are reversed on reading.
        {"<polygon points=\"0,0 0,10 10,10 10,0\" stroke-width=\"1\" stroke=\"#000000\"/>",
         "<path fill-rule=\"evenodd\" d=\"M10.00 0.00 L10.00 10.00 L0.00 10.00 L0.00 0.00 z\" fill=\"none\" "
         "stroke=\"#000000\" stroke-width=\"1\" transform=\"rotate(0.00,5.00,5.00)\"/>"},
        // Duplicates go, and a closing point equal to the first.
        {"<path d=\"M0 0 L10 0 L10 0 L10 10 L0 0 z\" stroke-width=\"1\" stroke=\"#000000\"/>",
         "<path fill-rule=\"evenodd\" d=\"M0.00 0.00 L10.00 0.00 L10.00 10.00 z\" fill=\"none\" "
         "stroke=\"#000000\" stroke-width=\"1\" transform=\"rotate(0.00,5.00,5.00)\"/>"},
        // A fill and no stroke: the stroke takes the fill with width 0.
        {"<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/>",
         "<path fill-rule=\"evenodd\" d=\"M0.00 0.00 L10.00 0.00 L10.00 10.00 L0.00 10.00 z\" "
         "fill=\"#ff0000\" "
         "stroke=\"#ff0000\" stroke-width=\"0\" transform=\"rotate(0.00,5.00,5.00)\"/>"},
    };
    for (const auto& c : cases)
    {
        Loaded l = LoadShape(c.xml);
        ASSERT_EQ(l.hr, S_OK) << c.xml;
        EXPECT_EQ(SaveText(l.object, 0), c.expected) << c.xml;
    }
}

TEST(ShapeTest, FillDefaultsAndPictureFill)
{
    Loaded l =
        LoadShape("<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" stroke-width=\"1\" fill=\"#ff0000\"/>");
    // 0xFFFFFFFE leaves the fill attribute out of the output entirely, while 0xFFFFFFFF writes
    // fill="none".
    CColorProp unset(PropFillColor, 0xFFFFFFFEu);
    l.object->SetProperty(&unset);
    EXPECT_EQ(SaveText(l.object, 0).find("fill="), std::string::npos);
    CColorProp none(PropFillColor, 0xFFFFFFFFu);
    l.object->SetProperty(&none);
    EXPECT_NE(SaveText(l.object, 0).find("fill=\"none\""), std::string::npos);

    CColorProp red(PropFillColor, 0x0000FF);
    l.object->SetProperty(&red);
    // Setting property 52 to the current fill colour shows the picture fill at once, but nothing
    // is saved until boolean property 55 is set; afterwards, clearing property 51 does not hide
    // it.
    CColorProp same(52, 0x0000FF);
    l.object->SetProperty(&same);
    EXPECT_TRUE(l.shape()->IsPictureFillShown());
    EXPECT_EQ(SaveText(l.object, 0).find("PicFill"), std::string::npos);
    CBoolProp commit(55, true);
    l.object->SetProperty(&commit);
    EXPECT_NE(SaveText(l.object, 0).find("PicFill=\"1\""), std::string::npos);
    CBoolProp other(51, false);
    l.object->SetProperty(&other);
    EXPECT_TRUE(l.shape()->IsPictureFillShown());
    CLineCapProp cap(PropStartCap, 0x14);
    // A shape does not report a start cap and answers E_NOTIMPL.
    EXPECT_EQ(l.object->GetProperty(&cap), E_NOTIMPL);
}

TEST(ShapeTest, HitTests)
{
    Loaded ring = LoadShape("<ellipse cx=\"100\" cy=\"100\" rx=\"50\" ry=\"50\" stroke-width=\"3\" "
                            "stroke=\"#000000\" fill=\"none\"/>");
    Loaded disc = LoadShape("<ellipse cx=\"100\" cy=\"100\" rx=\"50\" ry=\"50\" stroke-width=\"3\" "
                            "stroke=\"#000000\" fill=\"#00ff00\"/>");
    Loaded box = LoadShape("<rect x=\"50\" y=\"50\" width=\"100\" height=\"100\" stroke-width=\"1\" "
                           "stroke=\"#000000\" fill=\"none\"/>");
    CComPtr<IAnnotation4Base> dragged;
    dragged.Attach(new CoAnnotationShape(nullptr));
    dragged->SetRect(50, 50, 100, 100);
    // Code 2 means the shape was hit and 8 means the point is in the empty interior. The 8 answer
    // only comes when flag 8 is asked for (0xA); with 0x2 alone, and for a shape with no outline,
    // the base class answers 2.
    const struct
    {
        IAnnotation4Base* shape;
        float x, y;
        int flags;
        int code;
    } cases[] = {
        {ring.object, 148, 100, 0xA, 2}, // on the edge
        {ring.object, 145, 100, 0xA, 2}, // within half the ring width inside the edge
        {ring.object, 100, 100, 0xA, 8}, // the empty inside
        {disc.object, 100, 100, 0xA, 2}, // filled
        {box.object, 53, 100, 0xA, 2},   // near an edge
        {box.object, 100, 100, 0xA, 8},  // inside the outline
        {box.object, 100, 100, 0x2, 2},  // without flag 8: the base's answer
        {dragged, 100, 100, 0xA, 2},     // no outline: the base's answer
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        // HitTestBody belongs to the concrete class, so each interface pointer is downcast; every
        // case entry holds a CoAnnotationShape.
        auto* s = static_cast<CoAnnotationShape*>(cases[i].shape);
        EXPECT_EQ(s->HitTestBody(VDPointF(cases[i].x, cases[i].y), 1.0f, cases[i].flags), cases[i].code) << i;
    }
}

// Stroke widths from files are held to what pages draw; the widest one is
// still hit-tested without leaving the int range (clean under UBSan).
TEST(ShapeTest, StrokeWidthsAreBounded)
{
    // Loaded stroke widths are clamped to the range 0 to 8192: 8193, INT_MAX and an 11-digit value
    // all become 8192, and -5 becomes 0. At every width, (50, 100) on the left edge still counts
    // as a hit.
    const struct
    {
        const char* width;
        long kept;
    } cases[] = {{"7", 7}, {"8192", 8192}, {"8193", 8192}, {"2147483647", 8192}, {"99999999999", 8192},
                 {"-5", 0}};
    for (const auto& c : cases)
    {
        Loaded box =
            LoadShape(std::string("<rect x=\"50\" y=\"50\" width=\"100\" height=\"100\" stroke-width=\"") +
                      c.width + "\" stroke=\"#000000\" fill=\"none\"/>");
        ASSERT_EQ(box.hr, S_OK) << c.width;
        CLongProp width(PropLineWidth, 0);
        ASSERT_EQ(box.object->GetProperty(&width), S_OK) << c.width;
        EXPECT_EQ(width.value, c.kept) << c.width;
        EXPECT_EQ(box.shape()->HitTestBody(VDPointF(50, 100), 1.0f, 0xA), 2) << c.width; // on the outline
        CAtlString text;
        // Runs a full hit test with the widest clamped stroke on the interior; only the absence of
        // overflow matters here, not the result.
        box.object->HitTest(100, 100, 1.0f, 0x1F2, &text);
    }
}

TEST(ShapeTest, InsetOutlineForTranslucentFill)
{
    Loaded thin = LoadShape("<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" stroke-width=\"1\"/>");
    CAtlArray<VDPointF> inset;
    // With width 1 and no stroke colour there is no inset: the first point stays at x = 0.
    thin.shape()->BuildInsetOutline(0, &inset);
    ASSERT_EQ(inset.GetCount(), 4u);
    EXPECT_FLOAT_EQ(inset[0].x, 0.0f);

    Loaded thick = LoadShape("<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" stroke-width=\"10\" "
                             "stroke=\"#000000\"/>");
    // The same array is reused and still holds exactly 4 points, so the call replaces its contents
    // rather than appending. Each point of the thick outline sits 5 in from the nearest edges,
    // which is half the stroke width of 10.
    thick.shape()->BuildInsetOutline(0, &inset);
    ASSERT_EQ(inset.GetCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(std::min(inset[i].x, 100 - inset[i].x), 5.0f, 0.01f) << i;
        EXPECT_NEAR(std::min(inset[i].y, 100 - inset[i].y), 5.0f, 0.01f) << i;
    }
}

// What each shape leaves on a transparent store at its centre.
TEST(ShapeTest, DrawnColours)
{
    // A red square is opaque red at its centre, and an ellipse with neither fill nor stroke leaves
    // it clear. A radius-2 green disc with a 10-wide invisible stroke also leaves the centre
    // clear, while with a blue stroke the centre is opaque blue.
    const struct
    {
        const char* xml;
        uint32_t centre;
    } cases[] = {
        {"<path d=\"M0 0 L40 0 L40 40 L0 40 z\" stroke=\"none\" stroke-width=\"2\" fill=\"#ff0000\"/>",
         0xFFFF0000u},
        {"<ellipse cx=\"20\" cy=\"20\" rx=\"20\" ry=\"20\" stroke=\"none\" stroke-width=\"2\" "
         "fill=\"none\"/>",
         0u},
        {"<ellipse cx=\"20\" cy=\"20\" rx=\"2\" ry=\"2\" stroke=\"none\" stroke-width=\"10\" "
         "fill=\"#00ff00\"/>",
         0u},
        {"<ellipse cx=\"20\" cy=\"20\" rx=\"2\" ry=\"2\" stroke=\"#0000ff\" stroke-width=\"10\" "
         "fill=\"#00ff00\"/>",
         0xFF0000FFu},
    };
    for (const auto& c : cases)
    {
        Loaded l = LoadShape(c.xml);
        ASSERT_EQ(l.hr, S_OK) << c.xml;
        VDBackingStore store(40, 40, true);
        l.object->Render(store.GetGraphics(), 0, 0, 10000, 10000, 0, 1.0f);
        VDColor pixel;
        store.GetBitmap()->GetPixel(20, 20, &pixel);
        EXPECT_EQ(pixel.GetValue(), c.centre) << c.xml;
    }
}

TEST(ShapeTest, DraggedOut)
{
    CComPtr<IAnnotation4Base> shape;
    shape.Attach(new CoAnnotationShape(nullptr));
    // After the press at (100, 100), a ContinueCreate with no repaint rect is refused. With flag
    // 4, dragging to (150, 130) gives a 50 by 50 square from the larger offset; with flag 0 the
    // height follows the pointer, giving 30.
    shape->BeginCreate(nullptr, 100, 100, 0, 1.0f);
    RECT repaint;
    EXPECT_EQ(shape->ContinueCreate(nullptr, 150, 130, 0, 1.0f, nullptr), E_INVALIDARG);
    shape->ContinueCreate(nullptr, 150, 130, 4, 1.0f, &repaint);
    float x, y, w, h;
    shape->GetRect(&x, &y, &w, &h);
    EXPECT_FLOAT_EQ(w, 50.0f);
    EXPECT_FLOAT_EQ(h, 50.0f);
    shape->ContinueCreate(nullptr, 150, 130, 0, 1.0f, &repaint);
    shape->GetRect(&x, &y, &w, &h);
    EXPECT_FLOAT_EQ(h, 30.0f);
}

} // namespace
