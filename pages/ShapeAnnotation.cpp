/*
 * Implements the shape annotation. It is loaded from a rect, ellipse, polygon or path element.
 * Outlines are stored as owned sub-paths in native coordinates, together with the native bounding
 * box of all their points. GetPathPoint maps each point into the annotation rectangle (m_x, m_y,
 * m_width, m_height) whenever it is needed. Rendering, hit testing, saving and ink export all read
 * points through that mapping, so the native bounds must be rebuilt whenever m_subpaths changes.
 * An ellipse keeps no points; its geometry is the rectangle alone. Creation runs BeginCreate, then
 * ContinueCreate for each move, then EndCreate, and FindTextArea probes a clone of a shape through
 * HitTest.
 */
#include "pages/ShapeAnnotation.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGeometry.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDMatrix.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/InkPoint.h"
#include "pages/PageAttributes.h"
#include "pages/PageServices.h"
#include "pages/PageWriter.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// IsNone treats both sentinels as "paint nothing". Render checks them separately for fill and
// stroke.
const uint32_t NoColour = 0xFFFFFFFFu;
// LoadFromElement replaces a stroke of this value with the fill colour, and SaveSvg omits the fill
// attribute only for this value.
const uint32_t UnsetColour = 0xFFFFFFFEu;
const VDColor HatchLightGrey(0xFFD3D3D3u);
const VDColor HatchBlack(0xFF000000u);

bool IsNone(uint32_t colour)
{
    return colour == NoColour || colour == UnsetColour;
}

// 0x00BBGGRR with the opacity as alpha.
VDColor ToArgb(uint32_t colour, int32_t opacity)
{
    // Example: colour 0x00332211 with opacity 128 gives alpha 128, red 0x11, green 0x22 and blue
    // 0x33.
    return VDColor::FromArgb(opacity, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

bool SamePoint(const VDPointF& a, const VDPointF& b)
{
    // Each axis is compared separately against 0.0001, so points closer than that on both axes
    // count as equal.
    return std::fabs(a.x - b.x) < 0.0001f && std::fabs(a.y - b.y) < 0.0001f;
}

// Reads a number the C way, whatever the process locale; false for one that
// is not finite or lies beyond the range of a float (such a coordinate
// counts as missing).
bool ReadNumber(const std::string& text, float* value)
{
    // Example: "1e39" parses as finite but exceeds FLT_MAX, so it is rejected rather than becoming
    // a float infinity.
    const double v = ParseDoubleC(text.c_str());
    if (!std::isfinite(v) || std::fabs(v) > double(FLT_MAX))
        return false;
    *value = static_cast<float>(v);
    return true;
}

} // namespace

// Works in place; arrays of fewer than two points are left alone.
void RemoveDuplicatePoints(CAtlArray<VDPointF>* points)
{
    if (points == nullptr || points->GetCount() < 2)
        return;
    // The count is re-read on every pass because RemoveAt shrinks the array.
    for (size_t i = 0; i + 1 < points->GetCount(); ++i)
    {
        if (SamePoint((*points)[i], (*points)[i + 1]))
            points->RemoveAt(i + 1);
    }
    size_t n = points->GetCount();
    // A closing point equal to the first is dropped because callers close outlines themselves with
    // an (i + 1) % n wrap. Kept, it would make that wrap-around edge zero-length.
    if (n >= 2 && SamePoint((*points)[0], (*points)[n - 1]))
        points->RemoveAt(n - 1);
}

// Fewer than three points have no orientation and are left as they are.
void NormalizeOrientation(CAtlArray<VDPointF>* points)
{
    if (points == nullptr || points->GetCount() < 3)
        return;
    size_t n = points->GetCount();
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const VDPointF& a = (*points)[i];
        const VDPointF& b = (*points)[(i + 1) % n];
        // This is the trapezoid form of twice the signed area. For (0,0),(1,0),(1,1),(0,1) the
        // terms are 0, 0, 2, 0, so the sum is 2 and the order is kept; the reverse order gives -2
        // and is flipped. The arithmetic is done in double to limit rounding on large coordinates.
        sum += static_cast<double>(a.x - b.x) * static_cast<double>(a.y + b.y);
    }
    if (sum < 0.0)
    {
        // Swaps from both ends inward, so the first point becomes the last.
        for (size_t i = 0, j = n - 1; i < j; ++i, --j)
            std::swap((*points)[i], (*points)[j]);
    }
}

// A new shape has stroke width 3, is an outline with no sub-paths, and has fill -1. As uint32_t,
// -1 is NoColour, so there is no fill.
CoAnnotationShape::CoAnnotationShape(IAnnotationOwner* owner)
    : CAnnotationBase(owner), m_strokeWidth(3), m_dashStyle(0), m_dragStart(0.0f, 0.0f),
      m_dragCurrent(0.0f, 0.0f), m_squareConstraint(false), m_pictureFill(false), m_kind(ShapeKindOutline),
      m_nativeEmpty(true), m_nativeLeft(0.0f), m_nativeTop(0.0f), m_nativeRight(0.0f), m_nativeBottom(0.0f),
      m_pictureFillShown(false), m_toggleState(false), m_commitPictureFill(false), m_fillColour(-1)
{
}

CoAnnotationShape::~CoAnnotationShape()
{
    // The sub-paths are heap objects owned by this annotation and must be freed here.
    ClearSubpaths();
}

void CoAnnotationShape::ClearSubpaths()
{
    for (ShapeSubpath* s : m_subpaths)
        delete s;
    m_subpaths.clear();
}

void CoAnnotationShape::ResetNativeBounds()
{
    m_nativeEmpty = true;
    m_nativeLeft = m_nativeTop = m_nativeRight = m_nativeBottom = 0.0f;
}

// The first point seeds the box while it is empty, so the origin is never pulled in. Example:
// (5,7) then (2,9) gives left 2, top 7, right 5, bottom 9.
void CoAnnotationShape::AddToNativeBounds(const CAtlArray<VDPointF>& points)
{
    for (size_t i = 0; i < points.GetCount(); ++i)
    {
        const VDPointF& p = points[i];
        if (m_nativeEmpty)
        {
            m_nativeLeft = m_nativeRight = p.x;
            m_nativeTop = m_nativeBottom = p.y;
            m_nativeEmpty = false;
            continue;
        }
        m_nativeLeft = std::min(m_nativeLeft, p.x);
        m_nativeTop = std::min(m_nativeTop, p.y);
        m_nativeRight = std::max(m_nativeRight, p.x);
        m_nativeBottom = std::max(m_nativeBottom, p.y);
    }
}

// --- Properties -----------------------------------------------------------------

HRESULT CoAnnotationShape::SetProperty(const CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    // Accepts a bool or a long property; any other property type reads as false.
    auto asBool = [value]() -> bool
    {
        if (auto* b = dynamic_cast<const CBoolProp*>(value))
            return b->value;
        if (auto* l = dynamic_cast<const CLongProp*>(value))
            return l->value != 0;
        return false;
    };
    // A colour is cast to signed, so NoColour arrives as -1. Property types that are not
    // recognised yield the fallback, which callers pass as the current value, so the field is left
    // unchanged.
    auto asLong = [value](int32_t fallback) -> int32_t
    {
        if (auto* c = dynamic_cast<const CColorProp*>(value))
            return static_cast<int32_t>(c->value);
        if (auto* l = dynamic_cast<const CLongProp*>(value))
            return l->value;
        if (auto* d = dynamic_cast<const CDashStyleProp*>(value))
            return d->value;
        return fallback;
    };
    switch (value->id)
    {
    case PropFillColor:
        m_fillColour = asLong(m_fillColour);
        return S_OK;
    case PropBool32:
        m_pictureFill = asBool();
        return S_OK;
    case 49:
        m_toggleState = asBool();
        return S_OK;
    // Cases 50 to 53 each set only m_pictureFillShown, from a different source.
    case 50:
        m_pictureFillShown = true;
        return S_OK;
    case 51:
        m_pictureFillShown = m_pictureFill;
        return S_OK;
    case 52:
        // True only when the incoming value equals the current fill colour exactly.
        m_pictureFillShown = asLong(0) == m_fillColour;
        return S_OK;
    case 53:
        m_pictureFillShown = m_toggleState;
        return S_OK;
    case 55:
        // Only marks a commit; SaveSvg copies m_pictureFillShown into m_pictureFill when it next
        // writes.
        m_commitPictureFill = true;
        return S_OK;
    case PropLineWidth:
        m_strokeWidth = asLong(m_strokeWidth);
        return S_OK;
    case PropDashStyle:
        m_dashStyle = asLong(m_dashStyle);
        return S_OK;
    // Cap properties are accepted and ignored on set, while GetProperty answers E_NOTIMPL for
    // them.
    case PropStartCap:
    case PropEndCap:
        // Shapes have no line ends.
        return S_OK;
    default:
        return CAnnotationBase::SetProperty(value);
    }
}

HRESULT CoAnnotationShape::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    switch (value->id)
    {
    case PropFillColor:
        // The fill is returned as whichever property type the caller passed. Any other type is
        // left untouched, but the call still reports S_OK.
        if (auto* c = dynamic_cast<CColorProp*>(value))
            c->value = static_cast<uint32_t>(m_fillColour);
        else if (auto* l = dynamic_cast<CLongProp*>(value))
            l->value = m_fillColour;
        return S_OK;
    case PropBool32:
        if (auto* b = dynamic_cast<CBoolProp*>(value))
            b->value = m_pictureFill;
        return S_OK;
    case 46:
        if (auto* l = dynamic_cast<CLongProp*>(value))
            l->value = m_kind;
        return S_OK;
    case 49:
        if (auto* b = dynamic_cast<CBoolProp*>(value))
            b->value = m_toggleState;
        return S_OK;
    case PropStartCap:
    case PropEndCap:
        return E_NOTIMPL;
    case PropLineWidth:
        if (auto* l = dynamic_cast<CLongProp*>(value))
            l->value = m_strokeWidth;
        return S_OK;
    case PropDashStyle:
        if (auto* d = dynamic_cast<CDashStyleProp*>(value))
            d->value = m_dashStyle;
        return S_OK;
    default:
        return CAnnotationBase::GetProperty(value);
    }
}

// The points are ignored; only the stroke style is taken from the call.
HRESULT CoAnnotationShape::SetStrokePoints(const POINT*, int, uint32_t colour, float width, int transparency)
{
    // The width is divided by 30 and converted with TruncToInt, so a width of 90 gives 3.
    m_strokeWidth = TruncToInt(width / 30.0f);
    m_colour = colour;
    // A transparency of 0 gives full opacity, 255.
    m_opacity = 255 - transparency;
    return S_OK;
}

// --- Reading ----------------------------------------------------------------------

HRESULT CoAnnotationShape::LoadStrokeAttributes(TiXmlElement* element)
{
    int32_t width = 0;
    // The stroke width is the only required attribute here. When it fails, nothing else, including
    // the base attributes, is read.
    HRESULT hr = GetXmlAttributeStrokeWidth(element, "stroke-width", width);
    if (FAILED(hr))
        return hr;
    m_strokeWidth = width;
    uint32_t colour = 0;
    // Colour, fixed ratio and dash style are optional and keep their current values when absent.
    if (SUCCEEDED(GetXmlAttributeColor(element, "stroke", colour)))
        m_colour = colour;
    int32_t fixed = 0;
    if (SUCCEEDED(GetXmlAttributeInt(element, "fixedratio", fixed)))
        m_classFlagA = fixed != 0;
    ReadDashArrayAttribute(element, "stroke-dasharray", &m_dashStyle);
    return CAnnotationBase::LoadFromElement(element);
}

HRESULT CoAnnotationShape::LoadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    // The result is not checked, so the geometry below still loads when the stroke attributes
    // could not be read.
    LoadStrokeAttributes(element);
    CAtlStringA name;
    // The element's name selects the geometry branch below.
    HRESULT hr = GetXmlNodeValue(element, name);
    if (FAILED(hr))
        return hr;
    uint32_t fill = NoColour;
    // An absent fill leaves m_fillColour as it was.
    if (SUCCEEDED(GetXmlAttributeColor(element, "fill", fill)))
        m_fillColour = static_cast<int32_t>(fill);
    bool pictureFill = false;
    m_pictureFill = SUCCEEDED(GetXmlAttributeBool(element, "PicFill", pictureFill)) && pictureFill;
    // A stroke still at UnsetColour takes the fill colour with width 0, so only the fill shows.
    if (m_colour == UnsetColour)
    {
        m_colour = static_cast<uint32_t>(m_fillColour);
        m_strokeWidth = 0;
    }
    // Old sub-paths and bounds are discarded first, so loading again does not add to the previous
    // geometry.
    ClearSubpaths();
    ResetNativeBounds();
    const char* n = name.GetString();
    if (strcmp(n, "rect") == 0)
    {
        m_kind = ShapeKindOutline;
        float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
        if (FAILED(hr = GetXmlAttributeFloat(element, "x", x)) ||
            FAILED(hr = GetXmlAttributeFloat(element, "y", y)) ||
            FAILED(hr = GetXmlAttributeFloat(element, "width", w)) ||
            FAILED(hr = GetXmlAttributeFloat(element, "height", h)))
            return hr;
        // Non-positive sizes become 1 so the native box has extent. Example: x 10, y 20, w 0, h 5
        // gives corners (10,20), (11,20), (11,25) and (10,25).
        if (w <= 0.0f)
            w = 1.0f;
        if (h <= 0.0f)
            h = 1.0f;
        auto* s = new ShapeSubpath;
        s->points.Add(VDPointF(x, y));
        s->points.Add(VDPointF(x + w, y));
        s->points.Add(VDPointF(x + w, y + h));
        s->points.Add(VDPointF(x, y + h));
        AddToNativeBounds(s->points);
        m_subpaths.push_back(s);
    }
    else if (strcmp(n, "ellipse") == 0)
    {
        m_kind = ShapeKindEllipse;
        float cx = 0.0f, cy = 0.0f, rx = 0.0f, ry = 0.0f;
        if (FAILED(hr = GetXmlAttributeFloat(element, "cx", cx)) ||
            FAILED(hr = GetXmlAttributeFloat(element, "cy", cy)) ||
            FAILED(hr = GetXmlAttributeFloat(element, "rx", rx)) ||
            FAILED(hr = GetXmlAttributeFloat(element, "ry", ry)))
            return hr;
        // An ellipse keeps only its box. Example: cx 50 and rx 10 give left 40 and right 60.
        return SetBoundsLTRB(cx - rx, cy - ry, cx + rx, cy + ry);
    }
    else if (strcmp(n, "polygon") == 0)
    {
        m_kind = ShapeKindOutline;
        // The unique_ptr frees the sub-path if reading the points fails; ownership passes to
        // m_subpaths only on success.
        std::unique_ptr<ShapeSubpath> s(new ShapeSubpath);
        hr = ParsePointsAttribute(element, &s->points);
        if (FAILED(hr))
            return hr;
        NormalizeOrientation(&s->points);
        RemoveDuplicatePoints(&s->points);
        AddToNativeBounds(s->points);
        m_subpaths.push_back(s.release());
    }
    else if (strcmp(n, "path") == 0)
    {
        m_kind = ShapeKindOutline;
        CAtlStringA data;
        if (FAILED(GetXmlAttributeStringA(element, "d", data)))
            return E_INVALIDARG;
        // ParsePathData appends to m_subpaths, which was cleared above. If no sub-path has any
        // points, the element is rejected.
        ParsePathData(data.GetString());
        if (m_subpaths.empty())
            return E_INVALIDARG;
        for (ShapeSubpath* s : m_subpaths)
            AddToNativeBounds(s->points);
    }
    else
    {
        // For an element name that is not recognised, the rectangle is zeroed and m_kind keeps its
        // previous value.
        return SetBoundsLTRB(0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The annotation rectangle is set from the native box gathered above.
    return SetBoundsLTRB(m_nativeLeft, m_nativeTop, m_nativeRight, m_nativeBottom);
}

void CoAnnotationShape::ParsePathData(const char* data)
{
    if (data == nullptr)
        return;
    std::string text(data);
    text += ' ';
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size())
    {
        // Only space, tab, CR and LF separate tokens; every other character belongs to a token.
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
        size_t start = i;
        while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    ShapeSubpath* current = nullptr;
    // Tokens are taken in pairs: the first holds a one-letter command followed by x, the second
    // holds y. Example: "M10 20 L30 40 z" gives (10,20) and (30,40) in one sub-path, and the
    // unpaired "z" is never read.
    for (size_t t = 0; t + 1 < tokens.size(); t += 2)
    {
        const std::string& first = tokens[t];
        // Tokens are never empty, so first[0] exists.
        if (first[0] == 'M')
        {
            current = new ShapeSubpath;
            m_subpaths.push_back(current);
        }
        // Pairs that come before any M stop parsing altogether.
        if (current == nullptr)
            break;
        float x = 0.0f, y = 0.0f;
        // A pair with a number that cannot be read is skipped, and the current sub-path goes on.
        if (ReadNumber(first.substr(1), &x) && ReadNumber(tokens[t + 1], &y))
            current->points.Add(VDPointF(x, y));
    }
    // A subpath all of whose points were left out is none.
    for (size_t k = m_subpaths.size(); k-- > 0;)
        if (m_subpaths[k]->points.IsEmpty())
        {
            delete m_subpaths[k];
            m_subpaths.erase(m_subpaths.begin() + std::ptrdiff_t(k));
        }
    // Duplicates are removed before the orientation sum is taken.
    for (ShapeSubpath* s : m_subpaths)
        RemoveDuplicatePoints(&s->points);
    for (ShapeSubpath* s : m_subpaths)
        NormalizeOrientation(&s->points);
}

// --- Writing ----------------------------------------------------------------------

HRESULT CoAnnotationShape::WriteStrokeAttributes(int mode, IVeltraXMLWriter* writer)
{
    HRESULT hr = WriteXmlColorAttribute(writer, "stroke", m_colour);
    if (SUCCEEDED(hr))
        hr = WriteXmlIntAttribute(writer, "stroke-width", m_strokeWidth);
    if (SUCCEEDED(hr) && m_classFlagA)
        hr = WriteXmlIntAttribute(writer, "fixedratio", 1);
    // The dash array is written only for a non-zero dash style and is given the stroke width as
    // well.
    if (SUCCEEDED(hr) && m_dashStyle != 0)
        hr = WriteDashArrayAttribute(writer, "stroke-dasharray", m_dashStyle, m_strokeWidth);
    if (FAILED(hr))
        return hr;
    // The attributes common to all annotations follow the stroke attributes.
    return WriteCommonAttributes(mode, writer);
}

HRESULT CoAnnotationShape::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // In image mode the shape is written through SaveAsImageElement instead of as geometry.
    if (MustSaveAsImage(mode))
        return SaveAsImageElement(writer);
    HRESULT hr = WriteHyperlinkStart(mode, writer, pageArgument);
    if (FAILED(hr))
        return hr;
    // The commit flag stays set, so every later save copies the shown state again.
    if (m_commitPictureFill)
        m_pictureFill = m_pictureFillShown;
    // Rect, polygon and path sources are all written back as a path.
    const char* name = m_kind == ShapeKindEllipse ? "ellipse" : "path";
    hr = writer->StartElement(name);
    if (m_kind == ShapeKindEllipse)
    {
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "cx", m_x + m_width * 0.5f);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "cy", m_y + m_height * 0.5f);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "rx", m_width * 0.5f);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "ry", m_height * 0.5f);
    }
    else
    {
        if (SUCCEEDED(hr))
            hr = writer->WriteAttribute("fill-rule", "evenodd");
        std::string d;
        char number[64];
        for (size_t s = 0; s < m_subpaths.size(); ++s)
        {
            for (size_t i = 0; i < m_subpaths[s]->points.GetCount(); ++i)
            {
                // Points are written in placed coordinates, so moves and resizes are saved. Each
                // sub-path starts with M and continues with L.
                VDPointF p = GetPathPoint(s, i);
                d += i == 0 ? 'M' : 'L';
                d += FormatFixed2(p.x, number, sizeof number);
                d += ' ';
                d += FormatFixed2(p.y, number, sizeof number);
                d += ' ';
            }
        }
        // A single z follows the last sub-path.
        d += "z";
        if (SUCCEEDED(hr))
            hr = writer->WriteAttribute("d", d.c_str());
    }
    if (SUCCEEDED(hr) && m_pictureFill)
        hr = WriteXmlIntAttribute(writer, "PicFill", 1);
    // Only UnsetColour suppresses the fill; NoColour is written out.
    if (SUCCEEDED(hr) && m_fillColour != static_cast<int32_t>(UnsetColour))
        hr = WriteXmlColorAttribute(writer, "fill", static_cast<uint32_t>(m_fillColour));
    if (SUCCEEDED(hr))
        hr = WriteStrokeAttributes(mode, writer);
    if (SUCCEEDED(hr))
        hr = writer->EndElement(name);
    if (SUCCEEDED(hr))
        hr = WriteHyperlinkEnd(mode, writer, pageArgument);
    // Any success code from the writer becomes S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// --- Points -------------------------------------------------------------------------

VDPointF CoAnnotationShape::GetPathPoint(size_t subpath, size_t index) const
{
    // Native coordinates are scaled into the rectangle. Example: native x from 0 to 10 and a
    // rectangle at 100 with width 20 map x 5 to 5 * 20 / 10 + 100 = 110.
    VDPointF p = m_subpaths[subpath]->points[index];
    float nw = m_nativeRight - m_nativeLeft;
    float nh = m_nativeBottom - m_nativeTop;
    float x = p.x - m_nativeLeft;
    float y = p.y - m_nativeTop;
    // An axis with zero native extent is only shifted, never scaled, which avoids dividing by
    // zero.
    if (nw != 0.0f)
        x = x * m_width / nw;
    if (nh != 0.0f)
        y = y * m_height / nh;
    return VDPointF(x + m_x, y + m_y);
}

VDPointF CoAnnotationShape::GetPathPointEx(size_t subpath, size_t index, bool transform, bool native)
{
    // With native set, placement is skipped and the stored point is used as it is.
    VDPointF p = native ? m_subpaths[subpath]->points[index] : GetPathPoint(subpath, index);
    if (transform)
    {
        // The flip is applied before the rotation; swapping them changes the result for rotated,
        // flipped shapes.
        ApplyFlip(p);
        RotatePoint(p);
    }
    return p;
}

void CoAnnotationShape::PlacedPoints(size_t subpath, CAtlArray<VDPointF>* out) const
{
    // The output is cleared first, so it holds exactly one sub-path.
    out->RemoveAll();
    for (size_t i = 0; i < m_subpaths[subpath]->points.GetCount(); ++i)
        out->Add(GetPathPoint(subpath, i));
}

// Appends without clearing. All sub-paths are flattened into one list with nothing to separate
// them, and each point carries 1 as its third field.
HRESULT CoAnnotationShape::GetStrokePointsEx(bool rotate, CAtlArray<InkPoint>* points, bool native)
{
    if (points == nullptr)
        return E_INVALIDARG;
    for (size_t s = 0; s < m_subpaths.size(); ++s)
    {
        for (size_t i = 0; i < m_subpaths[s]->points.GetCount(); ++i)
        {
            VDPointF p = GetPathPointEx(s, i, rotate, native);
            InkPoint ink = {p.x, p.y, 1};
            points->Add(ink);
        }
    }
    return S_OK;
}

// --- Creation -----------------------------------------------------------------------

HRESULT CoAnnotationShape::BeginCreate(VDGraphicsContext*, float x, float y, int, float)
{
    m_dragStart = VDPointF(x, y);
    // The current point starts one unit off the start so the rectangle is never empty (1 by 1).
    m_dragCurrent = VDPointF(x + 1.0f, y + 1.0f);
    m_creationStartTime = PageTickCount();
    m_x = x;
    m_y = y;
    m_width = 1.0f;
    m_height = 1.0f;
    return S_OK;
}

void CoAnnotationShape::SetCurrentPoint(float x, float y)
{
    // Square mode moves y to the horizontal distance in the drag's vertical direction. Example:
    // start (10,10) and pointer (30,5) give d = 20 and a current point of (30,-10), a 20 by 20
    // box.
    if (m_squareConstraint)
    {
        float d = std::fabs(m_dragStart.x - x);
        m_dragCurrent = VDPointF(x, y < m_dragStart.y ? m_dragStart.y - d : m_dragStart.y + d);
    }
    else
    {
        m_dragCurrent = VDPointF(x, y);
    }
}

HRESULT CoAnnotationShape::ContinueCreate(VDGraphicsContext*, float x, float y, int keyState, float,
                                          RECT* repaint)
{
    if (repaint == nullptr)
        return E_INVALIDARG;
    // The repaint area covers the start, the previous current point and the new pointer, so both
    // the old and the new rectangle get redrawn.
    float left = std::min({m_dragStart.x, m_dragCurrent.x, x});
    float top = std::min({m_dragStart.y, m_dragCurrent.y, y});
    float right = std::max({m_dragStart.x, m_dragCurrent.x, x});
    float bottom = std::max({m_dragStart.y, m_dragCurrent.y, y});
    int64_t width = m_strokeWidth;
    // An undashed ellipse grows by width + 4 and everything else by five stroke widths; a width of
    // 3 gives 7 or 15. The sum is computed in 64 bits and clamped so it fits an int.
    int grow = static_cast<int>(std::clamp<int64_t>(
        (m_kind == ShapeKindEllipse && m_dashStyle == 0) ? width + 4 : 5 * width, 0, INT32_MAX));
    repaint->left = SaturatedAdd(TruncToInt(left), -grow);
    repaint->top = SaturatedAdd(TruncToInt(top), -grow);
    repaint->right = SaturatedAdd(TruncToInt(right), grow);
    repaint->bottom = SaturatedAdd(TruncToInt(bottom), grow);
    // The key flag is read before SetCurrentPoint so that the constraint applies to this move.
    m_squareConstraint = (keyState & 4) != 0;
    SetCurrentPoint(x, y);
    // The rectangle is rebuilt from the start and the possibly constrained current point.
    m_x = std::min(m_dragStart.x, m_dragCurrent.x);
    m_y = std::min(m_dragStart.y, m_dragCurrent.y);
    m_width = std::fabs(m_dragStart.x - m_dragCurrent.x);
    m_height = std::fabs(m_dragStart.y - m_dragCurrent.y);
    return S_OK;
}

HRESULT CoAnnotationShape::EndCreate(VDGraphicsContext*, float x, float y, float)
{
    SetCurrentPoint(x, y);
    return FinishCreateRect(m_dragStart, m_dragCurrent, 20.0f);
}

// --- Geometry -----------------------------------------------------------------------

void CoAnnotationShape::DeflateForStroke(VDRectF& rect, float)
{
    // The margin is half the stroke plus the selection margin. A width of 4 with a margin of 2
    // gives 4, so the rectangle shrinks by 8 in each dimension.
    float m = static_cast<float>(m_strokeWidth) / 2.0f + m_selectionMargin;
    rect.x += m;
    rect.y += m;
    rect.width -= 2.0f * m;
    rect.height -= 2.0f * m;
}

void CoAnnotationShape::InflateForStroke(VDRectF& rect, float)
{
    float m = static_cast<float>(m_strokeWidth) / 2.0f + m_selectionMargin;
    rect.x -= m;
    rect.y -= m;
    rect.width += 2.0f * m;
    rect.height += 2.0f * m;
}

RECT CoAnnotationShape::GetBounds(bool withHandles, float zoom)
{
    // Undashed ellipses use the base bounds; every other case is computed below.
    if (m_kind == ShapeKindEllipse && m_dashStyle == 0)
        return CAnnotationBase::GetBounds(withHandles, zoom);
    VDRectF r1(m_x, m_y, m_width, m_height);
    if (withHandles)
    {
        // The extra room for handles is divided by zoom, so it shrinks as zoom grows. Narrow
        // shapes (under 8 wide) also get extra room on the left.
        InflateForStroke(r1, zoom);
        float e = r1.width < 8.0f ? 9.0f / zoom : 0.0f;
        r1.x -= e;
        r1.y -= 32.0f / zoom;
        r1.width += e + 14.0f / zoom;
        r1.height += 32.0f / zoom + 14.0f / zoom;
    }
    // The box reaches at least five stroke widths out, the same margin ContinueCreate uses for
    // outlines.
    float g = 5.0f * static_cast<float>(m_strokeWidth);
    float left = std::min(r1.x, m_x - g);
    float top = std::min(r1.y, m_y - g);
    float right = std::max(r1.x + r1.width, m_x + m_width + g);
    float bottom = std::max(r1.y + r1.height, m_y + m_height + g);
    VDPointF c[4];
    // The enclosing box of the rotated corners is returned, with 2 more on the right and bottom,
    // saturated against overflow.
    GetRotatedCorners(left, top, right - left, bottom - top, c);
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (const VDPointF& p : c)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    RECT out = {TruncToInt(minX), TruncToInt(minY), SaturatedAdd(TruncToInt(maxX), 2),
                SaturatedAdd(TruncToInt(maxY), 2)};
    return out;
}

HRESULT CoAnnotationShape::HandleClick()
{
    // The test is made at the fixed point (0,0). The state toggles only on HitBody, and the hit
    // code itself is returned as the HRESULT.
    int r = HitTestBody(VDPointF(0.0f, 0.0f), 0.0f, HitTestFlagBody);
    if (r == HitBody)
        m_toggleState = !m_toggleState;
    return r;
}

int CoAnnotationShape::HitTestBody(const VDPointF& point, float zoom, int flags)
{
    // Only -1 (NoColour as signed) counts as unfilled here; UnsetColour counts as filled.
    bool filled = m_fillColour != -1;
    float sw = static_cast<float>(m_strokeWidth);
    if (m_kind == ShapeKindEllipse)
    {
        VDPointF c = GetCentre();
        VDPointF q(point.x - c.x, point.y - c.y);
        // The outer ellipse is grown by a stroke width on every side; points outside it fall back
        // to the base test.
        if (!PointInEllipse(&q, m_width + 2.0f * sw, m_height + 2.0f * sw))
            return CAnnotationBase::HitTestBody(point, zoom, flags);
        if (filled)
            return HitBody;
        float t = std::max(sw, 15.0f);
        // The ring is at least 15 thick. When the shape is no larger than the ring, the whole
        // ellipse counts as body.
        if (m_width - t < 0.1f || m_height - t < 0.1f)
            return HitBody;
        if (!PointInEllipse(&q, m_width - t, m_height - t))
            return HitBody;
        // The empty inside reports 8 only when flag 0x8 is set; IsRectInside relies on this.
        if (flags & 0x8)
            return 8;
        return CAnnotationBase::HitTestBody(point, zoom, flags);
    }
    if (m_subpaths.empty())
        return CAnnotationBase::HitTestBody(point, zoom, flags);
    // Only the first sub-path is tested, with a tolerance of at least 10.
    float tol = std::max(sw, 10.0f);
    CAtlArray<VDPointF> placed;
    PlacedPoints(0, &placed);
    size_t n = placed.GetCount();
    for (size_t i = 0; i < n; ++i)
    {
        const VDPointF& a = placed[i];
        // The modulo wraps to close the outline from the last point back to the first.
        const VDPointF& b = placed[(i + 1) % n];
        if (HitTestLineSegment(&point, &a, &b, TruncToInt(tol)))
            return HitBody;
    }
    for (size_t i = 0; i < n; ++i)
    {
        VDPointF& p = placed[i];
        if (std::fabs(m_width) >= 0.0001f)
            p.x = m_x + (1.0f + tol / m_width) * (p.x - m_x) - tol * 0.5f;
        if (std::fabs(m_height) >= 0.0001f)
            p.y = m_y + (1.0f + tol / m_height) * (p.y - m_y) - tol * 0.5f;
    }
    if (PointInPolygon(&placed, &point, true))
    {
        if (filled)
            return HitBody;
        if (flags & 0x8)
            return 8;
    }
    return CAnnotationBase::HitTestBody(point, zoom, flags);
}

// --- Drawing --------------------------------------------------------------------------

void CoAnnotationShape::BuildInsetOutline(size_t subpath, CAtlArray<VDPointF>* out) const
{
    out->RemoveAll();
    CAtlArray<VDPointF> placed;
    PlacedPoints(subpath, &placed);
    // The offset's sign follows the sign of the width, so a mirrored rectangle still insets.
    float s = m_width > 0.0f ? 1.0f : -1.0f;
    // Strokes thinner than 2 need no inset, and the outline is copied unchanged.
    if (m_strokeWidth < 2)
    {
        for (size_t i = 0; i < placed.GetCount(); ++i)
            out->Add(placed[i]);
        return;
    }
    size_t n = placed.GetCount();
    // Fewer than three points give an empty inset.
    if (n < 3)
        return;
    float half = static_cast<float>(m_strokeWidth) * 0.5f * s;
    for (size_t i = 0; i < n; ++i)
    {
        const VDPointF& u = placed[(i + n - 1) % n];
        const VDPointF& v = placed[i];
        const VDPointF& nx = placed[(i + 1) % n];
        VDPointF d1(v.x - u.x, v.y - u.y);
        VDPointF d2(nx.x - v.x, nx.y - v.y);
        float l1 = std::sqrt(d1.x * d1.x + d1.y * d1.y);
        float l2 = std::sqrt(d2.x * d2.x + d2.y * d2.y);
        VDPointF candidate = v;
        if (l1 >= 0.0001f && l2 >= 0.0001f)
        {
            // Each neighbouring edge is offset by half the stroke along its normal (-dy, dx) /
            // length, and the two offset lines are intersected. Example: the edge (0,0) to (10,0)
            // with half = 2 becomes the line y = 2.
            VDPointF p1(u.x - d1.y / l1 * half, u.y + d1.x / l1 * half);
            VDPointF p2(v.x - d2.y / l2 * half, v.y + d2.x / l2 * half);
            // Parallel neighbouring edges have no intersection, so that vertex is dropped.
            if (!IntersectLines(&d1, &p1, &d2, &p2, &candidate))
                continue;
        }
        // Only candidates inside the placed outline are kept.
        if (PointInPolygon(&placed, &candidate, false))
            out->Add(candidate);
    }
}

HRESULT CoAnnotationShape::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                                  float clipHeight, int flag, float)
{
    if (context == nullptr)
        return E_INVALIDARG;
    if (flag == 0)
    {
        RECT clip = {TruncToInt(clipX), TruncToInt(clipY), TruncToInt(clipX + clipWidth),
                     TruncToInt(clipY + clipHeight)};
        // With flag 0, drawing ends early when IsInsideRect reports 1 for the clip rectangle.
        if (IsInsideRect(clip) == 1)
            return S_OK;
    }
    uint32_t stroke = m_colour;
    uint32_t fill = static_cast<uint32_t>(m_fillColour);
    float sw = static_cast<float>(m_strokeWidth);
    // With a non-zero flag the pen is at least 15 wide.
    VDPen pen(ToArgb(stroke, m_opacity), flag != 0 ? std::max(15.0f, sw) : sw);
    if (m_dashStyle != 0)
        pen.SetDashStyle(m_dashStyle);
    pen.SetStartCap(2);
    pen.SetEndCap(2);
    pen.SetLineJoin(3);
    pen.SetMiterLimit(10.0f);
    // The transform is saved because BeginRotatedDraw changes it; it is restored before returning.
    CVDMatrix saved;
    context->GetTransform(&saved);
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    std::unique_ptr<VDBrush> brush;
    if (m_pictureFillShown)
    {
        // Only the RGB bits are tested. A black fill gets the light grey hatch; any other fill
        // gets the black hatch.
        bool black = (fill & 0xFFFFFFu) == 0;
        brush.reset(new VDHatchBrush(2, black ? HatchLightGrey : HatchBlack));
    }
    else
    {
        brush.reset(new VDSolidBrush(ToArgb(fill, m_opacity)));
    }
    if (m_kind == ShapeKindEllipse)
    {
        float h = sw / 2.0f;
        VDRectF grown(m_x - h, m_y - h, m_width + sw, m_height + sw);
        // When fill and stroke match, one ellipse grown by half the stroke covers both.
        if (fill == stroke)
        {
            if (!IsNone(fill))
                context->FillEllipse(brush.get(), grown);
        }
        else if (m_width < sw || m_height < sw)
        {
            if (!IsNone(stroke))
            {
                VDSolidBrush solid(ToArgb(stroke, m_opacity));
                context->FillEllipse(&solid, grown);
            }
        }
        else
        {
            if (!IsNone(fill))
                context->FillEllipse(brush.get(), VDRectF(m_x + h, m_y + h, m_width - sw, m_height - sw));
            if (!IsNone(stroke))
                context->DrawEllipse(&pen, VDRectF(m_x, m_y, m_width, m_height));
        }
    }
    else if (m_subpaths.size() == 1)
    {
        CAtlArray<VDPointF> placed;
        PlacedPoints(0, &placed);
        int count = static_cast<int>(placed.GetCount());
        if (!IsNone(fill) && count > 0)
        {
            // An opaque fill uses the full outline. A translucent fill uses the inset outline, so
            // fill and pen do not overlap and double the alpha.
            if (m_opacity == 255)
            {
                context->FillPolygon(brush.get(), placed.GetData(), count, VDFillModeWinding);
            }
            else
            {
                // The inset is rebuilt into the sub-path's scratch array on every draw.
                CAtlArray<VDPointF>& inset = m_subpaths[0]->inset;
                BuildInsetOutline(0, &inset);
                if (inset.GetCount() >= 3)
                    context->FillPolygon(brush.get(), inset.GetData(), static_cast<int>(inset.GetCount()),
                                         VDFillModeWinding);
            }
        }
        if (!IsNone(stroke) && count > 0)
            context->DrawPolygon(&pen, placed.GetData(), count);
    }
    else
    {
        VDGraphicsPath path;
        // Several sub-paths are joined into one path, and empty ones are skipped.
        for (size_t s = 0; s < m_subpaths.size(); ++s)
        {
            CAtlArray<VDPointF> placed;
            PlacedPoints(s, &placed);
            if (!placed.IsEmpty())
                path.AddPolygon(placed.GetData(), static_cast<int>(placed.GetCount()));
        }
        // Here a zero-width stroke is skipped, and the fill is painted after the stroke.
        if (m_strokeWidth != 0 && !IsNone(stroke))
            context->DrawPath(&pen, &path);
        if (!IsNone(fill))
            context->FillPath(brush.get(), &path);
    }
    context->SetTransform(&saved);
    return S_OK;
}

// --- Inside tests -----------------------------------------------------------------------

bool CoAnnotationShape::IsRectInside(IAnnotation4Base* shape, float x, float y, float w, float h)
{
    if (shape == nullptr)
        return false;
    // The probes are the four corners and the four edge midpoints.
    const VDPointF probes[8] = {VDPointF(x, y),
                                VDPointF(x + w, y),
                                VDPointF(x, y + h),
                                VDPointF(x + w, y + h),
                                VDPointF(x + w / 2.0f, y),
                                VDPointF(x + w / 2.0f, y + h),
                                VDPointF(x, y + h / 2.0f),
                                VDPointF(x + w, y + h / 2.0f)};
    for (const VDPointF& p : probes)
    {
        // Flags 0xB include 0x8, so HitTestBody answers 8 only for a point in the empty inside.
        if (shape->HitTest(TruncToInt(p.x), TruncToInt(p.y), 1.0f, 0xB, nullptr) != 8)
            return false;
    }
    return true;
}

VDRectF CoAnnotationShape::FindTextArea(IAnnotation4Base* shape)
{
    VDRectF whole(0.0f, 0.0f, 1.0f, 1.0f);
    // A clone is probed so the caller's shape is never resized or unfilled.
    CComPtr<IAnnotation4Base> copy = CloneAnnotation(shape, nullptr);
    if (!copy)
        return whole;
    // A 100 by 100 box makes every step one percent of the shape.
    copy->SetRect(0.0f, 0.0f, 100.0f, 100.0f);
    CColorProp noFill(PropFillColor, NoColour);
    // The fill is cleared because a filled inside reports HitBody instead of 8.
    copy->SetProperty(&noFill);
    float x = 49.0f, y = 49.0f, w = 2.0f, h = 2.0f;
    // The search starts from a 2 by 2 square at the centre; when that is not empty inside, the
    // whole box is returned.
    if (!IsRectInside(copy, x, y, w, h))
        return whole;
    bool left = true, right = true, up = true, down = true;
    // Each side grows by at most 1 per round and stops for good at its first failure, so after 45
    // rounds a side can reach at most 45 past its start.
    for (int round = 0; round < 45; ++round)
    {
        if (left && !IsRectInside(copy, x - 1.0f, y, w + 1.0f, h))
            left = false;
        else if (left)
        {
            x -= 1.0f;
            w += 1.0f;
        }
        if (right && !IsRectInside(copy, x, y, w + 1.0f, h))
            right = false;
        else if (right)
            w += 1.0f;
        if (up && !IsRectInside(copy, x, y - 1.0f, w, h + 1.0f))
            up = false;
        else if (up)
        {
            y -= 1.0f;
            h += 1.0f;
        }
        if (down && !IsRectInside(copy, x, y, w, h + 1.0f))
            down = false;
        else if (down)
            h += 1.0f;
    }
    // Both sides must reach 30. Example: x 20 and w 60 come back as 0.2 and 0.6.
    if (w >= 30.0f && h >= 30.0f)
        return VDRectF(x / 100.0f, y / 100.0f, w / 100.0f, h / 100.0f);
    return whole;
}
