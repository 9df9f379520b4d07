// The wizard of the real program under an X server, driven by keyboard
// only (xdotool): the gallery chooser, the main window's trees ticked with
// Space, "Next >>", the progress dialog's "Finish"; a run that fails; the
// waiting dialog of "-waitforcd" while the collection is copied in. Each
// run checks the exit code, the installed content, the gallery's records
// and its registration.
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/app/AppEnvironment.h"
#include "platform/files/FilePath.h"
#include "platform/xml/XmlHelpers.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>
#include <vector>

namespace
{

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
    explicit Program(const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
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
    // The exit code; -1 when it did not end (it is killed then).
    int Finished()
    {
        for (int i = 0; i < 400 && !m_process.waitForFinished(250); ++i)
        {
        }
        if (m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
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
    // True once the program waits for input: its state is "sleeping" at
    // several polls in a row (a run in progress reads and writes).
    bool Idle()
    {
        int sleeping = 0;
        for (int i = 0; i < 400 && sleeping < 5; ++i)
        {
            std::ifstream stat("/proc/" + std::to_string(m_process.processId()) + "/stat");
            std::string pid, name, state;
            stat >> pid >> name >> state;
            sleeping = state == "S" ? sleeping + 1 : 0;
            QThread::msleep(100);
        }
        return sleeping >= 5;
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
               "\nstderr: " + m_process.readAllStandardError().toStdString();
    }

private:
    QProcess m_process;
    std::vector<std::string> m_seen;
};

// Window titles.
const QString kChooser = "^Select a Gallery$";
const QString kMainWindow = "^Sample Science Gallery$";
const QString kProgress = "^Veltra Quorvane: Please Wait\\.\\.\\.$";
const QString kBox = "^Quorvane$";
const QString kWaiting = "^Veltra Quorvane$";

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
    // The chooser: the current row (the only gallery) selected, then OK.
    ASSERT_TRUE(program.Keys(kChooser, {"space", "Return"})) << program.Output();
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
    ASSERT_TRUE(program.Keys(kMainWindow, {"Home", "space", "Return"})) << program.Output();
    // "Finish" once the run is over (Return earlier would cancel it).
    ASSERT_FALSE(program.WaitFor(kProgress).isEmpty()) << program.Output();
    ASSERT_TRUE(program.Idle()) << program.Output();
    ASSERT_EQ(program.KeyUntilEnd(kProgress, "Return"), 0) << program.Output();
    for (const char* alias : {"bio", "chem", "phys"})
        EXPECT_TRUE(Installed(alias)) << alias;
    EXPECT_TRUE(RecordsRead());
    EXPECT_TRUE(Registered());
}

} // namespace
