// The gallery downloader against real servers in a private network: lighttpd
// over http and https, tinyproxy with basic authentication, and a stub server
// that truncates, stalls and answers 407.
#include "gallery/install/HttpDownloader.h"

#include "platform/core/WinTypes.h"
#include "platform/services/HttpTransfer.h"
#include "platform/services/Proxy.h"
#include "platform/services/QtBridges.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using vxtest::CTestWebServers;

namespace
{

// A clock the test moves itself (DownloadLimits::clock): it stands still
// unless a row moves it, so no limit measured by it follows the machine's
// load.
std::atomic<long long> g_testClockMs{0};
long long TestClock()
{
    return g_testClockMs.load();
}

// The installer's proxy handler in small: the real settings store answering
// the downloads' questions.
class TestProxyHandler : public ProxyHandlerBase, public IProxyObserver
{
public:
    void GetProxySettings(CAtlString& host, int& port, CAtlString& user, CAtlString& password) override
    {
        ProxyHandlerBase::GetProxySettings(host, port, user, password);
    }
    bool GetProxyCredentials(const CAtlString& host, int port, CAtlString& user,
                             CAtlString& password) override
    {
        ++asked;
        askedOn = QThread::currentThread();
        return ProxyHandlerBase::GetProxyCredentials(host, port, user, password);
    }
    void Cancel() override { ProxyHandlerBase::Cancel(); }
    void OnDataReadProgress(int done, int total) override
    {
        lastDone = done;
        lastTotal = total;
        g_testClockMs += clockStepMs;
    }

    // How far each piece of progress moves the test clock.
    long long clockStepMs = 0;
    int asked = 0;
    QThread* askedOn = nullptr;
    int lastDone = -1;
    int lastTotal = -1;
};

// Answers credential questions from a script (the dialog itself is tested
// with the platform's UI); counts them and notes the thread.
class ScriptedPrompt : public IProxyPrompt
{
public:
    struct Answer
    {
        bool accept;
        std::string user;
        std::string password;
        // How long the question takes on the test clock.
        int takesMs = 0;
    };

    bool EditProxy(QWidget*, CAtlString&, int&, CAtlString&, CAtlString&) override { return false; }
    bool AskCredentials(const CAtlString& host, int port, CAtlString& user, CAtlString& password) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++asked;
        askedHost = QString(host).toStdString();
        askedPort = port;
        if (answers.empty())
            return false;
        const Answer answer = answers.front();
        answers.pop_front();
        g_testClockMs += answer.takesMs;
        user = CAtlString(answer.user.c_str());
        password = CAtlString(answer.password.c_str());
        return answer.accept;
    }

    std::mutex mutex;
    std::deque<Answer> answers;
    int asked = 0;
    std::string askedHost;
    int askedPort = 0;
};

std::string Pattern(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = char('a' + (i * 7 + i / 251) % 26);
    return text;
}

// Servers write their logs a little later: waits up to 3 s for a condition.
template <class Condition> bool WaitForLog(Condition condition)
{
    for (int i = 0; i < 300; ++i)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

struct Transport
{
    const char* name;
    bool https;
    bool proxy;
};

void WriteFile(const std::string& path, const std::string& content)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(content.data(), 1, content.size(), f);
    fclose(f);
}

// The servers, started once for the whole program, with the files served.
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new vxtest::WebServersEnvironment(
        true, true,
        [](CTestWebServers& servers)
        {
            const std::string www = servers.DocumentRoot();
            WriteFile(www + "/small.bin", Pattern(20000));
            WriteFile(www + "/large.bin", Pattern(3 << 20));
            WriteFile(www + "/empty.bin", "");
            WriteFile(www + "/redirect-target.bin", "the target of the redirect");
            CHttpTransfer::AddTrustedCaCertificates(QString::fromStdString(servers.CaFile()));
        }));

class HttpDownloaderTest : public ::testing::Test
{
public:
    static CTestWebServers* s_servers;

protected:
    void SetUp() override
    {
        const vxtest::WebServersEnvironment* environment = vxtest::WebServersEnvironment::Instance();
        if (!environment->SkipReason().empty())
            GTEST_SKIP() << environment->SkipReason();
        s_servers = environment->Servers();
        m_prompt = std::make_shared<ScriptedPrompt>();
        m_oldPrompt = GetProxyPrompt();
        SetProxyPrompt(m_prompt);
    }
    void TearDown() override
    {
        if (m_prompt)
            SetProxyPrompt(m_oldPrompt);
    }

    // The proxy handler the transport asks for: none for a direct one, the
    // proxy with the right credentials stored for a proxied one.
    void UseProxy(TestProxyHandler& handler, const char* user = CTestWebServers::ProxyUser,
                  const char* password = CTestWebServers::ProxyPassword)
    {
        handler.SetProxyHost(CAtlString(L"127.0.0.1"));
        handler.m_nPort = CTestWebServers::ProxyPort;
        handler.m_strUser = CAtlString(user);
        handler.m_strPassword = CAtlString(password);
    }

    static std::string Url(bool https, const std::string& path)
    {
        return std::string(https ? "https://" : "http://") + CTestWebServers::Host + path;
    }
    static std::string StubUrl(bool https, const std::string& path)
    {
        return std::string(https ? "https://" : "http://") + CTestWebServers::Host + ":" +
               std::to_string(https ? CTestWebServers::StubHttpsPort : CTestWebServers::StubHttpPort) + path;
    }
    std::string Target(const std::string& name = "out/file.bin")
    {
        vxtest::makeDirs(m_sandbox.tmp() + "/out");
        return m_sandbox.tmp() + "/" + name;
    }
    long Download(const std::string& url, const std::string& file, IProxyObserver* observer,
                  const gallery::DownloadLimits& limits = gallery::DownloadLimits(),
                  CAtlString* reason = nullptr)
    {
        return gallery::DownloadUrlToFile(CAtlString(url.c_str()), CAtlString(file.c_str()), observer, {}, -1,
                                          nullptr, limits, reason);
    }
    // A quiet transfer is given up after 400 ms of the test clock, which
    // moves only when the test moves it: however long the machine takes, a
    // server's answer is never cut short.
    static gallery::DownloadLimits QuickToGiveUp()
    {
        gallery::DownloadLimits limits;
        limits.inactivityLimitMs = 400;
        limits.clock = &TestClock;
        return limits;
    }
    // 400 ms of real time: only for a server that holds its answer back
    // until the client goes, where giving up is the only way the transfer
    // can end.
    static gallery::DownloadLimits QuickToGiveUpOnSilence()
    {
        gallery::DownloadLimits limits;
        limits.inactivityLimitMs = 400;
        return limits;
    }

    vxtest::Sandbox m_sandbox;
    std::shared_ptr<ScriptedPrompt> m_prompt;
    std::shared_ptr<IProxyPrompt> m_oldPrompt;
};

CTestWebServers* HttpDownloaderTest::s_servers = nullptr;

class HttpTransportTest : public HttpDownloaderTest, public ::testing::WithParamInterface<Transport>
{
};

// What one URL must give over every transport: the result, and what is left
// at the target (which held an older file before). A server that answers is
// judged by its answer alone (the inactivity limit runs on the test clock);
// one that holds its answer back is given up by the inactivity limit, and
// the reason says so.
TEST_P(HttpTransportTest, AnswersOverEveryTransport)
{
    const Transport t = GetParam();
    struct Case
    {
        const char* what;
        std::string url;
        long result;
        const char* left; // nullptr: no file
        // A line on standard output: only when the request itself failed
        // (0 no, 1 yes, -1 either, as the proxy may answer for the server).
        int printed;
        // The server holds its answer back until the client goes: given up
        // by the inactivity limit in real time.
        bool silent = false;
    };
    const std::string small = Pattern(20000);
    const std::string nobody = std::string(t.https ? "https://" : "http://") + CTestWebServers::Host + ":1/x";
    std::vector<Case> cases = {
        {"200", Url(t.https, "/small.bin"), S_OK, small.c_str(), 0},
        {"query sent, fragment not", Url(t.https, "/small.bin?class=4b&lang=fr#part"), S_OK, small.c_str(),
         0},
        {"empty body", Url(t.https, "/empty.bin"), E_FAIL, "", 0},
        {"404 over a file", Url(t.https, "/missing.bin"), E_FAIL, nullptr, 0},
        {"301 not followed", Url(t.https, "/moved"), E_FAIL, nullptr, 0},
        {"truncated body", StubUrl(t.https, "/truncated"), E_FAIL, nullptr, -1},
        {"silent server", StubUrl(t.https, "/silent"), E_FAIL, nullptr, 0, true},
        {"body stalls", StubUrl(t.https, "/stall-body"), E_FAIL, nullptr, 0, true},
        // Every piece of progress moves the test clock by 300 ms: longer in
        // all than the inactivity limit, each gap below it.
        {"slow but steady", StubUrl(t.https, "/drip?n=12&ms=50"), S_OK, "dddddddddddd", 0},
    };
    // Directly, a refused connection is a failed request (a proxy answers
    // for the server instead).
    if (!t.proxy)
        cases.insert(cases.end() - 1, Case{"nobody listens", nobody, E_FAIL, nullptr, 1});
    const size_t proxyLogBefore = s_servers->ProxyLog().size();
    const int movedBefore = s_servers->CountRequests("GET /moved ");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(t.name) + ": " + c.what);
        TestProxyHandler handler;
        handler.clockStepMs = 300;
        if (t.proxy)
            UseProxy(handler);
        const std::string target = Target();
        WriteFile(target, "an older file");
        testing::internal::CaptureStdout();
        CAtlString reason;
        EXPECT_EQ(
            Download(c.url, target, &handler, c.silent ? QuickToGiveUpOnSilence() : QuickToGiveUp(), &reason),
            c.result);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.printed >= 0)
            EXPECT_EQ(!printed.empty(), c.printed == 1) << printed;
        // Given up for its silence exactly when the server held its answer.
        EXPECT_EQ(QString(reason).endsWith(QStringLiteral(": no answer for 0.4 s")), c.silent)
            << QString(reason).toStdString();
        if (c.left)
            EXPECT_EQ(vxtest::readFile(target).value_or("<no file>"), c.left);
        else
            EXPECT_FALSE(Exists(target));
        EXPECT_EQ(handler.asked, 0);
    }
    // lighttpd saw the query and no fragment, the redirect once and never its
    // target; the proxy saw the requests exactly when one was set.
    EXPECT_TRUE(WaitForLog([&] { return s_servers->CountRequests("GET /moved ") > movedBefore; }));
    EXPECT_EQ(s_servers->CountRequests("GET /moved ") - movedBefore, 1);
    EXPECT_EQ(s_servers->CountRequests("/redirect-target.bin"), 0);
    EXPECT_GT(s_servers->CountRequests("GET /small.bin?class=4b&lang=fr HTTP/1.1"), 0);
    EXPECT_EQ(s_servers->CountRequests("#part"), 0);
    EXPECT_GT(s_servers->CountRequests("Accept-Encoding: identity"), 0);
    EXPECT_EQ(s_servers->CountRequests("gzip"), 0);
    const std::string proxyLog = s_servers->ProxyLog().substr(proxyLogBefore);
    EXPECT_EQ(proxyLog.find(CTestWebServers::Host) != std::string::npos, t.proxy) << proxyLog;

    // Nothing but the last, finished file is left in the folder.
    std::vector<std::string> entries;
    const std::string folder = m_sandbox.tmp() + "/out";
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    ASSERT_TRUE(dir);
    while (const dirent* e = readdir(dir.get()))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            entries.push_back(e->d_name);
    EXPECT_EQ(entries, std::vector<std::string>{"file.bin"});
}

// The bounds of a transfer: a server that brings less than 1 KiB a second
// over a rate window after the first is given up (however short its pauses,
// with a size or without), while one above the floor goes on, also after a
// quiet first window; a body beyond the size expected or announced beyond
// the free space is not written. None of it prints a line: the result tells.
TEST_P(HttpTransportTest, BoundsEndSlowEndlessAndOversizedBodies)
{
    const Transport t = GetParam();
    gallery::DownloadLimits limits;
    // The floor over 600 ms: 614 bytes in every window after the first.
    limits.rateWindowMs = 600;
    struct Case
    {
        const char* what;
        std::string url;
        long long maximumBytes;
        long result;
    };
    const Case cases[] = {
        {"a byte every 100 ms", StubUrl(t.https, "/drip?n=40&ms=100"), -1, E_FAIL},
        // 400 bytes a second: no window can bring the floor, however the
        // pieces bunch up on the way.
        {"below the floor, without a size", StubUrl(t.https, "/drip?n=60&ms=100&size=40&length=no"), -1,
         E_FAIL},
        {"done within the first window", StubUrl(t.https, "/drip?n=3&ms=100"), -1, S_OK},
        // Above the floor, each piece of 2 KiB enough for a window: a piece
        // held back on a busy machine does not fail them.
        {"a quiet first window, then above the floor",
         StubUrl(t.https, "/drip?wait=700&n=8&ms=100&size=2048"), -1, S_OK},
        {"steady above the floor, without a size", StubUrl(t.https, "/drip?n=14&ms=100&size=2048&length=no"),
         -1, S_OK},
        {"endless body", StubUrl(t.https, "/endless"), 100000, E_FAIL},
        {"4 EiB announced", StubUrl(t.https, "/huge"), -1, E_FAIL},
        {"more announced than expected", StubUrl(t.https, "/huge"), 1000, E_FAIL},
        {"exactly the size expected", Url(t.https, "/small.bin"), 20000, S_OK},
        {"a byte more than expected", Url(t.https, "/small.bin"), 19999, E_FAIL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(t.name) + ": " + c.what);
        TestProxyHandler handler;
        if (t.proxy)
            UseProxy(handler);
        const std::string target = Target();
        WriteFile(target, "an older file");
        testing::internal::CaptureStdout();
        EXPECT_EQ(gallery::DownloadUrlToFile(CAtlString(c.url.c_str()), CAtlString(target.c_str()), &handler,
                                             {}, c.maximumBytes, nullptr, limits),
                  c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(Exists(target), c.result == S_OK);
    }
}

// The floor is a rate: over a window of 2 s a server must bring 2 KiB, so
// one that sends 700 bytes a second without a size (more than 1 KiB a
// window) is given up all the same, and the reason says why.
TEST_F(HttpDownloaderTest, TheRateFloorGrowsWithTheWindow)
{
    gallery::DownloadLimits limits;
    limits.rateWindowMs = 2000;
    const std::string target = Target();
    CAtlString reason;
    EXPECT_EQ(
        gallery::DownloadUrlToFile(CAtlString(StubUrl(false, "/drip?n=100&ms=100&size=70&length=no").c_str()),
                                   CAtlString(target.c_str()), nullptr, {}, -1, nullptr, limits, &reason),
        E_FAIL);
    EXPECT_TRUE(QString(reason).endsWith(QStringLiteral("/drip: less than 2048 bytes arrived in 2 s")))
        << QString(reason).toStdString();
    EXPECT_FALSE(Exists(target));
}

// A server that keeps above the rate floor (64 bytes every 20 ms) for a
// minute is still given up at the transfer's deadline; nothing is left.
TEST_P(HttpTransportTest, DeadlineEndsASteadyTrickle)
{
    const Transport t = GetParam();
    gallery::DownloadLimits limits;
    limits.deadlineMs = 1500;
    TestProxyHandler handler;
    if (t.proxy)
        UseProxy(handler);
    const std::string target = Target();
    QElapsedTimer clock;
    clock.start();
    CAtlString reason;
    EXPECT_EQ(gallery::DownloadUrlToFile(CAtlString(StubUrl(t.https, "/drip?n=3000&ms=20&size=64").c_str()),
                                         CAtlString(target.c_str()), &handler, {}, -1, nullptr, limits,
                                         &reason),
              E_FAIL);
    // The reason names the deadline set, whenever the transfer noticed it.
    EXPECT_TRUE(QString(reason).endsWith(QStringLiteral("/drip: not finished within 1.5 s")))
        << QString(reason).toStdString();
    EXPECT_LT(clock.elapsed(), 30000); // a safety net: the whole body takes a minute
    EXPECT_FALSE(Exists(target));
}

INSTANTIATE_TEST_SUITE_P(Transports, HttpTransportTest,
                         ::testing::Values(Transport{"http", false, false}, Transport{"https", true, false},
                                           Transport{"http via proxy", false, true},
                                           Transport{"https via proxy", true, true}),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                             return std::string(info.param.https ? "Https" : "Http") +
                                    (info.param.proxy ? "Proxied" : "Direct");
                         });

TEST_F(HttpDownloaderTest, RefusesOtherSchemesWithoutTouchingTheFile)
{
    const size_t logBefore = s_servers->AccessLog().size();
    for (const char* url : {"ftp://gallery.test/small.bin", "file:///etc/hosts", "data:text/plain,hello",
                            "gallery.test/small.bin", "", "http:///small.bin", "gopher://gallery.test:80/"})
    {
        SCOPED_TRACE(url);
        const std::string target = Target();
        WriteFile(target, "kept");
        EXPECT_EQ(Download(url, target, nullptr), E_FAIL);
        EXPECT_EQ(vxtest::readFile(target).value_or(""), "kept");
    }
    // Nothing reached the server (a later request would flush the log).
    EXPECT_EQ(Download(Url(false, "/small.bin"), Target(), nullptr), S_OK);
    EXPECT_TRUE(WaitForLog([&] { return s_servers->AccessLog().size() > logBefore; }));
    EXPECT_EQ(s_servers->AccessLog().substr(logBefore).find("/small.bin HTTP"),
              s_servers->AccessLog().substr(logBefore).rfind("/small.bin HTTP"));
}

TEST_F(HttpDownloaderTest, ChecksCertificateAndHostName)
{
    const std::string untrusted = std::string("https://") + CTestWebServers::Host + ":" +
                                  std::to_string(CTestWebServers::UntrustedHttpsPort) + "/small.bin";
    const std::string wrongHost = std::string("https://") + CTestWebServers::OtherHost + "/small.bin";
    for (bool proxied : {false, true})
        for (const std::string& url : {untrusted, wrongHost})
        {
            SCOPED_TRACE(url + (proxied ? " via the proxy" : ""));
            TestProxyHandler handler;
            if (proxied)
                UseProxy(handler);
            const std::string target = Target();
            WriteFile(target, "an older file");
            EXPECT_EQ(Download(url, target, &handler), E_FAIL);
            EXPECT_FALSE(Exists(target));
        }
}

TEST_F(HttpDownloaderTest, IgnoresTheApplicationProxyWhenNoneIsSet)
{
    const QNetworkProxy saved = QNetworkProxy::applicationProxy();
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), CTestWebServers::ProxyPort));
    const size_t proxyLogBefore = s_servers->ProxyLog().size();
    TestProxyHandler handler; // no proxy host: mode 0
    const long result = Download(Url(false, "/small.bin"), Target(), &handler);
    QNetworkProxy::setApplicationProxy(saved);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(s_servers->ProxyLog().size(), proxyLogBefore);
}

// Proxy credentials: what the handler holds, what the dialog answers, what
// the download gives and what it writes back.
TEST_F(HttpDownloaderTest, AsksTheProxyHandlerForCredentials)
{
    struct Case
    {
        const char* what;
        const char* storedUser; // nullptr: none stored
        const char* storedPassword;
        std::vector<ScriptedPrompt::Answer> answers;
        long result;
        int prompts;
        const char* finalUser;    // in the handler and the connection record
        const char* refusal = ""; // how a refused download ends its reason
    };
    const char* const refusedThem = ": the proxy refused the user name and password";
    const Case cases[] = {
        {"stored and right",
         CTestWebServers::ProxyUser,
         CTestWebServers::ProxyPassword,
         {},
         S_OK,
         0,
         CTestWebServers::ProxyUser},
        {"stored wrong, then right from the dialog",
         "pupil",
         "guess",
         {{true, CTestWebServers::ProxyUser, CTestWebServers::ProxyPassword}},
         S_OK,
         1,
         CTestWebServers::ProxyUser},
        {"none stored, dialog wrong then right",
         nullptr,
         nullptr,
         {{true, "pupil", "guess"}, {true, CTestWebServers::ProxyUser, CTestWebServers::ProxyPassword}},
         S_OK,
         2,
         CTestWebServers::ProxyUser},
        {"dialog cancelled",
         nullptr,
         nullptr,
         {{false, "", ""}},
         E_ABORT,
         1,
         "",
         ": the proxy's demand for credentials was refused"},
        {"stored wrong, dialog cancelled",
         "pupil",
         "guess",
         {{false, "", ""}},
         E_ABORT,
         1,
         "pupil",
         refusedThem},
    };
    for (bool https : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(https ? "https: " : "http: ") + c.what);
            TestProxyHandler handler;
            UseProxy(handler, c.storedUser ? c.storedUser : "", c.storedPassword ? c.storedPassword : "");
            handler.m_bPromptAllowed = true;
            m_prompt->asked = 0;
            m_prompt->answers.assign(c.answers.begin(), c.answers.end());

            gallery::ConnectionInfo<IProxyObserver> record;
            record.observer = &handler;
            handler.GetProxySettings(record.host, record.port, record.user, record.password);
            record.mode = 2;
            record.onCancel = &IProxyObserver::Cancel;
            record.onCredentials = &IProxyObserver::GetProxyCredentials;
            record.onProgress = &IProxyObserver::OnDataReadProgress;
            const std::string target = Target();
            WriteFile(target, "an older file");
            gallery::QtDownloader downloader;
            EXPECT_EQ(downloader.Download(CAtlString(Url(https, "/small.bin").c_str()),
                                          CAtlString(target.c_str()), &record),
                      c.result);
            EXPECT_EQ(m_prompt->asked, c.prompts);
            EXPECT_EQ(m_prompt->askedPort, c.prompts ? CTestWebServers::ProxyPort : 0);
            EXPECT_EQ(Exists(target), c.result == S_OK);
            EXPECT_EQ(downloader.GetErrorText().IsEmpty(), c.result == S_OK);
            EXPECT_TRUE(QString(downloader.GetErrorText()).endsWith(QString::fromUtf8(c.refusal)))
                << QString(downloader.GetErrorText()).toStdString();
            EXPECT_EQ(QString(handler.m_strUser).toStdString(), c.finalUser);
            if (c.result == S_OK)
            {
                EXPECT_EQ(QString(record.user).toStdString(), c.finalUser);
                EXPECT_EQ(QString(record.password).toStdString(), CTestWebServers::ProxyPassword);
            }
            else
            {
                // Refused once, never asked again.
                EXPECT_EQ(Download(Url(https, "/small.bin"), target, &handler), E_ABORT);
                EXPECT_EQ(m_prompt->asked, c.prompts);
            }
            m_prompt->askedPort = 0;
        }
}

TEST_F(HttpDownloaderTest, ProxyDemandsWithoutAnyoneToAnswer)
{
    // A proxy record without an observer: nobody gives credentials.
    gallery::ConnectionInfo<IProxyObserver> record;
    record.host = CAtlString(L"127.0.0.1");
    record.port = CTestWebServers::ProxyPort;
    record.mode = 2;
    gallery::QtDownloader downloader;
    const std::string target = Target();
    EXPECT_EQ(downloader.Download(CAtlString(Url(false, "/small.bin").c_str()), CAtlString(target.c_str()),
                                  &record),
              E_ABORT);
    EXPECT_FALSE(Exists(target));

    // An origin server's 407 on a direct connection is no proxy's demand:
    // nobody is asked, and it fails like any other status.
    TestProxyHandler handler;
    handler.m_bPromptAllowed = true;
    EXPECT_EQ(Download(StubUrl(false, "/origin407"), target, &handler), E_FAIL);
    EXPECT_EQ(handler.asked, 0);
    EXPECT_EQ(m_prompt->asked, 0);
    EXPECT_FALSE(Exists(target));
}

// The question takes a second of the test clock, more than the transfer may
// stay quiet; only the transfer's own time counts.
TEST_F(HttpDownloaderTest, TheTimeTheDialogTakesDoesNotCount)
{
    TestProxyHandler handler;
    UseProxy(handler, "", "");
    handler.m_bPromptAllowed = true;
    m_prompt->answers = {{true, CTestWebServers::ProxyUser, CTestWebServers::ProxyPassword, 1000}};
    CAtlString reason;
    EXPECT_EQ(Download(Url(true, "/small.bin"), Target(), &handler, QuickToGiveUp(), &reason), S_OK)
        << QString(reason).toStdString();
    EXPECT_EQ(m_prompt->asked, 1);
}

// The download runs on the GUI thread, a worker with its own event loop and a
// plain POSIX thread; credentials are asked on that thread.
TEST_F(HttpDownloaderTest, RunsOnAnyThread)
{
    for (const char* where : {"GUI thread", "QThreadWithLoop", "POSIX thread"})
    {
        SCOPED_TRACE(where);
        TestProxyHandler handler;
        UseProxy(handler, "", "");
        handler.m_bPromptAllowed = true;
        m_prompt->answers = {{true, CTestWebServers::ProxyUser, CTestWebServers::ProxyPassword}};
        const std::string target = Target();
        std::atomic<QThread*> ranOn{nullptr};
        const auto job = [&]()
        {
            ranOn = QThread::currentThread();
            return int(Download(Url(true, "/large.bin"), target, &handler));
        };
        int result = -1;
        if (std::string(where) == "GUI thread")
            result = job();
        else if (std::string(where) == "QThreadWithLoop")
        {
            QThreadWithLoop thread(job);
            thread.start();
            WaitForThreadWithQtEvents(&thread);
            result = thread.GetResult();
        }
        else
            std::thread([&]() { result = job(); }).join();
        EXPECT_EQ(result, S_OK);
        EXPECT_EQ(vxtest::readFile(target).value_or("").size(), size_t(3 << 20));
        EXPECT_EQ(handler.askedOn, ranOn.load());
        EXPECT_EQ(std::string(where) == "GUI thread", ranOn.load() == QCoreApplication::instance()->thread());
    }
}

TEST_F(HttpDownloaderTest, OneDownloaderServesSeveralDownloads)
{
    gallery::QtDownloader downloader;
    gallery::ConnectionInfo<IProxyObserver> direct;
    const std::string small = Pattern(20000);
    const struct
    {
        const char* path;
        long result;
    } steps[] = {{"/small.bin", S_OK}, {"/missing.bin", E_FAIL}, {"/small.bin?again", S_OK}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.path);
        const std::string target = Target();
        EXPECT_EQ(downloader.Download(CAtlString(Url(false, step.path).c_str()), CAtlString(target.c_str()),
                                      &direct),
                  step.result);
        EXPECT_EQ(vxtest::readFile(target).value_or("<no file>"), step.result == S_OK ? small : "<no file>");
        EXPECT_EQ(downloader.GetStatusCode(), step.result == S_OK ? 200 : 404);
    }
}

// The fan-out object of an installation, as far as the downloader uses it.
struct FakeFanOut
{
    IProxyObserver* GetProxyObserver() { return proxy; }
    long OnDataProgress(unsigned done, unsigned total)
    {
        calls.emplace_back(done, total);
        return 0;
    }
    IProxyObserver* proxy = nullptr;
    std::vector<std::pair<unsigned, unsigned>> calls;
};

TEST_F(HttpDownloaderTest, ReportsByteProgressInWholePercents)
{
    TestProxyHandler handler;
    FakeFanOut fanOut;
    fanOut.proxy = &handler;
    EXPECT_EQ(gallery::DownloadUrlToFile(CAtlString(StubUrl(false, "/drip?n=20&ms=40").c_str()),
                                         CAtlString(Target().c_str()), &fanOut),
              S_OK);
    ASSERT_FALSE(fanOut.calls.empty());
    int last = -1;
    for (const auto& [done, total] : fanOut.calls)
    {
        EXPECT_EQ(total, 20u);
        const int percent = int(double(done) * 100 / total);
        EXPECT_GT(percent, last);
        EXPECT_LT(percent, 100);
        last = percent;
    }
    EXPECT_GE(fanOut.calls.size(), 3u);
    EXPECT_EQ(handler.lastDone, 20);
    EXPECT_EQ(handler.lastTotal, 20);

    FakeFanOut* none = nullptr;
    EXPECT_EQ(gallery::DownloadUrlToFile(CAtlString(Url(false, "/small.bin").c_str()),
                                         CAtlString(Target().c_str()), none),
              S_OK);
}

} // namespace
