// Points, sizes, rectangles and MulDiv.
#include "platform/core/Geometry.h"

#include <gtest/gtest.h>

namespace
{

::testing::AssertionResult RectIs(const RECT& r, int l, int t, int rr, int b)
{
    // Comparing all four edges in one helper lets a failed EXPECT_TRUE print the actual rectangle
    // instead of just "false".
    if (r.left == l && r.top == t && r.right == rr && r.bottom == b)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

TEST(Geometry, IntersectUnionSubtract)
{
    // dest starts non-zero so the next check can see that a failed intersection clears it to all
    // zeros rather than leaving it as it was.
    RECT dest = {9, 9, 9, 9};
    // touching shares only the line x = 10, and the expected FALSE shows that edges which merely
    // meet do not intersect.
    const RECT a = {0, 0, 10, 10}, touching = {10, 0, 20, 10};
    EXPECT_FALSE(IntersectRect(&dest, &a, &touching));
    EXPECT_TRUE(RectIs(dest, 0, 0, 0, 0));
    const RECT inner = {5, 5, 15, 15};
    EXPECT_TRUE(IntersectRect(&dest, &a, &inner));
    EXPECT_TRUE(RectIs(dest, 5, 5, 10, 10));
    // A null destination makes IntersectRect report FALSE even though the two rectangles overlap.
    EXPECT_FALSE(IntersectRect(nullptr, &a, &inner));

    const RECT empty = {0, 0, 0, 0}, small = {5, 5, 6, 6};
    // An empty rectangle adds nothing to a union, so the result is the other rectangle; two
    // empties give FALSE.
    EXPECT_TRUE(UnionRect(&dest, &empty, &small));
    EXPECT_TRUE(RectIs(dest, 5, 5, 6, 6));
    EXPECT_FALSE(UnionRect(&dest, &empty, &empty));
    EXPECT_TRUE(UnionRect(&dest, &a, &inner));
    EXPECT_TRUE(RectIs(dest, 0, 0, 15, 15));

    // Each b is subtracted from a = {0,0,10,10}. If b covers a full side strip, a shrinks:
    // {0,0,4,10} leaves {4,0,10,10}. A hole in the middle or a disjoint b leaves a unchanged. A b
    // that covers all of a gives FALSE and an empty result.
    struct Case
    {
        RECT b;
        BOOL result;
        RECT expected;
    } cases[] = {
        {{0, 0, 4, 10}, TRUE, {4, 0, 10, 10}},    {{6, 0, 10, 10}, TRUE, {0, 0, 6, 10}},
        {{0, 0, 10, 3}, TRUE, {0, 3, 10, 10}},    {{0, 7, 12, 12}, TRUE, {0, 0, 10, 7}},
        {{2, 2, 4, 4}, TRUE, {0, 0, 10, 10}},     {{-1, -1, 11, 11}, FALSE, {0, 0, 0, 0}},
        {{20, 20, 30, 30}, TRUE, {0, 0, 10, 10}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(SubtractRect(&dest, &a, &c.b), c.result);
        EXPECT_TRUE(RectIs(dest, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom));
    }
    EXPECT_FALSE(SubtractRect(&dest, &empty, &a));
}

TEST(Geometry, FreeFunctions)
{
    RECT r;
    EXPECT_FALSE(SetRect(nullptr, 0, 0, 1, 1));
    EXPECT_TRUE(SetRect(&r, 0, 0, 10, 10));
    // The right edge is outside and the left edge inside: x = 10 misses and x = 0 hits.
    EXPECT_FALSE(PtInRect(&r, POINT{10, 5}));
    EXPECT_TRUE(PtInRect(&r, POINT{0, 5}));
    EXPECT_FALSE(PtInRect(nullptr, POINT{0, 0}));
    EXPECT_TRUE(IsRectEmpty(nullptr));
    // Inflating by (2,-1) moves left and right out by 2, giving -2 and 12, and top and bottom in
    // by 1, giving 1 and 9. Offsetting by (2,-1) then gives (0,0,14,8).
    EXPECT_TRUE(InflateRect(&r, 2, -1));
    EXPECT_TRUE(RectIs(r, -2, 1, 12, 9));
    EXPECT_TRUE(OffsetRect(&r, 2, -1));
    EXPECT_TRUE(RectIs(r, 0, 0, 14, 8));
    RECT copy;
    EXPECT_TRUE(CopyRect(&copy, &r));
    EXPECT_TRUE(EqualRect(&copy, &r));
    EXPECT_FALSE(EqualRect(&copy, nullptr));
    EXPECT_TRUE(SetRectEmpty(&copy));
    EXPECT_TRUE(IsRectEmpty(&copy));
}

TEST(Geometry, MulDiv)
{
    // a*b/c is rounded half away from zero: 7/2 gives 4, -7/2 gives -4, 30/4 gives 8. Division by
    // zero and a result past int, such as 65536*65536, both give -1.
    struct Case
    {
        int a, b, c, expected;
    } cases[] = {{7, 1, 2, 4},   {-7, 1, 2, -4}, {5, 3, 0, -1},   {65536, 65536, 1, -1},
                 {1, 1, -2, -1}, {10, 3, 4, 8},  {-10, -3, 4, 8}, {2147483647, 1, 1, 2147483647},
                 {0, -5, 3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Geometry, Classes)
{
    // (-3+0)/2 is truncated toward zero, so the centre is -1, not -2.
    EXPECT_TRUE(CRect(-3, -3, 0, 0).CenterPoint() == CPoint(-1, -1));
    // The low 16 bits are x and the high 16 bits are y, each read as signed. So 0xFFFF0001 gives
    // (1,-1) and 0x0002FFFE gives cx -2 and cy 2.
    const CPoint packed(static_cast<DWORD>(0xFFFF0001u));
    EXPECT_EQ(packed.x, 1);
    EXPECT_EQ(packed.y, -1);
    const CSize size(static_cast<DWORD>(0x0002FFFEu));
    EXPECT_EQ(size.cx, -2);
    EXPECT_EQ(size.cy, 2);

    CRect r(CPoint(1, 2), CSize(10, 20));
    EXPECT_TRUE(r == CRect(1, 2, 11, 22));
    EXPECT_EQ(r.Width(), 10);
    EXPECT_EQ(r.Height(), 20);
    EXPECT_TRUE(r.Size() == CSize(10, 20));
    // TopLeft and BottomRight refer to the rectangle's own edges, so assigning or offsetting them
    // moves those edges: (11,22) becomes (12,23).
    r.TopLeft() = CPoint(0, 0);
    r.BottomRight().Offset(1, 1);
    EXPECT_TRUE(r == CRect(0, 0, 12, 23));
    // Moving keeps the width of 12 and the height of 23.
    r.MoveToXY(5, 5);
    EXPECT_TRUE(r == CRect(5, 5, 17, 28));
    // Each edge moves inward by its own amount: 5+1, 5+2, 17-3, 28-4.
    r.DeflateRect(1, 2, 3, 4);
    EXPECT_TRUE(r == CRect(6, 7, 14, 24));
    r.InflateRect(CSize(1, 1));
    EXPECT_TRUE(r == CRect(5, 6, 15, 25));
    const RECT edges = {1, 1, 1, 1};
    // Subtracting a RECT pointer deflates by its four fields, undoing the InflateRect above.
    r -= &edges;
    EXPECT_TRUE(r == CRect(6, 7, 14, 24));
    r += CPoint(1, 1);
    EXPECT_TRUE(r == CRect(7, 8, 15, 25));
    // Normalizing swaps reversed edges so that left <= right and top <= bottom.
    CRect swapped(10, 10, 0, 0);
    swapped.NormalizeRect();
    EXPECT_TRUE(swapped == CRect(0, 0, 10, 10));
    EXPECT_TRUE((swapped & CRect(5, 5, 20, 20)) == CRect(5, 5, 10, 10));
    EXPECT_TRUE((swapped | CRect(5, 5, 20, 20)) == CRect(0, 0, 20, 20));
    // Every coordinate is scaled by 3/2, so 10 becomes 15.
    EXPECT_TRUE(swapped.MulDiv(3, 2) == CRect(0, 0, 15, 15));
    EXPECT_TRUE(CRect(0, 0, 0, 0).IsRectNull());
    EXPECT_TRUE((CPoint(5, 5) - CPoint(2, 3)) == CSize(3, 2));
    EXPECT_TRUE((CPoint(5, 5) + CSize(1, 1)) == CPoint(6, 6));
}

} // namespace
