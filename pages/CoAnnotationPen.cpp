/*
 * Provides the ink helpers shared by the pen and highlighter strokes, and the plain pen itself.
 * The points formatter feeds the raw "points" attribute. CollectInkRuns splits points into runs at
 * each unconnected point for both renderers. SaveInkPolyline writes either a circle for a
 * one-point link element or a polyline, with markers only for pens. CoAnnotationPen draws each run
 * with an optional half-alpha outline under the main pen and custom caps at the ends, draws the
 * newest segment during capture, and copies its properties into split pieces.
 */
#include "pages/CoAnnotationPen.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{

// "x,y " per point, "%.1f" each, written straight into the text (which
// is emptied first; its storage is reused).
void FormatInkPointsInto(CAnnotationInkbased* object, std::string& text)
{
    // Sizes the text up front at 16 bytes per point plus one worst-case point. Before each point
    // it checks that a worst case still fits and doubles the size if not. The text is trimmed to
    // the bytes used, with a space after every point including the last, for example "1.0,2.0
    // 3.5,4.0 ".
    const size_t count = object->GetPointCount();
    const InkPoint* points = object->GetNativePoints();
    constexpr size_t kMostPerPoint = 2 * kFixedTextMax + 2;
    // Never shrinks below the current capacity, so storage kept from the previous stroke is
    // reused.
    text.resize(std::max(text.capacity(), count * 16 + kMostPerPoint));
    size_t used = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (text.size() - used < kMostPerPoint)
            text.resize(text.size() * 2);
        // Points are written in placed coordinates, not native ones.
        const VDPointF p = object->MapToPlaced(VDPointF(points[i].x, points[i].y));
        // The write pointer is taken after any resize, since resizing can move the buffer.
        char* out = &text[used];
        char* const start = out;
        out += FormatFloatTenthsTo(p.x, out);
        *out++ = ',';
        out += FormatFloatTenthsTo(p.y, out);
        *out++ = ' ';
        used += static_cast<size_t>(out - start);
    }
    text.resize(used);
}

} // namespace

HRESULT WriteInkPointsAttribute(IVeltraXMLWriter* writer, CAnnotationInkbased* object)
{
    // Digits, signs, points, commas and spaces (or the letters of "inf"
    // and "nan") are what escaping leaves as they are: the text goes out
    // without the escaping pass over it. The scratch text keeps its storage
    // for the next stroke.
    thread_local std::string text;
    FormatInkPointsInto(object, text);
    // The attribute is written raw, so this must run while the element's start tag is still open.
    // The first failed write stops the rest.
    HRESULT hr = writer->WriteRaw(" points=\"", 9);
    if (SUCCEEDED(hr))
        hr = writer->WriteRaw(text.data(), text.size());
    if (SUCCEEDED(hr))
        hr = writer->WriteRaw("\"", 1);
    return hr;
}

// A point closes the current run when it is unconnected or the last one. For example, flags
// [1,0,1] give runs {0,1} and {2}. No points give no runs.
std::vector<std::vector<VDPointF>> CollectInkRuns(CAnnotationInkbased* object, bool rotate)
{
    std::vector<std::vector<VDPointF>> runs;
    std::vector<VDPointF> run;
    size_t count = object->GetPointCount();
    run.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        run.push_back(object->GetPoint(i, rotate, false));
        if (!object->IsConnected(i) || i + 1 == count)
        {
            // Moving the run out and starting a fresh vector means only the first run benefits
            // from the reserve.
            runs.push_back(std::move(run));
            run = std::vector<VDPointF>();
        }
    }
    return runs;
}

HRESULT SaveInkPolyline(CAnnotationInkbased* object, bool highlighter, int mode, IVeltraXMLWriter* writer,
                        int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    if (object->MustSaveAsImage(mode))
        return object->SaveAsImageElement(writer);
    // The hyperlink wrapper opens before either shape and closes after the markers.
    HRESULT hr = object->WriteHyperlinkStart(mode, writer, pageArgument);
    if (FAILED(hr))
        return hr;
    // In link-element mode a one-point stroke becomes a filled circle. Its diameter is the smaller
    // side of the stroke-inflated rectangle, so a 10 by 6 rectangle gives radius 3 centred 3 in
    // from its left and top.
    if (mode == SvgSaveLinkElements && object->GetPointCount() == 1)
    {
        float x, y, w, h;
        object->GetRect(&x, &y, &w, &h);
        VDRectF r(x, y, w, h);
        object->InflateForStroke(r, 1.0f);
        float s = std::min(r.width, r.height);
        CColorProp colour(PropColor);
        object->GetProperty(&colour);
        hr = writer->StartElement("ellipse");
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "cx", r.x + s / 2.0f);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "cy", r.y + s / 2.0f);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "rx", s / 2.0f);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "ry", s / 2.0f);
        if (SUCCEEDED(hr))
            hr = WriteXmlColorAttribute(writer, "fill", colour.value);
        if (SUCCEEDED(hr))
            hr = object->WriteStrokeAttributes(SvgSaveLinkElements, writer);
        if (SUCCEEDED(hr))
            hr = writer->EndElement("ellipse");
    }
    else
    {
        hr = writer->StartElement("polyline");
        if (SUCCEEDED(hr))
            hr = writer->WriteAttribute("fill", "none");
        if (SUCCEEDED(hr))
            hr = WriteInkPointsAttribute(writer, object);
        // Round caps and joins are written for every highlighter and for undashed pens only.
        if (SUCCEEDED(hr) && (highlighter || object->GetDashStyle() == 0))
        {
            hr = writer->WriteAttribute("stroke-linecap", "round");
            if (SUCCEEDED(hr))
                hr = writer->WriteAttribute("stroke-linejoin", "round");
        }
        if (SUCCEEDED(hr) && highlighter)
            hr = WriteXmlIntAttribute(writer, "hilighter", 1);
        if (SUCCEEDED(hr))
            hr = object->WriteInkAttributes(mode, writer);
        if (SUCCEEDED(hr))
            hr = writer->EndElement("polyline");
    }
    if (FAILED(hr))
        return hr;
    // Marker definitions are written for pens, never for highlighters.
    if (!highlighter)
    {
        hr = object->WriteMarkerDefinitions(mode, writer);
        if (FAILED(hr))
            return hr;
    }
    hr = object->WriteHyperlinkEnd(mode, writer, pageArgument);
    return FAILED(hr) ? hr : S_OK;
}

CoAnnotationPen::CoAnnotationPen(IAnnotationOwner* owner) : CAnnotationInkbased(owner) {}

// The pen goes through the shared writer with markers and without the "hilighter" attribute.
HRESULT CoAnnotationPen::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    return SaveInkPolyline(this, false, mode, writer, pageArgument);
}

namespace
{

// Hands a custom cap to the pen with its width scale multiplied for the
// hand-over, then puts the scale back.
void HandCap(VDPen* pen, VDCustomLineCap* cap, float factor, bool start)
{
    float scale = cap->GetWidthScale();
    cap->SetWidthScale(scale * factor);
    if (start)
        pen->SetCustomStartCap(cap);
    else
        pen->SetCustomEndCap(cap);
    cap->SetWidthScale(scale);
}

} // namespace

HRESULT CoAnnotationPen::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                                float clipHeight, int flag, float zoom)
{
    if (context == nullptr)
        return E_POINTER;
    if (!flag && IsOutsideClip(clipX, clipY, clipWidth, clipHeight))
        return S_OK;
    CVDMatrix saved;
    context->GetTransform(&saved);
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    CVDMatrix toDevice;
    context->GetTransform(&toDevice);

    // The outline is drawn only for an undashed, fully opaque, unflagged stroke.
    bool outlined = m_dashStyle == 0 && m_opacity == 255 && !flag;
    float d = GetDrawnWidth();
    // For example, zoom 2 and drawn width 4 give p 0.5, an outer width of 4.5 and, when outlined,
    // an inner width of 3.5.
    float p = zoom > 0.0f ? 1.0f / zoom : 1.0f;
    // A fully opaque stroke gets a half-alpha outline of 128. Otherwise both pens use the stroke's
    // own opacity.
    VDColor outerColour = ColorRefToArgb(m_colour, m_opacity == 255 ? 128 : m_opacity);
    VDColor innerColour = ColorRefToArgb(m_colour, m_opacity);
    float outerWidth = std::max(1.0f, d + p);
    float innerWidth = outlined ? std::max(1.0f, d - p) : std::max(1.0f, d);
    // In flag mode the inner pen is at least 13 wide.
    if (flag)
        innerWidth = std::max(innerWidth, 13.0f);

    // A one-point stroke is a circle of the inner colour, sized by the smaller side of the
    // rectangle inflated for the zoom.
    if (m_points.GetCount() == 1)
    {
        VDRectF r(m_x, m_y, m_width, m_height);
        InflateForStroke(r, zoom);
        float s = std::min(r.width, r.height);
        VDSolidBrush brush(innerColour);
        context->FillEllipse(&brush, r.x, r.y, s, s);
    }
    else if (m_points.GetCount() > 1)
    {
        std::vector<std::vector<VDPointF>> runs = CollectInkRuns(this, false);
        // Summing run sizes finds the run that ends at the last point. Only that run gets the end
        // cap, and only the first run gets the start cap.
        size_t lastIndexSeen = 0;
        for (size_t k = 0; k < runs.size(); ++k)
        {
            const std::vector<VDPointF>& run = runs[k];
            lastIndexSeen += run.size();
            bool endsAtLast = lastIndexSeen == m_points.GetCount();
            VDPen outer(outerColour, outerWidth);
            outer.SetLineJoin(VDLineJoinRound);
            outer.SetStartCap(VDLineCapRound);
            outer.SetEndCap(VDLineCapRound);
            VDPen inner(innerColour, innerWidth);
            inner.SetLineJoin(VDLineJoinRound);
            inner.SetStartCap(VDLineCapRound);
            inner.SetEndCap(VDLineCapRound);
            if (m_dashStyle != 0)
                inner.SetDashStyle(m_dashStyle);
            // A cut start has no start cap, and while capturing the end cap is withheld. Caps are
            // scaled by d over the inner width, for example 4 / 3.5, about 1.14, when the inner
            // pen was narrowed.
            if (k == 0 && m_startLineCap && !m_startCut)
                HandCap(&inner, m_startLineCap.get(), d / innerWidth, true);
            if (endsAtLast && m_endLineCap && !m_capturing)
                HandCap(&inner, m_endLineCap.get(), d / innerWidth, false);
            // A run much denser than the device's pixels is drawn reduced
            // to within half a pixel; dashes follow the full run's length.
            std::vector<VDPointF> fewer;
            const bool reduced =
                m_dashStyle == 0 && ReducePolylineForDevice(run.data(), run.size(), toDevice, &fewer);
            const VDPointF* drawn = reduced ? fewer.data() : run.data();
            int n = static_cast<int>(reduced ? fewer.size() : run.size());
            // The outer pen goes first so that the inner pen lies on top of it.
            if (outlined)
                context->DrawLines(&outer, drawn, n);
            context->DrawLines(&inner, drawn, n);
        }
    }
    context->SetTransform(&saved);
    return S_OK;
}

void CoAnnotationPen::DrawNewSegment(VDGraphicsContext* context, float zoom)
{
    size_t count = m_points.GetCount();
    if (context == nullptr || count == 0)
        return;
    // Uses the integer stroke width rather than the drawn width, and always draws the flat-capped
    // half-alpha outline, whatever the opacity.
    float w = static_cast<float>(m_strokeWidth);
    float p = zoom > 0.0f ? 1.0f / zoom : 1.0f;
    VDPen outer(ColorRefToArgb(m_colour, 128), std::max(1.0f, w + p));
    outer.SetStartCap(VDLineCapFlat);
    outer.SetEndCap(VDLineCapFlat);
    VDPen inner(ColorRefToArgb(m_colour, m_opacity), std::max(1.0f, w - p));
    inner.SetStartCap(VDLineCapRound);
    inner.SetEndCap(VDLineCapRound);
    VDPointF last = GetPoint(count - 1, false, false);
    // A single point draws from itself to a point offset 0.001 along x (after the swap), which
    // leaves a round-capped dot.
    VDPointF from = count >= 2 ? GetPoint(count - 2, false, false) : VDPointF(last.x + 0.001f, last.y);
    if (count == 1)
        std::swap(from, last);
    context->DrawLine(&outer, from, last);
    context->DrawLine(&inner, from, last);
}

CComPtr<IAnnotation4Base> CoAnnotationPen::CreatePiece(const CAtlArray<VDPointF>& points, bool firstPiece,
                                                       bool lastPiece)
{
    CComPtr<IAnnotation4Base> piece = CreateAnnotation(AnnotationTypePen, m_owner);
    if (!piece)
        return piece;
    piece->SetPoints(&points);
    CColorProp colour(PropColor, m_colour);
    piece->SetProperty(&colour);
    CLongProp width(PropLineWidth, m_strokeWidth);
    piece->SetProperty(&width);
    CLongProp opacity(PropOpacity, m_opacity);
    piece->SetProperty(&opacity);
    CDashStyleProp dash(PropDashStyle, m_dashStyle);
    piece->SetProperty(&dash);
    CFloatProp thickness(PropThickness, GetScale() * m_thickness);
    piece->SetProperty(&thickness);
    // The start cap goes only to the first piece and the end cap only to the last, each only when
    // that end is not cut and the cap is not VDLineCapNoAnchor.
    if (firstPiece && !m_startCut && m_startCap != VDLineCapNoAnchor)
    {
        CLineCapProp cap(PropStartCap, m_startCap);
        piece->SetProperty(&cap);
    }
    if (lastPiece && !m_endCut && m_endCap != VDLineCapNoAnchor)
    {
        CLineCapProp cap(PropEndCap, m_endCap);
        piece->SetProperty(&cap);
    }
    return piece;
}
