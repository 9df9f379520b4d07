/*
 * Implements a straight line kept as two end points, first (m_x1, m_y1) and second (m_x2, m_y2),
 * with the inherited rectangle rebuilt from them by UpdateRectFromEnds. Creation runs BeginCreate,
 * then ContinueCreate for each pointer move, then EndCreate, moving only the second end. When an
 * end is dragged, HitTestHandles first records which end was grabbed in m_draggingFirst, and
 * PositionHandle then moves that end. The direction property maps the rectangle's corners onto the
 * ends, so resizing keeps the diagonal the line runs along. Geometry is saved and restored as four
 * floats after the base class's own.
 */
#include "pages/CoAnnotationStraightLine.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGeometry.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageServices.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// Converts the radians from asin into degrees for the bearing.
const float Pi = 3.1415927f;

// The direction travels as a CLongProp (how groups ask for it) or as a
// CLineCapProp (how the page editor asks for it).
bool ReadDirection(const CAnnProp* value, int32_t* direction)
{
    // Returns false, leaving *direction untouched, when the property is neither type; SetProperty
    // reports that as E_INVALIDARG.
    if (auto p = dynamic_cast<const CLongProp*>(value))
        *direction = p->value;
    else if (auto q = dynamic_cast<const CLineCapProp*>(value))
        *direction = q->value;
    else
        return false;
    return true;
}

bool WriteDirection(CAnnProp* value, int32_t direction)
{
    // Stores into whichever of the two property types the caller passed; any other type gives
    // false, which GetProperty reports as E_INVALIDARG.
    if (auto p = dynamic_cast<CLongProp*>(value))
        p->value = direction;
    else if (auto q = dynamic_cast<CLineCapProp*>(value))
        q->value = direction;
    else
        return false;
    return true;
}

bool Inside(const VDRectF& r, const VDPointF& p)
{
    // Half-open test: the left and top edges count as inside, the right and bottom edges do not.
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

} // namespace

VDPointF ConstrainLineEnd(const VDPointF& fixed, float x, float y, bool snap)
{
    // The bearing is measured clockwise from straight up, in y-down coordinates. Examples: (dx 1,
    // dy -1) gives 45, (1, 1) gives 135, (-1, -1) gives -45 wrapped to 315.
    float dx = x - fixed.x;
    float dy = y - fixed.y;
    float length = std::sqrt(dx * dx + dy * dy);
    // A drag back onto the fixed end, or a non-finite length, leaves the moved end on the fixed
    // point.
    if (length == 0.0f || !std::isfinite(length))
        return fixed;
    // The value is clamped into [-1, 1] because rounding could push dx / length just outside
    // asin's domain.
    float a = std::asin(std::max(-1.0f, std::min(1.0f, dx / length))) * 180.0f / Pi;
    float bearing = dy <= 0.0f ? a : 180.0f - a;
    if (bearing < 0.0f)
        bearing += 360.0f;
    int snapped;
    if (snap)
    {
        int t = static_cast<int>(bearing);
        // Rounds the truncated bearing to the nearest multiple of 45, with a remainder of 23 or
        // more rounding up. So 67.9 gives t 67, remainder 22, result 45; 68 gives 90; 359 gives
        // 360, which is then treated as vertical.
        snapped = 45 * (t / 45 + (t % 45 > 22 ? 1 : 0));
    }
    else
    {
        // If SnapAngle returns the bearing unchanged, the raw point is used with no constraint;
        // otherwise its result is truncated to whole degrees.
        float s = SnapAngle(bearing);
        if (s == bearing)
            return VDPointF(x, y);
        snapped = static_cast<int>(s);
    }
    // Bearings 0, 180 and 360 are vertical, so the fixed x is kept with the dragged y; 90 and 270
    // are horizontal.
    if (snapped == 0 || snapped == 180 || snapped == 360)
        return VDPointF(fixed.x, y);
    if (snapped == 90 || snapped == 270)
        return VDPointF(x, fixed.y);
    // h works out to s / 2. Example: fixed (0,0), drag to (10,-6): bearing about 59 snaps to 45, s
    // = 16, h = 8, result (8,-8). For up-left and down-left drags, s and h are negative, which
    // flips the signs correctly.
    float s = dx >= 0.0f ? dx + std::fabs(dy) : dx - std::fabs(dy);
    const float root2 = std::sqrt(2.0f);
    float h = root2 * (0.5f * (s * 0.5f * root2));
    if (snapped == 135 || snapped == 315)
        return VDPointF(fixed.x + h, fixed.y + h);
    return VDPointF(fixed.x + h, fixed.y - h);
}

// The ends start at the origin, so the derived rectangle starts empty at (0,0).
CoAnnotationStraightLine::CoAnnotationStraightLine(IAnnotationOwner* owner)
    : CAnnotationLinebased(owner), m_x1(0), m_y1(0), m_x2(0), m_y2(0), m_draggingFirst(false), m_snap45(false)
{
    UpdateRectFromEnds();
}

void CoAnnotationStraightLine::UpdateRectFromEnds()
{
    // Width and height are always non-negative. The rectangle does not record which corner holds
    // which end; GetDirection supplies that.
    m_x = std::min(m_x1, m_x2);
    m_y = std::min(m_y1, m_y2);
    m_width = std::fabs(m_x1 - m_x2);
    m_height = std::fabs(m_y1 - m_y2);
}

void CoAnnotationStraightLine::SetEnds(const VDPointF& first, const VDPointF& second)
{
    m_x1 = first.x;
    m_y1 = first.y;
    m_x2 = second.x;
    m_y2 = second.y;
    UpdateRectFromEnds();
}

void CoAnnotationStraightLine::SetEndConstrained(float x, float y)
{
    // Moves only the second end, relative to the first, and honours m_snap45. It does not rebuild
    // the rectangle, so callers must call UpdateRectFromEnds afterwards.
    VDPointF p = ConstrainLineEnd(VDPointF(m_x1, m_y1), x, y, m_snap45);
    m_x2 = p.x;
    m_y2 = p.y;
}

int32_t CoAnnotationStraightLine::GetDirection() const
{
    // The order of the tests settles ties for level lines. A horizontal line drawn left to right
    // gives 1 and right to left gives 2; a vertical line drawn upwards gives 3.
    if (m_x2 >= m_x1 && m_y2 >= m_y1)
        return 1;
    if (m_x1 >= m_x2 && m_y2 >= m_y1)
        return 2;
    if (m_x2 >= m_x1 && m_y1 >= m_y2)
        return 3;
    return 4;
}

float CoAnnotationStraightLine::StrokeRoom() const
{
    // Half the stroke width, quadrupled when either custom line-end marker exists. Example: width
    // 6 gives 3, or 12 with an arrow.
    float m = 0.5f * static_cast<float>(m_strokeWidth);
    if (m_startLineCap || m_endLineCap)
        m *= 4.0f;
    return m;
}

bool CoAnnotationStraightLine::ShowsHyperlinkIndicator() const
{
    // Shown only when a hyperlink is set and the area value is not 1.
    return !m_hyperlink.IsEmpty() && m_hyperlinkArea != 1;
}

bool CoAnnotationStraightLine::ShowsSoundIndicator() const
{
    return !m_soundToken.IsEmpty() && m_soundLaunch != 1;
}

// --- Properties -------------------------------------------------------------------

HRESULT CoAnnotationStraightLine::SetProperty(const CAnnProp* value)
{
    // The direction case below rewrites the ends but never the rectangle, because the ends stay on
    // its corners.
    if (value == nullptr)
        return E_POINTER;
    switch (value->id)
    {
    case PropLineDirection:
    {
        int32_t direction = 0;
        if (!ReadDirection(value, &direction))
            return E_INVALIDARG;
        // Places the ends on opposite corners of the current rectangle. Example: for the rectangle
        // at (10,20) of size 30x40, direction 2 gives first (40,20) and second (10,60). Unknown
        // codes return E_NOTIMPL and leave the ends as they were.
        float l = m_x, t = m_y, r = m_x + m_width, b = m_y + m_height;
        switch (direction)
        {
        case 1:
            m_x1 = l, m_y1 = t, m_x2 = r, m_y2 = b;
            break;
        case 2:
            m_x1 = r, m_y1 = t, m_x2 = l, m_y2 = b;
            break;
        case 3:
            m_x1 = l, m_y1 = b, m_x2 = r, m_y2 = t;
            break;
        case 4:
            m_x1 = r, m_y1 = b, m_x2 = l, m_y2 = t;
            break;
        default:
            return E_NOTIMPL;
        }
        return S_OK;
    }
    case PropFlipHorizontal:
    case PropFlipVertical:
    {
        // A true value swaps the ends' x values (horizontal flip) or y values (vertical flip),
        // mirroring the line inside its unchanged box. A false value does nothing.
        auto p = dynamic_cast<const CBoolProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        if (p->value && value->id == PropFlipHorizontal)
            std::swap(m_x1, m_x2);
        else if (p->value)
            std::swap(m_y1, m_y2);
        return S_OK;
    }
    // The stroke margin can only be read; GetProperty computes it from StrokeRoom.
    case PropStrokeMargin:
        return E_NOTIMPL;
    default:
        return CAnnotationLinebased::SetProperty(value);
    }
}

HRESULT CoAnnotationStraightLine::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    // CCompoundAnnotation::GetChildrenStrokeExtent asks for this value to size a group's margin.
    if (value->id == PropStrokeMargin)
    {
        auto p = dynamic_cast<CFloatProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        p->value = StrokeRoom();
        return S_OK;
    }
    if (value->id == PropLineDirection)
        return WriteDirection(value, GetDirection()) ? S_OK : E_INVALIDARG;
    return CAnnotationLinebased::GetProperty(value);
}

// --- Reading and writing -------------------------------------------------------

HRESULT CoAnnotationStraightLine::LoadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    // Reads the attributes in this order. The first one that is missing or fails aborts with its
    // error code, leaving any ends already read in place and the rectangle not rebuilt.
    float* ends[4] = {&m_x1, &m_y1, &m_x2, &m_y2};
    const char* names[4] = {"x1", "y1", "x2", "y2"};
    for (int i = 0; i < 4; ++i)
    {
        float value = 0.0f;
        HRESULT hr = GetXmlAttributeFloat(element, names[i], value);
        if (FAILED(hr))
            return hr;
        *ends[i] = value;
    }
    // The rectangle is rebuilt before the base load runs. The base's result is ignored, so this
    // returns S_OK once all four ends are read.
    UpdateRectFromEnds();
    CAnnotationLinebased::LoadFromElement(element);
    return S_OK;
}

HRESULT CoAnnotationStraightLine::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // Each step below runs only if every earlier step succeeded; the first failure code is
    // returned.
    if (MustSaveAsImage(mode))
        return SaveAsImageElement(writer);
    HRESULT hr = WriteHyperlinkStart(mode, writer, pageArgument);
    if (SUCCEEDED(hr))
        hr = writer->StartElement("line");
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "x1", m_x1);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "y1", m_y1);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "x2", m_x2);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "y2", m_y2);
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("stroke-linecap", m_dashStyle != 0 ? "butt" : "round");
    if (SUCCEEDED(hr))
        hr = WriteStrokeAttributes(mode, writer);
    if (SUCCEEDED(hr))
        hr = writer->EndElement("line");
    // Marker definitions are written only after the line element has closed.
    if (SUCCEEDED(hr))
        hr = WriteMarkerDefinitions(mode, writer);
    if (SUCCEEDED(hr))
        hr = WriteHyperlinkEnd(mode, writer, pageArgument);
    return FAILED(hr) ? hr : S_OK;
}

// --- Geometry ---------------------------------------------------------------------

RECT CoAnnotationStraightLine::GetBounds(bool withHandles, float zoom)
{
    // Widening happens only for the three listed cap codes or when an indicator is shown;
    // otherwise the base result is used unchanged.
    auto bigCap = [](int32_t cap) { return cap == 0x11 || cap == 0x13 || cap == 0x14; };
    if (!bigCap(m_startCap) && !bigCap(m_endCap) && !ShowsHyperlinkIndicator() && !ShowsSoundIndicator())
        return CAnnotationLinebased::GetBounds(withHandles, zoom);
    // Adds 18 for each attached link and each sound, but never less than the stroke width.
    // Example: both attached with width 4 gives 36. The rectangle is grown only for the base call
    // and then restored, so the stored box stays tight around the ends.
    float m = (m_hyperlink.IsEmpty() ? 0.0f : 18.0f) + (m_soundToken.IsEmpty() ? 0.0f : 18.0f);
    m = std::max(m, static_cast<float>(m_strokeWidth));
    float x = m_x, y = m_y, w = m_width, h = m_height;
    m_x -= m;
    m_y -= m;
    m_width += 2.0f * m;
    m_height += 2.0f * m;
    RECT bounds = CAnnotationLinebased::GetBounds(withHandles, zoom);
    m_x = x;
    m_y = y;
    m_width = w;
    m_height = h;
    return bounds;
}

HRESULT CoAnnotationStraightLine::SetBoundsLTRB(float left, float top, float right, float bottom)
{
    // The base places the new rectangle. Reading the direction, which comes from the ends, and
    // setting it back then puts the ends on the new corners along the same diagonal. Failures of
    // this step are ignored; only the base's result is returned.
    HRESULT hr = CAnnotationLinebased::SetBoundsLTRB(left, top, right, bottom);
    CLongProp direction(PropLineDirection, 0);
    if (SUCCEEDED(GetProperty(&direction)))
        SetProperty(&direction);
    return hr;
}

bool CoAnnotationStraightLine::KeepGeometry(CAtlArray<float>* kept)
{
    // Appends the four ends after the base's values. PutBackGeometry must read them back in
    // exactly this order.
    bool whole = CAnnotationLinebased::KeepGeometry(kept);
    kept->Add(m_x1);
    kept->Add(m_y1);
    kept->Add(m_x2);
    kept->Add(m_y2);
    return whole;
}

void CoAnnotationStraightLine::PutBackGeometry(const float** next)
{
    // Reads the base's share first, then the ends. It advances *next past them so the next object
    // in the sequence reads its own values.
    CAnnotationLinebased::PutBackGeometry(next);
    const float* p = *next;
    m_x1 = p[0];
    m_y1 = p[1];
    m_x2 = p[2];
    m_y2 = p[3];
    *next = p + 4;
}

HRESULT CoAnnotationStraightLine::Offset(float dx, float dy)
{
    // Both the ends and the base rectangle move, keeping the box around the ends.
    m_x1 += dx;
    m_y1 += dy;
    m_x2 += dx;
    m_y2 += dy;
    return CAnnotationLinebased::Offset(dx, dy);
}

HRESULT CoAnnotationStraightLine::SetRotation(float degrees)
{
    // Angles of 0, the listed sentinel value and non-finite values are ignored.
    if (degrees == 0.0f || degrees == 100000000.0f || !std::isfinite(degrees))
        return S_OK;
    // The angle is held in m_rotation only while the two ends are turned about the centre taken
    // before either moves. It is then cleared, so the line keeps no rotation; SetEnds rebuilds the
    // box.
    m_rotation = degrees;
    VDPointF c = GetCentre();
    VDPointF second(m_x2, m_y2);
    VDPointF first(m_x1, m_y1);
    RotatePointAbout(second, c);
    RotatePointAbout(first, c);
    m_rotation = 0.0f;
    SetEnds(first, second);
    return S_OK;
}

void CoAnnotationStraightLine::InflateForStroke(VDRectF& rect, float)
{
    // Grows the box by the stroke room plus the selection margin on every side; DeflateForStroke
    // undoes exactly this.
    float m = StrokeRoom() + m_selectionMargin;
    rect.x -= m;
    rect.y -= m;
    rect.width += 2.0f * m;
    rect.height += 2.0f * m;
}

void CoAnnotationStraightLine::DeflateForStroke(VDRectF& rect, float)
{
    float m = StrokeRoom() + m_selectionMargin;
    rect.x += m;
    rect.y += m;
    rect.width -= 2.0f * m;
    rect.height -= 2.0f * m;
}

VDPointF CoAnnotationStraightLine::GetCornerButtonPoint(float zoom)
{
    // When an indicator is shown, the button moves 16 screen pixels right so it does not cover the
    // indicator.
    VDPointF c = GetCentre();
    if (ShowsHyperlinkIndicator() || ShowsSoundIndicator())
        c.x += 16.0f / zoom;
    return c;
}

VDRectF CoAnnotationStraightLine::GetSoundIndicatorRect(float zoom)
{
    VDPointF c = GetCentre();
    // An 18-pixel screen square centred on the line; dividing by zoom keeps its on-screen size
    // constant.
    float q = 18.0f / zoom;
    return VDRectF(c.x - q / 2.0f, c.y - q / 2.0f, q, q);
}

VDRectF CoAnnotationStraightLine::GetHyperlinkIndicatorRect(float zoom)
{
    // When the sound indicator is also shown, the link indicator sits one square to its left.
    VDRectF r = GetSoundIndicatorRect(zoom);
    if (ShowsSoundIndicator())
        r.x -= 18.0f / zoom;
    return r;
}

// --- Hit tests ---------------------------------------------------------------------

int CoAnnotationStraightLine::HitTestHandles(const VDPointF& p, float zoom, int flags)
{
    if (!(flags & HitTestFlagResize))
        return HitNothing;
    // The grab box is 14 screen pixels wide, doubled for objects large enough to show indicators.
    // The first end is tested first, so on a very short line it wins.
    float half = 7.0f / zoom;
    if (IsLargeEnoughForIndicators(zoom))
        half *= 2.0f;
    VDRectF box(p.x - half, p.y - half, 2.0f * half, 2.0f * half);
    if (Inside(box, VDPointF(m_x1, m_y1)))
    {
        // PositionHandle reads this flag to know which end moves, so this hit test must run before
        // the drag.
        m_draggingFirst = true;
        return HitResizeHandle;
    }
    if (Inside(box, VDPointF(m_x2, m_y2)))
    {
        m_draggingFirst = false;
        return HitResizeHandle;
    }
    return HitNothing;
}

int CoAnnotationStraightLine::HitTestHyperlinkIndicator(int, const VDPointF& p, float zoom, CAtlString* text)
{
    if (!ShowsHyperlinkIndicator())
        return HitNothing;
    VDRectF box = GetSoundIndicatorRect(zoom);
    // The text is filled in only on a hit; a null pointer is allowed.
    if (!m_soundToken.IsEmpty())
        box.x -= 18.0f / zoom;
    if (!Inside(box, p))
        return HitNothing;
    if (text)
        *text = m_hyperlink;
    return HitHyperlink;
}

int CoAnnotationStraightLine::HitTestSoundIndicator(int, const VDPointF& p, float zoom, CAtlString* text)
{
    if (!ShowsSoundIndicator() || !Inside(GetSoundIndicatorRect(zoom), p))
        return HitNothing;
    if (text)
        *text = GetSoundFilePath().GetString();
    return HitSound;
}

int CoAnnotationStraightLine::HitTestBody(const VDPointF& p, float, int)
{
    VDPointF a(m_x1, m_y1), b(m_x2, m_y2);
    // The tolerance is at least 15, so thin lines can still be picked.
    return HitTestLineSegment(&p, &a, &b, std::max(m_strokeWidth, 15)) ? HitBody : HitNothing;
}

HRESULT CoAnnotationStraightLine::PositionHandle(int handle, float, float x, float y, bool keepAspect,
                                                 float* distance)
{
    // The line keeps no rotation, so the rotation handle is accepted and does nothing.
    if (handle == HitRotationHandle)
        return S_OK;
    // The pointer is truncated to whole units. keepAspect selects 45-degree snapping, and the
    // opposite end stays fixed.
    float px = static_cast<float>(TruncToInt(x));
    float py = static_cast<float>(TruncToInt(y));
    if (m_draggingFirst)
    {
        VDPointF p = ConstrainLineEnd(VDPointF(m_x2, m_y2), px, py, keepAspect);
        m_x1 = p.x;
        m_y1 = p.y;
    }
    else
    {
        VDPointF p = ConstrainLineEnd(VDPointF(m_x1, m_y1), px, py, keepAspect);
        m_x2 = p.x;
        m_y2 = p.y;
    }
    UpdateRectFromEnds();
    if (distance)
        *distance = 0.0f;
    return S_OK;
}

// --- Creation ------------------------------------------------------------------------

HRESULT CoAnnotationStraightLine::BeginCreate(VDGraphicsContext*, float x, float y, int, float)
{
    // The second end starts one unit down-right, so the new line never has zero length; snapping
    // is reset.
    SetEnds(VDPointF(x, y), VDPointF(x + 1.0f, y + 1.0f));
    m_snap45 = false;
    m_creationStartTime = PageTickCount();
    return S_OK;
}

HRESULT CoAnnotationStraightLine::ContinueCreate(VDGraphicsContext*, float x, float y, int keyState, float,
                                                 RECT* repaint)
{
    if (repaint == nullptr)
        return E_INVALIDARG;
    // The repaint box covers both old ends and the new pointer, padded by six stroke widths so
    // markers and caps are included.
    const float xs[3] = {m_x1, m_x2, x};
    const float ys[3] = {m_y1, m_y2, y};
    RECT r = {TruncToInt(xs[0]), TruncToInt(ys[0]), TruncToInt(xs[0]), TruncToInt(ys[0])};
    for (int i = 1; i < 3; ++i)
    {
        r.left = std::min(r.left, TruncToInt(xs[i]));
        r.top = std::min(r.top, TruncToInt(ys[i]));
        r.right = std::max(r.right, TruncToInt(xs[i]));
        r.bottom = std::max(r.bottom, TruncToInt(ys[i]));
    }
    InflateRect(&r, 6 * m_strokeWidth, 6 * m_strokeWidth);
    *repaint = r;
    // Bit 4 of the key state turns on 45-degree snapping for this move.
    m_snap45 = (keyState & 4) != 0;
    SetEndConstrained(x, y);
    UpdateRectFromEnds();
    return S_OK;
}

HRESULT CoAnnotationStraightLine::EndCreate(VDGraphicsContext*, float x, float y, float)
{
    SetEndConstrained(x, y);
    UpdateRectFromEnds();
    VDPointF start(m_x1, m_y1);
    VDPointF end(m_x2, m_y2);
    VDPointF before = end;
    // FinishCreateRect may replace the end (the minimum is 15); the line is then rebuilt from the
    // rectangle's top-left to that end.
    HRESULT hr = FinishCreateRect(start, end, 15.0f);
    if (end != before)
        SetEnds(VDPointF(m_x, m_y), end); // a click: the default line down to the right
    return hr;
}

// --- Drawing ----------------------------------------------------------------------

VDPen* CoAnnotationStraightLine::MakePen(VDColor colour, float width) const
{
    // Returns a new pen that the caller owns; Render and RenderTracker wrap it in unique_ptr.
    // Custom markers are used when present, round caps otherwise.
    VDPen* pen = new VDPen(colour, width);
    if (m_startLineCap)
        pen->SetCustomStartCap(m_startLineCap.get());
    else
        pen->SetStartCap(VDLineCapRound);
    if (m_endLineCap)
        pen->SetCustomEndCap(m_endLineCap.get());
    else
        pen->SetEndCap(VDLineCapRound);
    return pen;
}

HRESULT CoAnnotationStraightLine::Render(VDGraphicsContext* context, float clipX, float clipY,
                                         float clipWidth, float clipHeight, int flag, float)
{
    if (context == nullptr)
        return E_POINTER;
    // A nonzero flag skips the clip test and widens the pen to at least 15.
    if (!flag && IsOutsideClip(clipX, clipY, clipWidth, clipHeight))
        return S_OK;
    float width = static_cast<float>(m_strokeWidth);
    if (flag)
        width = std::max(width, 15.0f);
    std::unique_ptr<VDPen> pen(MakePen(ColorRefToArgb(m_colour, m_opacity), width));
    pen->SetDashStyle(m_dashStyle);
    context->DrawLine(pen.get(), VDPointF(m_x1, m_y1), VDPointF(m_x2, m_y2));
    return S_OK;
}

HRESULT CoAnnotationStraightLine::RenderSelection(VDGraphicsContext* context, float zoom, int flags, bool)
{
    if (context == nullptr)
        return E_POINTER;
    // Each end gets a 14-pixel white circle with a 1-pixel black outline, placed through
    // RotatePoint.
    VDSolidBrush white(VDColor(0xFFFFFFFFu));
    VDPen black(VDColor(0xFF000000u), 1.0f / zoom);
    if (flags & HitTestFlagResize)
    {
        float d = 14.0f / zoom;
        for (VDPointF end : {VDPointF(m_x1, m_y1), VDPointF(m_x2, m_y2)})
        {
            RotatePoint(end);
            context->FillEllipse(&white, end.x - d / 2.0f, end.y - d / 2.0f, d, d);
            context->DrawEllipse(&black, end.x - d / 2.0f, end.y - d / 2.0f, d, d);
        }
    }
    if ((flags & HitTestFlagCornerButtons) && IsLargeEnoughForHandles(zoom))
        DrawCornerButton(context, zoom, GetCornerButtonPoint(zoom), false);
    return S_OK;
}

HRESULT CoAnnotationStraightLine::RenderTracker(VDGraphicsContext* context, float)
{
    if (context == nullptr)
        return E_POINTER;
    // Three passes, widest and faintest first, each one narrower and with more alpha, drawn in
    // blue to give a soft glow around the line.
    const struct
    {
        uint32_t colour;
        float extra;
    } passes[] = {{0x1E0000FFu, 7.0f}, {0x320000FFu, 3.0f}, {0x460000FFu, 1.0f}};
    for (const auto& pass : passes)
    {
        std::unique_ptr<VDPen> pen(
            MakePen(VDColor(pass.colour), static_cast<float>(m_strokeWidth) + pass.extra));
        context->DrawLine(pen.get(), VDPointF(m_x1, m_y1), VDPointF(m_x2, m_y2));
    }
    return S_OK;
}
