/*
 * Free functions on VDPointF. Pointer arguments are used without null checks, except the array
 * pointers. Polygon outline tests close the shape and run HitTestLineSegment over every edge.
 * PointInPolygon combines a signed crossing count with that outline test, and PointInQuad compares
 * four IsRightOfLine results. ClipSegmentToQuad uses PointInQuad together with IntersectSegments
 * on copies, because IntersectSegments reorders its arguments. ClipSegmentToRect is outcode
 * clipping driven by ClipOutcode, and a single clipping template serves both the QPointF and
 * VDPointF overloads through accessor functions.
 */
#include "drawing/VDGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{

// Differences smaller than this are treated as zero when deciding whether a line is vertical,
// horizontal or parallel.
const float kEpsilon = 0.0001f;

bool HitTestOutline(const VDPointF* pts, int count, const VDPointF* p)
{
    if (count < 1)
        return false;
    // The closing edge from the last point back to the first is tested first. With a single point,
    // this tests p against a zero-length segment at that point.
    if (HitTestLineSegment(p, &pts[count - 1], &pts[0], 1))
        return true;
    for (int i = 0; i + 1 < count; ++i)
    {
        if (HitTestLineSegment(p, &pts[i], &pts[i + 1], 1))
            return true;
    }
    return false;
}

float SquaredDistance(const VDPointF* a, const VDPointF* b)
{
    float dx = a->x - b->x;
    float dy = a->y - b->y;
    return dx * dx + dy * dy;
}

} // namespace

bool HitTestLineSegment(const VDPointF* p, const VDPointF* a, const VDPointF* b, int tolerance)
{
    // The tolerance is a band width, split half on each side: tolerance 1 allows 0.5. The
    // bounding-box test excludes its maximum edges.
    const float h = float(tolerance) * 0.5f;
    const float minX = std::min(a->x, b->x);
    const float maxX = std::max(a->x, b->x);
    const float minY = std::min(a->y, b->y);
    const float maxY = std::max(a->y, b->y);
    if (!(minX - h <= p->x && p->x < maxX + h && minY - h <= p->y && p->y < maxY + h))
        return false;
    // For a near-vertical or near-horizontal segment, the widened box alone decides the hit.
    if (std::fabs(a->x - b->x) < kEpsilon || std::fabs(a->y - b->y) < kEpsilon)
        return true;
    // Compares y-intercepts. p lies within h of the line when its intercept q is within h /
    // sin(angle) of c. For a = (0,0), b = (10,10) and tolerance 2: h = 1, m = 1, c = 0, d ≈ 1.414,
    // so p = (5,6) with q = 1 is a hit.
    const float m = (b->y - a->y) / (b->x - a->x);
    const float c = a->y - a->x * m;
    const float q = p->y - m * p->x;
    const float angle = float(std::atan((maxX - minX) / (maxY - minY)));
    const float d = h / std::sin(angle);
    return c - d <= q && q <= c + d;
}

bool HitTestAxisSegment(const VDPointF* a, const VDPointF* b, const VDPointF* p, float tolerance)
{
    // The endpoints hit when the squared distance is below the tolerance. Points between the ends
    // are found only when a has the smaller y (vertical) or x (horizontal); near-vertical counts
    // as vertical, and every other segment is treated as horizontal at a.y.
    if (SquaredDistance(p, a) < tolerance || SquaredDistance(p, b) < tolerance)
        return true;
    if (std::fabs(a->x - b->x) < kEpsilon)
        return std::fabs(p->x - a->x) <= tolerance && a->y <= p->y && p->y <= b->y;
    return std::fabs(p->y - a->y) <= tolerance && a->x <= p->x && p->x <= b->x;
}

bool PointInEllipse(const VDPointF* p, float width, float height)
{
    const float a = width / 2.0f;
    const float b = height / 2.0f;
    // p is relative to the ellipse centre. x²/a² + y²/b² ≤ 1 is multiplied through by a²b² to
    // avoid dividing. With width 4, height 2 and p = (1, 0.5): 1 + 1 - 4 = -2, so p is inside.
    return p->x * p->x * b * b + p->y * p->y * a * a - a * a * b * b <= 0.0f;
}

bool PointInCircle(const VDPointF* centre, const VDPointF* p, float radius)
{
    return SquaredDistance(centre, p) <= radius * radius;
}

bool IsRightOfLine(const VDPointF* a, const VDPointF* b, const VDPointF* p)
{
    // For a vertical line the side depends on the direction of travel: going towards smaller y,
    // right means x ≥ a.x.
    if (std::fabs(a->x - b->x) < kEpsilon)
    {
        if (b->y < a->y)
            return a->x <= p->x;
        return p->x <= a->x;
    }
    const float m = (b->y - a->y) / (b->x - a->x);
    // For a horizontal line going towards larger x, right means y ≥ a.y.
    if (std::fabs(m) < kEpsilon)
    {
        if (a->x < b->x)
            return a->y <= p->y;
        return p->y <= a->y;
    }
    // xi is where the horizontal line through p meets the line, and the comparison flips with the
    // direction of travel and the sign of the slope. For a = (0,0), b = (10,10): p = (1,5) gives
    // xi = 5 and is right; p = (5,2) gives xi = 2 and is not.
    const float xi = (p->y - (a->y - a->x * m)) / m;
    if (b->x <= a->x)
        return m > 0.0f ? xi <= p->x : p->x <= xi;
    return m < 0.0f ? xi <= p->x : p->x <= xi;
}

bool IsWithinSegmentReach(const VDPointF* p, const VDPointF* a, const VDPointF* b)
{
    // Both endpoints must be within the segment's length of p, so p lies inside the lens where the
    // two discs overlap.
    const float l = SquaredDistance(a, b);
    return SquaredDistance(p, a) <= l && SquaredDistance(p, b) <= l;
}

bool HitTestPolygonOutline(const CAtlArray<VDPointF>* points, const VDPointF* p)
{
    if (!points)
        return false;
    return HitTestOutline(points->GetData(), int(points->GetCount()), p);
}

bool PointInPolygon(const CAtlArray<VDPointF>* points, const VDPointF* p, bool edgeCounts)
{
    if (!points || points->GetCount() == 0)
        return false;
    const int count = int(points->GetCount());
    VDPointF prev = (*points)[count - 1];
    bool above = p->y <= prev.y;
    int winding = 0;
    for (int i = 0; i < count; ++i)
    {
        const VDPointF cur = (*points)[i];
        const bool curAbove = p->y <= cur.y;
        // Only edges that straddle the horizontal through p count. Because the two flags differ,
        // prev.y ≠ cur.y, so the division below never divides by zero.
        if (curAbove != above)
        {
            bool counts;
            if (p->x <= cur.x && p->x <= prev.x)
                counts = true;
            else if (p->x > cur.x && p->x > prev.x)
                counts = false;
            else
                counts = cur.x - (cur.y - p->y) * (prev.x - cur.x) / (prev.y - cur.y) >= p->x;
            // A crossing at or to the right of p adds -1 or +1 depending on the edge's direction;
            // any non-zero total means inside.
            if (counts)
                winding += above ? -1 : 1;
        }
        above = curAbove;
        prev = cur;
    }
    if (winding != 0)
        return true;
    // A boundary point whose total came out zero counts only when edgeCounts is set, using the
    // outline test with tolerance 1.
    return edgeCounts && HitTestPolygonOutline(points, p);
}

bool PointInQuad(const VDPointF* a, const VDPointF* b, const VDPointF* c, const VDPointF* d,
                 const VDPointF* p, bool edgeCounts)
{
    const bool r1 = IsRightOfLine(a, b, p);
    const bool r2 = IsRightOfLine(b, c, p);
    const bool r3 = IsRightOfLine(c, d, p);
    const bool r4 = IsRightOfLine(d, a, p);
    // Inside when all four side tests agree, so either corner order works. This holds for a convex
    // quad with its corners given in order.
    if (r1 == r2 && r2 == r3 && r3 == r4)
        return true;
    if (!edgeCounts)
        return false;
    const VDPointF quad[4] = {*a, *b, *c, *d};
    return HitTestOutline(quad, 4, p);
}

bool IsPolygonClockwise(const CAtlArray<VDPointF>* points)
{
    if (!points)
        return false;
    const int count = int(points->GetCount());
    // Two or fewer points are reported as clockwise.
    if (count <= 2)
        return true;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const VDPointF& cur = (*points)[i];
        const VDPointF& next = (*points)[(i + 1) % count];
        // Sums (x_i - x_next)(y_i + y_next). For (0,0), (1,0), (1,1) the terms are 0, 0 and 1, so
        // the sum is 1 and the result is clockwise.
        sum += (cur.x - next.x) * (cur.y + next.y);
    }
    return sum >= 0.0f;
}

bool IntersectLines(const VDPointF* d1, const VDPointF* p1, const VDPointF* d2, const VDPointF* p2,
                    VDPointF* out)
{
    // det is zero for parallel directions; then there is no single crossing and out is left
    // untouched.
    const float det = d1->x * d2->y - d1->y * d2->x;
    if (std::fabs(det) < kEpsilon)
        return false;
    // -d.y x + d.x y = d.x p.y - d.y p.x for each line.
    const float a1 = -d1->y, b1 = d1->x, c1 = d1->x * p1->y - d1->y * p1->x;
    const float a2 = -d2->y, b2 = d2->x, c2 = d2->x * p2->y - d2->y * p2->x;
    // Cramer's rule applied to the two line equations.
    out->x = (c1 * b2 - b1 * c2) / det;
    out->y = (a1 * c2 - c1 * a2) / det;
    return true;
}

bool IntersectSegmentLines(const VDPointF* a1, const VDPointF* a2, const VDPointF* b1, const VDPointF* b2,
                           VDPointF* out)
{
    const VDPointF d1(a2->x - a1->x, a2->y - a1->y);
    const VDPointF d2(b2->x - b1->x, b2->y - b1->y);
    // The segments are treated as infinite lines, so the point found may lie beyond either
    // segment.
    return IntersectLines(&d1, a1, &d2, b1, out);
}

bool IntersectSegments(VDPointF* a, VDPointF* b, VDPointF* c, VDPointF* d, VDPointF* out)
{
    // Each segment is sorted by x so that the overlap tests compare ranges; the caller's points
    // change.
    if (b->x < a->x)
        std::swap(*a, *b);
    if (d->x < c->x)
        std::swap(*c, *d);
    if (!(c->x <= b->x && a->x <= d->x))
        return false;
    if (std::max(c->y, d->y) < std::min(a->y, b->y) || std::max(a->y, b->y) < std::min(c->y, d->y))
        return false;
    const bool abVertical = std::fabs(a->x - b->x) < kEpsilon;
    const bool cdVertical = std::fabs(c->x - d->x) < kEpsilon;
    // Two vertical segments at different x never meet.
    if (abVertical && cdVertical && std::fabs(a->x - c->x) >= kEpsilon)
        return false;
    // Puts a vertical segment, if there is one, in a-b so that c-d has a finite slope.
    if (cdVertical)
    {
        std::swap(*a, *c);
        std::swap(*b, *d);
    }
    // When a-b is horizontal, an endpoint of c-d lying on its line is returned directly.
    if (std::fabs(a->y - b->y) < kEpsilon)
    {
        if (std::fabs(c->y - a->y) < kEpsilon)
        {
            *out = *c;
            return true;
        }
        if (std::fabs(d->y - a->y) < kEpsilon)
        {
            *out = *d;
            return true;
        }
    }
    // Reached with c-d still vertical only when both segments are vertical at the same x; that
    // overlap reports no intersection.
    if (std::fabs(c->x - d->x) < kEpsilon)
        return false;
    const float m2 = (d->y - c->y) / (d->x - c->x);
    const float k2 = c->y - c->x * m2;
    if (a->x == b->x)
    {
        out->x = a->x;
        out->y = a->x * m2 + k2;
        return std::min(a->y, b->y) <= out->y && out->y <= std::max(a->y, b->y);
    }
    const float m1 = (b->y - a->y) / (b->x - a->x);
    const float k1 = a->y - a->x * m1;
    // Parallel or collinear non-vertical segments report no intersection.
    if (std::fabs(m1 - m2) < kEpsilon)
        return false;
    const float x = (k2 - k1) / (m1 - m2);
    // x must lie within both x-ranges, which were sorted above.
    if (x < a->x || x < c->x || x > b->x || x > d->x)
        return false;
    out->x = x;
    out->y = m1 * x + k1;
    return true;
}

int ClipSegmentToQuad(const VDPointF* a, const VDPointF* b, const VDPointF* c, const VDPointF* d,
                      const VDPointF* p1, const VDPointF* p2, VDPointF* out1, VDPointF* out2)
{
    // Edge points do not count as inside here.
    const bool in1 = PointInQuad(a, b, c, d, p1, false);
    const bool in2 = PointInQuad(a, b, c, d, p2, false);
    if (in1 && in2)
        return 3;
    const VDPointF* edges[4][2] = {{a, b}, {b, c}, {c, d}, {d, a}};
    int crossings = 0;
    // The edges are a-b, b-c, c-d and d-a, and the loop stops after two hits. IntersectSegments
    // gets copies because it reorders its points; a crossing at a shared corner can be found on
    // two edges.
    for (int e = 0; e < 4 && crossings < 2; ++e)
    {
        VDPointF s1 = *p1, s2 = *p2, e1 = *edges[e][0], e2 = *edges[e][1];
        VDPointF hit;
        if (IntersectSegments(&s1, &s2, &e1, &e2, &hit))
        {
            *(crossings == 0 ? out1 : out2) = hit;
            ++crossings;
        }
    }
    if (!in1 && !in2)
    {
        if (crossings == 0)
            return 0;
        if (crossings == 2)
        {
            // Swapped so that out1 is the crossing nearer p1.
            if (SquaredDistance(out2, p1) < SquaredDistance(out1, p1))
                std::swap(*out1, *out2);
            return 4;
        }
    }
    if (crossings == 0)
        return 0;
    // If one end is inside, out1 holds the crossing. If both ends are outside with exactly one
    // crossing, the result is 2. One end inside with no crossing found gives 0.
    return in1 ? 1 : 2;
}

void DegreesToCosSin(float angle, float* cosine, float* sine)
{
    // Converts degrees to radians.
    const float radians = angle * 3.1415927f / 180.0f;
    *cosine = std::cos(radians);
    *sine = std::sin(radians);
}

void RotatePointAbout(VDPointF* p, const VDPointF* centre, float cosine, float sine)
{
    const float dx = p->x - centre->x;
    const float dy = p->y - centre->y;
    // Standard rotation: at 90 degrees (cos 0, sin 1), (1,0) turns about the origin to (0,1).
    p->x = centre->x + (dx * cosine - dy * sine);
    p->y = centre->y + (dy * cosine + dx * sine);
}

void RotatePointAbout(VDPointF* p, const VDPointF* centre, float angle)
{
    float cosine, sine;
    DegreesToCosSin(angle, &cosine, &sine);
    RotatePointAbout(p, centre, cosine, sine);
}

void RotatePointsAbout(CAtlArray<VDPointF>* points, const VDPointF* centre, float angle)
{
    if (!points)
        return;
    float cosine, sine;
    // The sine and cosine are computed once and reused for every point.
    DegreesToCosSin(angle, &cosine, &sine);
    const int count = int(points->GetCount());
    for (int i = 0; i < count; ++i)
        RotatePointAbout(&(*points)[i], centre, cosine, sine);
}

int ClipOutcode(float left, float top, float right, float bottom, float x, float y)
{
    int code = 0;
    // Larger y counts as below. Above and below exclude each other, as do left and right.
    if (y > bottom)
        code |= VDClipBelow;
    else if (y < top)
        code |= VDClipAbove;
    if (x < left)
        code |= VDClipLeft;
    else if (x > right)
        code |= VDClipRight;
    return code;
}

bool ClipSegmentToRect(float left, float top, float right, float bottom, const VDPointF* p1,
                       const VDPointF* p2, VDPointF* out1, VDPointF* out2)
{
    // The outputs start as the inputs, so a segment that is already inside comes back unchanged.
    VDPointF a = *p1, b = *p2;
    *out1 = a;
    *out2 = b;
    int codeA = ClipOutcode(left, top, right, bottom, a.x, a.y);
    int codeB = ClipOutcode(left, top, right, bottom, b.x, b.y);
    // Every move puts one end on a border line and clears at least one bit,
    // so a handful of rounds always settles it.
    for (int round = 0; round < 16; ++round)
    {
        if (codeA == 0 && codeB == 0)
            return true;
        // Both ends are outside on the same side, so the segment misses the rectangle.
        if (codeA & codeB)
            return false;
        const bool moveA = codeA != 0;
        const int code = moveA ? codeA : codeB;
        float x, y;
        // The outside end moves onto the border of its first set bit, tested as above, below,
        // right, left. The divisor is never zero, because the other end lies across that border.
        if (code & VDClipAbove)
        {
            y = top;
            x = a.x + (b.x - a.x) * (top - a.y) / (b.y - a.y);
        }
        else if (code & VDClipBelow)
        {
            y = bottom;
            x = a.x + (b.x - a.x) * (bottom - a.y) / (b.y - a.y);
        }
        else if (code & VDClipRight)
        {
            x = right;
            y = a.y + (b.y - a.y) * (right - a.x) / (b.x - a.x);
        }
        else
        {
            x = left;
            y = a.y + (b.y - a.y) * (left - a.x) / (b.x - a.x);
        }
        // For rect (0,0)-(10,10), p1 = (-5,5) and p2 = (5,5): p1 has Left, moves to (0,5), its
        // code becomes 0 and out1 = (0,5); the next round accepts.
        if (moveA)
        {
            a = VDPointF(x, y);
            codeA = ClipOutcode(left, top, right, bottom, x, y);
            if (codeA == 0)
                *out1 = a;
        }
        else
        {
            b = VDPointF(x, y);
            codeB = ClipOutcode(left, top, right, bottom, x, y);
            if (codeB == 0)
                *out2 = b;
        }
    }
    return false;
}

namespace
{

template <typename Point, typename Real>
std::vector<Point> ClipPolygon(const Point* points, int count, const VDRectF* rect,
                               Real (*getX)(const Point&), Real (*getY)(const Point&))
{
    std::vector<Point> input;
    if (!points || !rect || count < 1)
        return input;
    // Each pass clips the working copy against one half-plane, and the loop stops early once
    // nothing is left.
    input.assign(points, points + count);
    const Real x0 = rect->x, y0 = rect->y;
    // The right and bottom are x + width and y + height.
    const Real x1 = Real(rect->x) + Real(rect->width), y1 = Real(rect->y) + Real(rect->height);
    const Real edges[4][4] = {
        {x0, y0, x1, y0}, // top
        {x1, y0, x1, y1}, // right
        {x1, y1, x0, y1}, // bottom
        {x0, y1, x0, y0}, // left
    };
    std::vector<Point> output;
    for (int e = 0; e < 4 && !input.empty(); ++e)
    {
        const Real ex1 = edges[e][0], ey1 = edges[e][1], ex2 = edges[e][2], ey2 = edges[e][3];
        // Points on the border count as inside.
        auto inside = [&](const Point& p)
        {
            switch (e)
            {
            case 0:
                return getY(p) >= y0;
            case 1:
                return getX(p) <= x1;
            case 2:
                return getY(p) <= y1;
            default:
                return getX(p) >= x0;
            }
        };
        auto crossing = [&](const Point& prev, const Point& cur)
        {
            const Real px = getX(prev), py = getY(prev);
            const Real cx = getX(cur), cy = getY(cur);
            // Parametric crossing of prev→cur with the edge line. For the top edge at y = 0 from x
            // 0 to 10, prev (5,-5) and cur (5,5) give num -50 and den -100, so t = 0.5 and the
            // point is (5,0).
            const Real num = (py - ey1) * (ex2 - ex1) - (px - ex1) * (ey2 - ey1);
            const Real den = (ey2 - ey1) * (cx - px) - (ex2 - ex1) * (cy - py);
            // t stays in the points' own precision: narrowing it would move
            // the clipped edges of a double-precision polygon off their lines.
            const Real t = num / den;
            return Point(px + t * (cx - px), py + t * (cy - py));
        };
        output.clear();
        output.reserve(input.size() + 4);
        // Starts from the last point so that the closing edge is clipped as well.
        Point prev = input.back();
        bool prevInside = inside(prev);
        for (const Point& cur : input)
        {
            const bool curInside = inside(cur);
            // In→in adds cur; out→in adds the crossing and then cur; in→out adds only the
            // crossing; out→out adds nothing.
            if (curInside)
            {
                if (!prevInside)
                    output.push_back(crossing(prev, cur));
                output.push_back(cur);
            }
            else if (prevInside)
            {
                output.push_back(crossing(prev, cur));
            }
            prev = cur;
            prevInside = curInside;
        }
        // The clipped result becomes the next pass's input, and the old buffer is reused for
        // output.
        input.swap(output);
    }
    return input;
}

// These accessors let the one template read both point types.
qreal QX(const QPointF& p)
{
    return p.x();
}
qreal QY(const QPointF& p)
{
    return p.y();
}
float VX(const VDPointF& p)
{
    return p.x;
}
float VY(const VDPointF& p)
{
    return p.y;
}

} // namespace

std::vector<QPointF> ClipPolygonToRect(const QPointF* points, int count, const VDRectF* rect)
{
    return ClipPolygon<QPointF, qreal>(points, count, rect, QX, QY);
}

std::vector<VDPointF> ClipPolygonToRect(const VDPointF* points, int count, const VDRectF* rect)
{
    return ClipPolygon<VDPointF, float>(points, count, rect, VX, VY);
}

int32_t SaturatedAdd(int32_t a, int32_t b)
{
    // The sum is taken in 64 bits, so it cannot overflow before clamping: INT32_MAX + 5 gives
    // INT32_MAX.
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}
