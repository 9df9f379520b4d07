// The program TactivaPreferences itself: one copy runs; a second start while
// it runs ends at once with exit code 0 and never reaches its dialog. The
// program counts the user's processes of its name, so the test runs in a
// PID namespace of its own: another checkout's suite on the machine is not
// counted, and both copies end with the test.
#include "platform/app/DesktopHelpers.h"
#include "testing/PrivatePids.h"
#include "testing/Sandbox.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace
{

QProcess* Start(QObject* owner)
{
    auto* process = new QProcess(owner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tactiva.start.debug=true"));
    process->setProcessEnvironment(environment);
    process->setReadChannel(QProcess::StandardError);
    process->start(QStringLiteral(TACTIVA_PATH), QStringList());
    return process;
}

TEST(ProgramTest, SecondStartEndsAtOnceWithZero)
{
    VX_IN_PRIVATE_PIDS();
    vxtest::Sandbox sandbox;
    QObject owner;
    ASSERT_EQ(CountRunningProcesses(QStringLiteral("TactivaPreferences")), 0)
        << "another TactivaPreferences of this user runs";

    QProcess* first = Start(&owner);
    ASSERT_TRUE(first->waitForStarted(60000));
    // Past its own process count once its dialog shows.
    QByteArray trace;
    while (!trace.contains("dialog shown") && first->waitForReadyRead(60000))
        trace += first->readAllStandardError();
    ASSERT_TRUE(trace.contains("dialog shown")) << trace.toStdString();
    ASSERT_EQ(CountRunningProcesses(QStringLiteral("TactivaPreferences")), 1);

    QProcess* second = Start(&owner);
    ASSERT_TRUE(second->waitForStarted(60000));
    // A second copy that showed its dialog would wait for the user forever.
    ASSERT_TRUE(second->waitForFinished(120000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(second->readAllStandardError().contains("dialog shown"));

    // The first copy shows its dialog and keeps running.
    EXPECT_FALSE(first->waitForFinished(500));
    EXPECT_EQ(first->state(), QProcess::Running);
    first->kill();
    first->waitForFinished(60000);
    // The settings file was never touched by either copy.
    EXPECT_FALSE(vxtest::readFile(sandbox.configHome() + "/veltrasoft/TactivaPreferences.conf").has_value());
}

} // namespace
