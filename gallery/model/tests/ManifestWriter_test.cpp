// The manifest document: identifier numbering and order, string versions,
// the embedded LOM records, and a differential check of the written file
// against xmllint and Python's ElementTree.
#include "gallery/model/ManifestWriter.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"

#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/LomMetadata.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Creates an activity, links it to its organization and parent, and appends it to the parent's
// children, or to the organization's top-level list when parent is null; the order of calls sets
// document order.
CGalleryActivity* AddActivity(CGalleryOrganization* org, CGalleryActivity* parent, const wchar_t* id)
{
    CGalleryActivity* a = nullptr;
    CGalleryActivity::Create(&a);
    a->metadata->SetIdentifier(id);
    a->organization = org;
    a->parent = parent;
    (parent ? parent->children : org->activities)->Add(a);
    return a;
}

// The href doubles as the file's metadata identifier.
void AddFile(CGalleryActivity* a, const wchar_t* href)
{
    CGalleryFile* f = nullptr;
    CGalleryFile::Create(&f);
    f->SetHref(href);
    f->metadata->SetIdentifier(href);
    f->activity = a;
    a->files->Add(f);
}

CGalleryOrganization* AddOrganization(CGalleryManifest* m, const wchar_t* id)
{
    CGalleryOrganization* org = nullptr;
    CGalleryOrganization::Create(&org);
    org->metadata->SetIdentifier(id);
    org->manifest = m;
    m->organizations->Add(org);
    return org;
}

// Owns one manifest for a test's lifetime; the destructor runs Cleanup before Destroy.
struct Collection
{
    CGalleryManifest* m = nullptr;
    Collection()
    {
        CGalleryManifest::Create(&m);
        m->metadata->SetIdentifier(L"collection");
    }
    ~Collection()
    {
        m->Cleanup();
        CGalleryManifest::Destroy(&m);
    }
};

// Every element's identifier / identifierref, in document order.
void Collect(const TiXmlElement* e, std::vector<std::string>& out)
{
    // Walks siblings and recurses into each element's children before moving on, so entries come
    // out in document order; an item with identifier id5 and identifierref id6 gives item:id5>id6,
    // and a default attribute adds its own element:value entry.
    for (; e; e = e->NextSiblingElement())
    {
        if (const char* id = e->Attribute("identifier"))
            out.push_back(
                std::string(e->Value()) + ":" + id +
                (e->Attribute("identifierref") ? std::string(">") + e->Attribute("identifierref") : ""));
        if (const char* d = e->Attribute("default"))
            out.push_back(std::string(e->Value()) + ":" + d);
        Collect(e->FirstChildElement(), out);
    }
}

std::vector<std::string> Identifiers(const std::string& xml)
{
    TiXmlDocument doc;
    // A parse failure is recorded without ending the test.
    EXPECT_EQ(ParseXmlText(doc, xml.c_str()), S_OK);
    std::vector<std::string> out;
    Collect(doc.RootElement(), out);
    return out;
}

TEST(ManifestWriter, IdentifiersAreNumberedInDocumentOrder)
{
    Collection c;
    CGalleryOrganization* first = AddOrganization(c.m, L"org1");
    CGalleryActivity* a1 = AddActivity(first, nullptr, L"a1");
    AddFile(AddActivity(first, a1, L"child"), L"x.png");
    AddFile(AddActivity(first, nullptr, L"a2"), L"y.png");
    AddFile(AddActivity(AddOrganization(c.m, L"org2"), nullptr, L"b1"), L"z.png");

    // Numbers are handed out as the tree is walked, and each file's item reserves the next number
    // for its resource: x.png's item takes id5 and its resource id6, so activity a2 gets id7. The
    // organizations default repeats the first organization's id2, and resources follow all
    // organizations in the order they were numbered.
    EXPECT_EQ(Identifiers(galtest::WriteManifestText(c.m)),
              (std::vector<std::string>{"manifest:id1", "organizations:id2", "organization:id2", "item:id3",
                                        "item:id4", "item:id5>id6", "item:id7", "item:id8>id9",
                                        "organization:id10", "item:id11", "item:id12>id13", "resource:id6",
                                        "resource:id9", "resource:id13"}));
}

TEST(ManifestWriter, AnEmptyCollectionStillHasOrganizationsAndResources)
{
    Collection c;
    const std::string xml = galtest::WriteManifestText(c.m);
    // With no organization at all, the organizations element still names id2 as its default, and
    // no stringversions element is written.
    EXPECT_NE(xml.find("<organizations default=\"id2\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<resources/>"), std::string::npos);
    EXPECT_EQ(xml.find("stringversions"), std::string::npos);

    // The fr entry has an empty value, yet the expectation below requires non-empty text inside
    // its lom:string rather than an empty element.
    c.m->stringVersions->Append(L"en", L"3");
    c.m->stringVersions->Append(L"fr", L"");
    const std::string versions = galtest::WriteManifestText(c.m);
    EXPECT_NE(versions.find("<veltragallery:stringversions><lom:string language=\"en\">3</lom:string>"
                            "<lom:string language=\"fr\">\xEF\xBB\xBF</lom:string>"),
              std::string::npos)
        << versions;
}

TEST(ManifestWriter, LomRecordsKeepEveryFieldAndEscapeAllText)
{
    Collection c;
    CGalleryMetadata* md = c.m->metadata;
    // Markup characters in the version must come out as entities.
    md->SetVersion(L"<1.0 & beta>");
    // Only the leading part of the formatted creation date is matched below.
    md->SetCreationTime(1204243200);
    md->SetShowInLanguages(L"fr;de");
    md->SetHideInLanguages(L"en-GB");
    md->SetOriginalId(L"orig");
    md->SetSortOverride(L"aaa");
    md->GetTitles()->Append(L"en", L"Cats & Dogs");
    md->GetMaximumVersions()->Add(L"linux", L"12");
    md->GetMinimumVersions()->Add(L"unix", L"9.5");
    const std::string xml = galtest::WriteManifestText(c.m);
    TiXmlDocument doc;
    ASSERT_EQ(ParseXmlText(doc, xml.c_str()), S_OK) << xml;
    // Each field is checked as a substring of the written text, and a miss names the part in the
    // failure message.
    for (const char* part :
         {"<lom:version><lom:string language=\"en\">&lt;1.0 &amp; beta&gt;</lom:string></lom:version>",
          "<veltragallery:creationdatetime>2008-0", "<veltragallery:showinlanguages>fr;de<",
          "<veltragallery:hideinlanguages>en-GB<", "<veltragallery:originalid>orig<",
          "<lom:catalog>URI</lom:catalog><lom:entry>collection</lom:entry>",
          "<lom:value>unix</lom:value></lom:name><lom:minimumVersion>9.5<",
          "<lom:value>linux</lom:value></lom:name><lom:maximumVersion>12<", "Cats &amp; Dogs"})
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    // The trailing > makes this match only an element named exactly creationdate, not
    // creationdatetime, so only the date-time form may appear.
    EXPECT_EQ(xml.find("creationdate>"), std::string::npos);
    EXPECT_EQ(xml.find("lom:category"), std::string::npos);
}

TEST(ManifestWriter, WrittenFileAgreesWithXmllintAndElementTree)
{
    // command -v fails for a missing program, making system return nonzero and the test skip.
    if (std::system("command -v xmllint >/dev/null 2>&1 && command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint or python3 missing";
    Collection c;
    CGalleryOrganization* org = AddOrganization(c.m, L"org");
    org->SetReadOnly(true);
    // A folder and a space in the href check that it is written unchanged, since the script below
    // compares it with this literal.
    AddFile(AddActivity(org, nullptr, L"a"), L"dir/a b.png");
    vxtest::TempDir dir("galmanifest");
    const std::string path = dir.file("imsmanifest.xml");
    std::ofstream(path) << galtest::WriteManifestText(c.m);
    // xmllint --noout prints nothing and exits 0 only for a well-formed file; the path is
    // single-quoted for the shell.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    // ElementTree resolves the namespaces the manifest declares.
    const std::string script = dir.file("check.py");
    // The script builds Clark-notation prefixes from the two namespace constants, then asserts the
    // read-only flag as a gallery-namespace attribute, the href on both resource and file, and
    // that the first item nested in an organization item points at the resource.
    std::ofstream(script) << "import sys, xml.etree.ElementTree as ET\n"
                             "r = ET.parse(sys.argv[1]).getroot()\n"
                             "cp = '{"
                          << kImsCpXmlNamespace
                          << "}'\n"
                             "g = '{"
                          << kGalleryXmlNamespace
                          << "}'\n"
                             "o = r.find(cp + 'organizations/' + cp + 'organization')\n"
                             "assert o.get(g + 'readonly') == 'true', o.attrib\n"
                             "res = r.find(cp + 'resources/' + cp + 'resource')\n"
                             "assert res.get('href') == 'dir/a b.png'\n"
                             "assert res.find(cp + 'file').get('href') == 'dir/a b.png'\n"
                             "item = o.find(cp + 'item/' + cp + 'item')\n"
                             "assert item.get('identifierref') == res.get('identifier')\n";
    // A failed assert makes python3 exit nonzero.
    EXPECT_EQ(std::system(("python3 '" + script + "' '" + path + "'").c_str()), 0);
}

} // namespace
