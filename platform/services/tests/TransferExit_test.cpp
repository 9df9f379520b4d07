// A program that fetched a file over https ends cleanly however late its
// network threads end: the helper (tests/helpers/TransferAndExit.cpp)
// fetches from lighttpd in the private network, on its main thread and on a
// worker thread, with the end of each detached thread's TLS clean-up held
// until its exit handlers have run (testing/ThreadEnd.h); it must exit with
// 0, its file in place. Tests skip without a private network.
#include "testing/Sandbox.h"
#include "testing/ThreadEnd.h"
#include "testing/WebServers.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>

using vxtest::CTestWebServers;

namespace
{

const std::string kBody(100000, 'x');

[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(
    new vxtest::WebServersEnvironment(false, false,
                                      [](CTestWebServers& servers)
                                      {
                                          vxtest::makeDirs(servers.DocumentRoot());
                                          FILE* f =
                                              fopen((servers.DocumentRoot() + "/exit.bin").c_str(), "wb");
                                          if (f)
                                          {
                                              fwrite(kBody.data(), 1, kBody.size(), f);
                                              fclose(f);
                                          }
                                      }));

class TransferExitTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        const std::string& skip = vxtest::WebServersEnvironment::Instance()->SkipReason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
    }
};

} // namespace

TEST_F(TransferExitTest, EndsCleanlyWhenItsNetworkThreadsEndAfterItsExitHandlers)
{
    const CTestWebServers& servers = *vxtest::WebServersEnvironment::Instance()->Servers();
    const std::string url = std::string("https://") + CTestWebServers::Host + "/exit.bin";
    for (const char* thread : {"main", "worker"})
    {
        SCOPED_TRACE(thread);
        const std::string target = sandbox.root() + "/" + thread + ".bin";
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : vxtest::ThreadEndHoldEnvironment("libcrypto"))
            environment.insert(QString::fromStdString(name), QString::fromStdString(value));
        helper.setProcessEnvironment(environment);
        helper.start(TRANSFER_HELPER, {thread, QString::fromStdString(servers.CaFile()),
                                       QString::fromStdString(url), QString::fromStdString(target)});
        ASSERT_TRUE(helper.waitForFinished(180000));
        const std::string said = helper.readAllStandardError().toStdString();
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_EQ(helper.exitCode(), 0) << said;
        EXPECT_EQ(vxtest::readFile(target).value_or("<none>"), kBody);
        // The order was forced: the network thread's clean-up waited.
        EXPECT_GE(vxtest::ThreadsHeldUntilExit(said), 1) << said;
    }
}
