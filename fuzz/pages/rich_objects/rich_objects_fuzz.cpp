// Text and question objects from outside: the document's children are loaded
// with the rich page objects entered in the factory, then resized (a new
// layout), recoloured and given a new font size, drawn into a small store,
// saved in the plain, picture and link modes and read back; questions have
// their metadata read and their preview measured.
#include "drawing/VDBackingStore.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/FontInfoProp.h"
#include "pages/rich/QuestionBuilders.h"
#include "pages/rich/QuestionMetadata.h"
#include "pages/rich/RichPageObjects.h"
#include "platform/xml/XmlHelpers.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

// Rich page objects lay text out and draw it, which needs the application's
// font database. The application lives for one input: destroyed within the
// call, it takes its font caches with it.
struct Application
{
    static int Prepare()
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static bool registered = false;
        if (!registered)
        {
            RegisterRichPageObjects();
            registered = true;
        }
        return 1;
    }
    int argc = Prepare();
    char name[18] = "fuzz_rich_objects";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
};

void Exercise(IAnnotation4Base* object)
{
    VDBackingStore store(64, 64, true);
    object->Render(store.GetGraphics(), 0.0f, 0.0f, 64.0f, 64.0f, 0, 1.0f);
    object->Render(store.GetGraphics(), 0.0f, 0.0f, 64.0f, 64.0f, 1, 1.0f);
    CStringProp text(PropPlainText);
    object->GetProperty(&text);
    CFontInfoProp font;
    object->GetProperty(&font);
    CFloatProp scale(PropFloat29, 0);
    object->GetProperty(&scale);

    const int type = object->GetAnnotationType();
    if (type == AnnotationTypeText)
    {
        float l = 0, t = 0, r = 0, b = 0;
        object->GetBoundsLTRB(&l, &t, &r, &b);
        object->SetBoundsLTRB(l, t, l + 137.5f, b);
        CColorProp colour(PropColor, 0x00336699);
        object->SetProperty(&colour);
        CTextCharFormat bigger;
        bigger.m_mask = TextFormatMask::Size | TextFormatMask::Bold;
        bigger.m_size = 31;
        bigger.m_bold = true;
        CFontInfoProp format(bigger);
        object->SetProperty(&format);
    }
    else if (type == AnnotationTypeQuestion || type == AnnotationTypeQuestionChoice)
    {
        auto attributes = std::make_shared<CQuestionAttributes>();
        ReadQuestionAttributes(object, attributes);
        GetCorrectAnswerText(*attributes);
        CAtlStringA format;
        IsValidNumericAnswer(attributes->m_correct, format);
        ReadChoiceLabel(object);
        SetChoiceLabel(object, 3);
        IsChoiceCountValid(object, 4);
        DrawQuestionPreview(nullptr, object, 300);
    }
    for (int mode : {0, 1, 4})
    {
        CAtlStringA saved;
        if (FAILED(SaveAnnotationToXmlText(object, &saved, mode)))
            continue;
        CComPtr<IAnnotation4Base> again;
        LoadAnnotationFromXmlText(saved.GetString(), nullptr, &again);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Application application;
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
