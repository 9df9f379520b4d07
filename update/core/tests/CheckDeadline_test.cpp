// A catalogue server that trickles (20 bytes a second, just above the rate
// floor of 1 KiB a minute) no longer holds the automatic check: its transfer
// ends at the deadline handed in through the downloader's connection
// information, the check says "The check failed: ..." and returns, and the
// single-instance lock is free for the user's own start right after.
#include "platform/services/SingleInstance.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"
#include "update/core/CmdLineContext.h"
#include "update/core/Downloader.h"
#include "update/core/WorkFlow.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <string>

using namespace update;
using vxtest::CTestWebServers;

namespace
{

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new vxtest::WebServersEnvironment(false, true));

class CheckDeadlineTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        const std::string& skip = vxtest::WebServersEnvironment::Instance()->SkipReason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        share = sandbox.prefix() + "/share";
        vxtest::makeDirs(share);
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(sandbox.tmp().c_str()));
    }
    void TearDown() override { CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath()); }

    void Write(const std::string& path, const std::string& text) const
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    std::string share;
};

} // namespace

TEST_F(CheckDeadlineTest, TricklingCatalogueEndsTheCheckAtItsDeadline)
{
    const std::string stub =
        "http://" + std::string(CTestWebServers::Host) + ":" + std::to_string(CTestWebServers::StubHttpPort);
    // 100000 bytes at 20 bytes a second: 83 minutes without a deadline.
    Write(share + "/products.xml",
          "<Catalogue Version=\"1.0.0.0\" Url=\"" + stub +
              "/drip?n=100000&amp;ms=50\"><Product Name=\"A\" BaseXml=\"A\"/></Catalogue>");
    // The lock's key: a file of the sandbox standing for the program file.
    const std::string program = sandbox.root() + "/VeltraProductUpdate";
    Write(program, "program");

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
    // A safety net for a loaded machine: the rate floor alone would let the
    // check go on for 83 minutes.
    EXPECT_LT(clock.elapsed(), 120000);
    EXPECT_NE(said.find("The check failed: " + stub + "/drip: not finished within 3 s"), std::string::npos)
        << said;

    CSingleInstanceSemaphore next(CAtlStringA(program.c_str()), 'q');
    EXPECT_TRUE(next.m_bHeld);
}
