/*
 * CoAnnotationCollection is a compound page object that also serves as an editable list of its
 * children through IAnnotation4List. m_children holds the direct children in stacking order.
 * m_members is a flat register of those children and, recursively, the members of nested groups.
 * It feeds m_largestMemberWidth, which widens the bounds. Properties the group owns stay on it;
 * other properties are written to every child and read back as one common value. Erasing and
 * indicator drawing bring points and transforms into the children's unrotated, unflipped frame,
 * and the repaint rectangles the children report are mapped back out.
 */
#include "pages/GroupAnnotation.h"

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDGeometry.h"
#include "drawing/VDMatrix.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/InkPoint.h"
#include "pages/PageWriter.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{

// Properties stored on the group itself rather than passed to the children: SetProperty hands them
// to the base alone, and GetProperty reads them from it.
bool IsOwnProperty(int id)
{
    switch (id)
    {
    case PropLocked:
    case PropCloner:
    case PropComment:
    case PropShortcut:
    case PropShortcutArea:
    case PropSoundToken:
    case PropSoundLaunch:
    case PropFlipHorizontal:
    case PropFlipVertical:
        return true;
    default:
        return false;
    }
}

// Starting from FLT_MAX and -FLT_MAX means the first corner replaces every extreme. Each edge is
// then turned into an int with TruncToInt.
RECT CornerBounds(const VDPointF corners[4])
{
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (int i = 0; i < 4; ++i)
    {
        minX = std::min(minX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxX = std::max(maxX, corners[i].x);
        maxY = std::max(maxY, corners[i].y);
    }
    RECT r = {TruncToInt(minX), TruncToInt(minY), TruncToInt(maxX), TruncToInt(maxY)};
    return r;
}

} // namespace

// Grows the destination by the source count and copies the source after the old end. It returns
// the index where the copied points start, or -1 for a null destination or failed growth. For
// example, 3 existing points plus 2 new ones give a count of 5 and a return of 3.
int AppendStrokePoints(CAtlArray<InkPoint>* destination, const CAtlArray<InkPoint>& source)
{
    if (destination == nullptr)
        return -1;
    size_t former = destination->GetCount();
    if (!destination->SetCount(former + source.GetCount()))
        return -1;
    for (size_t i = 0; i < source.GetCount(); ++i)
        (*destination)[former + i] = source[i];
    return static_cast<int>(former);
}

// m_largestMemberWidth starts at 0; RegisterMember only raises it, and SetProperty can overwrite
// it.
CoAnnotationCollection::CoAnnotationCollection(IAnnotationOwner* owner)
    : CCompoundAnnotation(owner), m_largestMemberWidth(0)
{
}

CoAnnotationCollection::~CoAnnotationCollection()
{
    m_members.RemoveAll();
}

// Hands out the list interface with a reference taken for the caller; every other interface ID
// goes to the compound base.
HRESULT CoAnnotationCollection::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualGUID(riid, IID_IAnnotation4List))
    {
        AddRef();
        *object = static_cast<IAnnotation4List*>(this);
        return S_OK;
    }
    return CCompoundAnnotation::QueryInterface(riid, object);
}

ULONG CoAnnotationCollection::AddRef()
{
    return CCompoundAnnotation::AddRef();
}

ULONG CoAnnotationCollection::Release()
{
    return CCompoundAnnotation::Release();
}

// --- The list ------------------------------------------------------------------

int CoAnnotationCollection::GetCount()
{
    return static_cast<int>(m_children.GetCount());
}

// An out-of-range index yields an empty pointer rather than an error.
CComPtr<IAnnotation4Base> CoAnnotationCollection::GetAt(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_children.GetCount())
        return CComPtr<IAnnotation4Base>();
    return m_children[index];
}

// Compares pointers, so it gives the first position of that object, or -1 when it is not a direct
// child.
int CoAnnotationCollection::IndexOf(IAnnotation4Base* object)
{
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        if (m_children[i] == object)
            return static_cast<int>(i);
    }
    return -1;
}

// S_FALSE when the object is not a direct child. Otherwise it leaves m_children and its first
// entry in m_members. The bounds are not recomputed here.
HRESULT CoAnnotationCollection::Remove(IAnnotation4Base* object)
{
    int index = IndexOf(object);
    if (index < 0)
        return S_FALSE;
    m_children.RemoveAt(static_cast<size_t>(index));
    for (size_t i = 0; i < m_members.GetCount(); ++i)
    {
        if (m_members[i] == object)
        {
            m_members.RemoveAt(i);
            break;
        }
    }
    return S_OK;
}

// Returns the first child in stacking order whose PropSnapHint query succeeds. out may be null to
// test only for presence.
HRESULT CoAnnotationCollection::GetSnapHintChild(CComPtr<IAnnotation4Base>* out)
{
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        CStringProp hint(PropSnapHint);
        if (SUCCEEDED(m_children[i]->GetProperty(&hint)))
        {
            if (out != nullptr)
                *out = m_children[i];
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT CoAnnotationCollection::Add(IAnnotation4Base* object, int index)
{
    HRESULT hr = AddWithoutBounds(object, index);
    if (SUCCEEDED(hr))
        RecalculateBounds();
    return hr;
}

// An index of -1 or one past the end appends; anything below -1 is rejected. A child that does not
// answer PropGroupable keeps the false default and is refused.
HRESULT CoAnnotationCollection::AddWithoutBounds(IAnnotation4Base* object, int index)
{
    if (object == nullptr || index < -1)
        return E_INVALIDARG;
    CBoolProp groupable(PropGroupable, false);
    object->GetProperty(&groupable);
    if (!groupable.value)
        return E_INVALIDARG;
    CComPtr<IAnnotation4Base> held(object);
    if (index == -1 || static_cast<size_t>(index) >= m_children.GetCount())
        m_children.Add(held);
    else
        m_children.InsertAt(static_cast<size_t>(index), held);
    RegisterMember(object);
    return S_OK;
}

// Refused items are skipped without error. RecalculateBounds still runs when the list is null.
HRESULT CoAnnotationCollection::AddAll(IAnnotation4List* list)
{
    if (list != nullptr)
    {
        // The bounds are computed once at the end instead of after each add.
        int count = list->GetCount();
        for (int i = 0; i < count; ++i)
        {
            CComPtr<IAnnotation4Base> item = list->GetAt(i);
            // The bounds wait until every item is in.
            AddWithoutBounds(item, -1);
        }
    }
    RecalculateBounds();
    return S_OK;
}

HRESULT CoAnnotationCollection::Clear()
{
    // The member register is emptied before ReleaseChildren drops the children.
    m_members.RemoveAll();
    return ReleaseChildren();
}

// For a nested group, its members are registered first and then the group itself, so every level
// appears in m_members. For example, a nested group whose members have widths 2 and 6 raises the
// largest width to 6. A member that does not answer keeps the default width of 0.
void CoAnnotationCollection::RegisterMember(IAnnotation4Base* object)
{
    if (object == nullptr)
        return;
    if (object->GetAnnotationType() == AnnotationTypeGroup)
    {
        CComPtr<IAnnotation4List> list;
        if (SUCCEEDED(object->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list))) && list)
        {
            int count = list->GetCount();
            for (int i = 0; i < count; ++i)
            {
                CComPtr<IAnnotation4Base> inner = list->GetAt(i);
                RegisterMember(inner);
            }
        }
    }
    m_members.Add(object);
    CLongProp width(PropLineWidth, 0);
    object->GetProperty(&width);
    m_largestMemberWidth = std::max(m_largestMemberWidth, width.value);
}

// --- Properties ----------------------------------------------------------------

HRESULT CoAnnotationCollection::SetProperty(const CAnnProp* value)
{
    // When members exist, a new line width replaces m_largestMemberWidth outright, even if it is
    // smaller. The property then goes to every child, and the result is S_OK whatever the children
    // return.
    if (value == nullptr)
        return E_INVALIDARG;
    int id = value->id;
    if (IsOwnProperty(id))
    {
        CAnnotationBase::SetProperty(value);
        return S_OK;
    }
    // The table value lives only on the group and never reaches the children.
    if (id == PropTableValue)
    {
        if (auto* v = dynamic_cast<const CLongProp*>(value))
            m_tableValue = v->value;
        return S_OK;
    }
    if (id == PropLineWidth && !m_members.IsEmpty())
    {
        if (auto* v = dynamic_cast<const CLongProp*>(value))
            m_largestMemberWidth = v->value;
    }
    for (size_t i = 0; i < m_children.GetCount(); ++i)
        m_children[i]->SetProperty(value);
    // Stroke-shaping properties refresh the cached stroke extent. Colour and font changes
    // recompute the bounds.
    if (id == PropLineWidth || id == PropStartCap || id == PropEndCap)
        m_strokeExtent = GetChildrenStrokeExtent();
    if (id == PropColor || id == PropFontInfo)
        RecalculateBounds();
    return S_OK;
}

HRESULT CoAnnotationCollection::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    int id = value->id;
    // These properties are answered from the group's own state rather than from the children.
    if (IsOwnProperty(id) || id == PropClassFlagA || id == PropImageToken || id == PropMetadataFile)
        return CAnnotationBase::GetProperty(value);
    if (id == PropTableValue)
    {
        if (auto* v = dynamic_cast<CLongProp*>(value))
            v->value = m_tableValue;
        return S_OK;
    }
    if (id == PropStrokeExtent || id == PropChildList)
        return CCompoundAnnotation::GetProperty(value);
    // The answer is carried in the HRESULT: S_FALSE when any direct child is a metafile, S_OK
    // otherwise. value is left untouched.
    if (id == PropHasMetafileChild)
    {
        for (size_t i = 0; i < m_children.GetCount(); ++i)
        {
            if (m_children[i]->GetAnnotationType() == AnnotationTypeMetafile)
                return S_FALSE;
        }
        return S_OK;
    }
    return GetChildrenProperty(value);
}

// --- Reading and writing ----------------------------------------------------------

HRESULT CoAnnotationCollection::LoadFromElement(TiXmlElement* element)
{
    // The base loads the children; m_members is then rebuilt from them.
    HRESULT hr = CCompoundAnnotation::LoadFromElement(element);
    if (FAILED(hr))
        return hr;
    m_members.RemoveAll();
    m_members.GrowBuffer(m_children.GetCount()); // at once rather than step by step
    for (size_t i = 0; i < m_children.GetCount(); ++i)
        RegisterMember(m_children[i]);
    // Each child centre is turned about the origin by minus the group rotation, and that rotation
    // is removed from the child's angle. After the bounds give the unrotated rectangle, the first
    // child's centre is turned forward about the new group centre. Every child is then shifted by
    // the gap, so that drawing with the group rotation puts the first child back at its loaded
    // centre p0.
    if (m_rotation != 0.0f && !m_children.IsEmpty())
    {
        // The children were written turned by the group; bring them back
        // into its unrotated frame.
        VDPointF p0 = GetAnnotationCenter(m_children[0]);
        VDPointF origin(0.0f, 0.0f);
        CVDMatrix back;
        back.RotateAt(-m_rotation, &origin);
        for (size_t i = 0; i < m_children.GetCount(); ++i)
        {
            IAnnotation4Base* child = m_children[i];
            VDPointF c = GetAnnotationCenter(child);
            VDPointF turned = c;
            back.TransformPoints(&turned, 1);
            child->Offset(turned.x - c.x, turned.y - c.y);
            child->SetRotation(child->GetRotation() - m_rotation);
        }
        RecalculateBounds();
        VDPointF q = GetCentre();
        VDPointF p1 = GetAnnotationCenter(m_children[0]);
        CVDMatrix forward;
        forward.RotateAt(m_rotation, &q);
        forward.TransformPoints(&p1, 1);
        for (size_t i = 0; i < m_children.GetCount(); ++i)
            m_children[i]->Offset(p0.x - p1.x, p0.y - p1.y);
    }
    // Run again after the shift, and also for an unrotated group.
    RecalculateBounds();
    return S_OK;
}

// Modes that need an image write an image element instead. Otherwise the group is written as a g
// element inside the hyperlink wrapper, and each attribute is written only when set. shortcutArea
// is written only for 0 or 1, sound is left out in two modes, and the transform is left out when
// writing link elements.
HRESULT CoAnnotationCollection::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    if (MustSaveAsImage(mode))
        return SaveAsImageElement(writer);
    HRESULT hr = WriteHyperlinkStart(mode, writer, pageArgument);
    if (FAILED(hr))
        return hr;
    hr = writer->StartElement("g");
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("class", "group");
    if (SUCCEEDED(hr) && !m_hyperlink.IsEmpty())
    {
        hr = writer->WriteAttribute("shortcut", m_hyperlink.GetString());
        if (SUCCEEDED(hr) && (m_hyperlinkArea == 0 || m_hyperlinkArea == 1))
            hr = WriteXmlIntAttribute(writer, "shortcutArea", m_hyperlinkArea);
    }
    if (SUCCEEDED(hr) && m_lockFlags != 0)
        hr = WriteXmlIntAttribute(writer, "locked", m_lockFlags);
    if (SUCCEEDED(hr) && m_cloner)
        hr = WriteXmlIntAttribute(writer, "cloner", 1);
    if (SUCCEEDED(hr) && !m_soundToken.IsEmpty() && mode != SvgSaveMode1 && mode != SvgSaveMode2)
    {
        hr = writer->WriteAttribute("soundtoken", m_soundToken.GetString());
        if (SUCCEEDED(hr))
            hr = WriteXmlIntAttribute(writer, "soundlaunch", m_soundLaunch);
    }
    if (SUCCEEDED(hr) && !m_comment.IsEmpty())
        hr = writer->WriteAttribute("comment", m_comment.GetString());
    if (SUCCEEDED(hr) && mode != SvgSaveLinkElements)
        hr = writer->WriteAttribute("pgd_transform", BuildTransformString().GetString());
    if (FAILED(hr))
        return hr;
    // The children's result is ignored, so the g element is still closed after a child fails.
    SaveChildren(mode, writer);
    hr = writer->EndElement("g");
    if (FAILED(hr))
        return hr;
    hr = WriteHyperlinkEnd(mode, writer, pageArgument);
    return FAILED(hr) ? hr : S_OK;
}

// If the pen cannot be created, Add receives null and returns E_INVALIDARG.
HRESULT CoAnnotationCollection::SetStrokePoints(const POINT* points, int count, uint32_t colour, float width,
                                                int transparency)
{
    CComPtr<IAnnotation4Base> pen = CreateAnnotation(AnnotationTypePen, m_owner);
    if (pen)
        pen->SetStrokePoints(points, count, colour, width, transparency);
    return Add(pen, -1);
}

bool CoAnnotationCollection::MustSaveAsImage(int mode)
{
    // In SvgSaveMode2, children with differing rotations force image output. For example,
    // rotations 0, 0 and 30 return true; otherwise the base decides.
    if (mode == SvgSaveMode2 && !m_children.IsEmpty())
    {
        float first = m_children[0]->GetRotation();
        for (size_t i = 1; i < m_children.GetCount(); ++i)
        {
            if (m_children[i]->GetRotation() != first)
                return true;
        }
    }
    return CCompoundAnnotation::MustSaveAsImage(mode);
}

// --- Geometry -------------------------------------------------------------------

RECT CoAnnotationCollection::GetBounds(bool withHandles, float zoom)
{
    // With no members registered, the base bounds apply.
    if (m_members.IsEmpty())
        return CAnnotationBase::GetBounds(withHandles, zoom);
    // The rectangle grows by the stroke and then by 3.5 screen units on each side; at zoom 2 that
    // is 1.75 page units.
    VDRectF r(m_x, m_y, m_width, m_height);
    InflateForStroke(r, zoom);
    float grow = 3.5f / zoom;
    r.x -= grow;
    r.y -= grow;
    r.width += 2.0f * grow;
    r.height += 2.0f * grow;
    // Handle room: another stroke inflation plus 9 units on the left, 32 on top and 14 on the
    // right and bottom, all divided by zoom.
    if (withHandles)
    {
        InflateForStroke(r, zoom);
        r.x -= 9.0f / zoom;
        r.y -= 32.0f / zoom;
        r.width += 9.0f / zoom + 14.0f / zoom;
        r.height += 32.0f / zoom + 14.0f / zoom;
    }
    // The box also covers five times the largest member width around the bare rectangle; a width
    // of 4 reaches 20 units out. The larger extent on each side wins.
    float e = 5.0f * static_cast<float>(m_largestMemberWidth);
    float left = std::min(r.x, m_x - e);
    float top = std::min(r.y, m_y - e);
    float right = std::max(r.x + r.width, m_x + m_width + e);
    float bottom = std::max(r.y + r.height, m_y + m_height + e);
    VDPointF corners[4];
    // The chosen box is rotated and boxed again in ints, then widened by 2 on the right and
    // bottom.
    GetRotatedCorners(left, top, right - left, bottom - top, corners);
    RECT out = CornerBounds(corners);
    out.right = SaturatedAdd(out.right, 2);
    out.bottom = SaturatedAdd(out.bottom, 2);
    return out;
}

RECT CoAnnotationCollection::GetPictureBounds()
{
    // Base bounds at zoom 1 without handles, ignoring the member-width margin.
    return CAnnotationBase::GetBounds(false, 1.0f);
}

// Takes a rectangle from the children's frame to the page: it is flipped, then its rotated corners
// are boxed.
RECT CoAnnotationCollection::MapChildRect(const RECT& rect)
{
    RECT mirrored = rect;
    FlipIntRect(mirrored);
    VDPointF corners[4];
    GetRotatedCorners(static_cast<float>(mirrored.left), static_cast<float>(mirrored.top),
                      static_cast<float>(mirrored.right - mirrored.left),
                      static_cast<float>(mirrored.bottom - mirrored.top), corners);
    return CornerBounds(corners);
}

// The point goes into the children's frame by undoing the rotation and then applying the flip, the
// reverse of MapChildRect. The repaint starts as an empty rectangle at the point and collects each
// child's mapped rectangle. Always S_OK.
HRESULT CoAnnotationCollection::EraseAtPoint(int x, int y, int size, RECT* repaint)
{
    RECT total = {x, y, x, y};
    VDPointF p(static_cast<float>(x), static_cast<float>(y));
    UnrotatePoint(p);
    ApplyFlip(p);
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        RECT r = {0, 0, 0, 0};
        if (SUCCEEDED(m_children[i]->EraseAtPoint(TruncToInt(p.x), TruncToInt(p.y), size, &r)) &&
            !IsRectEmpty(&r))
        {
            RECT mapped = MapChildRect(r);
            UnionRect(&total, &total, &mapped);
        }
    }
    if (repaint != nullptr)
        *repaint = total;
    return S_OK;
}

// The region is passed unchanged and the children are visited topmost first. Their rectangles are
// joined without mapping, starting from an empty rectangle.
HRESULT CoAnnotationCollection::EraseInRegion(const VDRegion* region, RECT* repaint)
{
    RECT total = {0, 0, 0, 0};
    for (size_t i = m_children.GetCount(); i-- > 0;)
    {
        RECT r = {0, 0, 0, 0};
        if (SUCCEEDED(m_children[i]->EraseInRegion(region, &r)) && !IsRectEmpty(&r))
            UnionRect(&total, &total, &r);
    }
    if (repaint != nullptr)
        *repaint = total;
    return S_OK;
}

// All four corners of the sweep are mapped into the children's frame, the same way as in
// EraseAtPoint.
HRESULT CoAnnotationCollection::EraseAlongSweep(const VDPointF& a, const VDPointF& b, const VDPointF& c,
                                                const VDPointF& d, RECT* repaint)
{
    RECT total = {TruncToInt(a.x), TruncToInt(a.y), TruncToInt(a.x), TruncToInt(a.y)};
    VDPointF points[4] = {a, b, c, d};
    for (VDPointF& p : points)
    {
        UnrotatePoint(p);
        ApplyFlip(p);
    }
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        RECT r = {0, 0, 0, 0};
        if (SUCCEEDED(m_children[i]->EraseAlongSweep(points[0], points[1], points[2], points[3], &r)) &&
            !IsRectEmpty(&r))
        {
            RECT mapped = MapChildRect(r);
            UnionRect(&total, &total, &mapped);
        }
    }
    if (repaint != nullptr)
        *repaint = total;
    return S_OK;
}

// Appends each child's points in stacking order without clearing points first; children that fail
// are skipped.
HRESULT CoAnnotationCollection::GetStrokePointsEx(bool rotate, CAtlArray<InkPoint>* points, bool native)
{
    if (points == nullptr)
        return E_INVALIDARG;
    for (size_t i = 0; i < m_children.GetCount(); ++i)
    {
        CAtlArray<InkPoint> childPoints;
        if (SUCCEEDED(m_children[i]->GetStrokePointsEx(rotate, &childPoints, native)))
            AppendStrokePoints(points, childPoints);
    }
    return S_OK;
}

// Does nothing and reports success.
HRESULT CoAnnotationCollection::GetInkData(bool*, CAnnotationArray*)
{
    return S_OK;
}

// Rotation and then flip are applied so the children draw in the group's frame. The saved
// transform is restored before the group's own indicator is drawn.
HRESULT CoAnnotationCollection::RenderIndicatorHighlight(VDGraphicsContext* context, float zoom,
                                                         uint32_t startTick)
{
    if (context == nullptr)
        return E_INVALIDARG;
    if (!m_children.IsEmpty())
    {
        CVDMatrix saved;
        context->GetTransform(&saved);
        ApplyRotationTransform(context);
        ApplyFlipTransform(context);
        for (size_t i = 0; i < m_children.GetCount(); ++i)
            m_children[i]->RenderIndicatorHighlight(context, zoom, startTick);
        context->SetTransform(&saved);
    }
    CAnnotationBase::RenderIndicatorHighlight(context, zoom, startTick);
    return S_OK;
}

// Same transform pattern as RenderIndicatorHighlight, for hyperlink indicators.
HRESULT CoAnnotationCollection::RenderHyperlinkIndicator(VDGraphicsContext* context, float zoom)
{
    if (context == nullptr)
        return E_INVALIDARG;
    if (!m_children.IsEmpty())
    {
        CVDMatrix saved;
        context->GetTransform(&saved);
        ApplyRotationTransform(context);
        ApplyFlipTransform(context);
        for (size_t i = 0; i < m_children.GetCount(); ++i)
            m_children[i]->RenderHyperlinkIndicator(context, zoom);
        context->SetTransform(&saved);
    }
    CAnnotationBase::RenderHyperlinkIndicator(context, zoom);
    return S_OK;
}

// Same transform pattern as RenderIndicatorHighlight, for sound indicators.
HRESULT CoAnnotationCollection::RenderSoundIndicator(VDGraphicsContext* context, float zoom)
{
    if (context == nullptr)
        return E_INVALIDARG;
    if (!m_children.IsEmpty())
    {
        CVDMatrix saved;
        context->GetTransform(&saved);
        ApplyRotationTransform(context);
        ApplyFlipTransform(context);
        for (size_t i = 0; i < m_children.GetCount(); ++i)
            m_children[i]->RenderSoundIndicator(context, zoom);
        context->SetTransform(&saved);
    }
    CAnnotationBase::RenderSoundIndicator(context, zoom);
    return S_OK;
}
