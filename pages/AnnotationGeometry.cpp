// Geometry of CAnnotationBase: rotating and mirroring points, bounds with and
// without handle room, handle and button places, hit tests, overlap tests,
// resizing and rotating by handle, fitting into a new group frame and the
// click-or-drag rule of creation gestures.
#include "pages/AnnotationBase.h"

#include "drawing/VDGraphicsContext.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageServices.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

// Sentinel returned by ButtonPointFrom when no corner button is placed. IsNoButton compares it
// exactly, component by component.
const VDPointF NoCornerButton(-9999.9f, -9999.9f);

namespace
{

// Rotations smaller than this in size are treated as none, so the rotate and unrotate steps and
// the context rotation are skipped.
const float MinRotation = 0.0001f;
const float Pi = 3.1415927f;

bool HasRotation(float rotation)
{
    return std::fabs(rotation) >= MinRotation;
}

// Left and top edges inside, right and bottom edges outside.
bool InHalfOpen(const VDRectF& r, const VDPointF& p)
{
    // For example, a rect at x 0 with width 10 contains x 0 but not x 10.
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

bool StrictlyInside(const VDRectF& r, const VDPointF& p)
{
    // Every edge is excluded; the indicator hit tests use this.
    return r.x < p.x && p.x < r.x + r.width && r.y < p.y && p.y < r.y + r.height;
}

VDRectF SquareAbout(const VDPointF& c, float side)
{
    // For example, centre (10,10) with side 14 gives (3,3,14,14).
    return VDRectF(c.x - side / 2.0f, c.y - side / 2.0f, side, side);
}

void DoubleAboutCentre(VDRectF& r)
{
    // Keeps the centre: (3,3,14,14) becomes (-4,-4,28,28).
    r.x -= r.width / 2.0f;
    r.y -= r.height / 2.0f;
    r.width *= 2.0f;
    r.height *= 2.0f;
}

bool IsNoButton(const VDPointF& p)
{
    return p.x == NoCornerButton.x && p.y == NoCornerButton.y;
}

VDRectF Intersection(const VDRectF& a, const VDRectF& b)
{
    // Disjoint rects give a negative width or height here; HasArea rejects such results.
    float left = std::max(a.x, b.x);
    float top = std::max(a.y, b.y);
    float right = std::min(a.x + a.width, b.x + b.width);
    float bottom = std::min(a.y + a.height, b.y + b.height);
    return VDRectF(left, top, right - left, bottom - top);
}

struct Box
{
    float left, top, right, bottom;
};

// The bounding box of four points.
Box BoxOf(const VDPointF points[4])
{
    float left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
    for (int i = 1; i < 4; ++i)
    {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    return Box{left, top, right, bottom};
}

bool HasArea(const VDRectF& r)
{
    // Widths and heights at or below FLT_EPSILON count as no area.
    return r.width > FLT_EPSILON && r.height > FLT_EPSILON;
}

int AreaRule(const VDRectF& i, const VDRectF& a)
{
    // Gives 2 when the overlap covers more than half of a's area and 4 for a smaller overlap. For
    // a 10 by 10 rect, a 6 by 10 overlap (60 > 50) gives 2 and a 5 by 10 overlap (50) gives 4.
    float area = i.width * i.height;
    if (area > a.width * a.height / 2.0f)
        return 2;
    if (area <= 0.0f)
        return 1;
    return 4;
}

} // namespace

int32_t TruncToInt(float value)
{
    // NaN gives 0 and values at or beyond the int range saturate. Everything else truncates toward
    // zero, so -2.7 gives -2.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int32_t>(value);
}

static int32_t RoundToInt(float value)
{
    // nearbyint follows the current rounding mode, which by default sends halves to even: 2.5
    // gives 2 and 3.5 gives 4.
    return TruncToInt(std::nearbyint(value));
}

float SnapAngle(float degrees)
{
    if (!std::isfinite(degrees))
        return 0.0f;
    // Normalises into [0, 360), so -90 becomes 270 and -0.5 becomes 359.5.
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f)
        a += 360.0f;
    // The tests use the truncated value, so only whole degrees 0 to 2 and 358 to 359 snap to 0,
    // and 88 to 92 snap to 90, and so on. For example, 2.9 snaps to 0 while 3.0 is kept. An angle
    // that does not snap keeps its fraction.
    int r = static_cast<int>(a);
    if (r < 2.5f || r > 357.5f)
        return 0.0f;
    if (r > 87.5f && r < 92.5f)
        return 90.0f;
    if (r > 177.5f && r < 182.5f)
        return 180.0f;
    if (r > 267.5f && r < 272.5f)
        return 270.0f;
    return a;
}

// Rotates by degrees about the centre. In a y-down page a positive angle turns clockwise on
// screen; for example, (1,0) about the origin by 90 becomes (0,1).
void RotateCornersAbout(VDPointF points[4], float angle, const VDPointF& centre)
{
    float radians = angle * Pi / 180.0f;
    float c = std::cos(radians);
    float s = std::sin(radians);
    for (int i = 0; i < 4; ++i)
    {
        float dx = points[i].x - centre.x;
        float dy = points[i].y - centre.y;
        points[i].x = centre.x + (dx * c - dy * s);
        points[i].y = centre.y + (dy * c + dx * s);
    }
}

// Returns 1 for no overlap and otherwise the codes of AreaRule.
int RectRelation(const VDRectF& a, const VDRectF& b)
{
    VDRectF i = Intersection(a, b);
    if (HasArea(i))
        return AreaRule(i, a);
    // A rect with exactly one zero dimension, which is a vertical or horizontal line, is widened
    // to 2 units so that it can overlap at all. For example, (5,0,0,10) becomes (4,0,2,10), area
    // 20. A b covering x 0 to 5 overlaps it by 1 by 10 = 10, which is not more than half, so the
    // result is 4.
    bool zeroWidth = a.width == 0.0f;
    bool zeroHeight = a.height == 0.0f;
    // A rect that is zero in both dimensions, or non-zero in both with no overlap, gives 1.
    if (zeroWidth == zeroHeight)
        return 1;
    VDRectF widened = a;
    if (zeroWidth)
    {
        widened.x -= 1.0f;
        widened.width = 2.0f;
    }
    else
    {
        widened.y -= 1.0f;
        widened.height = 2.0f;
    }
    i = Intersection(widened, b);
    if (!HasArea(i))
        return 1;
    return AreaRule(i, widened);
}

void ClampButtonPoint(VDPointF& point, float zoom)
{
    // Keeps the point at least 10 screen units in from the left and top and from a fixed right
    // limit of 800. At zoom 2 the margin is 5, so x stays within [5, 795]. The left bound is
    // applied last, so it wins when the two cross.
    float m = 10.0f / zoom;
    point.x = std::min(point.x, 800.0f - m);
    point.x = std::max(point.x, m);
    point.y = std::max(point.y, m);
}

// --- Points and transforms ---------------------------------------------------

VDPointF CAnnotationBase::GetCentre() const
{
    return VDPointF(m_x + m_width * 0.5f, m_y + m_height * 0.5f);
}

void CAnnotationBase::RotatePointAbout(VDPointF& point, const VDPointF& centre)
{
    // The member matrix serves as scratch and is reset after each use. Both rotate helpers depend
    // on it being the identity on entry, which is why they are not const.
    if (!HasRotation(m_rotation))
        return;
    m_matrix.RotateAt(m_rotation, &centre);
    m_matrix.TransformPoints(&point, 1);
    m_matrix.Reset();
}

void CAnnotationBase::UnrotatePointAbout(VDPointF& point, const VDPointF& centre)
{
    if (!HasRotation(m_rotation))
        return;
    m_matrix.RotateAt(-m_rotation, &centre);
    m_matrix.TransformPoints(&point, 1);
    m_matrix.Reset();
}

void CAnnotationBase::RotatePoint(VDPointF& point)
{
    RotatePointAbout(point, GetCentre());
}

void CAnnotationBase::UnrotatePoint(VDPointF& point)
{
    UnrotatePointAbout(point, GetCentre());
}

// Mirrors about the object's centre. With the centre at x 50, x 60 becomes 40.
void CAnnotationBase::ApplyFlip(VDPointF& point) const
{
    VDPointF c = GetCentre();
    if (m_flipHorizontal)
        point.x = 2.0f * c.x - point.x;
    if (m_flipVertical)
        point.y = 2.0f * c.y - point.y;
}

// The corner order is top-left, top-right, bottom-left, bottom-right, so indices 0 and 3 are
// opposite; MapToNewBounds relies on that. The corners rotate about the object's own centre, not
// about the given rect's centre.
void CAnnotationBase::GetRotatedCorners(float x, float y, float width, float height, VDPointF corners[4])
{
    corners[0] = VDPointF(x, y);
    corners[1] = VDPointF(x + width, y);
    corners[2] = VDPointF(x, y + height);
    corners[3] = VDPointF(x + width, y + height);
    for (int i = 0; i < 4; ++i)
        RotatePoint(corners[i]);
}

RECT CAnnotationBase::GetRotatedIntRectBounds(const RECT& rect)
{
    VDPointF c[4];
    GetRotatedCorners(static_cast<float>(rect.left), static_cast<float>(rect.top),
                      static_cast<float>(rect.right) - static_cast<float>(rect.left),
                      static_cast<float>(rect.bottom) - static_cast<float>(rect.top), c);
    RECT out;
    // Left comes from the two corners that start on the left edge, right from the two on the right
    // edge, top from the top pair and bottom from the bottom pair. Each is rounded to nearest.
    out.left = RoundToInt(std::min(c[0].x, c[2].x));
    out.right = RoundToInt(std::max(c[1].x, c[3].x));
    out.top = RoundToInt(std::min(c[0].y, c[1].y));
    out.bottom = RoundToInt(std::max(c[2].y, c[3].y));
    return out;
}

void CAnnotationBase::FlipIntRect(RECT& rect) const
{
    VDPointF c = GetCentre();
    // The centre is truncated to whole units. With cx 50, a rect from 55 to 70 becomes 30 to 45,
    // keeping its width.
    int32_t cx = TruncToInt(c.x);
    int32_t cy = TruncToInt(c.y);
    if (m_flipHorizontal)
    {
        int32_t width = rect.right - rect.left;
        rect.left = 2 * cx - rect.right;
        rect.right = rect.left + width;
    }
    if (m_flipVertical)
    {
        int32_t height = rect.bottom - rect.top;
        rect.top = 2 * cy - rect.bottom;
        rect.bottom = rect.top + height;
    }
}

void CAnnotationBase::ApplyRotationTransform(VDGraphicsContext* context)
{
    if (context == nullptr || !HasRotation(m_rotation))
        return;
    VDPointF c = GetCentre();
    CVDMatrix rotation;
    rotation.RotateAt(m_rotation, &c);
    // The rotation is multiplied onto the context's current transform rather than replacing it.
    context->MultiplyTransform(&rotation);
}

void CAnnotationBase::ApplyFlipTransform(VDGraphicsContext* context)
{
    if (context == nullptr)
        return;
    VDPointF c = GetCentre();
    if (m_flipHorizontal)
    {
        // Translating to the centre, scaling by -1 and translating back mirrors the drawing about
        // the centre line.
        context->TranslateTransform(c.x, 0.0f);
        context->ScaleTransform(-1.0f, 1.0f);
        context->TranslateTransform(-c.x, 0.0f);
    }
    if (m_flipVertical)
    {
        context->TranslateTransform(0.0f, c.y);
        context->ScaleTransform(1.0f, -1.0f);
        context->TranslateTransform(0.0f, -c.y);
    }
}

void CAnnotationBase::BeginRotatedDraw(VDGraphicsContext* context, float& clipX, float& clipY,
                                       float& clipWidth, float& clipHeight)
{
    if (context == nullptr)
        return;
    VDPointF c = GetCentre();
    CVDMatrix rotation;
    // The context is rotated about the centre. The clip rect is then taken back into the object's
    // unrotated frame by rotating its corners the other way and taking their bounding box, so clip
    // tests in object coordinates cover everything visible. The clip values are in-out.
    rotation.RotateAt(m_rotation, &c);
    context->MultiplyTransform(&rotation);
    if (HasRotation(m_rotation))
    {
        VDPointF corners[4] = {VDPointF(clipX, clipY), VDPointF(clipX + clipWidth, clipY),
                               VDPointF(clipX, clipY + clipHeight),
                               VDPointF(clipX + clipWidth, clipY + clipHeight)};
        RotateCornersAbout(corners, -m_rotation, c);
        Box box = BoxOf(corners);
        clipX = box.left;
        clipY = box.top;
        clipWidth = box.right - box.left;
        clipHeight = box.bottom - box.top;
    }
    ApplyFlipTransform(context);
    // Mirrors the clip in the same way as the flip transform. With the centre at x 50, a clip at x
    // 0 with width 30 moves to x 70.
    if (m_flipHorizontal)
        clipX = 2.0f * c.x - clipX - clipWidth;
    if (m_flipVertical)
        clipY = 2.0f * c.y - clipY - clipHeight;
}

// --- Handle room and positions ---------------------------------------------

void CAnnotationBase::InflateForHandles(VDRectF& rect, float zoom)
{
    // Handle room is 3.5 screen units on each side. At zoom 2 that is 1.75 page units.
    float d = 3.5f / zoom;
    rect.x -= d;
    rect.y -= d;
    rect.width += 2.0f * d;
    rect.height += 2.0f * d;
}

void CAnnotationBase::DeflateForHandles(VDRectF& rect, float zoom)
{
    float d = 3.5f / zoom;
    rect.x += d;
    rect.y += d;
    rect.width -= 2.0f * d;
    rect.height -= 2.0f * d;
}

// With handles, the rect grows 32/zoom upward for the rotation handle, which sits 16/zoom above
// the frame, and 14/zoom right and down. It also grows 9/zoom to the left when narrower than 8.
// For example, at zoom 1 a frame (0,0,100,50) with no rotation becomes left 0, top -32, right 114,
// bottom 64.
RECT CAnnotationBase::GetBounds(bool withHandles, float zoom)
{
    VDRectF r(m_x, m_y, m_width, m_height);
    InflateForStroke(r, zoom);
    InflateForHandles(r, zoom);
    if (withHandles)
    {
        float extra = r.width < 8.0f ? 9.0f / zoom : 0.0f;
        r.x -= extra;
        r.y -= 32.0f / zoom;
        r.width += extra + 14.0f / zoom;
        r.height += 14.0f / zoom + 32.0f / zoom;
    }
    VDPointF c[4];
    GetRotatedCorners(r.x, r.y, r.width, r.height, c);
    Box box = BoxOf(c);
    RECT out;
    out.left = TruncToInt(box.left);
    out.top = TruncToInt(box.top);
    out.right = TruncToInt(box.right);
    out.bottom = TruncToInt(box.bottom);
    return out;
}

// Each output is optional. The stroke rect excludes handle room, the frame includes it, the resize
// handle is the frame's bottom-right, and the rotation handle is 16/zoom above the frame's top
// centre.
void CAnnotationBase::GetHandlePoints(float zoom, VDPointF* resizePoint, VDRectF* frame,
                                      VDPointF* rotationPoint, VDRectF* strokeRect)
{
    VDRectF s(m_x, m_y, m_width, m_height);
    InflateForStroke(s, zoom);
    VDRectF f = s;
    InflateForHandles(f, zoom);
    if (strokeRect)
        *strokeRect = s;
    if (frame)
        *frame = f;
    if (resizePoint)
        *resizePoint = VDPointF(f.x + f.width, f.y + f.height);
    if (rotationPoint)
        *rotationPoint = VDPointF(f.x + f.width / 2.0f, f.y - 16.0f / zoom);
}

static VDPointF ButtonPointFrom(CAnnotationBase* object, const VDRectF& frame, VDPointF corner, float zoom)
{
    // The corner is rotated onto the page, clamped, taken back and nudged 4/zoom left and down.
    // The point is accepted only if it stays within the frame grown by 5/zoom, so a corner that
    // clamping moved far gives no button.
    object->RotatePoint(corner);
    ClampButtonPoint(corner, zoom);
    object->UnrotatePoint(corner);
    corner.x -= 4.0f / zoom;
    corner.y += 4.0f / zoom;
    VDRectF room = frame;
    float g = 5.0f / zoom;
    room.x -= g;
    room.y -= g;
    room.width += 2.0f * g;
    room.height += 2.0f * g;
    return InHalfOpen(room, corner) ? corner : NoCornerButton;
}

VDPointF CAnnotationBase::GetCornerButtonPoint(float zoom)
{
    VDRectF f;
    GetHandlePoints(zoom, nullptr, &f, nullptr);
    return ButtonPointFrom(this, f, VDPointF(f.x + f.width, f.y), zoom);
}

VDPointF CAnnotationBase::GetLeftCornerButtonPoint(float zoom)
{
    VDRectF f;
    GetHandlePoints(zoom, nullptr, &f, nullptr);
    return ButtonPointFrom(this, f, VDPointF(f.x, f.y), zoom);
}

bool CAnnotationBase::IsLargeEnoughForHandles(float zoom)
{
    // Either side of the rotated, stroked bounds longer than 24/zoom is enough.
    RECT b = GetBounds(false, zoom);
    float limit = 24.0f / zoom;
    return static_cast<float>(b.right) - static_cast<float>(b.left) > limit ||
           static_cast<float>(b.bottom) - static_cast<float>(b.top) > limit;
}

bool CAnnotationBase::IsLargeEnoughForIndicators(float zoom) const
{
    // Uses the unrotated size without stroke, and both sides must exceed 32/zoom.
    float limit = 32.0f / zoom;
    return m_width > limit && m_height > limit;
}

VDRectF CAnnotationBase::GetHyperlinkIndicatorRect(float zoom)
{
    VDRectF s(m_x, m_y, m_width, m_height);
    InflateForStroke(s, zoom);
    // A square of 18/zoom inside the stroke rect's bottom-left corner.
    float q = 18.0f / zoom;
    return VDRectF(s.x, s.y + s.height - q, q, q);
}

VDRectF CAnnotationBase::GetSoundIndicatorRect(float zoom)
{
    VDRectF r = GetHyperlinkIndicatorRect(zoom);
    // The sound square moves one square to the right when the link indicator occupies the corner,
    // which is when a link is set and its area is 0.
    if (!m_hyperlink.IsEmpty() && m_hyperlinkArea == 0)
        r.x += r.width;
    return r;
}

// --- Hit testing ---------------------------------------------------------------

int CAnnotationBase::HitTest(int x, int y, float zoom, int flags, CAtlString* text)
{
    // A zoom of -1 means 1. Zero, negative, NaN or infinite zoom hits nothing.
    if (zoom == -1.0f)
        zoom = 1.0f;
    else if (!(zoom > 0.0f) || !std::isfinite(zoom))
        return HitNothing;
    // A coarse test in page coordinates against the handle-inclusive bounds; PtInRect leaves out
    // the right and bottom edges.
    RECT b = GetBounds(true, zoom);
    POINT pt = {x, y};
    if (!PtInRect(&b, pt))
        return HitNothing;
    VDPointF p(static_cast<float>(x), static_cast<float>(y));
    // Every test below works in the object's unrotated frame. They run in a fixed order: link
    // indicator, sound indicator, handles, corner buttons, then body.
    UnrotatePoint(p);
    int r;
    if (flags & HitTestFlagHyperlink)
    {
        r = HitTestHyperlinkIndicator(flags, p, zoom, text);
        if (r != HitNothing)
            return r;
    }
    if (flags & HitTestFlagSound)
    {
        r = HitTestSoundIndicator(flags, p, zoom, text);
        if (r != HitNothing)
            return r;
    }
    r = HitTestHandles(p, zoom, flags);
    if (r != HitNothing)
        return r;
    if (flags & HitTestFlagCornerButtons)
    {
        r = HitTestLeftCornerButton(p, zoom);
        if (r != HitNothing)
            return r;
        r = HitTestCornerButton(p, zoom);
        if (r != HitNothing)
            return r;
    }
    // The body is tested only when the flags carry one of these bits.
    if ((flags & (0x2 | 0x80 | 0x100 | 0x400 | 0x2000 | 0x4000)) == 0)
        return HitNothing;
    // The flip is applied only for the body test; handles and buttons are tested in the unflipped
    // frame.
    ApplyFlip(p);
    r = HitTestBody(p, zoom, flags);
    if (r == HitNothing)
        return HitNothing;
    // A whole-object link overrides what the body test returned, and a sound launch of 1 does the
    // same otherwise.
    if (m_hyperlinkArea == 1)
    {
        if (text)
            *text = m_hyperlink;
        return HitHyperlink;
    }
    if (m_soundLaunch != 1)
        return r;
    if (text)
        *text = GetSoundFilePath().GetString();
    return HitSound;
}

int CAnnotationBase::HitTestHandles(const VDPointF& point, float zoom, int flags)
{
    bool resizable = CanResize();
    // An object that can neither resize nor rotate has no handles to hit.
    if (!resizable && (m_lockFlags & LockNoRotate))
        return HitNothing;
    VDPointF resize, rotation;
    GetHandlePoints(zoom, &resize, nullptr, &rotation);
    // A square of 14/zoom around the pointer, doubled for large objects, must hold the handle
    // point.
    VDRectF box = SquareAbout(point, 14.0f / zoom);
    if (resizable)
    {
        if (IsLargeEnoughForIndicators(zoom))
            DoubleAboutCentre(box);
        if (InHalfOpen(box, resize) && (flags & HitTestFlagResize))
            return HitResizeHandle;
    }
    // The rotation test grows the square by a further 1 page unit on each side, whatever the zoom.
    box.x -= 1.0f;
    box.y -= 1.0f;
    box.width += 2.0f;
    box.height += 2.0f;
    if (InHalfOpen(box, rotation) && (flags & HitTestFlagRotate))
        return HitRotationHandle;
    return HitNothing;
}

int CAnnotationBase::HitTestCornerButton(const VDPointF& point, float zoom)
{
    // Unlike the left button, the right corner button is hit only on objects large enough for
    // handles.
    if (!IsLargeEnoughForHandles(zoom))
        return HitNothing;
    VDPointF c = GetCornerButtonPoint(zoom);
    if (IsNoButton(c))
        return HitNothing;
    VDRectF box = SquareAbout(c, 16.0f / zoom);
    if (IsLargeEnoughForIndicators(zoom))
        DoubleAboutCentre(box);
    return InHalfOpen(box, point) ? HitCornerButton : HitNothing;
}

int CAnnotationBase::HitTestLeftCornerButton(const VDPointF& point, float zoom)
{
    VDPointF c = GetLeftCornerButtonPoint(zoom);
    if (IsNoButton(c))
        return HitNothing;
    VDRectF box = SquareAbout(c, 16.0f / zoom);
    if (IsLargeEnoughForIndicators(zoom))
        DoubleAboutCentre(box);
    // A hit on the left button counts as a body hit.
    return InHalfOpen(box, point) ? HitBody : HitNothing;
}

int CAnnotationBase::HitTestHyperlinkIndicator(int, const VDPointF& point, float zoom, CAtlString* text)
{
    // A whole-object link (area 1) is found by the body test, so it has no indicator to hit.
    if (m_hyperlink.IsEmpty() || m_hyperlinkArea == 1)
        return HitNothing;
    if (!StrictlyInside(GetHyperlinkIndicatorRect(zoom), point))
        return HitNothing;
    if (text)
        *text = m_hyperlink;
    return HitHyperlink;
}

int CAnnotationBase::HitTestSoundIndicator(int, const VDPointF& point, float zoom, CAtlString* text)
{
    if (m_soundToken.IsEmpty())
        return HitNothing;
    // When sound launches from the body, the indicator is hit-tested only if a whole-object link
    // owns the body.
    if (m_soundLaunch == 1 && (m_hyperlink.IsEmpty() || m_hyperlinkArea != 1))
        return HitNothing;
    if (!StrictlyInside(GetSoundIndicatorRect(zoom), point))
        return HitNothing;
    if (text)
        *text = GetSoundFilePath().GetString();
    return HitSound;
}

int CAnnotationBase::HitTestBody(const VDPointF& point, float, int flags)
{
    if (!(flags & HitTestFlagBody))
        return HitNothing;
    VDRectF s(m_x, m_y, m_width, m_height);
    InflateForStroke(s, 0.0f);
    if (!InHalfOpen(s, point))
        return HitNothing;
    // The body gives sound when it launches sound and no link covers the whole object.
    if (m_soundLaunch == 1 && (m_hyperlink.IsEmpty() || m_hyperlinkArea == 0))
        return HitSound;
    if (m_hyperlinkArea == 1)
        return HitHyperlink;
    return HitBody;
}

// --- Overlap tests ---------------------------------------------------------------

static VDRectF RectFromRECT(const RECT& q)
{
    // Each edge is converted before subtracting, so extreme edges such as -2e9 and 2e9 cannot
    // overflow an int.
    return VDRectF(static_cast<float>(q.left), static_cast<float>(q.top),
                   static_cast<float>(q.right) - static_cast<float>(q.left),
                   static_cast<float>(q.bottom) - static_cast<float>(q.top));
}

int CAnnotationBase::IntersectsRect(const RECT& rect)
{
    // Uses the model rect, with no stroke, handles or rotation.
    return RectRelation(VDRectF(m_x, m_y, m_width, m_height), RectFromRECT(rect));
}

bool CAnnotationBase::IsOutsideClip(float clipX, float clipY, float clipWidth, float clipHeight)
{
    RECT r = {TruncToInt(clipX), TruncToInt(clipY), TruncToInt(clipX + clipWidth),
              TruncToInt(clipY + clipHeight)};
    // The clip is truncated to whole units; relation 1, no overlap, means outside.
    return IsInsideRect(r) == 1;
}

int CAnnotationBase::IsInsideRect(const RECT& rect)
{
    // Uses the rotated, stroked and handle-padded bounds at zoom 1.
    return RectRelation(RectFromRECT(GetBounds(false, 1.0f)), RectFromRECT(rect));
}

// --- Resizing and rotating by handle ---------------------------------------------

HRESULT CAnnotationBase::PositionHandle(int handle, float zoom, float x, float y, bool keepAspect,
                                        float* distance)
{
    if (handle == HitRotationHandle)
    {
        VDPointF c = GetCentre();
        float dx = x - c.x;
        float dy = y - c.y;
        float length = std::sqrt(dx * dx + dy * dy);
        if (!(length > 0.0f) || !std::isfinite(length))
            return S_OK;
        // Measures the pointer's angle clockwise from straight up about the centre. asin gives -90
        // to 90, and a pointer below the centre is reflected by 180 - angle. Directly right gives
        // 90, directly below gives 180, and down-left gives 180 - (-45) = 225. Clamping keeps
        // asin's argument in range despite rounding. A pointer on the centre changes nothing.
        float angle = std::asin(std::max(-1.0f, std::min(1.0f, dx / length))) * 180.0f / Pi;
        if (dy > 0.0f)
            angle = 180.0f - angle;
        SetRotation(SnapAngle(angle));
        return S_OK;
    }
    if (handle == HitResizeHandle)
    {
        float ignored = 0.0f;
        VDPointF p(x, y);
        UnrotatePoint(p);
        VDRectF r = ComputeResizedRect(zoom, p, keepAspect, distance ? distance : &ignored);
        float minWidth = 0.0f, minHeight = 0.0f;
        GetMinimumSize(&minWidth, &minHeight);
        // A result smaller than the minimum size leaves the bounds unchanged, and S_OK is still
        // returned.
        if (minWidth <= r.width && minHeight <= r.height)
            SetBoundsLTRB(r.x, r.y, r.x + r.width, r.y + r.height);
        return S_OK;
    }
    return E_INVALIDARG;
}

VDRectF CAnnotationBase::ComputeResizedRect(float zoom, const VDPointF& point, bool keepAspect,
                                            float* distance)
{
    float ignored = 0.0f;
    if (distance == nullptr)
        distance = &ignored;
    *distance = 0.0f;
    VDRectF original(m_x, m_y, m_width, m_height);
    VDRectF r = original;
    // Decided on the original size, before stroke and handle room are added.
    bool small = r.width <= 1.0f || r.height <= 1.0f;
    InflateForStroke(r, zoom);
    InflateForHandles(r, zoom);
    if (!keepAspect)
    {
        // The resize handle sits at the frame's corner, so the new size is measured from the frame
        // and then deflated back to the model rect.
        r.width = point.x - r.x;
        r.height = point.y - r.y;
    }
    else
    {
        *distance = ResizeKeepingAspect(r, point, small);
    }
    DeflateForHandles(r, zoom);
    DeflateForStroke(r, zoom);
    float minWidth = 0.0f, minHeight = 0.0f;
    GetMinimumSize(&minWidth, &minHeight);
    if (!keepAspect)
    {
        // A free resize that crosses to zero or below falls back to the minimum size, while a
        // proportional one keeps the original rect.
        if (r.width <= 0.0f)
            r.width = minWidth;
        if (r.height <= 0.0f)
            r.height = minHeight;
    }
    else if (r.width <= 0.0f || r.height <= 0.0f)
    {
        return original;
    }
    // The object rotates about its own centre, and a new size moves that centre. The rect is
    // shifted by the difference between where its top-left appears under the old centre and under
    // the new one. With no rotation the shift is zero.
    VDPointF q(r.x, r.y);
    RotatePoint(q);
    VDPointF q2(r.x, r.y);
    RotatePointAbout(q2, VDPointF(r.x + r.width * 0.5f, r.y + r.height * 0.5f));
    return VDRectF(r.x + q.x - q2.x, r.y + q.y - q2.y, r.width, r.height);
}

float CAnnotationBase::ResizeKeepingAspect(VDRectF& rect, const VDPointF& point, bool small)
{
    float minWidth = 0.0f, minHeight = 0.0f;
    GetMinimumSize(&minWidth, &minHeight);
    if (rect.width == 0.0f)
        rect.width = minWidth;
    if (rect.height == 0.0f)
        rect.height = minHeight;
    // k is the height-to-width ratio. A negative ratio, possible only with a negative dimension,
    // leaves the rect unchanged and returns 120.
    float k = rect.height / rect.width;
    if (k < 0.0f)
        return 120.0f;
    VDRectF old = rect;
    float sum = point.x + point.y;
    // The new corner lies on the ray from the top-left with slope k and on the line x + y =
    // pointer.x + pointer.y. For example, with rect (0,0,100,50), k 0.5 and pointer (120,30), the
    // sum is 150 and x2 = 150 / 1.5 = 100, giving 100 by 50 at a distance of about 28.3 from the
    // pointer.
    float x2 = ((rect.y - rect.x * k) - sum) / (-1.0f - k);
    rect.width = x2 - rect.x;
    rect.height = (sum - x2) - rect.y;
    // A small object is never shrunk this way; it keeps its size instead.
    if (small && (rect.width < old.width || rect.height < old.height))
        rect = old;
    float dx = rect.x + rect.width - point.x;
    float dy = rect.y + rect.height - point.y;
    return std::sqrt(dx * dx + dy * dy);
}

HRESULT CAnnotationBase::MapToNewBounds(float oldLeft, float oldTop, float oldRight, float oldBottom,
                                        float newLeft, float newTop, float newRight, float newBottom,
                                        float frameAngle)
{
    // A zero-width or zero-height old frame gives a scale of 1. For example, old 0 to 100 with new
    // 0 to 50 gives 0.5.
    float sx = (oldRight != oldLeft) ? (newRight - newLeft) / (oldRight - oldLeft) : 1.0f;
    float sy = (oldTop != oldBottom) ? (newTop - newBottom) / (oldTop - oldBottom) : 1.0f;
    VDPointF corners[4];
    GetRotatedCorners(m_x, m_y, m_width, m_height, corners);
    VDPointF oldCentre((oldLeft + oldRight) / 2.0f, (oldTop + oldBottom) / 2.0f);
    VDPointF newCentre((newLeft + newRight) / 2.0f, (newTop + newBottom) / 2.0f);
    // The corners leave the old frame's rotation, are scaled into the new frame, and are rotated
    // by the frame angle about the new centre.
    RotateCornersAbout(corners, -frameAngle, oldCentre);
    for (VDPointF& p : corners)
    {
        p.x = (p.x - oldLeft) * sx + newLeft;
        p.y = (p.y - oldTop) * sy + newTop;
    }
    RotateCornersAbout(corners, frameAngle, newCentre);
    VDPointF centre((corners[0].x + corners[3].x) / 2.0f, (corners[0].y + corners[3].y) / 2.0f);
    // The object's own rotation is removed about the centre of the diagonal from corner 0 to
    // corner 3, which leaves an axis-aligned rect. min and fabs keep it positive when a negative
    // scale mirrors it.
    for (VDPointF& p : corners)
        UnrotatePointAbout(p, centre);
    CLongProp direction(PropLineDirection, 0);
    // The line direction is read before the bounds are rewritten and set back afterwards, so that
    // it survives the rewrite.
    bool haveDirection = SUCCEEDED(GetProperty(&direction));
    m_x = std::min(corners[0].x, corners[3].x);
    m_y = std::min(corners[0].y, corners[3].y);
    m_width = std::fabs(corners[3].x - corners[0].x);
    m_height = std::fabs(corners[3].y - corners[0].y);
    if (haveDirection)
        SetProperty(&direction);
    return S_OK;
}

HRESULT CAnnotationBase::FinishCreateRect(const VDPointF& start, VDPointF& end, float defaultSize)
{
    // Unsigned subtraction stays correct when the tick counter wraps.
    uint32_t elapsed = PageTickCount() - m_creationStartTime;
    // Under 201 ms with at most 3 units of movement on each axis counts as a click. A click sizes
    // the object so its longer side is defaultSize and keeps its proportions, a zero side counting
    // as 1. For example, 40 by 20 with default 100 becomes 100 by 50, and 0 by 0 becomes 100 by
    // 100.
    if (elapsed < 201 && std::fabs(end.x - start.x) <= 3.0f && std::fabs(end.y - start.y) <= 3.0f)
    {
        float w = m_width == 0.0f ? 1.0f : m_width;
        float h = m_height == 0.0f ? 1.0f : m_height;
        if (w >= h)
        {
            h = h * defaultSize / w;
            w = defaultSize;
        }
        else
        {
            w = w * defaultSize / h;
            h = defaultSize;
        }
        SetBoundsLTRB(m_x, m_y, m_x + w, m_y + h);
        // end is reported as the bottom-right of the bounds that SetBoundsLTRB actually stored.
        end = VDPointF(m_x + m_width, m_y + m_height);
        return S_OK;
    }
    // A drag in any direction is normalised to a top-left corner and positive size.
    float left = std::min(start.x, end.x);
    float top = std::min(start.y, end.y);
    SetBoundsLTRB(left, top, left + std::fabs(end.x - start.x), top + std::fabs(end.y - start.y));
    return S_OK;
}
