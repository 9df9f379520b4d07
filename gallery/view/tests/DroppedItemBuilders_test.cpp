// Reading dropped item packages back: ink, text and HTML text of packages
// the builder made from real objects, and the media file through a test
// owner; kinds and objects that do not fit are refused.
#include "gallery/view/DroppedItemBuilders.h"
#include "gallery/view/GalleryServicesRegistration.h"
#include "gallery/view/ItemPackageBuilder.h"

#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/GalleryItemReaders.h"
#include "pages/rich/RichPageObjects.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "platform/xml/XmlHelpers.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

using namespace ziptest;

namespace
{

// Converts through QString so expectations compare and print ordinary strings.
std::string Narrow(const CAtlString& text)
{
    return QString(text).toStdString();
}

// Parse and load failures are non-fatal expectations, so a test continues and may receive a null
// object; no owner is given, so references are not resolved here.
CComPtr<IAnnotation4Base> Load(const std::string& xml)
{
    TiXmlDocument document;
    EXPECT_EQ(ParseXmlText(document, xml.c_str()), S_OK) << xml;
    CComPtr<IAnnotation4Base> object;
    EXPECT_EQ(LoadAnnotationFromElement(document.RootElement(), nullptr, &object), S_OK) << xml;
    return object;
}

// Makes the object it was given for every package, and resolves references
// into its folder.
class DropOwner : public IAnnotationOwner
{
public:
    explicit DropOwner(std::string folder) : m_folder(std::move(folder)) {}
    CVeltraFilePath ResolveFilePath(const CAtlString& token) override
    {
        // Only the last '/' section of the token is kept, so 'images/pic.png' resolves to
        // <folder>/pic.png; the media test's expected paths depend on this.
        return CVeltraFilePath(
            CAtlString((m_folder + "/" + QString(token).section('/', -1).toStdString()).c_str()));
    }
    HRESULT AddImageFile(const CVeltraFilePath&, CAtlString*, CAtlString*) override { return E_NOTIMPL; }
    VDImage* GetImage(const CAtlString&) override { return nullptr; }
    VDImage* GetDirectImage(const CAtlString&) override { return nullptr; }
    HRESULT PrepareVideo(const CAtlString&, CVeltraFilePath*, CAtlString*, const CAtlString&) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateAnnotationsFromFiles(const CAtlArray<CVeltraFilePath>& files,
                                       CAnnotationArray* objects) override
    {
        // asked counts every call, including ones that add nothing; the object is handed out only
        // when exactly one file is asked for and one is set, otherwise the list stays empty and
        // S_OK is still returned.
        ++asked;
        if (files.GetCount() == 1 && object)
            objects->Add(object);
        return S_OK;
    }

    CComPtr<IAnnotation4Base> object;
    int asked = 0;

private:
    std::string m_folder;
};

class DroppedItemTest : public vxtest::SandboxTest
{
protected:
    // Registers the rich page object kinds once for the suite so both Load and the package readers
    // can make objects.
    static void SetUpTestSuite() { RegisterRichPageObjects(); }
    // Writes a package with the real builder into the sandbox folder; a build failure is only an
    // expectation, so the path is returned either way.
    CVeltraFilePath Build(const std::string& name, IAnnotation4Base* object)
    {
        const CVeltraFilePath path(CAtlString((dir.path() + "/" + name).c_str()));
        EXPECT_EQ(BuildGalleryItemPackage(object, path), S_OK) << name;
        return path;
    }
    // Writes an archive from hand-made entries, for packages the builder would not produce.
    CVeltraFilePath Zip(const std::string& name, const std::vector<Entry>& entries)
    {
        const std::string path = dir.path() + "/" + name;
        MakeZip(path, entries);
        return CVeltraFilePath(CAtlString(path.c_str()));
    }
    vxtest::TempDir dir{"dropped"};
};

const char kPen[] = "<polyline points=\"0,0 40,40 80,10\" stroke-width=\"3\"/>";
const std::string kInkMetadata =
    "<lom><format>application/x-veltrasoft-galleryitem;x-original-type=image/xml+svg;"
    "x-veltrasoft-pagora-ink=yes</format></lom>";

TEST_F(DroppedItemTest, Ink)
{
    // A group of two pens built into a package reads back as one object.
    const CVeltraFilePath ink =
        Build("ink.vgi", Load(std::string("<g class=\"GROUP\">") + kPen + kPen + "</g>"));
    CAnnotationArray objects;
    EXPECT_EQ(LoadInkItemAnnotations(ink, objects), S_OK);
    EXPECT_EQ(objects.GetCount(), 1u);

    // Each case gives the archive entries, the expected result and how many objects the array
    // holds afterwards.
    const struct
    {
        const char* what;
        std::vector<Entry> entries;
        HRESULT result;
        size_t count;
    } cases[] = {
        {"three pens and a group",
         {{"metadata.xml", kInkMetadata},
          {"page0.svg",
           std::string("<svg>") + kPen + kPen + kPen + "<g class=\"GROUP\">" + kPen + "</g></svg>"}},
         S_OK,
         4},
        {"empty page", {{"metadata.xml", kInkMetadata}, {"page0.svg", "<svg/>"}}, S_OK, 0},
        {"highlighter last",
         {{"metadata.xml", kInkMetadata},
          {"page0.svg",
           std::string("<svg>") + kPen + "<polyline hilighter=\"1\" points=\"0,0 5,5\"/></svg>"}},
         E_INVALIDARG,
         2},
        {"no page", {{"metadata.xml", kInkMetadata}}, E_FAIL, 0},
        {"text kind",
         {{"metadata.xml", "application/x-veltrasoft-galleryitem;x-veltrasoft-pagora-text=yes"},
          {"page0.svg", std::string("<svg>") + kPen + "</svg>"}},
         E_INVALIDARG,
         0},
    };
    for (const auto& c : cases)
    {
        CAnnotationArray loaded;
        // The array keeps what was read before a refusal: the highlighter case ends with
        // E_INVALIDARG yet holds two objects, while the text-kind case is refused with none.
        EXPECT_EQ(LoadInkItemAnnotations(Zip("case.vgi", c.entries), loaded), c.result) << c.what;
        EXPECT_EQ(loaded.GetCount(), c.count) << c.what;
    }
}

TEST_F(DroppedItemTest, TextAndHtmlText)
{
    // Wraps one line of text in the three nested tspans a text object stores per paragraph.
    const auto paragraph = [](const std::string& t)
    {
        return "<tspan justification=\"left\" bullet=\"0\"><tspan><tspan x=\"4\" y=\"17\" "
               "font-family=\"Arial\" font-size=\"20\" fill=\"#000000\">" +
               t + "</tspan></tspan></tspan>";
    };
    CComPtr<IAnnotation4Base> text =
        Load("<text transform=\"translate(0,0) rotate(0,100,50) scale(1,1)\" editwidth=\"200\" "
             "editheight=\"90\">" +
             paragraph("a &lt; b") + paragraph("c &amp; d") + paragraph("e") + "</text>");
    const CVeltraFilePath package = Build("text.vgi", text);
    CAtlString read;
    ASSERT_EQ(GetGalleryItemText(package, read), S_OK);
    // Plain text decodes the entities and joins the paragraphs with newlines: "a &lt; b" comes
    // back as "a < b".
    EXPECT_EQ(Narrow(read), "a < b\nc & d\ne");
    CAtlString html;
    // The HTML form keeps the escaped forms, and the decoded "a < b" must not appear in it.
    ASSERT_EQ(GetGalleryItemHtmlText(package, html), S_OK);
    const std::string h = Narrow(html);
    EXPECT_NE(h.find("a &lt; b"), std::string::npos) << h;
    EXPECT_NE(h.find("c &amp; d"), std::string::npos) << h;
    EXPECT_EQ(h.find("a < b"), std::string::npos) << h;

    // Through the readers the page objects' drop handling calls.
    RegisterGalleryServices();
    CAtlString viaReader;
    // Same text as above, reached through the services just registered instead of the direct call.
    EXPECT_EQ(GetGalleryItemPlainText(package, &viaReader), S_OK);
    EXPECT_EQ(Narrow(viaReader), "a < b\nc & d\ne");
    // Putting back default readers keeps the registered services from reaching later tests.
    SetGalleryItemReaders(GalleryItemReaders());

    const std::string textKind = "application/x-veltrasoft-galleryitem;x-veltrasoft-pagora-text=yes";
    // A text-kind page is refused when it holds a text beside another object, or no text at all.
    for (const std::string& page :
         {std::string("<svg><text x=\"0\" y=\"0\">a</text><rect x=\"0\" y=\"0\" "
                      "width=\"5\" height=\"5\"/></svg>"),
          std::string("<svg><rect x=\"0\" y=\"0\" width=\"5\" height=\"5\"/></svg>")})
    {
        const CVeltraFilePath other = Zip("other.vgi", {{"metadata.xml", textKind}, {"page0.svg", page}});
        read = L"kept";
        EXPECT_EQ(GetGalleryItemText(other, read), E_INVALIDARG) << page;
        EXPECT_EQ(GetGalleryItemHtmlText(other, read), E_INVALIDARG) << page;
        // The refusals leave the output string untouched.
        EXPECT_EQ(Narrow(read), "kept");
    }
    // A package built from a single pen is refused as text.
    EXPECT_EQ(GetGalleryItemText(Build("pen.vgi", Load(kPen)), read), E_INVALIDARG);
}

TEST_F(DroppedItemTest, MediaFilesThroughTheOwner)
{
    const std::string media = dir.path() + "/media";
    vxtest::makeDirs(media);
    dir.write("media/pic.png", "png");
    DropOwner owner(media);
    const std::string imageKind = "application/x-veltrasoft-galleryitem;x-original-type=image/png";
    // The image package holds only its metadata; the object whose file is returned comes from the
    // owner.
    const CVeltraFilePath image = Zip("image.vgi", {{"metadata.xml", imageKind}});
    owner.object = Load("<image x=\"0\" y=\"0\" width=\"4\" height=\"4\" xlink:href=\"images/pic.png\"/>");
    CVeltraFilePath file;
    ASSERT_EQ(GetGalleryItemImageFile(image, file, &owner), S_OK);
    // The result is the owner's resolved path, in the media folder.
    EXPECT_EQ(Narrow(file.GetString()), media + "/pic.png");

    // The file is not there: refused, with the path it was looked for at.
    owner.object = Load("<image x=\"0\" y=\"0\" width=\"4\" height=\"4\" xlink:href=\"images/gone.png\"/>");
    // A missing file is refused, but the output already holds the path that was looked up.
    EXPECT_EQ(GetGalleryItemImageFile(image, file, &owner), E_INVALIDARG);
    EXPECT_EQ(Narrow(file.GetString()), media + "/gone.png");
    // No reference: the object's own answer.
    owner.object = Load("<image x=\"0\" y=\"0\" width=\"4\" height=\"4\"/>");
    // With no href the object's own E_NOTIMPL comes through unchanged.
    EXPECT_EQ(GetGalleryItemImageFile(image, file, &owner), E_NOTIMPL);

    // A Flash package asked for a video: refused before the owner is asked.
    const CVeltraFilePath flash =
        Zip("flash.vgi",
            {{"metadata.xml",
              "application/x-veltrasoft-galleryitem;x-original-type=application/x-shockwave-flash"}});
    owner.asked = 0;
    // Asking a Flash-kind package for video is refused on its kind alone, so the owner's counter
    // stays at 0.
    EXPECT_EQ(GetGalleryItemVideoFile(flash, file, &owner), E_INVALIDARG);
    EXPECT_EQ(owner.asked, 0);
    // A Flash package whose object is an image.
    EXPECT_EQ(GetGalleryItemFlashFile(flash, file, &owner), E_INVALIDARG);
    EXPECT_EQ(owner.asked, 1);
    // With no owner the same request is refused as well.
    EXPECT_EQ(GetGalleryItemFlashFile(flash, file, nullptr), E_INVALIDARG);
}

} // namespace
