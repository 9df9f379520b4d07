// The installer core's pieces on their own: the installation controller with
// a real job on the sample gallery (observer order, record, cancel), source
// lookup and collection identification, the console progress lines, the
// write probe and the proxy text.
#include "gallery/install/GalleryInstallation.h"
#include "installer/core/CLIProgress.h"
#include "installer/core/Configuration.h"
#include "installer/core/InstallationController.h"
#include "installer/core/InstalledXmlWriter.h"
#include "installer/core/PathSelector.h"
#include "installer/core/ProxyHandler.h"
#include "installer/core/QtInstallationObserver.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quorvane;

namespace
{

// Converts a UTF-8 std::string to CAtlString, so the tests can build paths and names by plain
// std::string concatenation before handing them to the controller.
CAtlString W(const std::string& text)
{
    return UTF8ToCAtlString(text.c_str());
}

bool Exists(const std::string& path)
{
    // lstat rather than stat, so a symbolic link counts as present even when its target is gone;
    // the write probe test relies on this to see that the test.tmp link itself is still there.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Makes one QCoreApplication for the process, and only if none exists yet. argc and argv are
// static because Qt keeps using them for the application's whole lifetime. The return reads
// instance(), so it also works when the application was made elsewhere.
QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "installer_core_test";
    static char* argv[] = {name, nullptr};
    // This static is there only so the construction runs once; it stays null when an application
    // already existed.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// Records each installation notice as a word, in the order the calls arrive, so a test can compare
// the whole sequence at once.
class Journal : public IInstallationObserver
{
public:
    void OnOpening(CGalleryInstallation*) override { steps.push_back("opening"); }
    // A null installation is written as "opened(null)", so an expected "opened" also proves a real
    // installation was passed.
    void OnOpened(CGalleryInstallation* i) override { steps.push_back(i ? "opened" : "opened(null)"); }
    void OnOpenFailed(CGalleryInstallation*) override { steps.push_back("open failed"); }
    void OnRunStarting(CGalleryInstallation*) override { steps.push_back("run starting"); }
    void OnRunCompleted(CGalleryInstallation*) override { steps.push_back("run completed"); }
    void OnRunCanceled(CGalleryInstallation*) override { steps.push_back("run canceled"); }
    void OnRunFailed(CGalleryInstallation*) override { steps.push_back("run failed"); }
    std::vector<std::string> steps;
};

// Cancels the controller from inside a progress callback on every downloading notice. It holds a
// reference, so it must not outlive the controller it was given.
class CancelOnFirstStep : public IGalleryInstallationObserver
{
public:
    explicit CancelOnFirstStep(CInstallationController& controller) : m_controller(controller) {}
    void OnProgress(eGalleryInstallationProgress kind, CGalleryCategory*, const wchar_t*, int, int) override
    {
        if (kind == eGIPDownloading)
            m_controller.Cancel();
    }

private:
    CInstallationController& m_controller;
};

class InstallerCoreTest : public vxtest::SandboxTest
{
protected:
    // Each test gets a fresh sample on the sandbox's cd folder, waiting up to 60 s and requiring
    // exit code 0. The collection file it writes is loaded into one configuration, which writer
    // and controller then share. The gallery folder is pointed into the sandbox. The writer and
    // the journal are both registered as observers of the controller.
    void SetUp() override
    {
        App();
        QProcess sample;
        sample.start(SAMPLE_PATH, {QString::fromStdString(Cd())});
        ASSERT_TRUE(sample.waitForFinished(60000));
        ASSERT_EQ(sample.exitCode(), 0);
        configuration = std::make_shared<CConfiguration>();
        ASSERT_TRUE(OpenConfigurationCollection(
            *configuration, CVeltraFilePath(W(Cd() + "/Sample Science.gallerycollection"))));
        configuration->GalleryFolder = CVeltraDirectoryPath(W(Gallery()));
        writer.SetConfiguration(configuration);
        controller.SetConfiguration(configuration);
        controller.AddObserver(&writer);
        controller.AddObserver(&journal);
    }
    std::string Cd() const { return sandbox.root() + "/cd"; }
    // The data folder inside cd; SelectSource on cd resolves to it, as the first test checks.
    std::string Data() const { return Cd() + "/Gallery Data Files"; }
    std::string Gallery() const { return sandbox.root() + "/gallery"; }
    std::string Record() const
    {
        return vxtest::readFile(Gallery() + "/Uninstall/updateinfo.xml").value_or("<none>");
    }

    // Held jointly by the test, the writer and the controller through shared ownership.
    std::shared_ptr<CConfiguration> configuration;
    InstalledXmlWriter writer;
    Journal journal;
    CInstallationController controller;
};

TEST_F(InstallerCoreTest, ControllerRunsRealJobsAndKeepsTheRecord)
{
    // Selecting the cd root itself is enough; the controller finds the data folder below it.
    ASSERT_TRUE(controller.SelectSource(W(Cd())));
    EXPECT_EQ(controller.GetSourceLocation(), W(Data()));
    EXPECT_TRUE(controller.IsSourceLocal());
    EXPECT_FALSE(controller.TestSourceConnection()); // a folder is no URL: nothing fetched

    // Cancelled at the first package: a cancel is no failure, nothing added.
    CancelOnFirstStep canceller(controller);
    // InstallAll still returns true when the run is cancelled. The journal shows no "opening"
    // here, unlike the wizard path below. The record file is never written.
    EXPECT_TRUE(controller.InstallAll(&canceller));
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"opened", "run canceled"}));
    EXPECT_EQ(Record(), "<none>");

    journal.steps.clear();
    // One known and one unknown id: the unknown one is passed over without failing the run, and
    // only chem is recorded, at version 1.0.
    EXPECT_TRUE(controller.InstallSome({L"http://sci-0001/chem", L"http://unknown/x"}, nullptr));
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"opened", "run completed"}));
    EXPECT_EQ(Record(),
              "<categories>\n    <category id=\"http://sci-0001/chem\" version=\"1.0\" />\n</categories>\n");
    // Neither one-shot install call leaves an installation open afterwards.
    EXPECT_EQ(controller.GetInstallation(), nullptr);

    // The wizard's path: open, choose, run.
    journal.steps.clear();
    // The wizard path. With chem already installed, the state reads as "something installed, no
    // updates". SelectAll then adds bio, which is why there are changes to apply. StartRun reports
    // "run starting" then "run completed". Reopening afterwards produces the second "opening",
    // "opened" pair.
    ASSERT_TRUE(controller.OpenInstallation(nullptr));
    EXPECT_FALSE(controller.IsNothingInstalled());
    EXPECT_FALSE(controller.HasUpdates());
    EXPECT_TRUE(controller.HasInstalledCopy());
    controller.SelectAll();
    EXPECT_TRUE(controller.HasChangesToApply());
    EXPECT_TRUE(controller.StartRun(nullptr));
    ASSERT_TRUE(controller.OpenInstallation(nullptr));
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"opening", "opened", "run starting", "run completed",
                                                       "opening", "opened"}));
    EXPECT_EQ(Record(), "<categories>\n    <category id=\"http://sci-0001/bio\" version=\"1.0\" />\n"
                        "    <category id=\"http://sci-0001/chem\" version=\"1.0\" />\n</categories>\n");

    // Everything removed: the record goes.
    EXPECT_EQ(controller.UninstallAll(nullptr).GetString(), W(Gallery()));
    // UninstallAll returns the gallery folder. After it the record file is gone, along with
    // installed item files such as bio_0.txt.
    EXPECT_EQ(Record(), "<none>");
    EXPECT_FALSE(Exists(Gallery() + "/bio_0.txt"));

    // A source without a description: the open fails and nothing runs.
    journal.steps.clear();
    // The source now points at a folder that does not exist, and the description copy under
    // Uninstall is deleted, which must succeed. That leaves nothing to open from: InstallAll
    // returns false, LastOpenFailed is set, and the journal holds only "open failed".
    controller.SetSourceLocation(W(sandbox.root() + "/nowhere"));
    ASSERT_EQ(unlink((Gallery() + "/Uninstall/gallery_categories.xml").c_str()), 0);
    EXPECT_FALSE(controller.InstallAll(nullptr));
    EXPECT_TRUE(controller.LastOpenFailed());
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"open failed"}));
}

TEST_F(InstallerCoreTest, LocateSourceAndIdentifyCollection)
{
    const std::string root = sandbox.root() + "/media";
    const std::string description = vxtest::readFile(Data() + "/gallery_categories.xml").value_or("");
    // Writes text to a file under the media root, creating its parent folders first (the substring
    // up to the last slash). The ASSERT inside returns from the lambda only, not from the test.
    auto put = [&](const std::string& rel, const std::string& text)
    {
        vxtest::makeDirs((root + "/" + rel).substr(0, (root + "/" + rel).rfind('/')));
        FILE* out = fopen((root + "/" + rel).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(text.data(), 1, text.size(), out);
        fclose(out);
    };
    // Folder a has the description both directly and in its data subfolder. The expected result
    // "a" shows that the folder itself is preferred.
    put("a/gallery_categories.xml", description);
    put("a/Gallery Data Files/gallery_categories.xml", description);
    put("b/Gallery Data Files/gallery_categories.xml", description);
    // These layouts cover the name matching: c's folder differs from the name only in case and is
    // found. d's folder lies one level too deep. e's folder holds a colon that the name lacks, so
    // neither is found.
    put("c/SAMPLE SCIENCE/Gallery Data Files/gallery_categories.xml", description);
    put("d/x/Sample Science/Gallery Data Files/gallery_categories.xml", description);
    put("e/Sample: Science/Gallery Data Files/gallery_categories.xml", description);
    struct
    {
        const char* folder;
        const char* name;
        const char* found; // relative to root; "" for none
    } cases[] = {
        {"a", "Sample Science", "a"},
        {"b", "Sample Science", "b/Gallery Data Files"},
        {"c", "Sample Science", "c/SAMPLE SCIENCE/Gallery Data Files"},
        {"c", "", ""},
        {"d", "Sample Science", ""}, // two levels down: not searched
        {"e", "Sample Science", ""},
        {"missing", "Sample Science", ""},
    };
    for (const auto& c : cases)
    {
        const CVeltraDirectoryPath found =
            CInstallationController::LocateSource(CVeltraDirectoryPath(W(root + "/" + c.folder)), W(c.name));
        // An empty CAtlString means LocateSource found nothing.
        EXPECT_EQ(found.GetString(), std::string(c.found).empty() ? CAtlString() : W(root + "/" + c.found))
            << c.folder << " " << c.name;
    }
    // A name with characters a file name may not hold is looked for without them.
    EXPECT_EQ(CInstallationController::LocateSource(CVeltraDirectoryPath(W(root + "/c")), L"Sample/ Scien:ce")
                  .GetString(),
              W(root + "/c/SAMPLE SCIENCE/Gallery Data Files"));

    struct
    {
        const char* xml;
        bool match;
    } ids[] = {
        {"<g><categories id=\"sci-0001\"/></g>", true},
        {"<g><categories id=\"SCI-0001\"/></g>", false},
        {"<g><categories id=\"other\"><category id=\"http://sci-0001/bio\"/></categories></g>", false},
        {"<g><categories><category id=\"http://sci-0001/bio\"/></categories></g>", true},
        {"<g><categories id=\"\"><category id=\"http://sci-0001/bio\"/></categories></g>", true},
        {"<g><categories><category id=\"http://other/bio\"/></categories></g>", false},
        {"<g><categories><category id=\"sci-0001\"/></categories></g>", false},
        {"<g><categories/></g>", false},
        {"<categories id=\"sci-0001\"/>", false},
        {"<g><categories id=\"sci-0001\"", false},
        {"", false},
    };
    for (const auto& c : ids)
    {
        // Opened with "wb", so each case overwrites id.xml.
        put("id.xml", c.xml);
        EXPECT_EQ(
            CInstallationController::IsGalleryCollection(CVeltraFilePath(W(root + "/id.xml")), L"sci-0001"),
            c.match)
            << c.xml;
    }
    EXPECT_FALSE(
        CInstallationController::IsGalleryCollection(CVeltraFilePath(W(root + "/none.xml")), L"sci-0001"));
}

// The bridge's throttle: (time in ms, kind, text) in, the texts that come out.
TEST(QtInstallationObserverTest, ThrottleKeepsTheLastStateOfAStep)
{
    struct Note
    {
        int64_t at;
        eGalleryInstallationProgress kind;
        const char* text;
    };
    // Each case feeds notices at set times and lists the emitted signals as "kind number:text".
    // The cases show the rules. A notice passes if its kind differs from the last one sent, or if
    // 500 ms have passed since then; otherwise it is held. At the start, the throttle acts as if a
    // notice of no kind was sent at 0. A held notice is sent just before one of another kind,
    // unless it is of no kind. Burst example: 0 passes, 100–400 are held, 500 is 500 ms after 0
    // and passes, and 600 stays held.
    struct
    {
        const char* name;
        std::vector<Note> notes;
        std::vector<std::string> sent;
    } cases[] = {
        {"first passes", {{0, eGIPInstalling, "a"}}, {"2:a"}},
        {"first of no kind is dropped",
         {{0, eGIPNone, "a"}, {499, eGIPNone, "b"}, {500, eGIPNone, "c"}},
         {"0:c"}},
        {"same kind within 500 ms held", {{0, eGIPInstalling, "a"}, {100, eGIPInstalling, "b"}}, {"2:a"}},
        {"same kind 500 ms apart", {{0, eGIPInstalling, "a"}, {500, eGIPInstalling, "b"}}, {"2:a", "2:b"}},
        {"burst every 100 ms: one in five",
         {{0, eGIPDownloading, "0"},
          {100, eGIPDownloading, "1"},
          {200, eGIPDownloading, "2"},
          {300, eGIPDownloading, "3"},
          {400, eGIPDownloading, "4"},
          {500, eGIPDownloading, "5"},
          {600, eGIPDownloading, "6"}},
         {"1:0", "1:5"}},
        {"held one shows before the next kind",
         {{0, eGIPInstalling, "a"}, {100, eGIPInstalling, "a100"}, {150, eGIPComplete, ""}},
         {"2:a", "2:a100", "6:"}},
        {"only the newest held one",
         {{0, eGIPInstalling, "a"},
          {100, eGIPInstalling, "b"},
          {200, eGIPInstalling, "c"},
          {250, eGIPFailed, ""}},
         {"2:a", "2:c", "7:"}},
        {"a held one superseded by a newer of its kind",
         {{0, eGIPInstalling, "a"},
          {100, eGIPInstalling, "b"},
          {600, eGIPInstalling, "c"},
          {650, eGIPComplete, ""}},
         {"2:a", "2:c", "6:"}},
        {"a held one of no kind stays dropped",
         {{0, eGIPReading, "r"}, {10, eGIPNone, "x"}, {20, eGIPNone, "y"}, {30, eGIPComplete, ""}},
         {"4:r", "0:x", "6:"}},
    };
    for (const auto& c : cases)
    {
        int64_t now = 0;
        // The clock lambda reads `now`, so the test sets time per notice without sleeping. A
        // connection without a context object is direct, so `sent` fills during OnProgress.
        QtInstallationObserver bridge(nullptr, [&now]() { return now; });
        std::vector<std::string> sent;
        QObject::connect(&bridge, &QtInstallationObserver::ProgressSignal,
                         [&sent](eGalleryInstallationProgress kind, const CAtlString& title,
                                 const CAtlString& text, int, int)
                         {
                             // Empty because every notice passes a null category.
                             EXPECT_TRUE(title.IsEmpty());
                             sent.push_back(std::to_string(kind) + ":" + CAtlStringToUTF8(text).GetString());
                         });
        for (const Note& note : c.notes)
        {
            now = note.at;
            bridge.OnProgress(note.kind, nullptr, W(note.text).GetString(), 100, 0);
        }
        EXPECT_EQ(sent, c.sent) << c.name;
    }
    // Null texts give empty strings.
    QtInstallationObserver bridge;
    int calls = 0;
    QObject::connect(
        &bridge, &QtInstallationObserver::ProgressSignal,
        [&calls](eGalleryInstallationProgress, const CAtlString& title, const CAtlString& text, int, int)
        {
            EXPECT_TRUE(title.IsEmpty() && text.IsEmpty());
            ++calls;
        });
    bridge.OnProgress(eGIPComplete, nullptr, nullptr, 100, 100);
    EXPECT_EQ(calls, 1);
}

// A real job's progress reaches a receiver on the calling thread through a
// queued connection, the end state last.
TEST_F(InstallerCoreTest, BridgeCarriesARealJobToTheCallingThread)
{
    ASSERT_TRUE(controller.SelectSource(W(Cd())));
    QObject receiver;
    QtInstallationObserver bridge;
    std::vector<int> kinds;
    std::vector<std::string> titles;
    // Queued and tied to a receiver on the main thread, so nothing is delivered until events are
    // processed. The thread check inside proves each call runs on the application's thread.
    QObject::connect(
        &bridge, &QtInstallationObserver::ProgressSignal, &receiver,
        [&](eGalleryInstallationProgress kind, const CAtlString& title, const CAtlString&, int, int)
        {
            EXPECT_EQ(QThread::currentThread(), App().thread());
            kinds.push_back(kind);
            titles.push_back(CAtlStringToUTF8(title).GetString());
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(controller.InstallAll(&bridge));
    // Delivers the signals that were queued while InstallAll ran.
    QCoreApplication::processEvents();
    ASSERT_FALSE(kinds.empty());
    // The first kind is reading, and a category's title ("chem") reaches the signal's title
    // argument.
    EXPECT_EQ(kinds.front(), eGIPReading);
    EXPECT_NE(std::find(titles.begin(), titles.end(), "chem"), titles.end());
    EXPECT_EQ(Record(), "<categories>\n    <category id=\"http://sci-0001/bio\" version=\"1.0\" />\n"
                        "    <category id=\"http://sci-0001/chem\" version=\"1.0\" />\n</categories>\n");
}

TEST(CLIProgressTest, OneLinePerFinishedStep)
{
    struct
    {
        bool verbose;
        eGalleryInstallationProgress kind;
        const wchar_t* text;
        int step;
        int overall;
        const char* printed;
    } cases[] = {
        {true, eGIPInstalling, L"X", 100, 40, "Installing:  \t[40%] X\n"},
        {true, eGIPInstalling, L"X", 0, 40, ""},
        {true, eGIPInstalling, L"X", 99, 40, ""},
        {true, eGIPInstalling, L"X", -1, 40, ""},
        {true, eGIPDownloading, L"p.zip", 150, 7, "Downloading:  \t[7%] p.zip\n"},
        {true, eGIPUninstalling, L"", 100, 0, "Uninstalling:  \t[0%] \n"},
        {true, eGIPReading, L"d.xml", 100, 0, "Reading:  \t[0%] d.xml\n"},
        {true, eGIPComplete, L"", 100, 100, "Complete\n \t[100%] \n"},
        {true, eGIPFailed, L"", 100, 50, "Failed\n \t[50%] \n"},
        {true, eGIPCanceled, L"", 100, 50, "Canceled\n \t[50%] \n"},
        {true, eGIPNone, L"t", 100, 1, " \t[1%] t\n"},
        {true, static_cast<eGalleryInstallationProgress>(-3), L"t", 100, 1, " \t[1%] t\n"},
        {true, eGIPInstalling, L"\u00fcber", 100, 1,
         "Installing:  \t[1%] \xc3\xbc"
         "ber\n"},
        {false, eGIPInstalling, L"X", 100, 40, ""},
    };
    // The cases show: output only when verbose and step is at least 100 (100 and 150 print; 99, 0
    // and -1 do not). The line is a label for the kind, then " \t[overall%] text". Complete,
    // failed and canceled end their label with a line break. No kind, or an unknown one, gets no
    // label. Wide text is written as UTF-8.
    for (const auto& c : cases)
    {
        std::ostringstream out;
        CLIProgress progress(out);
        progress.verbose = c.verbose;
        progress.OnProgress(c.kind, nullptr, c.text, c.step, c.overall);
        EXPECT_EQ(out.str(), c.printed) << c.kind << " " << c.step;
    }
    // A closed output stops the printing, never the caller.
    std::ostringstream closed;
    // With badbit set, nothing is written, and OnProgress still returns normally.
    closed.setstate(std::ios::badbit);
    CLIProgress progress(closed);
    progress.verbose = true;
    progress.OnProgress(eGIPInstalling, nullptr, L"X", 100, 1);
    EXPECT_EQ(closed.str(), "");
}

TEST(PathSelectorTest, WriteProbeCreatesNothingAndFollowsNoLink)
{
    vxtest::TempDir dir("probe");
    const std::string victim = dir.write("victim.txt", "keep");
    // test.tmp is a link to victim. The probe must succeed without writing through it, leave the
    // link in place and leave no test1.tmp behind.
    ASSERT_EQ(symlink(victim.c_str(), dir.file("test.tmp").c_str()), 0);
    EXPECT_TRUE(PathSelector::CheckWritePermission(W(dir.path())));
    EXPECT_EQ(vxtest::readFile(victim).value_or(""), "keep");
    EXPECT_TRUE(Exists(dir.file("test.tmp")));
    EXPECT_FALSE(Exists(dir.file("test1.tmp")));

    // A missing folder is probed where it would be made, and not made.
    EXPECT_TRUE(PathSelector::CheckWritePermission(W(dir.path() + "/new/deeper")));
    EXPECT_FALSE(Exists(dir.file("new")));
    // A file in the way, and the empty text.
    EXPECT_FALSE(PathSelector::CheckWritePermission(W(victim + "/sub")));
    EXPECT_FALSE(PathSelector::CheckWritePermission(L""));
    // Root passes permission checks regardless of mode bits, so the read-only case can only be
    // checked as another user.
    if (geteuid() != 0)
    {
        ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
        EXPECT_FALSE(PathSelector::CheckWritePermission(W(dir.path())));
        // Restores write access so the temporary folder can be removed afterwards.
        chmod(dir.path().c_str(), 0700);
    }
}

TEST(ProxyHandlerTest, CommandLineProxySplitsAtTheLastColon)
{
    struct
    {
        const wchar_t* text;
        const wchar_t* host;
        int port;
    } cases[] = {
        {L"proxy.school:3128", L"proxy.school", 3128},
        {L"proxy.school", L"proxy.school", 8080},
        {L"proxy.school:", L"proxy.school", 8080},
        {L"proxy.school:0", L"proxy.school", 8080},
        {L"proxy.school:65536", L"proxy.school", 8080},
        {L"proxy.school:65535", L"proxy.school", 65535},
        {L"proxy.school:8x", L"proxy.school", 8080},
        {L"[::1]:3128", L"[::1]", 3128},
        {L"", L"", 8080},
    };
    // Splitting at the last colon keeps the bracketed IPv6 host whole. A port that is missing,
    // empty, 0, above 65535 or not a number falls back to 8080. User and password are not checked
    // here.
    for (const auto& c : cases)
    {
        ProxyHandler handler;
        handler.SetProxyFromCommandLine(c.text);
        CAtlString host, user, password;
        int port = 0;
        handler.GetProxySettings(host, port, user, password);
        EXPECT_EQ(host, CAtlString(c.host)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

} // namespace

// The sample tool gives each category's size in bytes, as the collection
// format does (the items and the package's manifest), and takes the
// wizard's title from its name.
TEST_F(InstallerCoreTest, SampleSizesAreBytesAndItsTitleFollowsTheName)
{
    // A second sample, made with its own item count, byte size, id and name. The expected title
    // "Other Things Gallery" comes from the name.
    const std::string other = sandbox.root() + "/other";
    QProcess sample;
    sample.start(SAMPLE_PATH, {QString::fromStdString(other), "--items", "4", "--bytes", "1000", "--id",
                               "oth-0001", "--name", "Other Things"});
    ASSERT_TRUE(sample.waitForFinished(60000));
    ASSERT_EQ(sample.exitCode(), 0);
    auto loaded = std::make_shared<CConfiguration>();
    ASSERT_TRUE(
        OpenConfigurationCollection(*loaded, CVeltraFilePath(W(other + "/Other Things.gallerycollection"))));
    EXPECT_EQ(QString(loaded->Application->Title).toStdString(), "Other Things Gallery");
    loaded->GalleryFolder = CVeltraDirectoryPath(W(sandbox.root() + "/other-gallery"));
    CInstallationController reader;
    reader.SetConfiguration(loaded);
    ASSERT_TRUE(reader.SelectSource(W(other)));
    ASSERT_TRUE(reader.OpenInstallation(nullptr));
    ASSERT_NE(reader.GetInstallation(), nullptr);
    ASSERT_GE(reader.GetInstallation()->GetCategoryCount(), 1u);
    const int size = reader.GetInstallation()->GetCategory(0)->GetDiskSize();
    // Four items of 1000 bytes give the lower bound. A size counted in kilobytes would be about 4
    // and fail it. The upper bound leaves 65536 bytes for the manifest.
    EXPECT_GE(size, 4 * 1000);
    EXPECT_LT(size, 4 * 1000 + 65536); // bytes, not kilobytes
}
