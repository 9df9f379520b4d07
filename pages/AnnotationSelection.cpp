// What the page editor draws over a page object: the dashed selection frame
// with its handles and corner buttons, the glow of a tracked object, the
// hyperlink and sound indicator icons and the pulse that points one out.
#include "pages/AnnotationBase.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDPen.h"
#include "drawing/VDSystemColors.h"
#include "pages/PageServices.h"
#include "platform/files/FileApi.h"

#include <cmath>

namespace
{

// Opaque green, used for the active rotation handle and for the pulse highlight.
const VDColor Green = VDColor::FromArgb(255, 0, 128, 0);

// Saves the context's transform, turns the context by the object's rotation
// and puts the saved transform back when it goes.
class RotatedScope
{
public:
    // The transform is saved before rotating, so the destructor restores exactly the unrotated
    // transform on every return path of the caller.
    RotatedScope(CAnnotationBase* object, VDGraphicsContext* context) : m_context(context)
    {
        m_context->GetTransform(&m_saved);
        object->ApplyRotationTransform(m_context);
    }
    ~RotatedScope() { m_context->SetTransform(&m_saved); }
    RotatedScope(const RotatedScope&) = delete;
    RotatedScope& operator=(const RotatedScope&) = delete;

private:
    VDGraphicsContext* m_context;
    CVDMatrix m_saved;
};

// Fills first and then outlines, so the black outline lies on top. The circle is centred on the
// point: a diameter of 14 puts its box 7 units left of and above the centre.
void DrawCircle(VDGraphicsContext* context, const VDPointF& centre, float diameter, const VDColor& fill,
                float penWidth)
{
    VDSolidBrush brush(fill);
    VDPen outline(VDColor::FromArgb(255, 0, 0, 0), penWidth);
    float r = diameter / 2.0f;
    context->FillEllipse(&brush, centre.x - r, centre.y - r, diameter, diameter);
    context->DrawEllipse(&outline, centre.x - r, centre.y - r, diameter, diameter);
}

} // namespace

HRESULT CAnnotationBase::RenderSelection(VDGraphicsContext* context, float zoom, int flags, bool active)
{
    if (context == nullptr)
        return E_POINTER;
    RotatedScope scope(this, context);
    VDPointF resize, rotation;
    VDRectF frame, stroke;
    GetHandlePoints(zoom, &resize, &frame, &rotation, &stroke);

    // Locked objects and objects with a cloner get a faded frame (alpha 64).
    int alpha = (m_lockFlags != 0 || m_cloner) ? 64 : 255;
    VDColor frameColour = active ? VDColor::FromArgb(alpha, 0, 0, 255) : VDColor::FromArgb(alpha, 0, 0, 0);
    // Widths divided by zoom keep lines about one unit wide once the context's zoom scaling
    // applies; DrawCornerButton undoes that same scaling.
    VDPen framePen(frameColour, 1.0f / zoom);
    framePen.SetDashStyle(VDDashStyleDash);
    context->DrawRectangle(&framePen, stroke);

    if (CanResize() && (flags & HitTestFlagResize))
        DrawCircle(context, resize, 14.0f / zoom, VDColor::FromArgb(255, 255, 255, 255), 1.0f / zoom);
    if (!(m_lockFlags & LockNoRotate) && (flags & HitTestFlagRotate))
    {
        // Joins the rotation handle to the top centre of the stroke rectangle.
        context->DrawLine(&framePen, rotation, VDPointF(stroke.x + stroke.width / 2.0f, stroke.y));
        VDColor fill = active ? Green : VDColor::FromArgb(255, 211, 211, 211);
        DrawCircle(context, rotation, 16.0f / zoom, fill, 1.0f / zoom);
    }
    if ((flags & HitTestFlagCornerButtons) && IsLargeEnoughForHandles(zoom))
        DrawCornerButton(context, zoom, GetCornerButtonPoint(zoom), false);
    // Unlike the right-hand button, the left corner button depends on neither the flags nor the
    // object's size.
    if (ShowsLeftCornerButton())
        DrawCornerButton(context, zoom, GetLeftCornerButtonPoint(zoom), true);
    return S_OK;
}

void CAnnotationBase::DrawCornerButton(VDGraphicsContext* context, float zoom, const VDPointF& point,
                                       bool plain)
{
    // The NoCornerButton point means there is no button to draw.
    if (context == nullptr || (point.x == NoCornerButton.x && point.y == NoCornerButton.y))
        return;
    CVDMatrix saved;
    context->GetTransform(&saved);
    // Undoing the zoom means the button is drawn at a fixed 16 units. The point is therefore
    // multiplied by zoom, and 8 is subtracted to centre the button: point (10, 20) at zoom 2 gives
    // top-left (12, 32).
    context->ScaleTransform(1.0f / zoom, 1.0f / zoom);
    VDPointF topLeft(point.x * zoom - 8.0f, point.y * zoom - 8.0f);
    if (ButtonPainter painter = GetButtonPainter())
    {
        // The arrow is shown only on a non-plain button of an unlocked object without a cloner.
        bool arrow = !m_cloner && m_lockFlags == 0 && !plain;
        painter(context, VDButtonFaceColor(), topLeft, 16, arrow);
    }
    std::shared_ptr<IAnnotationResource> resource = GetAnnotationResource();
    if (resource && !plain)
    {
        if (m_cloner)
            resource->DrawClonerIcon(context, topLeft.x, topLeft.y, 16.0f, 16.0f);
        if (m_lockFlags != 0)
            resource->DrawLockIcon(context, topLeft.x, topLeft.y, 16.0f, 16.0f);
    }
    // Restores the transform saved before scaling, which still includes any rotation the caller
    // applied.
    context->SetTransform(&saved);
}

HRESULT CAnnotationBase::RenderTracker(VDGraphicsContext* context, float zoom)
{
    if (context == nullptr)
        return E_POINTER;
    RotatedScope scope(this, context);
    VDRectF s(m_x, m_y, m_width, m_height);
    InflateForStroke(s, zoom);
    const struct
    {
        int alpha;
        float width;
    } passes[] = {{30, 7.0f}, {50, 3.0f}, {70, 1.0f}};
    for (const auto& pass : passes)
    {
        VDPen pen(VDColor::FromArgb(pass.alpha, 0, 0, 255), pass.width);
        context->DrawRectangle(&pen, s);
    }
    return S_OK;
}

// Hyperlink area 1 hides the indicator.
static bool ShowsHyperlinkIndicator(const CAtlString& hyperlink, int32_t area)
{
    return !hyperlink.IsEmpty() && area != 1;
}

static bool ShowsSoundIndicator(const CAtlString& sound, const CAtlString& hyperlink, int32_t launch,
                                int32_t area)
{
    // The sound icon is hidden only when launch is 1 and there is either no hyperlink or a
    // hyperlink area other than 1. Example: launch 1 with a hyperlink in area 1 still shows it.
    return !sound.IsEmpty() && !(launch == 1 && (hyperlink.IsEmpty() || area != 1));
}

HRESULT CAnnotationBase::RenderHyperlinkIndicator(VDGraphicsContext* context, float zoom)
{
    if (context == nullptr)
        return E_POINTER;
    std::shared_ptr<IAnnotationResource> resource = GetAnnotationResource();
    if (!ShowsHyperlinkIndicator(m_hyperlink, m_hyperlinkArea) || !resource)
        return S_OK;
    RotatedScope scope(this, context);
    VDRectF r = GetHyperlinkIndicatorRect(zoom);
    // Any kind other than web or file draws the page-link icon.
    if (m_hyperlinkKind == HyperlinkWeb)
        resource->DrawWebLinkIcon(context, r.x, r.y, r.width, r.height);
    else if (m_hyperlinkKind == HyperlinkFile)
        resource->DrawFileLinkIcon(context, r.x, r.y, r.width, r.height);
    else
        resource->DrawPageLinkIcon(context, r.x, r.y, r.width, r.height);
    return S_OK;
}

HRESULT CAnnotationBase::RenderSoundIndicator(VDGraphicsContext* context, float zoom)
{
    if (context == nullptr)
        return E_POINTER;
    std::shared_ptr<IAnnotationResource> resource = GetAnnotationResource();
    if (!ShowsSoundIndicator(m_soundToken, m_hyperlink, m_soundLaunch, m_hyperlinkArea) || !resource)
        return S_OK;
    RotatedScope scope(this, context);
    VDRectF r = GetSoundIndicatorRect(zoom);
    resource->DrawSoundIcon(context, r.x, r.y, r.width, r.height);
    return S_OK;
}

HRESULT CAnnotationBase::RenderIndicatorHighlight(VDGraphicsContext* context, float zoom, uint32_t startTick)
{
    if (context == nullptr)
        return E_POINTER;
    if (m_hyperlink.IsEmpty() && m_soundToken.IsEmpty())
        return S_OK;
    // The indicators are drawn first so the pulse lies over them; their results are not checked.
    RenderHyperlinkIndicator(context, zoom);
    RenderSoundIndicator(context, zoom);
    RotatedScope scope(this, context);
    VDRectF box;
    // The pulse surrounds the hyperlink icon when that is shown, otherwise the sound icon when the
    // launch mode is not 1, otherwise the object's stroke-inflated bounds.
    if (!m_hyperlink.IsEmpty() && m_hyperlinkArea != 1)
    {
        box = GetHyperlinkIndicatorRect(zoom);
    }
    else if (!m_soundToken.IsEmpty() && m_soundLaunch != 1)
    {
        box = GetSoundIndicatorRect(zoom);
    }
    else
    {
        box = VDRectF(m_x, m_y, m_width, m_height);
        InflateForStroke(box, zoom);
    }
    DrawPulseHighlight(context, Green, zoom, startTick, box);
    return S_OK;
}

// t is the time since the pulse began. Two cycles of 1250 each grow and then shrink, in steps of
// 50, to about 12, and from 2500 on the growth is 0. Only growX is floored on the way down: t 300
// gives 6 and 6, while t 660 gives growX 11 and growY 11.8.
void CAnnotationBase::PulseGrowth(uint32_t t, float* growX, float* growY)
{
    float gx = 0.0f;
    float gy = 0.0f;
    if (t < 625)
    {
        gx = gy = std::floor(t / 50.0f);
    }
    else if (t <= 1249)
    {
        gy = (625.0f - (static_cast<float>(t) - 625.0f)) / 50.0f;
        gx = std::floor(gy);
    }
    else if (t < 1875)
    {
        gx = gy = std::floor((static_cast<float>(t) - 1250.0f) / 50.0f);
    }
    else if (t <= 2499)
    {
        gy = (625.0f - (static_cast<float>(t) - 1875.0f)) / 50.0f;
        gx = std::floor(gy);
    }
    if (growX)
        *growX = gx;
    if (growY)
        *growY = gy;
}

void CAnnotationBase::DrawPulseHighlight(VDGraphicsContext* context, VDColor colour, float zoom,
                                         uint32_t startTick, const VDRectF& box)
{
    if (context == nullptr)
        return;
    float gx = 0.0f, gy = 0.0f;
    PulseGrowth(PageTickCount() - startTick, &gx, &gy);
    // Grows the box by gx on the left and right and by gy on the top and bottom.
    VDRectF r(box.x - gx, box.y - gy, box.width + 2.0f * gx, box.height + 2.0f * gy);
    VDSolidBrush fill(VDColor::FromArgb(25, colour.GetR(), colour.GetG(), colour.GetB()));
    context->FillRectangle(&fill, r);
    float d = 1.0f / zoom;
    VDPen pen(colour, d);
    // The outline sits one zoom-independent unit outside the faint fill (alpha 25).
    context->DrawRectangle(&pen, VDRectF(r.x - d, r.y - d, r.width + 2.0f * d, r.height + 2.0f * d));
}
