// The Flash and video object's drawing, selection, geometry, the mappings
// between page, player and movie coordinates and its hit tests.
#include "pages/rich/FlashAnnotation.h"

#include "drawing/VDBrush.h"
#include "drawing/VDFont.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDMatrix.h"
#include "drawing/VDPen.h"
#include "pages/PageServices.h"
#include "pages/rich/FlashContainer.h"

#include <algorithm>
#include <limits>

namespace
{

// Left and top edges inside, right and bottom edges outside.
bool InHalfOpen(const VDRectF& r, const VDPointF& p)
{
    // Half-open test: for a rect at x 0 with width 10, a point at x 0 is inside and one at x 10 is
    // not, so a rect with zero width or height contains no point.
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

// Builds a square centred on c, e.g. centre (10, 10) with side 14 gives (3, 3, 14, 14).
VDRectF SquareAbout(const VDPointF& c, float side)
{
    return VDRectF(c.x - side / 2.0f, c.y - side / 2.0f, side, side);
}

// Keeps the centre and doubles both sides, e.g. (3, 3, 14, 14) becomes (-4, -4, 28, 28); the hit
// tests use it to enlarge their target boxes.
void DoubleAboutCentre(VDRectF& r)
{
    r.x -= r.width / 2.0f;
    r.y -= r.height / 2.0f;
    r.width *= 2.0f;
    r.height *= 2.0f;
}

// Puts the context's transform back when it goes.
class TransformScope
{
public:
    // Saves the transform on construction so that whatever BeginRotatedDraw or
    // ApplyRotationTransform sets later is undone on every return path, early ones included.
    explicit TransformScope(VDGraphicsContext* context) : m_context(context)
    {
        m_context->GetTransform(&m_saved);
    }
    ~TransformScope() { m_context->SetTransform(&m_saved); }
    // Copying is disabled so the saved transform is restored exactly once.
    TransformScope(const TransformScope&) = delete;
    TransformScope& operator=(const TransformScope&) = delete;

private:
    VDGraphicsContext* m_context;
    CVDMatrix m_saved;
};

// Fills first and then outlines, so the black edge stays on top; the pen width divides by zoom
// like the other sizes here, e.g. 0.5 at zoom 2.
void DrawCircle(VDGraphicsContext* context, const VDPointF& centre, float radius, const VDColor& fill,
                float zoom)
{
    VDSolidBrush brush(fill);
    VDPen outline(VDColor::FromArgb(255, 0, 0, 0), 1.0f / zoom);
    const VDRectF box(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    context->FillEllipse(&brush, box);
    context->DrawEllipse(&outline, box);
}

} // namespace

RECT CoAnnotationFlash::GetObjectRect() const
{
    // Each edge is truncated on its own, e.g. x 10.7 with width 5.6 gives left 10 and right 16
    // (16.3 truncated), so the player rect can be wider than the truncated width.
    RECT r = {TruncToInt(m_x), TruncToInt(m_y), TruncToInt(m_x + m_width), TruncToInt(m_y + m_height)};
    return r;
}

// --- Drawing ------------------------------------------------------------------------

HRESULT CoAnnotationFlash::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                                  float clipHeight, int flag, float zoom)
{
    // A null context gives E_INVALIDARG here, while RenderSelection answers E_POINTER for the same
    // case.
    if (context == nullptr)
        return E_INVALIDARG;
    // The whole object is repainted whatever area the player asked for.
    m_updateArea = VDRectF(m_x, m_y, m_width, m_height);
    // With flag 0 the live player paints; any other flag skips the clip test and the resize and
    // draws the snapshot instead.
    if (!flag)
    {
        if (IsOutsideClip(clipX, clipY, clipWidth, clipHeight))
            return S_OK;
        // A zoom of -1 never resizes; otherwise the player is resized when the zoom changed or,
        // for a resizable player, on every render, e.g. zoom 1.5 and width 200.4 give a width of
        // 300 (300.6 truncated).
        if (zoom != -1.0f && m_player && (zoom != m_lastZoom || m_player->IsResizable()))
        {
            m_lastZoom = zoom;
            m_player->SetSize(TruncToInt(zoom * m_width), TruncToInt(zoom * m_height));
        }
    }
    // Must come before BeginRotatedDraw so the rotation is undone when this method returns.
    TransformScope scope(context);
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    if (!flag)
    {
        if (m_player)
            m_player->Render(context, VDRectF(m_x, m_y, m_width, m_height), m_updateArea, m_opacity, false);
        // After the player has painted, the update area becomes a 1x1 rect at the origin until the
        // next render sets it again.
        m_updateArea = VDRectF(0, 0, 1, 1);
    }
    else
        DrawSnapshot(context);
    return S_OK;
}

std::shared_ptr<VDImage> CoAnnotationFlash::GetSnapshotImage()
{
    // The player's image wins; the placeholder is used only when there is no such image and the
    // object has an annotation resource.
    std::shared_ptr<VDImage> picture;
    if (m_player)
        picture = m_player->GetImage();
    if (!picture && GetAnnotationResource())
        picture = GetPlaceholderImage();
    return picture;
}

std::shared_ptr<VDImage> CoAnnotationFlash::GetPlaceholderImage()
{
    std::shared_ptr<IAnnotationResource> resource = GetAnnotationResource();
    return resource ? resource->GetFlashPlaceholderImage() : nullptr;
}

HRESULT CoAnnotationFlash::DrawSnapshot(VDGraphicsContext* context)
{
    if (context == nullptr)
        return E_INVALIDARG;
    std::shared_ptr<VDImage> picture = GetSnapshotImage();
    if (!picture)
        return S_OK;
    // The whole image, from (0, 0) to its pixel size, is stretched into the object rect, whatever
    // its aspect; with no image nothing is drawn and S_OK is returned.
    return context->DrawImageAt(picture.get(), VDRectF(m_x, m_y, m_width, m_height), 0.0f, 0.0f,
                                static_cast<float>(picture->GetWidth()),
                                static_cast<float>(picture->GetHeight()), 2);
}

HRESULT CoAnnotationFlash::RenderSelection(VDGraphicsContext* context, float zoom, int flags, bool active)
{
    if (context == nullptr)
        return E_POINTER;
    // With the handles hidden neither the frame, the title bar nor the corner button is drawn.
    if (!m_handlesShown)
        return S_OK;
    DrawSelectionFrame(context, zoom, flags, active);
    TransformScope scope(context);
    float clipX = 0.0f, clipY = 0.0f, clipWidth = 10000.0f, clipHeight = 10000.0f;
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    // A cloner counts as movable even when LockNoMove is set; the title bar needs the
    // corner-button flag only for an object that is not a cloner.
    const bool movable = m_cloner || !(m_lockFlags & LockNoMove);
    if (m_cloner || (!(m_lockFlags & LockNoMove) && (flags & HitTestFlagCornerButtons)))
        DrawTitleBar(context, zoom, active);
    if (IsLargeEnoughForHandles(zoom) && (flags & HitTestFlagCornerButtons))
    {
        VDPointF p = GetCornerButtonPoint(zoom);
        // NoCornerButton is the value meaning there is no corner button to draw.
        if (p.x != NoCornerButton.x || p.y != NoCornerButton.y)
        {
            if (movable)
            {
                // A movable object's button is raised by the frame margin, plus 6.5/zoom when the
                // title bar is shown, so it sits above the frame.
                p.y -= m_frameMargin / zoom;
                if (m_titleBarShown)
                    p.y -= 6.5f / zoom;
            }
            DrawCornerButton(context, zoom, p, false);
        }
    }
    return S_OK;
}

void CoAnnotationFlash::DrawSelectionFrame(VDGraphicsContext* context, float zoom, int flags, bool active)
{
    TransformScope scope(context);
    ApplyRotationTransform(context);
    VDPointF corner, rotation;
    VDRectF frame;
    GetHandlePoints(zoom, &corner, &frame, &rotation);
    const bool movable = m_cloner || !(m_lockFlags & LockNoMove);
    // Moving the top up and growing the height by the same amount extends the frame upward only;
    // the bottom edge stays where it was.
    if (movable)
    {
        frame.y -= m_frameMargin / zoom;
        frame.height += m_frameMargin / zoom;
    }
    VDColor colour = VDColor::FromArgb(255, 0, 0, 0);
    // Inactive frames are black; active ones are opaque blue, or a faint blue (alpha 0x40) when
    // any lock flag is set or the object is a cloner.
    if (active)
        colour = (m_lockFlags != 0 || m_cloner) ? VDColor::FromArgb(0x40, 0, 0, 255)
                                                : VDColor::FromArgb(255, 0, 0, 255);
    VDPen framePen(colour, 1.0f / zoom);
    framePen.SetDashStyle(VDDashStyleDash);
    context->DrawRectangle(&framePen, frame);
    if (!(m_lockFlags & LockNoResize) && (flags & HitTestFlagResize))
        DrawCircle(context, corner, 7.0f / zoom, VDColor::FromArgb(255, 255, 255, 255), zoom);
    if (!(m_lockFlags & LockNoRotate) && (flags & HitTestFlagRotate))
    {
        if (movable)
        {
            // The same upward shift is applied in HitTestHandles so the drawn handle and its hit
            // box line up.
            rotation.y -= m_frameMargin / zoom;
            if (m_titleBarShown)
                rotation.y -= 16.0f / zoom;
        }
        // The connecting line runs from the rotation handle to the top centre of the raised frame.
        context->DrawLine(&framePen, rotation, VDPointF(frame.x + frame.width / 2.0f, frame.y));
        const VDColor fill =
            active ? VDColor::FromArgb(255, 0, 128, 0) : VDColor::FromArgb(255, 211, 211, 211);
        DrawCircle(context, rotation, 8.0f / zoom, fill, zoom);
    }
}

void CoAnnotationFlash::DrawTitleBar(VDGraphicsContext* context, float zoom, bool)
{
    // Only the title text is drawn, and DrawTitleText draws nothing for an empty title.
    if (m_titleBarShown && (m_cloner || !(m_lockFlags & LockNoMove)))
        DrawTitleText(context, zoom, GetTitleBarRect(zoom));
}

VDRectF CoAnnotationFlash::GetTitleBarRect(float zoom)
{
    // Worked: m_y 100 and margin 4 give top 100 - 28 + 4 - 4 = 72 at zoom 1 and 100 - 14 + 2 - 4 =
    // 84 at zoom 2; a top above 0 is clamped to 0, and the bar is 24/zoom high.
    const float h = m_selectionMargin;
    float top = m_y - 28.0f / zoom + h / zoom - h;
    if (top < 0.0f)
        top = 0.0f;
    return VDRectF(m_x - 0.5f / zoom - h, top, m_width + 2.0f * h, 24.0f / zoom);
}

void CoAnnotationFlash::DrawTitleText(VDGraphicsContext* context, float zoom, const VDRectF& bar)
{
    if (m_title.IsEmpty())
        return;
    // The text is inset 8/zoom from the left and 4/zoom from the top, but keeps the full bar width
    // for trimming.
    const VDRectF box(bar.x + 8.0f / zoom, bar.y + 4.0f / zoom, bar.width, bar.height - 4.0f / zoom);
    VDFont font(CAtlString(L"Arial"), 15.0f / zoom, VDFontStyleBold);
    VDSolidBrush brush(VDColor::FromArgb(255, 255, 255, 255));
    VDStringFormat format;
    context->DrawStringTrimmed(m_title, -1, &font, &box, &format, &brush);
}

// --- Geometry -----------------------------------------------------------------------

RECT CoAnnotationFlash::GetBounds(bool withHandles, float zoom)
{
    RECT bounds = CAnnotationBase::GetBounds(withHandles, zoom);
    // Truncated, so zoom 1 adds 16 on every side and zoom 3 adds 5.
    const long long grow = TruncToInt(16.0f / zoom);
    // Huge objects stay at the ends of the range instead of wrapping.
    auto moved = [](long long value)
    {
        using Side = decltype(bounds.left);
        return static_cast<Side>(std::min<long long>(
            std::max<long long>(value, std::numeric_limits<Side>::min()), std::numeric_limits<Side>::max()));
    };
    // The sums are done in long long and clamped to the range of RECT's members, so e.g. a left
    // edge at that range's minimum stays there instead of wrapping.
    bounds.left = moved(static_cast<long long>(bounds.left) - grow);
    bounds.top = moved(static_cast<long long>(bounds.top) - grow);
    bounds.right = moved(static_cast<long long>(bounds.right) + grow);
    bounds.bottom = moved(static_cast<long long>(bounds.bottom) + grow);
    return bounds;
}

// The drawn rectangle: the object and the handle margin. Bounds and hit
// tests ask for it all the time, so it leaves the player alone; the player
// is sized by Render, once per zoom, and placed by every move.
void CoAnnotationFlash::InflateForStroke(VDRectF& rect, float)
{
    // Grows every side by the handle margin, whatever the zoom; DeflateForStroke undoes exactly
    // this.
    rect.x -= m_selectionMargin;
    rect.y -= m_selectionMargin;
    rect.width += 2.0f * m_selectionMargin;
    rect.height += 2.0f * m_selectionMargin;
}

void CoAnnotationFlash::DeflateForStroke(VDRectF& rect, float)
{
    rect.x += m_selectionMargin;
    rect.y += m_selectionMargin;
    rect.width -= 2.0f * m_selectionMargin;
    rect.height -= 2.0f * m_selectionMargin;
}

HRESULT CoAnnotationFlash::PositionHandle(int handle, float zoom, float x, float y, bool keepAspect,
                                          float* distance)
{
    // The base's result is ignored and S_OK always returned; the player is then placed on the
    // truncated object rect.
    CAnnotationBase::PositionHandle(handle, zoom, x, y, keepAspect, distance);
    if (m_player)
        m_player->SetRect(GetObjectRect());
    return S_OK;
}

HRESULT CoAnnotationFlash::Offset(float dx, float dy)
{
    CAnnotationBase::Offset(dx, dy);
    if (m_player)
        m_player->SetRect(GetObjectRect());
    return S_OK;
}

// --- Mappings -------------------------------------------------------------------------

void CoAnnotationFlash::GetMovieScale(float zoom, float* sx, float* sy)
{
    // A resizable player is drawn at the page zoom, so its scale is the zoom itself; otherwise it
    // is the size on the page over the natural size, e.g. width 300 over natural 150 gives 2, so a
    // point 60 units right of m_x is movie x 30.
    if (m_player && m_player->IsResizable())
    {
        *sx = zoom;
        *sy = zoom;
        return;
    }
    // An unreadable movie (natural size 0) maps one to one.
    *sx = m_naturalSize.cx != 0 ? m_width / static_cast<float>(m_naturalSize.cx) : 1.0f;
    *sy = m_naturalSize.cy != 0 ? m_height / static_cast<float>(m_naturalSize.cy) : 1.0f;
}

VDPointF CoAnnotationFlash::PageToPlayer(int x, int y, float zoom)
{
    // Works in zoomed pixels: scale, unrotate about the zoomed centre, then subtract the zoomed
    // origin, e.g. zoom 2, m_x 10 and x 15 with no rotation give player x 10.
    VDPointF p(zoom * static_cast<float>(x), zoom * static_cast<float>(y));
    const VDPointF c(zoom * m_x + zoom * m_width / 2.0f, zoom * m_y + zoom * m_height / 2.0f);
    UnrotatePointAbout(p, c);
    return VDPointF(p.x - zoom * m_x, p.y - zoom * m_y);
}

VDPointF CoAnnotationFlash::PageToMovie(int x, int y, float zoom)
{
    float sx = 1.0f, sy = 1.0f;
    GetMovieScale(zoom, &sx, &sy);
    VDPointF p(static_cast<float>(x), static_cast<float>(y));
    // Unlike PageToPlayer this unrotates in page units and divides by the movie scale instead of
    // multiplying by zoom.
    UnrotatePointAbout(p, GetCentre());
    return VDPointF((p.x - m_x) / sx, (p.y - m_y) / sy);
}

VDPointF CoAnnotationFlash::MovieToPage(float x, float y, float zoom, bool asPoint)
{
    float sx = 1.0f, sy = 1.0f;
    GetMovieScale(zoom, &sx, &sy);
    VDPointF p(sx * x, sy * y);
    // Without asPoint the input is a size or offset, so it is only scaled; a point is also rotated
    // about the object's local centre and then moved by its origin.
    if (!asPoint)
        return p;
    RotatePointAbout(p, VDPointF(m_width / 2.0f, m_height / 2.0f));
    return VDPointF(p.x + m_x, p.y + m_y);
}

// --- Hit tests ------------------------------------------------------------------------

int CoAnnotationFlash::HitTestHandles(const VDPointF& point, float zoom, int flags)
{
    if (!m_handlesShown)
        return HitNothing;
    // The target box is 14/zoom around the pointer, doubled when indicators are large enough; the
    // resize handle is tested first and wins when both lie inside the box.
    VDRectF box = SquareAbout(point, 14.0f / zoom);
    VDPointF corner, rotation;
    GetHandlePoints(zoom, &corner, nullptr, &rotation);
    if (!(m_lockFlags & LockNoMove))
    {
        rotation.y -= m_frameMargin / zoom;
        if (m_titleBarShown)
            rotation.y -= 16.0f / zoom;
    }
    if (IsLargeEnoughForIndicators(zoom))
        DoubleAboutCentre(box);
    if (InHalfOpen(box, corner) && (flags & HitTestFlagResize))
        return HitResizeHandle;
    // The rotation test gets one extra page unit on each side, not scaled by zoom.
    box.x -= 1.0f;
    box.y -= 1.0f;
    box.width += 2.0f;
    box.height += 2.0f;
    if (InHalfOpen(box, rotation) && (flags & HitTestFlagRotate))
        return HitRotationHandle;
    return HitNothing;
}

int CoAnnotationFlash::HitTestCornerButton(const VDPointF& point, float zoom)
{
    if (!IsLargeEnoughForHandles(zoom))
        return HitNothing;
    VDPointF p = GetCornerButtonPoint(zoom);
    if (p.x == NoCornerButton.x && p.y == NoCornerButton.y)
        return HitNothing;
    if (m_cloner || !(m_lockFlags & LockNoMove))
        p.y -= m_frameMargin / zoom;
    // The button's box is 16/zoom, doubled like the handle box; it is raised only by the frame
    // margin.
    VDRectF box = SquareAbout(p, 16.0f / zoom);
    if (IsLargeEnoughForIndicators(zoom))
        DoubleAboutCentre(box);
    return InHalfOpen(box, point) ? HitCornerButton : HitNothing;
}

int CoAnnotationFlash::HitTestBody(const VDPointF& point, float zoom, int flags)
{
    const int both = HitTestFlagCornerButtons | HitTestFlagBody;
    // The title bar counts as the body only when handles and title bar are shown and both flags
    // are passed; it is tested before the object rect because it lies above the object.
    if (m_handlesShown && m_titleBarShown && (flags & both) == both &&
        InHalfOpen(GetTitleBarRect(zoom), point))
        return HitBody;
    if (!InHalfOpen(VDRectF(m_x, m_y, m_width, m_height), point))
        return HitNothing;
    // A point on interactive movie content is reported as no hit for the page.
    if (IsMovieHit(point))
        return HitNothing;
    // When 0x400 is among the flags it is returned unchanged, ahead of the hyperlink case.
    if (flags & 0x400)
        return 0x400;
    if (flags & HitTestFlagHyperlink)
        return HitBody;
    return HitNothing;
}

bool CoAnnotationFlash::IsMovieHit(const VDPointF& point)
{
    // Both hit testing and interactivity must be on before the player is asked.
    if (!m_movieHitTesting)
        return false;
    const int x = TruncToInt(point.x);
    const int y = TruncToInt(point.y);
    if (!IsMovieInteractive())
        return false;
    return IsMovieHitAt(x, y);
}

bool CoAnnotationFlash::IsMovieHitAt(int x, int y)
{
    if (m_player == nullptr)
        return false;
    // Uses the zoom of the player's last resize in Render; negative player coordinates are
    // rejected here, and any upper bound is left to the player's own HitTest.
    const VDPointF q = PageToPlayer(x, y, m_lastZoom);
    if (q.x < 0.0f || q.y < 0.0f)
        return false;
    return m_player->HitTest(CPoint(TruncToInt(q.x), TruncToInt(q.y)));
}
