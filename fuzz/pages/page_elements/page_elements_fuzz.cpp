// Pages from outside: the element reader and factory over an arbitrary
// document. The document's children are loaded as page objects (with the
// test class standing in for each type code the factory knows), each object
// is saved in the plain and the link-element modes and read back, its
// geometry is asked, and the attribute readers run over every element.
#include "drawing/VDBackingStore.h"
#include "pages/AnnotationFactory.h"
#include "pages/PageAttributes.h"
#include "pages/tests/support/TestAnnotation.h"
#include "platform/xml/XmlHelpers.h"

#include <cstdint>
#include <string>

namespace
{

void ReadAttributes(TiXmlElement* element, int depth)
{
    if (element == nullptr || depth > 100)
        return;
    float angle;
    bool h, v;
    int style, cap;
    CAtlArray<VDPointF> points;
    ParseTransformAttribute(element, "transform", &angle, &h, &v);
    ReadDashArrayAttribute(element, "stroke-dasharray", &style);
    ReadLineEndMarker(element, "marker-end", &cap);
    ParsePointsAttribute(element, &points);
    int type;
    DetectAnnotationType(element, &type);
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        ReadAttributes(child, depth + 1);
}

void Exercise(IAnnotation4Base* object)
{
    RECT bounds = object->GetBounds(true, 1.0f);
    object->GetBounds(false, 0.5f);
    CAtlString text;
    object->HitTest(bounds.left / 2 + bounds.right / 2, bounds.top / 2 + bounds.bottom / 2, -1.0f, 0x1F2,
                    &text);
    object->IntersectsRect(bounds);
    object->IsInsideRect(bounds);
    // Drawing into a small store: inks, stamps and templates included.
    VDBackingStore store(64, 64, true);
    object->Render(store.GetGraphics(), 0.0f, 0.0f, 64.0f, 64.0f, 0, 1.0f);
    float distance;
    object->PositionHandle(16, 1.0f, 400.0f, 300.0f, true, &distance);
    object->PositionHandle(32, 1.0f, 10.0f, 10.0f, false, &distance);
    for (int mode : {0, 4})
    {
        CAtlStringA saved;
        if (FAILED(SaveAnnotationToXmlText(object, &saved, mode)))
            continue;
        std::string page = "<svg>" + std::string(saved.GetString()) + "</svg>";
        TiXmlDocument document;
        if (FAILED(ParseXmlText(document, page.c_str())))
            continue;
        CAnnotationArray again;
        LoadAnnotationChildren(&again, document.RootElement(), nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static pagestest::TestAnnotationRegistration registration;
    std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    if (FAILED(ParseXmlText(document, text.c_str())) || document.RootElement() == nullptr)
        return 0;
    ReadAttributes(document.RootElement(), 0);
    CAnnotationArray list;
    LoadAnnotationChildren(&list, document.RootElement(), nullptr);
    for (size_t i = 0; i < list.GetCount() && i < 64; ++i)
        Exercise(list[i]);
    CComPtr<IAnnotation4Base> single;
    if (SUCCEEDED(LoadAnnotationFromXmlText(text.c_str(), nullptr, &single)))
        Exercise(single);
    return 0;
}
