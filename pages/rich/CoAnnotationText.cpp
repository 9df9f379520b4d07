/*
 * Draws, edits, saves and loads a block of rich text, held as a CTextProperties, that may sit
 * inside a shape object. The text is laid out at its own edit width and drawn scaled by
 * GetTextScale, so it fills the fraction of the box given by m_layoutX, m_layoutY, m_layoutWidth
 * and m_layoutHeight. When a shape is present, colour, fill, line, opacity, bounds and rotation
 * changes are passed on to it, and its bounds widen the object's own. Creation runs BeginCreate,
 * ContinueCreate, then EndCreate. The transform text SaveSvg writes is read back on load by
 * ScanTextTransform.
 */
#include "pages/rich/CoAnnotationText.h"

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDMatrix.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "pages/rich/FontInfoProp.h"
#include "pages/rich/TextLayout.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tinyxml.h>

namespace
{

// Threshold for treating an edit width or a scale as zero: any magnitude below 0.0001.
bool Near0(float value)
{
    return std::fabs(value) < 0.0001f;
}

// A float attribute that is present and finite; otherwise the value stays.
void ReadFiniteFloat(const TiXmlElement* element, const char* name, float& value)
{
    float read = 0;
    if (SUCCEEDED(GetXmlAttributeFloat(element, name, read)) && std::isfinite(read))
        value = read;
}

} // namespace

// --- Property 24 -------------------------------------------------------------

bool CTextShapeProp::Equals(const CAnnProp& other) const
{
    // Two values are equal only when they hold the very same shape object and identical layout
    // fractions.
    const CTextShapeProp* o = dynamic_cast<const CTextShapeProp*>(&other);
    return o != nullptr && o->shape == static_cast<IAnnotation4Base*>(shape) && o->layoutX == layoutX &&
           o->layoutY == layoutY && o->layoutWidth == layoutWidth && o->layoutHeight == layoutHeight;
}

void CTextShapeProp::SetDefault()
{
    // The default is no shape and text covering the whole box: origin 0, 0 and size 1, 1.
    shape.Release();
    layoutX = layoutY = 0;
    layoutWidth = layoutHeight = 1;
}

CAnnProp& CTextShapeProp::CopyValue(const CAnnProp& other)
{
    // A property of another type leaves this one unchanged.
    if (const CTextShapeProp* o = dynamic_cast<const CTextShapeProp*>(&other))
    {
        shape = o->shape;
        layoutX = o->layoutX;
        layoutY = o->layoutY;
        layoutWidth = o->layoutWidth;
        layoutHeight = o->layoutHeight;
    }
    return *this;
}

// --- Transform text ----------------------------------------------------------

CAtlStringA FormatTextTransform(float tx, float ty, float angle, float cx, float cy, float sx, float sy)
{
    // Each number is formatted into its own buffer. The two scale values get precision argument 3
    // and the rest get 0, in the order ScanTextTransform reads them back.
    char b[7][64];
    FormatFixed(tx, 0, b[0], sizeof b[0]);
    FormatFixed(ty, 0, b[1], sizeof b[1]);
    FormatFixed(angle, 0, b[2], sizeof b[2]);
    FormatFixed(cx, 0, b[3], sizeof b[3]);
    FormatFixed(cy, 0, b[4], sizeof b[4]);
    FormatFixed(sx, 3, b[5], sizeof b[5]);
    FormatFixed(sy, 3, b[6], sizeof b[6]);
    CAtlStringA text;
    text.Format("translate(%s,%s) rotate(%s,%s,%s) scale(%s,%s)", b[0], b[1], b[2], b[3], b[4], b[5], b[6]);
    return text;
}

// Fills values in pattern order and stops at the first character that does not match, leaving the
// remaining entries as the caller set them. Example: "translate(5,6) rotate(30)" sets values 0 to
// 2 to 5, 6 and 30, then stops at the ')' where ',' was expected. Null text reads nothing.
void ScanTextTransform(const char* text, float values[7])
{
    // The pattern as scanf reads it: white space matches any run of white
    // space (none too), %f skips white space and reads one number.
    static const char* const pattern = "translate(%,%) rotate(%,%,%) scale(%,%)";
    const char* s = text;
    int index = 0;
    for (const char* p = pattern; *p != '\0' && s != nullptr; ++p)
    {
        if (*p == ' ')
        {
            while (std::isspace(static_cast<unsigned char>(*s)))
                ++s;
        }
        else if (*p == '%')
        {
            while (std::isspace(static_cast<unsigned char>(*s)))
                ++s;
            const char* end = nullptr;
            const double v = ParseDoubleC(s, &end);
            // No number at this position, so scanning stops and the remaining defaults are kept.
            if (end == nullptr || end == s)
                return;
            values[index++] = float(v);
            s = end;
        }
        else if (*s == *p)
            ++s;
        else
            return;
    }
}

// --- The object --------------------------------------------------------------

CoAnnotationText::CoAnnotationText(IAnnotationOwner* owner)
    : CAnnotationBase(owner), m_content(std::make_unique<CTextProperties>())
{
    m_classFlagA = true;
}

CoAnnotationText::~CoAnnotationText()
{
    m_content.reset();
    m_shape.Release();
}

float CoAnnotationText::GetTextScale() const
{
    // Scale = layout width fraction × box width / edit width. Example: fraction 1, box 200 and
    // edit width 400 give 0.5. An edit width near zero or not finite gives 1, and a result near
    // zero or not finite gives 0.1, so the scale returned is never zero.
    const float e = m_content->GetEditWidth();
    if (Near0(e) || !std::isfinite(e))
        return 1.0f;
    const float s = m_layoutWidth * m_width / e;
    if (Near0(s) || !std::isfinite(s))
        return 0.1f;
    return s;
}

void CoAnnotationText::FitBoxToText()
{
    // Sizes the box so the text at scale 1 exactly fills its layout fraction. Example: edit width
    // 300 and layout width 0.5 give a box width of 600.
    m_width = m_content->GetEditWidth() / m_layoutWidth;
    m_height = m_content->GetEditHeight() / m_layoutHeight;
}

void CoAnnotationText::ReplaceContent(CTextProperties* content)
{
    // Takes ownership of the new content; null keeps the current content.
    if (content != nullptr)
        m_content.reset(content);
}

float CoAnnotationText::ShapeMargin()
{
    // The margin is at least 8, or half the shape's line width when that is larger. Example: line
    // width 20 gives 10.
    float m = 8.0f;
    if (m_shape)
    {
        CLongProp width(PropLineWidth, 0);
        if (SUCCEEDED(m_shape->GetProperty(&width)))
            m = std::max(m, float(width.value) / 2.0f);
    }
    return m;
}

HRESULT CoAnnotationText::ApplyFormat(const CTextCharFormat& format)
{
    // The scale is read before the content changes, so formatted text that grows or shrinks keeps
    // the same scale and the box follows it. With a shape, the box stays as the shape has it.
    const float s = GetTextScale();
    ReplaceContent(ApplyCharFormatToAll(*m_content, format));
    if (!m_shape)
    {
        m_width = m_content->GetEditWidth() / m_layoutWidth * s;
        m_height = m_content->GetEditHeight() / m_layoutHeight * s;
    }
    return S_OK;
}

HRESULT CoAnnotationText::SetProperty(const CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    switch (value->id)
    {
    case PropColor:
    {
        // Accepts either a colour or a long property. The colour also reaches the shape and is
        // applied to every character.
        uint32_t colour = 0;
        if (const CColorProp* c = dynamic_cast<const CColorProp*>(value))
            colour = c->value;
        else if (const CLongProp* l = dynamic_cast<const CLongProp*>(value))
            colour = uint32_t(l->value);
        else
            return E_INVALIDARG;
        if (m_shape)
            m_shape->SetProperty(value);
        CTextCharFormat format;
        format.Clear();
        format.m_mask = TextFormatMask::Color;
        format.m_color = colour;
        return ApplyFormat(format);
    }
    case PropFillColor:
    case PropLineWidth:
    case PropDashStyle:
        // Fill, line width and dash belong to the shape; without one they are unsupported.
        return m_shape ? m_shape->SetProperty(value) : E_NOTIMPL;
    // Opacity is applied both to the shape and to the object itself.
    case PropOpacity:
        if (m_shape)
            m_shape->SetProperty(value);
        return CAnnotationBase::SetProperty(value);
    case PropTextProperties:
    {
        const CTextPropertiesPtr* p = dynamic_cast<const CTextPropertiesPtr*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        if (p->value == nullptr)
            return E_POINTER;
        // The incoming content is cloned, so the caller keeps its own copy. Width is fitted to the
        // new text. Without a shape the height follows the text; with a shape the box grows but
        // never shrinks.
        ReplaceContent(p->value->Clone());
        m_width = m_content->GetEditWidth() / m_layoutWidth;
        const float h = m_content->GetEditHeight() / m_layoutHeight;
        if (!m_shape || h > m_height)
            m_height = h;
        return S_OK;
    }
    case 24:
    {
        const CTextShapeProp* p = dynamic_cast<const CTextShapeProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        // Installs the shape and its layout fractions, then resizes the box to fit the text at
        // scale 1.
        m_shape = p->shape;
        m_layoutX = p->layoutX;
        m_layoutY = p->layoutY;
        m_layoutWidth = p->layoutWidth;
        m_layoutHeight = p->layoutHeight;
        FitBoxToText();
        m_classFlagA = !m_shape;
        return S_OK;
    }
    case PropPlainText:
        // Setting plain text is accepted and ignored.
        return S_OK;
    case PropFontInfo:
    {
        const CFontInfoProp* p = dynamic_cast<const CFontInfoProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        return ApplyFormat(p->m_format);
    }
    default:
        return CAnnotationBase::SetProperty(value);
    }
}

HRESULT CoAnnotationText::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    switch (value->id)
    {
    case PropColor:
        // With a shape the colour is the shape's; otherwise it is the common character colour of
        // the text.
        if (m_shape)
            return m_shape->GetProperty(value);
        if (CColorProp* c = dynamic_cast<CColorProp*>(value))
            c->value = m_content->m_commonFormat.GetColor();
        else if (CLongProp* l = dynamic_cast<CLongProp*>(value))
            l->value = int32_t(m_content->m_commonFormat.GetColor());
        else
            return E_INVALIDARG;
        return S_OK;
    case PropFillColor:
    case PropLineWidth:
    case PropDashStyle:
        return m_shape ? m_shape->GetProperty(value) : E_NOTIMPL;
    case PropTextProperties:
    {
        CTextPropertiesPtr* p = dynamic_cast<CTextPropertiesPtr*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        // Returns a clone rather than the held content.
        p->value = m_content->Clone();
        return S_OK;
    }
    case 24:
    {
        CTextShapeProp* p = dynamic_cast<CTextShapeProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        p->shape = m_shape;
        p->layoutX = m_layoutX;
        p->layoutY = m_layoutY;
        p->layoutWidth = m_layoutWidth;
        p->layoutHeight = m_layoutHeight;
        return S_OK;
    }
    case PropPlainText:
    {
        CStringProp* p = dynamic_cast<CStringProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        p->value = m_content->GetText();
        return S_OK;
    }
    case PropFontInfo:
    {
        CFontInfoProp* p = dynamic_cast<CFontInfoProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        p->m_format = m_content->m_commonFormat;
        return S_OK;
    }
    // Reports the text scale; a question choice reads it from its body part to place the label.
    case PropFloat29:
    {
        CFloatProp* p = dynamic_cast<CFloatProp*>(value);
        if (p == nullptr)
            return E_INVALIDARG;
        p->value = GetTextScale();
        return S_OK;
    }
    default:
        return CAnnotationBase::GetProperty(value);
    }
}

// --- Geometry ----------------------------------------------------------------

RECT CoAnnotationText::GetBounds(bool withHandles, float zoom)
{
    RECT r = CAnnotationBase::GetBounds(withHandles, zoom);
    // The reported bounds also cover the shape where it reaches beyond the text box.
    if (m_shape)
    {
        const RECT s = m_shape->GetBounds(withHandles, zoom);
        r.left = std::min(r.left, s.left);
        r.top = std::min(r.top, s.top);
        r.right = std::max(r.right, s.right);
        r.bottom = std::max(r.bottom, s.bottom);
    }
    return r;
}

HRESULT CoAnnotationText::SetBoundsLTRB(float left, float top, float right, float bottom)
{
    m_x = left;
    m_y = top;
    const float w = right - left;
    m_width = w;
    // With a shape, the text is rewrapped when the width changes, and the box takes the full
    // rectangle. The rectangle is passed to the shape, and the text then adopts the shape's
    // rotation.
    if (m_shape)
    {
        if (w != m_content->GetEditWidth())
            ReplaceContent(WrapParagraphs(*m_content, w * m_layoutWidth));
        m_height = bottom - top;
        m_shape->SetBoundsLTRB(left, top, right, bottom);
        SetRotation(m_shape->GetRotation());
    }
    else if (m_creating)
        m_height = bottom - top;
    else
    {
        // Otherwise the height follows the text's aspect, so the rectangle's bottom is ignored.
        // Example: edit size 200 by 50 and width 400 give height 100; an edit width near zero
        // gives 0.
        const float e = m_content->GetEditWidth();
        m_height = Near0(e) ? 0.0f : m_content->GetEditHeight() * w / e;
    }
    return S_OK;
}

HRESULT CoAnnotationText::SetRotation(float degrees)
{
    if (m_shape)
        m_shape->SetRotation(degrees);
    return CAnnotationBase::SetRotation(degrees);
}

bool CoAnnotationText::MustSaveAsImage(int mode)
{
    // Two save modes always write the text as an image.
    return mode == SvgSaveMode1 || mode == SvgSaveMode2 || CAnnotationBase::MustSaveAsImage(mode);
}

void CoAnnotationText::GetMinimumSize(float* width, float* height)
{
    if (width)
        *width = 5.0f;
    if (height)
        *height = 5.0f;
}

int CoAnnotationText::HitTestBody(const VDPointF& point, float, int)
{
    // Half-open test against the text box alone.
    return point.x >= m_x && point.x < m_x + m_width && point.y >= m_y && point.y < m_y + m_height
               ? HitBody
               : HitNothing;
}

void CoAnnotationText::InflateForStroke(VDRectF& rect, float)
{
    // Grows the rectangle by the margin on every side. Example: margin 8 turns width 100 into 116.
    const float m = ShapeMargin();
    rect.x -= m;
    rect.y -= m;
    rect.width += 2 * m;
    rect.height += 2 * m;
}

void CoAnnotationText::DeflateForStroke(VDRectF& rect, float)
{
    // The reverse of InflateForStroke: margin 8 turns width 116 back into 100.
    const float m = ShapeMargin();
    rect.x += m;
    rect.y += m;
    rect.width -= 2 * m;
    rect.height -= 2 * m;
}

// --- Creation ----------------------------------------------------------------

HRESULT CoAnnotationText::BeginCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom)
{
    m_createStart = VDPointF(x, y);
    // The end starts one unit off the start, so a first drag back to the start point still counts
    // as a move; the box starts at 1 by 1.
    m_createEnd = VDPointF(x + 1, y + 1);
    m_creating = true;
    SetBoundsLTRB(x, y, x + 1, y + 1);
    if (m_shape)
        m_shape->BeginCreate(context, x, y, keyState, zoom);
    return S_OK;
}

HRESULT CoAnnotationText::ContinueCreate(VDGraphicsContext* context, float x, float y, int keyState,
                                         float zoom, RECT* repaint)
{
    return DragCreate(context, x, y, keyState, zoom, repaint, true);
}

HRESULT CoAnnotationText::DragCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom,
                                     RECT* repaint, bool forward)
{
    // A repeat of the last point changes nothing.
    if (x == m_createEnd.x && y == m_createEnd.y)
        return S_OK;
    // The repaint area spans the start, the previous end and the new point, so it covers both the
    // old and the new rectangle.
    if (repaint != nullptr)
    {
        const float l = std::min({m_createStart.x, m_createEnd.x, x});
        const float t = std::min({m_createStart.y, m_createEnd.y, y});
        const float r = std::max({m_createStart.x, m_createEnd.x, x});
        const float b = std::max({m_createStart.y, m_createEnd.y, y});
        *repaint = RECT{TruncToInt(l), TruncToInt(t), TruncToInt(r), TruncToInt(b)};
    }
    m_createEnd = VDPointF(x, y);
    const float left = std::min(m_createStart.x, x);
    const float right = std::max(m_createStart.x, x);
    const float top = std::min(m_createStart.y, y);
    const float bottom = std::max(m_createStart.y, y);
    // The text is given the dragged width before the bounds are set.
    m_content->SetFixedWidth(right - left);
    SetBoundsLTRB(left, top, right, bottom);
    // EndCreate passes forward as false because it has already sent the end point to the shape
    // itself.
    if (m_shape && forward)
        m_shape->ContinueCreate(context, x, y, keyState, zoom, repaint);
    return S_OK;
}

HRESULT CoAnnotationText::EndCreate(VDGraphicsContext* context, float x, float y, float zoom)
{
    // Cleared first, so that without a shape the final DragCreate takes the height from the text
    // rather than from the drag.
    m_creating = false;
    // A drag narrower than 60 becomes a default width. To the right it ends at start + 400 but not
    // past 800; to the left it ends at start - 60. Example: start 100 and end 130 give 500; start
    // 600 gives 800.
    if (std::fabs(m_createStart.x - x) < 60)
    {
        if (x >= m_createStart.x - 10)
            x = std::min(m_createStart.x + 400, 800.0f);
        else
            x = m_createStart.x - 60;
    }
    // A drag shorter than 60 becomes exactly 60 up or down.
    if (std::fabs(m_createStart.y - y) < 60)
        y = y >= m_createStart.y - 10 ? m_createStart.y + 60 : m_createStart.y - 60;
    if (m_shape)
        m_shape->EndCreate(context, x, y, zoom);
    return DragCreate(context, x, y, 0, zoom, nullptr, false);
}

// --- Drawing -----------------------------------------------------------------

HRESULT CoAnnotationText::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                                 float clipHeight, int flag, float zoom)
{
    if (context == nullptr)
        return E_POINTER;
    // With flag 0, an object outside the clip is skipped; any other flag always draws.
    if (flag == 0 && IsOutsideClip(clipX, clipY, clipWidth, clipHeight))
        return S_OK;
    if (m_shape)
    {
        // The shape is fitted to the text box on every draw, then drawn before, and so behind, the
        // text.
        m_shape->SetBoundsLTRB(m_x, m_y, m_x + m_width, m_y + m_height);
        m_shape->Render(context, clipX, clipY, clipWidth, clipHeight, flag, zoom);
    }
    if (!m_creating)
    {
        CVDMatrix saved;
        context->GetTransform(&saved);
        BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
        context->SetSmoothingMode(4);
        context->SetTextRenderingHint(4);
        // The text origin is the layout fraction of the box, and the text is then scaled. The clip
        // is converted into text units to match. Example: clip x 100, origin 40 and scale 2 give
        // 30.
        const float ox = m_x + m_width * m_layoutX;
        const float oy = m_y + m_height * m_layoutY;
        context->TranslateTransform(ox, oy);
        const float s = GetTextScale();
        context->ScaleTransform(s, s);
        VDRectF clip(clipX - ox, clipY - oy, clipWidth, clipHeight);
        if (s != 0)
        {
            clip.x /= s;
            clip.y /= s;
            clip.width /= s;
            clip.height /= s;
        }
        // Without a shape, the text uses its own edit size with 10 extra units of height; with
        // one, it fills its layout fraction of the box.
        float layoutWidth = m_content->GetEditWidth();
        float layoutHeight = m_content->GetEditHeight() + 10;
        if (m_shape)
        {
            layoutWidth = m_layoutWidth * m_width;
            layoutHeight = m_layoutHeight * m_height;
        }
        // Nonzero flags pass 45 divided by the scale as the minimum size.
        const float minSize = flag != 0 ? 45.0f / s : 0.0f;
        m_content->DrawRuns(context, clip, layoutWidth, layoutHeight, m_opacity, minSize);
        context->SetTransform(&saved);
    }
    else if (!m_shape)
    {
        VDPen pen(VDColor::FromArgb(255, 0, 0, 0), 1.0f);
        context->DrawRectangle(&pen, m_x, m_y, m_width, m_height);
    }
    return S_OK;
}

// --- The element -------------------------------------------------------------

HRESULT CoAnnotationText::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_POINTER;
    if (MustSaveAsImage(mode))
        return SaveAsImageElement(writer);
    WriteHyperlinkStart(mode, writer, pageArgument);
    // With a shape, a textshape group wraps the shape element first and the text element second,
    // the order LoadFromElement expects.
    if (m_shape)
    {
        writer->StartElement("g");
        writer->WriteAttribute("class", "textshape");
        WriteXmlFloatAttribute(writer, "layoutx", m_layoutX);
        WriteXmlFloatAttribute(writer, "layouty", m_layoutY);
        WriteXmlFloatAttribute(writer, "layoutwidth", m_layoutWidth);
        WriteXmlFloatAttribute(writer, "layoutheight", m_layoutHeight);
        m_shape->SaveSvg(mode, writer, 0);
    }
    writer->StartElement("text");
    float ox = m_x + m_width * m_layoutX;
    float oy = m_y + m_height * m_layoutY;
    float cx = m_width / 2;
    float cy = m_height / 2;
    const float s = GetTextScale();
    float sx = s;
    float sy = s;
    // A flip moves the origin to the far edge and negates the rotation centre and the scale on
    // that axis. Example: x 10, width 100 and layout x 0 give origin 110, centre -50 and a
    // negative horizontal scale.
    if (m_flipHorizontal)
    {
        ox += m_width;
        cx = -m_width / 2;
        sx = -sx;
    }
    if (m_flipVertical)
    {
        oy += m_height;
        cy = -m_height / 2;
        sy = -sy;
    }
    writer->WriteAttribute("transform", FormatTextTransform(ox, oy, m_rotation, cx, cy, sx, sy).GetString());
    WriteCommonAttributes(mode, writer);
    m_content->WriteSvg(writer);
    writer->EndElement("text");
    if (m_shape)
        writer->EndElement("g");
    WriteHyperlinkEnd(mode, writer, pageArgument);
    return S_OK;
}

HRESULT CoAnnotationText::LoadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    TiXmlElement* text = element;
    // A class attribute marks the textshape group. The layout fractions come from it, and the
    // shape and the text come from its first two child elements.
    if (element->Attribute("class") != nullptr)
    {
        ReadFiniteFloat(element, "layoutx", m_layoutX);
        ReadFiniteFloat(element, "layouty", m_layoutY);
        ReadFiniteFloat(element, "layoutwidth", m_layoutWidth);
        ReadFiniteFloat(element, "layoutheight", m_layoutHeight);
        // Fractions outside 0.1 to 1 reset the layout to the whole box.
        if (m_layoutWidth < 0.1f || m_layoutWidth > 1.0f || m_layoutHeight < 0.1f || m_layoutHeight > 1.0f)
        {
            m_layoutX = m_layoutY = 0;
            m_layoutWidth = m_layoutHeight = 1;
        }
        m_classFlagA = false;
        CAtlArray<TiXmlElement*> children;
        GetXmlChildElements(element, children);
        if (children.GetCount() < 2)
            return E_INVALIDARG;
        m_shape.Release();
        const HRESULT hr = LoadAnnotationFromElement(children[0], m_owner, &m_shape);
        if (FAILED(hr))
            return hr;
        text = children[1];
    }

    // translate(tx,ty) rotate(angle,cx,cy) scale(sx,sy)
    float v[7] = {-1.0f, -1.0f, 0, 0, 0, 0, 0};
    CAtlStringA transform;
    if (SUCCEEDED(GetXmlAttributeStringA(text, "transform", transform)))
    {
        // A missing translate defaults to -1, -1 and the other values to 0; a scanned value that
        // is not finite keeps its default.
        float scanned[7] = {-1.0f, -1.0f, 0, 0, 0, 0, 0};
        ScanTextTransform(transform.GetString(), scanned);
        for (int i = 0; i < 7; ++i)
            if (std::isfinite(scanned[i]))
                v[i] = scanned[i];
    }
    float tx = v[0], ty = v[1], angle = v[2], cx = v[3], cy = v[4];
    // A negative scale undoes SaveSvg's flip: the centre is negated and the origin moves back by
    // the width. Example: origin 110 and centre -50 give centre 50 and x 10.
    if (v[5] < 0)
    {
        cx = -cx;
        tx -= 2 * cx;
        m_flipHorizontal = true;
    }
    if (v[6] < 0)
    {
        cy = -cy;
        ty -= 2 * cy;
        m_flipVertical = true;
    }
    // The width defaults to twice the centre unless a width attribute gives it.
    float width = 2 * cx;
    ReadFiniteFloat(text, "width", width);
    SetRotation(angle);

    int32_t editWidth = 0;
    // Content is read only when the text element carries editwidth.
    if (SUCCEEDED(GetXmlAttributeInt(text, "editwidth", editWidth)))
    {
        const HRESULT hr = m_content->ReadSvg(text);
        if (FAILED(hr))
            return hr;
    }
    // With a shape, the box is taken from the shape's bounds.
    if (m_shape)
    {
        float l = 0, t = 0, r = 0, b = 0;
        m_shape->GetBoundsLTRB(&l, &t, &r, &b);
        m_shape->SetRotation(angle);
        m_x = l;
        m_y = t;
        m_width = r - l;
        m_height = b - t;
    }
    else
        SetBoundsLTRB(tx, ty, tx + width, 100);
    // The remaining common attributes come from the text element, not from the group.
    return CAnnotationBase::LoadFromElement(text);
}
