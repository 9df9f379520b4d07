// The wizard of the real program under an X server, driven by keyboard
// only (xdotool): the gallery chooser opened with Return, the main window's
// trees ticked with Space, "Next >>", the progress dialog's "Finish"; a run
// that fails (all of it, or one category of three); a run cancelled with
// Escape; the
// waiting dialog of "-waitforcd" while the collection is copied in; a
// download through the authenticating proxy, the credentials typed into
// the wizard's request. Each run checks the exit code, the installed
// content, the gallery's records and its registration.
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/app/AppEnvironment.h"
#include "platform/files/FilePath.h"
#include "platform/xml/XmlHelpers.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>
#include <utility>
#include <vector>

using vxtest::CTestWebServers;

namespace
{

// The web servers in a private network (the X server is reached through
// its socket file, which the private network does not hide).
std::string g_skipServers;
std::unique_ptr<vxtest::TempDir> g_folder;
std::unique_ptr<CTestWebServers> g_servers;

class ServersEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string why;
        if (!getenv("DISPLAY") || !getenv("VX_TEST_USE_X11"))
            g_skipServers = "runs under Xvfb (label x11)";
        else if (!vxtest::EnterPrivateNetworkWithHosts(CTestWebServers::Hosts(), &why))
            g_skipServers = "no private network namespace: " + why;
        else
        {
            g_folder = std::make_unique<vxtest::TempDir>("quorvanewizardweb");
            g_servers = std::make_unique<CTestWebServers>();
            // Servers that do not start fail the program; the tests that
            // need them skip.
            if (!g_servers->Start(g_folder->path(), &why, true, false))
            {
                g_skipServers = "servers did not start: " + why;
                ADD_FAILURE() << g_skipServers;
            }
        }
    }
    void TearDown() override
    {
        g_servers.reset();
        g_folder.reset();
    }
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ServersEnvironment);

CAtlString W(const std::string& text)
{
    return UTF8ToCAtlString(text.c_str());
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "installer_wizard_program_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// xdotool with a bound on its run; its standard output.
QString Xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start("/usr/bin/xdotool", arguments);
    if (!tool.waitForFinished(20000))
    {
        tool.kill();
        tool.waitForFinished();
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The program on the X display. A step waits for a visible window whose
// title matches, gives it the focus and types the keys; every wait is
// bounded by a count of polls, never by a measured time.
class Program
{
public:
    // extra: variables set for the program (an empty value removes one).
    explicit Program(const QStringList& arguments, const std::vector<std::pair<QString, QString>>& extra = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        for (const auto& [name, value] : extra)
        {
            if (value.isEmpty())
                environment.remove(name);
            else
                environment.insert(name, value);
        }
        m_process.setProcessEnvironment(environment);
        m_process.start(QUORVANE_PATH, arguments);
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning)
        {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The window's id once one with the title is visible; empty when the
    // program ended first or nothing came.
    QString WaitFor(const QString& title)
    {
        for (int i = 0; i < 400; ++i)
        {
            const QStringList ids =
                Xdotool({"search", "--onlyvisible", "--name", title}).split('\n', Qt::SkipEmptyParts);
            if (!ids.isEmpty())
                return ids.last();
            if (m_process.waitForFinished(150))
                return {};
        }
        return {};
    }
    // Types the keys into the window with the title; false when it never
    // showed.
    bool Keys(const QString& title, const QStringList& keys)
    {
        const QString id = WaitFor(title);
        m_seen.push_back(title.toStdString() + (id.isEmpty() ? " (not shown)" : ""));
        if (id.isEmpty())
            return false;
        QThread::msleep(300); // the window maps before it takes input
        Xdotool(QStringList{"windowfocus", "--sync", id, "key", "--clearmodifiers", "--delay", "80"} + keys);
        return true;
    }
    // The exit code; -1 when it did not end within the polls.
    int Finished(int polls = 400)
    {
        for (int i = 0; i < polls && !m_process.waitForFinished(250); ++i)
        {
        }
        if (m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    // The id of a visible window with the title, at once; empty when none.
    QString Visible(const QString& title)
    {
        const QStringList ids =
            Xdotool({"search", "--onlyvisible", "--name", title}).split('\n', Qt::SkipEmptyParts);
        return ids.isEmpty() ? QString() : ids.last();
    }
    // Types the text into the window with the title.
    bool Type(const QString& title, const QString& text)
    {
        const QString id = WaitFor(title);
        m_seen.push_back(title.toStdString() + " typed" + (id.isEmpty() ? " (not shown)" : ""));
        if (id.isEmpty())
            return false;
        QThread::msleep(300);
        Xdotool({"windowfocus", "--sync", id, "type", "--clearmodifiers", "--delay", "40", text});
        return true;
    }
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    // Presses the key in the window with the title until the program
    // ends: for the last window, which closes the program.
    int KeyUntilEnd(const QString& title, const QString& key)
    {
        for (int i = 0; i < 40 && m_process.state() != QProcess::NotRunning; ++i)
        {
            const QStringList ids =
                Xdotool({"search", "--onlyvisible", "--name", title}).split('\n', Qt::SkipEmptyParts);
            if (!ids.isEmpty())
                Xdotool({"windowfocus", "--sync", ids.last(), "key", "--clearmodifiers", key});
            m_process.waitForFinished(500);
        }
        m_seen.push_back(title.toStdString() + " until the end");
        return Finished();
    }
    // True once the program waits for input: every thread of it (the run
    // works on one of its own) is "sleeping" at several polls in a row.
    bool Idle()
    {
        const QString tasks = QString("/proc/%1/task").arg(m_process.processId());
        int sleeping = 0;
        for (int i = 0; i < 400 && sleeping < 5; ++i)
        {
            bool all = true;
            for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            {
                // "<pid> (<name>) <state> ...": a name may hold spaces.
                QFile stat(tasks + "/" + task + "/stat");
                const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
                const int end = line.lastIndexOf(") ");
                all = all && end > 0 && line.mid(end + 2, 1) == "S";
            }
            sleeping = all ? sleeping + 1 : 0;
            QThread::msleep(100);
        }
        return sleeping >= 5;
    }
    // Standard error so far (the window trace, when it is on).
    const QString& Errors()
    {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }
    // The last line of the window trace ("shown: ..." or "retranslated:
    // ..."), once it holds the text; what it is when the polls run out or
    // the program ends first.
    QString WaitForTrace(const QString& text)
    {
        QString last;
        for (int i = 0; i < 400; ++i)
        {
            const QStringList lines = Errors().split('\n', Qt::SkipEmptyParts).filter("vx.windows: ");
            last = lines.isEmpty() ? QString() : lines.last();
            if (last.contains(text) || m_process.waitForFinished(150))
                break;
        }
        return last;
    }
    std::string Output()
    {
        std::string text = "visible:";
        for (const QString& id :
             Xdotool({"search", "--onlyvisible", "--name", "."}).split('\n', Qt::SkipEmptyParts))
            text += " \"" + Xdotool({"getwindowname", id}).trimmed().toStdString() + "\"";
        text += "\n";
        for (const std::string& step : m_seen)
            text += "step: " + step + "\n";
        return text + "stdout: " + m_process.readAllStandardOutput().toStdString() +
               "\nstderr: " + Errors().toStdString();
    }

private:
    QProcess m_process;
    std::vector<std::string> m_seen;
    QString m_errors;
};

// Window titles.
const QString kChooser = "^Select a Gallery$";
const QString kMainWindow = "^Sample Science Gallery$";
const QString kProgress = "^Veltra Quorvane: Please Wait\\.\\.\\.$";
const QString kBox = "^Quorvane$";
const QString kWaiting = "^Veltra Quorvane$";
const QString kCredentials = "^Proxy Authentication Required$";

class WizardProgramTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY") || !getenv("VX_TEST_USE_X11"))
            GTEST_SKIP() << "runs under Xvfb (label x11)";
        if (access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "needs xdotool";
        App();
        CApplicationEnvironment::Instance(); // the gallery settings' store
        QProcess sample;
        sample.start(SAMPLE_PATH, {QString::fromStdString(Cd()), "--categories", "3", "--items", "4"});
        ASSERT_TRUE(sample.waitForFinished(60000));
        ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();
    }

    std::string Cd() const { return sandbox.root() + "/cd"; }
    std::string Collection() const { return Cd() + "/Sample Science.gallerycollection"; }
    std::string Data() const { return Cd() + "/Gallery Data Files"; }
    std::string Gallery() const
    {
        return sandbox.prefix() + "/share/Veltra Pagora Galleries/Veltra Demo/Sample Science";
    }
    // Installed items of a category in the gallery folder.
    bool Installed(const std::string& alias) const
    {
        return Exists(Gallery() + "/" + alias + "_0.txt") && Exists(Gallery() + "/" + alias + "_3.txt");
    }
    static bool Registered()
    {
        CGalleryRegistryEntry entry;
        return LoadGalleryRegistryEntry(entry, CGalleryExtensionInfo::DediVozadirExtensionType,
                                        W("sci-0001")) == S_OK;
    }
    // The gallery's records read as XML.
    bool RecordsRead() const
    {
        for (const char* record : {"/imsmanifest.xml", "/Uninstall/updateinfo.xml"})
        {
            TiXmlDocument document;
            if (LoadXmlFile(document, CVeltraFilePath(W(Gallery() + record))) != S_OK)
                return false;
        }
        return true;
    }
    // The whole gallery ticked at its root in the main window, "Next >>",
    // and "Finish" once the run is over (Return earlier would cancel it):
    // exit 0, every category installed, the records read, the gallery
    // registered.
    void InstallWholeGallery(Program& program)
    {
        ASSERT_TRUE(program.Keys(kMainWindow, {"Home", "space", "Return"})) << program.Output();
        ASSERT_FALSE(program.WaitFor(kProgress).isEmpty()) << program.Output();
        ASSERT_TRUE(program.Idle()) << program.Output();
        ASSERT_EQ(program.KeyUntilEnd(kProgress, "Return"), 0) << program.Output();
        for (const char* alias : {"bio", "chem", "phys"})
            EXPECT_TRUE(Installed(alias)) << alias;
        EXPECT_TRUE(RecordsRead());
        EXPECT_TRUE(Registered());
    }
    // The console program, for the state before a wizard run.
    int Console(const QStringList& arguments)
    {
        QProcess console;
        console.start(QUORVANE_PATH, arguments);
        if (!console.waitForFinished(120000))
            return -1;
        return console.exitCode();
    }
};

// A gallery installed with one category, picked in the chooser by keyboard;
// the other two ticked with Space, "Next >>", "Finish": exit 0, all three
// installed, the records read, the gallery still registered.
TEST_F(WizardProgramTest, ChooserThenCategoriesTickedBySpace)
{
    ASSERT_EQ(Console({"--installsome", "-configuration", QString::fromStdString(Collection()), "-c", "bio"}),
              0);
    ASSERT_TRUE(Installed("bio") && !Installed("chem") && Registered());

    Program program({"-source", QString::fromStdString(Data())});
    // The chooser: the only gallery is the current, chosen row; Return
    // opens it.
    ASSERT_TRUE(program.Keys(kChooser, {"Return"})) << program.Output();
    // The tree: root, bio (installed), chem, phys; the last two ticked.
    ASSERT_TRUE(program.Keys(kMainWindow, {"Home", "Down", "Down", "space", "Down", "space", "Return"}))
        << program.Output();
    // "Finish" once the run is over (Return earlier would cancel it).
    ASSERT_FALSE(program.WaitFor(kProgress).isEmpty()) << program.Output();
    ASSERT_TRUE(program.Idle()) << program.Output();
    ASSERT_EQ(program.KeyUntilEnd(kProgress, "Return"), 0) << program.Output();
    EXPECT_TRUE(Installed("bio"));
    EXPECT_TRUE(Installed("chem"));
    EXPECT_TRUE(Installed("phys"));
    EXPECT_TRUE(RecordsRead());
    EXPECT_TRUE(Registered());
}

// The chooser's Uninstall by keyboard: the gallery selected, Tab to
// "Uninstall", Space, Return to the question and to any box after it; the
// chooser, now empty, left with Escape: exit 0, the content and the
// registration gone.
TEST_F(WizardProgramTest, ChooserUninstallByKeyboard)
{
    ASSERT_EQ(Console({"--installall", "-configuration", QString::fromStdString(Collection())}), 0);
    ASSERT_TRUE(Installed("bio") && Registered());

    Program program({});
    ASSERT_TRUE(program.Keys(kChooser, {"space", "Tab", "space"})) << program.Output();
    ASSERT_TRUE(program.Keys(kBox, {"Return"})) << program.Output(); // the question: Yes
    for (int i = 0; i < 40 && program.Running(); ++i)
    {
        if (!program.Visible(kBox).isEmpty())
            program.Keys(kBox, {"Return"});
        else if (!program.Visible(kChooser).isEmpty() && !Registered())
            program.Keys(kChooser, {"Escape"});
        program.Finished(2);
    }
    EXPECT_EQ(program.Finished(), 0) << program.Output();
    EXPECT_FALSE(Registered());
    EXPECT_FALSE(Exists(Gallery() + "/bio_0.txt"));
    EXPECT_FALSE(Exists(Gallery() + "/imsmanifest.xml"));
}

// The run fails (a category's package is damaged after the collection was
// read): the failure box, "Finish", exit code 1; the gallery that was
// registered before stays registered with what it had.
TEST_F(WizardProgramTest, FailedApplyEndsWithOne)
{
    ASSERT_EQ(Console({"--installsome", "-configuration", QString::fromStdString(Collection()), "-c", "bio"}),
              0);
    const QStringList packages =
        QDir(QString::fromStdString(Data() + "/packages")).entryList({"chem*"}, QDir::Files);
    ASSERT_FALSE(packages.isEmpty());
    for (const QString& package : packages)
        std::ofstream(Data() + "/packages/" + package.toStdString(), std::ios::trunc) << "not a package";

    Program program({"-configuration", QString::fromStdString(Collection())});
    ASSERT_TRUE(program.Keys(kMainWindow, {"Home", "Down", "Down", "space", "Return"})) << program.Output();
    ASSERT_TRUE(program.Keys(kBox, {"Return"})) << program.Output(); // the failure
    EXPECT_EQ(program.KeyUntilEnd(kProgress, "Return"), 1) << program.Output();
    EXPECT_TRUE(Installed("bio"));
    EXPECT_TRUE(Registered());
    // The record lists what is installed: not the category that failed.
    const std::string record = vxtest::readFile(Gallery() + "/Uninstall/updateinfo.xml").value_or("");
    EXPECT_NE(record.find("http://sci-0001/bio"), std::string::npos) << record;
    EXPECT_EQ(record.find("http://sci-0001/chem"), std::string::npos) << record;
}

// Every category ticked, chem's package damaged: chem fails while bio and
// phys install. That is a failure: the box (naming chem, as standard error
// does), "Finish", exit code 1; bio and phys installed and recorded, chem
// not.
TEST_F(WizardProgramTest, OneFailedCategoryFailsTheRun)
{
    const QStringList packages =
        QDir(QString::fromStdString(Data() + "/packages")).entryList({"chem*"}, QDir::Files);
    ASSERT_FALSE(packages.isEmpty());
    for (const QString& package : packages)
        std::ofstream(Data() + "/packages/" + package.toStdString(), std::ios::trunc) << "not a package";

    Program program(
        {"-configuration", QString::fromStdString(Collection()), "-source", QString::fromStdString(Data())});
    ASSERT_TRUE(program.Keys(kMainWindow, {"Home", "space", "Return"})) << program.Output();
    ASSERT_TRUE(program.Keys(kBox, {"Return"})) << program.Output(); // the failure
    EXPECT_EQ(program.KeyUntilEnd(kProgress, "Return"), 1);
    const std::string output = program.Output();
    EXPECT_NE(output.find("Quorvane: failed: chem\nQuorvane: packages/chem.zip: "), std::string::npos)
        << output;
    EXPECT_EQ(output.find("failed: bio"), std::string::npos) << output;
    EXPECT_TRUE(Installed("bio"));
    EXPECT_TRUE(Installed("phys"));
    EXPECT_FALSE(Installed("chem"));
    EXPECT_TRUE(Registered());
    const std::string record = vxtest::readFile(Gallery() + "/Uninstall/updateinfo.xml").value_or("");
    EXPECT_NE(record.find("http://sci-0001/bio"), std::string::npos) << record;
    EXPECT_NE(record.find("http://sci-0001/phys"), std::string::npos) << record;
    EXPECT_EQ(record.find("http://sci-0001/chem"), std::string::npos) << record;
}

// Escape in the middle of a long run: the "canceled" box, then the
// progress dialog's "Finish"; nothing reports a failure, exit code 0.
TEST_F(WizardProgramTest, EscapeMidRunCancels)
{
    const std::string big = sandbox.root() + "/big";
    QProcess sample;
    sample.start(SAMPLE_PATH, {QString::fromStdString(big), "--categories", "3", "--items", "3000"});
    ASSERT_TRUE(sample.waitForFinished(120000));
    ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();

    Program program({"-configuration", QString::fromStdString(big + "/Sample Science.gallerycollection")});
    ASSERT_TRUE(program.Keys(kMainWindow, {"Home", "space", "Return"})) << program.Output();
    ASSERT_TRUE(program.Keys(kProgress, {"Escape"})) << program.Output();
    ASSERT_TRUE(program.Keys(kBox, {"Return"})) << program.Output(); // "canceled"
    EXPECT_EQ(program.KeyUntilEnd(kProgress, "Return"), 0);
    const std::string output = program.Output();
    EXPECT_EQ(output.find("failed"), std::string::npos) << output;
    EXPECT_FALSE(Exists(Gallery() + "/phys_2999.txt")) << output;
}

// "-waitforcd" on an empty folder: the collection's data arrives while the
// waiting dialog is up, the wizard follows; the whole gallery ticked at its
// root, installed and registered.
TEST_F(WizardProgramTest, WaitForCDFollowsTheArrivingCollection)
{
    const std::string medium = sandbox.root() + "/medium";
    ASSERT_TRUE(vxtest::makeDirs(medium));
    Program program({"-waitforcd", "-source", QString::fromStdString(medium), "-configuration",
                     QString::fromStdString(Collection())});
    ASSERT_FALSE(program.WaitFor(kWaiting).isEmpty()) << program.Output();
    // Copied beside it, then moved in at once, as a medium appears.
    ASSERT_EQ(QProcess::execute("/bin/cp", {"-r", QString::fromStdString(Data()),
                                            QString::fromStdString(sandbox.root() + "/copy")}),
              0);
    ASSERT_EQ(rename((sandbox.root() + "/copy").c_str(), (medium + "/Gallery Data Files").c_str()), 0);
    InstallWholeGallery(program);
}

// The gallery's data on a web server behind the authenticating proxy; no
// credentials given: the wizard's connection check asks for them, the
// user types them, the gallery downloads through the proxy and installs.
TEST_F(WizardProgramTest, ProxyCredentialsAskedInTheWizard)
{
    if (!g_skipServers.empty())
        GTEST_SKIP() << g_skipServers;
    const std::string url = std::string("http://") + CTestWebServers::Host + "/wizard";
    QProcess sample;
    sample.start(SAMPLE_PATH, {QString::fromStdString(sandbox.root() + "/web"), "--categories", "3",
                               "--items", "4", "--default-source", QString::fromStdString(url)});
    ASSERT_TRUE(sample.waitForFinished(60000));
    ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();
    // The server holds what a medium holds below "Gallery Data Files"; the
    // collection file is alone in its folder.
    ASSERT_TRUE(QDir().rename(QString::fromStdString(sandbox.root() + "/web/Gallery Data Files"),
                              QString::fromStdString(g_servers->DocumentRoot() + "/wizard")));
    const size_t proxyLogBefore = g_servers->ProxyLog().size();

    Program program({"-configuration",
                     QString::fromStdString(sandbox.root() + "/web/Sample Science.gallerycollection"),
                     "-overrideproxy", "-proxy", QString("127.0.0.1:%1").arg(CTestWebServers::ProxyPort)});
    ASSERT_TRUE(program.Type(kCredentials, CTestWebServers::ProxyUser)) << program.Output();
    ASSERT_TRUE(program.Keys(kCredentials, {"Tab"})) << program.Output();
    ASSERT_TRUE(program.Type(kCredentials, CTestWebServers::ProxyPassword)) << program.Output();
    ASSERT_TRUE(program.Keys(kCredentials, {"Return"})) << program.Output();
    ASSERT_NO_FATAL_FAILURE(InstallWholeGallery(program));
    const std::string proxyLog = g_servers->ProxyLog().substr(proxyLogBefore);
    EXPECT_NE(proxyLog.find("/wizard/packages/bio.zip"), std::string::npos) << proxyLog;
}

// A collection with a licence, opened as a file manager opens it (the
// collection the program's only argument), in German and in English: once
// the start has settled (the program waits for input), the consent screen
// still shows the consent's buttons, as the window trace reads them from
// the running program (its last line for a window is the window after its
// show or its last language change). The German collection brings its own
// translation, so a language change reaches the open screen; the English
// one brings none, and nothing announces a change. The text has the focus:
// Tab, Tab and Space press the decline button, and the run ends with 0,
// nothing installed and nothing registered; Return accepts, and the wizard
// goes on to install.
TEST_F(WizardProgramTest, LicenceConsentInTheUsersLanguage)
{
    const std::string licence = sandbox.root() + "/licence.txt";
    std::ofstream(licence) << "Terms of use\n\nThe sample items may be shown in class.\n";

    const struct
    {
        const char* locale;
        const char* translation; // the collection's own, for the user's language
        const char* shown;       // the consent's last trace line, after the start settled
        QStringList keys;        // the answer
        const char* mainWindow;  // a button of the wizard that follows an acceptance
    } cases[] = {
        {"de_DE.UTF-8",
         "de:" QUORVANE_DE_QM,
         "vx.windows: retranslated: Sample Science Gallery | buttons: Annehmen | Ablehnen",
         {"Tab", "Tab", "space"},
         nullptr},
        {"en_US.UTF-8",
         nullptr,
         "vx.windows: shown: Sample Science Gallery | buttons: Accept | Decline",
         {"Return"},
         "Next >>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.locale);
        const std::string cd = sandbox.root() + "/licensed-" + c.locale;
        QStringList arguments{
            QString::fromStdString(cd),     "--categories", "3", "--items", "4", "--license",
            QString::fromStdString(licence)};
        if (c.translation)
            arguments << "--translation" << c.translation;
        QProcess sample;
        sample.start(SAMPLE_PATH, arguments);
        ASSERT_TRUE(sample.waitForFinished(60000));
        ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();

        Program program({QString::fromStdString(cd + "/Sample Science.gallerycollection")},
                        {{"LANG", c.locale},
                         {"LANGUAGE", QString(c.locale).left(2)},
                         {"LC_ALL", ""},
                         {"LC_MESSAGES", ""},
                         {"LC_NUMERIC", ""},
                         {"QT_LOGGING_RULES", "vx.windows.debug=true"}});
        ASSERT_FALSE(program.WaitFor(kMainWindow).isEmpty()) << program.Output(); // the consent's title
        ASSERT_TRUE(program.Idle()) << program.Output();
        EXPECT_EQ(program.WaitForTrace(c.shown).toStdString(), c.shown) << program.Output();
        ASSERT_TRUE(program.Keys(kMainWindow, c.keys)) << program.Output();
        if (!c.mainWindow)
        {
            EXPECT_EQ(program.Finished(), 0) << program.Output();
            EXPECT_FALSE(Exists(Gallery())) << program.Output();
            EXPECT_FALSE(Registered());
            continue;
        }
        ASSERT_TRUE(program.WaitForTrace(c.mainWindow).contains(c.mainWindow)) << program.Output();
        ASSERT_NO_FATAL_FAILURE(InstallWholeGallery(program));
    }
}

} // namespace
