/*
 * Tests for the tool launcher: how the tools folder follows the stored installation folder, how a
 * running program is spotted by its full path in process command lines (from a fake /proc tree or
 * the real one), how argument text is split, and how window classes are looked up. Launching tests
 * place recording scripts in a sandbox installation, whose folder name holds shell metacharacters,
 * and check that every tool is given a list of arguments and that the service's "-start" is
 * skipped while its path shows in a running command line.
 */
#include "diagnostics/core/DidirToolsLauncher.h"

#include "DiagTestSupport.h"
#include "diagnostics/core/DiagUtils.h"
#include "platform/app/DesktopHelpers.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace vxdiag;

namespace
{

using diagtest::FakeProc;

class LauncherTest : public vxtest::SandboxTest
{
};

// A trailing slash or a trailing bin folder both end up as <folder>/bin; an empty stored value
// falls back to the program's own folder.
TEST_F(LauncherTest, ToolsFolder)
{
    const struct
    {
        const char* stored;
        QString expected;
    } cases[] = {
        {"/opt/didir/", QStringLiteral("/opt/didir/bin")},
        {"/opt/didir", QStringLiteral("/opt/didir/bin")},
        {"/opt/didir/bin/", QStringLiteral("/opt/didir/bin")},
        {"", GetOwnProgramFolder()},
    };
    for (const auto& c : cases)
    {
        diagtest::SetDidirDirectory(c.stored);
        CDidirToolsLauncher launcher;
        EXPECT_EQ(QString(launcher.GetToolsFolder()), c.expected) << c.stored;
    }
}

TEST(LauncherPure, RunningTestLooksForTheFullPathInCommandLines)
{
    // Fake processes, each given as pid, name and command-line arguments.
    FakeProc proc({
        {10, "VeltraDidirServ", {"/opt/a/bin/VeltraDidirService", "-start"}},
        {20, "editor", {"editor", "/opt/b/bin/Orient"}},
        {30, "x", {"/srv/share/bin/VistrelView"}},
    });
    const struct
    {
        const char* path;
        bool running;
    } cases[] = {
        {"/opt/a/bin/VeltraDidirService", true},
        {"/opt/b/bin/Orient", true},           // inside another program's arguments
        {"//srv/share/bin/VistrelView", true}, // searched with one "/" less
        {"/opt/c/bin/VeltraDidirService", false},
        {"/opt/a/bin/Orient", false},
    };
    // proc.Root() makes IsRunning read the fake tree instead of /proc.
    for (const auto& c : cases)
        EXPECT_EQ(CDidirToolsLauncher::IsRunning(QString::fromUtf8(c.path), proc.Root()), c.running)
            << c.path;
}

TEST(LauncherPure, ArgumentTextSplitsAtBlanks)
{
    // Runs of blanks yield no empty entries; empty text yields an empty list.
    EXPECT_EQ(CDidirToolsLauncher::SplitArguments(QStringLiteral("7 -NoOrientAfterCalibrate  1")),
              QStringList({"7", "-NoOrientAfterCalibrate", "1"}));
    EXPECT_TRUE(CDidirToolsLauncher::SplitArguments(QString()).isEmpty());
}

TEST(LauncherPure, EmptyPathRunsNothing)
{
    CDidirToolsLauncher launcher;
    // An empty program path returns -1 and starts nothing.
    EXPECT_EQ(launcher.StartProgram(CAtlString(), CAtlString("1"), 1), -1);
}

TEST(LauncherPure, WindowClassesOfTheReport)
{
    // None of the report's classes is in the application table: the rows
    // built on them read "stopped" instead of always "running".
    for (const wchar_t* cls : {kServiceWindowClass, kDidirToolsWindowClass, kTactivaWindowClass,
                               kTethraWindowClass, kBorealisWindowClass})
        EXPECT_EQ(FindToolWindow(cls, nullptr), 0) << QString::fromWCharArray(cls).toStdString();
    // A class that is in the table finds a window id above 0; an unknown class gives 0.
    EXPECT_GT(FindToolWindow(L"VeltraDiagnosticsWindow", nullptr), 0);
    EXPECT_EQ(FindToolWindow(L"NoSuchClass", nullptr), 0);
}

// The tools get their words as arguments; a folder whose name holds quotes
// and command substitutions is one argument and runs nothing else.
TEST_F(LauncherTest, ToolTableStartsWithArgumentLists)
{
    vxtest::TempDir root("diaginst");
    // A folder name with a quote, a semicolon and a command substitution; any shell reading it
    // would create p or q.
    const std::string install = root.path() + "/a\"; touch p; \"$(touch q)";
    const std::string records = root.path() + "/records";
    vxtest::makeDirs(records);
    // Each recorder writes the arguments it was given to records/<tool>.
    for (const char* tool : {"Orient", "VistrelView", "VistrelTracker", "VeltraDidirService"})
        diagtest::WriteRecorder(root, std::string("a\"; touch p; \"$(touch q)/bin/") + tool,
                                records + "/" + tool);
    diagtest::SetDidirDirectory(install);

    CVXDiagUtils utils;
    CDidirToolsLauncher launcher;
    EXPECT_EQ(utils.RunOrient(7, 2, true), 0);
    EXPECT_EQ(utils.RunVistrelView(1), 0);
    EXPECT_EQ(utils.RunVistrelTracker(3), 0);
    EXPECT_EQ(launcher.StartService(), 0);

    const struct
    {
        const char* tool;
        std::vector<std::string> args;
    } expected[] = {
        {"Orient", {"7", "-NoOrientAfterCalibrate", "2"}},
        {"VistrelView", {"1", "0"}},
        {"VistrelTracker", {"3", "0"}},
        {"VeltraDidirService", {"-start"}},
    };
    for (const auto& e : expected)
    {
        const std::string record = records + "/" + e.tool;
        // The tools are started without waiting, so the record is polled for until it appears.
        ASSERT_TRUE(diagtest::WaitForFile(record)) << e.tool;
        EXPECT_EQ(vxtest::ReadArgsRecord(record), e.args) << e.tool;
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(root.path() + "/p")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("p")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("q")));
}

// While the service's full path shows in a command line, "-start" is not
// run; once it is gone, the start happens.
TEST_F(LauncherTest, ServiceStartSkippedWhileRunning)
{
    vxtest::TempDir root("diaginst");
    const std::string marks = root.path() + "/starts";
    // The fake service appends its first argument to the marks file each time it runs.
    diagtest::WriteScript(root, "bin/VeltraDidirService", "echo \"$1\" >> '" + marks + "'\n");
    diagtest::SetDidirDirectory(root.path());
    const QString servicePath = QString::fromStdString(root.path() + "/bin/VeltraDidirService");

    QProcess holder; // its arguments hold the service's full path
    holder.start(QStringLiteral("tail"), {QStringLiteral("-f"), servicePath});
    ASSERT_TRUE(holder.waitForStarted());
    CDidirToolsLauncher launcher;
    // Without a proc root, IsRunning reads the real /proc, where tail's arguments hold the path.
    EXPECT_TRUE(CDidirToolsLauncher::IsRunning(servicePath));
    // Returns 0 even though the start is skipped while the path shows as running.
    EXPECT_EQ(launcher.StartService(), 0);
    holder.kill();
    holder.waitForFinished();

    EXPECT_FALSE(CDidirToolsLauncher::IsRunning(servicePath));
    EXPECT_EQ(launcher.StartService(), 0);
    ASSERT_TRUE(diagtest::WaitForFile(marks));
    // The marks file holds a single line, so only the second StartService ran the program.
    EXPECT_EQ(vxtest::readFile(marks).value_or(""), "-start\n");
}

} // namespace
