// The interactive actions with scripted windows (no widgets): the wizard
// run's failure table and licence step, the exit codes of the wizard and of
// waitforcd, and the removal of every registered gallery: exit code, the
// folder of stored configurations and, killed at random points, never a
// gallery's content without its registration.
#include "gallery/install/GalleryInstallation.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "installer/core/Configuration.h"
#include "installer/core/InstallationController.h"
#include "installer/core/Output.h"
#include "installer/core/WorkFlow.h"
#include "platform/app/AppEnvironment.h"
#include "platform/files/FilePath.h"
#include "platform/xml/XmlHelpers.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>
#include <vector>

using namespace quorvane;

namespace
{

CAtlString W(const std::string& text)
{
    return UTF8ToCAtlString(text.c_str());
}

std::string U8(const CAtlString& text)
{
    return CAtlStringToUTF8(text).GetString();
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "installer_wizard_actions_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// What the windows were asked, in order.
using Journal = std::vector<std::string>;

std::string Joined(const Journal& journal)
{
    std::string text;
    for (const std::string& line : journal)
        text += line + "\n";
    return text;
}

class ScriptedWindow : public IWizardMainWindow, public IInstallationObserver
{
public:
    ScriptedWindow(Journal& journal, std::function<int(CInstallationController&)> exec,
                   std::shared_ptr<CInstallationController> controller)
        : m_journal(journal), m_exec(std::move(exec)), m_controller(std::move(controller))
    {
    }
    void SetOnline(bool available) override { m_journal.push_back(available ? "online" : "offline"); }
    IInstallationObserver* InstallationObserver() override { return this; }
    void ShowReadProgress() override
    {
        m_journal.push_back("reading");
        m_shown.start();
    }
    IGalleryInstallationObserver* ReadProgressObserver() override { return nullptr; }
    void HideReadProgress() override { shownFor = m_shown.elapsed(); }
    int Exec() override
    {
        m_journal.push_back("main window");
        return m_exec ? m_exec(*m_controller) : 0;
    }
    void OnOpening(CGalleryInstallation*) override {}
    void OnOpened(CGalleryInstallation*) override {}
    void OnOpenFailed(CGalleryInstallation*) override { m_journal.push_back("open failed"); }
    void OnRunStarting(CGalleryInstallation*) override {}
    void OnRunCompleted(CGalleryInstallation*) override {}
    void OnRunCanceled(CGalleryInstallation*) override {}
    void OnRunFailed(CGalleryInstallation*) override {}

    // How long the reading-progress dialog was up, in milliseconds.
    static inline qint64 shownFor = -1;

private:
    QElapsedTimer m_shown;
    Journal& m_journal;
    std::function<int(CInstallationController&)> m_exec;
    std::shared_ptr<CInstallationController> m_controller;
};

// The answers of the windows; every call is written to the journal.
struct Script
{
    Journal journal;
    bool acceptLicence = true;
    bool answerOk = true;
    bool answerYes = true;
    std::string folder; // the folder chooser's answer; empty: cancelled
    std::function<int(CInstallationController&)> mainWindow;
    std::function<int(std::shared_ptr<CConfiguration>, UninstallCallback)> chooser;
    std::function<int(const CAtlString& folder, CAtlString& found)> medium;

    WizardUi Ui()
    {
        WizardUi ui;
        ui.createMainWindow = [this](std::shared_ptr<CInstallationController> controller,
                                     std::shared_ptr<CConfiguration>, std::shared_ptr<ProxyHandler>)
        { return std::make_unique<ScriptedWindow>(journal, mainWindow, controller); };
        ui.chooseGallery = [this](std::shared_ptr<CConfiguration> configuration, UninstallCallback uninstall)
        {
            journal.push_back("chooser");
            return chooser ? chooser(configuration, uninstall) : 0;
        };
        ui.waitForMedium =
            [this](std::shared_ptr<CConfiguration>, const CAtlString& folder, CAtlString& found)
        {
            journal.push_back("waiting for " + U8(folder));
            return medium ? medium(folder, found) : 0;
        };
        ui.acceptLicence = [this](std::shared_ptr<CConfiguration>)
        {
            journal.push_back("licence");
            return acceptLicence;
        };
        ui.chooseFolder = [this](const CAtlString& start, const QString&, CAtlString& chosen)
        {
            journal.push_back("folder chooser at " + U8(start));
            chosen = W(folder);
            return !folder.empty();
        };
        ui.askOkCancel = [this](const QString&, const QString& text)
        {
            journal.push_back("ok/cancel: " + text.toStdString());
            return answerOk;
        };
        ui.askYesNo = [this](const QString&, const QString& text)
        {
            journal.push_back("yes/no: " + text.toStdString());
            return answerYes;
        };
        ui.showCritical = [this](const QString&, const QString& text)
        { journal.push_back("critical: " + text.toStdString()); };
        return ui;
    }
};

const char kNoPermission[] = "You must have write permissions for the destination directory:\n";

class WizardActionsTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        App();
        CApplicationEnvironment::Instance(); // the gallery settings' store
        Output::InitializeStringTable();
        Output::SetMessageBoxHook([this](const QString&, const QString& text)
                                  { script.journal.push_back("box: " + text.toStdString()); });
        Sample(Cd(), "sci-0001", "Sample Science");
    }
    void TearDown() override { Output::SetMessageBoxHook(nullptr); }

    void Sample(const std::string& folder, const std::string& id, const std::string& name,
                const std::string& defaultSource = "", const std::string& items = "3")
    {
        QProcess sample;
        sample.start(SAMPLE_PATH,
                     {QString::fromStdString(folder), "--id", QString::fromStdString(id), "--name",
                      QString::fromStdString(name), "--default-source", QString::fromStdString(defaultSource),
                      "--items", QString::fromStdString(items)});
        ASSERT_TRUE(sample.waitForFinished(60000));
        ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();
    }
    std::string Cd() const { return sandbox.root() + "/cd"; }
    std::string Collection() const { return Cd() + "/Sample Science.gallerycollection"; }
    std::string Galleries() const { return sandbox.prefix() + "/share/Veltra Pagora Galleries"; }
    std::string DefaultGallery() const { return Galleries() + "/Veltra Demo/Sample Science"; }
    std::string Stored(const std::string& name) const
    {
        return Galleries() + "/Configurations/Veltra Demo/" + name;
    }

    static bool Registered(const std::string& id)
    {
        CGalleryRegistryEntry entry;
        return LoadGalleryRegistryEntry(entry, CGalleryExtensionInfo::DediVozadirExtensionType, W(id)) ==
               S_OK;
    }
    static std::string RegisteredManifest(const std::string& id)
    {
        CGalleryRegistryEntry entry;
        LoadGalleryRegistryEntry(entry, CGalleryExtensionInfo::DediVozadirExtensionType, W(id));
        return U8(entry.ImsManifestXml);
    }
    static std::shared_ptr<CConfiguration> Opened(const std::string& collection)
    {
        auto configuration = std::make_shared<CConfiguration>();
        OpenConfigurationCollection(*configuration, CVeltraFilePath(W(collection)));
        return configuration;
    }
    static std::shared_ptr<CConfiguration> ByGuid(const std::string& id)
    {
        auto configuration = std::make_shared<CConfiguration>();
        LoadConfigurationByGuid(*configuration, W(id));
        return configuration;
    }
    // Installs every category of the collection from its own folder into
    // the gallery folder, registered, as "--installall" does.
    static void Install(const std::string& collection, const std::string& gallery)
    {
        CCmdLineContext context;
        context.m_destination = W(gallery);
        CWorkFlow flow;
        testing::internal::CaptureStdout();
        const int code = flow.InstallAll(context, Opened(collection));
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(code, 0) << collection;
    }

    CWorkFlow Flow()
    {
        CWorkFlow flow;
        flow.SetWizardUi(script.Ui());
        flow.SetMinimumReadingDisplay(minimumReading);
        flow.SetSelfUpdateDescription(W(sandbox.root() + "/no-update.xml"));
        return flow;
    }
    int Wizard(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
    {
        CWorkFlow flow = Flow();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = flow.RunWizard(CWorkFlow::CreateContext(context, configuration));
        testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return code;
    }
    template <typename Action>
    int Run(Action action, const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
    {
        CWorkFlow flow = Flow();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = (flow.*action)(context, configuration);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return code;
    }

    // Runs the body in a child process in which the folder is mounted
    // read-only (a private mount namespace; root can write anywhere else);
    // the child's journal comes back through a file. The body's result, or
    // -1 when the mount could not be made.
    int InReadOnlyFolder(const std::string& folder, const std::function<int()>& body)
    {
        const std::string journalFile = sandbox.root() + "/child-journal";
        const pid_t pid = fork();
        if (pid == 0)
        {
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                _exit(255);
            const int code = body();
            std::ofstream(journalFile) << Joined(script.journal);
            _exit(code);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        if (code == 255)
            return -1;
        script.journal.clear();
        std::ifstream in(journalFile);
        for (std::string line; std::getline(in, line);)
            script.journal.push_back(line);
        return code;
    }

    Script script;
    int minimumReading = 0;
    std::string out;
    std::string err;
};

// Every way the wizard run ends before the main window, and the main
// window's result when it ran; what the user saw, in order.
TEST_F(WizardActionsTest, WizardRunFailuresAndTheMainWindowResult)
{
    const std::string lone = sandbox.root() + "/lone";
    const std::string empty = sandbox.root() + "/empty";
    ASSERT_TRUE(vxtest::makeDirs(lone) && vxtest::makeDirs(empty));
    // A second gallery whose collection file lies away from its data, with
    // an unreachable default source.
    Sample(sandbox.root() + "/away", "far-0002", "Far Away", "http://far-0002.invalid/gallery");
    ASSERT_EQ(rename((sandbox.root() + "/away/Far Away.gallerycollection").c_str(),
                     (lone + "/Far Away.gallerycollection").c_str()),
              0);
    Sample(sandbox.root() + "/near", "near-0003", "Near", "");
    ASSERT_EQ(rename((sandbox.root() + "/near/Near.gallerycollection").c_str(),
                     (lone + "/Near.gallerycollection").c_str()),
              0);

    struct Case
    {
        const char* name;
        std::string collection;
        std::string source;
        int exitWith;
        int code;
        Journal seen;
    } cases[] = {
        {"not loaded", sandbox.root() + "/none.gallerycollection", "", 0, 1, {}},
        {"source without this gallery",
         Collection(),
         empty,
         0,
         1,
         {"licence", "box: Cannot find the source for this Gallery."}},
        {"no source, default source unreachable",
         lone + "/Far Away.gallerycollection",
         "",
         0,
         1,
         {"licence",
          "box: Could not download the file:\nhttp://far-0002.invalid/gallery\nMake sure the computer has an "
          "active Internet connection.",
          "box: Cannot find the source for this Gallery."}},
        {"no source, no default source",
         lone + "/Near.gallerycollection",
         "",
         0,
         1,
         {"licence", "box: Cannot find the source for this Gallery."}},
        {"collection folder as source",
         Collection(),
         "",
         0,
         0,
         {"licence", "online", "reading", "main window"}},
        // Registered by the run before: no licence now.
        {"source given; the window's result", Collection(), Cd(), 7, 7, {"online", "reading", "main window"}},
    };
    for (const Case& c : cases)
    {
        script.journal.clear();
        script.mainWindow = [&c](CInstallationController&) { return c.exitWith; };
        CCmdLineContext context;
        context.m_source = W(c.source);
        EXPECT_EQ(Wizard(context, Opened(c.collection)), c.code) << c.name << ": " << err;
        EXPECT_EQ(Joined(script.journal), Joined(c.seen)) << c.name;
    }
    // The main window ran (even cancelled, result 0): the gallery is
    // registered and its configuration stored; the failures registered none.
    EXPECT_TRUE(Registered("sci-0001"));
    EXPECT_TRUE(Exists(Stored("Sample Science") + "/configuration.xml"));
    EXPECT_FALSE(Registered("far-0002"));
    EXPECT_FALSE(Registered("near-0003"));

    // The configuration files cannot be copied: message 6 with the reason,
    // nothing registered.
    ASSERT_TRUE(vxtest::removeTree(Stored("Near")));
    std::ofstream(Stored("Near")) << "a file where the folder goes";
    script.journal.clear();
    CCmdLineContext context;
    context.m_source = W(sandbox.root() + "/near");
    EXPECT_EQ(Wizard(context, Opened(lone + "/Near.gallerycollection")), 1);
    EXPECT_EQ(Joined(script.journal),
              "licence\nbox: Could not copy the configuration files.\ncannot open the folder " +
                  Stored("Near") + ": " + strerror(ENOTDIR) + "\n");
    EXPECT_FALSE(Registered("near-0003"));
}

// Without a source, a gallery that an earlier installation left its copy of
// the collection description to opens for removal only; a copy that cannot
// be read ends the wizard after the reading.
TEST_F(WizardActionsTest, InstalledCopyIsTheLastSource)
{
    Install(Collection(), DefaultGallery());
    CCmdLineContext context;
    script.mainWindow = [](CInstallationController& controller)
    { return controller.IsNothingInstalled() ? 5 : 0; };
    EXPECT_EQ(Wizard(context, ByGuid("sci-0001")), 0) << err;
    EXPECT_EQ(Joined(script.journal), "offline\nreading\nmain window\n");

    script.journal.clear();
    std::ofstream(DefaultGallery() + "/Uninstall/gallery_categories.xml") << "<broken";
    EXPECT_EQ(Wizard(context, ByGuid("sci-0001")), 1);
    EXPECT_EQ(Joined(script.journal), "offline\nreading\nopen failed\n");
    EXPECT_TRUE(Registered("sci-0001"));
}

// However fast the reading, its dialog stays up the minimum time.
TEST_F(WizardActionsTest, ReadingDialogStaysUpItsMinimumTime)
{
    minimumReading = 300;
    CCmdLineContext context;
    ScriptedWindow::shownFor = -1;
    EXPECT_EQ(Wizard(context, Opened(Collection())), 0) << err;
    EXPECT_GE(ScriptedWindow::shownFor, 300);
}

// The licence is asked for a gallery that was never registered, before
// anything is written: declined, nothing is stored or registered and the
// exit code is 0; a registered gallery is not asked again.
TEST_F(WizardActionsTest, LicenceOfANewGalleryOnly)
{
    // The wizard takes the registered or the default gallery folder, never
    // the destination option.
    CCmdLineContext context;
    context.m_destination = W(sandbox.root() + "/ignored");
    script.acceptLicence = false;
    EXPECT_EQ(Wizard(context, Opened(Collection())), 0);
    EXPECT_EQ(Joined(script.journal), "licence\n");
    EXPECT_FALSE(Registered("sci-0001"));
    EXPECT_FALSE(Exists(Galleries()));

    script.journal.clear();
    script.acceptLicence = true;
    script.mainWindow = [](CInstallationController& controller)
    {
        controller.SelectAll();
        return controller.StartRun(nullptr) ? 0 : 3;
    };
    EXPECT_EQ(Wizard(context, Opened(Collection())), 0) << err;
    EXPECT_EQ(Joined(script.journal), "licence\nonline\nreading\nmain window\n");
    EXPECT_EQ(RegisteredManifest("sci-0001"), DefaultGallery() + "/imsmanifest.xml");
    EXPECT_TRUE(Exists(DefaultGallery() + "/bio_2.txt"));
    EXPECT_FALSE(Exists(sandbox.root() + "/ignored"));

    script.journal.clear();
    script.mainWindow = nullptr;
    EXPECT_EQ(Wizard(context, Opened(Collection())), 0);
    EXPECT_EQ(Joined(script.journal), "online\nreading\nmain window\n");
}

// The window deleted the gallery's information after removing everything:
// the wizard does not register it again. A run registers the gallery before
// it writes, in the folder it writes to.
TEST_F(WizardActionsTest, RegistrationFollowsTheRunAndTheWindowsDeletion)
{
    Install(Collection(), DefaultGallery());
    CCmdLineContext context;
    context.m_source = W(Cd());
    auto configuration = ByGuid("sci-0001");
    script.mainWindow = [configuration](CInstallationController& controller)
    {
        for (unsigned i = 0; i < controller.GetInstallation()->GetCategoryCount(); ++i)
            controller.GetInstallation()->GetCategory(i)->SetAction(CGalleryInstallation::ActionRemove);
        controller.StartRun(nullptr);
        configuration->Unregister();
        configuration->DeleteStoredFiles();
        return 0;
    };
    EXPECT_EQ(Wizard(context, configuration), 0) << err;
    EXPECT_FALSE(Registered("sci-0001"));
    EXPECT_FALSE(Exists(DefaultGallery() + "/bio_0.txt"));

    // A new gallery's run registers it before its first step.
    std::string registeredWhenRunning;
    script.mainWindow = [&registeredWhenRunning](CInstallationController& controller)
    {
        controller.SelectAll();
        registeredWhenRunning = "?";
        class Probe : public IGalleryInstallationObserver
        {
        public:
            explicit Probe(std::string& seen) : m_seen(seen) {}
            void OnProgress(eGalleryInstallationProgress, CGalleryCategory*, const wchar_t*, int,
                            int) override
            {
                if (m_seen == "?")
                    m_seen = WizardActionsTest::Registered("sci-0001") ? "registered" : "not registered";
            }

        private:
            std::string& m_seen;
        } probe(registeredWhenRunning);
        controller.StartRun(&probe);
        return 0;
    };
    EXPECT_EQ(Wizard(context, Opened(Collection())), 0) << err;
    EXPECT_EQ(registeredWhenRunning, "registered");
}

// The gallery folder cannot be written (a read-only mount): with something
// installed only the message; with nothing installed another folder may be
// chosen, where the collection is read again and the gallery registered.
TEST_F(WizardActionsTest, UnwritableGalleryFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a private mount namespace";
    const std::string installed = sandbox.root() + "/installed";
    Install(Collection(), installed);
    CCmdLineContext context;
    context.m_source = W(Cd());
    int code = InReadOnlyFolder(installed, [&]() { return Wizard(context, ByGuid("sci-0001")); });
    if (code == -1)
        GTEST_SKIP() << "no read-only bind mount here";
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Joined(script.journal),
              "online\nreading\ncritical: " + std::string(kNoPermission) + installed + "\n");

    // A new gallery: its default folder exists and is read-only.
    testing::internal::CaptureStdout();
    ASSERT_EQ(CWorkFlow().Uninstall(context, ByGuid("sci-0001")), 0);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(vxtest::makeDirs(DefaultGallery()));
    const std::string elsewhere = sandbox.root() + "/elsewhere";
    const std::string question =
        "ok/cancel: " + std::string(kNoPermission) + DefaultGallery() + "\nPlease select another directory.";
    const struct
    {
        const char* name;
        bool ok;
        std::string folder;
        int code;
        std::string seen;
        std::string manifest;
    } cases[] = {
        {"cancelled", false, "", 1, "licence\nonline\nreading\n" + question + "\n", ""},
        {"chooser cancelled", true, "", 1,
         "licence\nonline\nreading\n" + question + "\nfolder chooser at " + DefaultGallery() + "\n", ""},
        {"another folder", true, elsewhere, 0,
         "licence\nonline\nreading\n" + question + "\nfolder chooser at " + DefaultGallery() +
             "\nreading\nmain window\nregistered at " + elsewhere + "/imsmanifest.xml\n",
         elsewhere + "/imsmanifest.xml"},
    };
    for (const auto& c : cases)
    {
        script.journal.clear();
        script.answerOk = c.ok;
        script.folder = c.folder;
        code = InReadOnlyFolder(DefaultGallery(),
                                [&]()
                                {
                                    const int result = Wizard(context, Opened(Collection()));
                                    if (Registered("sci-0001"))
                                        script.journal.push_back("registered at " +
                                                                 RegisteredManifest("sci-0001"));
                                    return result;
                                });
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(Joined(script.journal), c.seen) << c.name;
        EXPECT_EQ(RegisteredManifest("sci-0001"), c.manifest) << c.name;
    }
}

// A missing gallery folder that cannot be made (its parent is a read-only
// mount): reading the collection does not end the wizard, the write check
// offers another folder; the console action says why and fails; no folder
// is left behind.
TEST_F(WizardActionsTest, AGalleryFolderThatCannotBeMade)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a private mount namespace";
    const std::string parent = Galleries() + "/Veltra Demo";
    ASSERT_TRUE(vxtest::makeDirs(parent));
    const std::string question =
        "ok/cancel: " + std::string(kNoPermission) + DefaultGallery() + "\nPlease select another directory.";
    CCmdLineContext context;
    context.m_source = W(Cd());
    script.answerOk = false;
    int code = InReadOnlyFolder(parent, [&]() { return Wizard(context, Opened(Collection())); });
    if (code == -1)
        GTEST_SKIP() << "no read-only bind mount here";
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Joined(script.journal), "licence\nonline\nreading\n" + question + "\n") << err;
    EXPECT_FALSE(vxtest::readFile(DefaultGallery() + "/imsmanifest.xml").has_value());
    struct stat st;
    EXPECT_NE(lstat(DefaultGallery().c_str(), &st), 0) << "no folder is left";

    // The console action with the folder named: one line why, exit 1.
    const std::string named = parent + "/Named";
    context.m_destination = W(named);
    script.journal.clear();
    code = InReadOnlyFolder(parent,
                            [&]()
                            {
                                const int result = Run(&CWorkFlow::InstallAll, context, Opened(Collection()));
                                script.journal.push_back("err: " + err);
                                return result;
                            });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Joined(script.journal), "err: Could not create destination directory: " + named +
                                          "\nQuorvane: cannot create the folder " + named +
                                          ": Read-only file system\n\n");
    EXPECT_NE(lstat(named.c_str(), &st), 0) << "no folder is left";
}

// The folder of the stored configuration cannot be made (the galleries'
// folder is a read-only mount): the box tells message 6 with the first
// folder that could not be made and the system's reason, in the user's
// language; standard error has both in English; nothing is registered.
TEST_F(WizardActionsTest, AConfigurationFolderThatCannotBeMadeIsNamed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a private mount namespace";
    ASSERT_TRUE(vxtest::makeDirs(Galleries()));
    const std::string notMade = Galleries() + "/Configurations";
    const struct
    {
        const char* language;
        const char* translation; // null: none installed
        std::string box;
    } cases[] = {
        {"English", nullptr,
         "box: Could not copy the configuration files.\ncannot create the folder " + notMade + ": " +
             strerror(EROFS)},
        {"German", QUORVANE_DE_QM,
         "box: Die Konfigurationsdateien konnten nicht kopiert werden.\nder Ordner " + notMade +
             " kann nicht angelegt werden: " + strerror(EROFS)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.language);
        QTranslator translator;
        if (c.translation)
        {
            ASSERT_TRUE(translator.load(QString::fromUtf8(c.translation)));
            QCoreApplication::installTranslator(&translator);
        }
        script.journal.clear();
        CCmdLineContext context;
        context.m_source = W(Cd());
        const int code = InReadOnlyFolder(Galleries(),
                                          [&]()
                                          {
                                              const int result = Wizard(context, Opened(Collection()));
                                              script.journal.push_back("err: " + err);
                                              return result;
                                          });
        QCoreApplication::removeTranslator(&translator);
        if (code == -1)
            GTEST_SKIP() << "no read-only bind mount here";
        EXPECT_EQ(code, 1);
        EXPECT_EQ(Joined(script.journal),
                  "licence\n" + c.box + "\nerr: Could not copy the configuration files.\n" +
                      "Quorvane: cannot create the folder " + notMade + ": Read-only file system\n\n");
        EXPECT_FALSE(Registered("sci-0001"));
    }
}

// The wizard action: the configuration named, given as a bare argument or
// picked in the chooser, and the chooser's uninstall.
TEST_F(WizardActionsTest, NormalExitCodes)
{
    const std::string missing = sandbox.root() + "/missing.gallerycollection";
    const std::string load = "box: Could not load the configuration.";
    const struct
    {
        const char* name;
        std::string configurationPath; // named but not loaded
        std::vector<std::string> bare;
        int chooserResult;
        int code;
        Journal seen;
    } cases[] = {
        {"nothing given, chooser cancelled", "", {}, 0, 0, {"chooser"}},
        {"bare collection",
         "",
         {Collection(), missing},
         0,
         0,
         {"licence", "online", "reading", "main window"}},
        {"named one not loadable, then the bare one",
         missing,
         {Collection()},
         0,
         0,
         {load, "online", "reading", "main window"}},
        // The box names the file and why, where the loading says it.
        {"neither loads", missing, {missing}, 0, 0, {load, load + "\n" + missing + ": missing", "chooser"}},
        {"a gallery picked", "", {}, 2, 0, {"chooser", "online", "reading", "main window"}},
    };
    for (const auto& c : cases)
    {
        script.journal.clear();
        CCmdLineContext context;
        context.m_configurationPath = W(c.configurationPath);
        for (const std::string& argument : c.bare)
            context.m_freeArguments.push_back(W(argument));
        const std::string collection = Collection();
        script.chooser = [&c, collection](std::shared_ptr<CConfiguration> configuration, UninstallCallback)
        {
            if (c.chooserResult)
                OpenConfigurationCollection(*configuration, CVeltraFilePath(W(collection)));
            return c.chooserResult;
        };
        EXPECT_EQ(Run(&CWorkFlow::Normal, context, std::make_shared<CConfiguration>()), c.code) << c.name;
        EXPECT_EQ(Joined(script.journal), Joined(c.seen)) << c.name;
    }

    // The chooser's uninstall removes the chosen gallery; the chooser ends
    // cancelled.
    Install(Collection(), DefaultGallery());
    script.journal.clear();
    bool removed = false;
    script.chooser = [&removed](std::shared_ptr<CConfiguration>, UninstallCallback uninstall)
    {
        removed = uninstall(ByGuid("sci-0001"), true, nullptr);
        return 0;
    };
    EXPECT_EQ(Run(&CWorkFlow::Normal, CCmdLineContext(), std::make_shared<CConfiguration>()), 0);
    EXPECT_TRUE(removed);
    EXPECT_FALSE(Registered("sci-0001"));
    EXPECT_FALSE(Exists(DefaultGallery()));
    EXPECT_EQ(out, "Uninstall complete.\n");

    // A front-end without a chooser ends with a failure, never a crash.
    CWorkFlow bare;
    bare.SetSelfUpdateDescription(W(sandbox.root() + "/no-update.xml"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(bare.Normal(CCmdLineContext(), std::make_shared<CConfiguration>()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the gallery chooser cannot be shown"),
              std::string::npos);
}

TEST_F(WizardActionsTest, WaitForCDExitCodes)
{
    const std::string medium = sandbox.root() + "/medium";
    ASSERT_TRUE(vxtest::makeDirs(medium));
    // The first wizard run asks for the licence and registers the gallery.
    const std::string wizard = "online\nreading\nmain window\n";
    const struct
    {
        const char* name;
        std::string source;
        bool loaded;
        std::function<int(const CAtlString&, CAtlString&)> wait;
        int code;
        std::string seen;
    } cases[] = {
        {"no source, nothing loaded", "", false, nullptr, 1,
         "critical: Invalid argument.\nThe option -waitforcd needs -source with the folder of the medium.\n"},
        {"not loaded", medium, false, nullptr, 1,
         "box: Could not load the configuration.\nno configuration was named: -configuration takes a "
         "collection file or its folder, -guid the id of a registered gallery\n"},
        {"data there at once", Cd(), true, nullptr, 0, "licence\n" + wizard},
        {"waiting cancelled", medium, true, nullptr, 0, "waiting for " + medium + "\n"},
        {"found while waiting", medium, true,
         [this](const CAtlString&, CAtlString& found)
         {
             found = W(Cd() + "/Gallery Data Files");
             return 1;
         },
         0, "waiting for " + medium + "\n" + wizard},
        // A collection file picked in the waiting dialog: no found folder, so
        // the wizard takes the collection's folder.
        {"collection file picked", medium, true, [](const CAtlString&, CAtlString&) { return 1; }, 0,
         "waiting for " + medium + "\n" + wizard},
    };
    for (const auto& c : cases)
    {
        script.journal.clear();
        script.medium = c.wait;
        CCmdLineContext context;
        context.m_source = W(c.source);
        auto configuration = c.loaded ? Opened(Collection()) : std::make_shared<CConfiguration>();
        EXPECT_EQ(Run(&CWorkFlow::WaitForCD, context, configuration), c.code) << c.name << ": " << err;
        EXPECT_EQ(Joined(script.journal), c.seen) << c.name;
        EXPECT_EQ(U8(context.m_source), c.source) << c.name; // the parsed command line stays as given
    }
}

class UninstallAllTest : public WizardActionsTest
{
protected:
    // Three installed galleries: "a-0001", "b-0002", "c-0003".
    void InstallThree(const std::string& items = "3")
    {
        for (const auto& [id, name] : Galleries3())
        {
            Sample(sandbox.root() + "/" + id, id, name, "", items);
            Install(sandbox.root() + "/" + id + "/" + name + ".gallerycollection", Folder(id));
        }
    }
    static std::vector<std::pair<std::string, std::string>> Galleries3()
    {
        return {{"a-0001", "Alpha"}, {"b-0002", "Beta"}, {"c-0003", "Gamma"}};
    }
    std::string Folder(const std::string& id) const { return sandbox.root() + "/galleries/" + id; }
    bool HasContent(const std::string& id) const
    {
        return Exists(Folder(id) + "/imsmanifest.xml") || Exists(Folder(id) + "/bio_0.txt") ||
               Exists(Folder(id) + "/chem_0.txt");
    }
};

TEST_F(UninstallAllTest, AnsweredNoOrNothingRegistered)
{
    EXPECT_EQ(Run(&CWorkFlow::UninstallAll, CCmdLineContext(), nullptr), 0);
    EXPECT_EQ(Joined(script.journal), "");

    InstallThree();
    script.answerYes = false;
    EXPECT_EQ(Run(&CWorkFlow::UninstallAll, CCmdLineContext(), nullptr), 0);
    EXPECT_EQ(Joined(script.journal), "yes/no: Do you want to remove all the installed Galleries?\n");
    for (const auto& gallery : Galleries3())
        EXPECT_TRUE(Registered(gallery.first) && HasContent(gallery.first)) << gallery.first;

    script.answerYes = true;
    EXPECT_EQ(Run(&CWorkFlow::UninstallAll, CCmdLineContext(), nullptr), 0) << err;
    EXPECT_EQ(out, "Uninstall complete.\nUninstall complete.\nUninstall complete.\n");
    for (const auto& gallery : Galleries3())
        EXPECT_FALSE(Registered(gallery.first) || HasContent(gallery.first)) << gallery.first;
    EXPECT_FALSE(Exists(Galleries() + "/Configurations"));
}

// One gallery's content cannot be removed, another's stored configuration is
// gone: the third is removed, the other two stay registered, the stored
// configurations stay, exit code 1.
TEST_F(UninstallAllTest, FailuresKeepTheStoredConfigurationsAndEndWithOne)
{
    InstallThree();
    std::ofstream(Folder("a-0001") + "/Uninstall/gallery_categories.xml") << "<broken";
    ASSERT_TRUE(vxtest::removeTree(Stored("Beta")));
    EXPECT_EQ(Run(&CWorkFlow::UninstallAll, CCmdLineContext(), nullptr), 1);
    EXPECT_EQ(out, "Uninstall complete.\n");
    EXPECT_NE(err.find("the gallery b-0002 was not removed"), std::string::npos) << err;
    EXPECT_NE(err.find("its registration is kept"), std::string::npos) << err;
    EXPECT_TRUE(Registered("a-0001") && HasContent("a-0001"));
    EXPECT_TRUE(Registered("b-0002") && HasContent("b-0002"));
    EXPECT_FALSE(Registered("c-0003") || HasContent("c-0003"));
    EXPECT_TRUE(Exists(Stored("Alpha") + "/configuration.xml"));
    EXPECT_TRUE(Exists(Galleries() + "/Configurations"));
    EXPECT_EQ(Joined(script.journal), "yes/no: Do you want to remove all the installed Galleries?\n"
                                      "box: the gallery in " +
                                          Folder("a-0001") +
                                          " was not removed completely; its registration is kept\n"
                                          "box: Could not load the configuration.\n" +
                                          Stored("Beta") + ": no such folder\n");
}

// "-uninstallall" killed at random points: every gallery is either still
// registered, with a configuration that loads, or gone with all its content;
// settings and records read; a last run removes everything.
TEST_F(UninstallAllTest, KilledRemovalsNeverLeaveContentWithoutRegistration)
{
    std::mt19937 random(20261215);
    auto check = [this](int round)
    {
        for (const auto& gallery : Galleries3())
        {
            const std::string& id = gallery.first;
            if (Registered(id))
            {
                auto configuration = std::make_shared<CConfiguration>();
                EXPECT_TRUE(LoadConfigurationByGuid(*configuration, W(id))) << id << " round " << round;
            }
            else
                EXPECT_FALSE(HasContent(id)) << id << " round " << round;
            const std::string record = Folder(id) + "/Uninstall/updateinfo.xml";
            if (Exists(record))
            {
                TiXmlDocument document;
                EXPECT_EQ(LoadXmlFile(document, CVeltraFilePath(W(record))), S_OK)
                    << id << " round " << round;
            }
        }
        for (const std::string& folder : {sandbox.configHome(), sandbox.configDirs()})
        {
            QSettings settings(QString::fromStdString(folder + "/Veltra Technologies/Veltra Pagora.conf"),
                               QSettings::IniFormat);
            EXPECT_EQ(settings.status(), QSettings::NoError) << round;
        }
    };
    // A run that finds nothing registered leaves the stored configurations
    // alone (it asks nothing); so every run, the last one too, starts with
    // registered galleries.
    auto installWhenNoneLeft = [this]()
    {
        bool anyRegistered = false;
        for (const auto& gallery : Galleries3())
            anyRegistered = anyRegistered || Registered(gallery.first);
        if (!anyRegistered)
            InstallThree("150");
    };
    for (int round = 0; round < 6; ++round)
    {
        installWhenNoneLeft();
        QProcess driver;
        driver.setStandardOutputFile(QProcess::nullDevice());
        driver.setStandardErrorFile(QProcess::nullDevice());
        driver.start(UNINSTALLALL_DRIVER, {});
        ASSERT_TRUE(driver.waitForStarted());
        QThread::msleep(std::uniform_int_distribution<int>(0, 500)(random));
        driver.kill();
        driver.waitForFinished();
        check(round);
    }
    installWhenNoneLeft();
    QProcess driver;
    driver.start(UNINSTALLALL_DRIVER, {});
    ASSERT_TRUE(driver.waitForFinished(120000));
    EXPECT_EQ(driver.exitCode(), 0) << driver.readAllStandardError().toStdString();
    check(6);
    for (const auto& gallery : Galleries3())
        EXPECT_FALSE(Registered(gallery.first)) << gallery.first;
    EXPECT_FALSE(Exists(Galleries() + "/Configurations"));
}

// The program itself under an X server, every box answered with Return:
// the question (Yes), then one box for each gallery left behind (OK). One
// gallery lies on a read-only mount and one has lost its stored
// configuration: the third is removed, the stored configurations stay, the
// exit code is 1.
TEST_F(UninstallAllTest, ProgramAnsweredByKeyboard)
{
    if (!getenv("DISPLAY") || !getenv("VX_TEST_USE_X11"))
        GTEST_SKIP() << "runs under Xvfb (label x11)";
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "needs root, unshare and xdotool";
    InstallThree();
    ASSERT_TRUE(vxtest::removeTree(Stored("Beta")));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.start(
        "/usr/bin/unshare",
        {"-m", "/bin/sh", "-c",
         "mount --make-rprivate / && mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
         "exec \"$2\" -uninstallall -authorized",
         "sh", QString::fromStdString(Folder("a-0001")), QUORVANE_PATH});
    ASSERT_TRUE(program.waitForStarted());
    for (int i = 0; i < 400 && !program.waitForFinished(250); ++i)
        QProcess::execute("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^Quorvane$",
                                               "windowfocus", "--sync", "key", "--clearmodifiers", "Return"});
    ASSERT_EQ(program.state(), QProcess::NotRunning);
    const std::string programOut = program.readAllStandardOutput().toStdString();
    const std::string programErr = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 1) << programErr;
    EXPECT_EQ(programOut, "Uninstall complete.\n");
    EXPECT_NE(programErr.find(kNoPermission + Folder("a-0001") + "\n"), std::string::npos) << programErr;
    EXPECT_NE(programErr.find("the gallery b-0002 was not removed"), std::string::npos) << programErr;
    EXPECT_TRUE(Registered("a-0001") && HasContent("a-0001"));
    EXPECT_TRUE(Registered("b-0002") && HasContent("b-0002"));
    EXPECT_FALSE(Registered("c-0003") || HasContent("c-0003"));
    EXPECT_TRUE(Exists(Stored("Alpha") + "/configuration.xml"));
}

} // namespace
