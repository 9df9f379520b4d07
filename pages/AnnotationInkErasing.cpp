// Erasing ink in place and splitting the erased stroke into pieces. The
// erasers move, insert and remove points and clear connected flags where the
// stroke is cut; GetInkData turns every run into a new object and puts the
// stroke back as it was before the gesture.
#include "pages/AnnotationInkbased.h"

#include "drawing/VDGeometry.h"
#include "drawing/VDMatrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{

// A placed size this small has no native scale to erase with.
const float MinPlacedSize = 1e-4f;

// Pads the segment's bounds by half a unit on every side, so a horizontal or vertical segment
// still has area for Touch. For example, a=(2,3) and b=(5,1) give left 2 and top 1, and the
// rectangle (1.5, 0.5, 4, 3).
VDRectF SegmentBox(const InkPoint& a, const InkPoint& b)
{
    float left = std::min(a.x, b.x);
    float top = std::min(a.y, b.y);
    return VDRectF(left - 0.5f, top - 0.5f, std::max(a.x, b.x) - left + 1.0f,
                   std::max(a.y, b.y) - top + 1.0f);
}

// The overlap must exceed FLT_EPSILON on both axes, so rectangles that only share an edge or a
// corner do not touch.
bool Touch(const VDRectF& a, const VDRectF& b)
{
    float left = std::max(a.x, b.x);
    float top = std::max(a.y, b.y);
    float right = std::min(a.x + a.width, b.x + b.width);
    float bottom = std::min(a.y + a.height, b.y + b.height);
    return right - left > FLT_EPSILON && bottom - top > FLT_EPSILON;
}

float SquaredDistanceBetween(const VDPointF& a, const VDPointF& b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

} // namespace

// One pass of an eraser over the stroke. The erasers' edits (cut before a
// point, insert a gap point or a crossing, remove the point before) all
// happen at the walk's position, so the new points are built up in order
// instead of being inserted and removed in place: a pass costs time in
// proportion to the points, however many it changes.
class InkEraseWalk
{
public:
    // m_in refers to the ink's own m_points, so that array must stay unchanged until Finish. The
    // first point is copied at once as the start of the first segment.
    explicit InkEraseWalk(CAnnotationInkbased* ink) : m_ink(ink), m_in(ink->m_points)
    {
        if (!m_in.IsEmpty())
            m_done.Add(m_in[0]);
    }
    bool More() const { return m_next < m_in.GetCount(); }
    // The segment from the last point kept to the next point.
    const InkPoint& Start() const { return m_done[m_done.GetCount() - 1]; }
    const InkPoint& End() const { return m_in[m_next]; }
    // True when the segment's end is the final point of the stroke as it was before this pass.
    bool EndIsLast() const { return m_next + 1 == m_in.GetCount(); }
    void Skip() { m_done.Add(m_in[m_next++]); }
    // The kept start is replaced by the crossing and marked connected, so the surviving piece runs
    // from the crossing to the end. The point before it is disconnected, which drops the erased
    // stretch. When no point precedes it, the stroke is marked as cut at its beginning instead.
    void CutBefore(const VDPointF& p)
    {
        m_changed = true;
        size_t k = m_done.GetCount() - 1;
        m_done[k] = InkPoint{p.x, p.y, 1};
        if (k == 0)
            m_ink->m_startCut = true;
        else
            m_done[k - 1].connected = 0;
        Skip();
    }
    // The crossing is added unconnected, so the stroke is drawn from the start up to the crossing
    // and not from the crossing to the end.
    void InsertGap(const VDPointF& p)
    {
        m_changed = true;
        m_done.Add(InkPoint{p.x, p.y, 0});
        Skip();
    }
    // p is unconnected and q is connected, so only the stretch from p to q is dropped. The piece
    // before p and the piece after q both stay.
    void InsertCrossing(const VDPointF& p, const VDPointF& q)
    {
        m_changed = true;
        m_done.Add(InkPoint{p.x, p.y, 0});
        m_done.Add(InkPoint{q.x, q.y, 1});
        Skip();
    }
    // Removes the segment's start; the walk goes on from its end.
    void RemoveStart()
    {
        // Repeated removals at the front keep only one point in m_done, so each of them marks the
        // stroke as cut at its beginning.
        m_changed = true;
        if (m_done.GetCount() == 1)
            m_ink->m_startCut = true;
        m_done.RemoveAt(m_done.GetCount() - 1);
        Skip();
    }
    void Finish()
    {
        // An untouched pass writes nothing and does not snapshot the stroke.
        if (!m_changed)
            return;
        // The snapshot is taken before m_points is overwritten. It must happen here because m_in
        // reads m_points up to this moment.
        m_ink->SavePoints();
        m_ink->m_points = m_done;
    }

private:
    CAnnotationInkbased* m_ink;
    const CAtlArray<InkPoint>& m_in;
    CAtlArray<InkPoint> m_done;
    // Index in m_in of the current segment's end. It starts at 1 because point 0 is already in
    // m_done.
    size_t m_next = 1;
    bool m_changed = false;
};

// --- Point edits ----------------------------------------------------------------

void CAnnotationInkbased::SavePoints()
{
    // Only the first edit of a gesture is snapshotted. Later passes keep the stroke as it was
    // before the gesture until GetInkData restores it and clears the copy.
    if (m_savedPoints.IsEmpty())
        m_savedPoints = m_points;
}

void CAnnotationInkbased::RemovePoint(size_t index)
{
    size_t count = m_points.GetCount();
    // An out-of-range index is ignored. Removing the first or last point sets the matching cut
    // flag. A lone point sets both.
    if (index >= count)
        return;
    if (index == 0)
        m_startCut = true;
    if (index + 1 == count)
        m_endCut = true;
    m_points.RemoveAt(index);
}

void CAnnotationInkbased::CutBefore(size_t index, const VDPointF& point)
{
    if (index >= m_points.GetCount())
        return;
    // This is the same cut that InkEraseWalk::CutBefore makes, applied in place at index.
    m_points[index] = InkPoint{point.x, point.y, 1};
    if (index == 0)
        m_startCut = true;
    else
        m_points[index - 1].connected = 0;
}

void CAnnotationInkbased::InsertGapPoint(size_t index, const VDPointF& point)
{
    // An index equal to the count appends the gap point.
    if (index <= m_points.GetCount())
        m_points.InsertAt(index, InkPoint{point.x, point.y, 0});
}

void CAnnotationInkbased::InsertCrossing(size_t index, const VDPointF& first, const VDPointF& second)
{
    // The point at index must exist. The pair is placed directly after it.
    if (index + 1 > m_points.GetCount())
        return;
    m_points.InsertAt(index + 1, InkPoint{first.x, first.y, 0});
    m_points.InsertAt(index + 2, InkPoint{second.x, second.y, 1});
}

void CAnnotationInkbased::RemoveIsolatedPoints()
{
    // Leading unconnected points go; then a point stays when it or the point
    // kept before it is connected; a lone point left over goes too.
    CAtlArray<InkPoint> kept;
    // For example, flags 0,1,0,0,1 keep the second, third and fifth points.
    for (const InkPoint& p : m_points)
    {
        if (kept.IsEmpty())
        {
            if (p.connected)
                kept.Add(p);
        }
        else if (kept[kept.GetCount() - 1].connected || p.connected)
        {
            kept.Add(p);
        }
    }
    // One point cannot draw a segment.
    if (kept.GetCount() == 1)
        kept.RemoveAll();
    if (kept.GetCount() != m_points.GetCount())
        m_points = kept;
}

VDPointF CAnnotationInkbased::PrepareEraserPoint(const VDPointF& placed)
{
    VDPointF p = placed;
    // Undoes the placement in the reverse of the order the erasers use to place a point:
    // MapToPlaced, then ApplyFlip, then RotatePoint.
    UnrotatePoint(p);
    ApplyFlip(p);
    return MapToNative(p);
}

bool CAnnotationInkbased::PrepareSweep(const VDPointF& a, const VDPointF& b, const VDPointF& c,
                                       const VDPointF& d, VDPointF q[4], VDRectF* box)
{
    q[0] = PrepareEraserPoint(a);
    q[1] = PrepareEraserPoint(b);
    q[2] = PrepareEraserPoint(c);
    q[3] = PrepareEraserPoint(d);
    float left = q[0].x, right = q[0].x, top = q[0].y, bottom = q[0].y;
    for (int k = 1; k < 4; ++k)
    {
        left = std::min(left, q[k].x);
        right = std::max(right, q[k].x);
        top = std::min(top, q[k].y);
        bottom = std::max(bottom, q[k].y);
    }
    *box = VDRectF(left, top, right - left, bottom - top);
    // The box bounds the four mapped corners. A false result lets the caller skip a sweep that
    // misses the stroke's native bounds.
    return Touch(*box, m_native);
}

RECT CAnnotationInkbased::StrokeRepaintRect()
{
    VDRectF r(m_x, m_y, m_width, m_height);
    InflateForStroke(r, 1.0f);
    RECT out = {TruncToInt(r.x), TruncToInt(r.y), TruncToInt(r.x + r.width), TruncToInt(r.y + r.height)};
    // One extra pixel on each side covers what the truncation dropped.
    InflateRect(&out, 1, 1);
    return out;
}

// --- Erasers ----------------------------------------------------------------------

HRESULT CAnnotationInkbased::EraseAtPoint(int x, int y, int size, RECT* repaint)
{
    if (repaint == nullptr)
        return E_POINTER;
    // A degenerate placed size returns before repaint is written.
    if (m_points.IsEmpty() || m_width < MinPlacedSize || m_height < MinPlacedSize)
        return S_OK;
    *repaint = RECT{x, y, x, y};
    VDPointF p = PrepareEraserPoint(VDPointF(static_cast<float>(x), static_cast<float>(y)));
    // Converts the eraser size from placed to native units by the width ratio, which is used for
    // both axes. For example, native width 1000, placed width 200 and size 5 give r = 25.
    float r = m_native.width * static_cast<float>(size) / m_width;
    VDRectF square(p.x - r, p.y - r, 2.0f * r, 2.0f * r);
    if (!Touch(square, m_native))
        return S_OK;
    if (m_points.GetCount() == 1)
    {
        const InkPoint& only = m_points[0];
        // A half-open test: the right and bottom edges of the square are outside it.
        if (square.x <= only.x && only.x < square.x + square.width && square.y <= only.y &&
            only.y < square.y + square.height)
        {
            SavePoints();
            m_points.RemoveAt(0);
            *repaint = StrokeRepaintRect();
        }
        return S_OK;
    }
    float r2 = r * r;
    InkEraseWalk walk(this);
    while (walk.More())
    {
        // An unconnected start draws no segment, so there is nothing to erase.
        if (!walk.Start().connected || !Touch(SegmentBox(walk.Start(), walk.End()), square))
        {
            walk.Skip();
            continue;
        }
        // Coordinates are taken relative to the eraser's center, so the circle sits at the origin.
        VDPointF a(walk.Start().x - p.x, walk.Start().y - p.y);
        VDPointF b(walk.End().x - p.x, walk.End().y - p.y);
        bool inA = a.x * a.x + a.y * a.y < r2;
        bool inB = b.x * b.x + b.y * b.y < r2;
        // Both ends are inside, so the whole segment goes. With drawn width 6, no start cut and
        // size 5, the rectangle around the end grows by (3+2)*1+5 = 10.
        if (inA && inB)
        {
            VDPointF placed = MapToPlaced(VDPointF(walk.End().x, walk.End().y));
            ApplyFlip(placed);
            RotatePoint(placed);
            int32_t d = (TruncToInt(GetDrawnWidth()) / 2 + 2) * (m_startCut ? 7 : 1) + size;
            RECT around = {TruncToInt(placed.x), TruncToInt(placed.y), TruncToInt(placed.x),
                           TruncToInt(placed.y)};
            InflateRect(&around, d, d);
            UnionRect(repaint, repaint, &around);
            walk.RemoveStart();
            continue;
        }
        AddInkPointToRepaintRect(walk.End(), walk.EndIsLast(), repaint);
        VDPointF crossings[2];
        int found = 0;
        // The segment is vertical, so the crossings are (x, ±sqrt(r²−x²)). A remainder under 0.01
        // is raised to a height of 0.1 so that the two points stay apart.
        if (a.x == b.x)
        {
            if (std::fabs(a.x) < r)
            {
                float rest = r2 - a.x * a.x;
                float h = rest < 0.01f ? 0.1f : std::sqrt(rest);
                crossings[0] = VDPointF(a.x, h);
                crossings[1] = VDPointF(a.x, -h);
                found = 2;
            }
        }
        else
        {
            // Substituting y = mx + c into x² + y² = r² gives (1+m²)x² + 2mcx + c² − r² = 0. For
            // example, a=(−2,0), b=(2,0) and r=1 give m=0, c=0, disc=4 and crossings (−1,0) and
            // (1,0).
            float m = (a.y - b.y) / (a.x - b.x);
            float c = a.y - m * a.x;
            float disc = 4.0f * m * m * c * c - 4.0f * (1.0f + m * m) * (c * c - r2);
            if (disc >= 0.0f)
            {
                float root = std::sqrt(disc);
                float x1 = (-2.0f * m * c - root) / (2.0f * (1.0f + m * m));
                float x2 = (-2.0f * m * c + root) / (2.0f * (1.0f + m * m));
                crossings[0] = VDPointF(x1, m * x1 + c);
                crossings[1] = VDPointF(x2, m * x2 + c);
                found = 2;
            }
        }
        VDPointF onSegment[2];
        int hits = 0;
        for (int k = 0; k < found; ++k)
        {
            // A tangent line yields two equal crossings, which count once.
            if (k == 1 && crossings[1] == crossings[0])
                break;
            if (IsWithinSegmentReach(&crossings[k], &a, &b))
                onSegment[hits++] = crossings[k];
        }
        auto native = [&p](const VDPointF& q) { return VDPointF(q.x + p.x, q.y + p.y); };
        // The combination of hits and inside ends picks the edit. One hit with the start inside
        // cuts before the end. One hit with the end inside ends the piece at the crossing. Two
        // hits mean both ends are outside. Anything else leaves the segment as it is.
        if (hits == 1 && inA)
        {
            walk.CutBefore(native(onSegment[0]));
        }
        else if (hits == 1 && inB)
        {
            walk.InsertGap(native(onSegment[0]));
        }
        else if (hits == 2)
        {
            // The crossing farther from b comes first. In the example above, (−1,0) lies 9 from b
            // in squared distance and (1,0) lies 1, so (−1,0) comes first.
            bool firstNearerA =
                SquaredDistanceBetween(onSegment[0], b) >= SquaredDistanceBetween(onSegment[1], b);
            walk.InsertCrossing(native(firstNearerA ? onSegment[0] : onSegment[1]),
                                native(firstNearerA ? onSegment[1] : onSegment[0]));
        }
        else
        {
            walk.Skip();
        }
    }
    walk.Finish();
    // Cleanup runs only when the pass changed what is drawn.
    if (!IsRectEmpty(repaint))
        RemoveIsolatedPoints();
    return S_OK;
}

HRESULT CAnnotationInkbased::EraseAlongSweep(const VDPointF& a, const VDPointF& b, const VDPointF& c,
                                             const VDPointF& d, RECT* repaint)
{
    if (repaint == nullptr)
        return E_POINTER;
    if (m_width < MinPlacedSize || m_height < MinPlacedSize)
        return S_OK;
    *repaint = RECT{TruncToInt(a.x), TruncToInt(a.y), TruncToInt(a.x), TruncToInt(a.y)};
    if (m_points.IsEmpty())
        return S_OK;
    VDPointF q[4];
    VDRectF sweep;
    if (!PrepareSweep(a, b, c, d, q, &sweep))
        return S_OK;
    if (m_points.GetCount() == 1)
    {
        VDPointF only(m_points[0].x, m_points[0].y);
        if (PointInQuad(&q[0], &q[1], &q[2], &q[3], &only, false))
        {
            SavePoints();
            m_points.RemoveAt(0);
            *repaint = StrokeRepaintRect();
        }
        return S_OK;
    }
    InkEraseWalk walk(this);
    while (walk.More())
    {
        if (!walk.Start().connected || !Touch(SegmentBox(walk.Start(), walk.End()), sweep))
        {
            walk.Skip();
            continue;
        }
        VDPointF start(walk.Start().x, walk.Start().y);
        VDPointF end(walk.End().x, walk.End().y);
        VDPointF i1, i2;
        // Each nonzero class is handled by the walk edit named in its case. Zero leaves the
        // segment untouched.
        int cls = ClipSegmentToQuad(&q[0], &q[1], &q[2], &q[3], &start, &end, &i1, &i2);
        if (cls != 0)
            AddInkPointToRepaintRect(walk.End(), walk.EndIsLast(), repaint);
        switch (cls)
        {
        case 1:
            walk.CutBefore(i1);
            break;
        case 2:
            walk.InsertGap(i1);
            break;
        case 3:
            walk.RemoveStart();
            break;
        case 4:
            walk.InsertCrossing(i1, i2);
            break;
        default:
            walk.Skip();
            break;
        }
    }
    walk.Finish();
    if (!IsRectEmpty(repaint))
        RemoveIsolatedPoints();
    return S_OK;
}

HRESULT CAnnotationInkbased::EraseInRegion(const VDRegion* region, RECT* repaint)
{
    if (repaint == nullptr || region == nullptr)
        return E_POINTER;
    if (m_width < MinPlacedSize || m_height < MinPlacedSize)
        return S_OK;
    *repaint = RECT{0, 0, 0, 0};
    if (m_points.IsEmpty())
        return S_OK;
    // Uses the same growth as the point eraser, without the eraser size.
    int32_t grow = (TruncToInt(GetDrawnWidth()) / 2 + 2) * (m_startCut ? 7 : 1);
    if (m_points.GetCount() == 1)
    {
        VDPointF p = GetPoint(0, true, false);
        if (region->IsVisible(p))
        {
            SavePoints();
            *repaint = RECT{TruncToInt(p.x), TruncToInt(p.y), TruncToInt(p.x), TruncToInt(p.y)};
            InflateRect(repaint, grow, grow);
            // The only point is both first and last, so both cut flags are set.
            RemovePoint(0);
        }
        return S_OK;
    }
    InkEraseWalk walk(this);
    while (walk.More())
    {
        // Only the segment's end is tested against the region, in placed coordinates.
        VDPointF p = MapToPlaced(VDPointF(walk.End().x, walk.End().y));
        ApplyFlip(p);
        RotatePoint(p);
        p.x += 0.5f;
        p.y += 0.5f;
        // A hit drops the segment's start and keeps the end, so a run of hits drops every point
        // before the first point outside the region.
        if (walk.Start().connected && region->IsVisible(p))
        {
            AddInkPointToRepaintRect(walk.End(), walk.EndIsLast(), repaint);
            walk.RemoveStart();
            continue;
        }
        walk.Skip();
    }
    walk.Finish();
    if (!IsRectEmpty(repaint))
        RemoveIsolatedPoints();
    return S_OK;
}

// --- Splitting --------------------------------------------------------------------

HRESULT CAnnotationInkbased::GetInkData(bool* piecesMade, CAnnotationArray* pieces)
{
    if (piecesMade)
        *piecesMade = false;
    // No snapshot means nothing was erased during this gesture. The cut flags are still reset.
    if (m_savedPoints.IsEmpty())
    {
        m_startCut = false;
        m_endCut = false;
        return E_FAIL;
    }
    if (pieces == nullptr)
        return E_POINTER;
    CAtlArray<InkPoint> points;
    GetStrokePointsEx(true, &points, false);
    size_t count = points.GetCount();
    size_t start = 0;
    // Each unconnected point closes a run that begins at start. For example, flags 1,1,0,1,0 give
    // the runs 0–2 and 3–4.
    for (size_t j = 0; j < count; ++j)
    {
        if (points[j].connected)
            continue;
        // A trailing run of one point is skipped. A one-point run earlier in the stroke still
        // becomes a piece.
        if (!(start == j && j + 1 == count))
        {
            CAtlArray<VDPointF> run;
            for (size_t k = start; k <= j; ++k)
                run.Add(VDPointF(points[k].x, points[k].y));
            // The piece is told whether it is the first one added and whether it ends at the
            // stroke's last point.
            CComPtr<IAnnotation4Base> piece = CreatePiece(run, pieces->IsEmpty(), j + 1 == count);
            // An empty piece would be dereferenced by whoever replaces the
            // stroke by its pieces.
            if (piece)
                pieces->Add(piece);
        }
        start = j + 1;
    }
    // The stroke goes back to its state before the gesture. Clearing the copy lets the next
    // gesture snapshot again.
    m_points = m_savedPoints;
    m_savedPoints.RemoveAll();
    if (piecesMade)
        *piecesMade = true;
    m_startCut = false;
    m_endCut = false;
    return S_OK;
}
