// Building item packages from real page objects: the entries Python's
// zipfile sees, the kind and metadata read back, the media folders, and a
// failed build that leaves the old package and no working folder.
#include "gallery/view/ItemMetadataWriter.h"
#include "gallery/view/ItemPackageBuilder.h"
#include "gallery/view/PackageItemKind.h"
#include "gallery/view/PackageResources.h"

#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageWriter.h"
#include "pages/rich/RichPageObjects.h"
#include "pages/tests/support/TestAnnotation.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/xml/XmlHelpers.h"
#include "gallery/install/tests/PythonCheck.h"
#include "testing/Sandbox.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace
{

// Converts through QString so that ATL strings can be compared with, and streamed into, narrow
// test messages.
std::string Narrow(const CAtlString& text)
{
    return QString(text).toStdString();
}

// Resolves every token to the file of that name in its folder.
class FolderOwner : public IAnnotationOwner
{
public:
    explicit FolderOwner(std::string folder) : m_folder(std::move(folder)) {}
    CVeltraFilePath ResolveFilePath(const CAtlString& token) override
    {
        QString name = QString(token);
        for (const char* prefix : {"file://attachments/", "images/"})
            if (name.startsWith(prefix))
                name = name.mid(int(std::strlen(prefix)));
        return CVeltraFilePath(CAtlString((m_folder + "/" + name.toStdString()).c_str()));
    }
    // Only path resolution does real work. Every other owner call reports E_NOTIMPL or returns
    // null.
    HRESULT AddImageFile(const CVeltraFilePath&, CAtlString*, CAtlString*) override { return E_NOTIMPL; }
    VDImage* GetImage(const CAtlString&) override { return nullptr; }
    VDImage* GetDirectImage(const CAtlString&) override { return nullptr; }
    HRESULT PrepareVideo(const CAtlString&, CVeltraFilePath*, CAtlString*, const CAtlString&) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateAnnotationsFromFiles(const CAtlArray<CVeltraFilePath>&, CAnnotationArray*) override
    {
        return E_NOTIMPL;
    }

private:
    std::string m_folder;
};

// Each test gets a fresh sandbox with a media folder for source files and an out folder where
// packages are written.
class ItemPackageBuildTest : public vxtest::SandboxTest
{
protected:
    // Registration runs once for the whole suite, before any test loads XML into page objects.
    static void SetUpTestSuite() { RegisterRichPageObjects(); }
    void SetUp() override
    {
        media = dir.path() + "/media";
        vxtest::makeDirs(media);
        out = dir.path() + "/out";
        vxtest::makeDirs(out);
    }

    // Unlike the loader in the MIME test, this one passes an owner to the loader. The media tests
    // give a FolderOwner here so their tokens resolve into the media folder.
    CComPtr<IAnnotation4Base> Load(const std::string& xml, IAnnotationOwner* owner = nullptr)
    {
        TiXmlDocument document;
        EXPECT_EQ(ParseXmlText(document, xml.c_str()), S_OK) << xml;
        CComPtr<IAnnotation4Base> object;
        EXPECT_EQ(LoadAnnotationFromElement(document.RootElement(), owner, &object), S_OK) << xml;
        return object;
    }
    static void SetText(IAnnotation4Base* object, int id, const wchar_t* text)
    {
        CStringProp property(id, CAtlString(text));
        ASSERT_EQ(object->SetProperty(&property), S_OK);
    }
    std::string Write(const std::string& rel, const std::string& content) { return dir.write(rel, content); }
    // All packages live in the out folder under the given name.
    CVeltraFilePath Package(const std::string& name) const
    {
        return CVeltraFilePath(CAtlString((out + "/" + name).c_str()));
    }

    // File entries of the archive as Python's zipfile lists them.
    static std::set<std::string> Entries(const CVeltraFilePath& package)
    {
        // Lists the archive with a zip reader that is independent of the builder, showing the
        // result can be read elsewhere. Names ending in '/' are directory entries; they are
        // skipped so that only files are compared.
        const std::string text = servicestest::RunPython(
            "import sys, zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)",
            {Narrow(package.GetString())});
        std::set<std::string> names;
        for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts))
            if (!line.endsWith('/'))
                names.insert(line.toStdString());
        return names;
    }
    static std::string Entry(const CVeltraFilePath& package, const char* name)
    {
        BYTE* data = nullptr;
        DWORD size = 0;
        if (!ExtractZipEntryToMemory(package, CAtlString(name), &data, &size))
            return "<none>";
        std::string text(reinterpret_cast<char*>(data), size);
        std::free(data);
        return text;
    }
    // Working folders left in the temp folder.
    static int WorkingFolders()
    {
        // Counts folders in the system temp folder that match the builders' working-folder
        // pattern. After a clean build the count should be zero, unless such a folder was already
        // there.
        return int(QDir(QDir::tempPath()).entryList({"veltragallery*"}, QDir::Dirs).size());
    }
    // Python's xml.etree parses the text.
    bool WellFormedXml(const std::string& xml)
    {
        // Writes the text to check.xml in the sandbox and runs Python's parser on it. status
        // starts at -1, so the check fails unless RunPython stores a zero exit status.
        const std::string file = dir.write("check.xml", xml);
        int status = -1;
        servicestest::RunPython("import sys, xml.etree.ElementTree as E\nE.parse(sys.argv[1])", {file},
                                &status);
        return status == 0;
    }

    // Sandbox named for this suite. SetUp creates media and out inside it.
    vxtest::TempDir dir{"itembuild"};
    std::string media;
    std::string out;
};

const char kPen[] = "<polyline points=\"0,0 40,40 80,10\" stroke-width=\"3\"/>";

TEST_F(ItemPackageBuildTest, PenGroupAndText)
{
    // A group of two pens becomes a package with a page, a preview, a manifest and a metadata
    // record, and reads back as kind 4.
    CComPtr<IAnnotation4Base> pens = Load(std::string("<g class=\"GROUP\">") + kPen + kPen + "</g>");
    const CVeltraFilePath ink = Package("ink.vgi");
    ASSERT_EQ(BuildGalleryItemPackage(pens, ink), S_OK);
    EXPECT_EQ(Entries(ink),
              (std::set<std::string>{"page0.svg", "preview.png", "imsmanifest.xml", "metadata.xml"}));
    EXPECT_EQ(ReadPackageItemKind(ink), 4);
    const std::string metadata = Entry(ink, "metadata.xml");
    EXPECT_TRUE(WellFormedXml(metadata));
    EXPECT_NE(metadata.find("application/x-veltrasoft-galleryitem;x-original-type=image/xml+svg;"
                            "x-veltrasoft-pagora-ink=yes"),
              std::string::npos);
    // The first tag after offset 0 must be <svg. That requires exactly one leading tag at offset
    // 0, such as a declaration, and no comment or other tag before the svg element. A page
    // beginning directly with <svg would fail, because the next '<' would come later.
    EXPECT_EQ(Entry(ink, "page0.svg").find("<svg"), Entry(ink, "page0.svg").find('<', 1));
    // The page reads back into ink.
    TiXmlDocument page;
    ASSERT_EQ(ParseXmlText(page, Entry(ink, "page0.svg").c_str()), S_OK);
    CAnnotationArray objects;
    ASSERT_EQ(LoadAnnotationChildren(&objects, page.RootElement(), nullptr), S_OK);
    // The two pens come back as one object, not two.
    ASSERT_EQ(objects.GetCount(), 1u);
    EXPECT_TRUE(IsInkOnlyAnnotation(objects[0]));
    QImage preview;
    const std::string png = Entry(ink, "preview.png");
    ASSERT_TRUE(preview.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG"));
    // The preview's longer side is expected to be 128 pixels.
    EXPECT_EQ(std::max(preview.width(), preview.height()), 128);

    CComPtr<IAnnotation4Base> text = Load("<text x=\"0\" y=\"0\" width=\"80\" height=\"20\">Hello</text>");
    const CVeltraFilePath textPackage = Package("text.vgi");
    ASSERT_EQ(BuildGalleryItemPackage(text, textPackage), S_OK);
    EXPECT_EQ(ReadPackageItemKind(textPackage), 3);
    // Neither of the two builds leaves a working folder in the temp folder.
    EXPECT_EQ(WorkingFolders(), 0);
}

TEST_F(ItemPackageBuildTest, ImageWithSoundAndAttachment)
{
    // An 8 by 4 red PNG, a sound and a PDF are placed in media and reached through FolderOwner.
    // Each one lands in its own package folder: images, sounds or attachments.
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(media + "/pic.png")));
    Write("media/snd.mp3", "ID3 sound");
    Write("media/doc.pdf", "%PDF-1.4");
    FolderOwner owner(media);
    CComPtr<IAnnotation4Base> image = Load("<image x=\"0\" y=\"0\" width=\"8\" height=\"4\" "
                                           "xlink:href=\"images/pic.png\" soundtoken=\"snd.mp3\"/>",
                                           &owner);
    SetText(image, PropShortcut, L"file://attachments/doc.pdf");
    const CVeltraFilePath package = Package("image.vgi");
    ASSERT_EQ(BuildGalleryItemPackage(image, package), S_OK);
    EXPECT_EQ(Entries(package),
              (std::set<std::string>{"page0.svg", "preview.png", "imsmanifest.xml", "metadata.xml",
                                     "images/pic.png", "sounds/snd.mp3", "attachments/doc.pdf"}));
    EXPECT_EQ(Entry(package, "sounds/snd.mp3"), "ID3 sound");
    EXPECT_EQ(Entry(package, "attachments/doc.pdf"), "%PDF-1.4");
    EXPECT_EQ(ReadPackageItemKind(package), 5); // the sound wins over the picture

    // The manifest reads back with the attachment's reference and name.
    const std::string manifest = Entry(package, "imsmanifest.xml");
    // The manifest is copied into a file because ReadPagePackageManifest reads from a path.
    const std::string manifestFile = Write("manifest.xml", manifest);
    CAtlArray<CAtlString> pages, references, names;
    ASSERT_TRUE(
        ReadPagePackageManifest(CVeltraFilePath(CAtlString(manifestFile.c_str())), pages, references, names));
    ASSERT_EQ(pages.GetCount(), 1u);
    EXPECT_EQ(Narrow(pages[0]), "page0.svg");
    ASSERT_EQ(references.GetCount(), 1u);
    EXPECT_EQ(Narrow(references[0]), "file://attachments/doc.pdf");
    EXPECT_EQ(Narrow(names[0]), "doc.pdf");
    // The image path is checked in the raw manifest text, since the reader returns only pages,
    // references and names.
    EXPECT_NE(manifest.find("images/pic.png"), std::string::npos);
}

TEST_F(ItemPackageBuildTest, FlashAndVideoFolders)
{
    // The Flash movie's whole folder is packed under flash/, including files the movie does not
    // name and subfolders. Only the movie itself is named in the manifest.
    Write("media/clock/movie.swf", "FWS");
    Write("media/clock/README", "read me");
    Write("media/clock/assets/a.png", "png");
    Write("media/clip/v.flv", "FLV");
    FolderOwner owner(media);
    CComPtr<IAnnotation4Base> flash =
        Load("<flash x='0' y='0' width='30' height='40' xlink:href='clock/movie.swf'/>", &owner);
    const CVeltraFilePath flashPackage = Package("flash.vgi");
    ASSERT_EQ(BuildGalleryItemPackage(flash, flashPackage), S_OK);
    const std::set<std::string> entries = Entries(flashPackage);
    for (const char* name : {"flash/clock/movie.swf", "flash/clock/README", "flash/clock/assets/a.png"})
        EXPECT_EQ(entries.count(name), 1u) << name;
    EXPECT_EQ(ReadPackageItemKind(flashPackage), 7);
    const std::string manifest = Entry(flashPackage, "imsmanifest.xml");
    EXPECT_NE(manifest.find("flash/clock/movie.swf"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("README"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("a.png"), std::string::npos) << manifest;

    CComPtr<IAnnotation4Base> video =
        Load("<video x='0' y='0' width='30' height='40' xlink:href='clip/v.flv'/>", &owner);
    const CVeltraFilePath videoPackage = Package("video.vgi");
    ASSERT_EQ(BuildGalleryItemPackage(video, videoPackage), S_OK);
    // The video keeps its relative path clip/v.flv as the entry name, with no media folder prefix
    // in front of it.
    EXPECT_EQ(Entries(videoPackage).count("clip/v.flv"), 1u);
    EXPECT_EQ(ReadPackageItemKind(videoPackage), 8);
}

// Build hook that fails on every call, whatever working folder it is given. It is installed so
// that builds fail just before zipping.
HRESULT FailingHook(const CVeltraDirectoryPath&)
{
    return E_FAIL;
}

TEST_F(ItemPackageBuildTest, FailedBuildLeavesTheOldPackageAndNoWorkingFolder)
{
    // Every failing build below must leave out/old.vgi exactly as written and must remove its
    // working folder.
    const CVeltraFilePath package = Package("old.vgi");
    Write("out/old.vgi", "OLD PACKAGE");
    EXPECT_EQ(BuildGalleryItemPackage(nullptr, package), E_INVALIDARG);

    // A Flash object without its movie interface (a new object holds its
    // first reference already).
    CComPtr<IAnnotation4Base> notFlash;
    notFlash.Attach(new pagestest::CTestAnnotation(nullptr, AnnotationTypeFlash));
    EXPECT_EQ(BuildGalleryItemPackage(notFlash, package), E_FAIL);

    // A failure just before zipping, in both builders.
    SetItemPackageBuildHook(&FailingHook);
    // A single polyline, so the later successful build reads back as ink, kind 4.
    CComPtr<IAnnotation4Base> pen = Load(kPen);
    EXPECT_EQ(BuildGalleryItemPackage(pen, package), E_FAIL);
    CAtlArray<CComPtr<IAnnotation4Base>> none;
    EXPECT_EQ(BuildTemplatePagePackage(package, "<svg/>", none, nullptr), E_FAIL);
    // The hook is global state. It is cleared before the remaining builds, which would otherwise
    // hit it too.
    SetItemPackageBuildHook(nullptr);

    // If the file cannot be read, value_or gives an empty string, and that also fails the
    // comparison.
    EXPECT_EQ(vxtest::readFile(Narrow(package.GetString())).value_or(""), "OLD PACKAGE");
    EXPECT_EQ(WorkingFolders(), 0);

    // A left-over working folder is left alone.
    ASSERT_TRUE(vxtest::makeDirs(QDir::tempPath().toStdString() + "/veltragallery/keep"));
    // A folder matching the working-folder pattern already exists in temp. The build still
    // succeeds and leaves that folder in place, so the count is one rather than zero.
    EXPECT_EQ(BuildGalleryItemPackage(pen, package), S_OK);
    EXPECT_EQ(ReadPackageItemKind(package), 4);
    EXPECT_EQ(WorkingFolders(), 1);
}

TEST_F(ItemPackageBuildTest, TemplatePage)
{
    // The declaration, inner element and trailing CRLF are there to show the page is stored byte
    // for byte.
    const std::string svg = "<?xml version=\"1.0\"?>\n<svg width=\"800\" height=\"600\"><rect/></svg>\r\n";
    CAtlArray<CComPtr<IAnnotation4Base>> objects;
    const CVeltraFilePath package = Package("template.vgt");
    // CAtlStringA is built from data and size so that the exact bytes, line ends included, are
    // passed on.
    ASSERT_EQ(BuildTemplatePagePackage(package, CAtlStringA(svg.data(), int(svg.size())), objects, nullptr),
              S_OK);
    // A template package has no preview entry, unlike an item package.
    EXPECT_EQ(Entries(package), (std::set<std::string>{"page0.svg", "imsmanifest.xml", "metadata.xml"}));
    EXPECT_EQ(Entry(package, "page0.svg"), svg);
    // Template packages read back as kind 1.
    EXPECT_EQ(ReadPackageItemKind(package), 1);
    EXPECT_TRUE(WellFormedXml(Entry(package, "metadata.xml")));
    EXPECT_TRUE(WellFormedXml(Entry(package, "imsmanifest.xml")));
}

} // namespace
