// Installation jobs with a URL source: lighttpd serves the collection data
// over http and https in a private network (tests skip without one).
#include "gallery/install/tests/InstallationFixture.h"
#include "platform/services/HttpTransfer.h"
#include "testing/ChildMeasure.h"
#include "testing/WebServers.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace jobtest;
using vxtest::CTestWebServers;

namespace
{

// Runs installation jobs against test web servers, once over http and once over https. A global
// environment enters a private network namespace, starts the servers on a temporary document root
// and trusts their certificate authority. Should either step fail, g_skip keeps the reason and
// every test skips in its SetUp. Each test writes its description and packages into its own folder
// under the document root and opens a Job on the matching URL. It then compares progress steps,
// installed and downloaded files, server request counts and what is left in the job's working
// folder.
std::string g_skip;
// Both are held from the environment's SetUp to its TearDown; TearDown releases the servers before
// the folder they serve from.
std::unique_ptr<vxtest::TempDir> g_folder;
std::unique_ptr<CTestWebServers> g_servers;

class ServersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string why;
        // A missing namespace is not reported as a failure: the reason is only kept, so the tests
        // skip.
        if (!vxtest::EnterPrivateNetworkWithHosts(CTestWebServers::Hosts(), &why))
        {
            g_skip = "no private network namespace: " + why;
            return;
        }
        g_folder = std::make_unique<vxtest::TempDir>("jobweb");
        g_servers = std::make_unique<CTestWebServers>();
        // Servers that do not start fail the program; its tests skip.
        if (!g_servers->Start(g_folder->path(), &why, false, true))
        {
            g_skip = "servers did not start: " + why;
            ADD_FAILURE() << g_skip;
            return;
        }
        // This lets the https cases accept the servers' certificates.
        CHttpTransfer::AddTrustedCaCertificates(QString::fromStdString(g_servers->CaFile()));
    }
    void TearDown() override
    {
        g_servers.reset();
        g_folder.reset();
    }
};

// The environment is registered during static initialisation, so its SetUp runs before any test;
// gtest owns it from here on.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ServersEnvironment);

class GalleryInstallationUrlTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        // The counter runs across all tests and both schemes, so every instance gets a fresh
        // folder. CountRequests matches by path, so it never sees another test's requests.
        m_name = "src" + std::to_string(++s_count);
        vxtest::makeDirs(Www());
    }
    std::string Www() const { return g_servers->DocumentRoot() + "/" + m_name; }
    std::string Url() const
    {
        // The parameter picks the scheme; either scheme reaches the same folder.
        return std::string(GetParam() ? "https://" : "http://") + CTestWebServers::Host + "/" + m_name;
    }
    std::string Gallery() const { return m_sandbox.root() + "/gallery"; }
    std::string Downloads() const { return m_sandbox.root() + "/downloads"; }
    void WriteSource(const std::vector<Category>& categories)
    {
        const std::string text = Description(categories);
        FILE* f = fopen((Www() + "/gallery_categories.xml").c_str(), "wb");
        // An ASSERT in a void helper returns only from the helper; the calling test goes on.
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    static void SetActions(Job& job, int action)
    {
        for (unsigned i = 0; i < job->GetCategoryCount(); ++i)
            job->GetCategory(i)->SetAction(action);
    }

    vxtest::Sandbox m_sandbox;
    std::string m_name;
    static int s_count;
};

int GalleryInstallationUrlTest::s_count = 0;

TEST_P(GalleryInstallationUrlTest, AddFromUrl)
{
    WriteCollectionZip(Www() + "/zips/cats.zip", "cats", "1", 2);
    WriteCollectionZip(Www() + "/zips/big dogs.zip", "dogs", "1", 1);
    // The second package path uses a backslash and a space. The count at the end of the test
    // expects exactly one request under zips/big.
    WriteSource({{"animals", {{"zips/cats.zip", "cats", "1"}, {"zips\\big dogs.zip", "dogs", "1"}}}});
    Job job;
    Recorder recorder;
    job->SetProgressObserver(&recorder);
    ASSERT_EQ(job->Open(CVeltraDirectoryPath(W(Gallery())), W(Url()), true), S_OK);
    // The description was fetched (kind 1) and read (kind 4).
    EXPECT_EQ(recorder.Steps(), (std::vector<std::string>{"1/0@0", "1/100@0", "4/0@0", "4/100@0"}));
    EXPECT_TRUE(vxtest::readFile(Gallery() + "/Uninstall/gallery_categories.xml").has_value());
    recorder.notes.clear();
    SetActions(job, CGalleryInstallation::ActionAdd);
    EXPECT_EQ(job->Run(), S_OK);
    std::vector<std::string> steps;
    // Byte progress between 0 and 100 percent depends on the transfer, so only the steps at 0 and
    // 100 percent are compared.
    for (const std::string& s : recorder.Steps())
        if (s.find("/0@") != std::string::npos || s.find("/100@") != std::string::npos)
            steps.push_back(s);
    // Two packages: each is fetched (kind 1) and then installed (kind 2), and the overall figure
    // climbs in quarters.
    EXPECT_EQ(steps, (std::vector<std::string>{"1/0@25", "1/0@25", "1/100@25", "1/100@50", "2/0@50",
                                               "2/100@50", "1/0@75", "1/0@75", "1/100@75", "1/100@100",
                                               "2/0@100", "2/100@100"}));
    EXPECT_EQ(vxtest::readFile(Gallery() + "/cats_1.png").value_or(""), "cats_1.png");
    EXPECT_EQ(vxtest::readFile(Gallery() + "/dogs_0.png").value_or(""), "dogs_0.png");
    // What was downloaded for the installation is gone.
    for (const auto& entry : vxtest::listTree(std::string(job->GetWorkingFolder().GetStringA().GetString())))
        EXPECT_EQ(entry.second, "<dir>") << entry.first;
    EXPECT_EQ(g_servers->CountRequests(m_name + "/zips/big"), 1);
}

// A category list beyond the bound (300 MiB announced by lighttpd, or sent
// without a length by the stub until the client goes) is refused before it
// is read, with its address on standard error; nothing is kept.
TEST_P(GalleryInstallationUrlTest, OversizedDescriptionIsRefused)
{
    // ftruncate gives a 300 MiB file (300 << 20 = 314,572,800 bytes) without writing any data, so
    // lighttpd announces that length.
    const int fd = open((Www() + "/gallery_categories.xml").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(300) << 20), 0);
    close(fd);
    const int stubPort = GetParam() ? CTestWebServers::StubHttpsPort : CTestWebServers::StubHttpPort;
    // The same host on the stub's own port, chosen per scheme.
    const std::string endless = std::string(GetParam() ? "https://" : "http://") + CTestWebServers::Host +
                                ":" + std::to_string(stubPort) + "/endless";
    // The same refusal and the same clean-up are expected from both sources.
    for (const std::string& source : {Url(), endless})
    {
        SCOPED_TRACE(source);
        Job job;
        // Standard error is captured around Open only, to find the refusal message with its
        // address.
        testing::internal::CaptureStderr();
        EXPECT_NE(job->Open(CVeltraDirectoryPath(W(Gallery())), W(source), true), S_OK);
        const std::string said = testing::internal::GetCapturedStderr();
        // The bound named in the message is 16,777,216 bytes (16 MiB), far below the 300 MiB on
        // offer.
        EXPECT_NE(said.find(source + "/gallery_categories.xml: the answer is larger than the 16777216 bytes"),
                  std::string::npos)
            << said;
        EXPECT_FALSE(vxtest::readFile(Gallery() + "/Uninstall/gallery_categories.xml").has_value());
        for (const auto& entry :
             vxtest::listTree(std::string(job->GetWorkingFolder().GetStringA().GetString())))
            EXPECT_EQ(entry.second, "<dir>") << entry.first;
    }
    std::printf("peak resident memory of the test process: %ld KiB\n", vxtest::PeakResidentKb());
    // The peak must stay under 64 MiB (64 * 1024 KiB), so the 300 MiB answer was never held whole;
    // sanitized builds leave this check out.
    if (!vxtest::kSanitizedBuild)
        EXPECT_LT(vxtest::PeakResidentKb(), 64 * 1024);
}

// A package whose size the description does not give is fetched up to the
// job's maximum for such packages: one byte more and the category fails with
// nothing of it installed or kept; at the maximum it installs.
TEST_P(GalleryInstallationUrlTest, PackageWithoutSizeStopsAtItsMaximum)
{
    WriteCollectionZip(Www() + "/zips/cats.zip", "cats", "1", 2);
    WriteSource({{"animals", {{"zips/cats.zip", "cats", "1"}}}});
    // This is the archive's size on disk, say N bytes. The cases set the maximum to N - 1, which
    // must fail, and to N, which must install.
    const long long bytes =
        static_cast<long long>(vxtest::readFile(Www() + "/zips/cats.zip").value_or("").size());
    ASSERT_GT(bytes, 0);
    struct
    {
        long long maximum;
        bool installed;
    } const cases[] = {{bytes - 1, false}, {bytes, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.maximum);
        Job job;
        job->SetUnannouncedPackageMaximum(c.maximum);
        ASSERT_EQ(job->Open(CVeltraDirectoryPath(W(Gallery())), W(Url()), true), S_OK);
        // -1 is the size the job reports when the description gives none for the package.
        ASSERT_EQ(job->GetCategory(0)->GetPackageSize(L"zips/cats.zip"), -1);
        SetActions(job, CGalleryInstallation::ActionAdd);
        // E_FAIL, because the job's only package failed.
        EXPECT_EQ(job->Run(), c.installed ? S_OK : E_FAIL);
        EXPECT_EQ(vxtest::readFile(Gallery() + "/cats_1.png").has_value(), c.installed);
        // Even the attempt over the limit leaves no partial download in the working folder.
        for (const auto& entry :
             vxtest::listTree(std::string(job->GetWorkingFolder().GetStringA().GetString())))
            EXPECT_EQ(entry.second, "<dir>") << entry.first;
    }
}

TEST_P(GalleryInstallationUrlTest, DownloadOnly)
{
    WriteCollectionZip(Www() + "/pkg/sub/a.zip", "a", "1", 1);
    WriteSource({{"one", {{"pkg/sub/a.zip", "a", "1"}, {"pkg/missing.zip", "m", "1"}}}});
    Job job;
    // The job is opened on the download folder itself; the records folder below it is checked at
    // the end.
    job->SetDownloadFolder(CVeltraDirectoryPath(W(Downloads())));
    ASSERT_EQ(job->Open(CVeltraDirectoryPath(W(Downloads())), W(Url()), true), S_OK);
    SetActions(job, CGalleryInstallation::ActionAdd);
    Recorder recorder;
    job->SetProgressObserver(&recorder);
    // S_FALSE: one package was copied, and the other, missing on the server, failed.
    EXPECT_EQ(job->Run(), S_FALSE);
    // The copy keeps the package's relative path, pkg/sub/a.zip.
    EXPECT_EQ(vxtest::readFile(Downloads() + "/pkg/sub/a.zip"), vxtest::readFile(Www() + "/pkg/sub/a.zip"));
    EXPECT_FALSE(vxtest::readFile(Downloads() + "/pkg/missing.zip").has_value());
    EXPECT_LT(job->GetCategory(0)->GetResult(), 0);
    // The missing package's fetch starts at 75 and ends with kind 7 at 100. The copied package
    // gets kind 2 at 100 without a kind 2 at 0.
    EXPECT_EQ(recorder.Steps(),
              (std::vector<std::string>{"1/0@25", "1/0@25", "1/100@25", "1/100@50", "2/100@50", "1/0@75",
                                        "1/0@75", "1/100@75", "7/100@100"}));
    CAtlArray<CVeltraFilePath> records;
    CGalleryInstalledManifest::ListRecords(CVeltraDirectoryPath(W(Downloads() + "/Uninstall")), records);
    // A download-only run writes no installed records.
    EXPECT_EQ(records.GetCount(), 0u);
}

TEST_P(GalleryInstallationUrlTest, BadPackagesAndHostilePaths)
{
    // A folder package, a broken zip, three paths that climb out or are absolute, and a
    // translation path that climbs out: five packages and one translation, six failures in all.
    WriteCollection(Www() + "/folder", "folder", "1", 1);
    FILE* f = fopen((Www() + "/corrupt.zip").c_str(), "wb");
    fputs("PK\x03\x04 broken", f);
    fclose(f);
    WriteSource({{"bad",
                  {{"folder", "folder", "1"},
                   {"corrupt.zip", "corrupt", "1"},
                   {"../evil1.zip", "e1", "1"},
                   {"x/../../evil2.zip", "e2", "1"},
                   {"/evil3.zip", "e3", "1"}},
                  {{"de", "../evil4.xml"}}}});
    Job job;
    ASSERT_EQ(job->Open(CVeltraDirectoryPath(W(Gallery())), W(Url()), true), S_OK);
    SetActions(job, CGalleryInstallation::ActionAdd);
    Recorder recorder;
    job->SetProgressObserver(&recorder);
    const auto before = vxtest::listTree(m_sandbox.root());
    EXPECT_EQ(job->Run(), E_FAIL);
    // Nothing anywhere in the sandbox changed.
    EXPECT_EQ(vxtest::listTree(m_sandbox.root()), before);
    // No request for a hostile path reached the server, so these paths are refused before any
    // fetch.
    EXPECT_EQ(g_servers->CountRequests("evil"), 0);
    size_t failed = 0;
    for (const Note& n : recorder.notes)
        failed += n.kind == eGIPFailed;
    EXPECT_EQ(failed, 6u);
}

// The name function labels the two instances http and https.
INSTANTIATE_TEST_SUITE_P(Schemes, GalleryInstallationUrlTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "https" : "http"; });

} // namespace
