/*
 * Tests straight-line annotations: how a dragged end is snapped to horizontal, vertical or 45
 * degrees, creation by click and by drag, the four-value direction property, flips, rotation,
 * resizing and group scaling, hit tests on the line, its end handles and its icons, and the <line>
 * element that is saved and read back. Line downcasts the factory's interface to the concrete
 * class, and MakeLine builds a line through the factory with given ends. Creation tests pin a tick
 * clock so the time between press and release is fixed.
 */
#include "PagesTestSupport.h"

#include "pages/AnnotationFactory.h"
#include "pages/CoAnnotationStraightLine.h"
#include "pages/PageServices.h"

#include <gtest/gtest.h>

using namespace pagestest;

namespace
{

CoAnnotationStraightLine* Line(IAnnotation4Base* object)
{
    // Valid only for objects made with AnnotationTypeStraightLine, as every caller here does.
    return static_cast<CoAnnotationStraightLine*>(object);
}

CComPtr<IAnnotation4Base> MakeLine(VDPointF a, VDPointF b)
{
    CComPtr<IAnnotation4Base> line = CreateAnnotation(AnnotationTypeStraightLine, nullptr);
    Line(line)->SetEnds(a, b);
    return line;
}

void ExpectPoint(const VDPointF& p, float x, float y)
{
    EXPECT_NEAR(p.x, x, 1e-3);
    EXPECT_NEAR(p.y, y, 1e-3);
}

TEST(StraightLine, EndConstraint)
{
    const struct
    {
        VDPointF to;
        bool snap;
        VDPointF expected;
    } cases[] = {
        {{100, 3}, false, {100, 0}},     // within 2.5 degrees of horizontal
        {{100, 10}, false, {100, 10}},   // as drawn
        {{3, -100}, false, {0, -100}},   // vertical
        {{100, -90}, true, {95, -95}},   // 45 degrees up to the right
        {{100, 90}, true, {95, 95}},     // 135
        {{-100, 90}, true, {-95, 95}},   // 225
        {{-100, -90}, true, {-95, -95}}, // 315
        {{100, 20}, true, {100, 0}},     // nearest 45 is 90
        {{0, 0}, true, {0, 0}},
    };
    for (const auto& c : cases)
    {
        VDPointF p = ConstrainLineEnd(VDPointF(0, 0), c.to.x, c.to.y, c.snap);
        EXPECT_NEAR(p.x, c.expected.x, 1e-3) << c.to.x << "," << c.to.y << " snap " << c.snap;
        EXPECT_NEAR(p.y, c.expected.y, 1e-3) << c.to.x << "," << c.to.y << " snap " << c.snap;
    }
}

class LineCreation : public ::testing::Test
{
protected:
    LineCreation()
    {
        SetPageTickClock([this] { return now; });
    }
    ~LineCreation() override { SetPageTickClock(TickClock()); }
    uint32_t now = 5000;
};

TEST_F(LineCreation, ClickRuleAndSnapping)
{
    CComPtr<IAnnotation4Base> click = CreateAnnotation(AnnotationTypeStraightLine, nullptr);
    // A release 150 ms later, one pixel from the press, counts as a click and produces a line from
    // (40, 40) to (55, 55).
    click->BeginCreate(nullptr, 40, 40, 0, 1.0f);
    now += 150;
    EXPECT_EQ(click->EndCreate(nullptr, 41, 41, 1.0f), S_OK);
    ExpectPoint(Line(click)->GetFirstEnd(), 40, 40);
    ExpectPoint(Line(click)->GetSecondEnd(), 55, 55);

    CComPtr<IAnnotation4Base> drag = CreateAnnotation(AnnotationTypeStraightLine, nullptr);
    drag->BeginCreate(nullptr, 0, 0, 0, 1.0f);
    RECT r;
    // Flag 4 turns snapping on, and a second call without a repaint rect is refused. The kept end
    // (95, -95) gives bounds with y -95 and width 95.
    EXPECT_EQ(drag->ContinueCreate(nullptr, 100, -90, 4, 1.0f, &r), S_OK); // snapping on
    EXPECT_EQ(drag->ContinueCreate(nullptr, 100, -90, 4, 1.0f, nullptr), E_INVALIDARG);
    now += 500;
    drag->EndCreate(nullptr, 100, -90, 1.0f);
    ExpectPoint(Line(drag)->GetSecondEnd(), 95, -95);
    float x, y, w, h;
    drag->GetRect(&x, &y, &w, &h);
    EXPECT_FLOAT_EQ(y, -95);
    EXPECT_FLOAT_EQ(w, 95);
}

TEST(StraightLine, DirectionPlacesTheEnds)
{
    const struct
    {
        int direction;
        VDPointF first, second;
    } cases[] = {
        {1, {10, 10}, {60, 30}}, {2, {60, 10}, {10, 30}}, {3, {10, 30}, {60, 10}}, {4, {60, 30}, {10, 10}}};
    for (const auto& c : cases)
    {
        CComPtr<IAnnotation4Base> line = MakeLine({10, 10}, {60, 30});
        CLongProp direction(PropLineDirection, c.direction);
        EXPECT_EQ(line->SetProperty(&direction), S_OK);
        ExpectPoint(Line(line)->GetFirstEnd(), c.first.x, c.first.y);
        ExpectPoint(Line(line)->GetSecondEnd(), c.second.x, c.second.y);
        // The direction can be read back through a CLineCapProp as well as set through a
        // CLongProp.
        CLineCapProp read(PropLineDirection, 0); // the editor's value class
        EXPECT_EQ(line->GetProperty(&read), S_OK);
        EXPECT_EQ(read.value, c.direction);
    }
    CComPtr<IAnnotation4Base> line = MakeLine({0, 0}, {1, 1});
    CLongProp bad(PropLineDirection, 5);
    // Only directions 1 to 4 are accepted, and a line does not take a stroke margin.
    EXPECT_EQ(line->SetProperty(&bad), E_NOTIMPL);
    CFloatProp margin(PropStrokeMargin, 1);
    EXPECT_EQ(line->SetProperty(&margin), E_NOTIMPL);
}

TEST(StraightLine, FlipsAndRotationMoveTheEnds)
{
    CComPtr<IAnnotation4Base> line = MakeLine({30, 50}, {70, 40});
    CBoolProp flipH(PropFlipHorizontal, true);
    // A flip is applied to the ends themselves: the horizontal flip swaps the end x values, and
    // the flag then reads back false. The vertical flip that follows swaps the y values.
    line->SetProperty(&flipH);
    ExpectPoint(Line(line)->GetFirstEnd(), 70, 50);
    ExpectPoint(Line(line)->GetSecondEnd(), 30, 40);
    CBoolProp reported(PropFlipHorizontal, true);
    line->GetProperty(&reported);
    EXPECT_FALSE(reported.value);
    CBoolProp flipV(PropFlipVertical, true);
    line->SetProperty(&flipV);
    ExpectPoint(Line(line)->GetFirstEnd(), 70, 40);

    CComPtr<IAnnotation4Base> turned = MakeLine({30, 50}, {70, 50});
    // A 90-degree turn about the centre (50, 50) makes the line vertical. The rotation is then
    // folded into the ends, so it reads back as 0.
    turned->SetRotation(90);
    ExpectPoint(Line(turned)->GetFirstEnd(), 50, 30);
    ExpectPoint(Line(turned)->GetSecondEnd(), 50, 70);
    EXPECT_EQ(turned->GetRotation(), 0.0f);

    // Resizing keeps the direction; moving moves both ends.
    CComPtr<IAnnotation4Base> moved = MakeLine({60, 30}, {10, 10}); // direction 4
    // The ends (60, 30) and (10, 10) give direction 4, so after the resize the first end is still
    // at the bottom-right.
    moved->SetRect(0, 0, 100, 50);
    ExpectPoint(Line(moved)->GetFirstEnd(), 100, 50);
    ExpectPoint(Line(moved)->GetSecondEnd(), 0, 0);
    moved->Offset(5, 5);
    ExpectPoint(Line(moved)->GetFirstEnd(), 105, 55);
}

TEST(StraightLine, GroupResizeMovesTheEnds)
{
    CComPtr<IAnnotation4Base> line = MakeLine({10, 30}, {30, 10}); // direction 3
    // Mapping the bounds 0-100 onto 0-200 doubles every coordinate of both ends.
    line->MapToNewBounds(0, 0, 100, 100, 0, 0, 200, 200, 0);
    ExpectPoint(Line(line)->GetFirstEnd(), 20, 60);
    ExpectPoint(Line(line)->GetSecondEnd(), 60, 20);
}

TEST(StraightLine, HitTests)
{
    CComPtr<IAnnotation4Base> line = MakeLine({0, 50}, {200, 50});
    CLongProp width(PropLineWidth, 1);
    line->SetProperty(&width);
    // A width-1 line at y 50 answers 2 at 7 pixels off and 1 at 9. Flag 0x10 answers 16 near
    // either end and records which end was grabbed.
    EXPECT_EQ(line->HitTest(100, 57, 1.0f, 0x2, nullptr), 2);
    EXPECT_EQ(line->HitTest(100, 59, 1.0f, 0x2, nullptr), 1);
    EXPECT_EQ(line->HitTest(199, 51, 1.0f, 0x10, nullptr), 16);
    EXPECT_FALSE(Line(line)->IsDraggingFirstEnd());
    EXPECT_EQ(line->HitTest(2, 49, 1.0f, 0x10, nullptr), 16);
    EXPECT_TRUE(Line(line)->IsDraggingFirstEnd());
    // The first end is dragged to (198, -100). Being within 2.5 degrees of vertical above the
    // other end (200, 50), it snaps to x 200.
    line->PositionHandle(16, 1.0f, 198, -100, false, nullptr); // the first end, snapped vertical
    ExpectPoint(Line(line)->GetFirstEnd(), 200, -100);

    CComPtr<IAnnotation4Base> linked = MakeLine({0, 50}, {200, 50});
    CStringProp link(PropShortcut, L"http://x.org");
    linked->SetProperty(&link);
    CStringProp sound(PropSoundToken, L"s.wav");
    linked->SetProperty(&sound);
    CAtlString text;
    // Each icon hit also fills the text with that icon's link or sound token.
    EXPECT_EQ(linked->HitTest(85, 50, 1.0f, 0x80, &text), 128); // link box left of the centre
    EXPECT_EQ(Utf8(text), "http://x.org");
    EXPECT_EQ(linked->HitTest(103, 50, 1.0f, 0x100, &text), 256);
    EXPECT_EQ(Utf8(text), "s.wav");
}

TEST(StraightLine, SavedAndReadBack)
{
    CComPtr<IAnnotation4Base> line = MakeLine({1.5f, 2}, {30, 40.25f});
    std::string solid = SaveText(line, 0);
    // A new line is saved with round caps, stroke "none" and width 3, while dash style 1 switches
    // it to butt caps. Loading the saved text and saving again gives identical text, and a line
    // without y2 fails to load.
    EXPECT_EQ(solid.rfind("<line x1=\"1.50\" y1=\"2.00\" x2=\"30.00\" y2=\"40.25\" stroke-linecap=\"round\" "
                          "stroke=\"none\" stroke-width=\"3\"",
                          0),
              0u)
        << solid;
    CDashStyleProp dash(PropDashStyle, 1);
    line->SetProperty(&dash);
    EXPECT_NE(SaveText(line, 0).find("stroke-linecap=\"butt\""), std::string::npos);

    CComPtr<IAnnotation4Base> back;
    ASSERT_EQ(LoadAnnotationFromXmlText(solid.c_str(), nullptr, &back), S_OK);
    EXPECT_EQ(SaveText(back, 0), solid);
    CComPtr<IAnnotation4Base> incomplete;
    EXPECT_EQ(LoadAnnotationFromXmlText("<line x1=\"1\" y1=\"2\" x2=\"3\"/>", nullptr, &incomplete), E_FAIL);
}

} // namespace
