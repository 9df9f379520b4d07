/*
 * Implements the highlighter stroke. It refuses the opacity, cap and dash properties, keeps colour
 * and width adjustable, and saves through the shared SaveInkPolyline with the highlighter flag.
 * Render draws each connected run with round caps and joins, reducing dense runs for the device.
 * In flag mode it switches to a second pen with alpha 0x96. While a stroke is captured,
 * DrawNewSegment redraws the whole stroke clipped to the newest segment, and CreatePiece builds
 * split pieces through the annotation factory.
 */
#include "pages/CoAnnotationHilighter.h"

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDMatrix.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/CoAnnotationPen.h"

#include <algorithm>
#include <cmath>

CoAnnotationHilighter::CoAnnotationHilighter(IAnnotationOwner* owner) : CAnnotationInkbased(owner)
{
    // Because PropOpacity is refused by both property methods, this starting value cannot be
    // changed or read through properties.
    m_opacity = 128;
}

static bool IsFixedForHighlighter(int id)
{
    // Unlike the fancy pen, colour stays settable here.
    return id == PropOpacity || id == PropStartCap || id == PropEndCap || id == PropDashStyle;
}

HRESULT CoAnnotationHilighter::SetProperty(const CAnnProp* value)
{
    if (value != nullptr && IsFixedForHighlighter(value->id))
        return E_NOTIMPL;
    return CAnnotationInkbased::SetProperty(value);
}

HRESULT CoAnnotationHilighter::GetProperty(CAnnProp* value)
{
    if (value != nullptr && IsFixedForHighlighter(value->id))
        return E_NOTIMPL;
    return CAnnotationInkbased::GetProperty(value);
}

HRESULT CoAnnotationHilighter::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    return SaveInkPolyline(this, true, mode, writer, pageArgument);
}

HRESULT CoAnnotationHilighter::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                                      float clipHeight, int flag, float zoom)
{
    if (context == nullptr)
        return E_POINTER;
    if (!flag && IsOutsideClip(clipX, clipY, clipWidth, clipHeight))
        return S_OK;
    // fabs keeps the width positive for a negative zoom. For example, zoom 2 and stroke width 5
    // give 10, and the pens never go below 1.
    float w = std::fabs(zoom * static_cast<float>(m_strokeWidth));
    CVDMatrix saved;
    context->GetTransform(&saved);
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    VDPen pen(ColorRefToArgb(m_colour, 255), std::max(1.0f, w), true);
    pen.SetStartCap(VDLineCapRound);
    pen.SetEndCap(VDLineCapRound);
    pen.SetLineJoin(VDLineJoinRound);
    HRESULT hr = S_OK;
    if (m_points.GetCount() == 1)
    {
        // A one-point highlighter has nothing to show.
        hr = context->Reserved2();
    }
    else
    {
        // The flag argument selects this pen in place of the normal one for every run.
        VDPen heavy(ColorRefToArgb(m_colour, 0x96), std::max(1.0f, w));
        heavy.SetStartCap(VDLineCapRound);
        heavy.SetEndCap(VDLineCapRound);
        CVDMatrix toDevice;
        context->GetTransform(&toDevice);
        for (const std::vector<VDPointF>& run : CollectInkRuns(this, false))
        {
            // A run much denser than the device's pixels is drawn reduced to
            // within half a pixel.
            std::vector<VDPointF> fewer;
            // Reduction uses the device transform captured after the rotation was applied.
            const bool reduced = ReducePolylineForDevice(run.data(), run.size(), toDevice, &fewer);
            const std::vector<VDPointF>& drawn = reduced ? fewer : run;
            // A run left with fewer than two points, for example a trailing single point, is not
            // drawn.
            if (drawn.size() >= 2)
                context->DrawLines(flag ? &heavy : &pen, drawn.data(), static_cast<int>(drawn.size()));
        }
    }
    context->SetTransform(&saved);
    return hr;
}

void CoAnnotationHilighter::DrawNewSegment(VDGraphicsContext* context, float zoom)
{
    size_t count = m_points.GetCount();
    if (context == nullptr || count < 2)
        return;
    // Unlike Render, the width is not passed through fabs here, though it is still at least 1.
    VDPen pen(ColorRefToArgb(m_colour, 255), std::max(1.0f, zoom * static_cast<float>(m_strokeWidth)), true);
    pen.SetStartCap(VDLineCapRound);
    pen.SetEndCap(VDLineCapRound);
    CVDMatrix transform;
    context->GetTransform(&transform);
    // The endpoints are taken rotated and mapped to device space, so the clip is their device
    // bounding box.
    VDPointF ends[2] = {GetPoint(count - 2, true, false), GetPoint(count - 1, true, false)};
    transform.TransformPoints(ends, 2);
    // Redrawing the whole stroke under a clip of the newest segment keeps
    // overlapping translucent segments from darkening each other.
    context->SetClipRect(VDRectF(std::min(ends[0].x, ends[1].x), std::min(ends[0].y, ends[1].y),
                                 std::fabs(ends[1].x - ends[0].x), std::fabs(ends[1].y - ends[0].y)));
    // Runs are collected with the rotation flag set, the same flag used for the clip's endpoints.
    for (const std::vector<VDPointF>& run : CollectInkRuns(this, true))
    {
        if (run.size() >= 2)
            context->DrawLines(&pen, run.data(), static_cast<int>(run.size()));
    }
}

CComPtr<IAnnotation4Base> CoAnnotationHilighter::CreatePiece(const CAtlArray<VDPointF>& points, bool, bool)
{
    // The factory builds a fresh highlighter, and a null result is returned unchanged. Only
    // colour, width and scaled thickness are copied, since the other properties are refused
    // anyway.
    CComPtr<IAnnotation4Base> piece = CreateAnnotation(AnnotationTypeHighlighter, m_owner);
    if (!piece)
        return piece;
    piece->SetPoints(&points);
    CColorProp colour(PropColor, m_colour);
    piece->SetProperty(&colour);
    CLongProp width(PropLineWidth, m_strokeWidth);
    piece->SetProperty(&width);
    CFloatProp thickness(PropThickness, GetScale() * m_thickness);
    piece->SetProperty(&thickness);
    return piece;
}
