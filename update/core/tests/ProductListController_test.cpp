// The controller over fixture trees: which stored catalogue is used, how a
// published one is used and stored, and the check steps over all products.
#include "update/core/ProductListController.h"

#include "testing/Sandbox.h"
#include "update/core/tests/TableDownloader.h"

#include <gtest/gtest.h>

using namespace update;

namespace
{

const char* const kPublished = "https://updates.example/products.xml";

std::string Catalogue(const char* version, const std::string& entries = "<Product Name=\"A\" BaseXml=\"A\"/>")
{
    std::string root = "<Catalogue";
    // An empty string would still write Version="", so callers that want no version pass null
    // instead.
    if (version)
        root += std::string(" Version=\"") + version + "\"";
    return root + " Url=\"" + kPublished + "\">" + entries + "</Catalogue>";
}

class ControllerTest : public vxtest::SandboxTest
{
protected:
    // The shared folder is created here. The user folder is only a path until Write makes it. Temp
    // files go to the sandbox's tmp folder so TempFiles can count what a download leaves behind.
    // Each test gets a fresh downloader with an empty table and no recorded requests.
    void SetUp() override
    {
        share = sandbox.prefix() + "/share";
        vxtest::makeDirs(share);
        user = sandbox.home() + "/.Veltra Technologies Inc/Product Update";
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(sandbox.tmp().c_str()));
        downloader = std::make_shared<updatetest::TableDownloader>();
    }
    // Resets the temp directory to a default path so the SetUp setting does not outlast this
    // test's sandbox.
    void TearDown() override { CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath()); }

    // Creates the parent folders first, because the user catalogue's folder does not exist until a
    // test writes into it. An existing file is overwritten whole.
    static void Write(const std::string& path, const std::string& text)
    {
        vxtest::makeDirs(path.substr(0, path.rfind('/')));
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // An empty folder means the sandbox share. Tests pass a missing folder to make the share
    // unwritable. Every controller gets the same downloader, so requests recorded in one test add
    // up across its controllers.
    std::shared_ptr<CProductListController> Controller(const std::string& folder = "")
    {
        auto controller =
            std::make_shared<CProductListController>(CAtlString((folder.empty() ? share : folder).c_str()));
        controller->SetDownloader(downloader);
        return controller;
    }
    // Joins product names, each followed by ';'. Products A and B give "A;B;", and no products
    // give "".
    static std::string Names(const CProductListController& controller)
    {
        std::string names;
        for (const auto& p : controller.GetProducts())
            names += QString(p->GetName()).toStdString() + ";";
        return names;
    }
    // Counts the files in the sandbox tmp folder; tests expect 0, meaning fetched files were
    // removed once read.
    int TempFiles() const
    {
        CAtlArray<CVeltraFilePath> files;
        CVeltraDirectoryPath(CAtlString(sandbox.tmp().c_str())).FindFiles(L"*", files);
        return static_cast<int>(files.GetCount());
    }

    std::string share, user;
    std::shared_ptr<updatetest::TableDownloader> downloader;
};

} // namespace

TEST_F(ControllerTest, NewerStoredCatalogueIsUsed)
{
    struct Case
    {
        const char* userVersion; // null: no file
        const char* sharedVersion;
        const char* used; // "user", "shared" or "" (nothing)
        bool loaded;
    };
    const Case cases[] = {
        {nullptr, "1.0.0.0", "shared", true}, {"1.0.0.0", nullptr, "user", true},
        {"1.0.0.0", "1.0.0.0", "user", true}, {"1.0.0.2", "1.0.0.10", "shared", true},
        {"", "1.0.0.0", "shared", true}, // no version loses
        {nullptr, nullptr, "", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.userVersion ? c.userVersion : "-") + " " +
                     (c.sharedVersion ? c.sharedVersion : "-"));
        // Both files are removed so each case sees only the files it writes itself.
        remove((user + "/products.xml").c_str());
        remove((share + "/products.xml").c_str());
        // An empty user version becomes null, so this file is written with no Version attribute at
        // all.
        if (c.userVersion)
            Write(user + "/products.xml", Catalogue(*c.userVersion ? c.userVersion : nullptr,
                                                    "<Product Name=\"user\" BaseXml=\"U\"/>"));
        if (c.sharedVersion)
            Write(share + "/products.xml",
                  Catalogue(c.sharedVersion, "<Product Name=\"shared\" BaseXml=\"S\"/>"));
        auto controller = Controller();
        EXPECT_EQ(controller->LoadProducts(), c.loaded);
        // The expected text follows Names: a used "user" gives "user;", and no catalogue gives "".
        EXPECT_EQ(Names(*controller), *c.used ? std::string(c.used) + ";" : "");
    }

    // A newer shared catalogue without usable entries is still the one used.
    Write(share + "/products.xml", Catalogue("9.0.0.0", "<Product Name=\"x\"/>"));
    // Only this shared file exists now, since the last case removed both. Its one entry has no
    // BaseXml, so the load yields no products.
    auto controller = Controller();
    EXPECT_FALSE(controller->LoadProducts());
    EXPECT_TRUE(controller->GetProducts().empty());
    // After a load without products, neither the catalogue update nor the version fetch succeeds,
    // and no check is recorded.
    EXPECT_FALSE(controller->UpdateCatalogue());
    EXPECT_FALSE(controller->FetchLatestVersions());
    EXPECT_FALSE(controller->IsChecked());
    // No URL was asked for, so a failed load keeps both later steps from downloading.
    EXPECT_TRUE(downloader->requests.empty());
}

TEST_F(ControllerTest, PublishedCatalogueIsUsedAndStoredWhenNewer)
{
    struct Case
    {
        const char* published;
        bool storedInShare;
        bool updated;
    };
    const Case cases[] = {
        {"2.0.0.0", true, true},  // newer: stored
        {"1.0.0.0", false, true}, // same: used, not stored
        {"0.5.0.0", false, true}, // older: used, not stored
        {nullptr, false, false},  // not a catalogue: nothing changes
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.published ? c.published : "broken");
        Write(share + "/products.xml", Catalogue("1.0.0.0"));
        // "<broken" cannot be parsed, so that case models a published text that is not a
        // catalogue.
        downloader->files[kPublished] = c.published
                                            ? Catalogue(c.published, "<Product Name=\"B\" BaseXml=\"B\"/>")
                                            : std::string("<broken");
        auto controller = Controller();
        ASSERT_TRUE(controller->LoadProducts());
        // Any readable published catalogue replaces the products, whatever its version; only the
        // broken text leaves A in place.
        EXPECT_EQ(controller->UpdateCatalogue(), c.updated);
        EXPECT_EQ(Names(*controller), c.updated ? "B;" : "A;");
        // The share holds the published text byte for byte only when it was newer than 1.0.0.0.
        EXPECT_EQ(vxtest::readFile(share + "/products.xml").value() == downloader->files[kPublished],
                  c.storedInShare);
        // The downloaded copy must not remain in the temp folder once it has been used or stored.
        EXPECT_EQ(TempFiles(), 0);
        // A retry goes back to the newer stored catalogue.
        controller->LoadProducts();
        // Reloading reads only the stored files, so B survives only where the published catalogue
        // was written to the share.
        EXPECT_EQ(Names(*controller), c.storedInShare ? "B;" : "A;");
    }
}

TEST_F(ControllerTest, NewerCatalogueGoesToTheUserWhenTheShareCannotTakeIt)
{
    // The shared folder cannot be written (it does not exist: tests run as
    // root, to whom a read-only folder is writable).
    const std::string missing = sandbox.root() + "/nowhere/share";
    // With the share missing, this user catalogue is the only one LoadProducts can find.
    Write(user + "/products.xml", Catalogue("1.0.0.0"));
    downloader->files[kPublished] = Catalogue("2.0.0.0", "<Product Name=\"B\" BaseXml=\"B\"/>");
    auto controller = Controller(missing);
    ASSERT_TRUE(controller->LoadProducts());
    ASSERT_TRUE(controller->UpdateCatalogue());
    // The newer published text was stored in the user folder in place of the share.
    EXPECT_EQ(vxtest::readFile(user + "/products.xml").value_or(""), downloader->files[kPublished]);

    // Without HOME there is no user catalogue; the published one is used all
    // the same until the next load.
    sandbox.unsetEnv("HOME");
    auto homeless = Controller(missing);
    // Without HOME there is no user catalogue path at all.
    EXPECT_TRUE(homeless->GetUserCataloguePath().IsEmpty());
    // The share does not exist and there is no user path, so nothing can be loaded.
    EXPECT_FALSE(homeless->LoadProducts());
}

TEST_F(ControllerTest, EveryProductIsAskedAndCountsOnce)
{
    // A fails to fetch, B succeeds with a newer version, C has no versions.
    auto local = [](const char* file)
    {
        // Builds an installed description. Its remote location is RemoteVersionFileURL and
        // RemoteVersionFile joined by '/', as the request list below shows.
        return std::string(
                   "<U><Product CurrentVersion=\"1.0.0.0\" RemoteVersionFileURL=\"https://u.example\" "
                   "RemoteVersionFile=\"") +
               file + "\"/></U>";
    };
    Write(share + "/A.xml", local("a.xml"));
    Write(share + "/B.xml", local("b.xml"));
    Write(share + "/products.xml",
          Catalogue("1.0.0.0", "<Product Name=\"A\" BaseXml=\"A\"/><Product Name=\"B\" BaseXml=\"B\"/>"
                               "<Product Name=\"C\" BaseXml=\"C\"/>"));
    // Only B's description is served, so A's fetch fails.
    downloader->files["https://u.example/b.xml"] = "<U><Product UpdateVersion=\"1.1.0.0\"/></U>";
    auto controller = Controller();
    ASSERT_TRUE(controller->LoadProducts());
    EXPECT_TRUE(controller->ReadInstalledVersions());
    // Before latest versions are fetched, no update can be known.
    EXPECT_FALSE(controller->IsUpdateAvailable());
    // With A failing and B fetched, the check still counts as done.
    EXPECT_TRUE(controller->FetchLatestVersions());
    EXPECT_TRUE(controller->IsChecked());
    // Requests follow catalogue order. C has no installed version, so nothing is asked for it.
    EXPECT_EQ(downloader->requests,
              (std::vector<std::string>{"https://u.example/a.xml", "https://u.example/b.xml"}));
    EXPECT_TRUE(controller->IsUpdateAvailable());

    // With nothing served, every fetch fails and the check no longer counts as done.
    downloader->files.clear();
    EXPECT_FALSE(controller->FetchLatestVersions());
    EXPECT_FALSE(controller->IsChecked());
}

// Why a check fell short: the first catalogue or description that could not
// be fetched or read, in the transfer's own words when the downloader gave
// them; nothing for products with nothing installed; LoadProducts starts
// over.
TEST_F(ControllerTest, CheckFailureNamesTheFirstReason)
{
    Write(share + "/A.xml",
          "<U><Product CurrentVersion=\"1.0.0.0\" RemoteVersionFileURL=\"https://u.example\" "
          "RemoteVersionFile=\"a.xml\"/></U>");
    Write(share + "/products.xml",
          Catalogue("1.0.0.0", "<Product Name=\"A\" BaseXml=\"A\"/><Product Name=\"C\" BaseXml=\"C\"/>"));
    // A description newer than A's installed 1.0.0.0.
    const std::string description = "<U><Product UpdateVersion=\"1.1.0.0\"/></U>";
    const struct
    {
        const char* name;
        const char* catalogue; // nullptr: not served
        const char* aDescription;
        const char* transferWhy; // what the downloader says of a failed transfer
        const char* failure;
    } cases[] = {
        {"everything came back", "same", description.c_str(), nullptr, ""},
        {"catalogue not fetched", nullptr, description.c_str(), nullptr,
         "the catalogue https://updates.example/products.xml could not be fetched"},
        {"catalogue not readable", "not a catalogue", description.c_str(), nullptr,
         "the catalogue https://updates.example/products.xml could not be read"},
        {"description not fetched", "same", nullptr, nullptr, "the latest version of A could not be read"},
        {"description not readable", "same", "<U/>", nullptr, "the latest version of A could not be read"},
        {"the transfer's own words", nullptr, nullptr,
         "https://updates.example/products.xml: Connection refused",
         "https://updates.example/products.xml: Connection refused"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto controller = Controller();
        // Wraps the table downloader and, when a URL is not served, tells the controller why
        // through NoteTransferFailure before returning the empty path.
        struct Saying : updatetest::TableDownloader
        {
            CVeltraFilePath Download(const CAtlString& url, bool flag, int number) override
            {
                const CVeltraFilePath path = TableDownloader::Download(url, flag, number);
                if (path.IsEmpty() && why && controller)
                    controller->NoteTransferFailure(CAtlString(why));
                return path;
            }
            const char* why = nullptr;
            CProductListController* controller = nullptr;
        };
        auto saying = std::make_shared<Saying>();
        saying->why = c.transferWhy;
        // A raw pointer back to the controller, which owns this downloader once SetDownloader is
        // called.
        saying->controller = controller.get();
        if (c.catalogue)
            saying->files[kPublished] = std::string(c.catalogue) == "same"
                                            ? Catalogue("1.0.0.0", "<Product Name=\"A\" BaseXml=\"A\"/>"
                                                                   "<Product Name=\"C\" BaseXml=\"C\"/>")
                                            : c.catalogue;
        if (c.aDescription)
            saying->files["https://u.example/a.xml"] = c.aDescription;
        // Replaces the plain downloader that Controller() installed.
        controller->SetDownloader(saying);
        ASSERT_TRUE(controller->LoadProducts());
        // The steps run in check order, and their results are ignored; only the recorded failure
        // is checked.
        controller->UpdateCatalogue();
        controller->ReadInstalledVersions();
        controller->FetchLatestVersions();
        EXPECT_EQ(QString(controller->GetCheckFailure()).toStdString(), c.failure);
        // A fresh load clears the recorded failure.
        controller->LoadProducts();
        EXPECT_TRUE(controller->GetCheckFailure().IsEmpty());
    }
}
