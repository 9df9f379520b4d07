// The setup configuration: round trip, the reader's edge cases of both
// files, the folders derived from the names, hostile configurations, the
// stored copy, collections and loading by gallery id.
#include "installer/core/Configuration.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/files/Registry.h"
#include "platform/files/SystemPlaces.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "testing/PlainGroundPicture.h"
#include "testing/Sandbox.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane;

namespace
{

std::string U8(const CAtlString& text)
{
    return CAtlStringToUTF8(text).GetString();
}

CAtlString W(const std::string& text)
{
    return UTF8ToCAtlString(text.c_str());
}

CVeltraDirectoryPath Dir(const std::string& path)
{
    return CVeltraDirectoryPath(W(path));
}

// lstat does not follow links, so a symbolic link counts as existing even when its target is gone,
// and a copied link can be detected.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

const char kMetadata[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                         "<lom:lom><lom:general><lom:identifier><lom:category>URI</lom:category>"
                         "<lom:entry>http://gid</lom:entry></lom:identifier>"
                         "<lom:title><lom:string language=\"en\">Gallery</lom:string></lom:title>"
                         "</lom:general></lom:lom>\n";

std::string ConfigurationXml(const std::string& application, const std::string& organization = "",
                             const std::string& gallery = "<Gallery GUID=\"gid\" Name=\"Gallery\"/>",
                             const std::string& root = "CCSettings Version=\"1.0.0.0\"")
{
    const std::string rootName = root.substr(0, root.find(' '));
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<" + root + "><Application>" +
           application + "</Application><Organization>" + organization + "</Organization>" + gallery + "</" +
           rootName + ">\n";
}

class ConfigurationTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        // Runs before every test in this fixture, so the registry functions use the same default
        // store names throughout.
        RegistrySetDefaultStore(CAtlString(L"Veltra Technologies"), CAtlString(L"Veltra Pagora"));
    }

    // A configuration folder holding the two files.
    std::string Folder(const std::string& configuration, const std::string& metadata = kMetadata)
    {
        const std::string folder = work.path() + "/config" + std::to_string(++count);
        work.write("config" + std::to_string(count) + "/configuration.xml", configuration);
        work.write("config" + std::to_string(count) + "/metadata.xml", metadata);
        return folder;
    }

    vxtest::TempDir work{"configuration"};
    int count = 0;
};

// A fresh configuration is invalid and lists no files. An unknown file name yields an empty path.
// Its default gallery folder is the galleries root itself, under the sandbox prefix.
TEST_F(ConfigurationTest, NewConfigurationIsEmpty)
{
    CConfiguration configuration;
    EXPECT_FALSE(configuration.IsValid);
    EXPECT_FALSE(configuration.Version.IsValid());
    EXPECT_TRUE(configuration.Files->FilePaths.empty());
    EXPECT_TRUE(configuration.GetFilePath(L"logo.png").IsEmpty());
    EXPECT_EQ(U8(configuration.GetDefaultGalleryFolder().GetString()), U8(GalleriesRootFolder().GetString()));
    EXPECT_EQ(U8(GalleriesRootFolder().GetString()), sandbox.prefix() + "/share/Veltra Pagora Galleries");
}

TEST_F(ConfigurationTest, RoundTripKeepsEveryFieldAndNonAsciiTitle)
{
    const std::string logo = work.write("elsewhere/logo.png", "PNG");
    const std::string about = work.write("elsewhere/about.txt", "About");
    CConfiguration written;
    written.SetTitle(W("Géographie – 地理 & <Karten>"));
    written.SetOrganizationName(W("Schule Süd"));
    written.SetGalleryName(W("Erdkunde"));
    written.SetIdentifier(L"http://{0D1E}");
    written.SetDefaultSource(L"http://example.invalid/src");
    written.SetPathOverride(L"Shared/Maps");
    written.SetCategories({{L"b", L"g-b"}, {L"B", L"g-B"}, {L"a", L"g-a"}});
    written.SetLogo(CVeltraFilePath(W(logo)), true, -12, 34);
    written.SetAbout(CVeltraFilePath(W(about)));
    const std::string target = work.path() + "/saved";
    ASSERT_TRUE(vxtest::makeDirs(target));
    ASSERT_TRUE(written.Save(Dir(target)));

    const std::string text = vxtest::readFile(target + "/configuration.xml").value_or("");
    EXPECT_NE(text.find("<Logo Value=\"logo.png\" />"), std::string::npos) << text;
    EXPECT_LT(text.find("ShortID=\"B\""), text.find("ShortID=\"a\"")); // upper case first
    EXPECT_EQ(vxtest::readFile(target + "/logo.png").value_or(""), "PNG");

    CConfiguration read;
    ASSERT_TRUE(read.Load(Dir(target)));
    EXPECT_EQ(U8(read.Application->Title), "Géographie – 地理 & <Karten>");
    EXPECT_EQ(U8(read.Organization->Name), "Schule Süd");
    EXPECT_EQ(U8(read.Gallery->Name), "Erdkunde");
    EXPECT_EQ(U8(read.Gallery->GUID), "{0D1E}");
    EXPECT_EQ(U8(read.MetaData->Identifier), "{0D1E}");
    EXPECT_EQ(U8(read.MetaData->GetTitle(L"de")), "Erdkunde");
    EXPECT_EQ(U8(read.Gallery->DefaultSource), "http://example.invalid/src");
    EXPECT_EQ(U8(read.Application->PathOverride), "Shared/Maps");
    EXPECT_EQ(read.Application->TextOffset_X, -12);
    EXPECT_EQ(read.Application->TextOffset_Y, 34);
    EXPECT_TRUE(read.Application->ShowText);
    EXPECT_EQ(U8(read.Organization->Logo), "logo.png");
    EXPECT_EQ(U8(read.GetFilePath(read.Application->About).GetString()), target + "/about.txt");
    ASSERT_EQ(read.Gallery->Categories.size(), 3u);
    EXPECT_EQ(U8(read.Gallery->Categories[L"B"].GUID), "g-B");
    EXPECT_EQ(U8(read.GetDefaultGalleryFolder().GetString()),
              sandbox.prefix() + "/share/Veltra Pagora Galleries/Shared/Maps");
}

// Each row writes a folder and loads it. The root name is not checked, a missing version is
// accepted and any other version is refused. Without Application the load fails but keeps what was
// read before, such as the GUID. The file list starts with configuration.xml and ends with
// metadata.xml, with named files in their listed order between them.
TEST_F(ConfigurationTest, ConfigurationFileEdgeCases)
{
    struct Row
    {
        const char* name;
        std::string xml;
        bool loads;
        std::function<void(CConfiguration&, const std::string& folder)> check;
    };
    const Row rows[] = {
        {"other root name",
         ConfigurationXml("", "", "<Gallery GUID=\"g\" Name=\"N\"/>", "Settings Version=\"1.0.0.0\""), true,
         nullptr},
        {"no version", ConfigurationXml("", "", "<Gallery GUID=\"g\" Name=\"N\"/>", "CCSettings"), true,
         nullptr},
        {"version 1.0.0.1",
         ConfigurationXml("", "", "<Gallery GUID=\"g\" Name=\"N\"/>", "CCSettings Version=\"1.0.0.1\""),
         false, nullptr},
        {"version 2.0.0.0",
         ConfigurationXml("", "", "<Gallery GUID=\"g\" Name=\"N\"/>", "CCSettings Version=\"2.0.0.0\""),
         false, nullptr},
        {"no Application", "<CCSettings><Organization/><Gallery GUID=\"kept\" Name=\"N\"/></CCSettings>",
         false, [](CConfiguration& c, const std::string&) { EXPECT_EQ(U8(c.Gallery->GUID), "kept"); }},
        {"not XML", "<CCSettings><Application>", false, nullptr},
        {"splash flags",
         ConfigurationXml("<SplashScreen Text=\"s.txt\" TextOffset_Y=\"7px\" ShowText=\"True\"/>"), true,
         [](CConfiguration& c, const std::string&)
         {
             EXPECT_FALSE(c.Application->ShowText);
             EXPECT_EQ(c.Application->TextOffset_X, 0);
             EXPECT_EQ(c.Application->TextOffset_Y, 7);
         }},
        {"style sheet without value", ConfigurationXml("<StyleSheet/>"), true,
         [](CConfiguration& c, const std::string&)
         {
             EXPECT_TRUE(c.Application->StyleSheet.IsEmpty());
             EXPECT_EQ(c.Files->FilePaths.size(), 2u);
         }},
        {"file order and sub-folder names",
         ConfigurationXml("<About Value=\"sub/about.txt\"/><SplashScreen Text=\"splash.txt\"/>"
                          "<StyleSheet Value=\"style.qss\"/><AdditionalFiles><File Path=\"extra.txt\"/>"
                          "<Directory Path=\"Languages\"/><File Path=\"\"/></AdditionalFiles>",
                          "<Logo Value=\"logo.png\"/><License Value=\"license.txt\"/>"),
         true,
         [](CConfiguration& c, const std::string& folder)
         {
             EXPECT_EQ(U8(c.Application->About), "sub/about.txt");
             std::vector<std::string> files;
             for (const CVeltraFilePath& file : c.Files->FilePaths)
                 files.push_back(U8(file.GetString()).substr(folder.size() + 1));
             EXPECT_EQ(files, (std::vector<std::string>{"configuration.xml", "sub/about.txt", "splash.txt",
                                                        "style.qss", "extra.txt", "logo.png", "license.txt",
                                                        "metadata.xml"}));
             ASSERT_EQ(c.Files->FolderPaths.size(), 1u);
             EXPECT_EQ(U8(c.Files->FolderPaths[0].GetString()), folder + "/Languages");
         }},
        {"categories",
         ConfigurationXml(
             "", "",
             "<Gallery GUID=\"g\" Name=\"N\"><Category ShortID=\"x\" GUID=\"1\"/>"
             "<Category ShortID=\"x\" GUID=\"2\"/><Category ShortID=\"y\" GUID=\"\"/></Gallery>"),
         true,
         [](CConfiguration& c, const std::string&)
         {
             // Of the two "x" categories the later one, GUID 2, is kept; "y" with an empty GUID is
             // dropped.
             ASSERT_EQ(c.Gallery->Categories.size(), 1u);
             EXPECT_EQ(U8(c.Gallery->Categories[L"x"].GUID), "2");
         }},
        {"stored folder from names",
         ConfigurationXml("", "<Name Value=\"A/B\"/>", "<Gallery GUID=\"g\" Name=\"My:Gallery\"/>"), true,
         [](CConfiguration& c, const std::string&)
         {
             // The stored folder drops "/" and ":" from the names, while the gallery folder keeps
             // "A/B" as two levels and keeps "My:Gallery" as written.
             EXPECT_EQ(U8(c.StoredFolder.GetString()),
                       U8(ConfigurationsFolder().GetString()) + "/AB/MyGallery");
             EXPECT_EQ(U8(c.GetDefaultGalleryFolder().GetString()),
                       U8(GalleriesRootFolder().GetString()) + "/A/B/My:Gallery");
         }},
        {"stored folder without organisation",
         ConfigurationXml("", "", "<Gallery GUID=\"g\" Name=\"My:Gallery\"/>"), true,
         [](CConfiguration& c, const std::string&) {
             EXPECT_EQ(U8(c.StoredFolder.GetString()), U8(ConfigurationsFolder().GetString()) + "/MyGallery");
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string folder = Folder(row.xml);
        CConfiguration configuration;
        int notified = 0;
        // Fires once on each successful load and never on a failed one, as the next checks
        // require.
        configuration.LoadedCallback = [&](const CConfiguration*) { ++notified; };
        EXPECT_EQ(configuration.Load(Dir(folder)), row.loads);
        EXPECT_EQ(configuration.IsValid, row.loads);
        EXPECT_EQ(notified, row.loads ? 1 : 0);
        if (row.check)
            row.check(configuration, folder);
    }
    // A folder that does not exist fails to load and lists no files.
    CConfiguration missing;
    EXPECT_FALSE(missing.Load(Dir(work.path() + "/none")));
    EXPECT_TRUE(missing.Files->FilePaths.empty());
}

// Read needs a lom:entry but ignores the root's name and prefix. When the entry is missing, Read
// fails and leaves the identifier as it was. Titles are merged into what is there: a string
// without a language is skipped, a repeated language keeps its last value, and an empty string is
// kept.
TEST_F(ConfigurationTest, MetadataFileEdgeCases)
{
    const std::string head = "<?xml version=\"1.0\"?>\n";
    struct Row
    {
        const char* name;
        std::string xml;
        bool reads;
        std::string identifier;
        std::map<std::string, std::string> titles;
    };
    const Row rows[] = {
        {"no prefix",
         head + "<x><lom:general><lom:identifier><lom:entry>abc</lom:entry></lom:identifier>"
                "</lom:general></x>",
         true,
         "abc",
         {{"en", "old"}}},
        {"no entry",
         head + "<lom:lom><lom:general><lom:identifier/></lom:general></lom:lom>",
         false,
         "keep",
         {{"en", "old"}}},
        {"strings",
         head + "<lom:lom><lom:general><lom:identifier><lom:entry>http://i</lom:entry></lom:identifier>"
                "<lom:title><lom:string>none</lom:string><lom:string language=\"de\">A</lom:string>"
                "<lom:string language=\"de\">B</lom:string><lom:string language=\"fr\"/></lom:title>"
                "</lom:general></lom:lom>",
         true,
         "i",
         {{"de", "B"}, {"en", "old"}, {"fr", ""}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = work.write(std::string("meta-") + row.name + ".xml", row.xml);
        MetaDataXml metadata;
        metadata.Identifier = L"keep";
        metadata.Titles[L"en"] = L"old";
        EXPECT_EQ(metadata.Read(CVeltraFilePath(W(path))), row.reads);
        EXPECT_EQ(U8(metadata.Identifier), row.identifier);
        std::map<std::string, std::string> titles;
        for (const auto& [language, title] : metadata.Titles)
            titles[U8(language)] = U8(title);
        EXPECT_EQ(titles, row.titles);
    }

    MetaDataXml written;
    written.Identifier = L"abc";
    written.Titles[L"en"] = L"Science";
    written.Titles[L"de"] = L"Wissenschaft";
    const CVeltraFilePath path(W(work.path() + "/written.xml"));
    ASSERT_TRUE(written.Write(path));
    const std::string text = vxtest::readFile(work.path() + "/written.xml").value_or("");
    EXPECT_NE(text.find("<lom:entry>http://abc</lom:entry>"), std::string::npos) << text;
    // Titles come out in map order, so "de" is written before "en".
    EXPECT_LT(text.find("language=\"de\""), text.find("language=\"en\""));
    MetaDataXml back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(U8(back.Identifier), "abc");
    EXPECT_EQ(U8(back.GetTitle(L"de")), "Wissenschaft");
    MetaDataXml empty;
    ASSERT_TRUE(empty.Write(path));
    EXPECT_NE(
        vxtest::readFile(work.path() + "/written.xml").value_or("").find("<lom:entry>http://</lom:entry>"),
        std::string::npos);
    EXPECT_TRUE(empty.GetTitle(L"xx").IsEmpty());
    EXPECT_EQ(empty.Titles.size(), 1u);
}

// Every row must fail to load, and whatever file paths the refused configuration holds stay inside
// its folder. The rows cover "..", absolute and "." parts, backslashes, links to a file, to a
// folder and to a parent folder, gallery or organisation names that leave their place, and path
// overrides that go up or are absolute.
TEST_F(ConfigurationTest, HostileConfigurationsFailAndTouchNothingOutside)
{
    const std::string outside = work.write("outside/secret.txt", "secret");
    const std::string outsideDir = work.path() + "/outside";
    struct Row
    {
        const char* name;
        std::string xml;
        std::function<void(const std::string& folder)> prepare;
    };
    // Returns a step that makes folder/name a symbolic link to target before the load.
    auto link = [&](const std::string& target, const std::string& name)
    {
        return [target, name](const std::string& folder)
        { ASSERT_EQ(symlink(target.c_str(), (folder + "/" + name).c_str()), 0); };
    };
    const Row rows[] = {
        {"dot-dot about", ConfigurationXml("<About Value=\"../outside/secret.txt\"/>"), nullptr},
        {"absolute logo", ConfigurationXml("", "<Logo Value=\"" + outside + "\"/>"), nullptr},
        {"inner dot-dot", ConfigurationXml("<AdditionalFiles><File Path=\"a/../../x\"/></AdditionalFiles>"),
         nullptr},
        {"dot part", ConfigurationXml("<StyleSheet Value=\"./style.qss\"/>"), nullptr},
        {"backslash dot-dot",
         ConfigurationXml("<AdditionalFiles><Directory Path=\"..\\outside\"/></AdditionalFiles>"), nullptr},
        {"folder dot-dot", ConfigurationXml("<AdditionalFiles><Directory Path=\"..\"/></AdditionalFiles>"),
         nullptr},
        {"linked file", ConfigurationXml("", "<License Value=\"license.txt\"/>"),
         link(outside, "license.txt")},
        {"linked folder",
         ConfigurationXml("<AdditionalFiles><Directory Path=\"Languages\"/></AdditionalFiles>"),
         link(outsideDir, "Languages")},
        {"file below a linked folder",
         ConfigurationXml("<AdditionalFiles><File Path=\"sub/secret.txt\"/></AdditionalFiles>"),
         link(outsideDir, "sub")},
        {"gallery name dot-dot", ConfigurationXml("", "", "<Gallery GUID=\"g\" Name=\"..\"/>"), nullptr},
        {"gallery name empty", ConfigurationXml("", "", "<Gallery GUID=\"g\"/>"), nullptr},
        {"gallery name of illegal characters",
         ConfigurationXml("", "", "<Gallery GUID=\"g\" Name=\"&lt;:/|*?\"/>"), nullptr},
        {"organisation dot-dot", ConfigurationXml("", "<Name Value=\"/..\"/>"), nullptr},
        {"path override up", ConfigurationXml("<PathOverride Value=\"../..\"/>"), nullptr},
        {"path override absolute", ConfigurationXml("<PathOverride Value=\"/etc\"/>"), nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string folder = Folder(row.xml);
        if (row.prepare)
            row.prepare(folder);
        CConfiguration configuration;
        EXPECT_FALSE(configuration.Load(Dir(folder)));
        for (const CVeltraFilePath& file : configuration.Files->FilePaths)
            EXPECT_EQ(U8(file.GetString()).rfind(folder + "/", 0), 0u) << U8(file.GetString());
        // Whatever the caller does with the refused configuration stays inside.
        configuration.StoreFiles();
        // Set by hand, because DeleteStoredFiles refuses a configuration that is not the stored
        // copy (see the next test).
        configuration.IsStoredCopy = true;
        configuration.DeleteStoredFiles();
        EXPECT_EQ(vxtest::readFile(outside).value_or(""), "secret");
        const std::string stored = U8(configuration.StoredFolder.GetString());
        // A refused load may leave no stored folder; when one is set, it must lie under
        // ConfigurationsFolder.
        if (!stored.empty())
        {
            EXPECT_EQ(stored.rfind(U8(ConfigurationsFolder().GetString()) + "/", 0), 0u) << stored;
        }
    }
}

// Storing copies regular files but not the link, and reports false. Loading the stored folder then
// gives the stored copy, and only that copy may delete. Deletion removes the stored files and the
// Languages folder, but not a listed path outside them or anything reached through the planted
// link.
TEST_F(ConfigurationTest, StoredCopyIsCopiedWithoutLinksAndDeletedOnlyInside)
{
    const std::string outside = work.write("outside/secret.txt", "secret");
    const std::string folder = Folder(ConfigurationXml(
        "<About Value=\"about.txt\"/><AdditionalFiles><Directory Path=\"Languages\"/></AdditionalFiles>"));
    // config1 is the folder Folder just made, the first one in this test.
    work.write("config1/about.txt", "about");
    work.write("config1/Languages/de/Quorvane.qm", "qm");
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/Languages/de/link").c_str()), 0);

    CConfiguration configuration;
    ASSERT_TRUE(configuration.Load(Dir(folder)));
    const std::string stored = U8(configuration.StoredFolder.GetString());
    EXPECT_FALSE(configuration.DeleteStoredFiles()); // not the stored copy
    EXPECT_FALSE(configuration.StoreFiles());        // the link is not copied
    EXPECT_FALSE(configuration.IsStoredCopy);
    EXPECT_EQ(vxtest::readFile(stored + "/about.txt").value_or(""), "about");
    EXPECT_EQ(vxtest::readFile(stored + "/Languages/de/Quorvane.qm").value_or(""), "qm");
    EXPECT_FALSE(Exists(stored + "/Languages/de/link"));

    // The stored copy read back, with a planted link and a path outside.
    ASSERT_EQ(symlink(work.path().c_str(), (stored + "/Languages/up").c_str()), 0);
    CConfiguration copy;
    ASSERT_TRUE(copy.Load(Dir(stored)));
    EXPECT_TRUE(copy.StoreFiles());
    EXPECT_TRUE(copy.IsStoredCopy);
    copy.Files->FilePaths.emplace_back(W(outside));
    copy.Files->FolderPaths.emplace_back(W(stored + "/Languages/up/outside"));
    EXPECT_TRUE(copy.DeleteStoredFiles());
    EXPECT_FALSE(Exists(stored + "/about.txt"));
    EXPECT_FALSE(Exists(stored + "/Languages"));
    EXPECT_EQ(vxtest::readFile(outside).value_or(""), "secret");
}

// SaveAsCollection names the archive after the gallery name with ":" removed and packs the two XML
// files and the logo. Opening extracts into a new folder under the user's temporary folder with
// mode 0700; the next open deletes that folder and uses a new one. A capitalised extension or a
// missing file is refused and resets the configuration.
TEST_F(ConfigurationTest, CollectionsSaveOpenAndReopen)
{
    const std::string logo = work.write("elsewhere/logo.png", "PNG");
    CConfiguration source;
    source.SetGalleryName(L"A:B");
    source.SetIdentifier(L"http://gid");
    source.SetLogo(CVeltraFilePath(W(logo)), false, 0, 0);
    const std::string target = work.path() + "/target";
    ASSERT_TRUE(vxtest::makeDirs(target));
    ASSERT_TRUE(source.SaveAsCollection(Dir(target)));
    const std::string file = target + "/AB.gallerycollection";
    for (const char* entry : {"configuration.xml", "metadata.xml", "logo.png"})
    {
        BYTE* data = nullptr;
        DWORD size = 0;
        EXPECT_TRUE(ExtractZipEntryToMemory(CVeltraFilePath(W(file)), W(entry), &data, &size)) << entry;
        free(data);
    }

    CConfiguration opened;
    ASSERT_TRUE(OpenConfigurationCollection(opened, CVeltraFilePath(W(file))));
    const std::string first = U8(opened.SourceFolder.GetString());
    EXPECT_EQ(U8(opened.CollectionFolder), target);
    EXPECT_EQ(first.rfind(SystemUserTempFolder() + "/", 0), 0u) << first;
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    // Only the owner may read, write or enter the extraction folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(U8(opened.GetFilePath(opened.Organization->Logo).GetString()), first + "/logo.png");

    ASSERT_TRUE(OpenConfigurationCollection(opened, CVeltraFilePath(W(file))));
    EXPECT_FALSE(Exists(first));
    const std::string second = U8(opened.SourceFolder.GetString());
    EXPECT_NE(first, second);

    // Capitals in the extension, a missing file: refused, the configuration reset.
    const std::string capital = target + "/AB.GALLERYCOLLECTION";
    ASSERT_EQ(rename(file.c_str(), capital.c_str()), 0);
    EXPECT_FALSE(OpenConfigurationCollection(opened, CVeltraFilePath(W(capital))));
    EXPECT_TRUE(opened.Gallery->Name.IsEmpty());
    EXPECT_FALSE(Exists(second));
    EXPECT_FALSE(OpenConfigurationCollection(opened, CVeltraFilePath(W(target + "/none.gallerycollection"))));

    // The files inside a sub-folder do not load.
    const std::string nested = work.path() + "/nested";
    ASSERT_TRUE(vxtest::makeDirs(nested + "/inner"));
    work.write("nested/inner/configuration.xml", ConfigurationXml(""));
    work.write("nested/inner/metadata.xml", kMetadata);
    ASSERT_TRUE(ZipFolder(Dir(nested), CVeltraFilePath(W(target + "/nested.gallerycollection"))));
    EXPECT_FALSE(
        OpenConfigurationCollection(opened, CVeltraFilePath(W(target + "/nested.gallerycollection"))));
}

// The archive holds a "../" entry, an absolute entry and a configuration.xml entry written with
// explicit external attributes and a path as its content. Opening fails, nothing appears outside
// the extraction folder, configuration.xml is not extracted, and metadata.xml is.
TEST_F(ConfigurationTest, HostileArchiveEntriesStayInTheExtractionFolder)
{
    // Skipped when python3 or its zipfile module is not available.
    if (system("python3 -c 'import zipfile' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3 missing";
    const std::string file = work.path() + "/evil.gallerycollection";
    const std::string script = "import zipfile,sys\n"
                               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                               "z.writestr('../escaped.txt','x')\n"
                               "z.writestr('/tmp/absolute-quorvane.txt','x')\n"
                               "i=zipfile.ZipInfo('configuration.xml');i.external_attr=(0o120777<<16)\n"
                               "z.writestr(i,'/etc/passwd')\n"
                               "z.writestr('metadata.xml','''" +
                               std::string(kMetadata) + "''')\nz.close()\n";
    const std::string scriptPath = work.write("evil.py", script);
    ASSERT_EQ(system(("python3 '" + scriptPath + "' '" + file + "'").c_str()), 0);
    CConfiguration configuration;
    EXPECT_FALSE(OpenConfigurationCollection(configuration, CVeltraFilePath(W(file))));
    const std::string folder = U8(configuration.SourceFolder.GetString());
    EXPECT_FALSE(Exists(work.path() + "/escaped.txt"));
    EXPECT_FALSE(Exists(folder + "/configuration.xml"));
    EXPECT_TRUE(Exists(folder + "/metadata.xml"));
}

// A collection padded with an entry of 3 GiB of zeros (some MB that declare
// them), or with such an entry that declares a few bytes, is not loaded:
// the reason names the bound, and nothing of it stays in the temporary
// folder. The same files without padding load.
TEST_F(ConfigurationTest, PaddedCollectionStopsAtItsBound)
{
    const std::vector<std::pair<std::string, std::string>> files = {
        {"configuration.xml", ConfigurationXml("")}, {"metadata.xml", kMetadata}};
    // 3 << 30 bytes, that is 3 GiB.
    const long long threeGiB = 3LL << 30;
    const std::string declared = work.path() + "/declared.gallerycollection";
    ziptest::MakeZerosZip(declared, files, {{"padding.bin", threeGiB}});
    const std::string lying = work.path() + "/lying.gallerycollection";
    ziptest::MakeZerosZip(lying, files, {}, {{"padding.bin", threeGiB, 100}});
    const std::string plain = work.path() + "/plain.gallerycollection";
    ziptest::MakeZerosZip(plain, files, {});
    // The bound read from the archive is smaller than the declared padding, so the first case must
    // stop at it.
    EXPECT_LT(CollectionUnpackBound(CVeltraFilePath(W(declared))), threeGiB);

    struct Case
    {
        const char* what;
        std::string file;
        bool loads;
        const char* reasonHas;
    } const cases[] = {
        {"3 GiB of zeros declared", declared, false, "bytes, more than the"},
        {"an entry running past what it declares", lying, false, "more data than the 100 bytes it declares"},
        {"no padding", plain, true, ""},
    };
    const std::string temp = SystemUserTempFolder();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        {
            CConfiguration configuration;
            EXPECT_EQ(OpenConfigurationCollection(configuration, CVeltraFilePath(W(c.file))), c.loads);
            const std::string problem = U8(configuration.Problem);
            if (!c.loads)
            {
                EXPECT_NE(problem.find("unpacks to more than a configuration collection may"),
                          std::string::npos)
                    << problem;
                EXPECT_NE(problem.find(c.reasonHas), std::string::npos) << problem;
                // A refused collection leaves nothing behind, even while its configuration still
                // exists.
                EXPECT_EQ(vxtest::treePaths(temp), std::vector<std::string>());
            }
        }
        // What a loaded collection left goes with its configuration.
        EXPECT_EQ(vxtest::treePaths(temp), std::vector<std::string>());
    }
}

// Collections as real galleries ship them open and store: a splash picture
// of 1280 x 800 on a plain ground (3 MB that pack to some KB), and one file
// of the largest size a configuration may name beside the configuration
// (64 MiB that pack to about 2 MiB).
TEST_F(ConfigurationTest, CollectionsOfRealContentOpen)
{
    const std::string splash = vxtest::PlainGroundBmp(1280, 800);
    // Some random bytes at the start of every 64 KiB, zeros after them.
    std::string film(static_cast<size_t>(kMaxConfigurationFileBytes), '\0');
    // Starting state of a 32-bit shift-xor sequence (shifts 13, 17 and 5). Its 2048 bytes per 64
    // KiB block keep the file from packing to almost nothing.
    uint32_t state = 2463534242u;
    for (size_t at = 0; at < film.size(); at += 65536)
        for (size_t i = at; i < at + 2048; ++i)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            film[i] = static_cast<char>(state);
        }
    struct Case
    {
        const char* what;
        std::string application;
        std::string name;
        const std::string& data;
    } const cases[] = {
        {"a splash picture on a plain ground", "<SplashScreen Text=\"splash.bmp\"/>", "splash.bmp", splash},
        {"the largest file a configuration may name",
         "<AdditionalFiles><File Path=\"film.mpg\"/></AdditionalFiles>", "film.mpg", film},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string folder = Folder(ConfigurationXml(c.application));
        // work.write takes a path relative to the work folder, so the folder's prefix is cut off.
        work.write(folder.substr(work.path().size() + 1) + "/" + c.name, c.data);
        const std::string file = work.path() + "/" + c.name + ".gallerycollection";
        ASSERT_TRUE(ZipFolder(Dir(folder), CVeltraFilePath(W(file))));

        CConfiguration configuration;
        ASSERT_TRUE(OpenConfigurationCollection(configuration, CVeltraFilePath(W(file))))
            << U8(configuration.Problem);
        ASSERT_TRUE(configuration.StoreFiles()) << U8(configuration.Problem);
        const std::string stored = U8(configuration.StoredFolder.GetString()) + "/" + c.name;
        // readFile gives an optional, which compares equal only when the file was read and its
        // bytes match.
        EXPECT_TRUE(vxtest::readFile(stored) == c.data) << stored;
    }
}

// Without a gallery id, nothing is written. When a named file is missing, saving fails and the
// archive already at the target keeps its earlier content.
TEST_F(ConfigurationTest, SaveAsCollectionNeverDeletesWhatWasThere)
{
    const std::string target = work.path() + "/target";
    ASSERT_TRUE(vxtest::makeDirs(target));
    CConfiguration anonymous;
    anonymous.SetGalleryName(L"G");
    EXPECT_FALSE(anonymous.SaveAsCollection(Dir(target))); // no gallery id
    EXPECT_FALSE(Exists(target + "/G.gallerycollection"));

    const std::string existing = work.write("target/G.gallerycollection", "earlier file");
    CConfiguration broken;
    broken.SetGalleryName(L"G");
    broken.SetIdentifier(L"http://gid");
    broken.SetAbout(CVeltraFilePath(W(work.path() + "/missing.txt")));
    EXPECT_FALSE(broken.SaveAsCollection(Dir(target)));
    EXPECT_EQ(vxtest::readFile(existing).value_or(""), "earlier file");
}

// An unregistered id and an id shaped like a path are both refused. After store and Register,
// loading by "gid" yields the stored copy, with the registered gallery folder, the stored folder
// as source, and arguments that name that folder.
TEST_F(ConfigurationTest, LoadingByGalleryId)
{
    CConfiguration unregistered;
    EXPECT_FALSE(LoadConfigurationByGuid(unregistered, L"never"));
    EXPECT_FALSE(LoadConfigurationByGuid(unregistered, L"../x"));

    const std::string folder = Folder(ConfigurationXml("", "<Name Value=\"Org\"/>"));
    CConfiguration installed;
    ASSERT_TRUE(installed.Load(Dir(folder)));
    ASSERT_TRUE(installed.StoreFiles());
    installed.ApplicationPath = L"/opt/Quorvane";
    installed.GalleryFolder = Dir(work.path() + "/gallery");
    ASSERT_TRUE(installed.PrepareRegistryEntry());
    ASSERT_TRUE(installed.Register());

    CConfiguration byId;
    ASSERT_TRUE(LoadConfigurationByGuid(byId, L"gid"));
    EXPECT_TRUE(byId.IsStoredCopy);
    EXPECT_EQ(U8(byId.GalleryFolder.GetString()), work.path() + "/gallery");
    EXPECT_EQ(U8(byId.SourceFolder.GetString()), U8(installed.StoredFolder.GetString()));
    EXPECT_EQ(U8(byId.RegistryEntry.Args),
              "-configuration \"" + U8(installed.StoredFolder.GetString()) + "\"");

    // Without a manifest path: the default gallery folder of the loaded names.
    byId.RegistryEntry.ImsManifestXml.Empty();
    ASSERT_EQ(SaveGalleryRegistryEntry(byId.RegistryEntry), S_OK);
    CConfiguration noManifest;
    ASSERT_TRUE(LoadConfigurationByGuid(noManifest, L"gid"));
    EXPECT_EQ(U8(noManifest.GalleryFolder.GetString()),
              U8(GalleriesRootFolder().GetString()) + "/Org/Gallery");
    EXPECT_TRUE(noManifest.Unregister());
    CConfiguration gone;
    EXPECT_FALSE(LoadConfigurationByGuid(gone, L"gid"));
}

// Register fails before a gallery name is set. A failed ReadRegistryEntry clears GalleryFolder.
// Without a stored folder, the entry has empty arguments and a manifest under root/G; reading it
// back gives root/G as the gallery folder.
TEST_F(ConfigurationTest, RegistryEntryAndDefaultFolderOfTheModel)
{
    CConfiguration configuration;
    EXPECT_FALSE(configuration.Register()); // no name yet
    configuration.SetGalleryName(L"G");
    configuration.SetIdentifier(L"http://gid");
    configuration.GalleryFolder = Dir(work.path());
    EXPECT_FALSE(configuration.ReadRegistryEntry()); // never registered
    EXPECT_TRUE(configuration.GalleryFolder.IsEmpty());
    EXPECT_EQ(U8(configuration.RegistryEntry.Group), "DediVozadir");
    EXPECT_EQ(U8(configuration.RegistryEntry.Name), "gid");
    EXPECT_TRUE(configuration.Register()); // without a stored folder
    EXPECT_TRUE(configuration.RegistryEntry.Args.IsEmpty());
    EXPECT_EQ(U8(configuration.RegistryEntry.ImsManifestXml),
              U8(GalleriesRootFolder().GetString()) + "/G/imsmanifest.xml");
    EXPECT_TRUE(configuration.ReadRegistryEntry());
    EXPECT_EQ(U8(configuration.GalleryFolder.GetString()), U8(GalleriesRootFolder().GetString()) + "/G");
    EXPECT_TRUE(configuration.Unregister());
    EXPECT_FALSE(configuration.ReadRegistryEntry());

    // Names set by hand that would leave the galleries root give no folder.
    struct Row
    {
        const wchar_t* organization;
        const wchar_t* gallery;
        const wchar_t* pathOverride;
        std::string expected;
    };
    const std::string root = U8(GalleriesRootFolder().GetString());
    const Row rows[] = {
        {L"", L"", L"", root},
        {L"Org", L"G", L"", root + "/Org/G"},
        {L"", L"G", L"", root + "/G"},
        {L"Org", L"G", L"Fixed/Place", root + "/Fixed/Place"},
        {L"a/../..", L"G", L"", root + "/a..../G"},
        {L"Org", L"..", L"", ""},
        {L"Org", L"/", L"", ""},
        {L"Org", L"G", L"../..", root + "/...."},
    };
    for (const Row& row : rows)
    {
        CConfiguration c;
        c.SetOrganizationName(row.organization);
        c.SetGalleryName(row.gallery);
        c.SetPathOverride(row.pathOverride);
        EXPECT_EQ(U8(c.GetDefaultGalleryFolder().GetString()), row.expected) << U8(row.gallery);
    }
}

} // namespace
