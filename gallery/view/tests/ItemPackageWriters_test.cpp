// The item package's metadata record and manifest against the exact bytes
// their element lists give, with the clock and identifier fixed; the LOM
// requirement editing; the package sound handed to a manager.
#include "gallery/view/ItemMetadataWriter.h"
#include "gallery/view/LomRequirements.h"
#include "gallery/view/PackageSound.h"
#include "gallery/view/PagePackageManifest.h"

#include "platform/archive/tests/ZipTestSupport.h"
#include "platform/xml/XmlHelpers.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

using namespace ziptest;

namespace
{

// The exact declaration both writers must emit before their root element.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
// The exact text expected wherever the metadata writer has nothing to fill in: the description, an
// empty title and missing keywords.
const std::string kNil = "\xEF\xBB\xBF";

// tm_year counts from 1900 and tm_mon from zero. These fields give the creationdatetime text that
// the expected records contain.
std::tm March5()
{
    std::tm t = {};
    t.tm_year = 107;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 4;
    t.tm_sec = 7;
    return t;
}

// For as long as it lives, the metadata writer draws identifiers and the clock from fixed sources.
// The destructor hands nulls back, so create one per test and let it go out of scope at the end.
class FixedSources
{
public:
    FixedSources()
    {
        // Each call takes the next identifier. m_ids.at throws std::out_of_range on a third call,
        // so one FixedSources covers at most two records.
        SetItemMetadataSources([this] { return m_ids.at(m_next++); }, [] { return March5(); });
    }
    ~FixedSources() { SetItemMetadataSources(nullptr, nullptr); }

private:
    std::vector<CAtlString> m_ids = {L"0A1B2C3D-0000-4000-8000-00000000000A",
                                     L"0A1B2C3D-0000-4000-8000-00000000000B"};
    size_t m_next = 0;
};

// Writes one record into an in-memory XML writer, with a fixed format and an empty description,
// and returns the text. The HRESULT is passed back only when result is given.
std::string Metadata(const CAtlString& title, const CAtlString& version, std::vector<CAtlString> keywords,
                     HRESULT* result = nullptr)
{
    CComPtr<IVeltraXMLWriter> writer;
    EXPECT_EQ(CreateXmlStringWriter(&writer), S_OK);
    CAtlArray<CAtlString> list;
    for (const CAtlString& k : keywords)
        list.Add(k);
    HRESULT hr = WriteItemMetadataXml(writer, L"application/x-veltrasoft-pagora", title, L"", version, list);
    if (result)
        *result = hr;
    return std::string(writer->GetXml().GetString());
}

// A LOMv1.0 source and value pair, as the writer emits for each vocabulary element.
std::string Vocabulary(const std::string& name, const std::string& value)
{
    return "<" + name + "><lom:source>LOMv1.0</lom:source><lom:value>" + value + "</lom:value></" + name +
           ">";
}

// Every language string in these records is tagged en.
std::string LangString(const std::string& text)
{
    return "<lom:string language=\"en\">" + text + "</lom:string>";
}

// The whole record is compared byte for byte: element order, namespaces, the fixed identifier and
// time, escaping of & in the title and version, and the keywords in the order given, b before a.
TEST(ItemMetadataWriter, RecordAsItsElementListGives)
{
    FixedSources fixed;
    const std::string expected =
        kDeclaration +
        "<lom:lom xmlns:lom=\"http://ltsc.ieee.org/xsd/LOM\" "
        "xmlns:veltragallery=\"http://gallery.veltra.invalid/2006-01/gallery\">"
        "<lom:metaMetadata><lom:identifier><lom:catalog>URI</lom:catalog>"
        "<lom:entry>http://www.adlnet.org/metadata/MDO_01</lom:entry></lom:identifier>"
        "<lom:metadataSchema>LOMv1.0</lom:metadataSchema><lom:metadataSchema>SCORM_CAM_v1.3</"
        "lom:metadataSchema>"
        "</lom:metaMetadata>"
        "<lom:general><lom:identifier><lom:category>URI</lom:category>"
        "<lom:entry>http://gallery.veltra.invalid/randomid?id=0A1B2C3D-0000-4000-8000-00000000000A</"
        "lom:entry>"
        "</lom:identifier>"
        "<lom:title>" +
        LangString("Cats &amp; dogs") + "</lom:title><lom:description>" + LangString(kNil) +
        "</lom:description><lom:keyword>" + LangString("b") + "</lom:keyword><lom:keyword>" +
        LangString("a") +
        "</lom:keyword></lom:general>"
        "<lom:technical><lom:format>application/x-veltrasoft-pagora</"
        "lom:format><lom:requirement><lom:orComposite>" +
        Vocabulary("lom:type", "browser") + Vocabulary("lom:name", "x-veltrasoft-pagora") +
        "<lom:minimumVersion>ms-windows:9.5;macos:9.5;unix:9.5</lom:minimumVersion>"
        "</lom:orComposite></lom:requirement></lom:technical>"
        "<lom:rights>" +
        Vocabulary("lom:cost", "no") + Vocabulary("lom:copyrightAndOtherRestrictions", "yes") +
        "<lom:description>" + LangString(kNil) + "</lom:description></lom:rights>" +
        "<lom:lifeCycle><veltragallery:creationdatetime>2007-03-05T09:04:07</veltragallery:creationdatetime>"
        "<lom:version>" +
        LangString("1.0 &amp; more") + "</lom:version>" + Vocabulary("lom:status", "final") +
        "</lom:lifeCycle></lom:lom>";
    EXPECT_EQ(Metadata(L"Cats & dogs", L"1.0 & more", {L"b", L"a"}), expected);
}

TEST(ItemMetadataWriter, PlaceholdersAndIdentifiers)
{
    FixedSources fixed;
    // This is the first record under these sources, so it takes the identifier ending in A.
    const std::string first = Metadata(L"", L"", {});
    // An empty title and no keywords give the placeholder; an empty version
    // the creation time.
    EXPECT_NE(first.find("<lom:title>" + LangString(kNil) + "</lom:title>"), std::string::npos);
    EXPECT_NE(first.find("<lom:keyword>" + LangString(kNil) + "</lom:keyword></lom:general>"),
              std::string::npos);
    // An empty version is replaced by the creation time text from the fixed clock.
    EXPECT_NE(first.find("<lom:version>" + LangString("2007-03-05T09:04:07") + "</lom:version>"),
              std::string::npos);
    // The second record takes the next identifier, ending in B, which shows one identifier is
    // drawn per record.
    const std::string second = Metadata(L"x", L"1.0", {});
    EXPECT_NE(first.find("id=0A1B2C3D-0000-4000-8000-00000000000A<"), std::string::npos);
    EXPECT_NE(second.find("id=0A1B2C3D-0000-4000-8000-00000000000B<"), std::string::npos);
}

// Without FixedSources the identifier comes from the real source. It must be 36 characters of
// uppercase hex digits and hyphens, followed directly by '<'.
TEST(ItemMetadataWriter, RealIdentifiersAndTheFile)
{
    vxtest::TempDir dir("itemmeta");
    CAtlArray<CAtlString> none;
    const CVeltraFilePath path(CAtlString((dir.path() + "/metadata.xml").c_str()));
    ASSERT_EQ(WriteItemMetadataXmlFile(path, L"image/png", L"Ünïcode <tag>", L"d", L"1.0", none), S_OK);
    TiXmlDocument document;
    // Loading through the XML loader shows the file still parses with non-ASCII characters and
    // markup characters in the title.
    ASSERT_EQ(LoadXmlFile(document, path), S_OK);
    const std::string text = *vxtest::readFile(dir.path() + "/metadata.xml");
    const size_t id = text.find("randomid?id=");
    ASSERT_NE(id, std::string::npos);
    // 12 is the length of randomid?id=, so the identifier starts right after it.
    const std::string uuid = text.substr(id + 12, 36);
    EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << uuid;
    EXPECT_EQ(text[id + 12 + 36], '<');
    // A folder that is not there: the failure is reported.
    const CVeltraFilePath nowhere(CAtlString((dir.path() + "/missing/metadata.xml").c_str()));
    // The writer reports the failure instead of creating the missing folder.
    EXPECT_NE(WriteItemMetadataXmlFile(nowhere, L"f", L"t", L"d", L"1.0", none), S_OK);
}

// Converts wide literals into the ATL array type that the manifest writer takes for references and
// names.
CAtlArray<CAtlString> Texts(std::initializer_list<const wchar_t*> texts)
{
    CAtlArray<CAtlString> out;
    for (const wchar_t* t : texts)
        out.Add(CAtlString(t));
    return out;
}

// The resources come out in a fixed order: pages, images, sounds, attachments, flash, videos,
// annotation metadata. Each one is present even when it has no files.
TEST(PagePackageManifest, ResourcesInOrderAndTheFileSource)
{
    vxtest::TempDir dir("pkgmanifest");
    const std::string folder = dir.path() + "/pkg";
    vxtest::makeDirs(folder);
    const CVeltraFilePath manifest(CAtlString((folder + "/imsmanifest.xml").c_str()));
    const CAtlString base(folder.c_str());
    auto at = [&](const wchar_t* rel) { return CVeltraFilePath(base + L"/" + rel); };
    CAtlArray<CVeltraFilePath> pages, images, none;
    pages.Add(at(L"page0.svg"));
    // A file name containing a space is written as is, with no escaping.
    images.Add(at(L"images/a b.png"));
    // References and names are paired by index. Each attachment file element carries the name at
    // the same position as its description, with & and quotes escaped.
    ASSERT_TRUE(WritePagePackageManifest(manifest, pages, images, none,
                                         Texts({L"file://attachments/x.pdf", L"file://attachments/y&.doc"}),
                                         Texts({L"X", L"Y \"quoted\""}), none, none, none));
    // head stops before the end of the start tag, so that the optional filesource attribute can
    // sit between it and the namespaces.
    const std::string head = "<manifest identifier=\"id1\" version=\"2006-01\"";
    const std::string namespaces = " xmlns=\"http://www.imsglobal.org/xsd/imscp_v1p1\" "
                                   "xmlns:adlcp=\"http://www.adlnet.org/xsd/adlcp_v1p3\""
                                   " xmlns:veltrapagora=\"http://gallery.veltra.invalid/2006-01/pagora\""
                                   " xmlns:veltragallery=\"http://gallery.veltra.invalid/2006-01/gallery\">";
    const std::string body =
        "<metadata><schema>ADL SCORM</schema><schemaversion>CAM 1.3</schemaversion>"
        "<adlcp:location>metadata.xml</adlcp:location></metadata><organizations/><resources>"
        "<resource identifier=\"pages\" href=\"page0.svg\" type=\"webcontent\" adlcp:scormType=\"asset\">"
        "<file href=\"page0.svg\"/></resource>"
        "<resource identifier=\"images\"><file href=\"images/a b.png\"/></resource>"
        "<resource identifier=\"sounds\"/>"
        "<resource identifier=\"attachments\">"
        "<file href=\"file://attachments/x.pdf\" veltrapagora:description=\"X\"/>"
        "<file href=\"file://attachments/y&amp;.doc\" veltrapagora:description=\"Y &quot;quoted&quot;\"/>"
        "</resource><resource identifier=\"flash\"/><resource identifier=\"videos\"/>"
        "<resource identifier=\"annotationmetadata\"/></resources></manifest>";
    EXPECT_EQ(*vxtest::readFile(folder + "/imsmanifest.xml"), kDeclaration + head + namespaces + body);

    // The file source is global state. Once set, later manifests carry it as an attribute right
    // after version, until it is set back to empty.
    SetPagePackageFileSource("src/é");
    ASSERT_TRUE(
        WritePagePackageManifest(manifest, pages, none, none, Texts({}), Texts({}), none, none, none));
    // A match at kDeclaration.size() means the manifest start tag follows the declaration
    // immediately.
    EXPECT_EQ(vxtest::readFile(folder + "/imsmanifest.xml")
                  ->find(head + " veltrapagora:filesource=\"src/é\"" + namespaces),
              kDeclaration.size());
    SetPagePackageFileSource("");
    ASSERT_TRUE(
        WritePagePackageManifest(manifest, pages, none, none, Texts({}), Texts({}), none, none, none));
    EXPECT_EQ(vxtest::readFile(folder + "/imsmanifest.xml")->find(head + namespaces), kDeclaration.size());

    // No page, too few names, or a folder that is not there: false, and the
    // old manifest stays.
    const std::string before = *vxtest::readFile(folder + "/imsmanifest.xml");
    // Three calls that each fail: no page, one reference with no name, and a target folder that
    // does not exist. The comparison after them shows none touched the existing manifest.
    EXPECT_FALSE(
        WritePagePackageManifest(manifest, none, none, none, Texts({}), Texts({}), none, none, none));
    EXPECT_FALSE(
        WritePagePackageManifest(manifest, pages, none, none, Texts({L"a"}), Texts({}), none, none, none));
    EXPECT_FALSE(WritePagePackageManifest(CVeltraFilePath(base + L"/gone/imsmanifest.xml"), pages, none, none,
                                          Texts({}), Texts({}), none, none, none));
    EXPECT_EQ(*vxtest::readFile(folder + "/imsmanifest.xml"), before);
}

// Returns a shared pointer because SetLomTechnicalRequirements is handed one. Parse failures are
// only non-fatal expectations, so the document can be empty.
std::shared_ptr<TiXmlDocument> Parse(const std::string& xml)
{
    auto document = std::make_shared<TiXmlDocument>();
    EXPECT_EQ(ParseXmlText(*document, xml.c_str()), S_OK) << xml;
    return document;
}

// Stream printing writes the document on one line with no indentation, so it can be compared with
// one-line expectations. Empty elements print as <x /> with a space.
std::string Print(const std::shared_ptr<TiXmlDocument>& document)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    document->Accept(&printer);
    return printer.CStr();
}

// In both cases below the program's own composite is written; kCore is added only when core is
// true.
const std::string kProgram = "<lom:orComposite>" + Vocabulary("lom:type", "browser") +
                             Vocabulary("lom:name", "x-veltrasoft-pagora") +
                             "<lom:minimumVersion>ms-windows:9.5;macos:9.5;unix:9.5</lom:minimumVersion>"
                             "</lom:orComposite>";
const std::string kCore = "<lom:orComposite>" + Vocabulary("lom:type", "x-veltrasoft-pagora") +
                          Vocabulary("lom:name", "http://gallery.veltra.invalid/pagora/core") +
                          "<lom:minimumVersion>ms-windows:1.0;macos:1.0;unix:1.0</lom:minimumVersion>"
                          "</lom:orComposite>";

// All existing requirements are removed, and one new requirement holding the composites is
// appended after the remaining technical children, so format ends up ahead of it. A record without
// a technical element gets one appended at the end.
TEST(LomRequirements, ReplacesEveryRequirement)
{
    const struct
    {
        const char* what;
        std::string record;
        bool core;
        std::string expected;
    } cases[] = {
        {"format kept, two requirements replaced",
         "<lom:lom><lom:technical><lom:requirement><lom:orComposite>" + Vocabulary("lom:type", "browser") +
             Vocabulary("lom:name", "other") +
             "</lom:orComposite></lom:requirement><lom:format>f</lom:format><lom:requirement/></"
             "lom:technical>"
             "</lom:lom>",
         true,
         "<lom:lom><lom:technical><lom:format>f</lom:format><lom:requirement>" + kProgram + kCore +
             "</lom:requirement></lom:technical></lom:lom>"},
        {"technical appended", "<lom:lom><lom:general/></lom:lom>", false,
         "<lom:lom><lom:general /><lom:technical><lom:requirement>" + kProgram +
             "</lom:requirement></lom:technical></lom:lom>"},
    };
    for (const auto& c : cases)
    {
        auto document = Parse(c.record);
        SetLomTechnicalRequirements(document, c.core);
        EXPECT_EQ(Print(document), c.expected) << c.what;
        // Running it a second time must give the same output, with no duplicated composites.
        SetLomTechnicalRequirements(document, c.core);
        EXPECT_EQ(Print(document), c.expected) << c.what << " (twice)";
    }
    // A null document and an empty one must be handled without crashing; only returning is
    // checked.
    SetLomTechnicalRequirements(nullptr, true);
    SetLomTechnicalRequirements(std::make_shared<TiXmlDocument>(), true);
}

TEST(LomRequirements, ElementOperations)
{
    auto document =
        Parse("<r><lom:requirement><lom:orComposite>" + Vocabulary("lom:type", "") +
              Vocabulary("lom:name", "n") + "</lom:orComposite></lom:requirement><lom:requirement>" +
              "<lom:orComposite>" + Vocabulary("lom:type", "t") + Vocabulary("lom:name", "n") +
              "</lom:orComposite></lom:requirement><e><!--c-->old<x/></e><f><y/><z/></f></r>");
    // The first requirement's composite has an empty type. The second requirement holds type t
    // with name n, the one the search should reach.
    TiXmlElement* root = document->RootElement();
    TiXmlElement* first = root->FirstChildElement("lom:requirement");
    const std::string before = Print(document);
    // Not found without create; an empty type never matches; a later
    // requirement's entry is found and nothing is created.
    EXPECT_EQ(FindOrCreateOrComposite(first, "t", "m", false), nullptr);
    EXPECT_EQ(FindOrCreateOrComposite(first, "", "n", false), nullptr);
    TiXmlElement* later = FindOrCreateOrComposite(first, "t", "n", true);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->Parent(), first->NextSiblingElement("lom:requirement"));
    EXPECT_EQ(Print(document), before);

    // The name list ends with a null pointer. With no names the start element itself comes back,
    // and a null start gives null.
    EXPECT_EQ(FindChildElementPath(root, nullptr), root);
    EXPECT_EQ(FindChildElementPath(nullptr, "a", nullptr), nullptr);
    // Each name steps one level down to the first child element with that name, so e then x finds
    // the x inside e. Any missing step gives null.
    EXPECT_EQ(FindChildElementPath(root, "e", "x", nullptr),
              root->FirstChildElement("e")->FirstChildElement("x"));
    EXPECT_EQ(FindChildElementPath(root, "e", "q", nullptr), nullptr);

    // In e only the existing text node is replaced, and the comment and child element stay. f has
    // no text, and its child elements give way to the new text.
    SetElementText(root->FirstChildElement("e"), "new");
    SetElementText(root->FirstChildElement("f"), "only");
    SetElementText(nullptr, "ignored");
    const std::string after = Print(document);
    EXPECT_NE(after.find("<e><!--c-->new<x /></e><f>only</f>"), std::string::npos) << after;
}

// Records every registration so that the test can check path, title and value afterwards.
class RecordingManager : public ITempFileManager
{
public:
    HRESULT RegisterTempFile(const CVeltraFilePath& path, const CAtlString& title, int value) override
    {
        calls.push_back(
            {std::string(path.GetStringA().GetString()), std::string(CAtlStringA(title).GetString()), value});
        return E_FAIL; // not looked at
    }
    struct Call
    {
        std::string path, title;
        int value;
    };
    std::vector<Call> calls;
};

TEST(PackageSound, HandedToTheManager)
{
    vxtest::TempDir dir("pkgsound");
    // An entry under sounds with a backslash separator still counts, and a .wav entry is still
    // registered under an .mp3 name. A lone sounds/ directory entry gives S_OK with no
    // registration.
    const struct
    {
        const char* what;
        const char* package;
        std::vector<Entry> entries;
        HRESULT result;
        const char* content; // null: no registration
    } cases[] = {
        {"sound",
         "lesson.galleryitem",
         {{"page0.svg", "<svg/>", {}}, {"sounds/bell.mp3", "ding", {}}},
         S_OK,
         "ding"},
        {"backslash", "b.galleryitem", {{"sounds\\bell.wav", "wav", {}}}, S_OK, "wav"},
        {"no sound", "c.galleryitem", {{"sounds/", "", Flags({{"dir", true}})}}, S_OK, nullptr},
        {"leading marker keeps the name", ".galleryitem", {{"sounds/x.mp3", "x", {}}}, S_OK, "x"},
    };
    for (const auto& c : cases)
    {
        const std::string path = dir.path() + "/" + c.package;
        // MakeZip writes the archive with the row's entries, their contents and flags.
        MakeZip(path, c.entries);
        auto manager = std::make_shared<RecordingManager>();
        EXPECT_EQ(ExtractPackageSoundToTempFile(CVeltraFilePath(CAtlString(path.c_str())), 42, manager),
                  c.result)
            << c.what;
        if (c.content == nullptr)
        {
            EXPECT_TRUE(manager->calls.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(manager->calls.size(), 1u) << c.what;
        const auto& call = manager->calls[0];
        // The file name is whatever follows the last slash of the registered path. Its last four
        // characters must be .mp3, and the title is the rest.
        const std::string name = call.path.substr(call.path.rfind('/') + 1);
        EXPECT_EQ(name.substr(name.size() - 4), ".mp3") << c.what;
        EXPECT_EQ(call.title, name.substr(0, name.size() - 4)) << c.what;
        // The value passed in is handed to the manager unchanged.
        EXPECT_EQ(call.value, 42);
        EXPECT_EQ(*vxtest::readFile(call.path), c.content) << c.what;
        if (std::string(c.what) == "sound")
        {
            // rfind with position 0 can only match at the start, so this checks the file name
            // begins with the package's base name.
            EXPECT_EQ(name.rfind("lesson", 0), 0u) << name;
        }
        // Each extracted file is removed after checking, so the temp folder does not collect them.
        unlink(call.path.c_str());
    }
    auto manager = std::make_shared<RecordingManager>();
    dir.write("junk.galleryitem", "not an archive");
    // A file that is not an archive gives E_FAIL, and the manager is never called.
    EXPECT_EQ(ExtractPackageSoundToTempFile(
                  CVeltraFilePath(CAtlString((dir.path() + "/junk.galleryitem").c_str())), 0, manager),
              E_FAIL);
    // A null manager is refused with E_INVALIDARG, even for an archive that does hold a sound.
    EXPECT_EQ(ExtractPackageSoundToTempFile(
                  CVeltraFilePath(CAtlString((dir.path() + "/b.galleryitem").c_str())), 0, nullptr),
              E_INVALIDARG);
    EXPECT_TRUE(manager->calls.empty());
}

} // namespace
