// The installed program on an X server (Xvfb), driven by xdotool as a
// person would: the automatic check with an update due and a newer version
// shows the window; a product row's button reaches the browser (a stand-in
// first on PATH that records its arguments), a current row's does not, the
// gallery row's starts the gallery program (a stand-in too); Retry fetches
// the descriptions again; Close ends the run with the day stamped. And the
// verified self-update: its question answered, the installer fetched over
// https starts with its one argument and the tool ends at once, saving
// nothing. Descriptions come from lighttpd in the private network.
//
// Where a button is comes from the same window built in this process (same
// platform, fonts and size, never put on the screen); xdotool reports where
// the program's window is.
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/files/Registry.h"
#include "platform/services/Proxy.h"
#include "testing/ArgsRecord.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"
#include "update/core/ProductListController.h"
#include "update/core/RecordKeeper.h"
#include "update/core/tests/TableDownloader.h"
#include "update/ui/MainWindow.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using vxtest::CTestWebServers;

namespace
{

const char* const kInstallerArgument = "--from-tool";

void WriteFile(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

std::string Description(const char* version, const std::string& page)
{
    return std::string("<U><Product UpdateVersion=\"") + version + "\" UpdateWebPage=\"" + page + "\"/></U>";
}

std::string SuitePage(int major)
{
    return "https://www.example/suite-" + std::to_string(major);
}

std::string Installer(const std::string& record)
{
    return "#!/bin/sh\n" + vxtest::RecordArgsLine(record);
}

std::string Sha256(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The program's processes trust the test CA as a system CA (the real CA
// folder is untouched).
vxtest::WebServersEnvironment* const g_servers = static_cast<vxtest::WebServersEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new vxtest::WebServersEnvironment(false, false, {}, true)));

struct Geometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

class ProgramWindowTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run with the x11 label)";
        const std::string skip = g_servers->SkipReason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        bin = sandbox.prefix() + "/bin";
        share = sandbox.prefix() + "/share";
        stubs = sandbox.root() + "/stubs";
        browserRecord = sandbox.root() + "/browser-args";
        galleryRecord = sandbox.root() + "/gallery-args";
        for (const std::string& folder : {bin, share, stubs})
            vxtest::makeDirs(folder);
        program = bin + "/VeltraProductUpdate";
        ASSERT_TRUE(QFile::copy(UPDATE_PATH, QString::fromStdString(program)));
        chmod(program.c_str(), 0755);
        // Appends, so that a second start would show.
        WriteFile(stubs + "/firefox",
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '" + browserRecord + "'\n");
        chmod((stubs + "/firefox").c_str(), 0755);
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(sandbox.tmp().c_str()));
    }
    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning)
        {
            process.kill();
            process.waitForFinished();
        }
        CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath());
    }

    CTestWebServers& Servers() { return *g_servers->Servers(); }
    std::string Root() { return Servers().DocumentRoot(); }
    std::string HttpBase() { return std::string("http://") + CTestWebServers::Host + "/"; }
    std::string HttpsBase() { return std::string("https://") + CTestWebServers::Host + "/"; }

    // Two products: the suite (1.0 installed, its description on the
    // server) and the recorder (2.0, the latest too); and the gallery
    // content (a category at 1.0, 2.0 listed), registered in the lesson
    // program's store with its program.
    void Catalogue()
    {
        WriteFile(share + "/products.xml",
                  "<Catalogue Version=\"1.0.0.0\">"
                  "<Product Name=\"Suite\" BaseXml=\"Suite\"/>"
                  "<Product Name=\"Recorder\" BaseXml=\"Recorder\"/>"
                  "<Gallery Name=\"Lesson gallery\" GUID=\"gallery-1\" DefaultUrl=\"" +
                      HttpBase() + "gallery/\"/></Catalogue>");
        WriteFile(share + "/Suite.xml", Local("1.0.0.0", "suite.xml"));
        WriteFile(share + "/Recorder.xml", Local("2.0.0.0", "recorder.xml"));
        WriteFile(Root() + "/recorder.xml", Description("2.0.0.0", "https://www.example/recorder"));

        const std::string content = sandbox.root() + "/content";
        const std::string galleryProgram = stubs + "/lessons";
        vxtest::makeDirs(content + "/Uninstall");
        WriteFile(content + "/Uninstall/updateinfo.xml", "<Installed><category id=\"maths\" version=\"1.0\"/>"
                                                         "</Installed>");
        WriteFile(galleryProgram, "#!/bin/sh\n" + vxtest::RecordArgsLine(galleryRecord));
        chmod(galleryProgram.c_str(), 0755);
        const RegistryStore store{CAtlString(L"Veltra Technologies"), CAtlString(L"Veltra Pagora")};
        const CAtlString key = CGalleryExtensionInfo::PreferencesPath + L"\\DediVozadir\\gallery-1";
        ASSERT_EQ(RegistryWriteString(store, RegistryRootMachine, key, L"ImsManifestXml",
                                      CAtlString((content + "/imsmanifest.xml").c_str()), L"Gallery"),
                  0);
        ASSERT_EQ(RegistryWriteString(store, RegistryRootMachine, key, L"AppPath",
                                      CAtlString(galleryProgram.c_str()), L"Gallery"),
                  0);
        vxtest::makeDirs(Root() + "/gallery");
        WriteFile(Root() + "/gallery/gallery_categories.xml",
                  "<Gallery><categories><category id=\"maths\" version=\"2.0\"/></categories></Gallery>");
    }
    std::string Local(const char* version, const char* remote)
    {
        return std::string("<U><Product CurrentVersion=\"") + version + "\" RemoteVersionFileURL=\"" +
               HttpBase() + "\" RemoteVersionFile=\"" + remote + "\"/></U>";
    }
    void RecordDue()
    {
        vxtest::makeDirs(sandbox.configHome());
        WriteFile(sandbox.configHome() + "/veltrasoft.conf",
                  "[Software]\nVeltra%20Technologies%20Inc.\\Product%20Update\\CheckUpdates=1\n"
                  "Veltra%20Technologies%20Inc.\\Product%20Update\\Interval=30\n"
                  "Veltra%20Technologies%20Inc.\\Product%20Update\\LastChecked=" +
                      std::to_string(Today() - 40) + "\n");
    }
    std::string Settings() const
    {
        return vxtest::readFile(sandbox.configHome() + "/veltrasoft.conf").value_or("");
    }
    static int Today() { return static_cast<int>(QDate::currentDate().toJulianDay()); }

    void Start(const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const std::string runtime = sandbox.root() + "/run";
        mkdir(runtime.c_str(), 0700);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        env.remove("QT_QPA_PLATFORM");
        env.remove("DESKTOP_SESSION");
        env.insert("PATH", QString::fromStdString(stubs) + ":" + env.value("PATH"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QString::fromStdString(program), args);
        ASSERT_TRUE(process.waitForStarted());
    }

    static QString Xdo(const QStringList& args)
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), args);
        xdotool.waitForFinished(30000);
        return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
    }
    // The program's visible window with that title, once it is there; empty
    // when the program ended first or nothing came within a minute.
    QString WaitForWindow(const QString& title = QStringLiteral("^Veltra Product Update$"))
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000 && process.state() != QProcess::NotRunning)
        {
            const QString found = Xdo({"search", "--onlyvisible", "--name", title}).section('\n', 0, 0);
            if (!found.isEmpty())
                return found;
            process.waitForFinished(200);
        }
        return QString();
    }
    static Geometry WindowGeometry(const QString& window)
    {
        Geometry g;
        for (const QString& line : Xdo({"getwindowgeometry", "--shell", window}).split('\n'))
        {
            const QString name = line.section('=', 0, 0);
            const int value = line.section('=', 1).toInt();
            if (name == "X")
                g.x = value;
            else if (name == "Y")
                g.y = value;
            else if (name == "WIDTH")
                g.width = value;
            else if (name == "HEIGHT")
                g.height = value;
        }
        return g;
    }
    void Click(const Geometry& window, QPoint inWindow)
    {
        Xdo({"mousemove", "--sync", QString::number(window.x + inWindow.x()),
             QString::number(window.y + inWindow.y()), "click", "1"});
    }
    // Waits until pred holds (or a minute passed) while the program runs.
    template <typename Pred> bool WaitUntil(Pred pred, int ms = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!pred())
        {
            if (timer.elapsed() > ms)
                return false;
            QThread::msleep(100);
        }
        return true;
    }
    std::vector<std::string> BrowserCalls() const { return vxtest::ReadArgsRecord(browserRecord); }

    // The window as the program builds it, over the same descriptions,
    // laid out at the program's window size but never shown on the screen:
    // where its buttons are.
    struct Mirror
    {
        std::unique_ptr<update::MainWindow> window;
        QPoint RowButton(int row) const { return Centre(window->RowButton(row)); }
        QPoint Button(const char* name) const
        {
            return Centre(window->findChild<QPushButton*>(QString::fromLatin1(name)));
        }
        QPoint Centre(QWidget* widget) const
        {
            return widget ? widget->mapTo(window.get(), widget->rect().center()) : QPoint(-1, -1);
        }
    };
    Mirror MirrorOf(const Geometry& size)
    {
        auto downloader = std::make_shared<updatetest::TableDownloader>();
        for (const char* file : {"suite.xml", "recorder.xml", "gallery/gallery_categories.xml"})
            downloader->files[HttpBase() + file] = vxtest::readFile(Root() + "/" + file).value_or("");
        auto controller = std::make_shared<update::CProductListController>(CAtlString(share.c_str()));
        controller->SetDownloader(downloader);
        controller->LoadProducts();
        controller->ReadInstalledVersions();
        controller->FetchLatestVersions();
        Mirror mirror;
        mirror.window = std::make_unique<update::MainWindow>();
        mirror.window->SetProductListController(controller);
        mirror.window->SetProxyHandler(std::make_shared<ProxyHandlerBase>());
        mirror.window->SetRecordKeeper(std::make_shared<update::CRecordKeeper>());
        mirror.window->UpdateView();
        mirror.window->setAttribute(Qt::WA_DontShowOnScreen);
        mirror.window->resize(size.width, size.height);
        mirror.window->show();
        QApplication::processEvents();
        return mirror;
    }

    std::string bin, share, stubs, program, browserRecord, galleryRecord;
    QProcess process;
};

} // namespace

TEST_F(ProgramWindowTest, DueCheckWithANewerVersionShowsTheWindow)
{
    Catalogue();
    WriteFile(Root() + "/suite.xml", Description("2.0.0.0", SuitePage(2)));
    RecordDue();
    const int fetchedBefore = Servers().CountRequests("/suite.xml");
    Start({"-silent"});
    const QString window = WaitForWindow();
    ASSERT_FALSE(window.isEmpty()) << "no window came up";
    const Geometry geometry = WindowGeometry(window);
    ASSERT_GT(geometry.width, 0);
    const Mirror mirror = MirrorOf(geometry);
    ASSERT_EQ(mirror.window->Table()->rowCount(), 3);
    ASSERT_EQ(mirror.window->RowButton(0)->text().toStdString(), "Update");
    ASSERT_EQ(mirror.window->RowButton(1)->text().toStdString(), "Current");
    ASSERT_EQ(mirror.window->RowButton(2)->text().toStdString(), "Update");
    // The program's window as the X server shows it, for a person to look at.
    const QString screenshots = qEnvironmentVariable("VX_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(screenshots);
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(window.toULongLong())
                    .save(screenshots + QStringLiteral("/update_program_window_x11.png")));

    // The current row's button is disabled; the suite's opens its page.
    Click(geometry, mirror.RowButton(1));
    Click(geometry, mirror.RowButton(0));
    ASSERT_TRUE(WaitUntil([this]() { return !BrowserCalls().empty(); })) << "the browser was not started";
    EXPECT_EQ(BrowserCalls(), std::vector<std::string>{SuitePage(2)});

    // The gallery row starts the gallery program for its content.
    Click(geometry, mirror.RowButton(2));
    // (The stand-in writes word by word: wait for the whole record.)
    const std::vector<std::string> galleryArgs{"-guid", "gallery-1"};
    WaitUntil([&]() { return vxtest::ReadArgsRecord(galleryRecord) == galleryArgs; });
    EXPECT_EQ(vxtest::ReadArgsRecord(galleryRecord), galleryArgs) << "the gallery program was not started";

    // Retry fetches the descriptions again: the row now opens the newer
    // version's page. (The rows are disabled while Retry runs: the click
    // is repeated until one lands after it.)
    WriteFile(Root() + "/suite.xml", Description("3.0.0.0", SuitePage(3)));
    const int fetched = Servers().CountRequests("/suite.xml");
    EXPECT_EQ(fetched, fetchedBefore + 1);
    Click(geometry, mirror.Button("retryButton"));
    ASSERT_TRUE(WaitUntil([&]() { return Servers().CountRequests("/suite.xml") > fetched; }));
    ASSERT_TRUE(WaitUntil(
        [&]()
        {
            Click(geometry, mirror.RowButton(0));
            return WaitUntil([this]() { return BrowserCalls().size() > 1; }, 2000);
        }));
    EXPECT_EQ(BrowserCalls()[1], SuitePage(3));

    // Close ends the run; the check worked, so the day is stamped.
    Click(geometry, mirror.Button("cancelButton"));
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(Settings().find("LastChecked=" + std::to_string(Today())), std::string::npos) << Settings();
}

// By keyboard: from the table, Tab to the suite's Update, Space, Space
// again. Both run the row's action (the focus stays on the button while
// the rows are disabled for a moment), the automatic-check box is never
// reached, and closing keeps CheckUpdates as it was.
TEST_F(ProgramWindowTest, SpaceTwiceOnUpdateKeepsTheAutomaticCheck)
{
    Catalogue();
    WriteFile(Root() + "/suite.xml", Description("2.0.0.0", SuitePage(2)));
    RecordDue();
    const auto checkLine = [this]()
    {
        const std::string text = Settings();
        const size_t start = text.find("CheckUpdates=");
        return start == std::string::npos ? std::string()
                                          : text.substr(start, text.find('\n', start) - start);
    };
    const std::string before = checkLine();
    ASSERT_EQ(before, "CheckUpdates=1");
    Start({"-silent"});
    const QString window = WaitForWindow();
    ASSERT_FALSE(window.isEmpty()) << "no window came up";
    const Geometry geometry = WindowGeometry(window);
    const Mirror mirror = MirrorOf(geometry);
    ASSERT_EQ(mirror.window->RowButton(0)->text().toStdString(), "Update");
    // The table takes the focus (a click on a cell without a button);
    // from there everything is keys.
    Click(geometry, mirror.Centre(mirror.window->Table()->viewport()) - QPoint(0, 60));
    Xdo({"key", "--delay", "100", "Tab", "space"});
    ASSERT_TRUE(WaitUntil([this]() { return BrowserCalls().size() == 1; })) << "the first Space ran nothing";
    Xdo({"key", "space"});
    ASSERT_TRUE(WaitUntil([this]() { return BrowserCalls().size() == 2; })) << "the second Space ran nothing";
    Xdo({"key", "Escape"});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(checkLine(), before) << Settings();
}

TEST_F(ProgramWindowTest, VerifiedSelfUpdateStartsTheInstallerAndEnds)
{
    Catalogue();
    WriteFile(Root() + "/suite.xml", Description("2.0.0.0", SuitePage(2)));
    const std::string installerRecord = sandbox.root() + "/installer-args";
    const std::string installer = Installer(installerRecord);
    vxtest::makeDirs(Root() + "/dl");
    WriteFile(Root() + "/dl/setup.run", installer);
    WriteFile(Root() + "/tool.xml",
              "<U><Product UpdateVersion=\"9.0.0.0\" UpdateInstallURL=\"" + HttpsBase() +
                  "dl/\" UpdateInstallFile=\"setup.run\" UpdateArgument=\"" + kInstallerArgument +
                  "\" UpdateWebPage=\"https://www.example/tool\" "
                  "UpdateInstallSHA256=\"" +
                  Sha256(installer) + "\"/></U>");
    WriteFile(share + "/VeltraProductUpdate.xml",
              "<U><Product CurrentVersion=\"1.1.68.0\" RemoteVersionFileURL=\"" + HttpsBase() +
                  "\" RemoteVersionFile=\"tool.xml\"/></U>");
    RecordDue();
    const std::string before = Settings();
    const int checked = Servers().CountRequests("/suite.xml");

    Start({"-silent"});
    // The question: OK.
    const QString question = WaitForWindow();
    ASSERT_FALSE(question.isEmpty()) << "the self-update question did not come up";
    Xdo({"windowfocus", "--sync", question});
    Xdo({"key", "--clearmodifiers", "Return"});

    ASSERT_TRUE(process.waitForFinished(60000)) << "the tool did not end";
    EXPECT_EQ(process.exitCode(), 0);
    const std::vector<std::string> installerArgs{kInstallerArgument};
    WaitUntil([&]() { return vxtest::ReadArgsRecord(installerRecord) == installerArgs; });
    EXPECT_EQ(vxtest::ReadArgsRecord(installerRecord), installerArgs) << "the installer did not start";
    // It ended at once: no product was checked, nothing saved.
    EXPECT_EQ(Servers().CountRequests("/suite.xml"), checked);
    EXPECT_EQ(Settings(), before);
    EXPECT_EQ(Servers().CountRequests("/dl/setup.run"), 1);
}
