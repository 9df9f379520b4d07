/*
 * Tests CVXDiagUtils: the didir directory read back from the installation record, the help URL
 * built from it, the orientation text, the big-endian readers, the wide-text conversions, and
 * process lookup and ending by command name. Sandbox tests isolate the settings store that
 * SetDidirDirectory writes. The lookup test reads a fake /proc passed in as the root. The kill
 * test runs real programs in a PID namespace of its own.
 */
#include "diagnostics/core/DiagUtils.h"

#include "DiagTestSupport.h"
#include "platform/services/UrlOpener.h"
#include "testing/PrivatePids.h"

#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vxdiag;

namespace
{

using diagtest::FakeProc;

class DiagUtilsTest : public vxtest::SandboxTest
{
};

TEST_F(DiagUtilsTest, DidirDirectoryEndsInOneSlashWithoutFileScheme)
{
    const struct
    {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"file:///usr/local/x", "/usr/local/x/"},
        {"/opt/y/", "/opt/y/"},
        {"/opt/y", "/opt/y/"},
        {"", "/"},
    };
    for (const auto& c : cases)
    {
        diagtest::SetDidirDirectory(c.stored);
        EXPECT_EQ(QString(CVXDiagUtils::GetDidirDirectory()), QString::fromUtf8(c.expected)) << c.stored;
    }
}

TEST_F(DiagUtilsTest, HelpPageIsALocalFileUrlBelowTheDidirDirectory)
{
    diagtest::SetDidirDirectory("/opt/didir dir");
    QUrl opened;
    // LaunchHelp hands its URL to the opener set here, which records it and reports success; the
    // opener is cleared again with nullptr right after the call.
    SetUrlOpener(
        [&](const QUrl& url)
        {
            opened = url;
            return true;
        });
    EXPECT_TRUE(CVXDiagUtils::LaunchHelp());
    SetUrlOpener(nullptr);
    EXPECT_TRUE(opened.isLocalFile());
    // The space stays in the local path, and the page lies at Help/Diagnostics/VXDiag.htm below
    // the directory.
    EXPECT_EQ(opened.toLocalFile(), QStringLiteral("/opt/didir dir/Help/Diagnostics/VXDiag.htm"));
}

TEST(DiagUtilsPure, OrientModeText)
{
    // The suffix appears only for mode 7 with the flag set; mode 3 ignores the flag.
    EXPECT_EQ(CVXDiagUtils::OrientModeText(7, true), QStringLiteral("7 -NoOrientAfterCalibrate"));
    EXPECT_EQ(CVXDiagUtils::OrientModeText(7, false), QStringLiteral("7"));
    EXPECT_EQ(CVXDiagUtils::OrientModeText(3, true), QStringLiteral("3"));
}

TEST(DiagUtilsPure, BigEndianReaders)
{
    const unsigned char a[] = {0x12, 0x34, 0x56, 0x78};
    const unsigned char one[] = {0x3F, 0x80, 0x00, 0x00};
    const unsigned char minusHalf[] = {0xBF, 0x00, 0x00, 0x00};
    const unsigned char high[] = {0xFF, 0xFE, 0x00, 0x01};
    EXPECT_EQ(CVXDiagUtils::ReadUInt16BE(a), 0x1234u);
    // The high bytes 0xFF and 0xFE stay unsigned, giving 0xFFFE and 0xFFFE0001 rather than
    // negatives.
    EXPECT_EQ(CVXDiagUtils::ReadUInt16BE(high), 0xFFFEu);
    EXPECT_EQ(CVXDiagUtils::ReadUInt32BE(a), 0x12345678u);
    EXPECT_EQ(CVXDiagUtils::ReadUInt32BE(high), 0xFFFE0001u);
    // The bytes 3F 80 00 00 read as 1.0f, and BF 00 00 00 as -0.5f.
    EXPECT_EQ(CVXDiagUtils::ReadFloatBE(one), 1.0f);
    EXPECT_EQ(CVXDiagUtils::ReadFloatBE(minusHalf), -0.5f);
}

TEST(DiagUtilsPure, WideTextConversions)
{
    // A null pointer gives a null QString, and the round trip through the ATL string keeps
    // non-ASCII characters.
    EXPECT_EQ(CVXDiagUtils::ToQString(static_cast<const wchar_t*>(nullptr)), QString());
    EXPECT_EQ(CVXDiagUtils::ToQString(L"B\u00e4r \u20ac"), QString::fromUtf8("B\u00e4r \u20ac"));
    EXPECT_EQ(CVXDiagUtils::ToQString(CVXDiagUtils::ToAtlString(QStringLiteral("x\u00e9"))),
              QStringLiteral("x\u00e9"));
}

// The process lookup matches the command name (cut to 15 bytes), never a
// name inside another program's arguments; the last listed wins.
TEST(DiagUtilsProc, ProcessIdByCommandName)
{
    FakeProc proc({
        {100, "VeltraDidirServ", {"/opt/bin/VeltraDidirService", "-start"}},
        {250, "tail", {"tail", "-f", "/var/log/VeltraDidirService.log"}},
        {300, "VeltraDidirServ", {"/opt/bin/VeltraDidirService"}},
        {400, "less", {"less", "VeltraDidirService"}},
        {500, "VeltraDidirServ", {"/opt/bin/VeltraDidirService"}, 'Z'},       // ended: not running
        {600, "VeltraDidirServ", {"/opt/bin/VeltraDidirService"}, 'S', 4242}, // another user's
    });
    const struct
    {
        const wchar_t* name;
        int pid;
    } cases[] = {
        {L"VeltraDidirService", 300},
        {L"VeltraDidirServ", 300},
        {L"tail", 250},
        {L"VeltraDidir", 0},
        {L"VeltraDidirService.log", 300}, // the kernel keeps 15 bytes of a name
        {L"less", 400},
        {L"Orient", 0},
        {L"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CVXDiagUtils::GetProcessId(CAtlString(c.name), proc.Root()), c.pid)
            << QString::fromWCharArray(c.name).toStdString();
}

// Ends the process of that command name and spares a decoy whose arguments
// hold the name. In a PID namespace of its own: the lookup by name must see
// neither another checkout's service nor end it.
TEST_F(DiagUtilsTest, KillSparesADecoyWhoseArgumentsHoldTheName)
{
    VX_IN_PRIVATE_PIDS();
    vxtest::TempDir bin("diagbin");
    diagtest::WriteIdleProgram(bin, "VeltraDidirService");
    QProcess target;
    target.start(QString::fromStdString(bin.file("VeltraDidirService")), {});
    ASSERT_TRUE(target.waitForStarted());
    const std::string log = bin.write("VeltraDidirService.log", "");
    QProcess decoy; // a follower of the service's log
    decoy.start(QStringLiteral("tail"), {QStringLiteral("-f"), QString::fromStdString(log)});
    ASSERT_TRUE(decoy.waitForStarted());

    CVXDiagUtils utils;
    // Without a root argument the lookup reads the namespace's own /proc, where the idle program
    // should be the only process of that name.
    ASSERT_EQ(CVXDiagUtils::GetProcessId(CAtlString("VeltraDidirService")), int(target.processId()));
    EXPECT_TRUE(utils.KillProgram(CAtlString("VeltraDidirService")));
    EXPECT_TRUE(target.waitForFinished(30000));
    EXPECT_EQ(decoy.state(), QProcess::Running);
    // After the kill no process of that name may remain; on failure the remaining process's
    // command line is printed.
    const int left = CVXDiagUtils::GetProcessId(CAtlString("VeltraDidirService"));
    EXPECT_EQ(left, 0) << vxtest::readFile("/proc/" + std::to_string(left) + "/cmdline").value_or("");
    // The decoy is ended explicitly because tail -f would otherwise keep running.
    decoy.kill();
    decoy.waitForFinished();
}

} // namespace
