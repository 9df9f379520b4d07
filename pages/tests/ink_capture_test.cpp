// Stroke simplification, smoothing, live capture and ink hit tests.
#include "PagesTestSupport.h"

#include "pages/AnnotationFactory.h"
#include "pages/AnnotationInkbased.h"
#include "pages/PolylineSimplifier.h"
#include "pages/StrokeSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace pagestest;

namespace
{

CAtlArray<PathCommand> Polyline(const std::vector<VDPointF>& points)
{
    CAtlArray<PathCommand> commands;
    for (size_t i = 0; i < points.size(); ++i)
        commands.Add(PathCommand(i == 0 ? 'M' : 'L', points[i].x, points[i].y));
    return commands;
}

// Extent (0, 0): the input's own size.
std::vector<VDPointF> Simplified(const std::vector<VDPointF>& points, float extent = 0)
{
    // Runs the simplifier with the same extent on both axes, the stroke threshold and a tolerance
    // of 0.03125, which is 1/32. It returns only the coordinates of the kept commands, and a
    // failed Simplify is flagged by the EXPECT but still returns whatever out holds.
    CAtlArray<PathCommand> out;
    PolylineSimplifier simplifier;
    EXPECT_EQ(simplifier.Simplify(Polyline(points), &out, extent, extent,
                                  PolylineSimplifier::StrokeThreshold(), 0.03125f),
              S_OK);
    std::vector<VDPointF> kept;
    for (const PathCommand& c : out)
        kept.push_back(VDPointF(c.X(), c.Y()));
    return kept;
}

// Pins the stroke threshold to an exact bit pattern, so a change in even the last bit fails the
// test. The near-check states the same value in readable form.
TEST(Simplifier, ThresholdComesFromItsBits)
{
    float t = PolylineSimplifier::StrokeThreshold();
    uint32_t bits;
    memcpy(&bits, &t, sizeof bits);
    EXPECT_EQ(bits, 0xBF7D3AA3u);
    EXPECT_NEAR(t, -0.989176f, 1e-6);
}

TEST(Simplifier, KeepsOnlyWhereTheLineBends)
{
    std::vector<VDPointF> straight;
    for (int i = 0; i <= 1000; ++i)
        straight.push_back(VDPointF(i * 0.5f, i * 0.25f));
    // A bend of 8 degrees continues the run; 9 degrees starts a new one.
    auto bent = [](float degrees)
    {
        // The angle is converted to radians, and the fourth point leaves (2, 0) at that angle
        // above the x axis, so the only bend is at the third point.
        float r = degrees * 3.1415927f / 180.0f;
        return std::vector<VDPointF>{{0, 0}, {1, 0}, {2, 0}, {2 + std::cos(r), std::sin(r)}};
    };
    // A quarter circle of radius 100 with one point per degree, 91 points in all.
    std::vector<VDPointF> curve;
    for (int i = 0; i <= 90; ++i)
        curve.push_back(VDPointF(100 * std::cos(i * 3.1415927f / 180), 100 * std::sin(i * 3.1415927f / 180)));
    const struct
    {
        const char* name;
        std::vector<VDPointF> input;
        size_t kept;
        // Used as both the x and y extent. With 1000 the box per axis is 1000/32 = 31.25, so only
        // the bend angle decides what is kept.
        float extent;
    } cases[] = {
        {"straight", straight, 2, 0},
        {"two points", {{0, 0}, {5, 5}}, 2, 0},
        {"coincident", {{3, 3}, {3, 3}, {3, 3}}, 1, 0},
        {"bend of 8 degrees", bent(8), 2, 1000},
        {"bend of 9 degrees", bent(9), 3, 1000},
        {"bend of 8 degrees leaving the tolerance box", bent(8), 3, 0},
        {"back on itself", {{0, 0}, {10, 0}, {0, 0}}, 3, 0},
    };
    for (const auto& c : cases)
    {
        std::vector<VDPointF> kept = Simplified(c.input, c.extent);
        EXPECT_EQ(kept.size(), c.kept) << c.name;
        // An empty result has no front to compare. A single kept point, as in the coincident case,
        // matches only the first input, so the back is checked just when more than one point is
        // kept.
        if (!kept.empty())
        {
            EXPECT_EQ(kept.front(), c.input.front()) << c.name;
        }
        if (c.kept > 1)
        {
            EXPECT_EQ(kept.back(), c.input.back()) << c.name;
        }
    }
    // A gentle curve is cut into runs within 1/32 of its size per axis.
    std::vector<VDPointF> kept = Simplified(curve);
    // 91 points over a 100-unit arc must not collapse to five or fewer. Each step between kept
    // points may differ by at most 100/32 = 3.125 per axis plus an allowance of 3.5.
    EXPECT_GT(kept.size(), 5u);
    for (size_t i = 1; i < kept.size(); ++i)
    {
        EXPECT_LE(std::fabs(kept[i].x - kept[i - 1].x), 100.0f / 32 + 3.5f);
        EXPECT_LE(std::fabs(kept[i].y - kept[i - 1].y), 100.0f / 32 + 3.5f);
    }
}

TEST(Simplifier, BadArguments)
{
    CAtlArray<PathCommand> out;
    PolylineSimplifier s;
    auto input = Polyline({{0, 0}, {1, 1}});
    // Only the threshold differs from the valid call below (-0.5 instead of -0.9), so that value
    // alone is rejected.
    EXPECT_EQ(s.Simplify(input, &out, 0, 0, -0.5f, 0.1f), E_INVALIDARG);
    // Only the tolerance differs from a valid call here, and 1.5 is rejected.
    EXPECT_EQ(s.Simplify(input, &out, 0, 0, -0.9f, 1.5f), E_INVALIDARG);
    CAtlArray<PathCommand> startsWithLine;
    startsWithLine.Add(PathCommand('L', 0, 0));
    EXPECT_EQ(s.Simplify(startsWithLine, &out, 0, 0, -0.9f, 0.1f), E_INVALIDARG);
    CAtlArray<PathCommand> closed = Polyline({{0, 0}, {1, 1}});
    closed.Add(PathCommand());
    // Appending a default-constructed command after the lines makes the whole path invalid.
    EXPECT_EQ(s.Simplify(closed, &out, 0, 0, -0.9f, 0.1f), E_INVALIDARG);
    CAtlArray<PathCommand> empty;
    // Empty input is not an error and leaves the output empty.
    EXPECT_EQ(s.Simplify(empty, &out, 0, 0, -0.9f, 0.1f), S_OK);
    EXPECT_TRUE(out.IsEmpty());

    PathCommand z;
    VDPointF p;
    // A default command has no point to give back, and 'Q' is not accepted as a command letter.
    EXPECT_EQ(z.GetPoint(&p), E_NOTIMPL);
    EXPECT_EQ(z.SetCommand('Q'), E_INVALIDARG);
    // A default PointBounds counts as empty and reports zero for its width and maximum y.
    PointBounds none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetWidth(), 0.0f);
    EXPECT_EQ(none.GetMaxY(), 0.0f);
}

TEST(Smoother, Arithmetic)
{
    CStrokeSmoother s;
    s.Begin(0, 0);
    EXPECT_EQ(s.out1_x, 0.0f);
    // Starting from the origin, one step toward (9, 0) gives out1 = 0, out2 = 9/9 = 1 and out3 =
    // 72/27 ≈ 2.667.
    s.Smooth(9, 0);
    EXPECT_NEAR(s.out1_x, 0.0f, 1e-5);
    EXPECT_NEAR(s.out2_x, 1.0f, 1e-5);
    EXPECT_NEAR(s.out3_x, 72.0f / 27.0f, 1e-5);
    s.Smooth(9, 0);
    // A second step toward 9 moves out1 to (2·2.667 + 9)/3 ≈ 4.78.
    EXPECT_NEAR(s.out1_x, (2 * 72.0f / 27.0f + 9) / 3, 1e-4);
    // AddPoint places the point directly in out3, with no smoothing applied.
    s.AddPoint(20, 5);
    EXPECT_EQ(s.out3_x, 20.0f);
    EXPECT_EQ(s.out3_y, 5.0f);
}

// The static cast relies on the object having been made by CreateAnnotation with the pen type.
CAnnotationInkbased* Ink(IAnnotation4Base* object)
{
    return static_cast<CAnnotationInkbased*>(object);
}

TEST(Capture, DuplicatesDroppedAndTapsLeaveADot)
{
    CComPtr<IAnnotation4Base> pen = CreateAnnotation(AnnotationTypePen, nullptr);
    CDashStyleProp dash(PropDashStyle, 2);
    pen->SetProperty(&dash);
    CLineCapProp cap(PropEndCap, 0x14);
    pen->SetProperty(&cap);
    RECT repaint;
    EXPECT_EQ(pen->BeginCreate(nullptr, 5, 5, 0, 1.0f), S_OK);
    EXPECT_TRUE(Ink(pen)->IsCapturing());
    // Repeating the start point is accepted, but the repaint rectangle is required, so a null
    // pointer gives E_INVALIDARG.
    EXPECT_EQ(pen->ContinueCreate(nullptr, 5, 5, 0, 1.0f, &repaint), S_OK);
    EXPECT_EQ(pen->ContinueCreate(nullptr, 5, 5, 0, 1.0f, nullptr), E_INVALIDARG);
    EXPECT_EQ(pen->EndCreate(nullptr, 5, 5, 1.0f), S_OK);
    EXPECT_FALSE(Ink(pen)->IsCapturing());
    // A tap yields exactly one point. The dash style set to 2 reads back as 0, and the end cap set
    // to 0x14 reads back as 0x10.
    EXPECT_EQ(Ink(pen)->GetPointCount(), 1u);
    EXPECT_EQ(Ink(pen)->GetDashStyle(), 0);
    EXPECT_EQ(Ink(pen)->GetEndCap(), 0x10);
    // A dot hit-tests as an ellipse.
    EXPECT_EQ(pen->HitTest(5, 5, 1.0f, 0x400, nullptr), 2);
    // (8, 8) lies about 4.24 from the dot and counts as a miss.
    EXPECT_EQ(pen->HitTest(8, 8, 1.0f, 0x400, nullptr), 1);
}

TEST(Capture, StrokeIsSmoothedAndSimplified)
{
    CComPtr<IAnnotation4Base> pen = CreateAnnotation(AnnotationTypePen, nullptr);
    RECT repaint;
    pen->BeginCreate(nullptr, 0, 0, 0, 1.0f);
    // Twenty moves along y = 0 in steps of 10, up to x = 200.
    for (int x = 10; x <= 200; x += 10)
        pen->ContinueCreate(nullptr, static_cast<float>(x), 0, 0, 1.0f, &repaint);
    // The repaint rectangle covers the newest points widened by width + 2.
    EXPECT_EQ(repaint.bottom, 5);
    EXPECT_EQ(repaint.top, -5);
    // The right edge passing 180 shows the rectangle follows the newest points rather than the
    // start.
    EXPECT_GT(repaint.right, 180);
    pen->EndCreate(nullptr, 200, 0, 1.0f);
    EXPECT_EQ(Ink(pen)->GetPointCount(), 2u); // a straight stroke keeps its ends
    // Reading index 1 with both flags false gives the stored end point, which matches the last
    // input exactly.
    EXPECT_EQ(Ink(pen)->GetPoint(1, false, false), VDPointF(200, 0));
}

TEST(InkHitTest, ToleranceAndFlags)
{
    // An L shape: one leg runs along x = 0 from y 0 to 100, the other along y = 100 from x 0 to
    // 100, with width 1.
    CComPtr<IAnnotation4Base> l = CreateAnnotation(AnnotationTypePen, nullptr);
    CAtlArray<VDPointF> points;
    points.Add(VDPointF(0, 0));
    points.Add(VDPointF(0, 100));
    points.Add(VDPointF(100, 100));
    l->SetPoints(&points);
    CLongProp thin(PropLineWidth, 1);
    l->SetProperty(&thin);
    const struct
    {
        int x, y, flags, expected;
    } cases[] = {
        // 0x400 asks for the stroke itself without the body flag.
        {7, 50, 0x400, 2},  // within 7.5 of the leg, however thin the stroke
        {9, 50, 0x400, 1},  // beyond it
        {50, 93, 0x400, 2}, // the other leg
        {50, 50, 0x400, 1}, // inside the L, far from both legs
        {50, 50, 0x2, 2},   // ... counts with the body flag
        {50, 50, 0, 1},     // no area flag at all
        {300, 300, 0x2, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(l->HitTest(c.x, c.y, 1.0f, c.flags, nullptr), c.expected)
            << c.x << "," << c.y << "/" << c.flags;
}

TEST(InkGeometry, MarginsAndScale)
{
    CComPtr<IAnnotation4Base> pen = CreateAnnotation(AnnotationTypePen, nullptr);
    EXPECT_EQ(Ink(pen)->GetScale(), 1.0f); // no points: no native size
    // With no points the bounds have zero width.
    RECT none = pen->GetBounds(true, 1.0f);
    EXPECT_EQ(none.right - none.left, 0);
    CAtlArray<VDPointF> points;
    points.Add(VDPointF(0, 0));
    points.Add(VDPointF(100, 50));
    pen->SetPoints(&points);
    CLongProp width(PropLineWidth, 4);
    pen->SetProperty(&width);
    CFloatProp margin(PropStrokeMargin);
    EXPECT_EQ(pen->GetProperty(&margin), S_OK);
    // With no caps, a line width of 4 gives a stroke margin of 2.
    EXPECT_EQ(margin.value, 2.0f);
    CLineCapProp cap(PropStartCap, 0x12);
    pen->SetProperty(&cap);
    pen->GetProperty(&margin);
    EXPECT_EQ(margin.value, 8.0f); // room for the markers
    // The margin can only be read; setting it returns E_NOTIMPL.
    EXPECT_EQ(pen->SetProperty(&margin), E_NOTIMPL);
    RECT b = pen->GetBounds(false, 1.0f);
    // 8 + 5 selection margin + 3.5 handle room on each side.
    EXPECT_EQ(b.left, -16);
    EXPECT_EQ(b.right, 116);
    pen->SetRect(0, 0, 50, 50); // half as wide: scale 0.5
    CFloatProp thickness(PropThickness);
    pen->GetProperty(&thickness);
    // Thickness reflects the scale, so halving the width to 50 reads back 0.5.
    EXPECT_EQ(thickness.value, 0.5f);
}

} // namespace
