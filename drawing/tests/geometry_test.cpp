// Float geometry: hit tests, intersections, rotation and clipping.

#include "drawing/VDGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace
{

// Copies a brace list into the CAtlArray that the polygon functions take by pointer.
CAtlArray<VDPointF> Points(std::initializer_list<VDPointF> list)
{
    CAtlArray<VDPointF> a;
    for (const VDPointF& p : list)
        a.Add(p);
    return a;
}

} // namespace

TEST(Geometry, HitTestLineSegment)
{
    const VDPointF o(0, 0), d(10, 10), h(10, 0);
    struct Case
    {
        VDPointF p;
        const VDPointF* b;
        bool hit;
    } cases[] = {
        {{5, 6}, &d, true},      {{5, 8}, &d, false},  {{11.9f, 1.9f}, &h, true}, // box test only
        {{11.9f, 2}, &h, false},                                                  // upper bounds exclusive
        {{12, 0}, &h, false},    {{-2, -2}, &h, true},                            // lower bounds inclusive
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hit, HitTestLineSegment(&c.p, &o, c.b, 4)) << c.p.x << "," << c.p.y;
}

TEST(Geometry, PointTests)
{
    VDPointF p(5, 0), q(5.1f, 0);
    // Width 10 and height 4 give a half-width of 5, so (5,0) lies on the boundary and counts,
    // while 5.1 does not.
    EXPECT_TRUE(PointInEllipse(&p, 10, 4));
    EXPECT_FALSE(PointInEllipse(&q, 10, 4));

    VDPointF c(0, 0), r3(3, 4), r5(3, 4.1f);
    // (3,4) is exactly 5 from the centre and counts as inside, so the radius test includes its
    // boundary.
    EXPECT_TRUE(PointInCircle(&c, &r3, 5));
    EXPECT_FALSE(PointInCircle(&c, &r5, 5));

    VDPointF a(0, 0), b(10, 0), mid(5, 3), far(15, 0);
    // Reach means the point projects onto the segment: (5,3) falls between the ends, (15,0) lies
    // past b.
    EXPECT_TRUE(IsWithinSegmentReach(&mid, &a, &b));
    EXPECT_FALSE(IsWithinSegmentReach(&far, &a, &b));

    // Horizontal axis segment: within tolerance across, inside along.
    VDPointF on(5, 1), off(5, 3), end(0.5f, 0.5f);
    EXPECT_TRUE(HitTestAxisSegment(&a, &b, &on, 2));
    EXPECT_FALSE(HitTestAxisSegment(&a, &b, &off, 2));
    // (0.5,0.5) lies within tolerance 1 of the end point a.
    EXPECT_TRUE(HitTestAxisSegment(&a, &b, &end, 1)); // near an end point
}

TEST(Geometry, IsRightOfLine)
{
    const VDPointF a(0, 0), b(10, 0), below(5, 5), above(5, -5);
    // On the y-down page "right" of a left-to-right line is below it.
    EXPECT_TRUE(IsRightOfLine(&a, &b, &below));
    EXPECT_FALSE(IsRightOfLine(&a, &b, &above));
    // Reversing the line's direction swaps sides, so "above" becomes right of b to a.
    EXPECT_TRUE(IsRightOfLine(&b, &a, &above));
    const VDPointF up(0, -10), left(-5, -5), right(5, -5);
    // For an upward line, right means larger x, as expected on a y-down page.
    EXPECT_TRUE(IsRightOfLine(&a, &up, &right));
    EXPECT_FALSE(IsRightOfLine(&a, &up, &left));
}

TEST(Geometry, PointInPolygon)
{
    const CAtlArray<VDPointF> square = Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    struct Case
    {
        VDPointF p;
        bool plain;
        bool withEdges;
    } cases[] = {
        {{5, 5}, true, true},
        {{10, 5}, true, true}, // its crossing counts
        {{0, 5}, false, true}, // winding 0, on the outline
        {{11, 5}, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.plain, PointInPolygon(&square, &c.p, false)) << c.p.x;
        EXPECT_EQ(c.withEdges, PointInPolygon(&square, &c.p, true)) << c.p.x;
    }
    const CAtlArray<VDPointF> empty;
    VDPointF p(0, 0);
    EXPECT_FALSE(PointInPolygon(&empty, &p, true));
    // Empty or null polygons never contain a point.
    EXPECT_FALSE(PointInPolygon(nullptr, &p, true));
    EXPECT_FALSE(HitTestPolygonOutline(&empty, &p));
}

TEST(Geometry, OutlineIncludesEveryEdge)
{
    const CAtlArray<VDPointF> poly = Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const VDPointF onLastEdge(5, 10), onClosingEdge(0, 5), inside(5, 5);
    // Both the last listed edge and the implicit closing edge from the last vertex back to the
    // first are tested.
    EXPECT_TRUE(HitTestPolygonOutline(&poly, &onLastEdge));
    EXPECT_TRUE(HitTestPolygonOutline(&poly, &onClosingEdge));
    EXPECT_FALSE(HitTestPolygonOutline(&poly, &inside));
}

TEST(Geometry, PointInQuadEitherDirection)
{
    const VDPointF a(0, 0), b(10, 0), c(10, 10), d(0, 10), in(3, 7), out(13, 7), edge(10, 5);
    EXPECT_TRUE(PointInQuad(&a, &b, &c, &d, &in, false));
    // Listing the corners in reverse order must not change the answer.
    EXPECT_TRUE(PointInQuad(&d, &c, &b, &a, &in, false));
    EXPECT_FALSE(PointInQuad(&a, &b, &c, &d, &out, false));
    EXPECT_FALSE(PointInQuad(&d, &c, &b, &a, &out, true));
    // The edge flag makes points on the boundary, such as (10,5), count as inside.
    EXPECT_TRUE(PointInQuad(&a, &b, &c, &d, &edge, true));
}

TEST(Geometry, IsPolygonClockwise)
{
    const CAtlArray<VDPointF> cw = Points({{0, 0}, {10, 0}, {10, 10}});
    const CAtlArray<VDPointF> ccw = Points({{0, 0}, {10, 10}, {10, 0}});
    const CAtlArray<VDPointF> two = Points({{0, 0}, {10, 10}});
    EXPECT_TRUE(IsPolygonClockwise(&cw));
    EXPECT_FALSE(IsPolygonClockwise(&ccw));
    // Two points enclose no area, and this degenerate case reports clockwise, while a null array
    // reports false.
    EXPECT_TRUE(IsPolygonClockwise(&two));
    EXPECT_FALSE(IsPolygonClockwise(nullptr));
}

TEST(Geometry, Intersections)
{
    {
        VDPointF a(0, 0), b(10, 10), c(0, 10), d(10, 0), out;
        ASSERT_TRUE(IntersectSegments(&a, &b, &c, &d, &out));
        EXPECT_FLOAT_EQ(5, out.x);
        EXPECT_FLOAT_EQ(5, out.y);
    }
    {
        VDPointF a(0, 0), b(10, 0), c(5, 0), d(5, 10), out;
        // Touching at an end point, the T at (5,0), counts as an intersection.
        ASSERT_TRUE(IntersectSegments(&a, &b, &c, &d, &out));
        EXPECT_FLOAT_EQ(5, out.x);
        EXPECT_FLOAT_EQ(0, out.y);
    }
    {
        VDPointF a(0, 0), b(10, 0), c(0, 1), d(10, 1), out(-7, -7);
        // Parallel segments one unit apart do not meet, and the output point is not needed here.
        EXPECT_FALSE(IntersectSegments(&a, &b, &c, &d, &out));
    }
    {
        VDPointF a(0, 0), b(10, 10), c(20, 0), d(30, -10), out(-7, -7);
        EXPECT_FALSE(IntersectSegments(&a, &b, &c, &d, &out)); // boxes apart
    }
    {
        // Lines cross outside the segments: the line form still answers.
        const VDPointF a1(0, 0), a2(1, 1), b1(10, 0), b2(9, 1);
        VDPointF out;
        ASSERT_TRUE(IntersectSegmentLines(&a1, &a2, &b1, &b2, &out));
        // The line y = x and the line y = 10 - x meet at (5,5), beyond both segments.
        EXPECT_FLOAT_EQ(5, out.x);
        EXPECT_FLOAT_EQ(5, out.y);
        const VDPointF c1(0, 1), c2(1, 2);
        VDPointF untouched(-7, -7);
        // Parallel lines have no crossing, and the output point keeps its prior value.
        EXPECT_FALSE(IntersectSegmentLines(&a1, &a2, &c1, &c2, &untouched));
        EXPECT_EQ(-7, untouched.x);
    }
}

TEST(Geometry, ClipSegmentToQuad)
{
    const VDPointF a(0, 0), b(10, 0), c(10, 10), d(0, 10);
    VDPointF o1, o2;
    const VDPointF in1(2, 2), in2(8, 8);
    // Return codes as exercised here: 3 means both ends are inside, 4 means both are outside but
    // the segment crosses, 1 means only the first end is inside, 2 means only the second is, and 0
    // means the segment misses the quad.
    EXPECT_EQ(3, ClipSegmentToQuad(&a, &b, &c, &d, &in1, &in2, &o1, &o2));
    const VDPointF l(-5, 5), r(15, 5);
    EXPECT_EQ(4, ClipSegmentToQuad(&a, &b, &c, &d, &r, &l, &o1, &o2));
    EXPECT_FLOAT_EQ(10, o1.x); // nearer the first end
    EXPECT_FLOAT_EQ(0, o2.x);
    EXPECT_EQ(1, ClipSegmentToQuad(&a, &b, &c, &d, &in1, &r, &o1, &o2));
    EXPECT_EQ(2, ClipSegmentToQuad(&a, &b, &c, &d, &r, &in1, &o1, &o2));
    const VDPointF f1(20, 20), f2(30, 30);
    EXPECT_EQ(0, ClipSegmentToQuad(&a, &b, &c, &d, &f1, &f2, &o1, &o2));
}

TEST(Geometry, Rotation)
{
    CAtlArray<VDPointF> pts = Points({{1, 0}});
    const VDPointF centre(0, 0);
    // A positive 90 degrees takes (1,0) to (0,1), which is clockwise on a y-down page.
    RotatePointsAbout(&pts, &centre, 90);
    EXPECT_NEAR(0, pts[0].x, 1e-6);
    EXPECT_NEAR(1, pts[0].y, 1e-6);
    VDPointF p(20, 10);
    const VDPointF c(10, 10);
    // A half turn about (10,10) reflects (20,10) through the centre to (0,10).
    RotatePointAbout(&p, &c, 180.0f);
    EXPECT_NEAR(0, p.x, 1e-5);
    EXPECT_NEAR(10, p.y, 1e-5);
}

TEST(Geometry, ClipOutcodeAndSegment)
{
    EXPECT_EQ(0, ClipOutcode(0, 0, 10, 10, 10, 0)); // border is inside
    // Outcodes take y growing downward, so y = 11 beyond the bottom edge at 10 is "below".
    EXPECT_EQ(VDClipBelow | VDClipLeft, ClipOutcode(0, 0, 10, 10, -1, 11));
    EXPECT_EQ(VDClipAbove | VDClipRight, ClipOutcode(0, 0, 10, 10, 11, -1));

    VDPointF p1(-5, 5), p2(15, 5), o1, o2;
    ASSERT_TRUE(ClipSegmentToRect(0, 0, 10, 10, &p1, &p2, &o1, &o2));
    EXPECT_FLOAT_EQ(0, o1.x);
    EXPECT_FLOAT_EQ(5, o1.y);
    EXPECT_FLOAT_EQ(10, o2.x);
    EXPECT_FLOAT_EQ(5, o2.y);
    VDPointF q1(-5, -5), q2(-1, 20);
    // Both ends are left of x = 0 throughout, so the segment is rejected without computing an
    // intersection.
    EXPECT_FALSE(ClipSegmentToRect(0, 0, 10, 10, &q1, &q2, &o1, &o2));
    // A diagonal that misses the corner.
    VDPointF r1(-5, 8), r2(2, 15);
    // The line y = x + 13 is at y = 13 when it reaches x = 0, so it passes above the bottom-left
    // corner at (0,10).
    EXPECT_FALSE(ClipSegmentToRect(0, 0, 10, 10, &r1, &r2, &o1, &o2));
    // Negative coordinates are clipped like any others.
    VDPointF s1(-50, -5), s2(50, -5);
    // The rectangle spans x -20..-10 and y -10..0, so the horizontal at y = -5 is cut to x
    // -20..-10.
    ASSERT_TRUE(ClipSegmentToRect(-20, -10, -10, 0, &s1, &s2, &o1, &o2));
    EXPECT_FLOAT_EQ(-20, o1.x);
    EXPECT_FLOAT_EQ(-10, o2.x);
}

TEST(Geometry, ClipPolygonToRect)
{
    const VDRectF rect(0, 0, 10, 10);
    {
        // Pokes out of the top and the right: both tips go.
        const QPointF tri[] = {{2, 5}, {5, -5}, {15, 5}};
        const std::vector<QPointF> out = ClipPolygonToRect(tri, 3, &rect);
        // Clipping the two tips off adds vertices, so at least three remain, and all must lie
        // within y >= 0 and x <= 10.
        ASSERT_GE(out.size(), 3u);
        for (const QPointF& p : out)
        {
            EXPECT_GE(p.y(), 0.0);
            EXPECT_LE(p.x(), 10.0);
        }
    }
    {
        const QPointF inside[] = {{1, 1}, {9, 1}, {5, 8}};
        const std::vector<QPointF> out = ClipPolygonToRect(inside, 3, &rect);
        ASSERT_EQ(3u, out.size());
        // A polygon wholly inside comes back unchanged, vertex for vertex and in order.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(inside[i], out[size_t(i)]);
    }
    {
        const QPointF outside[] = {{20, 20}, {30, 20}, {25, 30}};
        EXPECT_TRUE(ClipPolygonToRect(outside, 3, &rect).empty());
    }
    {
        // A many-times self-crossing star produces more than three points
        // per input point; the result holds them all.
        std::vector<QPointF> star;
        for (int i = 0; i < 4; ++i)
        {
            star.push_back(QPointF(-100, 5));
            star.push_back(QPointF(100, 5.5));
            star.push_back(QPointF(5, -100));
            star.push_back(QPointF(5.5, 100));
        }
        // Sixteen points alternating between long horizontal and vertical spokes. Each output
        // point must lie within the rectangle, allowing for float rounding.
        const std::vector<QPointF> out = ClipPolygonToRect(star.data(), int(star.size()), &rect);
        EXPECT_FALSE(out.empty());
        for (const QPointF& p : out)
        {
            EXPECT_GE(p.x(), -1e-4);
            EXPECT_LE(p.x(), 10 + 1e-4);
            EXPECT_GE(p.y(), -1e-4);
            EXPECT_LE(p.y(), 10 + 1e-4);
        }
    }
    {
        const VDPointF inside[] = {{1, 1}, {9, 1}, {5, 8}};
        // The VDPointF overload behaves like the QPointF one.
        EXPECT_EQ(3u, ClipPolygonToRect(inside, 3, &rect).size());
    }
}

TEST(Geometry, SaturatedAddStaysInsideTheIntRange)
{
    const struct
    {
        int32_t a, b, sum;
    } cases[] = {
        {5, -15, -10},
        {INT32_MAX, 2, INT32_MAX},
        {INT32_MAX - 1, 1, INT32_MAX},
        {INT32_MIN, -15, INT32_MIN},
        {INT32_MIN + 3, -3, INT32_MIN},
        {INT32_MAX, INT32_MIN, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaturatedAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
}
