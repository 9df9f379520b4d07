// Reading item packages: the byte search, the kind a package's metadata
// tells, the page-package manifest read back, and the metadata file and
// lesson metadata document the builders share.
#include "gallery/view/ItemMetadataWriter.h"
#include "gallery/view/ItemPackageBuilder.h"
#include "gallery/view/LomRequirements.h"
#include "gallery/view/PackageItemKind.h"
#include "gallery/view/PackageResources.h"
#include "gallery/view/PagePackageManifest.h"

#include "platform/archive/tests/ZipTestSupport.h"
#include "platform/xml/XmlHelpers.h"
#include "gallery/install/tests/PythonCheck.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace ziptest;

namespace
{

// Views the string's bytes as unsigned char without copying; the pointer is valid only while s is
// alive and unchanged.
const unsigned char* U(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Converts each entry through QString to a UTF-8 std::string, keeping the order, so gtest can
// compare the lists and print any that differ.
std::vector<std::string> Narrow(const CAtlArray<CAtlString>& list)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < list.GetCount(); ++i)
        out.push_back(QString(list[i]).toStdString());
    return out;
}

// Python's xml.etree parses every file: true when all are well-formed.
bool WellFormed(const std::vector<std::string>& files)
{
    // Starts nonzero, so unless the run reports exit status 0 the files count as not well-formed;
    // an uncaught parse error in the script makes Python exit nonzero.
    int status = -1;
    servicestest::RunPython("import sys, xml.etree.ElementTree as E\nfor f in sys.argv[1:]: E.parse(f)",
                            files, &status);
    return status == 0;
}

// FindBytes searches the buffer from *offset up to length for the pattern. On a match *offset
// moves just past it (start 0, "abc" ends at 3); on a miss *offset stays where it was (start 1,
// "abc" stays 1). A null buffer or a null offset gives false.
TEST(PackageItemKind, FindBytes)
{
    const std::string text = "abcabd";
    const struct
    {
        size_t start;
        size_t length;
        const char* pattern;
        bool found;
        // The value *offset must hold after the call, whether or not the pattern was found.
        size_t after;
    } cases[] = {
        {0, 6, "abd", true, 6}, {0, 6, "abc", true, 3},      {1, 6, "abc", false, 1}, {0, 6, "", true, 0},
        {6, 6, "", false, 6},   {0, 5, "abd", false, 0}, // the real length ends the scan
        {0, 0, "a", false, 0},  {0, 6, "abcabdx", false, 0}, {4, 6, "bd", true, 6},
    };
    for (const auto& c : cases)
    {
        size_t offset = c.start;
        EXPECT_EQ(FindBytes(U(text), &offset, c.length, c.pattern), c.found) << c.pattern << " " << c.start;
        EXPECT_EQ(offset, c.after) << c.pattern << " " << c.start;
    }
    size_t offset = 0;
    EXPECT_FALSE(FindBytes(nullptr, &offset, 4, "a"));
    EXPECT_FALSE(FindBytes(U(text), nullptr, 6, "a"));
}

// Every format string in the cases starts with this type; parameters are read only from text that
// follows it.
const std::string kMain = "application/x-veltrasoft-galleryitem";

// The reader picks a kind number from the parameters after kMain. A flag placed ahead of
// x-original-type gives 0 (the wav row), a sound flag on a gif stays 6 like a plain image, and a
// text flag after a link flag still gives 3.
TEST(PackageItemKind, KindsFromMetadata)
{
    const struct
    {
        std::string metadata;
        int kind;
    } cases[] = {
        {kMain + ";x-original-type=image/xml+svg;x-veltrasoft-pagora-page=template", 1},
        {kMain + ";x-original-type=image/xml+svg;x-veltrasoft-pagora-page=background", 2},
        {kMain + ";x-original-type=image/xml+svg;x-veltrasoft-pagora-text=yes", 3},
        {kMain + ";x-original-type=image/xml+svg;x-veltrasoft-pagora-link=page;x-veltrasoft-pagora-text=yes",
         3},
        {kMain + ";x-original-type=image/xml+svg;x-veltrasoft-pagora-ink=yes", 4},
        {kMain + ";x-original-type=audio/mp3;x-veltrasoft-pagora-sound=yes", 5},
        {kMain + ";x-original-type=image/xml+svg", 6},
        {kMain + ";x-original-type=image/png", 6},
        {kMain + ";x-original-type=application/x-shockwave-flash", 7},
        {kMain + ";x-original-type=flv-application/octet-stream;x-veltrasoft-pagora-link=web", 8},
        {kMain + ";x-original-type=image/gif;x-veltrasoft-pagora-sound=yes", 6},
        {kMain + ";x-veltrasoft-pagora-sound=yes;x-original-type=audio/wav", 0},
        {kMain, 0},
        {"application/x-shockwave-flash", 0},                                              // no main type
        {"<x>;x-veltrasoft-pagora-ink=yes</x>" + kMain + ";x-original-type=image/png", 6}, // only after it
        {kMain + ";x-veltrasoft-pagora-ink=y", 0},                                         // cut off
        {kMain.substr(0, 20), 0},
        {"", 0},
    };
    // The length is passed explicitly, so the reader is bounded by size() rather than by a
    // terminator; the empty row passes 0.
    for (const auto& c : cases)
        EXPECT_EQ(ReadItemKindFromMetadata(U(c.metadata), c.metadata.size()), c.kind) << c.metadata;
}

// The reader opens the zip, finds metadata.xml whatever its case, and reads the kind from it. A
// package without that entry, an empty entry, a file that is not a zip and a missing path each
// give 0.
TEST(PackageItemKind, KindsOfPackages)
{
    vxtest::TempDir dir("pkgkind");
    // Writes a zip with the given entries into the temp folder and returns its path; each call
    // needs a name of its own.
    const auto package = [&](const std::string& name, const std::vector<Entry>& entries)
    {
        const std::string path = dir.path() + "/" + name;
        MakeZip(path, entries);
        return CVeltraFilePath(CAtlString(path.c_str()));
    };
    // The same format string that gives 4 in KindsFromMetadata, wrapped in a technical/format
    // element.
    const std::string lom =
        "<lom><technical><format>" + kMain +
        ";x-original-type=image/xml+svg;x-veltrasoft-pagora-ink=yes</format></technical></lom>";
    EXPECT_EQ(ReadPackageItemKind(package("ink.zip", {{"page0.svg", "<svg/>"}, {"metadata.xml", lom}})), 4);
    EXPECT_EQ(ReadPackageItemKind(package("case.zip", {{"METADATA.XML", lom}})), 4);
    EXPECT_EQ(ReadPackageItemKind(package("none.zip", {{"page0.svg", "<svg/>"}})), 0);
    EXPECT_EQ(ReadPackageItemKind(package("empty.zip", {{"metadata.xml", ""}})), 0);
    const std::string plain = dir.write("plain.zip", "not a zip archive");
    EXPECT_EQ(ReadPackageItemKind(CVeltraFilePath(CAtlString(plain.c_str()))), 0);
    EXPECT_EQ(ReadPackageItemKind(CVeltraFilePath(CAtlString((dir.path() + "/missing.zip").c_str()))), 0);
}

// Collects wide literals into a CAtlArray in the given order.
CAtlArray<CAtlString> Texts(const std::vector<const wchar_t*>& texts)
{
    CAtlArray<CAtlString> out;
    for (const wchar_t* t : texts)
        out.Add(t);
    return out;
}

// The writer takes full page paths, but the reader returns bare file names ("page0.svg").
// References and names containing &, quotes and a non-ASCII letter must come back unchanged after
// the well-formedness check.
TEST(PagePackageManifestReader, WrittenManifestReadsBack)
{
    vxtest::TempDir dir("pkgread");
    const CAtlString base(dir.path().c_str());
    const CVeltraFilePath manifest(base + L"/imsmanifest.xml");
    // One empty array is passed for every list this manifest has no entries in.
    CAtlArray<CVeltraFilePath> pages, none;
    pages.Add(CVeltraFilePath(base + L"/page0.svg"));
    ASSERT_TRUE(WritePagePackageManifest(
        manifest, pages, none, none, Texts({L"file://attachments/a&b.pdf", L"file://attachments/\u00e9.doc"}),
        Texts({L"a&b.pdf", L"\u00e9 \"q\".doc"}), none, none, none));
    EXPECT_TRUE(WellFormed({dir.path() + "/imsmanifest.xml"}));
    CAtlArray<CAtlString> readPages, references, names;
    ASSERT_TRUE(ReadPagePackageManifest(manifest, readPages, references, names));
    EXPECT_EQ(Narrow(readPages), (std::vector<std::string>{"page0.svg"}));
    EXPECT_EQ(Narrow(references),
              (std::vector<std::string>{"file://attachments/a&b.pdf", "file://attachments/\xC3\xA9.doc"}));
    EXPECT_EQ(Narrow(names), (std::vector<std::string>{"a&b.pdf", "\xC3\xA9 \"q\".doc"}));
}

// Reading raw XML: the root name is not checked and resources may follow other children. Resource
// identifiers match in any case, and identifiers other than pages and attachments are ignored.
TEST(PagePackageManifestReader, Shapes)
{
    const struct
    {
        const char* what;
        const char* xml;
        bool result;
        std::vector<std::string> pages, references, names;
    } cases[] = {
        {"no resources", "<manifest><metadata/></manifest>", true, {}, {}, {}},
        {"unparsable", "<manifest><resources>", false, {"kept"}, {}, {}},
        {"no root", "<?xml version=\"1.0\"?>", false, {"kept"}, {}, {}},
        {"missing description and href",
         "<m><resources><resource identifier=\"ATTACHMENTS\"><file href=\"r1\"/>"
         "<file veltrapagora:description=\"n2\"/></resource></resources></m>",
         true,
         {},
         {"r1", ""},
         {"", "n2"}},
        {"pages without href skipped, other resources ignored",
         "<x><resources><resource identifier=\"Pages\"><file/><file href=\"p.svg\"/></resource>"
         "<resource identifier=\"images\"><file href=\"i.png\"/></resource></resources></x>",
         true,
         {"p.svg"},
         {},
         {}},
        {"resources not first child",
         "<x><metadata/><resources><resource identifier=\"pages\"><file href=\"a\"/></resource>"
         "</resources></x>",
         true,
         {"a"},
         {},
         {}},
    };
    for (const auto& c : cases)
    {
        CAtlArray<CAtlString> pages, references, names;
        // Failing rows start with "kept" in pages to show that a failed read leaves the outputs as
        // they were rather than clearing them.
        if (!c.result)
            pages.Add(L"kept");
        // In the attachments row a file missing href or description still adds "" to that list, so
        // references and names stay the same length; a page file without href adds nothing.
        EXPECT_EQ(ReadPagePackageManifestText(c.xml, pages, references, names), c.result) << c.what;
        EXPECT_EQ(Narrow(pages), c.pages) << c.what;
        EXPECT_EQ(Narrow(references), c.references) << c.what;
        EXPECT_EQ(Narrow(names), c.names) << c.what;
    }
}

// Fixed id and time sources make the written record repeatable, so it can be compared with the
// string writer's output; they are cleared at the end.
TEST(ItemPackageMetadata, MetadataFileAndLessonDocument)
{
    vxtest::TempDir dir("pkgmeta");
    SetItemMetadataSources([] { return CAtlString(L"0A1B2C3D-0000-4000-8000-00000000000A"); },
                           []
                           {
                               // A constant std::tm, so the timestamp in the record never depends
                               // on the clock.
                               std::tm t = {};
                               t.tm_year = 107;
                               t.tm_mday = 1;
                               return t;
                           });
    const std::string path = dir.path() + "/metadata.xml";
    const CAtlString format(L"application/x-veltrasoft-galleryitem;x-original-type=image/png");
    ASSERT_EQ(WriteItemMetadataFile(CVeltraFilePath(CAtlString(path.c_str())), format, L"<b>&\"Title\"</b>"),
              S_OK);
    const std::string written = *vxtest::readFile(path);
    // The same record the writer gives for description "", version "1.0", no keywords.
    CComPtr<IVeltraXMLWriter> writer;
    ASSERT_EQ(CreateXmlStringWriter(&writer), S_OK);
    CAtlArray<CAtlString> keywords;
    ASSERT_EQ(WriteItemMetadataXml(writer, format, L"<b>&\"Title\"</b>", L"", L"1.0", keywords), S_OK);
    EXPECT_EQ(written, std::string(writer->GetXml().GetString()));
    // The title's <, >, & and " must appear as entities in the file.
    EXPECT_NE(written.find("&lt;b&gt;&amp;&quot;Title&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_TRUE(WellFormed({path}));
    unsigned char* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(written.data()));
    // Reading the kind back from the written file gives 6, the same as the image/png format row in
    // KindsFromMetadata.
    EXPECT_EQ(ReadItemKindFromMetadata(bytes, written.size()), 6);
    // A folder that is not there: the creation failure.
    EXPECT_TRUE(FAILED(WriteItemMetadataFile(CVeltraFilePath(CAtlString((dir.path() + "/no/m.xml").c_str())),
                                             format, L"t")));

    // The document comes with a root element. printer keeps its text from before any requirements
    // are set, and that text already holds the lesson format type checked below.
    const std::shared_ptr<TiXmlDocument> lesson = CreateLessonMetadataDocument();
    ASSERT_TRUE(lesson && lesson->RootElement());
    TiXmlPrinter printer;
    lesson->Accept(&printer);
    // Prints after one call; the second call that follows must leave the printed text identical,
    // so applying the requirements is idempotent.
    const std::string once = [&]
    {
        SetLomTechnicalRequirements(lesson, true);
        TiXmlPrinter p;
        lesson->Accept(&p);
        return std::string(p.CStr());
    }();
    EXPECT_NE(std::string(printer.CStr()).find("application/x-veltrasoft-pagora"), std::string::npos);
    SetLomTechnicalRequirements(lesson, true);
    TiXmlPrinter twice;
    lesson->Accept(&twice);
    EXPECT_EQ(once, std::string(twice.CStr()));
    // Clears the fixed sources so later tests do not get them.
    SetItemMetadataSources(nullptr, nullptr);
}

} // namespace
