// The downloader over the shared HTTP transfer against lighttpd, tinyproxy
// and the stub server: what the caller gets, what stays in the temp folder
// and how the proxy handler's credentials and prompt are used.
#include "update/core/Downloader.h"

#include "platform/core/WinTypes.h"
#include "platform/services/HttpTransfer.h"
#include "platform/services/Proxy.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using update::Downloader;
using vxtest::CTestWebServers;

namespace
{

// Served as products.xml; every successful download is compared with it byte for byte.
const std::string kBody(70000, 'b');

// Registered during static initialisation, so the setup lambda runs once before any test; it
// writes the served files and adds the test CA so the https cases can verify the servers.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new vxtest::WebServersEnvironment(
        true, true,
        [](CTestWebServers& servers)
        {
            vxtest::makeDirs(servers.DocumentRoot());
            auto put = [&](const std::string& name, const std::string& text)
            {
                FILE* f = fopen((servers.DocumentRoot() + "/" + name).c_str(), "wb");
                if (f)
                {
                    fwrite(text.data(), 1, text.size(), f);
                    fclose(f);
                }
            };
            put("products.xml", kBody);
            // An empty answer is expected to count as a failed download.
            put("empty.xml", "");
            CHttpTransfer::AddTrustedCaCertificates(QString::fromStdString(servers.CaFile()));
        }));

// Answers the handler's credential question from a script and counts it.
class ScriptedPrompt : public IProxyPrompt
{
public:
    bool EditProxy(QWidget*, CAtlString&, int&, CAtlString&, CAtlString&) override { return false; }
    // Counts every call, refused ones included, so the tests can tell whether the handler showed a
    // prompt at all.
    bool AskCredentials(const CAtlString&, int, CAtlString& user, CAtlString& password) override
    {
        ++asked;
        if (!answer)
            return false;
        user = CTestWebServers::ProxyUser;
        password = CTestWebServers::ProxyPassword;
        return true;
    }
    bool answer = true;
    int asked = 0;
};

class DownloaderTest : public ::testing::Test
{
protected:
    // The temp directory is pointed into the sandbox so that TempFiles sees exactly what the
    // downloader leaves behind, and the scripted prompt is installed for every handler to use.
    void SetUp() override
    {
        const std::string& skip = vxtest::WebServersEnvironment::Instance()->SkipReason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        temp = CAtlString(sandbox.tmp().c_str());
        CVeltraDirectoryPath::SetTempDirectory(temp);
        prompt = std::make_shared<ScriptedPrompt>();
        SetProxyPrompt(prompt);
    }
    void TearDown() override
    {
        // Both global settings are reset, so that no later test inherits this sandbox path or
        // prompt.
        SetProxyPrompt(nullptr);
        CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath());
    }

    static CAtlString Url(bool https, const std::string& path, int port = 0)
    {
        std::string url = std::string(https ? "https://" : "http://") + CTestWebServers::Host;
        if (port)
            url += ":" + std::to_string(port);
        return CAtlString((url + path).c_str());
    }
    // Points the handler at the local tinyproxy with the given stored pair and allows prompting;
    // callers clear m_bPromptAllowed to model the automatic check.
    std::shared_ptr<ProxyHandlerBase> Proxy(const char* user = "", const char* password = "")
    {
        auto handler = std::make_shared<ProxyHandlerBase>();
        handler->SetProxyHost(L"127.0.0.1");
        handler->m_nPort = CTestWebServers::ProxyPort;
        handler->m_strUser = user;
        handler->m_strPassword = password;
        handler->m_bPromptAllowed = true;
        return handler;
    }
    int TempFiles() const
    {
        CAtlArray<CVeltraFilePath> files;
        temp.FindFiles(L"*", files);
        return static_cast<int>(files.GetCount());
    }

    vxtest::Sandbox sandbox;
    CVeltraDirectoryPath temp;
    std::shared_ptr<ScriptedPrompt> prompt;
};

} // namespace

TEST_F(DownloaderTest, AnswersDirectAndThroughTheProxy)
{
    struct Case
    {
        const char* path;
        int stubPort; // 0: lighttpd
        bool ok;
        // The server holds its answer back until the client goes: given up
        // after 1.5 s of real silence, the only way the transfer can end.
        bool silent = false;
    };
    const Case cases[] = {
        {"/products.xml", 0, true},
        {"/empty.xml", 0, false},
        {"/missing.xml", 0, false},
        {"/truncated", CTestWebServers::StubHttpPort, false},
        {"/stall-body", CTestWebServers::StubHttpPort, false, true},
    };
    // 2 routes × 2 schemes × 5 cases give 20 downloads, each with its own Downloader.
    for (bool viaProxy : {false, true})
        for (bool https : {false, true})
            for (const Case& c : cases)
            {
                // The stub server listens on a separate port for https, while lighttpd keeps the
                // scheme's default port.
                int port = c.stubPort;
                if (port && https)
                    port = CTestWebServers::StubHttpsPort;
                SCOPED_TRACE(std::string(c.path) + (https ? " https" : " http") + (viaProxy ? " proxy" : ""));
                Downloader downloader;
                downloader.m_inactivityLimitMs = 1500;
                // A server that answers is judged by its answer alone: its
                // transfer runs on a clock that stands still.
                if (!c.silent)
                    downloader.m_clock = []() { return int64_t(0); };
                // The handler carries the right pair, so no prompt is expected (asked stays 0
                // below).
                if (viaProxy)
                    downloader.SetProxyHandler(
                        Proxy(CTestWebServers::ProxyUser, CTestWebServers::ProxyPassword));
                const CVeltraFilePath got = downloader.Download(Url(https, c.path, port));
                EXPECT_EQ(!got.IsEmpty(), c.ok);
                if (c.ok)
                {
                    // A good download lands in the temp folder as PGRTemp.xml; deleting it keeps
                    // the name free and the count at zero for the next case.
                    EXPECT_EQ(got.GetDirectory(), temp);
                    EXPECT_EQ(QString(got.GetFileName()), "PGRTemp.xml");
                    EXPECT_EQ(vxtest::readFile(got.GetStringA().GetString()).value_or(""), kBody);
                    got.Delete();
                }
                // Failed downloads, including the truncated and stalled ones, must leave no
                // partial file behind.
                EXPECT_EQ(TempFiles(), 0);
                EXPECT_EQ(prompt->asked, 0);
            }
}

TEST_F(DownloaderTest, ProxyDemandWithoutHandlerFailsWithoutPrompt)
{
    Downloader downloader;
    // A 407 from the origin itself, with no handler set, ends the download without asking anyone.
    EXPECT_TRUE(downloader.Download(Url(false, "/origin407", CTestWebServers::StubHttpPort)).IsEmpty());
    EXPECT_EQ(prompt->asked, 0);
    EXPECT_EQ(TempFiles(), 0);
}

TEST_F(DownloaderTest, StoredCredentialsThenPromptThenStickyCancel)
{
    Downloader downloader;
    // The wrong stored password is tried once, then the prompt's answer is used, and that answer
    // is written back into the handler's m_strPassword.
    auto handler = Proxy("teacher", "wrong");
    downloader.SetProxyHandler(handler);
    // The stored (wrong) pair once, then the prompt's right one.
    CVeltraFilePath got = downloader.Download(Url(false, "/products.xml"));
    ASSERT_FALSE(got.IsEmpty());
    got.Delete();
    EXPECT_EQ(prompt->asked, 1);
    EXPECT_EQ(QString(handler->m_strPassword).toStdString(), CTestWebServers::ProxyPassword);

    // A cancelled prompt refuses every later demand without asking again.
    auto refusing = Proxy("teacher", "wrong");
    downloader.SetProxyHandler(refusing);
    prompt->answer = false;
    prompt->asked = 0;
    // After one cancelled prompt, a second download with this handler, over the other scheme, is
    // refused without asking again, so asked stays at 1.
    EXPECT_TRUE(downloader.Download(Url(true, "/products.xml")).IsEmpty());
    EXPECT_TRUE(downloader.Download(Url(false, "/products.xml")).IsEmpty());
    EXPECT_EQ(prompt->asked, 1);
    EXPECT_EQ(TempFiles(), 0);

    // Prompting not allowed (the automatic check): only the stored pair.
    auto silent = Proxy("teacher", "wrong");
    silent->m_bPromptAllowed = false;
    downloader.SetProxyHandler(silent);
    prompt->asked = 0;
    // With prompting disallowed only the wrong stored pair is tried, so the download fails and the
    // prompt is never called.
    EXPECT_TRUE(downloader.Download(Url(false, "/products.xml")).IsEmpty());
    EXPECT_EQ(prompt->asked, 0);
}

// An existing PGRTemp.xml is neither overwritten nor removed; the download picks a name of the
// form "PGRTemp(...).xml" instead, and the query "?v=1" does not change the ".xml" extension.
TEST_F(DownloaderTest, TakenTempNameIsLeftAlone)
{
    const std::string taken = sandbox.tmp() + "/PGRTemp.xml";
    FILE* f = fopen(taken.c_str(), "wb");
    fputs("mine", f);
    fclose(f);
    Downloader downloader;
    const CVeltraFilePath got = downloader.Download(Url(true, "/products.xml?v=1"));
    ASSERT_FALSE(got.IsEmpty());
    EXPECT_NE(QString(got.GetFileName()), "PGRTemp.xml");
    EXPECT_TRUE(QString(got.GetFileName()).startsWith("PGRTemp("));
    EXPECT_TRUE(QString(got.GetFileName()).endsWith(").xml"));
    EXPECT_EQ(vxtest::readFile(taken).value_or(""), "mine");
    got.Delete();
}

TEST(DownloaderNames, ExtensionFromTheLastSegment)
{
    struct Case
    {
        const wchar_t* url;
        const char* extension;
    };
    // The rows show the extension ends at a space or "?", a dot in a directory or a trailing dot
    // gives none, and it is cut to 16 characters after the dot.
    const Case cases[] = {
        {L"http://h/a/products.xml", ".xml"},
        {L"http://h/a/", ""},
        {L"http://h/a.d/file", ""},
        {L"http://h/a/file.xml?x=1", ".xml"},
        {L"http://h/a/b?file.zip", ".zip"},
        {L"http://h/a/file.", ""},
        {L"http://h/a/file.x y", ".x"},
        {L"http://h/a/file.abcdefghijklmnopqrstuvwxyz", ".abcdefghijklmnop"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString(Downloader::UrlExtension(c.url)).toStdString(), c.extension)
            << QString(CAtlString(c.url)).toStdString();
}
