// Tables from outside: the document's children are loaded with the real
// rich page objects; every table that loads must keep the grid's link
// rules (both ends, of the other kind, in the grid, start before end), and
// so must the table read back from what it writes.
#include "drawing/VDBackingStore.h"
#include "pages/AnnotationFactory.h"
#include "pages/rich/CoAnnotationTable.h"
#include "pages/rich/RichPageObjects.h"
#include "pages/rich/tests/support/TableGridChecker.h"
#include "platform/xml/XmlHelpers.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tinyxml.h>

namespace
{

// Text in cells is measured with the application's font database; the
// application lives for one input.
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
    char name[17] = "fuzz_page_tables";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
};

void Check(IAnnotation4Base* object, int depth)
{
    CoAnnotationTable* table = dynamic_cast<CoAnnotationTable*>(object);
    if (table == nullptr)
        return;
    const std::string problem = tabletest::CheckTableLinks(table->GetGrid());
    if (!problem.empty())
    {
        std::fprintf(stderr, "loaded table breaks a link rule: %s\n", problem.c_str());
        std::abort();
    }
    if (depth > 0)
        return;
    VDBackingStore store(64, 64, true);
    object->Render(store.GetGraphics(), 0.0f, 0.0f, 64.0f, 64.0f, 0, 1.0f);
    CAtlStringA saved;
    if (FAILED(SaveAnnotationToXmlText(object, &saved, 0)))
        return;
    CComPtr<IAnnotation4Base> again;
    if (SUCCEEDED(LoadAnnotationFromXmlText(saved.GetString(), nullptr, &again)) && again)
        Check(again, depth + 1);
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
    for (size_t i = 0; i < list.GetCount() && i < 64; ++i)
        Check(list[i], 0);
    CComPtr<IAnnotation4Base> single;
    if (SUCCEEDED(LoadAnnotationFromXmlText(text.c_str(), nullptr, &single)) && single)
        Check(single, 0);
    return 0;
}
