/*
 * Draws outlines, fills and images through a QPainter and keeps its transform, clip and render
 * hints. A context built from an image or paint device begins a painter of its own, and the
 * destructor deletes whatever painter is held, including one passed in directly. Without a painter
 * every call that needs one returns E_FAIL. Once a clip is set, ClipBox gives its logical bounding
 * box: fills and point-placed images are cut to that box grown by kClipMargin, and DrawLines
 * strokes only the runs of segments that reach a culling box around it, drawing caps only where
 * they can show.
 */
#include "drawing/VDGraphicsContext.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGeometry.h"
#include "drawing/VDImage.h"
#include "drawing/VDMatrix.h"
#include "drawing/VDPen.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintDevice>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

// Units the clip box grows by on every side before figures are cut to it.
const float kClipMargin = 3.0f;

// Example: the box (10, 20, 100, 50) grows to (7, 17, 106, 56), so a figure cut to it keeps its
// edges a few units outside the visible clip.
VDRectF Grown(const VDRectF& box)
{
    return VDRectF(box.x - kClipMargin, box.y - kClipMargin, box.width + 2 * kClipMargin,
                   box.height + 2 * kClipMargin);
}

bool IsEmptyBox(const VDRectF& box)
{
    // Written with negations so a NaN width or height counts as empty, as does zero or a negative
    // size.
    return !(box.width > 0.0f) || !(box.height > 0.0f);
}

std::vector<QPointF> ToQPoints(const VDPointF* points, int count)
{
    std::vector<QPointF> out(size_t(std::max(count, 0)));
    ToQPointFArray(points, count, out.data());
    return out;
}

// The picture an image draws from, or null when it has none.
const QImage* PictureOf(VDImage* image)
{
    // A null image and an image whose QImage is null both give null; callers then draw nothing but
    // still return S_OK.
    const QImage* picture = image ? image->GetQImage() : nullptr;
    return picture && !picture->isNull() ? picture : nullptr;
}

// Whether a point lies within 64 box sizes of the culling box: close enough to
// be drawn as given.
bool IsNear(const VDPointF& p, float left, float top, float right, float bottom)
{
    // Example: a box from (0, 0) to (100, 50) gives a reach of 6400, so x from -6400 to 6500 and y
    // from -6400 to 6450 count as near.
    const float reach = 64.0f * std::max(right - left, bottom - top);
    return p.x >= left - reach && p.x <= right + reach && p.y >= top - reach && p.y <= bottom + reach;
}

// Sides of the box a point lies beyond, one bit each: 1 left, 2 above,
// 4 right, 8 below (none for NaN).
inline unsigned SidesBeyond(const VDPointF& p, float left, float top, float right, float bottom)
{
    // Example: a point left of the box and below it gives 1 | 8 = 9. Comparisons with NaN are
    // false, so a NaN point is beyond no side and is never skipped.
    return unsigned(p.x < left) | unsigned(p.y < top) << 1 | unsigned(p.x > right) << 2 |
           unsigned(p.y > bottom) << 3;
}

// The first index j >= i whose segment (j - 1, j) does not lie wholly beyond
// one side of the box, or count. Seen zoomed in, most segments of a long
// stroke do; this loop passes over them without asking the clipper, four
// points at a time where SSE2 is there.
int SkipSegmentsBeyond(const VDPointF* points, int i, int count, float left, float top, float right,
                       float bottom)
{
    // Needs i >= 1. A segment lies wholly beyond one side when its two ends share a bit, so
    // previous holds the sides of point i - 1.
    unsigned previous = SidesBeyond(points[i - 1], left, top, right, bottom);
#if defined(__SSE2__)
    static_assert(sizeof(VDPointF) == 2 * sizeof(float), "a point is two packed floats");
    // The lanes match one load of two points, x0, y0, x1, y1, so one compare tests both points
    // against both bounds.
    const __m128 low = _mm_setr_ps(left, top, left, top);
    const __m128 high = _mm_setr_ps(right, bottom, right, bottom);
    for (; i + 4 <= count; i += 4)
    {
        // Compare masks of two points each: bits x0, y0, x1, y1.
        const __m128 a = _mm_loadu_ps(&points[i].x);
        const __m128 b = _mm_loadu_ps(&points[i + 2].x);
        // The movemask bits are bit 0 x0 < left, bit 1 y0 < top, bit 2 x1 < left, bit 3 y1 < top;
        // the cmpgt masks use the same order for right and bottom.
        const unsigned belowA = unsigned(_mm_movemask_ps(_mm_cmplt_ps(a, low)));
        const unsigned aboveA = unsigned(_mm_movemask_ps(_mm_cmpgt_ps(a, high)));
        const unsigned belowB = unsigned(_mm_movemask_ps(_mm_cmplt_ps(b, low)));
        const unsigned aboveB = unsigned(_mm_movemask_ps(_mm_cmpgt_ps(b, high)));
        // Rebuilds the SidesBeyond layout: the first point's low and high bits go to 1, 2 and 4,
        // 8; the second point's low bits shift down by two, and its high bits already sit at 4 and
        // 8. Example: x0 < left and y0 > bottom give 1 | 2 << 2 = 9.
        const unsigned s0 = (belowA & 3) | (aboveA & 3) << 2, s1 = belowA >> 2 | (aboveA & 12);
        const unsigned s2 = (belowB & 3) | (aboveB & 3) << 2, s3 = belowB >> 2 | (aboveB & 12);
        // Bitwise | keeps the test free of branches. When any of the four segments may reach the
        // box, i still points at the start of the group and previous at point i - 1, so the scalar
        // loop re-checks them one by one.
        if (((previous & s0) == 0) | ((s0 & s1) == 0) | ((s1 & s2) == 0) | ((s2 & s3) == 0))
            break; // the loop below finds which
        // Point i + 3 is the start of the first segment of the next group.
        previous = s3;
    }
#endif
    // Also handles the last fewer than four points, and all of them without SSE2.
    for (; i < count; ++i)
    {
        const unsigned sides = SidesBeyond(points[i], left, top, right, bottom);
        if ((sides & previous) == 0)
            break;
        previous = sides;
    }
    // Returns count when every remaining segment lies beyond a side.
    return i;
}

bool IsDashed(Qt::PenStyle style)
{
    // Solid, custom-dash and no-pen styles are not dashed here.
    return style == Qt::DashLine || style == Qt::DotLine || style == Qt::DashDotLine ||
           style == Qt::DashDotDotLine;
}

// Length of one dash period of the pen, in the pen's units.
float DashPeriod(const QPen& pen)
{
    const float w = float(pen.widthF());
    // Square and round caps add half the width at each end of every dash. Example: width 2 with
    // round caps gives c = 1, and DashLine gives 5 * 2 + 2 * 1 = 12; the coefficient of c is two
    // per dash in the pattern.
    const float c = pen.capStyle() == Qt::SquareCap || pen.capStyle() == Qt::RoundCap ? w / 2.0f : 0.0f;
    switch (pen.style())
    {
    case Qt::DashLine:
        return 5 * w + 2 * c;
    case Qt::DotLine:
        return 2 * w + 2 * c;
    case Qt::DashDotLine:
        return 7 * w + 4 * c;
    case Qt::DashDotDotLine:
        return 9 * w + 6 * c;
    default:
        // Zero tells DrawLines to cull the pen as solid.
        return 0.0f;
    }
}

// Smooth pixmap transformation switched on for one call and off after it.
class SmoothScope
{
public:
    explicit SmoothScope(QPainter* painter) : m_painter(painter)
    {
        m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    // Sets the hint to false, not back to what it was before.
    ~SmoothScope() { m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false); }

private:
    QPainter* m_painter;
};

} // namespace

// ---- construction ----------------------------------------------------------

VDGraphicsContext::VDGraphicsContext()
    : m_deviceFlag(false), m_smoothingMode(0), m_textRenderingHint(0), m_painter(nullptr)
{
}

// A null image becomes a null device and so a context without a painter.
VDGraphicsContext::VDGraphicsContext(VDImage* image)
    : VDGraphicsContext(image ? image->GetPaintDevice() : static_cast<QPaintDevice*>(nullptr))
{
}

VDGraphicsContext::VDGraphicsContext(QPaintDevice* device) : VDGraphicsContext()
{
    // A device without pixels cannot be painted on; the context then has no
    // painter and draws nothing.
    if (device && device->width() > 0 && device->height() > 0)
    {
        // The context owns this painter; if begin fails it is deleted and the context draws
        // nothing.
        m_painter = new QPainter;
        if (!m_painter->begin(device))
        {
            delete m_painter;
            m_painter = nullptr;
        }
    }
}

VDGraphicsContext::VDGraphicsContext(QPainter* painter) : VDGraphicsContext()
{
    // The destructor deletes this painter too, so it passes into the context's ownership.
    m_painter = painter;
}

VDGraphicsContext* VDGraphicsContext::FromImage(VDImage* image)
{
    // A null image gives no context at all, unlike FromPaintDevice, which always returns one,
    // painterless for a null device.
    return image ? new VDGraphicsContext(image) : nullptr;
}

VDGraphicsContext* VDGraphicsContext::FromPaintDevice(QPaintDevice* device)
{
    return new VDGraphicsContext(device);
}

void VDGraphicsContext::SetDeviceFlag(bool flag)
{
    m_deviceFlag = flag;
}

bool VDGraphicsContext::GetDeviceFlag() const
{
    return m_deviceFlag;
}

VDGraphicsContext::~VDGraphicsContext()
{
    // Deleting an active QPainter ends painting on its device.
    delete m_painter;
}

// ---- clip box --------------------------------------------------------------

// True when the painter has a clip; box receives the bounding rectangle of the
// clip region in logical units. The clip's bounding rectangle is mapped, not
// the clip region: under a rotation Qt builds the mapped region row by row,
// thousands of rectangles for every shape drawn into a large picture.
bool VDGraphicsContext::ClipBox(VDRectF* box) const
{
    // Dereferences m_painter unchecked: callers check it first.
    if (!m_painter->hasClipping())
        return false;
    // toAlignedRect rounds outward to whole units, so the box covers every partly clipped unit.
    const QRect r = m_painter->clipBoundingRect().toAlignedRect();
    // In 64 bits: under a tiny scale the logical clip spans the whole int range.
    *box = VDRectF(float(r.left()), float(r.top()), float(int64_t(r.right()) - r.left() + 1),
                   float(int64_t(r.bottom()) - r.top() + 1));
    return true;
}

// ---- outlines --------------------------------------------------------------

HRESULT VDGraphicsContext::DrawPolygon(const VDPen* pen, const VDPointF* points, int count)
{
    if (!pen || !points || count < 1)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    // The polygon is outlined whole, with no culling against the clip.
    const std::vector<QPointF> pts = ToQPoints(points, count);
    m_painter->setPen(pen->GetQPen());
    m_painter->setBrush(Qt::NoBrush);
    // drawPolygon closes the outline back to the first point; the brush is cleared so the inside
    // stays unfilled.
    m_painter->drawPolygon(pts.data(), count, Qt::OddEvenFill);
    return S_OK;
}

HRESULT VDGraphicsContext::OutlineEllipse(const VDPen* pen, const QRectF& rect)
{
    if (!pen)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    m_painter->setPen(pen->GetQPen());
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawEllipse(rect);
    return S_OK;
}

HRESULT VDGraphicsContext::DrawEllipse(const VDPen* pen, int x, int y, int width, int height)
{
    // The integer rectangle keeps its coordinates; the outline is not culled.
    return OutlineEllipse(pen, QRectF(QRect(x, y, width, height)));
}

HRESULT VDGraphicsContext::DrawEllipse(const VDPen* pen, float x, float y, float width, float height)
{
    return DrawEllipse(pen, VDRectF(x, y, width, height));
}

HRESULT VDGraphicsContext::DrawEllipse(const VDPen* pen, const VDRectF& rect)
{
    // Not normalized, unlike the float FillEllipse path.
    return OutlineEllipse(pen, rect.ToQRectF());
}

HRESULT VDGraphicsContext::DrawLine(const VDPen* pen, float x1, float y1, float x2, float y2)
{
    const VDPointF pts[2] = {VDPointF(x1, y1), VDPointF(x2, y2)};
    // Goes through DrawLines, so a single segment gets the same culling and caps as a polyline.
    return DrawLines(pen, pts, 2);
}

HRESULT VDGraphicsContext::DrawLine(const VDPen* pen, int x1, int y1, int x2, int y2)
{
    return DrawLine(pen, float(x1), float(y1), float(x2), float(y2));
}

HRESULT VDGraphicsContext::DrawLine(const VDPen* pen, const VDPointF& p1, const VDPointF& p2)
{
    const VDPointF pts[2] = {p1, p2};
    return DrawLines(pen, pts, 2);
}

void VDGraphicsContext::StrokePolyline(const QPointF* points, int count)
{
    // A run is empty after a rejected segment, and nothing is drawn then.
    if (count > 0)
        m_painter->drawPolyline(points, count);
}

void VDGraphicsContext::DrawCaps(const VDPen* pen, const VDPointF* points, int count, bool startVisible,
                                 bool endVisible)
{
    // Needs count >= 2. The start cap sits at points[0] facing away from points[1]; the end cap at
    // the last point, facing away from the one before it.
    if (startVisible)
        DrawAnchorCap(pen->GetStartCapCode(), m_painter, pen, points[1].ToQPointF(), points[0].ToQPointF());
    if (endVisible)
        DrawAnchorCap(pen->GetEndCapCode(), m_painter, pen, points[count - 2].ToQPointF(),
                      points[count - 1].ToQPointF());
}

HRESULT VDGraphicsContext::DrawLines(const VDPen* pen, const VDPointF* points, int count)
{
    // Order of checks: a null pen or negative count is E_INVALIDARG, fewer than two points is
    // E_FAIL even when points is null, then points and painter are checked.
    if (!pen || count < 0)
        return E_INVALIDARG;
    if (count < 2)
        return E_FAIL;
    if (!points)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;

    const QPen qpen = pen->GetQPen();
    m_painter->setPen(qpen);

    VDRectF clip;
    // No clip: the whole polyline and both caps are drawn.
    if (!ClipBox(&clip))
    {
        const std::vector<QPointF> pts = ToQPoints(points, count);
        StrokePolyline(pts.data(), count);
        DrawCaps(pen, points, count, true, true);
        return S_OK;
    }
    // An empty clip shows nothing, so even the caps are skipped.
    if (IsEmptyBox(clip))
        return S_OK;

    const float w = float(qpen.widthF());
    // The pen's reach past its centre line: half the width or the miter limit times the width,
    // whichever is larger. Example: width 4 and miter limit 2 give max(2, 8) = 8.
    const float m = std::max(w / 2.0f, float(qpen.miterLimit()) * w);
    const float period = DashPeriod(qpen);
    // A pen without a usable period (cosmetic width) is culled like a solid one.
    const bool dashed = IsDashed(qpen.style()) && period > 0.0f && std::isfinite(period);

    // The culling box: the clip box grown by the pen's reach and the margin.
    // It is not limited to positive coordinates: a translated painter shows
    // ink at negative logical positions.
    const float left = clip.x - m - kClipMargin;
    // Example: clip (0, 0, 100, 50) with reach 8 gives left -11, top -11, right 111 and bottom 61.
    const float top = clip.y - m - kClipMargin;
    const float right = clip.x + clip.width + m + kClipMargin;
    const float bottom = clip.y + clip.height + m + kClipMargin;

    // The points of the current connected piece, stroked as one polyline so its joins come out as
    // in the uncut line.
    std::vector<QPointF> run;
    // Index of the last point at which the running length passed into a new dash period.
    int restart = 0;
    float length = 0.0f;
    // Whole dash periods in the length up to the current point.
    double periods = 0.0;
    // Set when the first or last segment is drawn with its true end, so that cap needs no bounds
    // test afterwards.
    bool startVisible = false;
    bool endVisible = false;

    for (int i = 1; i < count; ++i)
    {
        // Between runs of a solid line a rejected segment changes nothing.
        if (run.empty() && !dashed)
        {
            // Dashed lines visit every segment because each one adds to the running length.
            i = SkipSegmentsBeyond(points, i, count, left, top, right, bottom);
            // No later segment reaches the box; the empty run is stroked as nothing below.
            if (i == count)
                break;
        }
        const VDPointF& p = points[i - 1];
        const VDPointF& q = points[i];
        VDPointF a, b;
        // The shared-side test rejects cheaply before ClipSegmentToRect. A rejected segment ends
        // the run: it is stroked and cleared, so the next visible segment starts a new polyline.
        if ((SidesBeyond(p, left, top, right, bottom) & SidesBeyond(q, left, top, right, bottom)) != 0 ||
            !ClipSegmentToRect(left, top, right, bottom, &p, &q, &a, &b))
        {
            StrokePolyline(run.data(), int(run.size()));
            run.clear();
        }
        else
        {
            // The clipped start equals the true first point only when the first segment begins
            // inside the culling box.
            if (i == 1 && a == points[0])
                startVisible = true;
            if (i == count - 1 && b == points[count - 1])
                endVisible = true;
            // A crossing segment is drawn whole unless an end lies absurdly far
            // away: moving its ends onto the box would shift the rasterised
            // edges, and the pixels inside the clip would no longer be the
            // ones the uncut line gives. Ends outside the culling box lie
            // farther from the clip than any cap or join reaches.
            const bool nearStart = IsNear(points[i - 1], left, top, right, bottom);
            // A near end replaces the cut one, so the segment keeps its true geometry.
            if (nearStart)
                a = points[i - 1];
            if (IsNear(points[i], left, top, right, bottom))
                b = points[i];
            if (run.empty())
            {
                // The restart points lie within one period of the segment's
                // start, so they are near whenever it is.
                if (dashed && i > restart && nearStart)
                {
                    // Starts the run back at points[restart], so the segments since the last
                    // period boundary are stroked again with it, all of them near by the comment
                    // above.
                    for (int j = restart; j < i; ++j)
                        run.push_back(points[j].ToQPointF());
                }
                else
                {
                    // A solid line, or one with no segments to repeat, starts at the segment's own
                    // start.
                    run.push_back(a.ToQPointF());
                }
            }
            else
            {
                const QPointF& last = run.back();
                // a is added only when it differs from the run's last point, so a continuing
                // polyline holds no repeated point.
                if (float(last.x()) != a.x || float(last.y()) != a.y)
                    run.push_back(a.ToQPointF());
            }
            run.push_back(b.ToQPointF());
        }
        if (dashed)
        {
            const float dx = points[i].x - points[i - 1].x;
            const float dy = points[i].y - points[i - 1].y;
            length += std::sqrt(dx * dx + dy * dy);
            // Example: period 12 and segments of length 10 then 5 give floor(10 / 12) = 0 and then
            // floor(15 / 12) = 1, so restart becomes the second segment's end point.
            const double n = std::floor(double(length) / double(period));
            if (n > periods)
                restart = i;
            periods = n;
        }
    }
    // Strokes whatever run is still open at the end.
    StrokePolyline(run.data(), int(run.size()));

    const QRectF clipRect = clip.ToQRectF();
    // A cap whose end was cut or skipped is drawn only if its bounds meet the clip itself, not the
    // culling box.
    if (!startVisible)
        startVisible =
            GetAnchorCapBounds(pen->GetStartCapCode(), pen, points[1], points[0]).intersects(clipRect);
    if (!endVisible)
        endVisible = GetAnchorCapBounds(pen->GetEndCapCode(), pen, points[count - 2], points[count - 1])
                         .intersects(clipRect);
    DrawCaps(pen, points, count, startVisible, endVisible);
    return S_OK;
}

HRESULT VDGraphicsContext::DrawRectangle(const VDPen* pen, const VDRectF& rect)
{
    if (!pen)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    // With a clip the outline becomes a five-point closed polyline through DrawLines, so it is
    // culled like any line and gets start and end caps at the first corner; without one drawRect
    // draws it whole.
    if (m_painter->hasClipping())
    {
        const VDPointF pts[5] = {
            VDPointF(rect.x, rect.y),
            VDPointF(rect.x + rect.width, rect.y),
            VDPointF(rect.x + rect.width, rect.y + rect.height),
            VDPointF(rect.x, rect.y + rect.height),
            VDPointF(rect.x, rect.y),
        };
        return DrawLines(pen, pts, 5);
    }
    m_painter->setPen(pen->GetQPen());
    m_painter->setBrush(Qt::NoBrush);
    m_painter->drawRect(rect.ToQRectF());
    return S_OK;
}

HRESULT VDGraphicsContext::DrawRectangle(const VDPen* pen, float x, float y, float width, float height)
{
    return DrawRectangle(pen, VDRectF(x, y, width, height));
}

HRESULT VDGraphicsContext::DrawRectangle(const VDPen* pen, int x, int y, int width, int height)
{
    return DrawRectangle(pen, VDRectF(float(x), float(y), float(width), float(height)));
}

HRESULT VDGraphicsContext::DrawPath(const VDPen* pen, VDGraphicsPath* path)
{
    if (!pen || !path)
        return E_INVALIDARG;
    // Closes the caller's path in place: the change stays on the path after this call.
    QPainterPath* qpath = path->GetQPainterPath();
    qpath->closeSubpath();
    const QList<QPolygonF> polygons = qpath->toSubpathPolygons();
    for (const QPolygonF& polygon : polygons)
    {
        std::vector<VDPointF> pts(size_t(polygon.size()));
        FromQPointFArray(polygon.constData(), int(polygon.size()), pts.data());
        // The result is not checked: a polygon of fewer than two points, or a context without a
        // painter, makes DrawLines fail while DrawPath still returns S_OK.
        DrawLines(pen, pts.data(), int(pts.size()));
    }
    return S_OK;
}

// ---- fills -----------------------------------------------------------------

void VDGraphicsContext::FillQPolygon(const VDBrush* brush, const QPointF* points, int count,
                                     Qt::FillRule rule)
{
    // Needs a painter and brush. The pen is left off and the brush cleared afterwards; outline
    // methods set their own pen.
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(*brush->GetQBrush());
    m_painter->drawPolygon(points, count, rule);
    m_painter->setBrush(Qt::NoBrush);
}

HRESULT VDGraphicsContext::FillEllipseIn(const VDBrush* brush, const QRectF& rect)
{
    if (!brush)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(*brush->GetQBrush());
    m_painter->drawEllipse(rect);
    m_painter->setBrush(Qt::NoBrush);
    return S_OK;
}

HRESULT VDGraphicsContext::FillEllipse(const VDBrush* brush, int x, int y, int width, int height)
{
    return FillEllipseIn(brush, QRectF(QRect(x, y, width, height)));
}

HRESULT VDGraphicsContext::FillEllipse(const VDBrush* brush, float x, float y, float width, float height)
{
    return FillEllipse(brush, VDRectF(x, y, width, height));
}

HRESULT VDGraphicsContext::FillEllipse(const VDBrush* brush, const VDRectF& rect)
{
    // Normalized, so a negative width or height is flipped; the integer overload goes through
    // QRect without this.
    return FillEllipseIn(brush, rect.ToQRectF().normalized());
}

HRESULT VDGraphicsContext::FillRectangle(const VDBrush* brush, const VDRectF& rect)
{
    if (!brush)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    // Normalized so the cut and the texture origin both use the true top-left corner.
    const QRectF requested = rect.ToQRectF().normalized();
    QRectF area = requested;
    VDRectF clip;
    if (ClipBox(&clip))
    {
        if (IsEmptyBox(clip))
            return S_OK;
        area = requested & Grown(clip).ToQRectF();
        // The negated tests also reject NaN sizes.
        if (!(area.width() > 0.0) || !(area.height() > 0.0))
            return S_OK;
    }
    QBrush fill = *brush->GetQBrush();
    if (brush->GetType() == VDBrushTypeTextureFill)
    {
        // Tiles start at the requested corner, so a reduced area keeps the pattern.
        fill.setTransform(fill.transform() * QTransform::fromTranslate(requested.x(), requested.y()));
    }
    m_painter->fillRect(area, fill);
    return S_OK;
}

HRESULT VDGraphicsContext::FillRectangle(const VDBrush* brush, float x, float y, float width, float height)
{
    return FillRectangle(brush, VDRectF(x, y, width, height));
}

HRESULT VDGraphicsContext::FillRectangle(const VDBrush* brush, int x, int y, int width, int height)
{
    return FillRectangle(brush, VDRectF(float(x), float(y), float(width), float(height)));
}

HRESULT VDGraphicsContext::FillPolygon(const VDBrush* brush, const VDPointF* points, int count, int fillMode)
{
    if (!brush || !points || count < 1)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    // Any mode other than VDFillModeWinding is filled odd-even.
    const Qt::FillRule rule = fillMode == VDFillModeWinding ? Qt::WindingFill : Qt::OddEvenFill;
    const std::vector<QPointF> pts = ToQPoints(points, count);
    VDRectF clip;
    if (!ClipBox(&clip))
    {
        FillQPolygon(brush, pts.data(), count, rule);
        return S_OK;
    }
    if (IsEmptyBox(clip))
        return S_OK;
    const VDRectF grown = Grown(clip);
    // Fewer than three points after cutting leave nothing to fill.
    const std::vector<QPointF> clipped = ClipPolygonToRect(pts.data(), count, &grown);
    if (clipped.size() > 2)
        FillQPolygon(brush, clipped.data(), int(clipped.size()), rule);
    return S_OK;
}

HRESULT VDGraphicsContext::FillPath(const VDBrush* brush, VDGraphicsPath* path)
{
    if (!brush || !path)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    QPainterPath* qpath = path->GetQPainterPath();
    // Same in-place close as DrawPath.
    qpath->closeSubpath();
    VDRectF clip;
    if (!ClipBox(&clip))
    {
        m_painter->fillPath(*qpath, *brush->GetQBrush());
        return S_OK;
    }
    if (IsEmptyBox(clip))
        return S_OK;
    const VDRectF grown = Grown(clip);
    // With a clip the path is flattened into fill polygons and each is cut and filled odd-even,
    // whatever the path's own fill rule.
    const QList<QPolygonF> polygons = qpath->toFillPolygons();
    for (const QPolygonF& polygon : polygons)
    {
        const std::vector<QPointF> clipped =
            ClipPolygonToRect(polygon.constData(), int(polygon.size()), &grown);
        if (clipped.size() > 2)
            FillQPolygon(brush, clipped.data(), int(clipped.size()), Qt::OddEvenFill);
    }
    return S_OK;
}

HRESULT VDGraphicsContext::FillPie(const VDBrush* brush, const VDRectF& rect, float startAngle,
                                   float sweepAngle)
{
    if (!brush)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(*brush->GetQBrush());
    // Qt takes angles in sixteenths of a degree, truncated: 45.5 degrees becomes 728. Pies are
    // neither culled nor normalized.
    m_painter->drawPie(rect.ToQRectF(), int(startAngle * 16.0f), int(sweepAngle * 16.0f));
    m_painter->setBrush(Qt::NoBrush);
    return S_OK;
}

// ---- images ----------------------------------------------------------------

HRESULT VDGraphicsContext::DrawImageAt(VDImage* image, const VDRectF& dest, float srcX, float srcY,
                                       float srcWidth, float srcHeight, int, VDImageAttributes*)
{
    // The int and attributes arguments are not used; the source rectangle is in picture pixels.
    if (!image)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    if (const QImage* picture = PictureOf(image))
        m_painter->drawImage(dest.ToQRectF(), *picture, QRectF(srcX, srcY, srcWidth, srcHeight));
    return S_OK;
}

HRESULT VDGraphicsContext::DrawImageSmooth(VDImage* image, VDRectF dest, int srcX, int srcY, int srcWidth,
                                           int srcHeight)
{
    // Returns E_FAIL for a null image where DrawImageAt returns E_INVALIDARG; smoothing is
    // switched off again when smooth leaves scope.
    if (!image || !m_painter)
        return E_FAIL;
    SmoothScope smooth(m_painter);
    return DrawImageAt(image, dest, float(srcX), float(srcY), float(srcWidth), float(srcHeight));
}

HRESULT VDGraphicsContext::DrawImage(VDImage* image, const VDRectF& rect)
{
    if (!image || !m_painter)
        return E_FAIL;
    SmoothScope smooth(m_painter);
    // The whole image as sized by GetWidth and GetHeight, scaled into rect with smoothing.
    return DrawImageAt(image, rect, 0.0f, 0.0f, float(image->GetWidth()), float(image->GetHeight()));
}

HRESULT VDGraphicsContext::DrawImage(VDImage* image, int x, int y, int width, int height)
{
    if (!image || !m_painter)
        return E_FAIL;
    if (const QImage* picture = PictureOf(image))
        m_painter->drawImage(QRect(x, y, width, height), *picture, picture->rect());
    return S_OK;
}

HRESULT VDGraphicsContext::DrawImage(VDImage* image, float x, float y, float width, float height)
{
    // Goes through the rectangle overload, so this one is smoothed.
    return DrawImage(image, VDRectF(x, y, width, height));
}

HRESULT VDGraphicsContext::DrawImage(VDImage* image, const VDPointF& point)
{
    if (!image)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    const QImage* picture = PictureOf(image);
    if (!picture)
        return S_OK;
    VDRectF clip;
    if (!ClipBox(&clip))
    {
        m_painter->drawImage(point.ToQPointF(), *picture);
        return S_OK;
    }
    if (IsEmptyBox(clip))
        return S_OK;
    // Only the part under the grown clip box is drawn, where it lies in the
    // whole picture.
    const QRect part =
        Grown(clip).ToQRectF().translated(-point.x, -point.y).toAlignedRect() & picture->rect();
    // Example: point (100, 50), clip (0, 0, 200, 100), grown to (-3, -3, 206, 106), shifted to
    // (-103, -53, 206, 106) and cut to a 400 by 300 picture gives (0, 0, 103, 53), drawn at (100,
    // 50).
    if (part.isEmpty())
        return S_OK;
    m_painter->drawImage(QPointF(point.x + part.x(), point.y + part.y()), *picture, part);
    return S_OK;
}

HRESULT VDGraphicsContext::DrawImage(VDImage* image, int x, int y)
{
    return DrawImage(image, VDPointF(float(x), float(y)));
}

HRESULT VDGraphicsContext::DrawImageSection(VDImage* image, int x, int y, int srcX, int srcY, int srcWidth,
                                            int srcHeight, int)
{
    if (!image || !m_painter)
        return E_FAIL;
    SmoothScope smooth(m_painter);
    if (const QImage* picture = PictureOf(image))
        m_painter->drawImage(QPointF(x, y), *picture, QRectF(srcX, srcY, srcWidth, srcHeight));
    return S_OK;
}

// ---- transforms and state --------------------------------------------------

HRESULT VDGraphicsContext::GetTransform(CVDMatrix* matrix) const
{
    if (!matrix)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    // Only the world transform, not the window or viewport mapping.
    matrix->SetQMatrix(m_painter->worldTransform());
    return S_OK;
}

HRESULT VDGraphicsContext::MultiplyTransform(const CVDMatrix* matrix)
{
    if (!matrix)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    // Combines as matrix times the current transform, so matrix acts on points first.
    m_painter->setWorldTransform(matrix->GetQMatrix(), true);
    return S_OK;
}

HRESULT VDGraphicsContext::SetTransform(const CVDMatrix* matrix)
{
    if (!matrix)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    m_painter->setWorldTransform(matrix->GetQMatrix());
    return S_OK;
}

HRESULT VDGraphicsContext::TranslateTransform(float dx, float dy)
{
    if (!m_painter)
        return E_FAIL;
    // QPainter applies the translation before the current world transform.
    m_painter->translate(dx, dy);
    return S_OK;
}

HRESULT VDGraphicsContext::ScaleTransform(float sx, float sy)
{
    if (!m_painter)
        return E_FAIL;
    m_painter->scale(sx, sy);
    return S_OK;
}

HRESULT VDGraphicsContext::ResetTransform()
{
    if (!m_painter)
        return E_FAIL;
    m_painter->setWorldTransform(QTransform());
    return S_OK;
}

HRESULT VDGraphicsContext::SetSmoothingMode(int mode)
{
    // Stored before the range check, so GetSmoothingMode returns even a rejected mode. Modes 0, 2
    // and 4 antialias, -1, 1 and 3 do not.
    m_smoothingMode = mode;
    if (mode < -1 || mode > 4)
        return E_INVALIDARG;
    if (m_painter)
        m_painter->setRenderHint(QPainter::Antialiasing, mode == 0 || mode == 2 || mode == 4);
    return S_OK;
}

int VDGraphicsContext::GetSmoothingMode() const
{
    return m_smoothingMode;
}

// The mode is ignored.
HRESULT VDGraphicsContext::SetInterpolationMode(int)
{
    return S_OK;
}

int VDGraphicsContext::GetTextRenderingHint() const
{
    return m_textRenderingHint;
}

HRESULT VDGraphicsContext::SetTextRenderingHint(int hint)
{
    // Stored before the check as well. The unsigned cast rejects negatives too: -1 becomes a huge
    // value. Hints 1 and 2 turn text antialiasing off, 0 and 3 to 5 on.
    m_textRenderingHint = hint;
    if (unsigned(hint) > 5u)
        return E_INVALIDARG;
    if (m_painter)
        m_painter->setRenderHint(QPainter::TextAntialiasing, hint != 1 && hint != 2);
    return S_OK;
}

HRESULT VDGraphicsContext::SetTextOption(int, int, const void* data)
{
    // The option itself is ignored; only a null data pointer is rejected.
    return data ? S_OK : E_INVALIDARG;
}

QPaintDevice* VDGraphicsContext::GetPaintDevice() const
{
    // Null for a context without a painter.
    return m_painter ? m_painter->device() : nullptr;
}

HRESULT VDGraphicsContext::Reserved1()
{
    return S_OK;
}

HRESULT VDGraphicsContext::GetClipBounds(VDRectF* rect)
{
    if (!rect)
        return E_INVALIDARG;
    if (!m_painter)
        return E_FAIL;
    // Side effect: with no clip, the viewport becomes the painter's clip, so later fills and lines
    // are culled against it.
    if (!m_painter->hasClipping())
    {
        // No clip yet: the viewport becomes the clip, set in device units.
        const QRect viewport = m_painter->viewport();
        const QTransform saved = m_painter->worldTransform();
        // Clearing the world transform makes setClipRect take the viewport in device units; the
        // transform is put back afterwards.
        m_painter->setWorldTransform(QTransform());
        m_painter->setClipRect(viewport, Qt::ReplaceClip);
        m_painter->setWorldTransform(saved);
    }
    // The clip exists by now, so ClipBox always fills rect.
    ClipBox(rect);
    return S_OK;
}

HRESULT VDGraphicsContext::SetClip(const VDRectF& rect)
{
    if (!m_painter)
        return E_FAIL;
    // The rectangle is in logical units under the current transform and replaces any earlier clip.
    m_painter->setClipping(true);
    m_painter->setClipRect(rect.ToQRectF(), Qt::ReplaceClip);
    return S_OK;
}

HRESULT VDGraphicsContext::SetClipRect(const VDRectF& rect)
{
    return SetClip(rect);
}

HRESULT VDGraphicsContext::ResetClip()
{
    if (!m_painter)
        return E_FAIL;
    // After this hasClipping is false, so drawing is no longer culled.
    m_painter->setClipping(false);
    return S_OK;
}

HRESULT VDGraphicsContext::Reserved2()
{
    return S_OK;
}

HRESULT VDGraphicsContext::Save()
{
    if (!m_painter)
        return E_FAIL;
    // Pushes the painter's transform, clip and render hints; m_smoothingMode and
    // m_textRenderingHint are fields of the context and are not pushed.
    m_painter->save();
    return S_OK;
}

HRESULT VDGraphicsContext::Restore(int)
{
    if (!m_painter)
        return E_FAIL;
    // The argument is ignored: each call pops only the latest Save.
    m_painter->restore();
    return S_OK;
}
