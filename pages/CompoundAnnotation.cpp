/*
 * Implements a container page object whose children in m_children are drawn, hit-tested, moved,
 * scaled and saved through it. Its own rectangle is the frame the children are scaled from.
 * ScaleChildrenTo and SetBoundsLTRB map each child's box in proportion from the old rectangle to
 * the new one, so the old rectangle must still be in place when they run. RecalculateBounds
 * rebuilds the rectangle from the children, rotations included. m_strokeExtent caches the widest
 * child stroke, which sizes the selection margin. Saving a rotated container turns each child
 * about the container's centre, writes it, then restores its exact geometry.
 */
#include "pages/CompoundAnnotation.h"

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDGeometry.h"
#include "drawing/VDMatrix.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageAttributes.h"
#include "pages/PageServices.h"
#include "pages/PageWriter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

namespace
{

// The handle code PositionHandle treats as a resize. The default size sets the longer side when
// creation starts and the minimum passed to FinishCreateRect.
const int ResizeHandle = 16;
const float CreateDefaultSize = 20.0f;

} // namespace

VDPointF GetAnnotationCenter(IAnnotation4Base* object)
{
    // A null object gives (0,0).
    float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
    if (object != nullptr)
        object->GetBoundsLTRB(&l, &t, &r, &b);
    return VDPointF((l + r) / 2.0f, (t + b) / 2.0f);
}

void RotateAnnotationAbout(IAnnotation4Base* object, const VDPointF& centre, float angle)
{
    if (object == nullptr || angle == 0.0f)
        return;
    // Moves the object so its own centre lands where the turn about `centre` carries it, then adds
    // the angle to its own rotation. This has the same effect as turning it about `centre`.
    VDPointF c = GetAnnotationCenter(object);
    VDPointF turned = c;
    CVDMatrix matrix;
    matrix.RotateAt(angle, &centre);
    matrix.TransformPoints(&turned, 1);
    object->Offset(turned.x - c.x, turned.y - c.y);
    object->SetRotation(object->GetRotation() + angle);
}

CCompoundAnnotation::CCompoundAnnotation(IAnnotationOwner* owner)
    : CAnnotationBase(owner), m_createStart(0.0f, 0.0f), m_createEnd(0.0f, 0.0f), m_strokeExtent(0.0f)
{
    // The container starts with a selection margin of 10.
    m_classFlagA = true;
    m_selectionMargin = 10.0f;
}

CCompoundAnnotation::~CCompoundAnnotation()
{
    ReleaseChildren();
}

HRESULT CCompoundAnnotation::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    // The extent is recomputed and cached on every request. A value of the wrong type still gets
    // S_OK with nothing written.
    if (value->id == PropStrokeExtent)
    {
        m_strokeExtent = GetChildrenStrokeExtent();
        if (auto* f = dynamic_cast<CFloatProp*>(value))
            f->value = m_strokeExtent;
        return S_OK;
    }
    if (value->id == PropChildList)
    {
        // Hands out the address of the live child array itself, not a copy.
        if (auto* p = dynamic_cast<CPointerProp*>(value))
            p->value = &m_children;
        return S_OK;
    }
    return CAnnotationBase::GetProperty(value);
}

HRESULT CCompoundAnnotation::LoadFromElement(TiXmlElement* element)
{
    CAnnotationBase::LoadFromElement(element);
    float angle = 0.0f;
    bool flipH = false, flipV = false;
    // The rotation and flips from pgd_transform are set before the children load. The base load's
    // result is ignored; only a child-loading failure is returned.
    ParseTransformAttribute(element, "pgd_transform", &angle, &flipH, &flipV);
    m_flipHorizontal = flipH;
    m_flipVertical = flipV;
    SetRotation(angle);
    HRESULT hr = LoadAnnotationChildren(&m_children, element, m_owner);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CCompoundAnnotation::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                                    float clipHeight, int flag, float zoom)
{
    if (context == nullptr)
        return E_INVALIDARG;
    // BeginRotatedDraw changes the context's transform; it is saved here and restored after the
    // children draw.
    CVDMatrix saved;
    context->GetTransform(&saved);
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    RECT clip = {TruncToInt(clipX), TruncToInt(clipY), TruncToInt(clipX + clipWidth),
                 TruncToInt(clipY + clipHeight)};
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        IAnnotation4Base* child = m_children[i];
        // Children whose unrotated bounds miss the truncated clip rectangle are skipped.
        RECT bounds = child->GetBounds(false, zoom);
        RECT common;
        if (IntersectRect(&common, &bounds, &clip))
            child->Render(context, clipX, clipY, clipWidth, clipHeight, flag, zoom);
    }
    context->SetTransform(&saved);
    return S_OK;
}

HRESULT CCompoundAnnotation::BeginCreate(VDGraphicsContext*, float x, float y, int, float)
{
    m_createStart = VDPointF(x, y);
    m_createEnd = VDPointF(x + 1.0f, y + 1.0f);
    m_creationStartTime = PageTickCount();
    // A compound without extent has no aspect to keep: it is left alone.
    if (m_width == 0.0f || m_height == 0.0f)
        return S_OK;
    // Scales the children so the longer side becomes 20 and the aspect ratio is kept. Example:
    // 100x50 becomes 20x10 with its top-left at (x,y).
    if (m_width <= m_height)
        ScaleChildrenTo(x, y, CreateDefaultSize * m_width / m_height, CreateDefaultSize);
    else
        ScaleChildrenTo(x, y, CreateDefaultSize, CreateDefaultSize * m_height / m_width);
    return S_OK;
}

HRESULT CCompoundAnnotation::ContinueCreate(VDGraphicsContext*, float x, float y, int, float, RECT* repaint)
{
    VDPointF previous = m_createEnd;
    m_createEnd = VDPointF(x, y);
    // The box spans from the start to the pointer with at least one unit per side. Children are
    // rescaled only once the pointer has left the start in some axis.
    float left = std::min(m_createStart.x, x);
    float top = std::min(m_createStart.y, y);
    float right = std::max(m_createStart.x, x);
    float bottom = std::max(m_createStart.y, y);
    bool hasExtent = right > left || bottom > top;
    if (right == left)
        right = left + 1.0f;
    if (bottom == top)
        bottom = top + 1.0f;
    if (hasExtent && m_width != 0.0f && m_height != 0.0f)
        ScaleChildrenTo(left, top, right - left, bottom - top);
    if (repaint != nullptr)
    {
        // The repaint box covers the previous pointer, the new box and the container's top-left,
        // padded by 15. SaturatedAdd keeps the padding from overflowing int.
        repaint->left = SaturatedAdd(TruncToInt(std::min({previous.x, left, m_x})), -15);
        repaint->top = SaturatedAdd(TruncToInt(std::min({previous.y, top, m_y})), -15);
        repaint->right = SaturatedAdd(TruncToInt(std::max({previous.x, right, m_x})), 15);
        repaint->bottom = SaturatedAdd(TruncToInt(std::max({previous.y, bottom, m_y})), 15);
    }
    return S_OK;
}

HRESULT CCompoundAnnotation::EndCreate(VDGraphicsContext*, float x, float y, float)
{
    m_createEnd = VDPointF(x, y);
    return FinishCreateRect(m_createStart, m_createEnd, CreateDefaultSize);
}

HRESULT CCompoundAnnotation::PositionHandle(int handle, float zoom, float x, float y, bool keepAspect,
                                            float* distance)
{
    // The extent is refreshed first so the margins used while dragging match the current children.
    m_strokeExtent = GetChildrenStrokeExtent();
    if (handle != ResizeHandle)
        return CAnnotationBase::PositionHandle(handle, zoom, x, y, keepAspect, distance);
    // A near-zero side gives no ratio to scale from, so the handle is ignored.
    if (std::fabs(m_width) < 0.0001f || std::fabs(m_height) < 0.0001f)
        return S_OK;
    // The base moves the rectangle through SetBoundsLTRB, which here would
    // move the children too; lay them out from the old rectangle instead.
    float oldX = m_x, oldY = m_y, oldW = m_width, oldH = m_height;
    HRESULT hr = CAnnotationBase::PositionHandle(handle, zoom, x, y, keepAspect, distance);
    float newX = m_x, newY = m_y, newW = m_width, newH = m_height;
    m_x = oldX;
    m_y = oldY;
    m_width = oldW;
    m_height = oldH;
    ScaleChildrenTo(newX, newY, newW, newH);
    return hr;
}

HRESULT CCompoundAnnotation::SetBoundsLTRB(float left, float top, float right, float bottom)
{
    // An unchanged rectangle returns early, so children are not needlessly rescaled.
    if (left == m_x && right == m_x + m_width && top == m_y && bottom == m_y + m_height)
        return S_OK;
    // An old side under 0.001 gives a factor of 0, collapsing children onto the new left or top.
    // Example: old (0,0) 100x50, new (10,10)-(210,60): sx 2, sy 1, and a child at (20,10)-(40,20)
    // goes to (50,20)-(90,30).
    float sx = m_width >= 0.001f ? (right - left) / m_width : 0.0f;
    float sy = m_height >= 0.001f ? (bottom - top) / m_height : 0.0f;
    const size_t count = m_children.GetCount();
    for (size_t i = 0; i < count; ++i)
    {
        IAnnotation4Base* child = m_children[i];
        // Each child's line direction is read before its box changes and set back afterwards, so a
        // line keeps its diagonal.
        CLongProp direction(PropLineDirection, 0);
        HRESULT asked = child->GetProperty(&direction);
        float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
        child->GetBoundsLTRB(&l, &t, &r, &b);
        float newLeft = (l - m_x) * sx + left;
        float newTop = (t - m_y) * sy + top;
        child->SetBoundsLTRB(newLeft, newTop, newLeft + (r - l) * sx, newTop + (b - t) * sy);
        if (asked == S_OK)
            child->SetProperty(&direction);
    }
    // The base Offset moves only this rectangle; this class's Offset would move the children a
    // second time.
    CAnnotationBase::Offset(left - m_x, top - m_y);
    m_width = right - left;
    m_height = bottom - top;
    return S_OK;
}

bool CCompoundAnnotation::KeepGeometry(CAtlArray<float>* kept)
{
    // Appends this object's values, then each child's in order. The result is false if any child
    // is not a CAnnotationBase or could not keep its geometry whole.
    bool whole = CAnnotationBase::KeepGeometry(kept);
    const size_t count = m_children.GetCount();
    for (size_t i = 0; i < count; ++i)
    {
        auto* child = dynamic_cast<CAnnotationBase*>(m_children[i].p);
        if (child == nullptr)
            whole = false;
        else if (!child->KeepGeometry(kept))
            whole = false;
    }
    return whole;
}

void CCompoundAnnotation::PutBackGeometry(const float** next)
{
    CAnnotationBase::PutBackGeometry(next);
    // Walks the children in the same order as KeepGeometry; children that are not CAnnotationBase
    // added nothing and are skipped, keeping the reading aligned.
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        if (auto* child = dynamic_cast<CAnnotationBase*>(m_children[i].p))
            child->PutBackGeometry(next);
    }
}

HRESULT CCompoundAnnotation::Offset(float dx, float dy)
{
    // Children move first, then this rectangle.
    for (size_t i = 0; i < m_children.GetCount(); ++i)
        m_children[i]->Offset(dx, dy);
    return CAnnotationBase::Offset(dx, dy);
}

HRESULT CCompoundAnnotation::HandleClick()
{
    // Goes from the top child down; only shape children are asked, and the first returning HitBody
    // wins. If none does, the result is S_FALSE.
    for (size_t i = m_children.GetCount(); i-- > 0;)
    {
        IAnnotation4Base* child = m_children[i];
        if (child->GetAnnotationType() == AnnotationTypeShape && child->HandleClick() == HitBody)
            return HitBody;
    }
    return S_FALSE;
}

int CCompoundAnnotation::HitTestHyperlinkIndicator(int flags, const VDPointF& point, float zoom,
                                                   CAtlString* text)
{
    // The children get the point as it was given; the sound test below mirrors it first.
    int code = HitNothing;
    CComPtr<IAnnotation4Base> child;
    HitTestChildren(point, zoom, flags, &code, &child, text);
    if (code == HitHyperlink)
        return HitHyperlink;
    return CAnnotationBase::HitTestHyperlinkIndicator(flags, point, zoom, text);
}

int CCompoundAnnotation::HitTestSoundIndicator(int flags, const VDPointF& point, float zoom, CAtlString* text)
{
    // ApplyFlip mirrors the point before the children and the base test it.
    VDPointF mirrored = point;
    ApplyFlip(mirrored);
    int code = HitNothing;
    CComPtr<IAnnotation4Base> child;
    HitTestChildren(mirrored, zoom, flags, &code, &child, text);
    if (code == HitSound)
        return HitSound;
    return CAnnotationBase::HitTestSoundIndicator(flags, mirrored, zoom, text);
}

int CCompoundAnnotation::HitTestBody(const VDPointF& point, float zoom, int flags)
{
    int code = HitNothing;
    CComPtr<IAnnotation4Base> child;
    HitTestChildren(point, zoom, flags, &code, &child);
    // Any child result counts as a body hit, including code 8.
    if (code != HitNothing)
        return HitBody;
    return CAnnotationBase::HitTestBody(point, zoom, flags);
}

void CCompoundAnnotation::DeflateForStroke(VDRectF& rect, float)
{
    // Uses the cached m_strokeExtent as it was last refreshed by GetProperty, PositionHandle or
    // RecalculateBounds.
    float m = m_selectionMargin + m_strokeExtent;
    rect.x += m;
    rect.y += m;
    rect.width -= 2.0f * m;
    rect.height -= 2.0f * m;
}

void CCompoundAnnotation::InflateForStroke(VDRectF& rect, float)
{
    float m = m_selectionMargin + m_strokeExtent;
    rect.x -= m;
    rect.y -= m;
    rect.width += 2.0f * m;
    rect.height += 2.0f * m;
}

HRESULT CCompoundAnnotation::GetChildrenProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    bool answered = false;
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        // Each child answers into a fresh clone, and children that fail are skipped. The first
        // answer is copied; later font answers are intersected with it. Any other disagreement
        // resets the value to its default and returns S_FALSE at once. If no child answers, the
        // result is E_NOTIMPL.
        std::unique_ptr<CAnnProp> probe(value->Clone());
        if (FAILED(m_children[i]->GetProperty(probe.get())))
            continue;
        if (!answered)
        {
            value->CopyValue(*probe);
            answered = true;
        }
        else if (value->id == PropFontInfo)
        {
            value->IntersectWith(*probe);
        }
        else if (!value->Equals(*probe))
        {
            value->SetDefault();
            return S_FALSE;
        }
    }
    return answered ? S_OK : E_NOTIMPL;
}

float CCompoundAnnotation::GetChildrenStrokeExtent()
{
    float extent = 0.0f;
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        IAnnotation4Base* child = m_children[i];
        float value = 0.0f;
        // Text counts 8. Line types report their stroke margin, defaulting to 1. Shapes count half
        // their line width, defaulting to 3, which gives 1.5. Nested groups report their own
        // extent recursively. Other types count 0. The largest value wins, and no children gives
        // 0.
        switch (child->GetAnnotationType())
        {
        case AnnotationTypeText:
            value = 8.0f;
            break;
        case AnnotationTypePen:
        case AnnotationTypeStraightLine:
        case AnnotationTypeHighlighter:
        case AnnotationTypeFancyPen:
        {
            CFloatProp width(PropStrokeMargin, 1.0f);
            child->GetProperty(&width);
            value = width.value;
            break;
        }
        case AnnotationTypeShape:
        {
            CLongProp width(PropLineWidth, 3);
            child->GetProperty(&width);
            value = static_cast<float>(width.value) / 2.0f;
            break;
        }
        case AnnotationTypeGroup:
        {
            CFloatProp reach(PropStrokeExtent, 1.0f);
            child->GetProperty(&reach);
            value = reach.value;
            break;
        }
        default:
            break;
        }
        extent = std::max(extent, value);
    }
    return extent;
}

HRESULT CCompoundAnnotation::HitTestChildren(const VDPointF& point, float zoom, int flags, int* code,
                                             IAnnotation4Base** child, CAtlString* text)
{
    int found = HitNothing;
    IAnnotation4Base* remembered = nullptr;
    // Goes from the top child down. A body, link or sound hit returns at once with the child
    // AddRef'd for the caller to release. Children returning 8 are remembered; the lowest such
    // child is reported only when flag bit 8 is set.
    for (size_t i = m_children.GetCount(); i-- > 0;)
    {
        IAnnotation4Base* c = m_children[i];
        int r = c->HitTest(TruncToInt(point.x), TruncToInt(point.y), zoom, flags, text);
        if (r == HitBody || r == HitHyperlink || r == HitSound)
        {
            if (code)
                *code = r;
            if (child)
            {
                c->AddRef();
                *child = c;
            }
            return S_OK;
        }
        // Each child returning 8 overwrites the last one, so the bottommost child remains.
        if (r == 8)
            remembered = c;
    }
    if ((flags & 8) != 0 && remembered != nullptr)
    {
        found = 8;
        if (child)
        {
            remembered->AddRef();
            *child = remembered;
        }
    }
    if (code)
        *code = found;
    return S_OK;
}

HRESULT CCompoundAnnotation::HitTestChildren(const VDPointF& point, float zoom, int flags, int* code,
                                             IAnnotation4Base** child)
{
    // Tests with a local string whose value is thrown away.
    CAtlString text;
    return HitTestChildren(point, zoom, flags, code, child, &text);
}

HRESULT CCompoundAnnotation::HitTestChildrenAt(int x, int y, float zoom, int flags, int* code,
                                               IAnnotation4Base** child)
{
    VDPointF p(static_cast<float>(x), static_cast<float>(y));
    // Undoes this object's rotation so the point is in the frame the children are laid out in.
    UnrotatePoint(p);
    return HitTestChildren(p, zoom, flags, code, child);
}

HRESULT CCompoundAnnotation::ScaleChildrenTo(float x, float y, float width, float height)
{
    // Without extent there is nothing to scale from: the children stay.
    bool layout = m_width != 0.0f && m_height != 0.0f;
    // Children map the same way as in SetBoundsLTRB but without keeping line directions. The
    // rectangle is always set, even when there is no extent.
    float sx = layout ? width / m_width : 1.0f;
    float sy = layout ? height / m_height : 1.0f;
    for (size_t i = 0; layout && i < m_children.GetCount(); ++i)
    {
        IAnnotation4Base* child = m_children[i];
        float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
        child->GetBoundsLTRB(&l, &t, &r, &b);
        float newLeft = (l - m_x) * sx + x;
        float newTop = (t - m_y) * sy + y;
        child->SetBoundsLTRB(newLeft, newTop, newLeft + (r - l) * sx, newTop + (b - t) * sy);
    }
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    return S_OK;
}

HRESULT CCompoundAnnotation::RecalculateBounds()
{
    m_strokeExtent = GetChildrenStrokeExtent();
    if (m_children.IsEmpty())
    {
        // No children gives an empty rectangle at the origin.
        m_x = m_y = m_width = m_height = 0.0f;
        return S_OK;
    }
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        IAnnotation4Base* child = m_children[i];
        float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
        child->GetBoundsLTRB(&l, &t, &r, &b);
        VDPointF corners[4] = {VDPointF(l, t), VDPointF(r, t), VDPointF(l, b), VDPointF(r, b)};
        float angle = child->GetRotation();
        // Each child's corners are turned about its own centre, so the box encloses turned
        // children. Example: a 10x10 square at 45 degrees spans about 14.14.
        if (angle != 0.0f)
            RotateCornersAbout(corners, angle, VDPointF((l + r) / 2.0f, (t + b) / 2.0f));
        for (const VDPointF& p : corners)
        {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    }
    m_x = minX;
    m_y = minY;
    m_width = maxX - minX;
    m_height = maxY - minY;
    return S_OK;
}

HRESULT CCompoundAnnotation::SaveChildren(int mode, IVeltraXMLWriter* writer)
{
    // Metafile containers are never turned. The centre is taken once, before any child moves.
    bool turn = GetAnnotationType() != AnnotationTypeMetafile && m_rotation != 0.0f;
    VDPointF centre = GetAnnotationCenter(this);
    bool sawOne = false;
    HRESULT firstFailure = S_OK;
    CAtlArray<float> kept;
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        IAnnotation4Base* child = m_children[i];
        // A child turned for the text and turned back would come back
        // rounded off: its exact geometry is kept and put back.
        CAnnotationBase* base = nullptr;
        bool whole = false;
        if (turn)
        {
            kept.RemoveAll();
            base = dynamic_cast<CAnnotationBase*>(child);
            whole = base != nullptr && base->KeepGeometry(&kept);
            RotateAnnotationAbout(child, centre, m_rotation);
        }
        HRESULT hr = child->SaveSvg(mode, writer, 0);
        // A child whose geometry was not kept whole is turned back by the opposite angle instead.
        if (turn && !whole)
            RotateAnnotationAbout(child, centre, -m_rotation);
        if (base != nullptr)
        {
            const float* next = kept.GetData();
            base->PutBackGeometry(&next);
        }
        // Every child is written regardless of failures. Any S_FALSE takes precedence; otherwise
        // the first failure code, or S_OK, is returned.
        if (hr == S_FALSE)
            sawOne = true;
        else if (FAILED(hr) && firstFailure == S_OK)
            firstFailure = hr;
    }
    if (sawOne)
        return S_FALSE;
    return firstFailure;
}

HRESULT CCompoundAnnotation::ReleaseChildren()
{
    // Clearing the array drops the references it holds; the destructor relies on this.
    m_children.RemoveAll();
    return S_OK;
}
