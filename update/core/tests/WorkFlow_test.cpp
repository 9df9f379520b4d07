// The update workflow and the factory with a scripted front-end struct and
// a table downloader: due test, record, window, proxy settings and the
// verified self-update.
#include "update/core/ApplicationFactory.h"
#include "update/core/ProductListController.h"
#include "update/core/RecordKeeper.h"

#include "platform/services/Proxy.h"
#include "testing/Sandbox.h"
#include "update/core/tests/TableDownloader.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstring>

using namespace update;

namespace
{

// The day the workflow's clock reports through SetToday in Factory; the tables give days as
// offsets from it, e.g. kToday - 40 is forty days back, past a 30-day interval, and kToday - 10 is
// within it.
const int kToday = 2461025;
// Body of the installer the table serves; the right-digest cases publish its SHA-256, and the
// startDetached hook reads the started file back to compare with it.
const char* const kInstaller = "#!/bin/sh\necho new version\n";

class WorkFlowTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        share = sandbox.prefix() + "/share";
        vxtest::makeDirs(share);
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(sandbox.tmp().c_str()));
        downloader = std::make_shared<updatetest::TableDownloader>();
        Write(share + "/products.xml",
              "<Catalogue Version=\"1.0.0.0\"><Product Name=\"Suite\" BaseXml=\"Suite\"/>"
              "</Catalogue>");
        Write(share + "/Suite.xml",
              "<U><Product CurrentVersion=\"1.0.0.0\" RemoteVersionFileURL=\"https://u.example\" "
              "RemoteVersionFile=\"suite.xml\"/></U>");
    }
    // Resets the process-wide temp directory so this sandbox's path does not carry over into later
    // tests in the same process.
    void TearDown() override { CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath()); }

    // Binary mode, replacing any earlier file; the bytes land exactly as given.
    static void Write(const std::string& path, const std::string& text)
    {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    void Offer(const char* version)
    {
        downloader->files["https://u.example/suite.xml"] =
            std::string("<U><Product UpdateVersion=\"") + version + "\"/></U>";
    }

    // The tool's own descriptions: a newer version whose installer is at
    // installUrl with the given digest.
    void OfferSelfUpdate(const std::string& installUrl, const std::string& digest)
    {
        Write(share + "/VeltraProductUpdate.xml",
              "<U><Product CurrentVersion=\"1.1.68.0\" RemoteVersionFileURL=\"https://tool.example/\" "
              "RemoteVersionFile=\"tool.xml\"/></U>");
        // The tool's remote description gives the installer's folder, file name, argument,
        // fallback web page and expected digest.
        downloader->files["https://tool.example/tool.xml"] =
            "<U><Product UpdateVersion=\"1.2.0.0\" UpdateInstallURL=\"" + installUrl +
            "\" UpdateInstallFile=\"setup.run\" UpdateArgument=\"--from-tool\" "
            "UpdateWebPage=\"https://tool.example/page\" "
            "UpdateInstallSHA256=\"" +
            digest + "\"/></U>";
        // Keyed as UpdateInstallURL followed by UpdateInstallFile, which is why every installUrl
        // in the table ends with a slash.
        downloader->files[installUrl + "setup.run"] = kInstaller;
    }
    // Lower-case hex SHA-256, the form UpdateInstallSHA256 carries; Digest("other") differs from
    // the digest of kInstaller and drives the wrong-digest case.
    static std::string Digest(const std::string& text)
    {
        return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    }

    // A factory over the fixture with the scripted front-end.
    std::unique_ptr<CApplicationFactory> Factory(std::vector<std::string> args)
    {
        auto factory = std::make_unique<CApplicationFactory>(CAtlString(share.c_str()));
        // Every fetch goes to the table and is recorded in requests, so no test touches the
        // network; this has to happen before Parse and Run.
        factory->WorkFlow().m_downloader = downloader;
        factory->WorkFlow().SetToday([]() { return kToday; });
        UpdateUi ui;
        // Stands in for the window: it records what the window would receive, and with
        // changeInterval it edits the record as a user would, so the table can check that the
        // change is saved afterwards.
        ui.showMainWindow = [this](std::shared_ptr<CProductListController> controller,
                                   std::shared_ptr<ProxyHandlerBase> proxy,
                                   std::shared_ptr<CRecordKeeper> record)
        {
            ++windows;
            promptAllowedInWindow = proxy->m_bPromptAllowed;
            updateInWindow = controller->IsUpdateAvailable();
            lastCheckedShown = record->m_lastChecked;
            if (changeInterval)
                record->m_interval = 7;
        };
        // Always answers yes and counts the questions, so every offered self-update proceeds to
        // download and verification.
        ui.selfUpdate.askToUpdate = [this]()
        {
            ++asked;
            return true;
        };
        ui.selfUpdate.warnDownloadFailed = [this]() { ++warned; };
        ui.selfUpdate.offerWebPage = [this](const CAtlString& page)
        { offered.push_back(QString(page).toStdString()); };
        // Starts nothing. It keeps the arguments and the program file's content (empty if
        // unreadable), then returns startSucceeds, which lets a case fake a failed start.
        ui.selfUpdate.startDetached = [this](const QString& program, const QStringList& arguments)
        {
            startedArgs = arguments;
            startedBody = vxtest::readFile(program.toStdString()).value_or("");
            return startSucceeds;
        };
        factory->WorkFlow().SetUi(ui);
        // argv points into argStore's strings, so both live in the fixture. The strings are
        // writable, which the proxy test relies on when it reads the password's bytes back after
        // Parse.
        argStore = std::move(args);
        argv.clear();
        // Parse takes argc and argv the way main gets them, with the program name first.
        argv.push_back(const_cast<char*>("VeltraProductUpdate"));
        for (auto& a : argStore)
            argv.push_back(a.data());
        factory->Parse(static_cast<int>(argv.size()), argv.data());
        return factory;
    }
    // Any checkUpdates other than 1 stores the check as off. The day is written through
    // m_newLastChecked; the tables expect Load to return it as m_lastChecked. A failed Save ends
    // only this helper, so the calling test goes on.
    void StoreRecord(int checkUpdates, int interval, int lastChecked)
    {
        CRecordKeeper record;
        record.m_checkUpdates = checkUpdates == 1;
        record.m_interval = interval;
        record.m_newLastChecked = lastChecked;
        ASSERT_TRUE(record.Save());
    }
    // Loads fresh on each call, so it sees what the run has just saved.
    CRecordKeeper Stored()
    {
        CRecordKeeper record;
        record.Load();
        return record;
    }

    std::string share;
    std::shared_ptr<updatetest::TableDownloader> downloader;
    std::vector<std::string> argStore;
    std::vector<char*> argv;
    // Bumped by the hooks; the table tests reset them before each case.
    int windows = 0, asked = 0, warned = 0;
    // changeInterval makes the window hook set the interval to 7; startSucceeds is what
    // startDetached returns.
    bool promptAllowedInWindow = false, updateInWindow = false, changeInterval = false, startSucceeds = true;
    // Stays -1 until a window is shown.
    int lastCheckedShown = -1;
    std::vector<std::string> offered;
    QStringList startedArgs;
    std::string startedBody;
};

} // namespace

TEST_F(WorkFlowTest, SilentRunTable)
{
    // requests: whether any download is expected; window: whether the main window comes up.
    struct Case
    {
        const char* name;
        int checkUpdates, interval, lastChecked;
        const char* offered; // null: the server has nothing
        bool requests, window;
        int savedLastChecked; // -1: nothing written at all
    };
    // Traced: "off" and "not due" (10 days against 30) fetch nothing and write nothing. The first
    // start has no stored record, checks, and stamps kToday even with nothing newer. "Server down"
    // keeps kToday - 40, and "update" stamps kToday and shows the window.
    const Case cases[] = {
        {"off", 0, 30, 0, "2.0.0.0", false, false, -1},
        {"not due", 1, 30, kToday - 10, "2.0.0.0", false, false, -1},
        {"first start, nothing newer", 1, 30, 0, "1.0.0.0", true, false, kToday},
        {"due, server down", 1, 30, kToday - 40, nullptr, true, false, kToday - 40},
        {"due, update", 1, 30, kToday - 40, "2.0.0.0", true, true, kToday},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new sandbox per case, with the temp directory repointed to it, so a record or file
        // from an earlier case cannot affect this one.
        vxtest::Sandbox fresh;
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(fresh.tmp().c_str()));
        // Skipped for the first-start case (checks on, day 0), which runs with no stored record at
        // all.
        if (c.checkUpdates == 0 || c.lastChecked != 0)
            StoreRecord(c.checkUpdates, c.interval, c.lastChecked);
        const std::string settings = fresh.configHome() + "/veltrasoft.conf";
        // readFile returns an optional, so comparing before and after also catches a settings file
        // that was absent and got created.
        const auto before = vxtest::readFile(settings);
        downloader->files.clear();
        downloader->requests.clear();
        if (c.offered)
            Offer(c.offered);
        windows = 0;
        // Set in every case, but only a case that shows the window reaches the hook.
        changeInterval = true;
        auto factory = Factory({"-silent"});
        // The GUI stays enabled under -silent; only a parameter error turns it off, as the
        // parameter-error test checks.
        EXPECT_TRUE(factory->m_guiEnabled);
        EXPECT_EQ(factory->Run(), 0);
        EXPECT_EQ(!downloader->requests.empty(), c.requests);
        EXPECT_EQ(windows, c.window ? 1 : 0);
        // Nothing should be saved, so the settings file must be byte-for-byte as before, or still
        // absent.
        if (c.savedLastChecked < 0)
        {
            EXPECT_EQ(vxtest::readFile(settings), before);
            continue;
        }
        EXPECT_EQ(Stored().m_lastChecked, c.savedLastChecked);
        if (c.window)
        {
            EXPECT_TRUE(promptAllowedInWindow);
            EXPECT_TRUE(updateInWindow);
            // The stored value afterwards is kToday, so the window receives the record before the
            // new stamp is written.
            EXPECT_EQ(lastCheckedShown, c.lastChecked); // the loaded day
            EXPECT_EQ(Stored().m_interval, 7);          // the window's change is saved
        }
    }
}

TEST_F(WorkFlowTest, InteractiveRunAlwaysShowsTheWindowAndSavesTheProxy)
{
    // No -silent, so the run is interactive; the proxy options are parsed and saved.
    auto factory =
        Factory({"-overrideproxy", "-proxy", "cache.example:3128", "-username", "ann", "-password", "pw"});
    EXPECT_EQ(factory->Run(), 0);
    EXPECT_EQ(windows, 1); // offline: nothing fetched, window all the same
    EXPECT_TRUE(promptAllowedInWindow);
    // Nothing was fetched, so no day is stamped.
    EXPECT_EQ(Stored().m_lastChecked, 0);
    ProxyHandlerBase stored;
    stored.LoadProxySettings();
    EXPECT_EQ(QString(stored.m_strHost), "cache.example");
    EXPECT_EQ(stored.m_nPort, 3128);
    // The password never reaches the settings, and its argv bytes are gone.
    EXPECT_EQ(vxtest::readFile(sandbox.configHome() + "/veltrasoft.conf").value_or("").find("pw"),
              std::string::npos);
    // The argument was "pw" and now reads "xx" of the same length, because the password's bytes
    // were overwritten in place inside argStore's writable string.
    EXPECT_EQ(std::string(argv.back()), "xx");
}

TEST_F(WorkFlowTest, SelfUpdateTable)
{
    struct Case
    {
        const char* name;
        std::string installUrl;
        bool rightDigest;
        bool startSucceeds;
        bool started, pageOffered, warned;
    };
    // "plain http" and "wrong digest" fall back to offering the web page; "start failed" warns
    // instead. A run that did not start goes on to the window.
    const Case cases[] = {
        {"verified https", "https://tool.example/dl/", true, true, true, false, false},
        {"plain http", "http://tool.example/dl/", true, true, false, true, false},
        {"wrong digest", "https://tool.example/dl/", false, true, false, true, false},
        {"start failed", "https://tool.example/dl/", true, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vxtest::Sandbox fresh;
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(fresh.tmp().c_str()));
        downloader->files.clear();
        // The right digest is that of kInstaller; otherwise the description carries the digest of
        // "other".
        OfferSelfUpdate(c.installUrl, c.rightDigest ? Digest(kInstaller) : Digest("other"));
        // Suite also has an update, so a run that goes on has something to show.
        Offer("2.0.0.0");
        windows = asked = warned = 0;
        offered.clear();
        startedArgs.clear();
        startSucceeds = c.startSucceeds;
        auto factory = Factory({});
        EXPECT_EQ(factory->Run(), 0);
        EXPECT_EQ(asked, 1);
        // Counts as started only if the hook got arguments and reported success, so a start-failed
        // case is not counted as started whether or not the hook ran.
        EXPECT_EQ(!startedArgs.isEmpty() && c.startSucceeds, c.started);
        if (c.started)
        {
            EXPECT_EQ(startedArgs, QStringList{"--from-tool"});
            EXPECT_EQ(startedBody, kInstaller);
            EXPECT_EQ(windows, 0); // the tool ends at once
            EXPECT_FALSE(
                vxtest::readFile(fresh.configHome() + "/veltrasoft.conf").has_value()); // nothing saved
            continue;
        }
        EXPECT_EQ(!offered.empty(), c.pageOffered);
        if (c.pageOffered)
            EXPECT_EQ(offered[0], "https://tool.example/page");
        EXPECT_EQ(warned, c.warned ? 1 : 0);
        EXPECT_EQ(windows, 1); // the run goes on
    }
}

TEST_F(WorkFlowTest, ParameterErrorPrintsOnlyItsLine)
{
    // Each list is rejected: a repeated -silent, -help, a bare word, and an unknown option after
    // -silent.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-silent", "-silent"}, {"-help"}, {"x", "-silent"}, {"-silent", "-bogus"}})
    {
        testing::internal::CaptureStdout();
        auto factory = Factory(args);
        // A parameter error turns the GUI off before Run.
        EXPECT_FALSE(factory->m_guiEnabled);
        EXPECT_EQ(factory->Run(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "error in parameters\n");
        EXPECT_EQ(windows, 0);
        EXPECT_TRUE(downloader->requests.empty());
    }
    // None of the four runs created a settings file.
    EXPECT_FALSE(vxtest::readFile(sandbox.configHome() + "/veltrasoft.conf").has_value());
}

// The real downloader: when the catalogue's server refuses the connection,
// the check names the address and the transfer's reason, not only that it
// failed.
TEST_F(WorkFlowTest, RefusedCatalogueIsNamedWithTheTransfersReason)
{
    // The test relies on nothing listening on this local port, so every connection is refused.
    const std::string refused = "http://127.0.0.1:9";
    Write(share + "/products.xml",
          "<Catalogue Version=\"1.0.0.0\" Url=\"" + refused +
              "/products.xml\"><Product Name=\"Suite\" BaseXml=\"Suite\"/></Catalogue>");
    Write(share + "/Suite.xml", "<U><Product CurrentVersion=\"1.0.0.0\" RemoteVersionFileURL=\"" + refused +
                                    "\" RemoteVersionFile=\"suite.xml\"/></U>");
    // No table here: the factory keeps its own downloader, so the failure text comes from a real
    // transfer.
    CApplicationFactory factory(CAtlString(share.c_str()));
    std::string failure = "<no window>";
    UpdateUi ui;
    ui.showMainWindow = [&](std::shared_ptr<CProductListController> controller,
                            std::shared_ptr<ProxyHandlerBase>, std::shared_ptr<CRecordKeeper>)
    { failure = QString(controller->GetCheckFailure()).toStdString(); };
    // Declines any self-update question so the run reaches the window.
    ui.selfUpdate.askToUpdate = []() { return false; };
    factory.WorkFlow().SetUi(ui);
    // A writable array, as Parse may write into argv's strings.
    char program[] = "VeltraProductUpdate";
    // Null-terminated like main's argv; argc is 1.
    char* args[] = {program, nullptr};
    factory.Parse(1, args);
    factory.Run();
    // rfind at position 0 returns 0 only when the failure text begins with the catalogue's URL and
    // ": ".
    EXPECT_EQ(failure.rfind(refused + "/products.xml: ", 0), 0u) << failure;
    EXPECT_EQ(failure.find("could not be fetched"), std::string::npos) << failure;
}
