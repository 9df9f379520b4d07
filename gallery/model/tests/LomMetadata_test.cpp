// LOM records: a written record reads back whole, the empty record's nil
// markers, requirement types, and reading from an item package.
#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/LomMetadata.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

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
    m->SetVersion(L"<2 & up>");
    m->SetSortOverride(L"zz");
    m->SetFormat(L"image/png");
    m->SetCreationTime(1204243200);
    m->SetOriginalId(L"orig");
    m->SetShowInLanguages(L"fr");
    m->SetHideInLanguages(L"de");
    m->GetTitles()->Append(L"en", L"Cat");
    m->GetTitles()->Append(L"fr", L"Chat");
    m->GetKeywords()->Append(L"en", L"pets");
    m->GetMinimumVersions()->Add(L"unix", L"10.0");
    m->GetMaximumVersions()->Add(L"unix", L"11.0");
    m->GetMaximumVersions()->Add(L"macos", L"11.0");
    const std::string xml = Written(m);
    EXPECT_LT(xml.find("<lom:value>unix</lom:value>"), xml.find("<lom:value>macos</lom:value>"));

    Record read;
    ASSERT_EQ(ReadBack(xml, read.m), S_OK);
    const CGalleryMetadata* r = read.m;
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
    EXPECT_EQ(r->GetMinimumVersions()->GetCount(), 1);
}

TEST(LomMetadata, AnEmptyRecordWritesNilMarkersThatReadAsEmpty)
{
    Record source;
    const std::string xml = Written(source.m);
    EXPECT_EQ(xml.find("creationdate"), std::string::npos);
    Record read;
    ASSERT_EQ(ReadBack(xml, read.m), S_OK);
    EXPECT_EQ(read.m->GetTitles()->GetCount(), 1);
    EXPECT_TRUE(GalleryStrIsEmpty(read.m->GetTitles()->Get(L"en")));
    EXPECT_TRUE(GalleryStrIsEmpty(read.m->GetKeywords()->Get(L"en")));
    EXPECT_TRUE(GalleryStrIsEmpty(read.m->GetVersion()));
    EXPECT_TRUE(GalleryStrIsEmpty(read.m->GetFormat()));
    EXPECT_EQ(read.m->ReadLom(nullptr), E_INVALIDARG);
}

TEST(LomMetadata, RequirementTypes)
{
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
    EXPECT_FALSE(read.m->GetMinimumVersions()->Contains(L"mac"));
}

TEST(LomMetadata, ReadFromPackage)
{
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 missing";
    vxtest::TempDir dir("galpkg");
    Record source;
    source.m->SetIdentifier(L"packaged");
    std::ofstream(dir.file("metadata.xml")) << Written(source.m);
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
    EXPECT_TRUE(
        FAILED(untouched.m->ReadFromPackage(CVeltraFilePath(CAtlString(dir.file("bare.zip").c_str())))));
    EXPECT_STREQ(untouched.m->GetIdentifier(), L"mine");
}

} // namespace
