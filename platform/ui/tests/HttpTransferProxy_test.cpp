// The HTTP transfer through tinyproxy with basic authentication, credentials
// coming from the real proxy handler and its dialog (answered by a script),
// with the transfer on the GUI thread, a worker with its own event loop and
// a plain POSIX thread.
#include "platform/core/WinTypes.h"
#include "platform/services/HttpTransfer.h"
#include "platform/services/Proxy.h"
#include "platform/services/QtBridges.h"
#include "testing/ModalScript.h"
#include "platform/ui/PlatformUi.h"
#include "platform/ui/ProxyAuth.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using vxtest::CTestWebServers;
using vxtest::ModalScript;

namespace
{

// The shared environment starts the test servers once for the whole program. Its setup writes a
// 5000-byte page into the document root and trusts the servers' CA file, so the https fetches can
// verify the server. If the page file cannot be opened, no page is written and the fetches fail.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new vxtest::WebServersEnvironment(
        true, false,
        [](CTestWebServers& servers)
        {
            vxtest::makeDirs(servers.DocumentRoot());
            FILE* page = fopen((servers.DocumentRoot() + "/page.bin").c_str(), "wb");
            if (page)
            {
                fputs(std::string(5000, 'p').c_str(), page);
                fclose(page);
            }
            CHttpTransfer::AddTrustedCaCertificates(QString::fromStdString(servers.CaFile()));
        }));

// The thread the transfer runs on. Only GuiThread runs the dialog directly; the other two reach it
// through RunOnGuiThread.
enum class Where
{
    GuiThread,
    ThreadWithLoop,
    PosixThread
};

class HttpTransferProxyTest : public ::testing::TestWithParam<Where>
{
protected:
    // A non-empty skip reason, given when the servers could not start, skips each test.
    // InstallPlatformUi makes ProxyAuth the prompt that the handler's credential request opens.
    void SetUp() override
    {
        const std::string& skip = vxtest::WebServersEnvironment::Instance()->SkipReason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        InstallPlatformUi();
        ResetHandler();
    }

    // A handler for the test proxy with nothing stored that may prompt.
    void ResetHandler()
    {
        // Assigning a fresh handler drops any credentials and cancel state left by the previous
        // loop pass or test.
        m_handler = ProxyHandlerBase();
        m_handler.SetProxyHost(CAtlString(L"127.0.0.1"));
        m_handler.m_nPort = CTestWebServers::ProxyPort;
        m_handler.m_bPromptAllowed = true;
    }

    // One transfer of the page through the proxy, on the thread under test;
    // the GUI thread keeps processing events meanwhile.
    long Fetch(bool https)
    {
        const std::string target = m_sandbox.tmp() + "/page.bin";
        // The transfer is built on the thread under test. Its credentials hook asks the handler,
        // which may open the dialog. m_writtenBack records the user that the transfer holds in its
        // proxy after the run.
        const auto run = [this, https, target]()
        {
            CHttpTransfer transfer;
            CHttpTransfer::Proxy proxy;
            proxy.mode = CHttpTransfer::ProxyMode::HttpProxy;
            m_handler.GetProxySettings(proxy.host, proxy.port, proxy.user, proxy.password);
            transfer.SetProxy(proxy);
            transfer.SetCredentialsHook(
                [this](const CAtlString& host, int port, CAtlString& user, CAtlString& password)
                { return m_handler.GetProxyCredentials(host, port, user, password); });
            const std::string url =
                std::string(https ? "https://" : "http://") + CTestWebServers::Host + "/page.bin";
            const long result = transfer.Get(CAtlString(url.c_str()), CAtlString(target.c_str()));
            m_writtenBack = QString(transfer.GetProxy().user).toStdString();
            return int(result);
        };
        switch (GetParam())
        {
        case Where::GuiThread:
            // On the GUI thread the dialog's own exec loop processes events while the transfer
            // waits.
            return run();
        case Where::ThreadWithLoop:
        {
            // WaitForThreadWithQtEvents keeps the GUI thread processing events, so the dialog
            // queued from the worker can run.
            QThreadWithLoop thread(run);
            thread.start();
            WaitForThreadWithQtEvents(&thread);
            return thread.GetResult();
        }
        case Where::PosixThread:
        {
            // A plain thread has no Qt event loop. The GUI thread polls done while processing
            // events and joins the worker only once it has finished.
            std::atomic<bool> done{false};
            int result = -1;
            std::thread worker(
                [&]()
                {
                    result = run();
                    done = true;
                });
            WaitWithQtEvents([&]() { return !done.load(); }).Wait();
            worker.join();
            return result;
        }
        }
        // Reached only for a value outside the enum.
        return -1;
    }

    static ModalScript::Step Answer(const char* user, const char* password, std::string* shown = nullptr)
    {
        return [user, password, shown](QWidget* widget)
        {
            auto* dialog = qobject_cast<ProxyAuth*>(widget);
            ASSERT_NE(dialog, nullptr);
            if (shown)
                *shown = dialog->GetHost().toStdString() + ":" + std::to_string(dialog->GetPort());
            dialog->form().userEdit->setText(QString::fromUtf8(user));
            dialog->form().passwordEdit->setText(QString::fromUtf8(password));
            dialog->accept();
        };
    }

    vxtest::Sandbox m_sandbox;
    ProxyHandlerBase m_handler;
    std::string m_writtenBack;
};

TEST_P(HttpTransferProxyTest, WrongThenRightFromTheDialog)
{
    for (bool https : {false, true})
    {
        SCOPED_TRACE(https ? "https" : "http");
        ResetHandler();
        ModalScript script;
        std::string shown;
        // The first answer is refused by the proxy, which leads to a second question. The second
        // answer gives the proxy's real credentials.
        script.then(Answer("pupil", "guess", &shown));
        script.then(Answer(CTestWebServers::ProxyUser, CTestWebServers::ProxyPassword));
        EXPECT_EQ(Fetch(https), S_OK);
        EXPECT_EQ(script.answered(), 2);
        EXPECT_EQ(script.unexpected(), 0);
        // Only the first question records what it showed, so this checks the host and port of the
        // first dialog.
        EXPECT_EQ(shown, "127.0.0.1:" + std::to_string(CTestWebServers::ProxyPort));
        EXPECT_EQ(QString(m_handler.m_strUser).toStdString(), CTestWebServers::ProxyUser);
        EXPECT_EQ(m_writtenBack, CTestWebServers::ProxyUser);
    }
}

TEST_P(HttpTransferProxyTest, CancelledDialogRefusesEveryLaterDemand)
{
    ModalScript script;
    // The reject is queued, so it runs once the dialog's exec loop is processing events.
    script.then([](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); });
    // The handler is not reset between the two fetches: after the cancel it refuses the second
    // demand without a dialog, so only one answer is counted.
    EXPECT_EQ(Fetch(false), E_ABORT);
    EXPECT_EQ(Fetch(true), E_ABORT);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(script.unexpected(), 0);
}

// The generator names each instance after its thread, for example
// Threads/HttpTransferProxyTest.CancelledDialogRefusesEveryLaterDemand/PosixThread.
INSTANTIATE_TEST_SUITE_P(Threads, HttpTransferProxyTest,
                         ::testing::Values(Where::GuiThread, Where::ThreadWithLoop, Where::PosixThread),
                         [](const ::testing::TestParamInfo<Where>& info)
                         {
                             switch (info.param)
                             {
                             case Where::GuiThread:
                                 return std::string("GuiThread");
                             case Where::ThreadWithLoop:
                                 return std::string("ThreadWithLoop");
                             default:
                                 return std::string("PosixThread");
                             }
                         });

} // namespace
