// The installed program, sandboxed: the binary copied to <prefix>/bin
// beside <prefix>/share, run as at login (-silent) and with bad parameters;
// a second start while the lock is held. Product descriptions are served by
// lighttpd in the private network, whose CA the program trusts as a system
// CA there.
#include "platform/services/SingleInstance.h"
#include "testing/Sandbox.h"
#include "testing/ThreadEnd.h"
#include "testing/WebServers.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>

using vxtest::CTestWebServers;

namespace
{

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new vxtest::WebServersEnvironment(
        false, false,
        [](CTestWebServers& servers)
        {
            vxtest::makeDirs(servers.DocumentRoot());
            FILE* f = fopen((servers.DocumentRoot() + "/suite.xml").c_str(), "wb");
            if (f)
            {
                fputs("<U><Product UpdateVersion=\"1.0.0.0\"/></U>", f);
                fclose(f);
            }
        },
        true));

// finished is false when the run was killed at the limit; exitCode stays -1 until a run sets it.
struct Result
{
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    std::string out, err;
};

class ProgramTest : public vxtest::SandboxTest
{
protected:
    // The program runs from a copy in the sandbox's bin, so each test has its own installed
    // layout.
    void SetUp() override
    {
        bin = sandbox.prefix() + "/bin";
        share = sandbox.prefix() + "/share";
        vxtest::makeDirs(bin);
        vxtest::makeDirs(share);
        program = bin + "/VeltraProductUpdate";
        ASSERT_TRUE(QFile::copy(UPDATE_PATH, QString::fromStdString(program)));
        // Makes the copy executable, since QFile::copy alone does not ensure that.
        chmod(program.c_str(), 0755);
    }
    void Write(const std::string& path, const std::string& text)
    {
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    void Catalogue(const std::string& remoteUrl)
    {
        Write(share + "/products.xml",
              "<Catalogue Version=\"1.0.0.0\"><Product Name=\"Suite\" BaseXml=\"Suite\"/></Catalogue>");
        Write(share + "/Suite.xml", "<U><Product CurrentVersion=\"1.0.0.0\" RemoteVersionFileURL=\"" +
                                        remoteUrl + "\" RemoteVersionFile=\"suite.xml\"/></U>");
    }
    // Settings in the file's ini form, keys with spaces escaped as %20: checks on, a 30-day
    // interval and the given day.
    void Record(int lastChecked)
    {
        vxtest::makeDirs(sandbox.configHome());
        Write(sandbox.configHome() + "/veltrasoft.conf",
              "[Software]\nVeltra%20Technologies%20Inc.\\Product%20Update\\CheckUpdates=1\n"
              "Veltra%20Technologies%20Inc.\\Product%20Update\\Interval=30\n"
              "Veltra%20Technologies%20Inc.\\Product%20Update\\LastChecked=" +
                  std::to_string(lastChecked) + "\n");
    }
    // Empty when the file does not exist.
    std::string Settings() const
    {
        return vxtest::readFile(sandbox.configHome() + "/veltrasoft.conf").value_or("");
    }
    // Runs the program; a window would block, so a run that does not end
    // within the limit has shown one (it is then killed).
    Result Run(const QStringList& args, bool display = true, const vxtest::EnvironmentEntries& added = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : added)
            env.insert(QString::fromStdString(name), QString::fromStdString(value));
        // A private 0700 runtime folder in the sandbox; a mkdir that fails because the folder
        // already exists leaves it as it is.
        const std::string runtime = sandbox.root() + "/run";
        mkdir(runtime.c_str(), 0700);
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        // With the display variables removed, the run cannot reach any display.
        if (!display)
        {
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
            env.remove("QT_QPA_PLATFORM");
        }
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString(program), args);
        Result result;
        result.finished = process.waitForFinished(60000);
        if (!result.finished)
        {
            // Killed after the limit, then waited on so its exit status and output can be read.
            process.kill();
            process.waitForFinished();
        }
        result.crashed = process.exitStatus() == QProcess::CrashExit;
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput().toStdString();
        result.err = process.readAllStandardError().toStdString();
        return result;
    }
    // QDate's Julian day number, the unit these tests write and read as LastChecked.
    static int Today() { return static_cast<int>(QDate::currentDate().toJulianDay()); }

    std::string bin, share, program;
};

} // namespace

TEST_F(ProgramTest, ParameterErrorWithoutDisplay)
{
    // No display, so the parameter error must be handled without any GUI.
    const Result result = Run({"-silent", "-bogus"}, false);
    ASSERT_TRUE(result.finished);
    // The installed program ends with 0 here, and only the one line goes to standard output.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "error in parameters\n");
    EXPECT_FALSE(vxtest::readFile(sandbox.configHome() + "/veltrasoft.conf").has_value());
}

TEST_F(ProgramTest, SilentNotDueDoesNothing)
{
    // Points at a refused local port; the run must not get far enough to notice.
    Catalogue("http://127.0.0.1:9/");
    // Three days ago against a 30-day interval: not due.
    Record(Today() - 3);
    const std::string before = Settings();
    const Result result = Run({"-silent"});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(Settings(), before);
    // No PGRTemp file in the temp folder, so nothing was downloaded.
    EXPECT_TRUE(QDir(QString::fromStdString(sandbox.tmp())).entryList({"PGRTemp*"}, QDir::Files).isEmpty());
}

TEST_F(ProgramTest, SilentDueWithServerDownKeepsTheDay)
{
    Catalogue("http://127.0.0.1:9/");
    // Forty days against thirty: due, but the server is unreachable, so the old day must stay.
    Record(Today() - 40);
    const Result result = Run({"-silent"});
    ASSERT_TRUE(result.finished); // no window
    EXPECT_NE(Settings().find("LastChecked=" + std::to_string(Today() - 40)), std::string::npos)
        << Settings();
    // No window says why: standard error does, in the window's words.
    EXPECT_NE(result.err.find("The check failed: http://127.0.0.1:9/"), std::string::npos) << result.err;
    // The tool's settings stay in the shared file; it creates no store of
    // its own.
    EXPECT_EQ(
        QDir(QString::fromStdString(sandbox.configHome())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList{"veltrasoft.conf"});
}

TEST_F(ProgramTest, SilentDueWithNothingNewerStampsToday)
{
    // Needs the private network's server; otherwise the test is skipped with the environment's
    // reason.
    const std::string& skip = vxtest::WebServersEnvironment::Instance()->SkipReason();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    Catalogue(std::string("http://") + CTestWebServers::Host + "/");
    Record(Today() - 40);
    const Result result = Run({"-silent"});
    ASSERT_TRUE(result.finished); // nothing newer: no window
    EXPECT_NE(Settings().find("LastChecked=" + std::to_string(Today())), std::string::npos) << Settings();
    EXPECT_EQ(result.err.find("The check failed"), std::string::npos) << result.err;
    // Exactly one fetch of the description: a due silent check asks once.
    EXPECT_EQ(vxtest::WebServersEnvironment::Instance()->Servers()->CountRequests("/suite.xml"), 1);
}

TEST_F(ProgramTest, SecondInstanceIsRefused)
{
    // The lock is taken under the copied program's path, so the program started below finds it
    // held.
    CSingleInstanceSemaphore held(CAtlStringA(program.c_str()), 'q');
    ASSERT_TRUE(held.m_bHeld);
    // Day 0 with checks on would be due, so only the refusal can keep the settings unchanged.
    Record(0);
    const std::string before = Settings();
    const Result result = Run({"-silent"});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "Veltra Product Update is already running.\n");
    EXPECT_EQ(Settings(), before);
}

// After a check over https the program ends with 0 even when its network
// thread's TLS clean-up ends only after the exit handlers have run
// (testing/ThreadEnd.h forces that order); the check's stamp is saved.
TEST_F(ProgramTest, SilentDueOverHttpsEndsCleanly)
{
    const std::string& skip = vxtest::WebServersEnvironment::Instance()->SkipReason();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    Catalogue(std::string("https://") + CTestWebServers::Host + "/");
    Record(Today() - 40);
    // The added environment holds the network thread's end until after the exit handlers, the
    // order the overview comment describes.
    const Result result = Run({"-silent"}, true, vxtest::ThreadEndHoldEnvironment("libcrypto"));
    ASSERT_TRUE(result.finished);
    EXPECT_FALSE(result.crashed) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("The check failed"), std::string::npos) << result.err;
    EXPECT_NE(Settings().find("LastChecked=" + std::to_string(Today())), std::string::npos) << Settings();
    // At least one thread was really held, so the test exercised that order rather than passing
    // without it.
    EXPECT_GE(vxtest::ThreadsHeldUntilExit(result.err), 1) << result.err;
}
