// The gallery content product over a fixture tree: the gallery's entry in
// the lesson program's store, the installer's record and the current list
// served by a table downloader.
#include "update/core/GalleryVersion.h"

#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "testing/Sandbox.h"
#include "update/core/tests/TableDownloader.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

using namespace update;

namespace
{

const char* const kGuid = "gallery-1";
// The only address the table downloader answers; Product's default URL, with its trailing slashes
// dropped and the file name appended, gives exactly this.
const char* const kListUrl = "https://content.example/gallery/gallery_categories.xml";

class GalleryVersionTest : public vxtest::SandboxTest
{
protected:
    // Creates the content folder with its Uninstall subfolder, plus a program file that Register
    // names as AppPath unless it is given another path.
    void SetUp() override
    {
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(sandbox.tmp().c_str()));
        downloader = std::make_shared<updatetest::TableDownloader>();
        gallery = sandbox.root() + "/content";
        program = sandbox.root() + "/bin/gallery";
        vxtest::makeDirs(gallery + "/Uninstall");
        vxtest::makeDirs(sandbox.root() + "/bin");
        write(program, "#!/bin/sh\n");
    }
    void TearDown() override { CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath()); }

    static void write(const std::string& path, const std::string& text)
    {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // Writes the entry's two values under PreferencesPath\DediVozadir\<guid> at machine root; the
    // store argument lets a test write to a store the product must not read.
    void Register(const std::string& guid, const RegistryStore& store = GalleryVersion::GalleryStore(),
                  const std::string& appPath = "")
    {
        const CAtlString key =
            CGalleryExtensionInfo::PreferencesPath + L"\\DediVozadir\\" + CAtlString(guid.c_str());
        ASSERT_EQ(RegistryWriteString(store, RegistryRootMachine, key, L"ImsManifestXml",
                                      CAtlString((gallery + "/imsmanifest.xml").c_str()), L"Gallery"),
                  0);
        ASSERT_EQ(RegistryWriteString(store, RegistryRootMachine, key, L"AppPath",
                                      CAtlString((appPath.empty() ? program : appPath).c_str()), L"Gallery"),
                  0);
    }
    // Replaces the installer's record, the installed category list read by ReadInstalledVersions.
    void Record(const std::string& categories)
    {
        write(gallery + "/Uninstall/updateinfo.xml", "<Installed>" + categories + "</Installed>");
    }
    // Sets the answer the table downloader gives for kListUrl; the gallery's current list.
    void List(const std::string& categories)
    {
        downloader->files[kListUrl] = "<Gallery><categories>" + categories + "</categories></Gallery>";
    }
    // The launcher records the program and its arguments in started and reports success instead of
    // starting anything; the catalogue entry must be accepted for the product to have a URL and
    // GUID.
    std::shared_ptr<GalleryVersion> Product(const std::string& guid = kGuid,
                                            const char* url = "https://content.example/gallery//")
    {
        auto product =
            std::make_shared<GalleryVersion>(GalleryVersion::GalleryStore(),
                                             [this](const QString& program, const QStringList& args)
                                             {
                                                 started.push_back(program);
                                                 started += args;
                                                 return true;
                                             });
        TiXmlElement element("Gallery");
        element.SetAttribute("Name", "Lesson gallery");
        element.SetAttribute("GUID", guid.c_str());
        element.SetAttribute("DefaultUrl", url);
        EXPECT_TRUE(product->ReadCatalogueEntry(&element));
        product->m_downloader = downloader;
        return product;
    }
    int TempFiles() const
    {
        CAtlArray<CVeltraFilePath> files;
        CVeltraDirectoryPath(CAtlString(sandbox.tmp().c_str())).FindFiles(L"*", files);
        return static_cast<int>(files.GetCount());
    }

    std::shared_ptr<updatetest::TableDownloader> downloader;
    std::string gallery;
    std::string program;
    QStringList started;
};

// Builds one category element as found in both the record and the list, e.g. Category("A", "1.0")
// gives <category id="A" version="1.0"/>.
std::string Category(const char* id, const char* version)
{
    return std::string("<category id=\"") + id + "\" version=\"" + version + "\"/>";
}

} // namespace

TEST_F(GalleryVersionTest, VersionsCompareAsVersionTexts)
{
    struct Case
    {
        std::string installed, listed;
        bool update;
        const char *shownInstalled, *shownLatest;
    };
    // Versions compare as version texts, not as plain strings: "9.0" < "10.0", "1.0" < "1.0a", ""
    // < "1", and "1.10" is newer than "1.9", so no update. In the multi-category rows the shown
    // versions are A's, while the update flag comes from any category.
    const Case cases[] = {
        {Category("A", "9.0"), Category("A", "10.0"), true, "9.0", "10.0"},
        {Category("A", "1.0"), Category("A", "1.0a"), true, "1.0", "1.0a"},
        {Category("A", ""), Category("A", "1"), true, "", "1"},
        {Category("A", "1.10"), Category("A", "1.9"), false, "1.10", "1.9"},
        {Category("A", "2.0") + Category("B", "1.0"), Category("A", "2.0") + Category("B", "1.5"), true,
         "2.0", "2.0"},
        // Listed but not installed is ignored; installed but not listed
        // never counts as an update.
        {Category("A", "1.0") + Category("B", "1.0"), Category("A", "1.0") + Category("C", "5.0"), false,
         "1.0", "1.0"},
        // Ids match with case; the last of a repeated id counts.
        {Category("Math", "1.0") + Category("Math", "2.0"), Category("math", "3.0") + Category("Math", "2.0"),
         false, "2.0", "2.0"},
        // A record category without id is skipped; the next is read.
        {"<category version=\"1\"/>" + Category("A", "1.0"), Category("A", "1.1"), true, "1.0", "1.1"},
    };
    Register(kGuid);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.installed + " / " + c.listed);
        Record(c.installed);
        List(c.listed);
        auto product = Product();
        ASSERT_TRUE(product->ReadInstalledVersions());
        // The gallery is one row however many categories the record holds.
        EXPECT_EQ(product->GetVersionCount(), 1u);
        ASSERT_TRUE(product->FetchLatestVersions());
        EXPECT_TRUE(product->HasLatestVersion(0));
        EXPECT_TRUE(product->CanUpdate(0));
        EXPECT_EQ(product->IsUpdateAvailable(0), c.update);
        EXPECT_EQ(QString(product->GetInstalledVersion(0)).toStdString(), c.shownInstalled);
        EXPECT_EQ(QString(product->GetLatestVersion(0)).toStdString(), c.shownLatest);
        EXPECT_EQ(TempFiles(), 0);
    }
    // The request went to kListUrl even though the catalogue URL ended in "//".
    EXPECT_EQ(downloader->requests.back(), kListUrl); // every trailing "/" dropped
}

TEST_F(GalleryVersionTest, UpdateStartsTheRegisteredProgram)
{
    Register(kGuid);
    Record(Category("A", "1.0"));
    List("<category id=\"A\" version=\"2.0\"/>");
    auto product = Product();
    ASSERT_TRUE(product->ReadInstalledVersions());
    // CanUpdate needs a fetched list, so it is false right after reading the record.
    EXPECT_FALSE(product->CanUpdate(0)); // nothing fetched yet
    ASSERT_TRUE(product->FetchLatestVersions());
    EXPECT_TRUE(product->Update(0));
    // The update starts the registered AppPath with "-guid" and the GUID as its arguments.
    EXPECT_EQ(started, (QStringList{QString::fromStdString(program), "-guid", kGuid}));

    // A list without "categories", a failed fetch: nothing obtained.
    downloader->files[kListUrl] = "<Gallery>" + Category("A", "3.0") + "</Gallery>";
    // A failed fetch also drops the list fetched before, so the row can no longer update.
    EXPECT_FALSE(product->FetchLatestVersions());
    EXPECT_FALSE(product->CanUpdate(0));
    // With the table empty, the downloader has no answer and the fetch fails.
    downloader->files.clear();
    EXPECT_FALSE(product->FetchLatestVersions());
    EXPECT_EQ(TempFiles(), 0);
}

TEST_F(GalleryVersionTest, EntryOnlyFromTheNamedStoreAndOnlyItsOwnKey)
{
    Record(Category("A", "1.0"));
    // In the tool's own (default) store the entry does not count.
    Register(kGuid, RegistryStore{});
    EXPECT_FALSE(Product()->ReadInstalledVersions());

    // The program missing: the entry reads, the row cannot update.
    Register(kGuid, GalleryVersion::GalleryStore(), sandbox.root() + "/bin/none");
    List(Category("A", "1.0"));
    auto missing = Product();
    ASSERT_TRUE(missing->ReadInstalledVersions());
    ASSERT_TRUE(missing->FetchLatestVersions());
    EXPECT_FALSE(missing->CanUpdate(0));

    // Identifiers that would name another key: a group key holding an
    // "AppPath" of its own is never reached.
    const RegistryStore store = GalleryVersion::GalleryStore();
    // Decoy values are placed in the keys that the hostile GUIDs below could resolve to, so
    // reaching them would show up as a successful read or a launch.
    for (const CAtlString& key :
         {CGalleryExtensionInfo::PreferencesPath, CGalleryExtensionInfo::PreferencesPath + L"\\DediVozadir"})
    {
        ASSERT_EQ(RegistryWriteString(store, RegistryRootMachine, key, L"ImsManifestXml",
                                      CAtlString((gallery + "/imsmanifest.xml").c_str()), L"Gallery"),
                  0);
        ASSERT_EQ(RegistryWriteString(store, RegistryRootMachine, key, L"AppPath", L"/bin/sh", L"Gallery"),
                  0);
    }
    // GUIDs made of separators or dot segments are refused outright: no read, no row, and
    // Update(0) fails.
    for (const char* hostile : {"/", "\\", ".", "..", "../DediVozadir", "a/.."})
    {
        SCOPED_TRACE(hostile);
        auto product = Product(hostile);
        EXPECT_FALSE(product->ReadInstalledVersions());
        EXPECT_EQ(product->GetVersionCount(), 0u);
        EXPECT_FALSE(product->Update(0));
    }
    // Across every case above the launcher was never called.
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(GalleryVersionTest, CatalogueEntryNeedsAllThree)
{
    // Dropping any one of Name, GUID or DefaultUrl makes the entry refused; a null element is
    // refused too.
    for (const char* missing : {"Name", "GUID", "DefaultUrl"})
    {
        TiXmlElement element("Gallery");
        for (const char* name : {"Name", "GUID", "DefaultUrl"})
            if (std::string(name) != missing)
                element.SetAttribute(name, "x");
        GalleryVersion product;
        EXPECT_FALSE(product.ReadCatalogueEntry(&element)) << missing;
    }
    GalleryVersion product;
    EXPECT_FALSE(product.ReadCatalogueEntry(nullptr));
}
