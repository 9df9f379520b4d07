#include "pages/tests/support/TestStroke.h"

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/InkPoint.h"
#include "pages/PageAttributes.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

namespace pagestest
{

HRESULT CTestStroke::GetProperty(CAnnProp* value)
{
    // When the passed object is not of the expected class it is left unchanged, yet S_OK is still
    // returned; every other id goes to the base.
    if (value != nullptr && value->id == PropStrokeMargin)
    {
        if (auto* f = dynamic_cast<CFloatProp*>(value))
            f->value = static_cast<float>(m_strokeWidth);
        return S_OK;
    }
    if (value != nullptr && value->id == PropLineWidth)
    {
        if (auto* l = dynamic_cast<CLongProp*>(value))
            l->value = m_strokeWidth;
        return S_OK;
    }
    return CAnnotationBase::GetProperty(value);
}

void CTestStroke::SetPoints(const CAtlArray<VDPointF>& points)
{
    m_points.RemoveAll();
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (size_t i = 0; i < points.GetCount(); ++i)
    {
        m_points.Add(points[i]);
        minX = std::min(minX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxX = std::max(maxX, points[i].x);
        maxY = std::max(maxY, points[i].y);
    }
    // The base version is called because the override would map the new points into the old
    // rectangle; an empty list leaves the rectangle as it was.
    if (!m_points.IsEmpty())
        CAnnotationBase::SetBoundsLTRB(minX, minY, maxX, maxY);
}

HRESULT CTestStroke::LoadFromElement(TiXmlElement* element)
{
    int32_t width = 3;
    if (SUCCEEDED(GetXmlAttributeStrokeWidth(element, "stroke-width", width)))
        m_strokeWidth = width;
    uint32_t colour = 0;
    if (SUCCEEDED(GetXmlAttributeColor(element, "stroke", colour)))
        m_colour = colour;
    HRESULT hr = CAnnotationBase::LoadFromElement(element);
    if (FAILED(hr))
        return hr;
    CAtlArray<VDPointF> points;
    hr = ParsePointsAttribute(element, &points);
    if (FAILED(hr))
        return hr;
    SetPoints(points);
    return S_OK;
}

HRESULT CTestStroke::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    if (MustSaveAsImage(mode))
        return SaveAsImageElement(writer);
    HRESULT hr = WriteHyperlinkStart(mode, writer, pageArgument);
    if (SUCCEEDED(hr))
        hr = writer->StartElement("polyline");
    // Builds "x,y" pairs separated by blanks, e.g. two points give "x1,y1 x2,y2"; the text is
    // built even after a failure but is written only on success.
    std::string text;
    text.reserve(m_points.GetCount() * 16);
    char number[64];
    for (size_t i = 0; i < m_points.GetCount(); ++i)
    {
        if (i != 0)
            text += ' ';
        text += FormatFixed2(m_points[i].x, number, sizeof number);
        text += ',';
        text += FormatFixed2(m_points[i].y, number, sizeof number);
    }
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("points", text.c_str());
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("fill", "none");
    if (SUCCEEDED(hr))
        hr = WriteXmlColorAttribute(writer, "stroke", m_colour);
    if (SUCCEEDED(hr))
        hr = WriteXmlIntAttribute(writer, "stroke-width", m_strokeWidth);
    if (SUCCEEDED(hr))
        hr = WriteCommonAttributes(mode, writer);
    if (SUCCEEDED(hr))
        hr = writer->EndElement("polyline");
    if (SUCCEEDED(hr))
        hr = WriteHyperlinkEnd(mode, writer, pageArgument);
    // Success codes other than S_OK from the writer come back as S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CTestStroke::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                            float clipHeight, int, float)
{
    if (context == nullptr)
        return E_INVALIDARG;
    // Fewer than two points, or either of the two listed colour values, draws nothing and still
    // counts as success.
    if (m_points.GetCount() < 2 || m_colour == 0xFFFFFFFEu || m_colour == 0xFFFFFFFFu)
        return S_OK;
    // The transform is saved before BeginRotatedDraw and restored after drawing, so later objects
    // are not drawn rotated.
    CVDMatrix saved;
    context->GetTransform(&saved);
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    // The lowest colour byte goes to FromArgb's second argument, e.g. 0x0000FF passes 0xFF, 0, 0.
    VDPen pen(VDColor::FromArgb(m_opacity, m_colour & 0xFF, (m_colour >> 8) & 0xFF, (m_colour >> 16) & 0xFF),
              static_cast<float>(m_strokeWidth));
    context->DrawLines(&pen, m_points.GetData(), static_cast<int>(m_points.GetCount()));
    context->SetTransform(&saved);
    return S_OK;
}

HRESULT CTestStroke::SetBoundsLTRB(float left, float top, float right, float bottom)
{
    // Maps each point from the current rectangle into the new one: a rectangle at (10, 20), 100
    // wide and 50 high, set to (0, 0, 200, 50) gives sx 2 and sy 1, so (60, 45) becomes (100, 25).
    // A zero width or height keeps scale 1 and only shifts.
    float sx = m_width != 0.0f ? (right - left) / m_width : 1.0f;
    float sy = m_height != 0.0f ? (bottom - top) / m_height : 1.0f;
    for (size_t i = 0; i < m_points.GetCount(); ++i)
    {
        m_points[i].x = (m_points[i].x - m_x) * sx + left;
        m_points[i].y = (m_points[i].y - m_y) * sy + top;
    }
    return CAnnotationBase::SetBoundsLTRB(left, top, right, bottom);
}

HRESULT CTestStroke::Offset(float dx, float dy)
{
    for (size_t i = 0; i < m_points.GetCount(); ++i)
    {
        m_points[i].x += dx;
        m_points[i].y += dy;
    }
    return CAnnotationBase::Offset(dx, dy);
}

HRESULT CTestStroke::GetStrokePointsEx(bool rotate, CAtlArray<InkPoint>* points, bool)
{
    if (points == nullptr)
        return E_INVALIDARG;
    // Appends to `points` without clearing it; rotation is applied to a copy, so the stored points
    // stay unrotated.
    for (size_t i = 0; i < m_points.GetCount(); ++i)
    {
        VDPointF p = m_points[i];
        if (rotate)
            RotatePoint(p);
        points->Add(InkPoint{p.x, p.y, 1});
    }
    return S_OK;
}

TestStrokeRegistration::TestStrokeRegistration()
{
    RegisterAnnotationConstructor(AnnotationTypePen,
                                  [](IAnnotationOwner* owner) -> IAnnotation4Base*
                                  { return new CTestStroke(owner); });
}

TestStrokeRegistration::~TestStrokeRegistration()
{
    // Leaves the pen's slot empty, not holding the constructor it held before.
    RegisterAnnotationConstructor(AnnotationTypePen, AnnotationConstructor());
}

} // namespace pagestest
