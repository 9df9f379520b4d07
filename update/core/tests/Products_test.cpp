// Ordinary products and the catalogue over fixture trees, with a downloader
// that serves URLs from a table of texts.
#include "update/core/ProductVersions.h"
#include "update/core/Products.h"

#include "platform/core/ErrorText.h"
#include "platform/services/UrlOpener.h"
#include "testing/MessageBoxResponder.h"
#include "testing/Sandbox.h"
#include "update/core/tests/TableDownloader.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tinyxml.h>
#include <string>

using namespace update;

namespace
{

std::string Local(const std::string& version, const std::string& remoteFile = "suite.xml")
{
    return "<Update><Product CurrentVersion=\"" + version +
           "\" RemoteVersionFileURL=\"https://updates.example/v\" RemoteVersionFile=\"" + remoteFile +
           "\"/></Update>";
}

// Builds a published description with the latest version and the page to open for it.
std::string Remote(const std::string& version, const std::string& page)
{
    return "<Update><Product UpdateVersion=\"" + version + "\" UpdateWebPage=\"" + page + "\"/></Update>";
}

class ProductsTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        share = sandbox.prefix() + "/share";
        vxtest::makeDirs(share);
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(sandbox.tmp().c_str()));
        downloader = std::make_shared<updatetest::TableDownloader>();
    }
    void TearDown() override { CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath()); }

    // Writes straight into the share folder and creates no folders, so names must not contain '/'.
    void Write(const std::string& name, const std::string& text)
    {
        FILE* f = fopen((share + "/" + name).c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // Reads a product from a catalogue entry named Suite, with BaseXml Suite and the given
    // DefaultUrl. The downloader is set only after the entry is read. DefaultUrl is the link used
    // when no fetched page supplies one.
    std::shared_ptr<CProductVersions> Suite(const char* defaultUrl = "https://www.example/suite")
    {
        auto product = std::make_shared<CProductVersions>(CAtlString(share.c_str()));
        TiXmlElement element("Product");
        element.SetAttribute("Name", "Suite");
        element.SetAttribute("BaseXml", "Suite");
        element.SetAttribute("DefaultUrl", defaultUrl);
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

    std::string share;
    std::shared_ptr<updatetest::TableDownloader> downloader;
};

} // namespace

TEST_F(ProductsTest, FileFilterAndCurrentEntry)
{
    Write("Suite.xml", Local("1.0.0.0"));
    Write("Suite2.xml", Local("2.0.0.0", "suite2.xml"));
    // Suite10b.xml is taken by name, but it repeats Suite2's version, so both give one entry.
    Write("Suite10b.xml", Local("2.0.0.0", "suite2.xml")); // same version as Suite2: one entry
    Write("Suite-x.xml", Local("9.0.0.0"));
    Write("Suite.bak.xml", Local("9.0.0.0"));
    Write("Suit.xml", Local("9.0.0.0"));
    // A description without remote attributes is not an entry.
    Write("Suite3.xml", "<Update><Product CurrentVersion=\"3.0\"/></Update>"); // incomplete
    Write(".Suite4.xml", Local("9.0.0.0"));
    downloader->files["https://updates.example/v/suite2.xml"] = Remote("2.1.0.0", "https://www.example/new");

    auto product = Suite();
    ASSERT_TRUE(product->ReadInstalledVersions());
    ASSERT_EQ(product->GetVersionCount(), 2u);
    unsigned current = 0;
    // The order of entries is not fixed, so the loop finds which index holds 2.0.0.0.
    for (unsigned i = 0; i < 2; ++i)
    {
        if (product->GetInstalledVersion(i) == CAtlString(L"2.0.0.0"))
            current = i;
        else
            EXPECT_EQ(QString(product->GetInstalledVersion(i)), "1.0.0.0");
    }
    // Only the newest installed version can be updated.
    EXPECT_TRUE(product->CanUpdate(current));
    EXPECT_FALSE(product->CanUpdate(1 - current));

    ASSERT_TRUE(product->FetchLatestVersions());
    // Only the updatable entry's remote description was fetched.
    EXPECT_EQ(downloader->requests, std::vector<std::string>{"https://updates.example/v/suite2.xml"});
    EXPECT_TRUE(product->HasLatestVersion(current));
    EXPECT_FALSE(product->HasLatestVersion(1 - current));
    EXPECT_TRUE(product->IsUpdateAvailable(current));
    EXPECT_FALSE(product->IsUpdateAvailable(1 - current));
    EXPECT_EQ(QString(product->GetLatestVersion(current)), "2.1.0.0");
    EXPECT_TRUE(product->GetLatestVersion(1 - current).IsEmpty());
    // The link comes from the fetched UpdateWebPage, not from DefaultUrl.
    EXPECT_EQ(QString(product->GetLink()), "https://www.example/new");
    EXPECT_EQ(TempFiles(), 0); // the fetched description was deleted once read
}

// A catalogue's BaseXml is a name, not a pattern: "Suit?" takes only the
// descriptions named "Suit?" (and numbered ones), never "Suite.xml".
TEST_F(ProductsTest, BaseXmlMatchesLiterally)
{
    // Each file gets its own version, so the version sets below show exactly which files a BaseXml
    // took.
    const std::map<std::string, std::string> files = {
        {"Suite.xml", "1.0.0.1"},   {"Suit?.xml", "1.0.0.2"},     {"Suit?2.xml", "1.0.0.3"},
        {"Su*.xml", "1.0.0.4"},     {"Sun.xml", "1.0.0.5"},       {"S[u]ite.xml", "1.0.0.6"},
        {"Suit\\e.xml", "1.0.0.7"}, {"Suit\\\\e.xml", "1.0.0.8"}, {"Suitee.xml", "1.0.0.9"},
    };
    for (const auto& [name, version] : files)
        Write(name, Local(version));
    struct Case
    {
        const char* base;
        std::set<std::string> versions;
    } const cases[] = {
        {"Suit?", {"1.0.0.2", "1.0.0.3"}},
        {"Su*", {"1.0.0.4"}},
        {"S[u]ite", {"1.0.0.6"}},
        // Never "Suite.xml" nor "Suitee.xml". The description named with a
        // backslash is listed, but the product reads it back through its
        // path text, which takes the backslash for a separator: none.
        {"Suit\\e", {}},
        {"Suite", {"1.0.0.1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.base);
        // A fresh product per case, with no downloader, since only installed versions are read.
        auto product = std::make_shared<CProductVersions>(CAtlString(share.c_str()));
        TiXmlElement element("Product");
        element.SetAttribute("Name", "Suite");
        element.SetAttribute("BaseXml", c.base);
        ASSERT_TRUE(product->ReadCatalogueEntry(&element));
        // The result is ignored, since the backslash case expects no versions at all.
        product->ReadInstalledVersions();
        std::set<std::string> versions;
        for (unsigned i = 0; i < product->GetVersionCount(); ++i)
            versions.insert(QString(product->GetInstalledVersion(i)).toStdString());
        EXPECT_EQ(versions, c.versions);
    }
}

TEST_F(ProductsTest, NothingInstalledOrNothingFetched)
{
    // A description that is not XML gives no installed version.
    Write("Suite.xml", "not xml");
    auto product = Suite();
    EXPECT_FALSE(product->ReadInstalledVersions());
    EXPECT_EQ(product->GetVersionCount(), 0u);
    // With nothing installed, nothing is fetched and the link stays DefaultUrl.
    EXPECT_FALSE(product->FetchLatestVersions());
    EXPECT_EQ(QString(product->GetLink()), "https://www.example/suite");
    EXPECT_TRUE(downloader->requests.empty());

    // The same product can read again once the file is valid.
    Write("Suite.xml", Local("1.0.0.0"));
    ASSERT_TRUE(product->ReadInstalledVersions());
    // No table entry serves suite.xml, so the fetch fails even with one installed version.
    EXPECT_FALSE(product->FetchLatestVersions()); // the server has nothing
    EXPECT_FALSE(product->HasLatestVersion(0));
    EXPECT_FALSE(product->IsUpdateAvailable(0));
    EXPECT_TRUE(product->GetLatestVersion(0).IsEmpty());
}

TEST_F(ProductsTest, UpdateOpensThePageOrWarns)
{
    Write("Suite.xml", Local("1.0.0.0"));
    // The published page is empty, so Update must fall back to DefaultUrl.
    downloader->files["https://updates.example/v/suite.xml"] = Remote("1.1.0.0", "");
    auto product = Suite();
    ASSERT_TRUE(product->ReadInstalledVersions());
    ASSERT_TRUE(product->FetchLatestVersions());

    std::vector<QUrl> opened;
    // Records each URL handed to the opener and reports success.
    SetUrlOpener(
        [&](const QUrl& url)
        {
            opened.push_back(url);
            return true;
        });
    {
        // Answers any message box with IDOK and counts the boxes shown.
        vxtest::ScopedMessageBoxResponder boxes(IDOK);
        EXPECT_FALSE(product->Update(0));
        EXPECT_EQ(boxes.count(), 0);
    }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://www.example/suite"); // empty UpdateWebPage: DefaultUrl

    // The opener now fails, so Update must show one warning carrying the URL instead.
    SetUrlOpener([](const QUrl&) { return false; });
    {
        vxtest::ScopedMessageBoxResponder boxes(IDOK);
        EXPECT_FALSE(product->Update(0));
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_EQ(QString(boxes.calls()[0].caption), "Veltra Product Update");
        EXPECT_TRUE(QString(boxes.calls()[0].text).endsWith("go to: \nhttps://www.example/suite"));
    }
    // A description naming a local program is never handed to the opener.
    auto local = Suite("file:///usr/bin/xterm");
    ASSERT_TRUE(local->ReadInstalledVersions());
    opened.clear();
    SetUrlOpener(
        [&](const QUrl& url)
        {
            opened.push_back(url);
            return true;
        });
    {
        vxtest::ScopedMessageBoxResponder boxes(IDOK);
        local->Update(0);
        // A file URL brings a message box instead of an opener call.
        EXPECT_EQ(boxes.count(), 1);
    }
    EXPECT_TRUE(opened.empty());
    // Clears the opener so no later test keeps this test's capturing lambda.
    SetUrlOpener(nullptr);
}

TEST_F(ProductsTest, CatalogueOrderAndUnusableEntries)
{
    const std::string catalogue = sandbox.root() + "/products.xml";
    FILE* f = fopen(catalogue.c_str(), "wb");
    // The Gallery entry comes first in the file, but it is listed after the products. NoBase,
    // lowercase "product" and the entry nested in Group are all dropped. Both B entries are kept,
    // including the one with an empty DefaultUrl.
    const std::string text = "<Catalogue Version=\"1.2.0.0\" Url=\"https://updates.example/products.xml\">"
                             "<Gallery Name=\"G\" GUID=\"g\" DefaultUrl=\"https://g\"/>"
                             "<Product Name=\"A\" BaseXml=\"A\"/>"
                             "<Product Name=\"NoBase\"/>"
                             "<product Name=\"lower\" BaseXml=\"L\"/>"
                             "<Group><Product Name=\"Nested\" BaseXml=\"N\"/></Group>"
                             "<Product Name=\"B\" BaseXml=\"B\" DefaultUrl=\"\"/>"
                             "<Product Name=\"B\" BaseXml=\"B\"/>"
                             "</Catalogue>";
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);

    Products products;
    ASSERT_TRUE(products.Load(CAtlString(catalogue.c_str()), CAtlString(share.c_str())));
    EXPECT_TRUE(products.m_loaded);
    EXPECT_EQ(QString(products.m_version.GetString()), "1.2.0.0");
    EXPECT_EQ(QString(products.m_url), "https://updates.example/products.xml");
    std::vector<std::string> names;
    for (const auto& p : products.m_products)
        names.push_back(QString(p->GetName()).toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "B", "G"}));

    Products missing;
    // A missing catalogue file fails to load and leaves the version invalid.
    EXPECT_FALSE(missing.Load(CAtlString((sandbox.root() + "/none.xml").c_str()), CAtlString(share.c_str())));
    EXPECT_FALSE(missing.m_version.IsValid());

    f = fopen(catalogue.c_str(), "wb");
    // No Version attribute and no usable product: the load fails, but the Url is still read.
    fputs("<Catalogue Url=\"u\"><Product Name=\"A\"/></Catalogue>", f);
    fclose(f);
    Products empty;
    EXPECT_FALSE(empty.Load(CAtlString(catalogue.c_str()), CAtlString(share.c_str())));
    EXPECT_FALSE(empty.m_loaded);
    EXPECT_EQ(QString(empty.m_url), "u");
    // The invalid version compares lower than 1.2.0.0.
    EXPECT_TRUE(empty.m_version < products.m_version);
}
