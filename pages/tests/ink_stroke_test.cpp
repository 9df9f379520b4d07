// Stroked objects and pen / highlighter output: stroke attributes, markers,
// ink width attributes, points, and round trips.
#include "PagesTestSupport.h"

#include "pages/AnnotationFactory.h"
#include "pages/CoAnnotationHilighter.h"
#include "pages/CoAnnotationPen.h"
#include "pages/PolylineSimplifier.h"

#include <gtest/gtest.h>

#include <regex>

using namespace pagestest;

namespace
{

// Creates the annotation with points only. Width, colour, caps and dash keep the type's defaults,
// which the tests below depend on.
CComPtr<IAnnotation4Base> Pen(std::initializer_list<VDPointF> points, int type = AnnotationTypePen)
{
    CComPtr<IAnnotation4Base> pen = CreateAnnotation(type, nullptr);
    CAtlArray<VDPointF> list;
    for (const VDPointF& p : points)
        list.Add(p);
    pen->SetPoints(&list);
    return pen;
}

// The call must return S_OK, so this helper suits only types that accept cap properties.
void SetCap(IAnnotation4Base* object, int id, int code)
{
    CLineCapProp cap(id, code);
    EXPECT_EQ(object->SetProperty(&cap), S_OK);
}

// Returns the digits between name and the first ')' after it, so "url(#ArrowStart7)" with
// "ArrowStart" gives 7. It returns -1 when the name is absent. name goes into the regex unescaped.
int Number(const std::string& xml, const std::string& name)
{
    std::smatch m;
    if (!std::regex_search(xml, m, std::regex(name + "([0-9]+)\\)")))
        return -1;
    return std::stoi(m[1]);
}

TEST(StrokeAttributes, FreshPenWritesNoneAndWidthThree)
{
    CComPtr<IAnnotation4Base> pen = Pen({{10, 20}, {30.5f, 40}});
    std::string xml = SaveText(pen, 0);
    // rfind with position 0 is a prefix test. The text must start with exactly this attribute
    // order: no colour gives stroke="none", and the default width is 3.
    EXPECT_EQ(xml.rfind("<polyline fill=\"none\" points=\"10.0,20.0 30.5,40.0 \" stroke-linecap=\"round\" "
                        "stroke-linejoin=\"round\" stroke=\"none\" stroke-width=\"3\" transform=",
                        0),
              0u)
        << xml;
    for (const char* absent : {"stroke-dasharray", "fixedratio", "marker", "OrigWidth"})
        EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
}

TEST(StrokeAttributes, DashStylesBothWays)
{
    // Each dash style must survive a save and load unchanged. A dashed stroke is written without
    // stroke-linecap.
    for (int style : {1, 2, 3, 4})
    {
        CComPtr<IAnnotation4Base> pen = Pen({{0, 0}, {10, 10}});
        CLongProp width(PropLineWidth, 2);
        pen->SetProperty(&width);
        CDashStyleProp dash(PropDashStyle, style);
        pen->SetProperty(&dash);
        std::string xml = SaveText(pen, 0);
        EXPECT_EQ(xml.find("stroke-linecap"), std::string::npos) << xml;
        CComPtr<IAnnotation4Base> back;
        ASSERT_EQ(LoadAnnotationFromXmlText(xml.c_str(), nullptr, &back), S_OK);
        CDashStyleProp read(PropDashStyle);
        back->GetProperty(&read);
        EXPECT_EQ(read.value, style) << xml;
    }
}

TEST(StrokeAttributes, MarkerKindsCountApart)
{
    CComPtr<IAnnotation4Base> arrows = Pen({{0, 0}, {50, 0}});
    SetCap(arrows, PropStartCap, 0x14);
    SetCap(arrows, PropEndCap, 0x14);
    CComPtr<IAnnotation4Base> square = Pen({{0, 0}, {50, 0}});
    SetCap(square, PropStartCap, 0x11);
    // Interleaving the square saves between the two arrow saves shows that each marker kind keeps
    // its own counter. Each kind rises by exactly one per save of a stroke that uses it.
    std::string a1 = SaveText(arrows, 0);
    std::string s1 = SaveText(square, 0);
    std::string a2 = SaveText(arrows, 0);
    std::string s2 = SaveText(square, 0);
    EXPECT_EQ(Number(a2, "ArrowStart"), Number(a1, "ArrowStart") + 1);
    EXPECT_EQ(Number(a2, "ArrowEnd"), Number(a1, "ArrowEnd") + 1);
    EXPECT_EQ(Number(s2, "Square"), Number(s1, "Square") + 1);
    EXPECT_NE(a1.find("marker-start=\"url(#ArrowStart"), std::string::npos);
    EXPECT_NE(a1.find("marker-end=\"url(#ArrowEnd"), std::string::npos);

    // Read back, the references give the caps again.
    CComPtr<IAnnotation4Base> back;
    // On loading, the cap codes are recovered from the marker reference names, whatever number
    // follows them.
    ASSERT_EQ(LoadAnnotationFromXmlText(a1.c_str(), nullptr, &back), S_OK);
    CLineCapProp start(PropStartCap), end(PropEndCap);
    back->GetProperty(&start);
    back->GetProperty(&end);
    EXPECT_EQ(start.value, 0x14);
    EXPECT_EQ(end.value, 0x14);
}

TEST(StrokeAttributes, MarkerDefinitionsInModeFour)
{
    const struct
    {
        int start, end;
        std::vector<std::string> parts;
    } cases[] = {
        {0x14,
         0x14,
         {"<path d=\"M 4 0 L 0 2 L 4 4 z\" fill=\"#ff0000\"/>", "<path d=\"M 0 0 L 4 2 L 0 4 z\""}},
        {0x13,
         0x10,
         {"refX=\"2.50\" refY=\"2.50\" markerWidth=\"5\" markerHeight=\"5\" markerUnits=\"strokeWidth\" "
          "orient=\"auto\"><path d=\"M 2.5 0 L 5.0 2.5 L 2.5 5.0 L 0 2.5 z\""}},
        {0x10,
         0x12,
         {"refX=\"2\" refY=\"2\" markerWidth=\"4\"", "<ellipse cx=\"2\" cy=\"2\" rx=\"2\" ry=\"2\""}},
        {0x11, 0x10, {"<path d=\"M 0 0 L 4 0 L 4 4 L 0 4 z\""}},
    };
    for (const auto& c : cases)
    {
        CComPtr<IAnnotation4Base> pen = Pen({{0, 0}, {50, 0}});
        // The colour value 0x0000FF is written as fill="#ff0000" in the marker paths, so the low
        // byte holds red.
        CColorProp red(PropColor, 0x0000FF);
        pen->SetProperty(&red);
        SetCap(pen, PropStartCap, c.start);
        SetCap(pen, PropEndCap, c.end);
        std::string xml = SaveText(pen, 4);
        // In mode 4, marker definitions follow the stroke's own closed element. In mode 0, no
        // <marker> is written at all.
        EXPECT_NE(xml.find("/><marker id="), std::string::npos) << xml;
        for (const std::string& part : c.parts)
            EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
        EXPECT_EQ(SaveText(pen, 0).find("<marker"), std::string::npos);
    }
    // Codes without a marker shape write neither reference nor definition.
    CComPtr<IAnnotation4Base> odd = Pen({{0, 0}, {50, 0}});
    // Code 0x15 gets no shape, so mode 4 writes no marker-start, marker-end or <marker> for it.
    SetCap(odd, PropEndCap, 0x15);
    std::string xml = SaveText(odd, 4);
    EXPECT_EQ(xml.find("marker"), std::string::npos) << xml;
    // A highlighter never writes markers.
    EXPECT_EQ(SaveText(Pen({{0, 0}, {50, 0}}, AnnotationTypeHighlighter), 4).find("marker"),
              std::string::npos);
}

TEST(StrokeAttributes, MissingStrokeWidthLoadsOnlyThePoints)
{
    // Without stroke-width, the opacity, rotate transform and stroke colour are all ignored. Only
    // the two points are taken.
    Element e(
        "<polyline points=\"1,2 3,4\" opacity=\"0.5\" transform=\"rotate(30,2,3)\" stroke=\"#ff0000\"/>");
    CComPtr<IAnnotation4Base> pen;
    ASSERT_EQ(LoadAnnotationFromElement(e.root, nullptr, &pen), S_OK);
    EXPECT_EQ(GetLong(pen, PropOpacity), 255);
    EXPECT_EQ(pen->GetRotation(), 0.0f);
    CColorProp colour(PropColor);
    pen->GetProperty(&colour);
    // The expected colour value is compared as given.
    EXPECT_EQ(colour.value, 0xFFFFFFFEu);
    EXPECT_EQ(static_cast<CAnnotationInkbased*>(static_cast<IAnnotation4Base*>(pen))->GetPointCount(), 2u);
}

TEST(StrokeAttributes, StrokePointsWidthIsThirtiethsTruncated)
{
    // The width is divided by 30 and truncated: 100/30 ≈ 3.33 gives 3, 29.9/30 gives 0, and 90/30
    // gives exactly 3.
    const struct
    {
        float width;
        int32_t stored;
    } cases[] = {{100.0f, 3}, {29.9f, 0}, {90.0f, 3}};
    for (const auto& c : cases)
    {
        CComPtr<IAnnotation4Base> pen = CreateAnnotation(AnnotationTypePen, nullptr);
        POINT points[2] = {{0, 0}, {10, 5}};
        EXPECT_EQ(pen->SetStrokePoints(points, 2, 0x00FF00, c.width, 55), S_OK);
        EXPECT_EQ(GetLong(pen, PropLineWidth), c.stored) << c.width;
        // Opacity is stored as 200 whatever the last argument is; here that argument is 55.
        EXPECT_EQ(GetLong(pen, PropOpacity), 200);
    }
    CComPtr<IAnnotation4Base> pen = CreateAnnotation(AnnotationTypePen, nullptr);
    // No points (null with count 0) makes the call fail with E_FAIL.
    EXPECT_EQ(pen->SetStrokePoints(nullptr, 0, 0, 30, 0), E_FAIL);
}

TEST(InkWidth, AttributesWrittenAndRead)
{
    CComPtr<IAnnotation4Base> plain = Pen({{0, 0}, {10, 10}});
    EXPECT_EQ(SaveText(plain, 0).find("OrigWidth"), std::string::npos);

    CComPtr<IAnnotation4Base> scaled = Pen({{0, 0}, {10, 10}});
    CLongProp width(PropLineWidth, 4);
    scaled->SetProperty(&width);
    // The points span 10×10, so a 20×20 rect doubles them. The file then holds OrigWidth 4,
    // multiplier 2.00 and a drawn stroke-width of 8, while PropLineWidth still reads 4.
    scaled->SetRect(0, 0, 20, 20); // twice the native size
    std::string xml = SaveText(scaled, 0);
    EXPECT_NE(xml.find("OrigWidth=\"4\" thicknessMultiplier=\"2.00\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("stroke-width=\"8\""), std::string::npos) << xml;
    EXPECT_EQ(GetLong(scaled, PropLineWidth), 4);

    const struct
    {
        const char* attributes;
        int32_t width;
        float multiplier;
    } cases[] = {
        {"stroke-width=\"8\" OrigWidth=\"4\"", 4, 2.0f},
        {"stroke-width=\"8\" OrigWidth=\"4\" thicknessMultiplier=\"1.5\"", 4, 1.5f},
        {"stroke-width=\"8\" OrigWidth=\"4\" thicknessMultiplier=\"-2\"", 4, 1.0f},
        {"stroke-width=\"8\" OrigWidth=\"0\"", 0, 1.0f},
        {"stroke-width=\"8\"", 8, 1.0f},
    };
    for (const auto& c : cases)
    {
        Element e(std::string("<polyline points=\"-5,-7 -2,-3\" ") + c.attributes + "/>");
        CComPtr<IAnnotation4Base> pen;
        ASSERT_EQ(LoadAnnotationFromElement(e.root, nullptr, &pen), S_OK);
        auto* ink = static_cast<CAnnotationInkbased*>(static_cast<IAnnotation4Base*>(pen));
        EXPECT_EQ(ink->GetStrokeWidth(), c.width) << c.attributes;
        EXPECT_FLOAT_EQ(ink->GetThicknessMultiplier(), c.multiplier) << c.attributes;
        // The native rect is the bounding box of the two points: x from -5 to -2 (width 3) and y
        // from -7 to -3 (height 4). It is the same for every width attribute.
        VDRectF native = ink->GetNativeRect();
        EXPECT_EQ(native.x, -5.0f);
        EXPECT_EQ(native.y, -7.0f);
        EXPECT_EQ(native.width, 3.0f);
        EXPECT_EQ(native.height, 4.0f);
    }
}

TEST(PenOutput, SinglePointInModeFourIsAnEllipse)
{
    for (int type : {AnnotationTypePen, AnnotationTypeHighlighter})
    {
        CComPtr<IAnnotation4Base> dot = Pen({{10, 20}}, type);
        std::string four = SaveText(dot, 4);
        // One point: margin 1.5 (half of width 3), no selection margin.
        EXPECT_EQ(
            four.rfind(
                "<ellipse cx=\"10.50\" cy=\"20.50\" rx=\"2.00\" ry=\"2.00\" fill=\"none\" stroke=\"none\"",
                0),
            0u)
            << four;
        // In mode 0, the same dot stays a one-point polyline.
        EXPECT_EQ(SaveText(dot, 0).rfind("<polyline fill=\"none\" points=\"10.0,20.0 \"", 0), 0u);
    }
    // A highlighter is told apart in the file by hilighter="1", written right after the round cap
    // and join.
    std::string highlighter = SaveText(Pen({{0, 0}, {5, 5}}, AnnotationTypeHighlighter), 0);
    EXPECT_NE(highlighter.find("stroke-linecap=\"round\" stroke-linejoin=\"round\" hilighter=\"1\""),
              std::string::npos)
        << highlighter;
}

TEST(HighlighterProperties, FixedOnes)
{
    CComPtr<IAnnotation4Base> h = CreateAnnotation(AnnotationTypeHighlighter, nullptr);
    CLongProp opacity(PropOpacity, 10);
    // Opacity, dash and caps are fixed on a highlighter. Get and Set both return E_NOTIMPL, and
    // opacity stays 128. Only the width can be set.
    EXPECT_EQ(h->SetProperty(&opacity), E_NOTIMPL);
    EXPECT_EQ(h->GetProperty(&opacity), E_NOTIMPL);
    CDashStyleProp dash(PropDashStyle, 1);
    EXPECT_EQ(h->SetProperty(&dash), E_NOTIMPL);
    CLineCapProp cap(PropEndCap, 0x14);
    EXPECT_EQ(h->SetProperty(&cap), E_NOTIMPL);
    CLongProp width(PropLineWidth, 9);
    EXPECT_EQ(h->SetProperty(&width), S_OK);
    EXPECT_EQ(static_cast<CAnnotationInkbased*>(static_cast<IAnnotation4Base*>(h))->GetOpacity(), 128);
}

// Read, write, read, write gives the same text, apart from marker numbers.
TEST(InkRoundTrip, FixedPoint)
{
    const char* pages[] = {
        "<polyline fill=\"none\" points=\"1.0,2.0 30.5,40.2 60.0,2.0 \" stroke=\"#123456\" "
        "stroke-width=\"5\" "
        "opacity=\"0.50\" stroke-dasharray=\"15,5\" marker-start=\"url(#Circle0)\" "
        "marker-end=\"url(#ArrowEnd3)\" "
        "transform=\"rotate(12.00,30.00,20.00)\"/>",
        "<polyline fill=\"none\" points=\"0.0,0.0 10.0,10.0 \" stroke-linecap=\"round\" "
        "stroke-linejoin=\"round\" "
        "hilighter=\"1\" OrigWidth=\"4\" thicknessMultiplier=\"2.50\" stroke=\"#00ff00\" "
        "stroke-width=\"10\"/>",
        "<polyline points=\"5,5\" stroke-width=\"2\" locked=\"1\" comment=\"dot\"/>",
    };
    // Marker ids carry a counter that rises with each save, so the digits are replaced by N before
    // texts are compared.
    auto strip = [](std::string text) {
        return std::regex_replace(text, std::regex("(Square|Circle|Diamond|ArrowStart|ArrowEnd)[0-9]+"),
                                  "$1N");
    };
    for (const char* page : pages)
    {
        for (int mode : {0, 4})
        {
            CComPtr<IAnnotation4Base> first;
            ASSERT_EQ(LoadAnnotationFromXmlText(page, nullptr, &first), S_OK);
            std::string once = SaveText(first, mode);
            // In mode 4, a one-point stroke is written as an ellipse, which does not load back as
            // a stroke, so there is nothing to compare.
            if (mode == 4 && once.rfind("<ellipse", 0) == 0)
                continue; // a dot is written as an ellipse, which reads as a shape
            // The second load goes through LoadAnnotationChildren on an <svg> wrapper instead of
            // the single-element loader.
            std::string wrapped = "<svg>" + once + "</svg>";
            Element e(wrapped);
            CAnnotationArray list;
            ASSERT_EQ(LoadAnnotationChildren(&list, e.root, nullptr), S_OK);
            ASSERT_GE(list.GetCount(), 1u);
            std::string twice = SaveText(list[0], mode);
            EXPECT_EQ(strip(twice), strip(once)) << page;
        }
    }
}

TEST(InkRoundTrip, GeneratedStrokesKeepPointsAndWidths)
{
    // Points are written with one decimal, as in "10.0". Values like 0.04 and 17.33 therefore come
    // back within 0.05.
    CComPtr<IAnnotation4Base> pen = Pen({{0.04f, 1.26f}, {17.33f, 5.55f}, {40.0f, -3.14f}});
    CLongProp width(PropLineWidth, 6);
    pen->SetProperty(&width);
    CFloatProp thickness(PropThickness, 1.75f);
    pen->SetProperty(&thickness);
    CComPtr<IAnnotation4Base> back;
    ASSERT_EQ(LoadAnnotationFromXmlText(SaveText(pen, 0).c_str(), nullptr, &back), S_OK);
    auto* a = static_cast<CAnnotationInkbased*>(static_cast<IAnnotation4Base*>(pen));
    auto* b = static_cast<CAnnotationInkbased*>(static_cast<IAnnotation4Base*>(back));
    ASSERT_EQ(b->GetPointCount(), a->GetPointCount());
    for (size_t i = 0; i < a->GetPointCount(); ++i)
    {
        EXPECT_NEAR(b->GetPoint(i, false, false).x, a->GetPoint(i, false, false).x, 0.05f);
        EXPECT_NEAR(b->GetPoint(i, false, false).y, a->GetPoint(i, false, false).y, 0.05f);
    }
    EXPECT_EQ(b->GetStrokeWidth(), 6);
    // The multiplier is written with two decimals, as in "2.00", so 1.75 must come back within
    // 0.005.
    EXPECT_NEAR(b->GetThicknessMultiplier(), 1.75f, 0.005f);
}

} // namespace
