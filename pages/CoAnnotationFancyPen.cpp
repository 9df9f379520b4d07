/*
 * Draws one stroke annotation through a list of reference-counted pen inks, and adds three small
 * helpers that read lock and boolean properties. For pen type 3 the class replaces the base
 * creation and erasing paths. In those paths, points are laid out at equal spacing of drawn width
 * plus image size, and each point's connected flag says whether it links to the next point.
 * SetProperty, LoadFromElement and the SVG writer fill or read the ink list and the point array.
 * Render and DrawNewSegment ask each ink for a pen at the current drawn width, and RegeneratePens
 * re-prepares those pens when that width differs from the recorded one. Other pen types defer to
 * CAnnotationInkbased for creation and erasing.
 */
#include "pages/CoAnnotationFancyPen.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGeometry.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDMatrix.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationProperties.h"
#include "pages/CoAnnotationPen.h"
#include "pages/PenInk.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

namespace
{

// The first number of every exported pattern or symbol id; several
// installer threads write pages at once.
std::atomic<int> g_exportInkCounter{0};

// The eraser paths return early below this placed width or height, so EraseAtPoint's ratio of
// native to placed width never divides by a near-zero width.
const float MinPlacedSize = 1e-4f;
const int MaxStampsPerMove = 100000;

// Colour, opacity, both caps and dash style can be neither set nor read on this annotation;
// SetProperty and GetProperty answer E_NOTIMPL for them before the base class sees them.
bool IsFixedForFancyPen(int id)
{
    return id == PropColor || id == PropOpacity || id == PropStartCap || id == PropEndCap ||
           id == PropDashStyle;
}

} // namespace

// A null object reads as unlocked, and so does one that leaves the flags untouched, because they
// start at 0. The test is "> 0", so a result with only the sign bit set counts as no shared bit.
bool HasLockFlag(IAnnotation4Base* object, int32_t mask)
{
    if (object == nullptr)
        return false;
    CLongProp flags(PropLocked, 0);
    object->GetProperty(&flags);
    return (flags.value & mask) > 0;
}

// Defaults to false, so a null object and an object that does not fill the property both read as
// false.
static bool ReadBool(IAnnotation4Base* object, int id)
{
    if (object == nullptr)
        return false;
    CBoolProp value(id, false);
    object->GetProperty(&value);
    return value.value;
}

bool IsGroupableAnnotation(IAnnotation4Base* object)
{
    return ReadBool(object, PropGroupable);
}

bool IsClonerAnnotation(IAnnotation4Base* object)
{
    return ReadBool(object, PropCloner);
}

// Stroke width 3 and thickness 1 are the same values Reset restores. The recorded width starts at
// 0, so the first RegeneratePens call with a nonzero drawn width prepares the pens.
CoAnnotationFancyPen::CoAnnotationFancyPen(IAnnotationOwner* owner)
    : CAnnotationInkbased(owner), m_recordedWidth(0.0f), m_penType(0), m_imageSize(0)
{
    m_strokeWidth = 3;
    m_thickness = 1.0f;
    m_classFlagA = false;
}

// Drops the single reference held on each ink, whether the ink came from AddInk or
// LoadFromElement.
CoAnnotationFancyPen::~CoAnnotationFancyPen()
{
    for (CPenInk* ink : m_inks)
        ink->Release();
    m_inks.clear();
}

// Adding the same ink twice stores it twice with two references; the destructor releases each
// entry once.
void CoAnnotationFancyPen::AddInk(CPenInk* ink)
{
    if (ink == nullptr)
        return;
    ink->AddRef();
    m_inks.push_back(ink);
}

// --- Properties -----------------------------------------------------------------

HRESULT CoAnnotationFancyPen::SetProperty(const CAnnProp* value)
{
    // Fixed properties are refused before the base is touched. After any accepted change the pens
    // are prepared again, so a change that alters the drawn width reaches the inks.
    if (value != nullptr && IsFixedForFancyPen(value->id))
        return E_NOTIMPL;
    HRESULT hr = CAnnotationInkbased::SetProperty(value);
    if (SUCCEEDED(hr))
        RegeneratePens();
    return hr;
}

HRESULT CoAnnotationFancyPen::GetProperty(CAnnProp* value)
{
    if (value != nullptr && IsFixedForFancyPen(value->id))
        return E_NOTIMPL;
    return CAnnotationInkbased::GetProperty(value);
}

// Returns without work when there are no inks or when the drawn width equals the recorded width.
// It does not update m_recordedWidth itself; LoadFromElement, AddStampPoints and DrawNewSegment
// set that value.
void CoAnnotationFancyPen::RegeneratePens()
{
    float drawn = GetDrawnWidth();
    if (drawn == m_recordedWidth || m_inks.empty())
        return;
    for (CPenInk* ink : m_inks)
        ink->PreparePen(drawn);
}

// The pens are prepared after the base has adjusted the rectangle, so they see the width that
// results from it.
void CoAnnotationFancyPen::DeflateForStroke(VDRectF& rect, float zoom)
{
    CAnnotationInkbased::DeflateForStroke(rect, zoom);
    RegeneratePens();
}

// SvgSaveMode2 always takes the image route here, in addition to every mode the base already sends
// that way.
bool CoAnnotationFancyPen::MustSaveAsImage(int mode)
{
    return mode == SvgSaveMode2 || CAnnotationInkbased::MustSaveAsImage(mode);
}

// --- Reading and writing -----------------------------------------------------------

HRESULT CoAnnotationFancyPen::LoadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    CAnnotationInkbased::LoadFromElement(element);
    int32_t value = 0;
    // The base load's result is not checked. A missing or unreadable "pentype" attribute is the
    // only failure returned, and by then the base fields are already loaded.
    HRESULT hr = GetXmlAttributeInt(element, "pentype", value);
    if (FAILED(hr))
        return hr;
    m_penType = value;
    // A missing image_size reads as 0, and then stamps are spaced by the drawn width alone.
    m_imageSize = SUCCEEDED(GetXmlAttributeInt(element, "image_size", value)) ? value : 0;
    // Records the loaded stroke width as the width the pens were made for.
    m_recordedWidth = static_cast<float>(m_strokeWidth);
    CAtlArray<TiXmlElement*> children;
    GetXmlChildElements(element, children);
    // Each child element is tried as an ink. One that fails to load is released and skipped, and
    // the load still returns S_OK.
    for (TiXmlElement* child : children)
    {
        CPenInk* ink = new CPenInk;
        if (SUCCEEDED(ink->Load(child)))
            m_inks.push_back(ink);
        else
            ink->Release();
    }
    return S_OK;
}

HRESULT CoAnnotationFancyPen::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    if (MustSaveAsImage(mode))
        return SaveAsImageElement(writer);
    // Every ink receives the drawn width as an integer through TruncToInt.
    int width = TruncToInt(GetDrawnWidth());
    if (mode == SvgSaveLinkElements)
    {
        WriteHyperlinkStart(mode, writer, pageArgument);
        CAtlArray<VDPointF> points;
        // Points are collected with GetPoint's second flag set, unlike Render, which passes false.
        for (size_t i = 0; i < m_points.GetCount(); ++i)
            points.Add(GetPoint(i, true, false));
        for (CPenInk* ink : m_inks)
            ink->SaveSvg(mode, writer, g_exportInkCounter++, &points, width);
        WriteHyperlinkEnd(mode, writer, pageArgument);
        return S_OK;
    }
    HRESULT hr = writer->StartElement("g");
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("class", "fancypen");
    if (SUCCEEDED(hr))
        hr = WriteXmlIntAttribute(writer, "pentype", m_penType);
    if (SUCCEEDED(hr) && m_imageSize != 0)
        hr = WriteXmlIntAttribute(writer, "image_size", m_imageSize);
    if (SUCCEEDED(hr))
        hr = WriteInkAttributes(mode, writer);
    // need_regen is written only when the drawn width differs from the stored integer stroke
    // width, for example stroke width 3 drawn at 4.5.
    if (SUCCEEDED(hr) && static_cast<float>(m_strokeWidth) != GetDrawnWidth())
        hr = writer->WriteAttribute("need_regen", "1");
    if (SUCCEEDED(hr))
        hr = WriteInkPointsAttribute(writer, this);
    if (FAILED(hr))
        return hr;
    // Inside the group the inks are numbered 0, 1, 2 and so on by their position, not by the
    // global counter.
    for (size_t k = 0; k < m_inks.size(); ++k)
        m_inks[k]->SaveSvg(mode, writer, static_cast<int>(k), nullptr, width);
    hr = writer->EndElement("g");
    // Any success code from EndElement becomes S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// --- Points and stamps ---------------------------------------------------------------

HRESULT CoAnnotationFancyPen::SetPoints(const CAtlArray<VDPointF>* points)
{
    // Rebuilds the array by passing each point to AppendPointAndDraw with no context and -1 as the
    // last argument, not through stamp spacing. A null array leaves the stroke empty. The final
    // point is marked unconnected so that the last run ends there.
    m_points.RemoveAll();
    if (points)
    {
        for (const VDPointF& p : *points)
            AppendPointAndDraw(nullptr, p, -1.0f);
    }
    if (!m_points.IsEmpty())
        m_points[m_points.GetCount() - 1].connected = 0;
    return S_OK;
}

// Lays stamps from the last point toward (x, y) at spacing s. For example, with drawn width 3 and
// image size 5, s is 8. From (0,0) to (20,0), d is 20, stamps land at 8 and 16, and remaining goes
// 20, 12, 4, then stops. The leftover 4 is not carried; the next call measures from (16,0).
HRESULT CoAnnotationFancyPen::AddStampPoints(float x, float y, float extra)
{
    // The negated comparison also maps NaN to a spacing of 1.
    float s = GetDrawnWidth() + static_cast<float>(m_imageSize);
    if (!(s > 1.0f))
        s = 1.0f;
    // The recorded width is image size plus the integer stroke width, not s, so it can differ from
    // GetDrawnWidth plus image size.
    m_recordedWidth = static_cast<float>(m_imageSize + m_strokeWidth);
    // The first point of a stroke is placed as given and unconnected, with no spacing check.
    if (m_points.IsEmpty())
    {
        AppendPointAndDraw(nullptr, VDPointF(x, y), extra);
        if (!m_points.IsEmpty())
            m_points[m_points.GetCount() - 1].connected = 0;
        return S_OK;
    }
    // A copy, not a reference, because appending later can move the array's storage.
    InkPoint last = m_points[m_points.GetCount() - 1];
    float dx = x - last.x;
    float dy = y - last.y;
    float squared = dx * dx + dy * dy;
    // Squared distances below about 1e-6 become 0.001. Since s is at least 1, such moves always
    // return without a stamp.
    float d = squared < 9.9999997e-07f ? 0.001f : std::sqrt(squared);
    // Moves shorter than one spacing add nothing. The reference stays at the last stamp, so slow
    // drags add up until they reach s.
    if (d < s)
        return S_OK;
    // The direction comes from the absolute cosine and sine of atan(dy/dx) with the signs put
    // back. For example, (0,0) to (-6,8) with s 5 gives d 10, c 0.6, n 0.8, a step of (-3,4), and
    // stamps at (-3,4) and (-6,8).
    float sx = dx < 0.0f ? -1.0f : 1.0f;
    float sy = dy < 0.0f ? -1.0f : 1.0f;
    float c = 0.0f, n = 1.0f;
    // A vertical move keeps c 0 and n 1, so each step runs straight along y.
    if (dx != 0.0f)
    {
        float a = std::atan(dy / dx);
        c = std::fabs(std::cos(a));
        n = std::fabs(std::sin(a));
    }
    VDPointF step(sx * s * c, sy * s * n);
    VDPointF current(last.x, last.y);
    // One move lays out at most MaxStampsPerMove stamps: a far jump (or a
    // distance so large that subtracting s no longer changes it) cannot hang
    // the editor.
    int laid = 0;
    for (float remaining = d; remaining >= s && std::isfinite(remaining) && laid < MaxStampsPerMove;
         remaining -= s, ++laid)
    {
        current = VDPointF(current.x + step.x, current.y + step.y);
        // The previous last point is linked to the new stamp and the new stamp ends the run, so
        // the stamps form one chain whose newest point closes it.
        m_points[m_points.GetCount() - 1].connected = 1;
        size_t before = m_points.GetCount();
        AppendPointAndDraw(nullptr, current, extra);
        // If appending added nothing, the loop stops instead of relinking the same last point.
        if (m_points.GetCount() == before)
            break;
        m_points[m_points.GetCount() - 1].connected = 0;
    }
    return S_OK;
}

// An unconnected point that starts the array or follows another unconnected point gets a connected
// copy inserted in front of it, which turns it into a two-point run. For example, flags [0,1,0]
// become [copy(1), p0(0), p1(1), p2(0)]. The array is replaced only when something was inserted.
void CoAnnotationFancyPen::DoubleLonePoints()
{
    CAtlArray<InkPoint> out;
    int connectedBefore = 0;
    for (const InkPoint& p : m_points)
    {
        if (p.connected)
        {
            ++connectedBefore;
        }
        else
        {
            if (connectedBefore == 0)
                out.Add(InkPoint{p.x, p.y, 1});
            connectedBefore = 0;
        }
        out.Add(p);
    }
    if (out.GetCount() != m_points.GetCount())
        m_points = out;
}

// Restores the constructor's width and thickness, empties the points and zeroes the native size.
// Inks, pen type, image size and the native origin are kept.
void CoAnnotationFancyPen::Reset()
{
    m_thickness = 1.0f;
    m_strokeWidth = 3;
    m_points.RemoveAll();
    m_native.width = 0.0f;
    m_native.height = 0.0f;
}

// Replays every stored point through AddStampPoints at the current spacing. Points closer than s
// to the last kept stamp vanish, gaps are filled stepwise, and former breaks between runs are lost
// because every new stamp links to the previous one.
void CoAnnotationFancyPen::RespaceStamps(float extra)
{
    CAtlArray<InkPoint> copy = m_points;
    m_points.RemoveAll();
    for (const InkPoint& p : copy)
        AddStampPoints(p.x, p.y, extra);
}

// --- Creation ------------------------------------------------------------------------

HRESULT CoAnnotationFancyPen::BeginCreate(VDGraphicsContext* context, float x, float y, int keyState,
                                          float zoom)
{
    // For the stamp pen this clears points, native size and thickness but keeps the stroke width,
    // then starts the smoother at the press point. The zoom goes in as AppendPointAndDraw's last
    // argument, and m_capturing stays true until EndCreate.
    if (m_penType != 3)
        return CAnnotationInkbased::BeginCreate(context, x, y, keyState, zoom);
    m_thickness = 1.0f;
    m_points.RemoveAll();
    m_native.width = 0.0f;
    m_native.height = 0.0f;
    m_capturing = true;
    m_smoother.Begin(x, y);
    AppendPointAndDraw(context, VDPointF(x, y), zoom);
    if (!m_points.IsEmpty())
        m_points[0].connected = 0;
    return S_OK;
}

HRESULT CoAnnotationFancyPen::ContinueCreate(VDGraphicsContext* context, float x, float y, int keyState,
                                             float zoom, RECT* repaint)
{
    // A null repaint is rejected only for the stamp pen.
    if (m_penType != 3)
        return CAnnotationInkbased::ContinueCreate(context, x, y, keyState, zoom, repaint);
    if (repaint == nullptr)
        return E_INVALIDARG;
    m_smoother.Smooth(x, y);
    RECT r = {0, 0, 0, 0};
    if (!m_points.IsEmpty())
    {
        VDPointF last = GetPoint(m_points.GetCount() - 1, false, false);
        // The repaint starts as a zero-size rectangle at the previous last point, so it covers the
        // join to the new stamps. With no points it starts at the origin.
        r = RECT{TruncToInt(last.x), TruncToInt(last.y), TruncToInt(last.x), TruncToInt(last.y)};
    }
    // Each move yields three smoothed points. Each one is spaced into stamps with the zoom as the
    // extra argument, and each widens the repaint before WidenCaptureRepaint enlarges it further.
    const VDPointF outs[3] = {VDPointF(m_smoother.out1_x, m_smoother.out1_y),
                              VDPointF(m_smoother.out2_x, m_smoother.out2_y),
                              VDPointF(m_smoother.out3_x, m_smoother.out3_y)};
    for (const VDPointF& p : outs)
    {
        AddStampPoints(p.x, p.y, zoom);
        IncludeInRect(&r, p);
    }
    WidenCaptureRepaint(&r);
    *repaint = r;
    return S_OK;
}

HRESULT CoAnnotationFancyPen::EndCreate(VDGraphicsContext* context, float x, float y, float zoom)
{
    if (m_penType != 3)
        return CAnnotationInkbased::EndCreate(context, x, y, zoom);
    // The release point is fed to the smoother but spaced directly; the smoother's outputs are not
    // used here.
    m_smoother.AddPoint(x, y);
    AddStampPoints(x, y, zoom);
    m_capturing = false;
    return S_OK;
}

void CoAnnotationFancyPen::DrawNewSegment(VDGraphicsContext* context, float)
{
    // Only the segment from the second-last point to the last point is drawn, and only by stroke
    // and texture inks; stamp inks wait for Render. Equal endpoints draw nothing, and a single
    // point draws a zero-length line. The drawn width is recorded as the pens' width.
    size_t count = m_points.GetCount();
    if (context == nullptr || count == 0)
        return;
    VDPointF b = GetPoint(count - 1, false, false);
    VDPointF a = count >= 2 ? GetPoint(count - 2, false, false) : b;
    if (count >= 2 && a == b)
        return;
    m_recordedWidth = GetDrawnWidth();
    for (CPenInk* ink : m_inks)
    {
        if (ink->GetStyle() != StrokeInk && ink->GetStyle() != TextureInk)
            continue;
        if (VDPen* pen = ink->GetPen(m_recordedWidth))
            context->DrawLine(pen, a, b);
    }
}

CComPtr<IAnnotation4Base> CoAnnotationFancyPen::CreatePiece(const CAtlArray<VDPointF>& points, bool, bool)
{
    // The piece shares this stroke's inks, each gaining one reference, instead of copying them.
    // Settings are copied before SetPoints so the points are appended under the same pen type and
    // widths.
    CoAnnotationFancyPen* copy = new CoAnnotationFancyPen(m_owner);
    copy->m_penType = m_penType;
    copy->m_strokeWidth = m_strokeWidth;
    copy->m_imageSize = m_imageSize;
    copy->m_recordedWidth = m_recordedWidth;
    for (CPenInk* ink : m_inks)
        copy->AddInk(ink);
    copy->SetPoints(&points);
    // Multiplying by GetScale folds this stroke's current scale into the piece's thickness.
    copy->m_thickness = GetScale() * m_thickness;
    CComPtr<IAnnotation4Base> piece;
    piece.Attach(copy);
    return piece;
}

// --- Erasing stamps ------------------------------------------------------------------

void CoAnnotationFancyPen::RemoveStamp(size_t j, RECT* repaint)
{
    // The predecessor is unlinked so its run ends there. The point joins the repaint before
    // RemoveAt, because index j refers to it only until then. Callers must not advance j after a
    // removal, since the next point moves into slot j.
    if (j > 0)
        m_points[j - 1].connected = 0;
    AddPointToRepaintRect(j, repaint);
    m_points.RemoveAt(j);
}

HRESULT CoAnnotationFancyPen::EraseAtPoint(int x, int y, int size, RECT* repaint)
{
    if (m_penType != 3)
        return CAnnotationInkbased::EraseAtPoint(x, y, size, repaint);
    if (repaint == nullptr)
        return E_POINTER;
    // With no points the repaint is emptied. A degenerate placed size returns with the repaint
    // left as the caller passed it.
    if (m_points.IsEmpty())
    {
        SetRectEmpty(repaint);
        return S_OK;
    }
    if (m_width < MinPlacedSize || m_height < MinPlacedSize)
        return S_OK;
    *repaint = RECT{x, y, x, y};
    VDPointF p = PrepareEraserPoint(VDPointF(static_cast<float>(x), static_cast<float>(y)));
    // The eraser size is converted to native units. For example, native width 200, placed width
    // 100 and size 5 give h 10, so the square is 20 wide around the point.
    float h = m_native.width * static_cast<float>(size) / m_width;
    VDRectF square(p.x - h, p.y - h, 2.0f * h, 2.0f * h);
    float ix =
        std::min(square.x + square.width, m_native.x + m_native.width) - std::max(square.x, m_native.x);
    float iy =
        std::min(square.y + square.height, m_native.y + m_native.height) - std::max(square.y, m_native.y);
    // Points are saved and the loop runs only when the square overlaps the native bounds by more
    // than FLT_EPSILON on both axes.
    if (ix <= FLT_EPSILON || iy <= FLT_EPSILON)
        return S_OK;
    SavePoints();
    for (size_t j = 0; j < m_points.GetCount();)
    {
        const InkPoint& q = m_points[j];
        // The bounds are half-open, so a stamp on the low edge is erased and one on the high edge
        // is kept.
        if (p.x - h <= q.x && q.x < p.x + h && p.y - h <= q.y && q.y < p.y + h)
            RemoveStamp(j, repaint);
        else
            ++j;
    }
    // After removals, every remaining run has at least two points when stroke inks pass it to
    // DrawLines.
    DoubleLonePoints();
    if (!IsRectEmpty(repaint))
    {
        // A repaint that grew from its zero-size start is enlarged by twice the image size plus 40
        // on each side so that whole stamps are covered.
        InflateRect(repaint, 2 * m_imageSize, 2 * m_imageSize);
        InflateRect(repaint, 40, 40);
    }
    return S_OK;
}

HRESULT CoAnnotationFancyPen::EraseInRegion(const VDRegion* region, RECT* repaint)
{
    if (m_penType != 3)
        return CAnnotationInkbased::EraseInRegion(region, repaint);
    if (repaint == nullptr || region == nullptr)
        return E_POINTER;
    // Unlike the point eraser, the repaint starts empty and points are saved even when nothing
    // ends up erased. Points are tested through GetPoint, not by their raw native coordinates.
    SetRectEmpty(repaint);
    SavePoints();
    for (size_t j = 0; j < m_points.GetCount();)
    {
        if (region->IsVisible(GetPoint(j, false, false)))
            RemoveStamp(j, repaint);
        else
            ++j;
    }
    if (!IsRectEmpty(repaint))
    {
        // Isolated points are removed only when something was erased, and no 40-unit margin is
        // added here.
        RemoveIsolatedPoints();
        InflateRect(repaint, 2 * m_imageSize, 2 * m_imageSize);
    }
    return S_OK;
}

HRESULT CoAnnotationFancyPen::EraseAlongSweep(const VDPointF& a, const VDPointF& b, const VDPointF& c,
                                              const VDPointF& d, RECT* repaint)
{
    if (m_penType != 3)
        return CAnnotationInkbased::EraseAlongSweep(a, b, c, d, repaint);
    if (repaint == nullptr)
        return E_POINTER;
    *repaint = RECT{TruncToInt(a.x), TruncToInt(a.y), TruncToInt(a.x), TruncToInt(a.y)};
    if (m_points.IsEmpty() || m_width < MinPlacedSize || m_height < MinPlacedSize)
        return S_OK;
    VDPointF q[4];
    VDRectF sweep;
    // PrepareSweep turns the four corners into the quad q. When it declines, nothing is saved or
    // erased.
    if (!PrepareSweep(a, b, c, d, q, &sweep))
        return S_OK;
    SavePoints();
    for (size_t j = 0; j < m_points.GetCount();)
    {
        VDPointF p(m_points[j].x, m_points[j].y);
        // Raw native coordinates are tested against the quad, matching what PrepareSweep prepared.
        if (PointInQuad(&q[0], &q[1], &q[2], &q[3], &p, false))
            RemoveStamp(j, repaint);
        else
            ++j;
    }
    DoubleLonePoints();
    if (!IsRectEmpty(repaint))
    {
        // The repaint grows by twice the truncated drawn width, not by the image size.
        int32_t grow = 2 * TruncToInt(GetDrawnWidth());
        InflateRect(repaint, grow, grow);
    }
    return S_OK;
}

// --- Drawing ----------------------------------------------------------------------

HRESULT CoAnnotationFancyPen::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                                     float clipHeight, int flag, float)
{
    if (context == nullptr)
        return E_POINTER;
    if (!flag && IsOutsideClip(clipX, clipY, clipWidth, clipHeight))
        return S_OK;
    // Everything is drawn under the rotation from BeginRotatedDraw, and the saved transform is
    // restored at the end.
    CVDMatrix saved;
    context->GetTransform(&saved);
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    size_t count = m_points.GetCount();
    std::vector<VDPointF> points;
    points.reserve(count);
    for (size_t i = 0; i < count; ++i)
        points.push_back(GetPoint(i, false, false));
    float w = GetDrawnWidth();
    // The placed rectangle inflated for the stroke sizes the dot or stamp of a one-point stroke.
    VDRectF adjusted(m_x, m_y, m_width, m_height);
    InflateForStroke(adjusted, 1.0f);
    for (CPenInk* ink : m_inks)
    {
        int style = ink->GetStyle();
        if (style == StrokeInk || style == TextureInk)
        {
            VDPen* pen = ink->GetPen(w);
            if (pen == nullptr)
                continue; // an ink without material draws nothing
            if (style == TextureInk && count >= 1)
            {
                // The texture tile is anchored at the first point. RestoreBrush later undoes the
                // changes made for this draw.
                VDTextureBrush* brush = dynamic_cast<VDTextureBrush*>(pen->GetBrush());
                if (brush == nullptr)
                    continue;
                brush->TranslateTransform(points[0].x, points[0].y);
                pen->SetBrush(brush);
            }
            if (count == 1)
            {
                // A one-point stroke becomes a filled circle whose diameter is the smaller side of
                // the inflated rectangle.
                float side = std::min(adjusted.width, adjusted.height);
                if (VDBrush* brush = pen->GetBrush())
                    context->FillEllipse(brush, adjusted.x, adjusted.y, side, side);
            }
            else if (count >= 2)
            {
                // Runs are split by the connected flags. For example, flags [1,0,1,1,0] give
                // points 0..1 and 2..4. The last point's own flag is never read.
                size_t a = 0;
                while (a < count)
                {
                    size_t e = a;
                    while (e + 1 < count && m_points[e].connected)
                        ++e;
                    context->DrawLines(pen, &points[a], static_cast<int>(e - a + 1));
                    a = e + 1;
                }
            }
            ink->RestoreBrush();
        }
        else if (style == StampInk && ink->GetObjectCount() > 0)
        {
            if (count == 1)
            {
                float size = std::min(adjusted.width, adjusted.height);
                // The single stamp's size is the smaller side, at least 1, and the stamp sits at
                // that square's centre from the rectangle's top-left.
                ink->SetStampSize(0, std::max(1.0f, size));
                ink->DrawStamp(0, adjusted.x + size / 2.0f, adjusted.y + size / 2.0f, 0.0f, context, false);
            }
            else if (count >= 2)
            {
                // Each stamp is sized to the drawn width plus image size, at least 1, matching the
                // spacing AddStampPoints uses.
                ink->SetStampSize(0, std::max(1.0f, w + static_cast<float>(m_imageSize)));
                for (size_t i = 0; i < count; ++i)
                {
                    const VDPointF& p = points[i];
                    float px = static_cast<float>(TruncToInt(p.x));
                    float py = static_cast<float>(TruncToInt(p.y));
                    // A stamp is skipped when a w-wide square around its truncated position misses
                    // the clip.
                    float ix = std::min(px + w / 2.0f, clipX + clipWidth) - std::max(px - w / 2.0f, clipX);
                    float iy = std::min(py + w / 2.0f, clipY + clipHeight) - std::max(py - w / 2.0f, clipY);
                    if (ix <= FLT_EPSILON || iy <= FLT_EPSILON)
                        continue;
                    // Consecutive equal points, such as the copies DoubleLonePoints inserts, are
                    // stamped once.
                    if (i > 0 && p == points[i - 1])
                        continue;
                    ink->DrawStamp(0, p.x, p.y, 0.0f, context, false);
                }
            }
        }
    }
    context->SetTransform(&saved);
    return S_OK;
}
