// The console actions end to end: the program and the sample gallery
// generator run in the sandbox; exit codes, exact lines on both streams, the
// installed files, the gallery's registration and the installed-categories
// record are checked. Then the failure paths, each with what must stay
// untouched.
#include "installer/core/Configuration.h"
#include "installer/core/WorkFlow.h"
#include "installer/tests/RunProgram.h"
#include "platform/app/AppEnvironment.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "platform/files/FilePath.h"
#include "platform/xml/XmlHelpers.h"
#include "testing/Sandbox.h"
#include "testing/ProgramCopy.h"
#include "testing/SecondUser.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QStringList>

#include <cstdio>
#include <dirent.h>
#include <functional>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <random>
#include <string>
#include <tinyxml.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using installertest::Outcome;
using installertest::RunProgram;

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = fwrite(text.data(), 1, text.size(), out) == text.size();
    return fclose(out) == 0 && ok;
}

const char kRecord[] = "<categories>\n"
                       "    <category id=\"http://sci-0001/bio\" version=\"1.0\" />\n"
                       "    <category id=\"http://sci-0001/chem\" version=\"1.0\" />\n"
                       "</categories>\n";

// A folder below /tmp that "nobody" can reach, holding that user's own
// home, temp, prefix, settings and runtime folders (0700 each), removed with
// everything in it; and the program run there as that user, from a copy it
// can reach wherever the build lies. Needs root.
class NobodysPlaces
{
public:
    explicit NobodysPlaces(const char* prefix)
    {
        const passwd* nobody = getpwnam("nobody");
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!nobody || !mkdtemp(pattern.data()))
            return;
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
        m_shared = pattern;
        bool made = chmod(m_shared.c_str(), 0755) == 0;
        for (const char* dir : {"/home", "/tmp", "/prefix", "/config", "/run"})
        {
            const std::string path = m_shared + dir;
            made = made && mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), m_uid, m_gid) == 0;
        }
        m_made = made;
    }
    ~NobodysPlaces()
    {
        if (!m_shared.empty())
            vxtest::removeTree(m_shared);
    }
    NobodysPlaces(const NobodysPlaces&) = delete;
    NobodysPlaces& operator=(const NobodysPlaces&) = delete;

    bool Made() const { return m_made; }
    // Why the program cannot run as that user here; empty when it can.
    const std::string& WhyNot() const { return m_program.WhyNot(); }
    const std::string& Shared() const { return m_shared; }
    Outcome RunQuorvane(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv = {"--reuid=" + std::to_string(m_uid),
                                         "--regid=" + std::to_string(m_gid),
                                         "--clear-groups",
                                         "--",
                                         "/usr/bin/env",
                                         "HOME=" + m_shared + "/home",
                                         "TMPDIR=" + m_shared + "/tmp",
                                         "VELTRA_PREFIX=" + m_shared + "/prefix",
                                         "XDG_CONFIG_HOME=" + m_shared + "/config",
                                         "XDG_CONFIG_DIRS=" + m_shared + "/config",
                                         "XDG_RUNTIME_DIR=" + m_shared + "/run",
                                         m_program.Path(QUORVANE_PATH)};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram("/usr/bin/setpriv", argv);
    }

private:
    vxtest::ProgramCopy m_program{{QUORVANE_PATH}};
    std::string m_shared;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_made = false;
};

// Why a test cannot run the program as "nobody" here; null when it can.
const char* WhyNotAsNobody()
{
    if (geteuid() != 0)
        return "needs root to run the program as nobody";
    if (access("/usr/bin/setpriv", X_OK) != 0)
        return "setpriv missing";
    return nullptr;
}

class ConsoleActionsTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        sandbox.setEnv("QT_QPA_PLATFORM", "offscreen");
        const Outcome generated = RunProgram(SAMPLE_PATH, {Cd()});
        ASSERT_EQ(generated.code, 0) << generated.err;
    }
    std::string Cd() const { return sandbox.root() + "/cd"; }
    std::string Collection() const { return Cd() + "/Sample Science.gallerycollection"; }
    std::string Data() const { return Cd() + "/Gallery Data Files"; }
    std::string DefaultGallery() const
    {
        return sandbox.prefix() + "/share/Veltra Pagora Galleries/Veltra Demo/Sample Science";
    }
    // The gallery settings: user scope, or system scope when run as root.
    std::string Settings() const
    {
        return vxtest::readFile(sandbox.configHome() + "/Veltra Technologies/Veltra Pagora.conf")
                   .value_or("") +
               vxtest::readFile(sandbox.configDirs() + "/Veltra Technologies/Veltra Pagora.conf")
                   .value_or("");
    }
    bool Registered() const
    {
        return Settings().find("DediVozadir\\sci-0001\\ImsManifestXml") != std::string::npos;
    }
    std::string AppPathLine() const
    {
        const std::string text = Settings();
        const size_t at = text.find("sci-0001\\AppPath=");
        return at == std::string::npos ? "<none>" : text.substr(at, text.find('\n', at) - at);
    }
    Outcome Quorvane(const std::vector<std::string>& args) const { return RunProgram(QUORVANE_PATH, args); }
};

TEST_F(ConsoleActionsTest, InstallRegisterUninstallFromLocalFolder)
{
    // The collection file's folder is the source when -source is not given.
    Outcome run = Quorvane({"--installall", "-configuration", Collection(), "-verbose"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Reading:  \t[0%] gallery_categories.xml\n"
                       "Downloading:  \t[50%] (bio) packages/bio.zip\n"
                       "Installing:  \t[50%] (bio) packages/bio.zip\n"
                       "Downloading:  \t[100%] (chem) packages/chem.zip\n"
                       "Installing:  \t[100%] (chem) packages/chem.zip\n"
                       "Done.\n");
    EXPECT_EQ(vxtest::readFile(DefaultGallery() + "/Uninstall/updateinfo.xml").value_or(""), kRecord);
    EXPECT_EQ(vxtest::readFile(DefaultGallery() + "/bio_2.txt").value_or("").rfind("Sample item 2 of bio", 0),
              0u);
    EXPECT_TRUE(Registered());
    EXPECT_NE(AppPathLine().find("/Quorvane"), std::string::npos);

    // Rerun: nothing to do, same record; without -verbose only "Done.".
    run = Quorvane({"--installall", "-configuration", Collection()});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "Done.\n");
    EXPECT_EQ(vxtest::readFile(DefaultGallery() + "/Uninstall/updateinfo.xml").value_or(""), kRecord);

    run = Quorvane({"--installsome", "-configuration", Collection()});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "Nothing to install\n");
    EXPECT_TRUE(Registered());

    // Register keeps the gallery folder of the entry; -remote clears the program.
    run = Quorvane({"--register", "-configuration", Collection(), "-remote"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(AppPathLine(), "sci-0001\\AppPath=");
    EXPECT_NE(Settings().find(DefaultGallery() + "/imsmanifest.xml"), std::string::npos);
    run = Quorvane({"--register", "-configuration", Collection()});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(AppPathLine().find("/Quorvane"), std::string::npos);

    // Uninstall by id: content, record, registration and empty folders go;
    // the folder above the gallery folder stays.
    run = Quorvane({"--uninstall", "-guid", "sci-0001"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Uninstall complete.\n");
    EXPECT_FALSE(Exists(DefaultGallery()));
    EXPECT_TRUE(Exists(sandbox.prefix() + "/share/Veltra Pagora Galleries/Veltra Demo"));
    EXPECT_FALSE(Registered());
    run = Quorvane({"--uninstall", "-guid", "sci-0001"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "Could not load the configuration.\nQuorvane: no gallery with the id sci-0001 is registered\n");
}

TEST_F(ConsoleActionsTest, ProgressIntoAFileAndIntoAReaderThatLeaves)
{
    const std::string log = sandbox.root() + "/progress.log";
    const std::string gallery = sandbox.root() + "/gallery";
    const std::string command = "'" + std::string(QUORVANE_PATH) + "' --installall -configuration '" +
                                Collection() + "' -destination '" + gallery + "' -verbose";
    Outcome run = RunProgram("/bin/bash", {"-c", command + " > '" + log + "'"});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::string lines = vxtest::readFile(log).value_or("");
    EXPECT_EQ(lines.rfind("Reading:  \t[0%] gallery_categories.xml\n", 0), 0u) << lines;
    EXPECT_EQ(lines.substr(lines.size() - 6), "Done.\n");

    // head leaves after the first line: the job still completes.
    const std::string other = sandbox.root() + "/other";
    run =
        RunProgram("/bin/bash", {"-c", "'" + std::string(QUORVANE_PATH) + "' --installall -configuration '" +
                                           Collection() + "' -destination '" + other +
                                           "' -verbose | head -1; echo \"${PIPESTATUS[0]}\""});
    EXPECT_EQ(run.out, "Reading:  \t[0%] gallery_categories.xml\n0\n");
    EXPECT_EQ(vxtest::readFile(other + "/Uninstall/updateinfo.xml").value_or(""), kRecord);
}

// Killed at random points, an install leaves files that read, and a rerun
// completes.
TEST_F(ConsoleActionsTest, KilledInstallsLeaveReadableStateAndARerunCompletes)
{
    const std::string big = sandbox.root() + "/big";
    ASSERT_EQ(RunProgram(SAMPLE_PATH, {big, "--items", "300", "--bytes", "2000"}).code, 0);
    const std::string gallery = sandbox.root() + "/gallery";
    const QStringList args{"--installall", "-configuration",
                           QString::fromStdString(big + "/Sample Science.gallerycollection"), "-destination",
                           QString::fromStdString(gallery)};
    std::mt19937 random(20261214);
    for (int round = 0; round < 6; ++round)
    {
        QProcess process;
        process.start(QUORVANE_PATH, args);
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(std::uniform_int_distribution<int>(0, 400)(random));
        process.kill();
        process.waitForFinished();

        const std::string record = gallery + "/Uninstall/updateinfo.xml";
        if (Exists(record))
        {
            TiXmlDocument document;
            EXPECT_EQ(LoadXmlFile(document, CVeltraFilePath(CAtlString(record.c_str()))), S_OK) << round;
            ASSERT_NE(document.RootElement(), nullptr);
            EXPECT_STREQ(document.RootElement()->Value(), "categories");
        }
        for (const std::string& file : {sandbox.configHome(), sandbox.configDirs()})
        {
            QSettings settings(QString::fromStdString(file + "/Veltra Technologies/Veltra Pagora.conf"),
                               QSettings::IniFormat);
            EXPECT_EQ(settings.status(), QSettings::NoError) << round;
        }
        const std::string stored = sandbox.prefix() +
                                   "/share/Veltra Pagora Galleries/Configurations/Veltra Demo/"
                                   "Sample Science";
        if (Exists(stored + "/metadata.xml"))
        {
            quorvane::CConfiguration configuration;
            EXPECT_TRUE(configuration.Load(CVeltraDirectoryPath(CAtlString(stored.c_str())))) << round;
        }
    }
    const Outcome run = Quorvane({"--installall", "-configuration", big + "/Sample Science.gallerycollection",
                                  "-destination", gallery});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(vxtest::readFile(gallery + "/Uninstall/updateinfo.xml").value_or(""), kRecord);
    EXPECT_TRUE(Exists(gallery + "/chem_299.txt"));
}

// A destination the user cannot write: message 1, or the creation failure;
// nothing is created and nothing registered (run as "nobody").
TEST_F(ConsoleActionsTest, UnwritableDestinationIsRefusedAndNothingIsCreated)
{
    if (const char* why = WhyNotAsNobody())
        GTEST_SKIP() << why;
    const NobodysPlaces places("quorvane-unwritable");
    if (!places.WhyNot().empty())
        GTEST_SKIP() << places.WhyNot();
    ASSERT_TRUE(places.Made());
    const std::string& shared = places.Shared();
    ASSERT_EQ(mkdir((shared + "/locked").c_str(), 0755), 0);
    ASSERT_EQ(RunProgram(SAMPLE_PATH, {shared + "/cd"}).code, 0);
    auto asNobody = [&](const std::string& destination)
    {
        return places.RunQuorvane({"--installall", "-configuration",
                                   shared + "/cd/Sample Science.gallerycollection", "-destination",
                                   destination});
    };
    Outcome run = asNobody(shared + "/locked");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "You must have write permissions for the destination directory:\n" + shared + "/locked\n");
    run = asNobody(shared + "/locked/new/");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Could not create destination directory: " + shared +
                           "/locked/new/\nQuorvane: cannot create the folder " + shared +
                           "/locked/new: Permission denied\n");
    EXPECT_EQ(vxtest::readFile(shared + "/config/Veltra Technologies/Veltra Pagora.conf").value_or(""), "");
    EXPECT_EQ(rmdir((shared + "/locked").c_str()), 0); // still empty
}

// The first console example of the README run by an ordinary user without
// a prefix of their own: the folders below the system prefix cannot be
// made. The message names the first folder that could not be made and the
// system's reason, in a German session too (standard error keeps the
// catalogue's English words there), and nothing is made or registered.
TEST_F(ConsoleActionsTest, AnOrdinaryUsersInstallNamesTheFolderItCannotMake)
{
    std::unique_ptr<NobodysPlaces> places;
    std::string prefix;
    std::string collection;
    std::function<Outcome(const std::vector<std::string>&)> run;
    if (geteuid() == 0)
    {
        // As the second user, with a system prefix that root owns.
        if (const char* why = WhyNotAsNobody())
            GTEST_SKIP() << why;
        places = std::make_unique<NobodysPlaces>("quorvane-nocreate");
        ASSERT_TRUE(places->Made());
        prefix = places->Shared() + "/prefix";
        ASSERT_EQ(chown(prefix.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(prefix.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((prefix + "/share").c_str(), 0755), 0);
        ASSERT_EQ(RunProgram(SAMPLE_PATH, {places->Shared() + "/cd"}).code, 0);
        collection = places->Shared() + "/cd/Sample Science.gallerycollection";
        run = [&places](const std::vector<std::string>& args) { return places->RunQuorvane(args); };
    }
    else
    {
        // As the user running the test, with a prefix they cannot write.
        prefix = sandbox.root() + "/system";
        ASSERT_TRUE(vxtest::makeDirs(prefix + "/share"));
        ASSERT_EQ(chmod((prefix + "/share").c_str(), 0555), 0);
        sandbox.setEnv("VELTRA_PREFIX", prefix);
        collection = Collection();
        run = [this](const std::vector<std::string>& args) { return Quorvane(args); };
    }
    const std::string expected =
        "Could not copy the configuration files.\nQuorvane: cannot create the folder " + prefix +
        "/share/Veltra Pagora Galleries: Permission denied\n";
    const struct
    {
        const char* language;
        const char* lang;
        const char* languages;
    } sessions[] = {{"English", "C.UTF-8", "en"}, {"German", "de_DE.UTF-8", "de"}};
    for (const auto& session : sessions)
    {
        SCOPED_TRACE(session.language);
        sandbox.setEnv("LANG", session.lang);
        sandbox.setEnv("LANGUAGE", session.languages);
        const Outcome outcome = run({"--installall", "-configuration", collection, "-verbose"});
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(outcome.err, expected);
        EXPECT_EQ(vxtest::treePaths(prefix), std::vector<std::string>{"share"});
    }
    EXPECT_FALSE(Registered());
    if (places)
        EXPECT_EQ(vxtest::readFile(places->Shared() + "/config/Veltra Technologies/Veltra Pagora.conf")
                      .value_or(""),
                  "");
    chmod((prefix + "/share").c_str(), 0755);
}

// Back after a self-update: the stored command line is parsed (here into a
// parameter error, so the usage runs) and the stored key is gone.
TEST_F(ConsoleActionsTest, JustUpdatedRestoresTheArgumentsOnce)
{
    CApplicationEnvironment::Instance(); // the installer's settings store
    ASSERT_TRUE(quorvane::CWorkFlow::SaveRestartArguments({"-verbose", "-source"}));
    const Outcome run = Quorvane({"-justupdated", "-authorized"});
    EXPECT_EQ(run.code, 666 & 0xff) << run.err; // the usage
    EXPECT_NE(run.err.find("Missing value: \"source\""), std::string::npos) << run.err;
    QStringList left;
    EXPECT_TRUE(quorvane::CWorkFlow::LoadRestartArguments(left));
    EXPECT_TRUE(left.isEmpty());
}

// An update over an installed 1.0 keeps the installed-categories record:
// the updated categories with their new version, the others as they were.
TEST_F(ConsoleActionsTest, UpdatesKeepTheRecordWithTheNewVersion)
{
    const std::string newer = sandbox.root() + "/newer";
    ASSERT_EQ(RunProgram(SAMPLE_PATH, {newer, "--version", "2.0"}).code, 0);
    const std::string both = "<categories>\n"
                             "    <category id=\"http://sci-0001/bio\" version=\"2.0\" />\n"
                             "    <category id=\"http://sci-0001/chem\" version=\"2.0\" />\n"
                             "</categories>\n";
    const std::string bioOnly = "<categories>\n"
                                "    <category id=\"http://sci-0001/bio\" version=\"2.0\" />\n"
                                "    <category id=\"http://sci-0001/chem\" version=\"1.0\" />\n"
                                "</categories>\n";
    // An update that fails keeps the version that is still installed.
    const std::string broken = sandbox.root() + "/broken";
    ASSERT_EQ(RunProgram(SAMPLE_PATH, {broken, "--version", "2.0"}).code, 0);
    ASSERT_TRUE(WriteText(broken + "/Gallery Data Files/packages/bio.zip", "not a zip"));
    const std::string chemOnly = "<categories>\n"
                                 "    <category id=\"http://sci-0001/bio\" version=\"1.0\" />\n"
                                 "    <category id=\"http://sci-0001/chem\" version=\"2.0\" />\n"
                                 "</categories>\n";
    struct
    {
        const char* name;
        std::vector<std::string> update;
        std::string from;
        int code;
        std::string record;
    } cases[] = {
        {"installall", {"--installall"}, newer, 0, both},
        {"installsome", {"--installsome", "-c", "bio"}, newer, 0, bioOnly},
        {"failed update", {"--installall"}, broken, 1, chemOnly},
    };
    for (const auto& c : cases)
    {
        const std::string gallery = sandbox.root() + "/" + c.name;
        Outcome run = Quorvane({"--installall", "-configuration", Collection(), "-destination", gallery});
        ASSERT_EQ(run.code, 0) << run.err;
        ASSERT_EQ(vxtest::readFile(gallery + "/Uninstall/updateinfo.xml").value_or(""), kRecord);
        std::vector<std::string> args = c.update;
        for (const std::string& arg :
             {std::string("-configuration"), c.from + "/Sample Science.gallerycollection",
              std::string("-destination"), gallery})
            args.push_back(arg);
        run = Quorvane(args);
        EXPECT_EQ(run.code, c.code) << c.name << run.err;
        EXPECT_EQ(run.out, c.code == 0 ? "Done.\n" : "") << c.name;
        EXPECT_EQ(vxtest::readFile(gallery + "/Uninstall/updateinfo.xml").value_or("<none>"), c.record)
            << c.name;
        // A rerun keeps it.
        run = Quorvane(args);
        EXPECT_EQ(run.code, c.code) << c.name << run.err;
        EXPECT_EQ(vxtest::readFile(gallery + "/Uninstall/updateinfo.xml").value_or("<none>"), c.record)
            << c.name;
    }
}

// Temp files that saves of a killed run left go on the next run and on
// the uninstall; those of a running process stay.
TEST_F(ConsoleActionsTest, TempFilesOfAKilledRunAreRemovedLater)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string gallery = sandbox.root() + "/gallery";
    const std::vector<std::string> install = {"--installall", "-configuration", Collection(), "-destination",
                                              gallery};
    ASSERT_EQ(Quorvane(install).code, 0);
    const std::string stale[] = {gallery + "/imsmanifest.xml.tmp" + dead + "_0",
                                 gallery + "/Uninstall/updateinfo.xml.tmp" + dead + "_1",
                                 gallery + "/Uninstall/imsmanifest_x.xml.tmp" + dead + "_12"};
    const std::string live = gallery + "/imsmanifest.xml.tmp" + std::to_string(getpid()) + "_0";
    const std::string other = gallery + "/notes.tmp" + dead + "_x";
    for (const std::string& file : stale)
        ASSERT_TRUE(WriteText(file, "<half"));
    ASSERT_TRUE(WriteText(live, "<half"));
    ASSERT_TRUE(WriteText(other, "mine"));
    Outcome run = Quorvane(install);
    EXPECT_EQ(run.code, 0) << run.err;
    for (const std::string& file : stale)
        EXPECT_FALSE(Exists(file)) << file;
    EXPECT_TRUE(Exists(live));
    EXPECT_TRUE(Exists(other));

    ASSERT_EQ(unlink(live.c_str()), 0);
    ASSERT_EQ(unlink(other.c_str()), 0);
    for (const std::string& file : stale)
        ASSERT_TRUE(WriteText(file, "<half"));
    run = Quorvane({"--uninstall", "-guid", "sci-0001"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Uninstall complete.\n");
    EXPECT_FALSE(Exists(gallery));
}

// Under umask 000 the installed files are 0644 and their folders 0755.
TEST_F(ConsoleActionsTest, InstalledModesDoNotFollowTheUmask)
{
    const std::string gallery = sandbox.root() + "/gallery";
    const Outcome run = RunProgram("/bin/sh", {"-c",
                                               "umask 000; exec \"$0\" --installall -configuration \"$1\" "
                                               "-destination \"$2\"",
                                               QUORVANE_PATH, Collection(), gallery});
    ASSERT_EQ(run.code, 0) << run.err;
    struct
    {
        std::string path;
        mode_t mode;
    } cases[] = {
        {gallery, 0755},
        {gallery + "/imsmanifest.xml", 0644},
        {gallery + "/bio_0.txt", 0644},
        {gallery + "/Uninstall", 0755},
        {gallery + "/Uninstall/updateinfo.xml", 0644},
        {gallery + "/Uninstall/gallery_categories.xml", 0644},
    };
    for (const auto& c : cases)
    {
        struct stat st;
        ASSERT_EQ(lstat(c.path.c_str(), &st), 0) << c.path;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
    }
    // The installed-collection records too.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir((gallery + "/Uninstall").c_str()), closedir);
    ASSERT_TRUE(dir);
    int records = 0;
    while (const dirent* e = readdir(dir.get()))
    {
        const std::string name = e->d_name;
        if (name.rfind("imsmanifest", 0) != 0)
            continue;
        struct stat st;
        ASSERT_EQ(lstat((gallery + "/Uninstall/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0644)) << name;
        ++records;
    }
    EXPECT_EQ(records, 2);
}

// A file of the user's where a package would put an item: that package
// fails and names it; the file survives the install and the uninstall.
TEST_F(ConsoleActionsTest, AUsersFileUnderAnItemsNameIsKept)
{
    const std::string gallery = sandbox.root() + "/gallery";
    ASSERT_EQ(mkdir(gallery.c_str(), 0755), 0);
    ASSERT_TRUE(WriteText(gallery + "/bio_0.txt", "my own notes"));
    Outcome run = Quorvane({"--installall", "-configuration", Collection(), "-destination", gallery});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Quorvane: failed: bio\nQuorvane: packages/bio.zip: a file that is not part of the "
                       "gallery is in the way: " +
                           gallery + "/bio_0.txt (0x80070050)\n");
    EXPECT_EQ(vxtest::readFile(gallery + "/bio_0.txt").value_or(""), "my own notes");
    EXPECT_FALSE(Exists(gallery + "/bio_1.txt"));
    EXPECT_TRUE(Exists(gallery + "/chem_0.txt"));
    EXPECT_EQ(vxtest::readFile(gallery + "/Uninstall/updateinfo.xml").value_or(""),
              "<categories>\n    <category id=\"http://sci-0001/chem\" version=\"1.0\" />\n</categories>\n");

    run = Quorvane({"--uninstall", "-guid", "sci-0001"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(vxtest::readFile(gallery + "/bio_0.txt").value_or(""), "my own notes");
    EXPECT_FALSE(Exists(gallery + "/chem_0.txt"));

    // Files the gallery lists are replaced as before, and a file that holds
    // exactly the item (left by a run that was stopped) is taken as it is.
    ASSERT_EQ(unlink((gallery + "/bio_0.txt").c_str()), 0);
    ASSERT_EQ(Quorvane({"--installall", "-configuration", Collection(), "-destination", gallery}).code, 0);
    const std::string item = vxtest::readFile(gallery + "/chem_1.txt").value_or("");
    ASSERT_FALSE(item.empty());
    ASSERT_TRUE(WriteText(gallery + "/chem_1.txt", "changed"));
    run = Quorvane({"--installsome", "-configuration", Collection(), "-destination", gallery, "-c", "chem"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(vxtest::readFile(gallery + "/chem_1.txt").value_or(""), item);
    ASSERT_EQ(Quorvane({"--uninstall", "-guid", "sci-0001"}).code, 0);
    vxtest::makeDirs(gallery);
    ASSERT_TRUE(WriteText(gallery + "/chem_1.txt", item));
    run = Quorvane({"--installall", "-configuration", Collection(), "-destination", gallery});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(vxtest::readFile(gallery + "/chem_1.txt").value_or(""), item);
}

// A destination on a full disk: the package that does not fit fails with a
// message saying so and leaves no file behind; reruns say the same, and the
// uninstall works (a 2 MB tmpfs in a private mount namespace).
TEST_F(ConsoleActionsTest, AFullDiskIsToldAndLeavesNoOrphans)
{
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0 || access("/usr/bin/nsenter", X_OK) != 0)
        GTEST_SKIP() << "needs root, unshare and nsenter to mount a small file system";
    const std::string big = sandbox.root() + "/big";
    ASSERT_EQ(RunProgram(SAMPLE_PATH, {big, "--items", "40", "--bytes", "40000"}).code, 0);
    const std::string gallery = sandbox.root() + "/small";
    ASSERT_EQ(mkdir(gallery.c_str(), 0755), 0);
    // A process that holds a private mount namespace with the tmpfs.
    QProcess holder;
    holder.start("/usr/bin/unshare",
                 {"-m", "--propagation", "private", "/bin/sh", "-c",
                  "mount -t tmpfs -o size=2m tmpfs \"$0\" && echo ready && exec sleep 600",
                  QString::fromStdString(gallery)});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    if (holder.readAllStandardOutput() != "ready\n")
    {
        holder.kill();
        holder.waitForFinished();
        GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    struct Stop
    {
        QProcess& process;
        ~Stop()
        {
            process.kill();
            process.waitForFinished();
        }
    } stop{holder};
    const std::string inside = "/proc/" + std::to_string(holder.processId()) + "/root" + gallery;
    const auto quorvane = [&](const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"-t", std::to_string(holder.processId()), "-m", QUORVANE_PATH};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram("/usr/bin/nsenter", all);
    };
    const std::vector<std::string> install = {
        "--installall", "-configuration", big + "/Sample Science.gallerycollection", "-destination", gallery};
    for (int round = 0; round < 2; ++round)
    {
        const Outcome run = quorvane(install);
        EXPECT_EQ(run.code, 1) << round;
        const std::string expected =
            "Quorvane: failed: chem\nQuorvane: packages/chem.zip: the disk is full: ";
        EXPECT_EQ(run.err.substr(0, expected.size()), expected) << run.err;
        EXPECT_NE(run.err.find(" KB are needed in " + gallery + ", "), std::string::npos) << run.err;
        EXPECT_TRUE(Exists(inside + "/bio_39.txt")) << round;
        EXPECT_FALSE(Exists(inside + "/chem_0.txt")) << round;
        EXPECT_EQ(
            vxtest::readFile(inside + "/Uninstall/updateinfo.xml").value_or(""),
            "<categories>\n    <category id=\"http://sci-0001/bio\" version=\"1.0\" />\n</categories>\n");
    }
    // Full to the last byte: the install says so, the uninstall goes on.
    {
        FILE* filler = fopen((inside + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'f');
        while (fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0)
        {
        }
        fclose(filler);
    }
    Outcome run = quorvane(install);
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "The disk of the destination directory is full:\n" + gallery + "\n");
    // The removal gets past the write check; the gallery's manifest, saved
    // before any file goes, cannot be written, so it keeps everything.
    run = quorvane({"--uninstall", "-guid", "sci-0001"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.find("write permissions"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("its registration is kept"), std::string::npos) << run.err;
    EXPECT_TRUE(Exists(inside + "/bio_0.txt"));
    ASSERT_EQ(unlink((inside + "/filler").c_str()), 0);
    run = quorvane({"--uninstall", "-guid", "sci-0001"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Uninstall complete.\n");
    EXPECT_FALSE(Exists(inside + "/bio_0.txt"));
    EXPECT_FALSE(Exists(inside + "/imsmanifest.xml"));
}

// Every file below the folders with its inode and modification time: a
// file that was written again (replaced by a rename) shows a new inode.
std::map<std::string, std::pair<ino_t, long long>> Snapshot(const std::vector<std::string>& folders)
{
    std::map<std::string, std::pair<ino_t, long long>> files;
    std::vector<std::string> pending = folders;
    while (!pending.empty())
    {
        const std::string folder = pending.back();
        pending.pop_back();
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
        if (!dir)
            continue;
        while (const dirent* e = readdir(dir.get()))
        {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st;
            const std::string path = folder + "/" + name;
            if (lstat(path.c_str(), &st) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                pending.push_back(path);
            else
                files[path] = {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
        }
    }
    return files;
}

// An install with nothing to do writes nothing: no record, no description,
// no stored configuration, no settings.
TEST_F(ConsoleActionsTest, AnInstallThatChangesNothingWritesNothing)
{
    const std::string gallery = sandbox.root() + "/gallery";
    const std::vector<std::string> install = {"--installall", "-configuration", Collection(), "-destination",
                                              gallery};
    ASSERT_EQ(Quorvane(install).code, 0);
    const std::vector<std::string> watched = {gallery, sandbox.prefix(), sandbox.configHome(),
                                              sandbox.configDirs()};
    const auto before = Snapshot(watched);
    ASSERT_GT(before.size(), 5u);
    const Outcome run = Quorvane(install);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Done.\n");
    const auto after = Snapshot(watched);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& file : before)
    {
        const auto found = after.find(file.first);
        ASSERT_NE(found, after.end()) << file.first;
        EXPECT_EQ(found->second, file.second) << file.first << " was written again";
    }
}

TEST_F(ConsoleActionsTest, InstallSomeAndDownloadThenInstallFromThere)
{
    const std::string mirror = sandbox.root() + "/mirror";
    Outcome run = Quorvane({"--downloadsome", "-configuration", Collection(), "-destination", mirror, "-c",
                            "chem", "-c", "nope"});
    // The default source of the sample is no reachable web address.
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out.rfind("Checking connection to: http://sci-0001.invalid/gallery\n", 0), 0u) << run.out;
    EXPECT_EQ(run.err,
              "Could not download the file:\nhttp://sci-0001.invalid/gallery\nMake sure the computer "
              "has an active Internet connection.\n");

    const std::string gallery = sandbox.root() + "/gallery";
    run = Quorvane({"--installsome", "-configuration", Collection(), "-destination", gallery, "-source",
                    Data(), "-c", "chem", "-c", "Bio"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "Alias not found: Bio\n");
    EXPECT_EQ(run.out, "Done.\n");
    EXPECT_EQ(vxtest::readFile(gallery + "/Uninstall/updateinfo.xml").value_or(""),
              "<categories>\n    <category id=\"http://sci-0001/chem\" version=\"1.0\" />\n</categories>\n");
    EXPECT_FALSE(Exists(gallery + "/bio_0.txt"));
    EXPECT_TRUE(Exists(gallery + "/chem_0.txt"));
}

// A source's collection description that TinyXML alone cannot read safely
// (nesting deep enough to overflow the stack; a UTF-8 lead byte at the very
// end, which made it read past its buffer) is refused like any other bad
// collection, and the program ends by itself.
TEST_F(ConsoleActionsTest, UnsafeCollectionDescriptionIsRefused)
{
    const std::string gallery = sandbox.root() + "/gallery";
    const std::string lone = sandbox.root() + "/lone";
    const std::string source = sandbox.root() + "/medium";
    ASSERT_EQ(mkdir(lone.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(source.c_str(), 0755), 0);
    ASSERT_EQ(rename(Collection().c_str(), (lone + "/S.gallerycollection").c_str()), 0);
    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {{"50,000 levels", deep}, {"7 bytes", "<a>xyz\xf0"}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(WriteText(source + "/gallery_categories.xml", c.bytes)) << c.name;
        const Outcome run = Quorvane({"--installall", "-configuration", lone + "/S.gallerycollection",
                                      "-destination", gallery, "-source", source});
        EXPECT_EQ(run.code, 1) << c.name; // -1: ended by a signal
        // The catalogue's message, then the reason line naming the refused file.
        EXPECT_EQ(run.err.rfind("Gallery files not found on the source path, download is not allowed.\n", 0),
                  0u)
            << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("Quorvane: " + source + "/gallery_categories.xml: "), std::string::npos)
            << c.name << ": " << run.err;
    }
    EXPECT_FALSE(Registered());
}

TEST_F(ConsoleActionsTest, FailuresTellWhyAndKeepWhatIsThere)
{
    const std::string gallery = sandbox.root() + "/gallery";
    const std::string elsewhere = sandbox.root() + "/empty";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    // No configuration named: the message and why.
    const std::string kNamedNone = "Could not load the configuration.\nQuorvane: no configuration was named: "
                                   "-configuration takes a collection file or its folder, -guid the id of a "
                                   "registered gallery\n";
    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--installall"}, 1, "", kNamedNone},
        {{"--installall", "-configuration", elsewhere},
         1,
         "",
         "Could not load the configuration.\nQuorvane: " + elsewhere + "/configuration.xml: missing\n"},
        {{"--installall", "-configuration", sandbox.root() + "/none.gallerycollection"},
         1,
         "",
         "Could not load the configuration.\nQuorvane: " + sandbox.root() +
             "/none.gallerycollection: missing\n"},
        {{"--downloadall", "-configuration", Collection()}, 1, "", "-destination not specified\n"},
        // The usage text's spelling is the same action.
        {{"--dowloadall", "-configuration", Collection()}, 1, "", "-destination not specified\n"},
        {{"--downloadsome", "-configuration", Collection(), "-destination", gallery, "-source", Data()},
         1,
         "-source is local path\n",
         ""},
        {{"--downloadall", "-configuration", Collection(), "-destination", gallery, "-source", "/x"},
         1,
         "",
         "-source is local path\n"},
        {{"--installall", "-configuration", Collection(), "-allowdownload", "-destination", gallery},
         1,
         "Checking connection to: http://sci-0001.invalid/gallery\n",
         "Could not download the file:\nhttp://sci-0001.invalid/gallery\nMake sure the computer has an "
         "active "
         "Internet connection.\n"},
        {{"--register"}, 0, "", ""},
        {{"--register", "-configuration", elsewhere},
         1,
         "",
         "Could not load the configuration.\nQuorvane: " + elsewhere + "/configuration.xml: missing\n"},
        {{"--uninstall"}, 1, "", kNamedNone},
    };
    for (const Case& c : cases)
    {
        const Outcome run = Quorvane(c.args);
        EXPECT_EQ(run.code, c.code) << c.args[0] << " " << c.args.size();
        // The downloader adds its own line after the connection check's.
        EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.args[0] << " " << c.args.size();
        EXPECT_EQ(run.err, c.err) << c.args[0] << " " << c.args.size();
    }
    EXPECT_FALSE(Registered());

    // A collection file moved away from its data: no source.
    const std::string lone = sandbox.root() + "/lone";
    ASSERT_EQ(mkdir(lone.c_str(), 0755), 0);
    ASSERT_EQ(rename(Collection().c_str(), (lone + "/S.gallerycollection").c_str()), 0);
    Outcome run = Quorvane({"--installall", "-configuration", lone + "/S.gallerycollection", "-destination",
                            gallery, "-source", elsewhere});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Gallery files not found on the source path, download is not allowed.\n"
                       "Quorvane: " +
                           elsewhere +
                           ": no gallery_categories.xml of this gallery\n"
                           "Quorvane: " +
                           lone + ": no gallery_categories.xml of this gallery\n");
    run = Quorvane({"--installsome", "-configuration", lone + "/S.gallerycollection", "-destination", gallery,
                    "-c", "bio"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "-source not specified, -allowdownload not set\n"
                       "Quorvane: " +
                           lone + ": no gallery_categories.xml of this gallery\n");
    // A description cut short: the parser's reason.
    const std::string cut = sandbox.root() + "/cut";
    ASSERT_EQ(mkdir(cut.c_str(), 0755), 0);
    const std::string description = vxtest::readFile(Data() + "/gallery_categories.xml").value_or("");
    ASSERT_TRUE(WriteText(cut + "/gallery_categories.xml", description.substr(0, description.size() / 2)));
    run = Quorvane({"--installall", "-configuration", lone + "/S.gallerycollection", "-destination", gallery,
                    "-source", cut});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("Gallery files not found on the source path, download is not allowed.\n"
                            "Quorvane: " +
                                cut + "/gallery_categories.xml: ",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find(" at line "), std::string::npos) << run.err;
    EXPECT_FALSE(Registered());

    // A package that is not an archive: the job fails and says which.
    ASSERT_TRUE(WriteText(Data() + "/packages/chem.zip", "not a zip"));
    run = Quorvane({"--installall", "-configuration", lone + "/S.gallerycollection", "-destination", gallery,
                    "-source", Cd()});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Quorvane: failed: chem\nQuorvane: packages/chem.zip: it is no readable collection "
                       "package (not a ZIP archive, damaged, or without its manifest) (0x80004005)\n");
    EXPECT_EQ(vxtest::readFile(gallery + "/Uninstall/updateinfo.xml").value_or(""),
              "<categories>\n    <category id=\"http://sci-0001/bio\" version=\"1.0\" />\n</categories>\n");

    // The kept description is unreadable: the removal cannot open the
    // collection, so content, registration and stored files stay.
    ASSERT_TRUE(Registered());
    ASSERT_TRUE(WriteText(gallery + "/Uninstall/gallery_categories.xml", "<broken"));
    run = Quorvane({"--uninstall", "-guid", "sci-0001"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("its registration is kept"), std::string::npos) << run.err;
    EXPECT_TRUE(Registered());
    EXPECT_TRUE(Exists(gallery + "/bio_0.txt"));
    EXPECT_TRUE(Exists(gallery + "/imsmanifest.xml"));
}

// A configuration folder whose configuration names the style sheet
// style.qss (not made here).
bool MakeConfigurationFolder(const std::string& folder)
{
    return vxtest::makeDirs(folder) &&
           WriteText(folder + "/configuration.xml",
                     "<CCSettings><Application><StyleSheet Value=\"style.qss\"/></Application>"
                     "<Organization/><Gallery GUID=\"g\" Name=\"G\"/></CCSettings>") &&
           WriteText(folder + "/metadata.xml", "<lom:lom><lom:general><lom:identifier><lom:entry>http://g"
                                               "</lom:entry></lom:identifier></lom:general></lom:lom>");
}

// A collection padded with 3 GiB of zeros (some MB packed): the console
// action stops at the loader's bound with the reason, and nothing of the
// collection stays in the temporary folder.
TEST_F(ConsoleActionsTest, PaddedCollectionStopsWithItsReason)
{
    const std::string file = sandbox.root() + "/padded.gallerycollection";
    ziptest::MakeZerosZip(file, {{"configuration.xml", "<CCSettings/>"}, {"metadata.xml", "<lom:lom/>"}},
                          {{"padding.bin", 3LL << 30}});
    const Outcome run =
        Quorvane({"--installall", "-configuration", file, "-destination", sandbox.root() + "/g"});
    EXPECT_EQ(run.code, 1);
    const std::string reason = "Could not load the configuration.\nQuorvane: " + file +
                               ": unpacks to more than a configuration collection may (its entries declare " +
                               std::to_string((3LL << 30) + 13 + 10) + " bytes, more than the ";
    EXPECT_EQ(run.err.rfind(reason, 0), 0u) << run.err;
    for (const std::string& path : vxtest::treePaths(sandbox.tmp()))
        EXPECT_EQ(path.find("Quorvane-configuration"), std::string::npos) << path;
}

// The style sheet a user's configuration folder names is a FIFO: root's
// console action does not wait on it; it goes on without the style sheet
// and says which file it could not read.
TEST_F(ConsoleActionsTest, FifoStyleSheetInAUsersFolderEndsWithAMessage)
{
    const std::string folder = sandbox.root() + "/users";
    ASSERT_TRUE(MakeConfigurationFolder(folder));
    ASSERT_EQ(mkfifo((folder + "/style.qss").c_str(), 0644), 0);
    for (const std::string& path :
         {folder, folder + "/configuration.xml", folder + "/metadata.xml", folder + "/style.qss"})
    {
        if (geteuid() == 0)
        {
            ASSERT_TRUE(vxtest::GiveToSecondUser(path));
        }
    }
    const Outcome run = Quorvane({"--installall", "-configuration", folder});
    EXPECT_TRUE(run.exited) << "killed at the time limit: it waited on the FIFO";
    EXPECT_NE(run.err.find(folder + "/style.qss: it is not a regular file"), std::string::npos) << run.err;
}

// A configuration folder named with a terminal's control sequence and a
// line end: the style sheet's line shows them escaped, so the name neither
// drives the terminal nor forges a line.
TEST_F(ConsoleActionsTest, ControlCharactersOfAFolderNameAreShownEscaped)
{
    const std::string name = "users\x1b[2J\x1b]0;owned\x07\nQuorvane: forged";
    const std::string folder = sandbox.root() + "/" + name;
    ASSERT_TRUE(MakeConfigurationFolder(folder));
    ASSERT_EQ(mkfifo((folder + "/style.qss").c_str(), 0644), 0);
    const Outcome run = Quorvane({"--installall", "-configuration", folder});
    EXPECT_TRUE(run.exited);
    EXPECT_NE(run.err.find("The style sheet is not used: cannot read " + sandbox.root() +
                           "/users\\x1b[2J\\x1b]0;owned\\x07\\nQuorvane: forged/style.qss: it is not a "
                           "regular file\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\nQuorvane: forged"), std::string::npos) << run.err;
}

// Root reads for a user only what that user could read: root's console
// install refuses a style sheet that a user made a second name of a
// root-only file (root makes the link here, as a user can where the kernel
// lets them link others' files), names the refusal and copies nothing of it
// into the stored configuration; a second name of a file the user may read
// is used, by root and by an ordinary user's install ("nobody").
TEST_F(ConsoleActionsTest, AHardLinkedStyleSheetLendsNothingToRoot)
{
    if (const char* why = WhyNotAsNobody())
        GTEST_SKIP() << why;
    const NobodysPlaces places("quorvane-hardlink");
    if (!places.WhyNot().empty())
        GTEST_SKIP() << places.WhyNot();
    ASSERT_TRUE(places.Made());
    const std::string& shared = places.Shared();
    ASSERT_TRUE(WriteText(shared + "/secret.qss", "QLabel { color: red } /* root only */"));
    ASSERT_EQ(chmod((shared + "/secret.qss").c_str(), 0600), 0);
    ASSERT_TRUE(WriteText(shared + "/readable.qss", "QLabel { color: blue } /* readable */"));
    ASSERT_EQ(chmod((shared + "/readable.qss").c_str(), 0644), 0);
    const std::string users = shared + "/users";
    ASSERT_TRUE(MakeConfigurationFolder(users));
    for (const std::string& path : {users, users + "/configuration.xml", users + "/metadata.xml"})
        ASSERT_TRUE(vxtest::GiveToSecondUser(path));

    // Root.
    ASSERT_EQ(link((shared + "/secret.qss").c_str(), (users + "/style.qss").c_str()), 0);
    Outcome run = Quorvane({"--installall", "-configuration", users});
    const std::string refusal =
        "cannot read " + users +
        "/style.qss: it lies where another user can change it, and that user could not read it\n";
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "The style sheet is not used: " + refusal +
                           "Could not copy the configuration files.\n" + "Quorvane: " + refusal);
    for (const auto& [path, content] : vxtest::listTree(sandbox.prefix()))
        EXPECT_EQ(content.find("root only"), std::string::npos) << path;

    // A file the user may read, by root and by an ordinary user.
    ASSERT_EQ(unlink((users + "/style.qss").c_str()), 0);
    ASSERT_EQ(link((shared + "/readable.qss").c_str(), (users + "/style.qss").c_str()), 0);
    run = Quorvane({"--installall", "-configuration", users});
    EXPECT_EQ(run.err.find("The style sheet is not used"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Could not copy the configuration files."), std::string::npos) << run.err;
    run = places.RunQuorvane({"--installall", "-configuration", users});
    EXPECT_EQ(run.err.find("The style sheet is not used"), std::string::npos) << run.err;
    bool stored = false;
    for (const auto& [path, content] : vxtest::listTree(shared + "/prefix"))
        stored = stored || (path.size() >= 9 && path.substr(path.size() - 9) == "style.qss" &&
                            content == "QLabel { color: blue } /* readable */");
    EXPECT_TRUE(stored) << run.err;
}

} // namespace
