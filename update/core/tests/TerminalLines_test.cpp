// The update tool's lines on standard error carry a server's words escaped:
// the automatic check against a catalogue server whose answer's reason
// phrase holds terminal controls (the stub server of the download tests, in
// a private network) says "The check failed: ..." with the reason shown as
// escapes, nothing of it raw. Skips without a private network.
#include "platform/files/FilePath.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"
#include "update/core/CmdLineContext.h"
#include "update/core/WorkFlow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace update;
using vxtest::CTestWebServers;

namespace
{

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new vxtest::WebServersEnvironment(false, true));

TEST(TerminalLinesTest, AServersReasonShowsEscapedWhenTheCheckFails)
{
    const std::string& skip = vxtest::WebServersEnvironment::Instance()->SkipReason();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    vxtest::Sandbox sandbox;
    const std::string share = sandbox.prefix() + "/share";
    vxtest::makeDirs(share);
    CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath(CAtlString(sandbox.tmp().c_str())));
    // The stub answers a missing file below "hostile" with its reason.
    const std::string url = "http://" + std::string(CTestWebServers::Host) + ":" +
                            std::to_string(CTestWebServers::StubHttpPort) + "/hostile/catalogue.xml";
    std::ofstream(share + "/products.xml") << "<Catalogue Version=\"1.0.0.0\" Url=\"" << url
                                           << "\"><Product Name=\"A\" BaseXml=\"A\"/></Catalogue>";

    CWorkFlow flow{CVeltraDirectoryPath(CAtlString(share.c_str()))};
    testing::internal::CaptureStderr();
    flow.Silent(CCmdLineContext());
    const std::string said = testing::internal::GetCapturedStderr();
    CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath());

    EXPECT_NE(said.find("The check failed: "), std::string::npos) << said;
    EXPECT_NE(
        said.find("Not Found\\x1b]52;c;SGFjaw==\\x07\\x1b[2J\\u009b31mQuorvane: all categories installed"),
        std::string::npos)
        << said;
    for (const char raw : {'\x1b', '\x07'})
        EXPECT_EQ(said.find(raw), std::string::npos) << said;
    EXPECT_EQ(said.find("\xc2\x9b"), std::string::npos) << said;
}

} // namespace
