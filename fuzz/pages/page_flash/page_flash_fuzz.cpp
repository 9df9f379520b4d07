// Flash and video elements from outside, read with the real page objects
// (the test class stands in for every other type): each object is saved in
// every mode and read back, drawn, hit-tested, its persistence data handed
// out and back, and its player driven with input and commands. Without an
// owner or a page folder no movie file is resolved, so nothing on disk is
// touched but the object's own temp folder.
#include "drawing/VDBackingStore.h"
#include "pages/AnnotationFactory.h"
#include "pages/rich/FlashAnnotation.h"
#include "pages/rich/FlashPageObjects.h"
#include "pages/tests/support/TestAnnotation.h"
#include "platform/xml/XmlHelpers.h"

#include <cstdint>
#include <string>

namespace
{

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
    RECT bounds = object->GetBounds(true, 1.0f);
    CAtlString text;
    for (int flags : {0x2, 0x42, 0x400, 0x4F2})
        object->HitTest(bounds.left / 2 + bounds.right / 2, bounds.top / 2 + bounds.bottom / 2, 1.0f, flags,
                        &text);
    VDBackingStore store(64, 64, true);
    object->Render(store.GetGraphics(), 0.0f, 0.0f, 64.0f, 64.0f, 0, 2.0f);
    object->Render(store.GetGraphics(), 0.0f, 0.0f, 64.0f, 64.0f, 1, 1.0f);
    object->RenderSelection(store.GetGraphics(), 1.0f, 0x70, true);

    CoAnnotationFlash* flash = dynamic_cast<CoAnnotationFlash*>(object);
    if (flash == nullptr)
        return;
    CAtlString persistence, resources;
    flash->GetPersistenceData(&persistence, &resources);
    flash->SetPersistenceData(persistence, resources);
    flash->LeftButtonDown(1, 5, 5, 1.5f);
    flash->BeginPenStroke(1, 2, L"", L"", L"", L"", 0, 1.0f);
    flash->ContinuePenStroke(3, 4, 0, 1.0f);
    flash->EndPenStroke(5, 6, 0, 1.0f);
    flash->ResizeForMovie(flash->GetInstanceId(), 640, 480);
    flash->MovieToPage(10.0f, 10.0f, 1.0f, true);
    for (int command = 0; command <= 10; ++command)
        flash->ExecutePlayerCommand(command);
    CAtlString data, kind;
    flash->IsWaitingforDrop(L"text", nullptr);
    flash->BuildDropData(CVeltraFilePath(L"/nonexistent/item.galleryitem"), &data, &kind);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static pagestest::TestAnnotationRegistration registration;
    static bool registered = (RegisterFlashPageObjects(), true);
    (void)registered;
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
