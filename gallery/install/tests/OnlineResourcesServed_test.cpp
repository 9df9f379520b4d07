// The online-resources page with the real downloader: lighttpd serves the
// index template and the feed on a private network.
#include "gallery/install/GalleryOnlineResources.h"
#include "platform/files/Registry.h"
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryDisplayTexts.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using vxtest::CTestWebServers;

namespace
{

void WriteFile(const std::string& path, const std::string& text)
{
    // Creates the parent folders first, because the document root starts without the index path.
    vxtest::makeDirs(path.substr(0, path.rfind('/')));
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

const char kTemplate[] =
    "<html><h2><!-- INSERT_SUBTITLE_HERE 1 --></h2>"
    "<!-- MYRESOURCES_START --><!-- INSERT_MYRESOURCES_HERE --><!-- MYRESOURCES_END --></html>";

// Sets up one server set for the whole program. The index sits at the corporate path, and the feed
// holds one http item and one javascript item.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new vxtest::WebServersEnvironment(
        false, false,
        [](CTestWebServers& servers)
        {
            const std::string www = servers.DocumentRoot();
            WriteFile(www + "/NOSSL/products/onlineresources/pagora/corporate/index.htm", kTemplate);
            WriteFile(www + "/feed.xml", "<rss version=\"2.0\"><channel><item><title>One &amp; two</title>"
                                         "<link>http://one.example/</link></item>"
                                         "<item><title>Bad</title><link>javascript:alert(1)</link></item>"
                                         "</channel></rss>");
        }));

class OnlineResourcesServedTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        const vxtest::WebServersEnvironment* environment = vxtest::WebServersEnvironment::Instance();
        // Without the servers, each test is skipped with their reason.
        if (!environment->SkipReason().empty())
            GTEST_SKIP() << environment->SkipReason();
        RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
        OnlineResourcesEnvironment texts;
        // Only the count text matters; every other text becomes "x".
        texts.text = [](int id) { return id == eItemCount ? CAtlString(L"%d items") : CAtlString(L"x"); };
        SetOnlineResourcesEnvironment(texts);
        // The first host is the test server, so the index URL points at the served template.
        OnlineResourcesHosts hosts{CAtlString(CTestWebServers::Host), CAtlString(L"content.test")};
        SetOnlineResourcesHosts(&hosts);
    }
    void TearDown() override
    {
        SetOnlineResourcesEnvironment(OnlineResourcesEnvironment());
        SetOnlineResourcesHosts(nullptr);
    }
};

TEST_F(OnlineResourcesServedTest, PageFromServedTemplateAndFeed)
{
    const std::string feed = std::string("http://") + CTestWebServers::Host + "/feed.xml";
    RegistryWriteString(RegistryRootMachine, CAtlString(GalleryKeyPath), CAtlString(L"OnlineResources"),
                        CAtlString(feed.c_str()), CAtlString(GalleryProductName));
    CGalleryOnlineResources online;
    online.GetPageUrl();
    online.Join();
    const std::string url = QString(online.GetPageUrl()).toStdString();
    ASSERT_EQ(url.substr(0, 7), "file://");
    const std::string page = vxtest::readFile(url.substr(7)).value_or("");
    // The subtitle is 2: the marker's 1 plus one item, because the javascript item is dropped
    // before counting. The title keeps its raw "&amp;".
    EXPECT_EQ(page, "<html><h2>2 items</h2><ul>\r\n"
                    "<li><a href=\"http://one.example/\" target=\"_blank\">One &amp; two</a></li>\r\n"
                    "</ul>\r\n<!-- MYRESOURCES_END --></html>");
}

TEST_F(OnlineResourcesServedTest, MissingIndexPageGivesAboutBlank)
{
    // Appending a path to the host points the index URL where nothing is served, so the download
    // fails and the URL is about:blank.
    OnlineResourcesHosts hosts{CAtlString(CTestWebServers::Host) + L"/nothing-here",
                               CAtlString(L"content.test")};
    SetOnlineResourcesHosts(&hosts);
    CGalleryOnlineResources online;
    online.GetPageUrl();
    online.Join();
    EXPECT_EQ(QString(online.GetPageUrl()).toStdString(), "about:blank");
}

} // namespace
