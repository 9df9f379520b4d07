// The MIME type composed for real page objects, and its kind read back.
#include "gallery/view/PackageItemKind.h"

#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/RichPageObjects.h"
#include "platform/xml/XmlHelpers.h"

#include <QString>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace
{

// Parses the text and loads it as a page object with no owner. Parse and load failures are only
// non-fatal expectations, so the returned pointer can be empty; the caller checks it with
// ASSERT_TRUE.
CComPtr<IAnnotation4Base> Load(const std::string& xml)
{
    TiXmlDocument document;
    EXPECT_EQ(ParseXmlText(document, xml.c_str()), S_OK) << xml;
    CComPtr<IAnnotation4Base> object;
    EXPECT_EQ(LoadAnnotationFromElement(document.RootElement(), nullptr, &object), S_OK) << xml;
    return object;
}

// ASSERT inside a void helper returns only from the helper. A failed SetProperty is recorded, but
// the calling test keeps running.
void SetText(IAnnotation4Base* object, int id, const wchar_t* text)
{
    CStringProp property(id, CAtlString(text));
    ASSERT_EQ(object->SetProperty(&property), S_OK);
}

const char kPen[] = "<polyline points=\"0,0 10,10 20,5\" stroke-width=\"2\"/>";
const char kFlash[] = "<flash x='0' y='0' width='3' height='4' xlink:href='m.swf'/>";

// Runs each row through the composer: load the object, set the optional link and sound, compose
// the MIME type, compare the exact text, then read the kind back from that same text.
TEST(ItemMimeType, DecisionTableOverRealObjects)
{
    // Page object types must be registered before any XML can be loaded into them.
    RegisterRichPageObjects();
    const std::string pens = std::string("<g class=\"GROUP\">") + kPen + kPen + "</g>";
    const struct
    {
        // A group made only of pens still counts as ink with kind 4. The last row's group mixes a
        // pen with text and gets neither the ink flag nor the text flag, only the plain type with
        // kind 6.
        std::string xml;
        const wchar_t* link;
        const wchar_t* sound;
        // A sound token replaces the object's own original type. The tif image and the Flash
        // object both compose to audio/mp3 with the sound flag and read back as kind 5.
        std::string parameters;
        // The number ReadItemKindFromMetadata is expected to return for the composed text of this
        // row.
        int kind;
    } cases[] = {
        {kPen, nullptr, nullptr, ";x-original-type=image/xml+svg;x-veltrasoft-pagora-ink=yes", 4},
        {pens, nullptr, nullptr, ";x-original-type=image/xml+svg;x-veltrasoft-pagora-ink=yes", 4},
        {"<rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>", nullptr, nullptr,
         ";x-original-type=image/xml+svg", 6},
        {"<line x1=\"0\" y1=\"0\" x2=\"5\" y2=\"5\"/>", nullptr, nullptr, ";x-original-type=image/xml+svg",
         6},
        {"<polyline hilighter=\"1\" points=\"0,0 5,5\"/>", nullptr, nullptr, ";x-original-type=image/xml+svg",
         6},
        {"<text x=\"0\" y=\"0\">Hi</text>", nullptr, nullptr,
         ";x-original-type=image/xml+svg;x-veltrasoft-pagora-text=yes", 3},
        {"<text x=\"0\" y=\"0\">Hi</text>", L"nextPage();", nullptr,
         ";x-original-type=image/xml+svg;x-veltrasoft-pagora-link=page;x-veltrasoft-pagora-text=yes", 3},
        {"<image x=\"0\" y=\"0\" width=\"4\" height=\"4\" xlink:href=\"a.png\"/>", nullptr, nullptr,
         ";x-original-type=image/png", 6},
        {"<image x=\"0\" y=\"0\" width=\"4\" height=\"4\" xlink:href=\"a.JPEG\"/>", nullptr, nullptr,
         ";x-original-type=image/jpeg", 6},
        {"<image x=\"0\" y=\"0\" width=\"4\" height=\"4\" xlink:href=\"a.tif\"/>", nullptr, L"snd.mp3",
         ";x-original-type=audio/mp3;x-veltrasoft-pagora-sound=yes", 5},
        {"<image x=\"0\" y=\"0\" width=\"4\" height=\"4\"/>", nullptr, nullptr,
         ";x-original-type=image/xml+svg", 6},
        {kFlash, nullptr, nullptr, ";x-original-type=application/x-shockwave-flash", 7},
        {kFlash, nullptr, L"s.mp3", ";x-original-type=audio/mp3;x-veltrasoft-pagora-sound=yes", 5},
        {"<video x='0' y='0' width='3' height='4' xlink:href='v.flv'/>", L"http://example.org/", nullptr,
         ";x-original-type=flv-application/octet-stream;x-veltrasoft-pagora-link=web", 8},
        {"<rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>", L"file:///home/t/a.doc", nullptr,
         ";x-original-type=image/xml+svg;x-veltrasoft-pagora-link=shortcut", 6},
        {"<rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>", L"FILE:///home/t/a.doc", nullptr,
         ";x-original-type=image/xml+svg;x-veltrasoft-pagora-link=web", 6},
        {"<rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>", L"page://3", nullptr,
         ";x-original-type=image/xml+svg;x-veltrasoft-pagora-link=page", 6},
        {"<rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/>", L"nextPage(); ", nullptr,
         ";x-original-type=image/xml+svg;x-veltrasoft-pagora-link=web", 6},
        {"<g class=\"GROUP\">" + std::string(kPen) + "<text x=\"0\" y=\"0\">Hi</text></g>", nullptr, nullptr,
         ";x-original-type=image/xml+svg", 6},
    };
    for (const auto& c : cases)
    {
        CComPtr<IAnnotation4Base> object = Load(c.xml);
        ASSERT_TRUE(object) << c.xml;
        // The link and the sound are applied as string properties after loading, not written into
        // the XML.
        if (c.link)
            SetText(object, PropShortcut, c.link);
        if (c.sound)
            SetText(object, PropSoundToken, c.sound);
        // The composed text goes through QString so that it can be compared as a narrow
        // std::string.
        const std::string type = QString(ComposeGalleryItemMimeType(object)).toStdString();
        EXPECT_EQ(type, "application/x-veltrasoft-galleryitem" + c.parameters)
            << c.xml << " " << QString::fromWCharArray(c.link ? c.link : L"").toStdString();
        // The kind is parsed from the raw bytes of the composed string. Every row therefore checks
        // that composing and reading agree.
        EXPECT_EQ(ReadItemKindFromMetadata(reinterpret_cast<const unsigned char*>(type.data()), type.size()),
                  c.kind)
            << c.xml;
    }
}

} // namespace
