// Matrix, region and path.

#include "drawing/VDMatrix.h"

#include <gtest/gtest.h>

namespace
{

// Transforms a copy of one point and leaves the matrix untouched.
VDPointF Map(const CVDMatrix& m, VDPointF p)
{
    m.TransformPoints(&p, 1);
    return p;
}

} // namespace

// Scale runs before the earlier Translate: (1, 1) scales to (2, 2), then moves to (12, 2). Reset
// brings back the identity.
TEST(Matrix, OperationsApplyBeforeExistingOnes)
{
    CVDMatrix m;
    m.Translate(10, 0);
    m.Scale(2, 2);
    VDPointF p = Map(m, VDPointF(1, 1));
    EXPECT_FLOAT_EQ(12, p.x);
    EXPECT_FLOAT_EQ(2, p.y);
    m.Reset();
    p = Map(m, VDPointF(1, 1));
    EXPECT_FLOAT_EQ(1, p.x);
    EXPECT_FLOAT_EQ(1, p.y);
}

// Turning 90 degrees about (10, 10) takes the offset (10, 0) to (0, 10), so (20, 10) lands at (10,
// 20). The elements read m11, m12, m21, m22 as 0, 1, -1, 0.
TEST(Matrix, RotateAtAndElements)
{
    CVDMatrix m;
    const VDPointF centre(10, 10);
    m.RotateAt(90, &centre);
    const VDPointF p = Map(m, VDPointF(20, 10));
    EXPECT_NEAR(10, p.x, 1e-4);
    EXPECT_NEAR(20, p.y, 1e-4);
    float e[6];
    m.GetElements(e);
    EXPECT_NEAR(0, e[0], 1e-6);
    EXPECT_NEAR(1, e[1], 1e-6);
    EXPECT_NEAR(-1, e[2], 1e-6);
    EXPECT_NEAR(0, e[3], 1e-6);
}

TEST(Matrix, CopyAssignAndCountZero)
{
    // Elements are scale 2 and 3 plus offset (5, 7), so (1, 1) maps to (2+5, 3+7) = (7, 10).
    CVDMatrix a(2, 0, 0, 3, 5, 7);
    CVDMatrix b(a);
    CVDMatrix c;
    c = a;
    a.Reset();
    for (const CVDMatrix* m : {&b, &c})
    {
        const VDPointF p = Map(*m, VDPointF(1, 1));
        EXPECT_FLOAT_EQ(7, p.x);
        EXPECT_FLOAT_EQ(10, p.y);
    }
    VDPointF p(4, 4);
    // A count of 0 transforms nothing.
    b.TransformPoints(&p, 0);
    EXPECT_FLOAT_EQ(4, p.x);
    QTransform t;
    t.scale(3, 3);
    // SetQMatrix returns the transform it stored.
    EXPECT_EQ(t, c.SetQMatrix(t));
    EXPECT_EQ(t, c.GetQMatrix());
}

// Points round halves upward to a pixel: 9.4 gives 9 (inside) and 9.6 gives 10 (outside). Likewise
// -0.5 gives 0 and -0.6 gives -1.
TEST(Region, RectangleRoundsHalvesUp)
{
    const VDRegion region(VDRectF(0.9f, 0.9f, 10.9f, 10.9f)); // pixels 0..9
    EXPECT_TRUE(region.IsVisible(VDPointF(9.4f, 9.4f)));
    EXPECT_FALSE(region.IsVisible(VDPointF(9.6f, 9.6f)));
    EXPECT_TRUE(region.IsVisible(VDPointF(-0.5f, -0.5f))); // -0.5 becomes 0
    EXPECT_FALSE(region.IsVisible(VDPointF(-0.6f, 0)));
    VDRectF bounds;
    region.GetBounds(&bounds);
    EXPECT_FLOAT_EQ(0, bounds.x);
    EXPECT_FLOAT_EQ(10, bounds.width);

    const VDRegion negative(VDRectF(-3, -3, 1, 1)); // the pixel (-3, -3)
    EXPECT_TRUE(negative.IsVisible(VDPointF(-2.6f, -3)));
    EXPECT_FALSE(negative.IsVisible(VDPointF(-2.5f, -3))); // -2.5 becomes -2
}

// The triangle's long edge is x + y = 10, so (2, 2) is inside and (8, 8) is outside. A path region
// reports zero bounds yet is not empty.
TEST(Region, PathDecides)
{
    VDGraphicsPath path;
    const VDPointF tri[] = {{0, 0}, {10, 0}, {0, 10}};
    path.AddPolygon(tri, 3);
    VDRegion region(&path);
    EXPECT_TRUE(region.IsVisible(VDPointF(2, 2)));
    EXPECT_FALSE(region.IsVisible(VDPointF(8, 8)));
    VDRectF bounds;
    region.GetBounds(&bounds);
    EXPECT_FLOAT_EQ(0, bounds.width);
    EXPECT_FLOAT_EQ(0, bounds.height);
    EXPECT_FALSE(region.IsEmpty());
    // The copy stays independent of MakeEmpty on the original.
    VDRegion copy(region);
    region.MakeEmpty();
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_TRUE(copy.IsVisible(VDPointF(2, 2)));
    EXPECT_EQ(E_INVALIDARG, region.SetPath(nullptr));
}

TEST(Path, Figures)
{
    VDGraphicsPath path;
    EXPECT_EQ(E_INVALIDARG, path.AddPolygon(nullptr, 3));
    const VDPointF pt(1, 1);
    // A negative count is refused. A count of 0 succeeds and adds nothing.
    EXPECT_EQ(E_INVALIDARG, path.AddPolygon(&pt, -1));
    EXPECT_EQ(S_OK, path.AddPolygon(&pt, 0));
    EXPECT_TRUE(path.GetQPainterPath()->boundingRect().isEmpty());

    path.AddLine(0.0f, 0.0f, 10.0f, 0.0f);
    path.AddLine(10, 0, 10, 10);
    // Two separate AddLine calls make two subpaths rather than one joined line.
    EXPECT_EQ(2, path.GetQPainterPath()->toSubpathPolygons().size());

    path.Reset();
    path.AddRectangle(VDRectF(1, 2, 3, 4));
    EXPECT_EQ(QRectF(1, 2, 3, 4), path.GetQPainterPath()->boundingRect());
    path.Reset();
    path.AddEllipse(0, 0, 10, 20);
    EXPECT_EQ(QRectF(0, 0, 10, 20), path.GetQPainterPath()->boundingRect());
    path.Reset();
    path.GetQPainterPath()->moveTo(10, 5);
    // The box's centre is (5, 5) with radius 5, so the arc runs from (10, 5) to (5, 0), bounding x
    // from 5 to 10 and y from 0 to 5.
    path.AddArc(0, 0, 10, 10, 0, 90); // quarter from three o'clock upwards
    const QRectF arc = path.GetQPainterPath()->boundingRect();
    EXPECT_NEAR(5, arc.left(), 1e-6);
    EXPECT_NEAR(10, arc.right(), 1e-6);
    EXPECT_NEAR(0, arc.top(), 1e-6);
    EXPECT_NEAR(5, arc.bottom(), 1e-6);
}
