/*
 * Supplies a placeholder page object that saves, loads and fills a plain rectangle under any type
 * code, a fake owner, and a factory swap that installs the placeholder. SaveSvg picks its element
 * through ElementName and ElementClass, and LoadFromElement reads the rectangle back and notes the
 * element's name. TestAnnotationRegistration saves the constructors for codes 1 to 14 when built
 * and writes all of them back when destroyed.
 */
#include "pages/tests/support/TestAnnotation.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "pages/AnnotationFactory.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <QString>

namespace pagestest
{

// Pen and highlighter share "polyline" and every unlisted type falls back to "g", so SaveSvg adds
// a class or a flag where the name alone would not tell the types apart.
const char* CTestAnnotation::ElementName(int type)
{
    switch (type)
    {
    case AnnotationTypeText:
        return "text";
    case AnnotationTypePen:
    case AnnotationTypeHighlighter:
        return "polyline";
    case AnnotationTypeShape:
        return "rect";
    case AnnotationTypeStraightLine:
        return "line";
    case AnnotationTypeRasterImage:
        return "image";
    case AnnotationTypeFlash:
        return "flash";
    case AnnotationTypeVideo:
        return "video";
    default:
        return "g";
    }
}

const char* CTestAnnotation::ElementClass(int type)
{
    switch (type)
    {
    case AnnotationTypeMetafile:
        return "metafile";
    case AnnotationTypeFancyPen:
        return "fancypen";
    case AnnotationTypeQuestionChoice:
        return "questionchoice";
    case AnnotationTypeQuestion:
        return "question";
    default:
        return nullptr;
    }
}

HRESULT CTestAnnotation::LoadFromElement(TiXmlElement* element)
{
    HRESULT hr = CAnnotationBase::LoadFromElement(element);
    if (FAILED(hr))
        return hr;
    // A missing attribute leaves its field unchanged, since `value` is copied only when the read
    // succeeds.
    float value = 0.0f;
    if (SUCCEEDED(GetXmlAttributeFloat(element, "x", value)))
        m_x = value;
    if (SUCCEEDED(GetXmlAttributeFloat(element, "y", value)))
        m_y = value;
    if (SUCCEEDED(GetXmlAttributeFloat(element, "width", value)))
        m_width = value;
    if (SUCCEEDED(GetXmlAttributeFloat(element, "height", value)))
        m_height = value;
    // Records the element name, e.g. "rect" for a shape, for the tests to check.
    loadedFrom = element->Value();
    return S_OK;
}

HRESULT CTestAnnotation::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // Each step runs only while hr is still a success, so the first failing write is returned and
    // nothing after it is written.
    HRESULT hr = WriteHyperlinkStart(mode, writer, pageArgument);
    const char* name = ElementName(m_type);
    if (SUCCEEDED(hr))
        hr = writer->StartElement(name);
    if (SUCCEEDED(hr) && ElementClass(m_type))
        hr = writer->WriteAttribute("class", ElementClass(m_type));
    if (SUCCEEDED(hr) && m_type == AnnotationTypeHighlighter)
        hr = WriteXmlIntAttribute(writer, "hilighter", 1);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "x", m_x);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "y", m_y);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "width", m_width);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "height", m_height);
    if (SUCCEEDED(hr))
        hr = WriteCommonAttributes(mode, writer);
    if (SUCCEEDED(hr))
        hr = writer->EndElement(name);
    if (SUCCEEDED(hr))
        hr = WriteHyperlinkEnd(mode, writer, pageArgument);
    return hr;
}

// Fills the rectangle in black at the object's opacity; the clip and zoom arguments are ignored.
HRESULT CTestAnnotation::Render(VDGraphicsContext* context, float, float, float, float, int, float)
{
    if (context == nullptr)
        return E_POINTER;
    VDSolidBrush brush(VDColor::FromArgb(m_opacity, 0, 0, 0));
    return context->FillRectangle(&brush, VDRectF(m_x, m_y, m_width, m_height));
}

TestAnnotationRegistration::TestAnnotationRegistration(StandIns where)
{
    for (int type = 1; type <= 14; ++type)
    {
        m_saved[type] = GetAnnotationConstructor(type);
        // Group and flash panel never get the test class: Everywhere empties them, and
        // WhereMissing keeps them as they are.
        if (type == AnnotationTypeGroup || type == AnnotationTypeFlashPanel)
        {
            if (where == StandIns::Everywhere)
                RegisterAnnotationConstructor(type, AnnotationConstructor());
            continue;
        }
        // WhereMissing keeps any constructor the factory already has, e.g. a library pen stays the
        // pen.
        if (where == StandIns::WhereMissing && m_saved[type])
            continue;
        // Capturing the code lets each created object report it from GetAnnotationType.
        RegisterAnnotationConstructor(type,
                                      [type](IAnnotationOwner* owner) -> IAnnotation4Base*
                                      { return new CTestAnnotation(owner, type); });
    }
}

TestAnnotationRegistration::~TestAnnotationRegistration()
{
    for (int type = 1; type <= 14; ++type)
        RegisterAnnotationConstructor(type, m_saved[type]);
}

CVeltraFilePath FakeOwner::ResolveFilePath(const CAtlString& token)
{
    // Keeps the token for the test and returns it below "/resolved/", e.g. "a.png" gives
    // "/resolved/a.png".
    resolved.push_back(QString(token).toStdString());
    return CVeltraFilePath(CAtlString(L"/resolved/") + token);
}

} // namespace pagestest
