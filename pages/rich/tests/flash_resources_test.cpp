// The resource list of Flash objects: reading it from XML, writing it back,
// and cleaning the resource folder without reaching outside it.
#include "pages/rich/FlashResources.h"

#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Parses the text and loads from the first top-level element; the test below shows Load also reads
// its following siblings.
CFlashResource LoadList(const char* xml, const CVeltraDirectoryPath& base)
{
    TiXmlDocument document;
    EXPECT_EQ(S_OK, ParseXmlText(document, xml)) << xml;
    CFlashResource list;
    list.Load(document.FirstChildElement(), base);
    return list;
}

TEST(FlashResource, LoadKeepsEveryPathInsideTheBaseFolder)
{
    // Element names match in any case, and the "file" element is skipped. Ids are compared
    // case-sensitively, and a repeated id takes the later entry's values. A path that is absolute
    // or climbs out of the base is reduced to its file name directly in the base.
    const CFlashResource list =
        LoadList("<resource id='a' type='t1' xlink:href='resources/one.png'/>"
                 "<file id='f' xlink:href='resources/skipped.png'/>"
                 "<Resource id='A' type='t2' xlink:href='resources/two.png'/>"
                 "<RESOURCE id='a' type='t3' xlink:href='resources/three.png'/>"
                 "<resource id='abs' xlink:href='/etc/passwd'/>"
                 "<resource id='up' xlink:href='resources/../../secret.txt'/>"
                 "<resource id='\xc3\xbc' type='\xc3\xa9' xlink:href='resources/\xc3\xa4.png'/>",
                 CVeltraDirectoryPath(L"/m"));
    struct Expected
    {
        const wchar_t* id;
        const wchar_t* type;
        const wchar_t* path;
    } expected[] = {
        {L"a", L"t3", L"/m/resources/three.png"}, // the repeated id keeps its place
        {L"A", L"t2", L"/m/resources/two.png"},   {L"abs", L"", L"/m/passwd"},
        {L"up", L"", L"/m/secret.txt"},           {L"\u00fc", L"\u00e9", L"/m/resources/\u00e4.png"},
    };
    ASSERT_EQ(std::size(expected), list.GetCount());
    for (size_t i = 0; i < list.GetCount(); ++i)
    {
        EXPECT_STREQ(expected[i].id, list.GetId(i).GetString()) << i;
        EXPECT_STREQ(expected[i].type, list.GetType(i).GetString()) << i;
        EXPECT_STREQ(expected[i].path, list.GetPath(i).GetString().GetString()) << i;
    }
}

TEST(FlashResource, XmlNamesOnlyTheFileNameBelowTheFolderName)
{
    CFlashResource list;
    // Only each path's file name is written, under the given folder name. The type text is escaped
    // and an empty type is written as empty quotes.
    list.Add(L"p", CVeltraFilePath(L"/anywhere/else/pic.png"), L"image & co");
    list.Add(L"\u00fc", CVeltraFilePath(L"/x/\u00e4.txt"), L"");
    const CAtlString xml = BuildResourceListXml(list, L"resources");
    EXPECT_STREQ(L"<resource id=\"p\" type=\"image &amp; co\" xlink:href=\"resources/pic.png\"/>"
                 L"<resource id=\"\u00fc\" type=\"\" xlink:href=\"resources/\u00e4.txt\"/>",
                 xml.GetString());
    const CFlashResource back =
        LoadList(CAtlStringA(xml.GetString()).GetString(), CVeltraDirectoryPath(L"/m"));
    EXPECT_TRUE(back.NamesPath(L"/m/resources/pic.png"));
    EXPECT_TRUE(back.NamesPath(L"/m/resources/\u00e4.txt"));
    // An empty list produces no XML at all.
    EXPECT_TRUE(BuildResourceListXml(CFlashResource(), L"resources").IsEmpty());
}

class FlashResourceFolderTest : public ::testing::Test
{
protected:
    // The resources folder holds a listed file, an unlisted one, a dot file, a subfolder and a
    // link to a file outside the movie folder.
    void SetUp() override
    {
        dir.write("movie/m.swf", "FWS");
        dir.write("movie/resources/keep.png", "k");
        dir.write("movie/resources/stale.png", "s");
        dir.write("movie/resources/.hidden", "h");
        dir.write("movie/resources/sub/inner.png", "i");
        dir.write("outside/target.txt", "t");
        symlink(dir.file("outside/target.txt").c_str(), dir.file("movie/resources/link.txt").c_str());
        list.Add(L"k", Path("movie/resources/keep.png"), L"");
    }
    CVeltraFilePath Path(const std::string& rel)
    {
        return CVeltraFilePath(CAtlString(dir.file(rel).c_str()));
    }
    bool Exists(const std::string& rel)
    {
        struct stat info;
        return lstat(dir.file(rel).c_str(), &info) == 0;
    }
    vxtest::TempDir dir;
    CFlashResource list;
};

TEST_F(FlashResourceFolderTest, DeletesOnlyUnnamedRegularFilesDirectlyInside)
{
    // The return value is the number of files deleted: only stale.png, the one unlisted regular
    // file directly in the folder.
    EXPECT_EQ(1, CleanFlashResourceFolder(Path("movie/m.swf"), L"resources", list));
    EXPECT_FALSE(Exists("movie/resources/stale.png"));
    for (const char* kept :
         {"movie/resources/keep.png", "movie/resources/.hidden", "movie/resources/sub/inner.png",
          "movie/resources/link.txt", "outside/target.txt"})
        EXPECT_TRUE(Exists(kept)) << kept;
}

TEST_F(FlashResourceFolderTest, NothingThroughALinkedFolderOrARelativeOrEmptyMoviePath)
{
    dir.write("real/victim.txt", "v");
    dir.write("linked/m.swf", "FWS");
    symlink(dir.file("real").c_str(), dir.file("linked/resources").c_str());
    // From inside movie/, the relative path "m.swf" would reach movie/resources, so the stale file
    // surviving shows relative paths are refused.
    ASSERT_EQ(0, chdir(dir.file("movie").c_str()));
    struct Case
    {
        CVeltraFilePath movie;
        const wchar_t* folder;
    } cases[] = {
        {Path("linked/m.swf"), L"resources"},
        {CVeltraFilePath(L"m.swf"), L"resources"},
        {CVeltraFilePath(), L"resources"},
        {Path("movie/m.swf"), L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(0, CleanFlashResourceFolder(c.movie, c.folder, list)) << c.movie.GetStringA().GetString();
    EXPECT_TRUE(Exists("real/victim.txt"));
    EXPECT_TRUE(Exists("movie/resources/stale.png"));
    ASSERT_EQ(0, chdir("/"));
}

} // namespace

namespace
{

// Writes the children inside a "flash" element and reads the persistence
// element back.
struct RoundTrip
{
    CAtlString xml;
    // Preset so a read that finds no text leaves the value visible as "untouched".
    CAtlString persistence = L"untouched";
    CFlashResource resources;
};

RoundTrip WriteAndRead(const CAtlString& persistence, const CFlashResource& resources)
{
    RoundTrip result;
    IVeltraXMLWriter* writer = nullptr;
    EXPECT_EQ(S_OK, CreateXmlStringWriter(&writer));
    writer->StartElement("flash");
    // An empty About name writes no About element, while the Help name is written as a Help
    // element.
    WriteFlashChildren(writer, persistence, resources, L"resources", CAtlStringA("help.html"),
                       CAtlStringA(""));
    writer->EndElement("flash");
    const CAtlStringA xml = writer->GetXml();
    writer->Release();
    result.xml = UTF8ToCAtlString(xml);
    TiXmlDocument document;
    EXPECT_EQ(S_OK, ParseXmlText(document, xml.GetString())) << xml.GetString();
    LoadFlashPersistenceElement(GetXmlFirstChildElement(document.FirstChildElement(), "persistence"),
                                CVeltraDirectoryPath(L"/m"), &result.persistence, &result.resources);
    return result;
}

TEST(FlashPersistence, TextAndResourcesRoundTrip)
{
    CFlashResource one;
    one.Add(L"a", CVeltraFilePath(L"/m/resources/a.png"), L"image");
    struct Case
    {
        const wchar_t* text;
        bool withResource;
        const wchar_t* readBack;
    } cases[] = {
        {L"abc", false, L"abc"},
        {L"", true, L"untouched"}, // no text: the previous value stays
        {L"Gr\u00fc\u00dfe \u2713", true, L"Gr\u00fc\u00dfe \u2713"},
        {L"a]]>b", false, L"a]]>b"},
        {L"  two  spaces <x> & ", true, L"  two  spaces <x> & "},
    };
    for (const Case& c : cases)
    {
        // The library's whitespace setting is global; reading may change it, but must put it back.
        const bool condensed = TiXmlBase::IsWhiteSpaceCondensed();
        const RoundTrip r = WriteAndRead(c.text, c.withResource ? one : CFlashResource());
        EXPECT_STREQ(c.readBack, r.persistence.GetString()) << r.xml.GetString();
        EXPECT_EQ(c.withResource ? 1u : 0u, r.resources.GetCount());
        EXPECT_EQ(condensed, TiXmlBase::IsWhiteSpaceCondensed()) << "the library's switch is restored";
        EXPECT_NE(-1, r.xml.Find(L"<Help xlink:href=\"help.html\"/>"));
        EXPECT_EQ(-1, r.xml.Find(L"About"));
    }
    const RoundTrip none = WriteAndRead(L"", CFlashResource());
    // With neither text nor resources, no persistence element is written.
    EXPECT_EQ(-1, none.xml.Find(L"persistence"));
}

TEST(FlashPersistence, PlainTextWithMarkupCharactersSurvives)
{
    TiXmlDocument document;
    ASSERT_EQ(S_OK,
              ParseXmlText(document, "<persistence>a &lt; b &amp;c<resource id='r' xlink:href='resources/r'/>"
                                     "</persistence>"));
    CAtlString text;
    CFlashResource list;
    // Text inside the persistence element is entity-decoded, and resources nested inside it are
    // resolved against the base.
    LoadFlashPersistenceElement(document.FirstChildElement(), CVeltraDirectoryPath(L"/m"), &text, &list);
    EXPECT_STREQ(L"a < b &c", text.GetString());
    ASSERT_EQ(1u, list.GetCount());
    EXPECT_STREQ(L"/m/resources/r", list.GetPath(0).GetString().GetString());
}

TEST(FlashPersistence, UnparsableResourceTextLeavesTheList)
{
    CFlashResource list;
    list.Add(L"a", CVeltraFilePath(L"/m/resources/a.png"), L"");
    // Text that does not parse returns false and leaves the list as it was.
    EXPECT_FALSE(LoadFlashResourcesXml(L"<resource id='b'", CVeltraDirectoryPath(L"/m"), &list));
    EXPECT_EQ(1u, list.GetCount());
    EXPECT_TRUE(LoadFlashResourcesXml(L"<resource id='\u00fc' xlink:href='resources/\u00e4.png'/>",
                                      CVeltraDirectoryPath(L"/m"), &list));
    // A successful read replaces the list rather than adding to it: one entry, the new one.
    ASSERT_EQ(1u, list.GetCount());
    EXPECT_STREQ(L"\u00fc", list.GetId(0).GetString());
    EXPECT_STREQ(L"/m/resources/\u00e4.png", list.GetPath(0).GetString().GetString());
}

} // namespace
