/*
 * Implements the freehand ink object. Its points are kept in native (capture) coordinates together
 * with their bounding box `m_native`, and the inherited placed rectangle (`m_x`, `m_y`, `m_width`,
 * `m_height`) maps that box onto the page through `MapToPlaced` and `MapToNative`. Capture runs
 * `BeginCreate`, then `ContinueCreate` for each move, then `EndCreate`; each step feeds points
 * through `AppendPoint`, which drops repeats and grows both rectangles, and the stroke is
 * simplified once capture ends. The drawn width is the stroke width × placement scale ×
 * `m_thickness`, and it drives margins, repaint rectangles, hit tolerance and the saved
 * `OrigWidth`/`thicknessMultiplier` attributes.
 */
#include "pages/AnnotationInkbased.h"

#include "drawing/VDGeometry.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageAttributes.h"
#include "pages/PolylineSimplifier.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{

// Tolerance handed to `PolylineSimplifier` by `SimplifyStroke`.
const float StrokeTolerance = 0.03125f;

} // namespace

// A thickness of 1 draws the stroke at its stored width; the native box stays empty until points
// arrive.
CAnnotationInkbased::CAnnotationInkbased(IAnnotationOwner* owner)
    : CAnnotationLinebased(owner), m_thickness(1.0f), m_native(0.0f, 0.0f, 0.0f, 0.0f), m_startCut(false),
      m_endCut(false), m_capturing(false)
{
}

CAnnotationInkbased::~CAnnotationInkbased() = default;

// --- Derived values ------------------------------------------------------------

float CAnnotationInkbased::GetScale() const
{
    // A native box under 0.001 on either axis counts as degenerate and gives scale 1 rather than
    // dividing by almost nothing.
    if (m_native.width < 0.001f || m_native.height < 0.001f)
        return 1.0f;
    // The smaller axis factor wins under uneven stretching: native 100×50 placed at 200×150 gives
    // min(2, 3) = 2.
    return std::min(m_width / m_native.width, m_height / m_native.height);
}

float CAnnotationInkbased::GetDrawnWidth() const
{
    // Example: stroke width 4, scale 2, thickness 1.5 gives a drawn width of 12.
    return static_cast<float>(m_strokeWidth) * GetScale() * m_thickness;
}

float CAnnotationInkbased::GetStrokeMargin() const
{
    float margin = GetDrawnWidth() * 0.5f;
    // Caps quadruple the half width, but only when there are at least two points: a drawn width of
    // 12 gives 6, or 24 with a cap.
    if ((m_startLineCap || m_endLineCap) && m_points.GetCount() >= 2)
        margin *= 4.0f;
    return margin;
}

VDPointF CAnnotationInkbased::MapToNative(const VDPointF& p) const
{
    // Inverse of `MapToPlaced`; a zero placed size collapses the point onto the native origin.
    float x = m_width != 0.0f ? m_native.x + (p.x - m_x) * m_native.width / m_width : m_native.x;
    float y = m_height != 0.0f ? m_native.y + (p.y - m_y) * m_native.height / m_height : m_native.y;
    return VDPointF(x, y);
}

VDPointF CAnnotationInkbased::GetPoint(size_t index, bool rotate, bool native)
{
    if (index >= m_points.GetCount())
        return VDPointF();
    const InkPoint& point = m_points[index];
    VDPointF p(point.x, point.y);
    // Flip comes before rotation, the same order `AddInkPointToRepaintRect` uses.
    if (!native)
        p = MapToPlaced(p);
    if (rotate)
    {
        ApplyFlip(p);
        RotatePoint(p);
    }
    return p;
}

bool CAnnotationInkbased::IsConnected(size_t index) const
{
    return index < m_points.GetCount() && m_points[index].connected != 0;
}

// --- Properties ------------------------------------------------------------------

HRESULT CAnnotationInkbased::SetProperty(const CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    // The stroke margin is derived and read-only.
    if (value->id == PropStrokeMargin)
        return E_NOTIMPL;
    if (value->id == PropThickness)
    {
        // Only a `CFloatProp` is accepted; any other class returns `E_INVALIDARG` and leaves the
        // thickness unchanged.
        auto p = dynamic_cast<const CFloatProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        m_thickness = p->value;
        return S_OK;
    }
    return CAnnotationLinebased::SetProperty(value);
}

HRESULT CAnnotationInkbased::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    switch (value->id)
    {
    case PropStrokeMargin:
    case PropThickness:
    {
        auto p = dynamic_cast<CFloatProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        // Thickness is read back including the placement scale but stored raw by `SetProperty`, so
        // a read after a set differs once the placed size differs from the native size.
        p->value = value->id == PropStrokeMargin ? GetStrokeMargin() : GetScale() * m_thickness;
        return S_OK;
    }
    case PropStartCap:
    case PropEndCap:
        // An end marked as cut reports no cap, whatever cap is stored.
        if ((value->id == PropStartCap && m_startCut) || (value->id == PropEndCap && m_endCut))
        {
            auto p = dynamic_cast<CLineCapProp*>(value);
            if (p == nullptr)
                return E_INVALIDARG;
            p->value = VDLineCapNoAnchor;
            return S_OK;
        }
        return CAnnotationLinebased::GetProperty(value);
    default:
        return CAnnotationLinebased::GetProperty(value);
    }
}

// --- Points -------------------------------------------------------------------------

void CAnnotationInkbased::ReplacePoints(const CAtlArray<VDPointF>& points)
{
    m_points.RemoveAll();
    PointBounds bounds;
    for (const VDPointF& p : points)
    {
        if (m_points.Add(InkPoint{p.x, p.y, 1}))
            bounds.AddPoint(p.x, p.y);
    }
    // The native box is kept at least 1×1 so that `GetScale` and the mappings never divide by
    // zero.
    if (m_points.IsEmpty())
        m_native = VDRectF(0.0f, 0.0f, 0.0f, 0.0f);
    else
        m_native = VDRectF(bounds.GetMinX(), bounds.GetMinY(), std::max(bounds.GetWidth(), 1.0f),
                           std::max(bounds.GetHeight(), 1.0f));
    // The placement is reset to the native box, so any earlier position and size are lost and the
    // scale returns to 1.
    m_x = m_native.x;
    m_y = m_native.y;
    m_width = m_native.width;
    m_height = m_native.height;
}

HRESULT CAnnotationInkbased::SetStrokePoints(const POINT* points, int count, uint32_t colour, float width,
                                             int transparency)
{
    // Null or empty input fails before anything is changed.
    if (points == nullptr || count < 1)
        return E_FAIL;
    CAtlArray<VDPointF> list;
    for (int i = 0; i < count; ++i)
        list.Add(VDPointF(static_cast<float>(points[i].x), static_cast<float>(points[i].y)));
    ReplacePoints(list);
    return CAnnotationLinebased::SetStrokePoints(points, count, colour, width, transparency);
}

HRESULT CAnnotationInkbased::SetPoints(const CAtlArray<VDPointF>* points)
{
    // Points go through `AppendPoint`, so consecutive duplicates are dropped; with null input the
    // points are cleared but `m_native` keeps its old value.
    m_points.RemoveAll();
    if (points)
    {
        for (const VDPointF& p : *points)
            AppendPoint(p);
    }
    return S_OK;
}

bool CAnnotationInkbased::AppendPoint(const VDPointF& p)
{
    size_t count = m_points.GetCount();
    // A repeat of the previous point is skipped and returns false, so no segment is drawn for it.
    if (count > 0 && m_points[count - 1].x == p.x && m_points[count - 1].y == p.y)
        return false;
    // The first point seeds a 1×1 box at itself; for example, (5,5) followed by (5,20) yields box
    // 5,5 with size 1×15.
    if (count == 0)
        m_native = VDRectF(p.x, p.y, 1.0f, 1.0f);
    if (!m_points.Add(InkPoint{p.x, p.y, 1}))
        return false;
    float left = std::min(m_native.x, p.x);
    float top = std::min(m_native.y, p.y);
    float right = std::max(m_native.x + m_native.width, p.x);
    float bottom = std::max(m_native.y + m_native.height, p.y);
    m_native = VDRectF(left, top, std::max(right - left, 1.0f), std::max(bottom - top, 1.0f));
    // The placed rectangle follows the native box during appending, so the scale stays 1 while a
    // stroke is drawn.
    m_x = m_native.x;
    m_y = m_native.y;
    m_width = m_native.width;
    m_height = m_native.height;
    return true;
}

void CAnnotationInkbased::AppendPointAndDraw(VDGraphicsContext* context, const VDPointF& point, float zoom)
{
    if (AppendPoint(point) && context != nullptr)
        DrawNewSegment(context, zoom);
}

// The default draws nothing; subclasses that show live ink override this.
void CAnnotationInkbased::DrawNewSegment(VDGraphicsContext*, float) {}

void CAnnotationInkbased::AddPointToRepaintRect(size_t index, RECT* rect)
{
    if (index >= m_points.GetCount())
        return;
    AddInkPointToRepaintRect(m_points[index], index + 1 == m_points.GetCount(), rect);
}

void CAnnotationInkbased::AddInkPointToRepaintRect(const InkPoint& point, bool last, RECT* rect)
{
    if (rect == nullptr)
        return;
    VDPointF p = MapToPlaced(VDPointF(point.x, point.y));
    ApplyFlip(p);
    RotatePoint(p);
    int32_t x = TruncToInt(p.x);
    int32_t y = TruncToInt(p.y);
    // Half the drawn width plus 6, times 7 for an end cap on the last point: a drawn width of 10
    // gives 11, or 77.
    int32_t d = TruncToInt(GetDrawnWidth()) / 2 + 6;
    if (m_endLineCap && last)
        d *= 7;
    RECT r = {x, y, x, y};
    InflateRect(&r, d, d);
    UnionRect(rect, rect, &r);
}

// Results are appended to `points` without clearing it first.
HRESULT CAnnotationInkbased::GetStrokePointsEx(bool rotate, CAtlArray<InkPoint>* points, bool native)
{
    if (points == nullptr)
        return E_POINTER;
    size_t count = m_points.GetCount();
    for (size_t i = 0; i < count; ++i)
    {
        VDPointF p = GetPoint(i, rotate, native);
        // The connected flag tells whether a segment runs on to the next point, so the last point
        // is always reported unconnected.
        uint8_t connected = (i + 1 == count) ? 0 : m_points[i].connected;
        points->Add(InkPoint{p.x, p.y, connected});
    }
    return S_OK;
}

HRESULT CAnnotationInkbased::SimplifyStroke()
{
    CAtlArray<PathCommand> input;
    // Connected flags are not passed to the simplifier, and every output point comes back marked
    // connected.
    for (size_t i = 0; i < m_points.GetCount(); ++i)
        input.Add(PathCommand(i == 0 ? 'M' : 'L', m_points[i].x, m_points[i].y));
    CAtlArray<PathCommand> output;
    PolylineSimplifier simplifier;
    HRESULT hr = simplifier.Simplify(input, &output, 0.0f, 0.0f, PolylineSimplifier::StrokeThreshold(),
                                     StrokeTolerance);
    // On failure the points are left untouched.
    if (FAILED(hr))
        return hr;
    m_points.RemoveAll();
    for (const PathCommand& c : output)
        m_points.Add(InkPoint{c.X(), c.Y(), 1});
    return S_OK;
}

// --- Capture ----------------------------------------------------------------------

HRESULT CAnnotationInkbased::BeginCreate(VDGraphicsContext* context, float x, float y, int, float zoom)
{
    // Only the native size is cleared; `AppendPoint` reseeds the box anyway because the point
    // count is 0.
    m_thickness = 1.0f;
    m_points.RemoveAll();
    m_native.width = 0.0f;
    m_native.height = 0.0f;
    m_capturing = true;
    // The first point is appended raw, not smoothed.
    m_smoother.Begin(x, y);
    AppendPointAndDraw(context, VDPointF(x, y), zoom);
    return S_OK;
}

HRESULT CAnnotationInkbased::ContinueCreate(VDGraphicsContext* context, float x, float y, int, float zoom,
                                            RECT* repaint)
{
    if (repaint == nullptr)
        return E_INVALIDARG;
    // Each move yields three smoothed points, appended in order; duplicates among them are
    // dropped.
    m_smoother.Smooth(x, y);
    AppendPointAndDraw(context, VDPointF(m_smoother.out1_x, m_smoother.out1_y), zoom);
    AppendPointAndDraw(context, VDPointF(m_smoother.out2_x, m_smoother.out2_y), zoom);
    AppendPointAndDraw(context, VDPointF(m_smoother.out3_x, m_smoother.out3_y), zoom);
    // The rectangle starts inverted so the first included point sets it; the last four points
    // cover the new ones plus the previous point that joins them.
    RECT r = {10000, 10000, -10000, -10000};
    size_t count = m_points.GetCount();
    for (size_t i = count > 4 ? count - 4 : 0; i < count; ++i)
        IncludeInRect(&r, GetPoint(i, false, false));
    WidenCaptureRepaint(&r);
    *repaint = r;
    return S_OK;
}

void CAnnotationInkbased::IncludeInRect(RECT* rect, const VDPointF& p)
{
    rect->left = std::min(rect->left, TruncToInt(p.x));
    rect->top = std::min(rect->top, TruncToInt(p.y));
    rect->right = std::max(rect->right, TruncToInt(p.x));
    rect->bottom = std::max(rect->bottom, TruncToInt(p.y));
}

void CAnnotationInkbased::WidenCaptureRepaint(RECT* rect) const
{
    // Uses the raw stroke width, which matches the drawn width during capture because the scale
    // and thickness are both 1 then.
    int32_t grow = m_startCap == VDLineCapNoAnchor ? m_strokeWidth + 2 : 6 * m_strokeWidth;
    InflateRect(rect, grow, grow);
}

HRESULT CAnnotationInkbased::EndCreate(VDGraphicsContext* context, float x, float y, float zoom)
{
    // The end point goes to the smoother, but the raw point is what gets appended.
    m_smoother.AddPoint(x, y);
    AppendPointAndDraw(context, VDPointF(x, y), zoom);
    // The result is ignored; if simplification fails the unsimplified points remain.
    SimplifyStroke();
    m_capturing = false;
    // A one-point stroke is a dot, so its dash style and caps are cleared.
    if (m_points.GetCount() == 1)
    {
        m_dashStyle = 0;
        m_startCap = VDLineCapNoAnchor;
        m_endCap = VDLineCapNoAnchor;
    }
    return S_OK;
}

// --- Bounds and hit tests ---------------------------------------------------------

RECT CAnnotationInkbased::GetBounds(bool withHandles, float zoom)
{
    // With no points the bounds are an empty rectangle.
    if (m_points.IsEmpty())
        return RECT{0, 0, 0, 0};
    return CAnnotationLinebased::GetBounds(withHandles, zoom);
}

void CAnnotationInkbased::InflateForStroke(VDRectF& rect, float)
{
    float m = GetStrokeMargin();
    // The selection margin is added only for two or more points.
    if (m_points.GetCount() >= 2)
        m += m_selectionMargin;
    rect.x -= m;
    rect.y -= m;
    rect.width += 2.0f * m;
    rect.height += 2.0f * m;
}

void CAnnotationInkbased::DeflateForStroke(VDRectF& rect, float)
{
    // Reverses the inflation in placed units. The placed size was the native size plus k·w·t, so
    // the half stroke is scaled by rect.width/dx. Example: k=1, w=4, t=1, native width 100,
    // rect.width 208 gives dx=104 and hx=4.
    float k = (m_startLineCap || m_endLineCap) ? 4.0f : 1.0f;
    float w = static_cast<float>(m_strokeWidth);
    float t = m_thickness;
    float dx = m_native.width + k * w * t;
    float dy = m_native.height + k * w * t;
    float hx = dx != 0.0f ? 0.5f * k * t * w * rect.width / dx : 0.0f;
    float hy = dy != 0.0f ? 0.5f * k * t * w * rect.height / dy : 0.0f;
    float m = std::min(hx, hy) + m_selectionMargin;
    // The result is anchored at `m_x`, `m_y`, not at `rect`'s origin.
    rect = VDRectF(m_x, m_y, rect.width - 2.0f * m, rect.height - 2.0f * m);
}

int CAnnotationInkbased::HitTestBody(const VDPointF& p, float zoom, int flags)
{
    size_t count = m_points.GetCount();
    if (count == 0)
        return CAnnotationLinebased::HitTestBody(p, zoom, flags);
    VDRectF r(m_x, m_y, m_width, m_height);
    InflateForStroke(r, zoom);
    // Containment is half-open: the right and bottom edges miss.
    bool inside = r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
    if (inside)
    {
        if (count == 1)
        {
            // A single point is hit inside the ellipse that fills the inflated rectangle, centred
            // on the object.
            VDPointF c = GetCentre();
            VDPointF relative(p.x - c.x, p.y - c.y);
            if (PointInEllipse(&relative, r.width, r.height))
                return HitBody;
        }
        else
        {
            // Tolerance is half the drawn width, but never below 15.
            int tolerance = std::max(TruncToInt(GetDrawnWidth()) / 2, 15);
            for (size_t i = 1; i < count; ++i)
            {
                // Gaps left by erasing draw no segment, so they cannot be hit.
                if (!m_points[i - 1].connected)
                    continue;
                VDPointF a = GetPoint(i - 1, false, false);
                VDPointF b = GetPoint(i, false, false);
                if (HitTestLineSegment(&p, &a, &b, tolerance))
                    return HitBody;
            }
        }
    }
    // Any miss falls through to the base test.
    return CAnnotationLinebased::HitTestBody(p, zoom, flags);
}

// --- Ink attributes -------------------------------------------------------------------

HRESULT CAnnotationInkbased::WriteInkAttributes(int mode, IVeltraXMLWriter* writer)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    float f = GetScale() * m_thickness;
    // An effective factor of exactly 1 writes only the stroke attributes, with no `OrigWidth`.
    if (f == 1.0f)
        return WriteStrokeAttributes(mode, writer);
    // `OrigWidth` stores the raw stroke width, and the multiplier includes the placement scale.
    HRESULT hr = WriteXmlIntAttribute(writer, "OrigWidth", m_strokeWidth);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "thicknessMultiplier", f);
    if (FAILED(hr))
        return hr;
    // The drawn width stands for the stroke width in the stroke attributes.
    const float drawn = GetDrawnWidth();
    // Rounded half up with a minimum of 1: a drawn width of 7.6 gives 8, and 0.4 gives 1.
    return WriteStrokeAttributes(mode, writer, drawn >= 1.0f ? TruncToInt(drawn + 0.5f) : 1);
}

HRESULT CAnnotationInkbased::LoadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    // The base is loaded first so that `m_strokeWidth` holds the stored width; its result is
    // ignored.
    CAnnotationLinebased::LoadFromElement(element);
    CAtlArray<VDPointF> points;
    ParsePointsAttribute(element, &points);
    float origWidth = 0.0f;
    // The saved multiplier is preferred; otherwise thickness is the stored width divided by
    // `OrigWidth` (8 / 4 = 2). An `OrigWidth` of 0 yields inf or NaN, which the check below resets
    // to 1.
    if (SUCCEEDED(GetXmlAttributeFloat(element, "OrigWidth", origWidth)))
    {
        float multiplier = 0.0f;
        if (SUCCEEDED(GetXmlAttributeFloat(element, "thicknessMultiplier", multiplier)))
            m_thickness = multiplier;
        else
            m_thickness = static_cast<float>(m_strokeWidth) / origWidth;
        m_strokeWidth = TruncToInt(origWidth);
    }
    // Zero, negative and non-numbers all mean "as wide as stored".
    if (!(m_thickness > 0.0f) || !std::isfinite(m_thickness))
        m_thickness = 1.0f;
    // The placement resets to the native box with scale 1, so the multiplier written by
    // `WriteInkAttributes` round-trips wholly into `m_thickness`.
    ReplacePoints(points);
    return S_OK;
}
