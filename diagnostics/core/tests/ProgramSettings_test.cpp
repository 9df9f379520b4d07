// The program's settings through the registry layer: what the earlier
// QSettings code wrote reads back unchanged and is written back in the same
// form, and a save killed at any moment neither breaks the file nor makes the
// next save wait for the dead writer's lock.
#include "diagnostics/core/ProgramSettings.h"

#include "platform/files/Registry.h"
#include "testing/RepeatingChild.h"
#include "testing/Sandbox.h"

#include <QFile>
#include <QLockFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace vxdiag;

namespace
{

class ProgramSettingsTest : public vxtest::SandboxTest
{
protected:
    QString file = CDiagProgramSettings::File();

    // Writes the settings as the program's earlier QSettings code did.
    void WriteAsBefore(const WindowPlace& place, const MessageMenuItems& items)
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("VXDiagnostics/Settings/Position"), place.position);
        settings.setValue(QStringLiteral("VXDiagnostics/Settings/Size"), place.size);
        settings.setValue(QStringLiteral("VXDiagnostics/Settings/DebugMenuItem"), items.debug);
        settings.setValue(QStringLiteral("VXDiagnostics/Settings/SDKMenuItem"), items.sdk);
        settings.setValue(QStringLiteral("VXDiagnostics/Settings/FileInfoMenuItem"), items.fileInfo);
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }
    QByteArray Bytes() const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ProgramSettingsTest, EarlierSettingsReadBackAndStayAsWritten)
{
    EXPECT_TRUE(file.startsWith(QString::fromStdString(sandbox.root())));
    EXPECT_TRUE(file.endsWith(QStringLiteral("/veltrasoft/Veltra Didir Software.conf")))
        << file.toStdString();
    EXPECT_EQ(CDiagProgramSettings::ReadWindowPlace(), WindowPlace{});
    EXPECT_EQ(CDiagProgramSettings::ReadMessageMenuItems(), MessageMenuItems{});

    const struct
    {
        WindowPlace place;
        MessageMenuItems items;
    } cases[] = {
        {{QPoint(0, 0), QSize(980, 600)}, {false, false, false}},
        {{QPoint(-40, 1200), QSize(160, 100)}, {true, false, true}},
        {{QPoint(3000, 7), QSize(1920, 1080)}, {false, true, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.place.position.x());
        WriteAsBefore(c.place, c.items);
        const QByteArray before = Bytes();
        EXPECT_EQ(CDiagProgramSettings::ReadWindowPlace(), c.place);
        EXPECT_EQ(CDiagProgramSettings::ReadMessageMenuItems(), c.items);
        // Written back: the same bytes the earlier code wrote.
        ASSERT_TRUE(CDiagProgramSettings::WriteWindowPlace(c.place));
        ASSERT_TRUE(CDiagProgramSettings::WriteMessageMenuItems(c.items));
        EXPECT_EQ(Bytes(), before);
    }
    // What this class writes, QSettings reads as the earlier code did.
    const WindowPlace place{QPoint(12, 34), QSize(800, 500)};
    ASSERT_TRUE(CDiagProgramSettings::WriteWindowPlace(place));
    QSettings settings(file, QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("VXDiagnostics/Settings/Position")).toPoint(), place.position);
    EXPECT_EQ(settings.value(QStringLiteral("VXDiagnostics/Settings/Size")).toSize(), place.size);

    EXPECT_EQ(CDiagProgramSettings::ReadSupportMailbox(), QStringLiteral("support@veltrasoft.example"));
    settings.setValue(QStringLiteral("VXDiagnostics/Settings/SupportMailbox"),
                      QStringLiteral("it@school.example"));
    settings.sync();
    EXPECT_EQ(CDiagProgramSettings::ReadSupportMailbox(), QStringLiteral("it@school.example"));
}

// A child saving the window place over and over is killed at random
// moments: the file always parses and holds one whole place, and the dead
// writer's lock file never holds up the next save.
TEST_F(ProgramSettingsTest, KilledSaveLeavesNoBlockingLock)
{
    const WindowPlace kOld{QPoint(1, 1), QSize(300, 200)};
    const WindowPlace kFirst{QPoint(100, 200), QSize(640, 480)};
    const WindowPlace kSecond{QPoint(-5, 7), QSize(1024, 768)};
    std::mt19937 random(20261215);
    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(CDiagProgramSettings::WriteWindowPlace(kOld));
        const pid_t pid = vxtest::StartRepeatingChild(
            [&](unsigned n) { CDiagProgramSettings::WriteWindowPlace(n % 2 ? kSecond : kFirst); });
        ASSERT_GT(pid, 0);
        usleep(std::uniform_int_distribution<int>(0, 20000)(random));
        kill(pid, SIGKILL);
        siginfo_t info{};
        waitid(P_PID, pid, &info, WEXITED | WNOWAIT); // dead, not reaped yet

        {
            RegistryWriteLock lock{CAtlString(file)};
            QLockFile probe(file + QStringLiteral(".lock"));
            EXPECT_TRUE(probe.tryLock(0));
        }
        waitpid(pid, nullptr, 0);
        const WindowPlace read = CDiagProgramSettings::ReadWindowPlace();
        EXPECT_TRUE(read == kOld || read == kFirst || read == kSecond)
            << read.position.x() << "," << read.position.y() << " " << read.size.width();
        const WindowPlace next{QPoint(round, round), QSize(500 + round, 400)};
        ASSERT_TRUE(CDiagProgramSettings::WriteWindowPlace(next));
        EXPECT_EQ(CDiagProgramSettings::ReadWindowPlace(), next);
    }
}

} // namespace
