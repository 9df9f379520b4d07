// The console actions end to end: the program and the sample gallery
// generator run in the sandbox; exit codes, exact lines on both streams, the
// installed files, the gallery's registration and the installed-categories
// record are checked. Then the failure paths, each with what must stay
// untouched.
#include "installer/core/Configuration.h"
#include "installer/core/WorkFlow.h"
#include "platform/app/AppEnvironment.h"
#include "platform/files/FilePath.h"
#include "platform/xml/XmlHelpers.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QStringList>

#include <cstdio>
#include <random>
#include <string>
#include <tinyxml.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

struct Outcome
{
    int code = -1;
    std::string out;
    std::string err;
};

Outcome RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    QProcess process;
    QStringList list;
    for (const std::string& arg : args)
        list << QString::fromStdString(arg);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QString::fromStdString(program), list);
    process.waitForFinished(120000);
    Outcome outcome;
    outcome.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput().toStdString();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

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
    EXPECT_EQ(run.err, "Could not load the configuration.\n");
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
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as nobody";
    if (access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv missing";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_TRUE(nobody);
    char pattern[] = "/tmp/quorvane-unwritable-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string shared = pattern;
    struct Cleanup
    {
        std::string path;
        ~Cleanup() { vxtest::removeTree(path); }
    } cleanup{shared};
    ASSERT_EQ(chmod(shared.c_str(), 0755), 0);
    for (const char* dir : {"/home", "/tmp", "/prefix", "/config", "/run"})
    {
        const std::string path = shared + dir;
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    ASSERT_EQ(mkdir((shared + "/locked").c_str(), 0755), 0);
    ASSERT_EQ(RunProgram(SAMPLE_PATH, {shared + "/cd"}).code, 0);
    auto asNobody = [&](const std::string& destination)
    {
        return RunProgram("/usr/bin/setpriv",
                          {"--reuid=" + std::to_string(nobody->pw_uid),
                           "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", "--",
                           "/usr/bin/env", "HOME=" + shared + "/home", "TMPDIR=" + shared + "/tmp",
                           "VELTRA_PREFIX=" + shared + "/prefix", "XDG_CONFIG_HOME=" + shared + "/config",
                           "XDG_CONFIG_DIRS=" + shared + "/config", "XDG_RUNTIME_DIR=" + shared + "/run",
                           QUORVANE_PATH, "--installall", "-configuration",
                           shared + "/cd/Sample Science.gallerycollection", "-destination", destination});
    };
    Outcome run = asNobody(shared + "/locked");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "You must have write permissions for the destination directory:\n" + shared + "/locked\n");
    run = asNobody(shared + "/locked/new/");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Could not create destination directory: " + shared + "/locked/new/\n");
    EXPECT_EQ(vxtest::readFile(shared + "/config/Veltra Technologies/Veltra Pagora.conf").value_or(""), "");
    EXPECT_EQ(rmdir((shared + "/locked").c_str()), 0); // still empty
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
        EXPECT_EQ(run.err, "Gallery files not found on the source path, download is not allowed.\n")
            << c.name;
    }
    EXPECT_FALSE(Registered());
}

TEST_F(ConsoleActionsTest, FailuresTellWhyAndKeepWhatIsThere)
{
    const std::string gallery = sandbox.root() + "/gallery";
    const std::string elsewhere = sandbox.root() + "/empty";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    struct Case
    {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    } cases[] = {
        {{"--installall"}, 1, "", "Could not load the configuration.\n"},
        {{"--installall", "-configuration", elsewhere}, 1, "", "Could not load the configuration.\n"},
        {{"--downloadall", "-configuration", Collection()}, 1, "", "-destination not specified\n"},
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
        {{"--register", "-configuration", elsewhere}, 1, "", "Could not load the configuration.\n"},
        {{"--uninstall"}, 1, "", "Could not load the configuration.\n"},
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
    EXPECT_EQ(run.err, "Gallery files not found on the source path, download is not allowed.\n");
    run = Quorvane({"--installsome", "-configuration", lone + "/S.gallerycollection", "-destination", gallery,
                    "-c", "bio"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "-source not specified, -allowdownload not set\n");
    EXPECT_FALSE(Registered());

    // A package that is not an archive: the job fails and says which.
    ASSERT_TRUE(WriteText(Data() + "/packages/chem.zip", "not a zip"));
    run = Quorvane({"--installall", "-configuration", lone + "/S.gallerycollection", "-destination", gallery,
                    "-source", Cd()});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Quorvane: failed: chem\n");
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

} // namespace
