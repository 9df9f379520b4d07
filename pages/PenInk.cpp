/*
 * Holds the material of an ink: the objects a pen stroke, a texture tile or a stamp is made from,
 * plus the ink style that decides how they are used. Load reads them from page XML. SaveSvg writes
 * them back either as a penink group or, in link-elements mode, as the ink drawn along a list of
 * points. GetPen builds and caches a pen from the first object, and DrawStamp draws one object
 * centred on a point after SetStampSize has sized it. The pen, brush and tile bitmap are owned
 * here and freed in the destructor.
 */
#include "pages/PenInk.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

namespace
{

// Gives space-separated x,y pairs with one decimal and a trailing space, so (0,0) and (10.5,2)
// give "0.0,0.0 10.5,2.0 "; an empty array gives an empty string.
std::string PointsText(const CAtlArray<VDPointF>& points)
{
    std::string text;
    char number[64];
    for (const VDPointF& p : points)
    {
        text += FormatFixed(p.x, 1, number, sizeof number);
        text += ',';
        text += FormatFixed(p.y, 1, number, sizeof number);
        text += ' ';
    }
    return text;
}

} // namespace

// The count starts at 1, so the creator holds the first reference.
CPenInk::CPenInk()
    : m_refCount(1), m_stampSize(1.0f), m_pen(nullptr), m_brush(nullptr), m_style(0), m_tile(nullptr),
      m_tileSize(0), m_exportCounter(0)
{
}

CPenInk::~CPenInk()
{
    m_objects.RemoveAll();
    delete m_tile;
    delete m_pen;
    delete m_brush;
}

// Deletes the ink when the last reference goes, so a returned 0 means this object must not be
// touched again.
int32_t CPenInk::Release()
{
    int32_t count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

IAnnotation4Base* CPenInk::GetObject(size_t index) const
{
    // An out-of-range index gives null, which PreparePen uses to detect an ink with no material;
    // the pointer is borrowed, not AddRef'd.
    return index < m_objects.GetCount() ? static_cast<IAnnotation4Base*>(m_objects[index]) : nullptr;
}

void CPenInk::AddObject(IAnnotation4Base* object)
{
    // Null is skipped; the CComPtr takes its own reference, so the caller keeps its own.
    if (object)
        m_objects.Add(CComPtr<IAnnotation4Base>(object));
}

HRESULT CPenInk::Load(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    int32_t style = 0;
    // A missing or unreadable inkstyle fails the whole load, while tiled_size is optional and
    // falls back to 0.
    HRESULT hr = GetXmlAttributeInt(element, "inkstyle", style);
    if (FAILED(hr))
        return hr;
    m_style = style;
    int32_t tile = 0;
    m_tileSize = SUCCEEDED(GetXmlAttributeInt(element, "tiled_size", tile)) ? tile : 0;
    // Stroke and texture inks hold their objects directly under the element; other styles keep one
    // group element per object, read in document order, whose anno_num value is not used.
    if (m_style == StrokeInk || m_style == TextureInk)
        return LoadAnnotationChildren(&m_objects, element, nullptr);
    CAtlArray<TiXmlElement*> groups;
    GetXmlChildElements(element, groups);
    for (TiXmlElement* group : groups)
    {
        int32_t ignored = 0;
        GetXmlAttributeInt(group, "anno_num", ignored);
        hr = LoadAnnotationChildren(&m_objects, group, nullptr);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CPenInk::SaveSvg(int mode, IVeltraXMLWriter* writer, int order, const CAtlArray<VDPointF>* points,
                         int width)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // Outside link-elements mode the ink is stored as data: a penink group with the style, the
    // caller's order and, when set, the tile size.
    if (mode != SvgSaveLinkElements)
    {
        HRESULT hr = writer->StartElement("g");
        if (SUCCEEDED(hr))
            hr = writer->WriteAttribute("class", "penink");
        if (SUCCEEDED(hr))
            hr = WriteXmlIntAttribute(writer, "inkstyle", m_style);
        if (SUCCEEDED(hr))
            hr = WriteXmlIntAttribute(writer, "order", order);
        if (SUCCEEDED(hr) && m_tileSize != 0)
            hr = WriteXmlIntAttribute(writer, "tiled_size", m_tileSize);
        for (size_t k = 0; SUCCEEDED(hr) && k < m_objects.GetCount(); ++k)
        {
            // Styles other than stroke and texture wrap each object in an imageink group numbered
            // by position, the layout Load reads back.
            bool wrapped = m_style != StrokeInk && m_style != TextureInk;
            if (wrapped)
            {
                hr = writer->StartElement("g");
                if (SUCCEEDED(hr))
                    hr = writer->WriteAttribute("class", "imageink");
                if (SUCCEEDED(hr))
                    hr = WriteXmlIntAttribute(writer, "anno_num", static_cast<int>(k));
            }
            if (SUCCEEDED(hr))
                hr = m_objects[k]->SaveSvg(mode, writer, 0);
            // The groups are closed even after a failure, so the page stays
            // well-formed; the failure is reported after that.
            if (wrapped)
            {
                HRESULT end = writer->EndElement("g");
                if (SUCCEEDED(hr))
                    hr = end;
            }
        }
        HRESULT end = writer->EndElement("g");
        // An error from the content takes precedence over an error closing the outer group.
        return FAILED(hr) ? hr : (FAILED(end) ? end : S_OK);
    }

    // Link-elements mode draws the ink itself along the caller's points at the caller's width;
    // without points an empty list is used.
    CAtlArray<VDPointF> none;
    const CAtlArray<VDPointF>& p = points ? *points : none;
    for (size_t k = 0; k < m_objects.GetCount(); ++k)
    {
        if (m_style != StrokeInk && m_style != TextureInk && m_style != StampInk)
            break;
        // A stroke needs at least two points; a clone is drawn, so the stored material keeps its
        // own points and width.
        if (m_style == StrokeInk && p.GetCount() < 2)
            continue;
        CComPtr<IAnnotation4Base> copy = CloneAnnotation(m_objects[k], nullptr);
        if (!copy)
            continue;
        if (m_style == StrokeInk)
        {
            copy->SetPoints(&p);
            CLongProp strokeWidth(PropLineWidth, 3);
            copy->GetProperty(&strokeWidth);
            // The object's line width (3 when unset) is widened by the caller's width, so 3 + 5
            // gives 8.
            strokeWidth.value += width;
            copy->SetProperty(&strokeWidth);
            copy->SaveSvg(SvgSaveLinkElements, writer, 0);
            continue;
        }
        char id[64];
        // The counter advances for every texture or stamp written, keeping ids unique across
        // calls; order 2 with counter 7 gives VDImage2_7.
        snprintf(id, sizeof id, "VDImage%d_%d", order, m_exportCounter++);
        if (m_style == TextureInk)
        {
            // The object is fitted into one tile-size square and repeated as a user-space pattern
            // that paints the polyline's stroke, which is 3 narrower than the width but at least
            // 1.
            float t = static_cast<float>(m_tileSize);
            copy->SetBoundsLTRB(0.0f, 0.0f, t, t);
            writer->StartElement("defs");
            writer->StartElement("pattern");
            writer->WriteAttribute("id", id);
            writer->WriteAttribute("patternUnits", "userSpaceOnUse");
            writer->WriteAttribute("x", "0");
            writer->WriteAttribute("y", "0");
            WriteXmlIntAttribute(writer, "width", m_tileSize);
            WriteXmlIntAttribute(writer, "height", m_tileSize);
            copy->SaveSvg(SvgSaveLinkElements, writer, 0);
            writer->EndElement("pattern");
            writer->EndElement("defs");
            writer->StartElement("polyline");
            writer->WriteAttribute("points", PointsText(p).c_str());
            writer->WriteAttribute("stroke-linecap", "round");
            writer->WriteAttribute("stroke-linejoin", "round");
            std::string url = std::string("url(#") + id + ")";
            writer->WriteAttribute("stroke", url.c_str());
            writer->WriteAttribute("fill", "none");
            WriteXmlIntAttribute(writer, "stroke-width", std::max(1, width - 3));
            writer->EndElement("polyline");
        }
        else
        {
            // A stamp is sized to the width, defined once, and placed at every point by a use
            // shifted back half its size to centre it: width 10 at (50,40) gives
            // translate(45.00,35.00).
            float w = static_cast<float>(width);
            copy->SetBoundsLTRB(0.0f, 0.0f, w, w);
            writer->StartElement("defs");
            writer->StartElement("g");
            writer->WriteAttribute("class", "group");
            writer->WriteAttribute("id", id);
            copy->SaveSvg(SvgSaveLinkElements, writer, 0);
            writer->EndElement("g");
            writer->EndElement("defs");
            std::string href = std::string("#") + id;
            for (const VDPointF& point : p)
            {
                char x[64], y[64];
                FormatFixed(point.x - w / 2.0f, 2, x, sizeof x);
                FormatFixed(point.y - w / 2.0f, 2, y, sizeof y);
                std::string transform = std::string("translate(") + x + "," + y + ")";
                writer->StartElement("use");
                writer->WriteAttribute("xlink:href", href.c_str());
                writer->WriteAttribute("transform", transform.c_str());
                writer->EndElement("use");
            }
        }
    }
    return S_OK;
}

void CPenInk::PreparePen(float width)
{
    // Any earlier pen is discarded; a new width takes effect only through this call.
    delete m_pen;
    m_pen = nullptr;
    IAnnotation4Base* first = GetObject(0);
    // An ink without material has nothing to draw with.
    if (first == nullptr)
        return;
    if (m_style == StrokeInk)
    {
        CColorProp colour(PropColor, 0xFFFFFFFEu);
        first->GetProperty(&colour);
        CLongProp strokeWidth(PropLineWidth, 3);
        first->GetProperty(&strokeWidth);
        CLongProp opacity(PropOpacity, 255);
        first->GetProperty(&opacity);
        uint32_t c = colour.value;
        // The stored colour is 0x00BBGGRR, so red and blue are swapped into ARGB and opacity
        // becomes alpha: 0x000000FF at opacity 128 gives 0x80FF0000.
        uint32_t argb = (static_cast<uint32_t>(opacity.value) << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) |
                        ((c >> 16) & 0xFF);
        m_pen = new VDPen(VDColor(argb), width + static_cast<float>(strokeWidth.value), false);
    }
    else if (m_style == TextureInk)
    {
        // The tile is built only once and reused. It is the tile size, or 20 when none was loaded,
        // painted white and then drawn with a clone of the first object stretched to fill it.
        if (m_tile == nullptr)
        {
            int t = m_tileSize != 0 ? m_tileSize : 20;
            m_tile = new VDBitmap(t, t);
            VDGraphicsContext* context = VDGraphicsContext::FromImage(m_tile);
            if (context)
            {
                context->SetSmoothingMode(2);
                VDSolidBrush white(VDColor(0xFFFFFFFFu));
                context->FillRectangle(&white, VDRectF(-1.0f, -1.0f, 100.0f, 100.0f));
                CComPtr<IAnnotation4Base> copy = CloneAnnotation(first, nullptr);
                if (copy)
                {
                    copy->SetBoundsLTRB(0.0f, 0.0f, static_cast<float>(t), static_cast<float>(t));
                    copy->Render(context, 0.0f, 0.0f, 10000.0f, 1000.0f, 0, 1.0f);
                }
                delete context;
            }
        }
        // The brush is rebuilt over the tile each time, and the pen is 3 narrower than the width,
        // matching the SVG polyline.
        delete m_brush;
        m_brush = new VDTextureBrush(m_tile, 0);
        m_pen = new VDPen(m_brush, width - 3.0f, false);
    }
    else
    {
        return;
    }
    m_pen->SetStartCap(VDLineCapRound);
    m_pen->SetEndCap(VDLineCapRound);
    m_pen->SetLineJoin(VDLineJoinRound);
}

// Only stroke and texture inks have a pen; it is built on first use with that width and then
// returned unchanged, whatever width later calls pass.
VDPen* CPenInk::GetPen(float width)
{
    if (m_style != StrokeInk && m_style != TextureInk)
        return nullptr;
    if (m_pen == nullptr)
        PreparePen(width);
    return m_pen;
}

void CPenInk::RestoreBrush()
{
    // Undoes any transform set on the texture brush and reattaches the brush to the pen; without
    // both there is nothing to restore.
    if (m_brush == nullptr || m_pen == nullptr)
        return;
    m_brush->ResetTransform();
    m_pen->SetBrush(m_brush);
}

void CPenInk::SetStampSize(size_t index, float size)
{
    // The size is kept even when the index has no object, and DrawStamp uses it for culling and
    // centring.
    if (IAnnotation4Base* object = GetObject(index))
        object->SetBoundsLTRB(0.0f, 0.0f, size, size);
    m_stampSize = size;
}

void CPenInk::DrawStamp(size_t index, float x, float y, float, VDGraphicsContext* context, bool noCull)
{
    if (context == nullptr)
        return;
    // The clip is grown by one stamp size on every side, so stamps partly inside still draw and
    // points beyond that are skipped.
    VDRectF clip;
    context->GetClipBounds(&clip);
    float s = m_stampSize;
    float left = clip.x - s, top = clip.y - s, right = clip.x + clip.width + s,
          bottom = clip.y + clip.height + s;
    IAnnotation4Base* object = GetObject(index);
    if (object == nullptr || !(left <= x && x < right && top <= y && y < bottom))
        return;
    // The shift puts the stamp's centre on (x,y) and is undone afterwards: size 20 at (100,50)
    // shifts by (90,40) and then by (-90,-40).
    context->TranslateTransform(x - s / 2.0f, y - s / 2.0f);
    object->Render(context, 0.0f, 0.0f, 10000.0f, 10000.0f, noCull ? 1 : 0, 1.0f);
    context->TranslateTransform(s / 2.0f - x, s / 2.0f - y);
}
