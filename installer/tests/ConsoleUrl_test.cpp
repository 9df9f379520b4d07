// The console actions with a web source: lighttpd serves the sample gallery
// over http and https (its CA a system CA there) in a private network
// (tinyproxy with basic authentication in front of it for the proxy case);
// the program runs in the same network.
// Tests skip without a private network.
#include "installer/core/Configuration.h"
#include "installer/core/InstallationController.h"
#include "installer/core/Output.h"
#include "installer/core/WorkFlow.h"
#include "installer/tests/RunProgram.h"
#include "platform/services/HttpTransfer.h"
#include "testing/LinkRacer.h"
#include "testing/Sandbox.h"
#include "testing/ThreadEnd.h"
#include "testing/WebServers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using vxtest::CTestWebServers;

namespace
{

std::string g_skip;
std::unique_ptr<vxtest::TempDir> g_folder;
std::unique_ptr<CTestWebServers> g_servers;

class ServersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string why;
        if (!vxtest::EnterPrivateNetworkWithHosts(CTestWebServers::Hosts(), &why))
        {
            g_skip = "no private network namespace: " + why;
            return;
        }
        g_folder = std::make_unique<vxtest::TempDir>("quorvaneweb");
        g_servers = std::make_unique<CTestWebServers>();
        // Servers that do not start fail the program; its tests skip.
        if (!g_servers->Start(g_folder->path(), &why, true, false))
        {
            g_skip = "servers did not start: " + why;
            ADD_FAILURE() << g_skip;
        }
        else if (const std::string refused =
                     vxtest::TrustServersCaAsSystemCa(*g_servers, g_folder->path() + "/ca");
                 !refused.empty())
        {
            g_skip = refused;
            ADD_FAILURE() << g_skip;
        }
        else
        {
            m_caTrusted = true;
            CHttpTransfer::AddTrustedCaCertificates(QString::fromStdString(g_servers->CaFile()));
        }
    }
    void TearDown() override
    {
        if (m_caTrusted)
            vxtest::UntrustServersCa();
        g_servers.reset();
        g_folder.reset();
    }

private:
    bool m_caTrusted = false;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ServersEnvironment);

using installertest::Outcome;
using installertest::RunProgram;

// What a started script wrote to marker, once its whole line is there: the
// shell makes the file before it writes the line. Waits as long as that
// takes, up to a minute; what was there then, "<not started>" for nothing.
std::string StartedScriptsLine(const std::string& marker)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;)
    {
        const std::optional<std::string> line = vxtest::readFile(marker);
        if ((line && !line->empty() && line->back() == '\n') || std::chrono::steady_clock::now() > until)
            return line.value_or("<not started>");
        QThread::msleep(20);
    }
}

// The folders below root whose names start with "gallery" (links are not
// followed).
std::vector<std::string> GalleryFoldersBelow(const std::string& root)
{
    std::vector<std::string> found;
    const QDir dir(QString::fromStdString(root));
    for (const QString& name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden))
    {
        const std::string path = root + "/" + name.toStdString();
        if (name.startsWith(QLatin1String("gallery")))
            found.push_back(path);
        const std::vector<std::string> deeper = GalleryFoldersBelow(path);
        found.insert(found.end(), deeper.begin(), deeper.end());
    }
    return found;
}

const char kRecord[] = "<categories>\n"
                       "    <category id=\"http://sci-0001/bio\" version=\"1.0\" />\n"
                       "    <category id=\"http://sci-0001/chem\" version=\"1.0\" />\n"
                       "</categories>\n";

class ConsoleUrlTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
        m_name = "gallery" + std::to_string(++s_count);
        const Outcome generated = RunProgram(SAMPLE_PATH, {Cd(), "--default-source", Url()});
        ASSERT_EQ(generated.code, 0) << generated.err;
        // The server holds what the medium holds below "Gallery Data Files".
        ASSERT_TRUE(QDir().rename(QString::fromStdString(Cd() + "/Gallery Data Files"),
                                  QString::fromStdString(g_servers->DocumentRoot() + "/" + m_name)));
    }
    std::string Cd() const { return sandbox.root() + "/cd"; }
    std::string Collection() const { return Cd() + "/Sample Science.gallerycollection"; }
    std::string Url() const { return std::string("http://") + CTestWebServers::Host + "/" + m_name; }
    std::string Checked() const { return "Checking connection to: " + Url() + "\nCheck succeeded.\n"; }
    Outcome Quorvane(const std::vector<std::string>& args) const { return RunProgram(QUORVANE_PATH, args); }
    std::string Record(const std::string& gallery) const
    {
        return vxtest::readFile(gallery + "/Uninstall/updateinfo.xml").value_or("<none>");
    }

    std::string m_name;
    static int s_count;
};

int ConsoleUrlTest::s_count = 0;

TEST_F(ConsoleUrlTest, InstallFromTheServerDirectAndThroughTheProxy)
{
    const std::string gallery = sandbox.root() + "/gallery";
    Outcome run = Quorvane({"--installall", "-configuration", Collection(), "-allowdownload", "-destination",
                            gallery, "-verbose"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, Checked() + "Downloading:  \t[0%] gallery_categories.xml\n"
                                   "Reading:  \t[0%] gallery_categories.xml\n"
                                   "Downloading:  \t[25%] (bio) packages/bio.zip\n"
                                   "Downloading:  \t[50%] (bio) packages/bio.zip\n"
                                   "Installing:  \t[50%] (bio) packages/bio.zip\n"
                                   "Downloading:  \t[75%] (chem) packages/chem.zip\n"
                                   "Downloading:  \t[100%] (chem) packages/chem.zip\n"
                                   "Installing:  \t[100%] (chem) packages/chem.zip\n"
                                   "Done.\n");
    EXPECT_EQ(Record(gallery), kRecord);
    // The job's working folder in the temp folder is gone, with the
    // package folder the downloads made in it.
    EXPECT_EQ(GalleryFoldersBelow(sandbox.tmp()), std::vector<std::string>{});

    // Through the authenticating proxy, with the credentials of the command line.
    const size_t proxyLogBefore = g_servers->ProxyLog().size();
    const std::string other = sandbox.root() + "/other";
    run = Quorvane({"--installsome", "-configuration", Collection(), "-allowdownload", "-destination", other,
                    "-c", "bio", "-overrideproxy", "-proxy",
                    "127.0.0.1:" + std::to_string(CTestWebServers::ProxyPort), "-username",
                    CTestWebServers::ProxyUser, "-password", CTestWebServers::ProxyPassword});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, Checked() + "Done.\n");
    EXPECT_EQ(Record(other),
              "<categories>\n    <category id=\"http://sci-0001/bio\" version=\"1.0\" />\n</categories>\n");
    EXPECT_NE(g_servers->ProxyLog().substr(proxyLogBefore).find("packages/bio.zip"), std::string::npos);

    // Wrong proxy password: the check fails and nothing is installed. The
    // message is followed by the proxy's refusal on a line of its own.
    const std::string third = sandbox.root() + "/third";
    run = Quorvane({"--installall", "-configuration", Collection(), "-allowdownload", "-destination", third,
                    "-overrideproxy", "-proxy", "127.0.0.1:" + std::to_string(CTestWebServers::ProxyPort),
                    "-username", CTestWebServers::ProxyUser, "-password", "wrong"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("Could not download the file:\n" + Url() +
                                "\nMake sure the computer has an active Internet connection.\n"
                                "Quorvane: " +
                                Url() +
                                "/gallery_categories.xml: the proxy refused the user name and password\n",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(Record(third), "<none>");
}

TEST_F(ConsoleUrlTest, DownloadALocalSourceThenInstallFromIt)
{
    const std::string mirror = sandbox.root() + "/mirror";
    Outcome run = Quorvane({"--downloadall", "-configuration", Collection(), "-destination", mirror});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, Checked() + "Done.\n");
    for (const char* file : {"/gallery_categories.xml", "/packages/bio.zip", "/packages/chem.zip"})
        EXPECT_TRUE(vxtest::readFile(mirror + file).has_value()) << file;
    EXPECT_EQ(Record(mirror), kRecord);

    // -source names the server explicitly; only chem.
    const std::string partial = sandbox.root() + "/partial";
    run = Quorvane({"--downloadsome", "-configuration", Collection(), "-destination", partial, "-source",
                    Url(), "-c", "chem", "-c", "nope"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, Checked() + "alias not found: nope\nDone.\n");
    EXPECT_TRUE(vxtest::readFile(partial + "/packages/chem.zip").has_value());
    EXPECT_FALSE(vxtest::readFile(partial + "/packages/bio.zip").has_value());

    // A -source URL that does not answer is what gets checked.
    run = Quorvane({"--downloadall", "-configuration", Collection(), "-destination", partial, "-source",
                    Url() + "-missing"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out.rfind("Checking connection to: " + Url() + "-missing\n", 0), 0u) << run.out;

    // The mirror is a medium now.
    const std::string gallery = sandbox.root() + "/gallery";
    run = Quorvane(
        {"--installall", "-configuration", Collection(), "-source", mirror, "-destination", gallery});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Done.\n");
    EXPECT_EQ(Record(gallery), kRecord);
    EXPECT_EQ(g_servers->CountRequests(m_name + "/packages/bio.zip"), 1);
}

// After a download over https (the package transfers run on the job's
// threads, each with its network thread) the program ends with 0 even when
// those threads' TLS clean-up ends only after its exit handlers have run
// (testing/ThreadEnd.h forces that order).
TEST_F(ConsoleUrlTest, EndsCleanlyAfterAnHttpsDownload)
{
    const std::string mirror = sandbox.root() + "/mirror";
    const std::string https = std::string("https://") + CTestWebServers::Host + "/" + m_name;
    const vxtest::EnvironmentEntries hold = vxtest::ThreadEndHoldEnvironment("libcrypto");
    installertest::Environment environment;
    for (const auto& [name, value] : hold)
        environment.emplace_back(name, value.c_str());
    const Outcome run = RunProgram(
        QUORVANE_PATH,
        {"--downloadall", "-configuration", Collection(), "-destination", mirror, "-source", https},
        environment);
    EXPECT_TRUE(run.exited) << "signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Checking connection to: " + https + "\nCheck succeeded.\nDone.\n");
    for (const char* file : {"/gallery_categories.xml", "/packages/bio.zip", "/packages/chem.zip"})
        EXPECT_TRUE(vxtest::readFile(mirror + file).has_value()) << file;
    EXPECT_GE(vxtest::ThreadsHeldUntilExit(run.err), 1) << run.err;
}

// A download folder where another user planted a link to a folder of
// another (here "packages" or "Uninstall" pointing elsewhere): the download
// refuses the link and says so; nothing is written where it points. A run
// with root rights follows only links root owns (an ordinary user's run
// follows its own), so the cases need root and a second user.
TEST_F(ConsoleUrlTest, LinksPlantedInADownloadFolderAreRefused)
{
    const passwd* nobody = getpwnam("nobody");
    const bool othersLinks = geteuid() == 0 && nobody;
    for (const char* planted : {"packages", "Uninstall"})
    {
        SCOPED_TRACE(planted);
        if (!othersLinks)
            continue;
        const std::string mirror = sandbox.root() + "/mirror-" + planted;
        const std::string victim = sandbox.root() + "/victim-" + planted;
        vxtest::makeDirs(mirror);
        vxtest::makeDirs(victim);
        ASSERT_EQ(symlink(victim.c_str(), (mirror + "/" + planted).c_str()), 0);
        if (othersLinks)
            ASSERT_EQ(lchown((mirror + "/" + planted).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        const Outcome run =
            Quorvane({"--downloadall", "-configuration", Collection(), "-destination", mirror});
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find("refused: " + mirror + "/" + planted + " is a link"), std::string::npos)
            << run.err;
        EXPECT_TRUE(QDir(QString::fromStdString(victim)).isEmpty()) << victim;
    }
}

// Root downloads every package into a folder below another user's folder
// while that user trades the download folder for a link to a folder of
// root's (the canary) and back, in a loop: the download folder is made and
// held once, so the canary never receives a file; a run either fills the
// real folder or fails with a message.
TEST_F(ConsoleUrlTest, ADownloadFolderSwappedDuringTheRunNeverRedirectsRootsWrites)
{
    const passwd* user = vxtest::OtherUser();
    if (!user)
        GTEST_SKIP() << "needs root and a second user (\"nobody\")";
    const vxtest::SharedFolder folderForAll("quorvane-download");
    ASSERT_NE(folderForAll.path(), "");
    const std::string shared = folderForAll.path();
    const std::string home = shared + "/home", canary = shared + "/canary", folder = home + "/G";
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(chown(home.c_str(), user->pw_uid, user->pw_gid), 0);
    ASSERT_EQ(mkdir(canary.c_str(), 0755), 0);
    ASSERT_EQ(symlink(canary.c_str(), (folder + ".link").c_str()), 0);
    ASSERT_EQ(lchown((folder + ".link").c_str(), user->pw_uid, user->pw_gid), 0);

    const unsigned timings[][2] = {{2000, 1000}, {500, 3000}, {100, 5000}};
    int succeeded = 0;
    for (const auto& timing : timings)
    {
        if (!vxtest::LinkRacer::Exists(folder))
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        vxtest::LinkRacer racer(*user, folder, folder + ".link", timing[0], timing[1]);
        ASSERT_TRUE(racer.Start());
        const Outcome run =
            Quorvane({"--downloadall", "-configuration", Collection(), "-destination", folder});
        racer.Stop();
        EXPECT_EQ(QDir(QString::fromStdString(canary)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
        if (run.code != 0)
        {
            EXPECT_NE(run.err, "");
            continue;
        }
        ++succeeded;
        for (const char* file : {"/gallery_categories.xml", "/packages/bio.zip", "/packages/chem.zip"})
            EXPECT_TRUE(vxtest::readFile(folder + file).has_value()) << file;
    }
    std::printf("%d of 3 downloads succeeded while the folder was swapped\n", succeeded);
}

// A package whose collection description gives its size cannot bring more:
// the transfer stops there and the package fails.
TEST_F(ConsoleUrlTest, APackageLargerThanDescribedFails)
{
    const std::string description = g_servers->DocumentRoot() + "/" + m_name + "/gallery_categories.xml";
    std::string text = vxtest::readFile(description).value_or("");
    const std::string bioFile = ">packages/bio.zip</file>";
    const size_t at = text.find(bioFile);
    ASSERT_NE(at, std::string::npos) << text;
    const size_t open = text.rfind("<file ", at);
    text.insert(open + 6, "size=\"100\" ");
    std::ofstream(description, std::ios::binary | std::ios::trunc) << text;
    const std::string gallery = sandbox.root() + "/gallery";
    const Outcome run =
        Quorvane({"--installall", "-configuration", Collection(), "-allowdownload", "-destination", gallery});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, Checked());
    // The reason carries the transfer's own words.
    EXPECT_EQ(
        run.err.rfind("Quorvane: failed: bio\nQuorvane: packages/bio.zip: it could not be fetched from the "
                      "source (" +
                          Url() + "/packages/bio.zip: the answer is larger than the 100 bytes expected)",
                      0),
        0u)
        << run.err;
    EXPECT_EQ(Record(gallery),
              "<categories>\n    <category id=\"http://sci-0001/chem\" version=\"1.0\" />\n</categories>\n");
}

// The application object the transfers need, made once.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "selfupdate";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// The connection check and the fetch of the description that follows it
// keep one deadline together: what the check took (by the clock handed in)
// is what the fetch has less; a check that took it all leaves the fetch
// nothing, and the open, with no kept copy to fall back on, fails without
// fetching. The open ends the step: the next one has the whole deadline.
TEST_F(ConsoleUrlTest, TheCheckAndTheFetchKeepOneDeadline)
{
    EnsureApplication();
    const int64_t deadline = kFetchedXmlDeadlineMs;
    struct Case
    {
        const char* what;
        int64_t checkTakesMs;
        int64_t leftMs;
        bool opens;
    } const cases[] = {
        {"a check of 10 s", 10000, deadline - 10000, true},
        {"a check of all the deadline", deadline, 0, false},
        {"a check past the deadline", deadline + 60000, 0, false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto configuration = std::make_shared<quorvane::CConfiguration>();
        ASSERT_TRUE(quorvane::OpenConfigurationCollection(
            *configuration, CVeltraFilePath(UTF8ToCAtlString(Collection().c_str()))));
        configuration->GalleryFolder = CVeltraDirectoryPath(
            UTF8ToCAtlString((sandbox.root() + "/gallery" + std::to_string(++n)).c_str()));
        quorvane::CInstallationController controller;
        controller.SetConfiguration(configuration);
        // Each reading of the clock is the check's length later than the last.
        int64_t now = 0;
        controller.SetCatalogueDeadline(deadline,
                                        [&now, &c]()
                                        {
                                            const int64_t read = now;
                                            now += c.checkTakesMs;
                                            return read;
                                        });
        const CAtlString url = UTF8ToCAtlString(Url().c_str());
        controller.SetSourceLocation(url);
        EXPECT_EQ(controller.CatalogueTimeLeftMs(), deadline);
        ASSERT_TRUE(controller.TestConnection(url));
        EXPECT_EQ(controller.CatalogueTimeLeftMs(), c.leftMs);
        EXPECT_EQ(controller.OpenInstallation(nullptr), c.opens);
        EXPECT_EQ(controller.CatalogueTimeLeftMs(), deadline);
    }
}

// The self-update over https: only a verified installer starts, and the
// arguments kept for the restart hold no password.
TEST(SelfUpdateCheckTest, OnlyAVerifiedUpdateStarts)
{
    if (!g_skip.empty())
        GTEST_SKIP() << g_skip;
    EnsureApplication();
    vxtest::Sandbox sandbox;
    const std::string www = g_servers->DocumentRoot() + "/update";
    vxtest::makeDirs(www);
    const std::string marker = sandbox.root() + "/started";
    const std::string script = "#!/bin/sh\necho \"$@\" > '" + marker + "'\n";
    std::ofstream(www + "/setup.run") << script;
    const std::string digest =
        QCryptographicHash::hash(QByteArray::fromStdString(script), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    const std::string local = sandbox.root() + "/Quorvane.xml";
    auto configuration = std::make_shared<quorvane::CConfiguration>();
    quorvane::CCmdLineContext context;
    context.SetArguments({"-guid", "sci-0001", "-password", "secret", "-username", "teacher"});

    struct
    {
        const char* name;
        std::string scheme;
        std::string digest;
        bool started;
    } cases[] = {
        {"http description", "http", digest, false},
        {"wrong digest", "https", std::string(64, 'a'), false},
        {"verified", "https", digest, true},
    };
    for (const auto& c : cases)
    {
        std::remove(marker.c_str());
        const std::string folder = c.scheme + "://" + CTestWebServers::Host + "/update";
        std::ofstream(local) << "<Location><Product CurrentVersion='1.1.0.0' RemoteVersionFile='remote.xml' "
                             << "RemoteVersionFileURL='" << folder << "'/></Location>";
        std::ofstream(www + "/remote.xml")
            << "<Updates><Product UpdateVersion='1.2.0.0' UpdateInstallFile='setup.run' UpdateInstallURL='"
            << folder << "' UpdateArgument='--from-update' UpdateInstallSHA256='" << c.digest
            << "'/></Updates>";
        int asked = 0;
        SelfUpdateUi ui;
        ui.askToUpdate = [&asked]()
        {
            ++asked;
            return true;
        };
        const bool started = quorvane::CWorkFlow::CheckForSelfUpdate(
            quorvane::CWorkFlow::CreateContext(context, configuration), ui, CAtlString(local.c_str()));
        EXPECT_EQ(started, c.started) << c.name;
        EXPECT_EQ(asked, c.scheme == "https" ? 1 : 0) << c.name;
        // Nothing started has nothing to wait for.
        EXPECT_EQ(c.started ? StartedScriptsLine(marker) : vxtest::readFile(marker).value_or("<not started>"),
                  c.started ? "--from-update\n" : "<not started>")
            << c.name;
    }
    // -justupdated's side: the arguments come back without the password, once.
    QStringList restored;
    EXPECT_TRUE(quorvane::CWorkFlow::LoadRestartArguments(restored));
    EXPECT_EQ(restored, (QStringList{"-guid", "sci-0001", "-username", "teacher"}));
    restored.clear();
    EXPECT_TRUE(quorvane::CWorkFlow::LoadRestartArguments(restored));
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_TRUE(quorvane::CWorkFlow::SaveRestartArguments({"-password:x", "a", "--password", "y", "b"}));
    EXPECT_TRUE(quorvane::CWorkFlow::LoadRestartArguments(restored));
    EXPECT_EQ(restored, (QStringList{"a", "b"}));
}

// The wizard runs the self-update check first: OK on its question starts
// the verified installer and ends the wizard with 0 before any window;
// Cancel goes on to the gallery chooser.
TEST(SelfUpdateCheckTest, TheWizardAsksBeforeAnyWindow)
{
    if (!g_skip.empty())
        GTEST_SKIP() << g_skip;
    EnsureApplication();
    // A started update asks the application's loop to end, and every event
    // loop of the thread returns at once until the application's loop runs
    // again: run it once around this test.
    const auto clearQuitRequest = []()
    {
        QTimer::singleShot(0, []() { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    };
    clearQuitRequest();
    vxtest::Sandbox sandbox;
    quorvane::Output::InitializeStringTable();
    const std::string www = g_servers->DocumentRoot() + "/wizard-update";
    vxtest::makeDirs(www);
    const std::string marker = sandbox.root() + "/started";
    const std::string program = "#!/bin/sh\necho started > '" + marker + "'\n";
    std::ofstream(www + "/setup.run") << program;
    const std::string folder = std::string("https://") + CTestWebServers::Host + "/wizard-update";
    std::ofstream(www + "/remote.xml")
        << "<Updates><Product UpdateVersion='1.2.0.0' UpdateInstallFile='setup.run' UpdateInstallURL='"
        << folder << "' UpdateInstallSHA256='"
        << QCryptographicHash::hash(QByteArray::fromStdString(program), QCryptographicHash::Sha256)
               .toHex()
               .toStdString()
        << "'/></Updates>";
    const std::string local = sandbox.root() + "/Quorvane.xml";
    std::ofstream(local) << "<Location><Product CurrentVersion='1.1.0.0' RemoteVersionFile='remote.xml' "
                         << "RemoteVersionFileURL='" << folder << "'/></Location>";
    for (const bool ok : {false, true})
    {
        std::vector<std::string> asked;
        quorvane::WizardUi ui;
        ui.askOkCancel = [&asked, ok](const QString&, const QString& text)
        {
            asked.push_back(text.toStdString());
            return ok;
        };
        ui.chooseGallery = [&asked](std::shared_ptr<quorvane::CConfiguration>, quorvane::UninstallCallback)
        {
            asked.push_back("chooser");
            return 0;
        };
        quorvane::CWorkFlow flow;
        flow.SetWizardUi(ui);
        flow.SetSelfUpdateDescription(CAtlString(local.c_str()));
        EXPECT_EQ(flow.Normal(quorvane::CCmdLineContext(), std::make_shared<quorvane::CConfiguration>()), 0);
        const std::vector<std::string> expected =
            ok ? std::vector<std::string>{"There is an update for the application. Click OK to start."}
               : std::vector<std::string>{"There is an update for the application. Click OK to start.",
                                          "chooser"};
        EXPECT_EQ(asked, expected) << ok;
        EXPECT_EQ(ok ? StartedScriptsLine(marker) : vxtest::readFile(marker).value_or("<not started>"),
                  ok ? "started\n" : "<not started>")
            << ok;
    }
    QStringList restored;
    quorvane::CWorkFlow::LoadRestartArguments(restored);
    clearQuitRequest();
}

} // namespace
