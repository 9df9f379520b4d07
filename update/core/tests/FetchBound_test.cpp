// The update tool's fetched XML (a product's description, the catalogue,
// the gallery's category list, the tool's own description) has a size bound:
// a body of 300 MiB, announced by lighttpd or sent without a length by the
// stub server until the client goes, is refused with its address named on
// standard error, nothing stays in the temp folder, and the process never
// holds more than a few megabytes of it. And a catalogue server that
// trickles (20 bytes a second) no longer holds the automatic check: its
// transfer ends at the deadline handed in through the downloader's
// connection information (here before the rate floor's first window ends),
// the check says "The check failed: ..." with that deadline and returns, and
// the single-instance lock is free for the user's own start right after.
#include "platform/services/HttpTransfer.h"
#include "platform/services/SelfUpdate.h"
#include "platform/services/SingleInstance.h"
#include "testing/ChildMeasure.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"
#include "update/core/CmdLineContext.h"
#include "update/core/Downloader.h"
#include "update/core/GalleryVersion.h"
#include "update/core/ProductListController.h"
#include "update/core/ProductVersions.h"
#include "update/core/WorkFlow.h"

#include <QElapsedTimer>
#include <QString>

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

using namespace update;
using vxtest::CTestWebServers;

namespace
{

constexpr off_t kBodyBytes = off_t(300) << 20;

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new vxtest::WebServersEnvironment(
        false, true,
        [](CTestWebServers& servers)
        {
            // Sparse files: lighttpd announces and sends 300 MiB each.
            for (const char* name : {"/big.xml", "/g/gallery_categories.xml"})
            {
                const std::string path = servers.DocumentRoot() + name;
                vxtest::makeDirs(path.substr(0, path.rfind('/')));
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd >= 0)
                {
                    if (ftruncate(fd, kBodyBytes) != 0)
                        perror("ftruncate");
                    close(fd);
                }
            }
            FILE* small = fopen((servers.DocumentRoot() + "/small.xml").c_str(), "wb");
            if (small)
            {
                fputs(std::string(1000, 's').c_str(), small);
                fclose(small);
            }
            CHttpTransfer::AddTrustedCaCertificates(QString::fromStdString(servers.CaFile()));
        }));

class FetchBoundTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        const std::string& skip = vxtest::WebServersEnvironment::Instance()->SkipReason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        share = sandbox.prefix() + "/share";
        vxtest::makeDirs(share);
        temp = CAtlString(sandbox.tmp().c_str());
        CVeltraDirectoryPath::SetTempDirectory(temp);
    }
    void TearDown() override { CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath()); }

    void Write(const std::string& name, const std::string& text) const
    {
        FILE* f = fopen((share + "/" + name).c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    int TempFiles() const
    {
        CAtlArray<CVeltraFilePath> files;
        temp.FindFiles(L"*", files);
        return static_cast<int>(files.GetCount());
    }

    std::string share;
    CVeltraDirectoryPath temp;
};

struct Server
{
    const char* name;
    std::string folder; // the address the callers add their file names to
};

std::vector<Server> Servers()
{
    const std::string host = CTestWebServers::Host;
    return {
        {"announced, http", "http://" + host},
        {"announced, https", "https://" + host},
        {"no length, http",
         "http://" + host + ":" + std::to_string(CTestWebServers::StubHttpPort) + "/endless"},
        {"no length, https",
         "https://" + host + ":" + std::to_string(CTestWebServers::StubHttpsPort) + "/endless"},
    };
}

} // namespace

TEST_F(FetchBoundTest, LargeFetchedXmlIsRefusedWithItsAddress)
{
    struct Caller
    {
        const char* name;
        bool httpsOnly;
        // Fetches through the caller from the folder address; true when it
        // took the file. Gives the address it fetched.
        std::function<bool(const std::string& folder, std::string& address)> fetch;
    };
    auto downloader = std::make_shared<Downloader>();
    const Caller callers[] = {
        {"product description", false,
         [&](const std::string& folder, std::string& address)
         {
             address = folder + "/big.xml";
             Write("Board.xml", "<U><Product CurrentVersion=\"1.0.0.0\" RemoteVersionFileURL=\"" + folder +
                                    "\" RemoteVersionFile=\"big.xml\"/></U>");
             CProductVersions product{CVeltraDirectoryPath(CAtlString(share.c_str()))};
             TiXmlElement element("Product");
             element.SetAttribute("Name", "Board");
             element.SetAttribute("BaseXml", "Board");
             product.ReadCatalogueEntry(&element);
             product.m_downloader = downloader;
             EXPECT_TRUE(product.ReadInstalledVersions());
             return product.FetchLatestVersions();
         }},
        {"catalogue", false,
         [&](const std::string& folder, std::string& address)
         {
             address = folder + "/big.xml";
             Write("products.xml", "<Catalogue Version=\"1.0.0.0\" Url=\"" + address +
                                       "\"><Product Name=\"A\" BaseXml=\"A\"/></Catalogue>");
             CProductListController controller{CVeltraDirectoryPath(CAtlString(share.c_str()))};
             controller.SetDownloader(downloader);
             controller.LoadProducts();
             return controller.UpdateCatalogue();
         }},
        {"category list", false,
         [&](const std::string& folder, std::string& address)
         {
             const std::string categories =
                 folder.find("/endless") == std::string::npos ? folder + "/g" : folder;
             address = categories + "/gallery_categories.xml";
             GalleryVersion gallery;
             gallery.m_defaultUrl = CAtlString(categories.c_str());
             gallery.m_downloader = downloader;
             return gallery.FetchLatestVersions();
         }},
        {"the tool's own description", true,
         [&](const std::string& folder, std::string& address)
         {
             address = folder + "/big.xml";
             Write("Tool.xml", "<U><Product CurrentVersion=\"1.0.0.0\" RemoteVersionFileURL=\"" + folder +
                                   "\" RemoteVersionFile=\"big.xml\"/></U>");
             CSelfUpdate update(L"Tool.xml");
             update.m_strLocalPath = CAtlString((share + "/Tool.xml").c_str());
             update.m_pDownloader = downloader;
             EXPECT_TRUE(update.Load());
             return update.LoadDownloaded();
         }},
    };
    for (const Caller& caller : callers)
        for (const Server& server : Servers())
        {
            if (caller.httpsOnly && server.folder.rfind("https:", 0) != 0)
                continue;
            SCOPED_TRACE(std::string(caller.name) + ", " + server.name);
            std::string address;
            testing::internal::CaptureStderr();
            const bool taken = caller.fetch(server.folder, address);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_FALSE(taken);
            EXPECT_NE(said.find(address + ": the answer is larger than the 16777216 bytes expected"),
                      std::string::npos)
                << said;
            EXPECT_EQ(TempFiles(), 0);
        }

    // The whole process (Qt, TLS, the test itself) stays below 64 MB.
    std::printf("peak resident memory of the test process: %ld KiB\n", vxtest::PeakResidentKb());
    if (!vxtest::kSanitizedBuild)
        EXPECT_LT(vxtest::PeakResidentKb(), 64 * 1024);
}

// Below the bound, the same callers take what they fetch.
TEST_F(FetchBoundTest, BoundLeavesOrdinaryFilesAlone)
{
    Downloader downloader;
    const CAtlString url((std::string("http://") + CTestWebServers::Host + "/small.xml").c_str());
    const CVeltraFilePath got = downloader.DownloadAtMost(url, 1000);
    ASSERT_FALSE(got.IsEmpty());
    EXPECT_EQ(got.GetSize(), 1000);
    got.Delete();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(downloader.DownloadAtMost(url, 999).IsEmpty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("/small.xml: the answer is larger"),
              std::string::npos);
    // The bound was for that fetch only.
    const CVeltraFilePath again = downloader.Download(url);
    EXPECT_FALSE(again.IsEmpty());
    again.Delete();
    EXPECT_EQ(TempFiles(), 0);
}

TEST_F(FetchBoundTest, TricklingCatalogueEndsTheCheckAtItsDeadline)
{
    const std::string stub =
        "http://" + std::string(CTestWebServers::Host) + ":" + std::to_string(CTestWebServers::StubHttpPort);
    // 100000 bytes at 20 bytes a second: 83 minutes without a deadline.
    Write("products.xml", "<Catalogue Version=\"1.0.0.0\" Url=\"" + stub +
                              "/drip?n=100000&amp;ms=50\"><Product Name=\"A\" BaseXml=\"A\"/></Catalogue>");
    // The lock's key: a file of the sandbox standing for the program file.
    const std::string program = share + "/VeltraProductUpdate";
    Write("VeltraProductUpdate", "program");

    CWorkFlow flow{CVeltraDirectoryPath(CAtlString(share.c_str()))};
    auto downloader = std::dynamic_pointer_cast<Downloader>(flow.m_downloader);
    ASSERT_TRUE(downloader);
    downloader->m_descriptionDeadlineMs = 3000;

    std::string said;
    QElapsedTimer clock;
    clock.start();
    {
        CSingleInstanceSemaphore lock(CAtlStringA(program.c_str()), 'q');
        ASSERT_TRUE(lock.m_bHeld);
        testing::internal::CaptureStderr();
        flow.Silent(CCmdLineContext());
        said = testing::internal::GetCapturedStderr();
    }
    // A safety net for a loaded machine: the rate floor alone ends the
    // check after two minutes.
    EXPECT_LT(clock.elapsed(), 120000);
    EXPECT_NE(said.find("The check failed: " + stub + "/drip: not finished within 3 s"), std::string::npos)
        << said;
    EXPECT_EQ(TempFiles(), 0);

    CSingleInstanceSemaphore next(CAtlStringA(program.c_str()), 'q');
    EXPECT_TRUE(next.m_bHeld);
}
