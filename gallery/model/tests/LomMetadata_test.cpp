// LOM records: a written record reads back whole, the empty record's nil
// markers, requirement types, and reading from an item package.
#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/LomMetadata.h"
#include "gallery/model/startup/PackageEntryXml.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

// Owns one metadata object for a test; the destructor frees its contents before deleting it, so
// strings and lists set in a test are released with it.
struct Record
{
    CGalleryMetadata* m = nullptr;
    Record() { CGalleryMetadata::Create(&m); }
    ~Record()
    {
        m->FreeContents();
        delete m;
    }
};

// Serializes a record to XML text, writing the declaration and then the LOM through a string
// writer that is released once its text has been copied.
std::string Written(const CGalleryMetadata* m)
{
    IVeltraXMLWriter* w = nullptr;
    EXPECT_EQ(CreateXmlStringWriter(&w), S_OK);
    EXPECT_EQ(w->WriteXmlDeclaration(), S_OK);
    EXPECT_EQ(m->WriteLom(w, false), S_OK);
    const std::string xml = w->GetXml().GetString();
    w->Release();
    return xml;
}

// Parses the text and hands the root element to ReadLom; the parse expectation prints the XML on
// failure so a bad write shows up.
HRESULT ReadBack(const std::string& xml, CGalleryMetadata* into)
{
    TiXmlDocument doc;
    EXPECT_EQ(ParseXmlText(doc, xml.c_str()), S_OK) << xml;
    return into->ReadLom(doc.RootElement());
}

TEST(LomMetadata, AWrittenRecordReadsBackWhole)
{
    Record source;
    CGalleryMetadata* m = source.m;
    m->SetIdentifier(L"http://gallery.veltra.invalid/item/1");
    // Angle brackets and an ampersand check that the writer escapes them and the reader restores
    // them.
    m->SetVersion(L"<2 & up>");
    m->SetSortOverride(L"zz");
    m->SetFormat(L"image/png");
    // A nonzero seconds value, so the record writes a creation date, unlike the empty record
    // below.
    m->SetCreationTime(1204243200);
    m->SetOriginalId(L"orig");
    m->SetShowInLanguages(L"fr");
    m->SetHideInLanguages(L"de");
    m->GetTitles()->Append(L"en", L"Cat");
    m->GetTitles()->Append(L"fr", L"Chat");
    m->GetKeywords()->Append(L"en", L"pets");
    m->GetMinimumVersions()->Add(L"unix", L"10.0");
    m->GetMaximumVersions()->Add(L"unix", L"11.0");
    // Two systems under maximum versions, added unix first, to check their order in the written
    // XML.
    m->GetMaximumVersions()->Add(L"macos", L"11.0");
    const std::string xml = Written(m);
    // The first unix name must appear before the macos name; unix is also written for minimum
    // versions, so this is a check that nothing pushes macos ahead.
    EXPECT_LT(xml.find("<lom:value>unix</lom:value>"), xml.find("<lom:value>macos</lom:value>"));

    Record read;
    ASSERT_EQ(ReadBack(xml, read.m), S_OK);
    const CGalleryMetadata* r = read.m;
    // Each field set above is compared with what came back, with the language maps read by
    // language key.
    EXPECT_STREQ(r->GetIdentifier(), m->GetIdentifier());
    EXPECT_STREQ(r->GetVersion(), L"<2 & up>");
    EXPECT_STREQ(r->GetSortOverride(), L"zz");
    EXPECT_STREQ(r->GetFormat(), L"image/png");
    EXPECT_EQ(r->GetCreationTime(), 1204243200) << "the creation time survives the round trip";
    EXPECT_STREQ(r->GetOriginalId(), L"orig");
    EXPECT_STREQ(r->GetShowInLanguages(), L"fr");
    EXPECT_STREQ(r->GetHideInLanguages(), L"de");
    EXPECT_STREQ(r->GetTitles()->Get(L"fr"), L"Chat");
    EXPECT_STREQ(r->GetKeywords()->Get(L"en"), L"pets");
    EXPECT_STREQ(r->GetMinimumVersions()->Get(L"unix"), L"10.0");
    EXPECT_STREQ(r->GetMaximumVersions()->Get(L"macos"), L"11.0");
    // Only unix was added to the minimum versions, so macos from the maximum versions must not
    // appear there.
    EXPECT_EQ(r->GetMinimumVersions()->GetCount(), 1);
}

TEST(LomMetadata, AnEmptyRecordWritesNilMarkersThatReadAsEmpty)
{
    Record source;
    // A record with nothing set is still written, and the writer must produce a document that
    // ReadLom accepts.
    const std::string xml = Written(source.m);
    // With no creation time, the date element is left out entirely rather than written empty.
    EXPECT_EQ(xml.find("creationdate"), std::string::npos);
    Record read;
    ASSERT_EQ(ReadBack(xml, read.m), S_OK);
    // The nil markers come back as one empty English title, not as an absent title list.
    EXPECT_EQ(read.m->GetTitles()->GetCount(), 1);
    EXPECT_TRUE(GalleryStrIsEmpty(read.m->GetTitles()->Get(L"en")));
    EXPECT_TRUE(GalleryStrIsEmpty(read.m->GetKeywords()->Get(L"en")));
    EXPECT_TRUE(GalleryStrIsEmpty(read.m->GetVersion()));
    EXPECT_TRUE(GalleryStrIsEmpty(read.m->GetFormat()));
    // A null element is refused with E_INVALIDARG.
    EXPECT_EQ(read.m->ReadLom(nullptr), E_INVALIDARG);
}

TEST(LomMetadata, RequirementTypes)
{
    // Two requirements with different lom:type values; only the one typed x-veltrasoft-pagora
    // counts as a version requirement.
    const char* xml =
        "<lom:lom><lom:technical>"
        "<lom:requirement><lom:orComposite><lom:type><lom:value>x-veltrasoft-pagora</lom:value>"
        "</lom:type><lom:name><lom:value>unix</lom:value></lom:name>"
        "<lom:minimumVersion>9</lom:minimumVersion></lom:orComposite></lom:requirement>"
        "<lom:requirement><lom:orComposite><lom:type><lom:value>os</lom:value></lom:type>"
        "<lom:name><lom:value>mac</lom:value></lom:name><lom:minimumVersion>1</lom:minimumVersion>"
        "</lom:orComposite></lom:requirement></lom:technical></lom:lom>";
    Record read;
    ASSERT_EQ(ReadBack(xml, read.m), S_OK);
    EXPECT_STREQ(read.m->GetMinimumVersions()->Get(L"unix"), L"9");
    // The requirement typed os is skipped, so mac is not recorded even though it carries a minimum
    // version.
    EXPECT_FALSE(read.m->GetMinimumVersions()->Contains(L"mac"));
}

TEST(LomMetadata, ReadFromPackage)
{
    // The zips are built with python3's zipfile module; without python3 the test is skipped rather
    // than failed.
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 missing";
    vxtest::TempDir dir("galpkg");
    Record source;
    source.m->SetIdentifier(L"packaged");
    std::ofstream(dir.file("metadata.xml")) << Written(source.m);
    // One shell command writes item.zip, holding metadata.xml, and bare.zip, holding only
    // other.xml.
    const std::string make = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                             "z.write(sys.argv[2],'metadata.xml'); z.close(); "
                             "zipfile.ZipFile(sys.argv[3],'w').writestr('other.xml','<a/>')\" '" +
                             dir.file("item.zip") + "' '" + dir.file("metadata.xml") + "' '" +
                             dir.file("bare.zip") + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    Record read;
    EXPECT_EQ(read.m->ReadFromPackage(CVeltraFilePath(CAtlString(dir.file("item.zip").c_str()))), S_OK);
    EXPECT_STREQ(read.m->GetIdentifier(), L"packaged");
    Record untouched;
    untouched.m->SetIdentifier(L"mine");
    // A package with no metadata.xml must fail, and the check below shows the failed read leaves
    // the record's own identifier in place.
    EXPECT_TRUE(
        FAILED(untouched.m->ReadFromPackage(CVeltraFilePath(CAtlString(dir.file("bare.zip").c_str())))));
    EXPECT_STREQ(untouched.m->GetIdentifier(), L"mine");
}

// Saving into a package: an existing metadata.xml is updated in place (what
// the record does not hold stays), a package without one gets a fresh file,
// other entries stay, and no temp file survives.
TEST(LomMetadata, SaveToPackage)
{
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 missing";
    vxtest::Sandbox sandbox;
    vxtest::TempDir dir("galpkg");
    const std::string existing =
        "<?xml version=\"1.0\"?><lom:lom "
        "xmlns:lom=\"x\"><lom:general><lom:identifier><lom:entry>old</lom:entry>"
        "</lom:identifier><lom:keyword><lom:string language=\"en\">gone</lom:string></lom:keyword>"
        "<lom:description><lom:string language=\"en\">kept text</lom:string></lom:description>"
        "</lom:general><unknown>stays</unknown></lom:lom>";
    std::ofstream(dir.file("metadata.xml")) << existing;
    // item.zip gets the hand-written metadata.xml plus page0.svg, so the save must keep an
    // unrelated entry; bare.zip again has no metadata.xml.
    const std::string make =
        "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
        "z.write(sys.argv[2],'metadata.xml'); z.writestr('page0.svg','<svg/>'); z.close(); "
        "zipfile.ZipFile(sys.argv[3],'w').writestr('other.xml','<a/>')\" '" +
        dir.file("item.zip") + "' '" + dir.file("metadata.xml") + "' '" + dir.file("bare.zip") + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string temp = CVeltraDirectoryPath::GetTempDirectory().GetStringA().GetString();
    // Returns true when grep counts any name containing metadata in the temp directory, which must
    // not happen by the end of the test.
    auto tempFiles = [&]
    {
        const std::string list = "ls -A '" + temp + "' 2>/dev/null | grep -c metadata";
        return std::system((list + " >/dev/null").c_str()) == 0;
    };

    Record source;
    source.m->SetIdentifier(L"new id");
    // Sets fields through the public members, replacing any existing text for that language.
    source.m->titles->Set(L"fr", L"titre");
    source.m->keywords->Set(L"en", L"kw");
    source.m->SetVersion(L"3 & 4");
    const CVeltraFilePath item(CAtlString(dir.file("item.zip").c_str()));
    // Rewrites metadata.xml inside item.zip; the entry is then read back as raw text to check what
    // was merged.
    ASSERT_EQ(source.m->SaveToPackage(item, false), S_OK);
    TiXmlDocument doc;
    ASSERT_EQ(ReadZipEntryXml(item, CAtlString(L"metadata.xml"), doc), S_OK);
    CAtlStringA text;
    GetXmlElementAsText(doc.RootElement(), text);
    const std::string updated = text.GetString();
    EXPECT_NE(updated.find("kept text"), std::string::npos) << updated;
    EXPECT_NE(updated.find("<unknown>stays</unknown>"), std::string::npos) << updated;
    // The record holds a keyword of its own, so the old en keyword is replaced rather than kept
    // beside it.
    EXPECT_EQ(updated.find("gone"), std::string::npos) << updated;
    Record read;
    // Reading the package back must give the record's values, including the version with an
    // ampersand.
    ASSERT_EQ(read.m->ReadFromPackage(item), S_OK);
    EXPECT_STREQ(read.m->GetIdentifier(), L"new id");
    EXPECT_STREQ(read.m->GetVersion(), L"3 & 4");
    EXPECT_STREQ(read.m->titles->Get(L"fr"), L"titre");
    EXPECT_STREQ(read.m->keywords->Get(L"en"), L"kw");
    BYTE* svg = nullptr;
    DWORD size = 0;
    // The unrelated entry must still be in the archive after the rewrite; its buffer is released
    // with free.
    EXPECT_TRUE(ExtractZipEntryToMemory(item, CAtlString(L"page0.svg"), &svg, &size));
    free(svg);

    // No metadata.xml: a fresh file with its namespaces.
    const CVeltraFilePath bare(CAtlString(dir.file("bare.zip").c_str()));
    ASSERT_EQ(source.m->SaveToPackage(bare, false), S_OK);
    TiXmlDocument fresh;
    ASSERT_EQ(ReadZipEntryXml(bare, CAtlString(L"metadata.xml"), fresh), S_OK);
    // The fresh file declares the lom namespace on its root and includes a metaMetadata element.
    EXPECT_NE(fresh.RootElement()->Attribute("xmlns:lom"), nullptr);
    EXPECT_NE(fresh.RootElement()->FirstChildElement("lom:metaMetadata"), nullptr);

    // A package that is not there fails; no temp file is left either way.
    EXPECT_EQ(source.m->SaveToPackage(CVeltraFilePath(CAtlString(dir.file("none.zip").c_str())), true),
              E_FAIL);
    EXPECT_FALSE(tempFiles());
}

} // namespace
