// Pages from outside through the composite page objects, shapes and
// pictures: every object of the document is loaded with the library's own
// classes (a small stroke and the test class stand in for the types this
// library does not build), saved in every mode and as a page document, read
// back, drawn into a preview, walked for attachments and copied.
#include "drawing/VDImage.h"
#include "pages/AnnotationFactory.h"
#include "pages/PageWriter.h"
#include "pages/tests/support/TestAnnotation.h"
#include "pages/tests/support/TestStroke.h"
#include "platform/xml/XmlHelpers.h"

#include <cstdint>
#include <memory>
#include <string>

namespace
{

void EnterStandIns()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAnnotationConstructor(AnnotationTypePen,
                                  [](IAnnotationOwner* owner) -> IAnnotation4Base*
                                  { return new pagestest::CTestStroke(owner); });
    for (int type = 1; type <= 14; ++type)
    {
        if (HasAnnotationConstructor(type) || type == AnnotationTypeFlashPanel)
            continue;
        RegisterAnnotationConstructor(type,
                                      [type](IAnnotationOwner* owner) -> IAnnotation4Base*
                                      { return new pagestest::CTestAnnotation(owner, type); });
    }
}

void Exercise(IAnnotation4Base* object)
{
    for (int mode : {0, 1, 2, 4, 5})
    {
        CAtlStringA saved;
        if (FAILED(SaveAnnotationToXmlText(object, &saved, mode)))
            continue;
        CComPtr<IAnnotation4Base> again;
        LoadAnnotationFromXmlText(saved.GetString(), nullptr, &again);
    }
    CAtlStringA page;
    SaveAnnotationAsSvgText(object, 5, &page);
    std::unique_ptr<VDBitmap> preview(RenderAnnotationToBitmap(object, 64, 64, true));
    CAtlArray<CVeltraFilePath> images, sounds, attachments;
    CollectAttachments(object, &images, &sounds, &attachments);
    IsInkOnlyAnnotation(object);
    ContainsTextAnnotation(object);
    CComPtr<IAnnotation4Base> copy = CloneAnnotation(object, nullptr);
    CComPtr<IAnnotation4Base> filled = CloneAsFilledPolygon(object, 0x00FF00, nullptr);
    if (copy)
    {
        ApplyFrameOf(object, copy);
        RemoveFrameOf(object, copy);
        ScaleAnnotation(copy, 0.5f);
        copy->SetBoundsLTRB(1.0f, 2.0f, 30.0f, 40.0f);
        CAtlString text;
        copy->HitTest(10, 10, 1.0f, 0x1FA, &text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnterStandIns();
    std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    if (FAILED(ParseXmlText(document, text.c_str())) || document.RootElement() == nullptr)
        return 0;
    CAnnotationArray list;
    LoadAnnotationChildren(&list, document.RootElement(), nullptr);
    for (size_t i = 0; i < list.GetCount() && i < 16; ++i)
        Exercise(list[i]);
    return 0;
}
