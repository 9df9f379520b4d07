// Test helper: runs the calling test once more, in a PID namespace of its
// own with its own /proc. The suite's programs that refuse a second copy of
// the user's by counting the user's processes by name, and the actions that
// end a process found by its name, then see only what this test started:
// neither another checkout's suite on the same machine nor a program another
// test left behind. The namespace's first process is a shell that waits for
// the test; when the test ends, however it ends, the kernel ends every
// process still in the namespace before the run returns, so no program the
// test started outlives it.
//
//   TEST(ProgramTest, SecondStart)
//   {
//       VX_IN_PRIVATE_PIDS();
//       ... the test, run in the namespace ...
//   }
//
// As root the namespace is made directly; an ordinary user's run maps the
// user to itself in a user namespace of its own. Where neither can be had
// the test runs where it is, as it would without this line.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include <unistd.h>

namespace vxtest
{

// Set in the environment of the run inside the namespace.
constexpr char kInPrivatePids[] = "VX_TEST_IN_PRIVATE_PIDS";

// The words that start a program in a new PID namespace with its own /proc
// (the namespace's first process is killed when unshare ends); empty when
// this machine gives none.
inline QStringList PrivatePidsCommand()
{
    static const QStringList command = []
    {
        const QString unshare = QStringLiteral("/usr/bin/unshare");
        if (access("/usr/bin/unshare", X_OK) != 0)
            return QStringList();
        QStringList words{QStringLiteral("--pid"), QStringLiteral("--fork"), QStringLiteral("--kill-child"),
                          QStringLiteral("--mount-proc")};
        if (geteuid() != 0)
            words << QStringLiteral("--map-current-user");
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(unshare, words + QStringList{QStringLiteral("--"), QStringLiteral("/bin/true")});
        if (!probe.waitForFinished(60000))
        {
            probe.kill();
            probe.waitForFinished(-1);
            return QStringList();
        }
        if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return QStringList();
        return QStringList{unshare} + words;
    }();
    return command;
}

enum class PrivatePidsRun
{
    Inside,      // this is the run in the namespace: go on with the test
    Unavailable, // no namespace here: go on with the test where it is
    Passed,
    Skipped,
    Failed,
};

// Runs the current test of this program again in a private PID namespace
// (unless this is that run) and tells how it ended; `output` gets what the
// run wrote, or why it could not be made. The run is killed, with all of
// its namespace, after timeLimitMs.
inline PrivatePidsRun RunThisTestInPrivatePids(std::string* output, int timeLimitMs = 280000)
{
    if (std::getenv(kInPrivatePids))
        return PrivatePidsRun::Inside;
    const QStringList command = PrivatePidsCommand();
    if (command.isEmpty())
    {
        *output = "no private PID namespace here (unshare --pid --mount-proc failed); the test runs among "
                  "the user's processes";
        std::cout << *output << std::endl;
        return PrivatePidsRun::Unavailable;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter =
        QStringLiteral("--gtest_filter=%1.%2")
            .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()));
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
    {
        *output = "cannot read /proc/self/exe";
        return PrivatePidsRun::Failed;
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInPrivatePids), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setStandardInputFile(QProcess::nullDevice());
    // A shell is the namespace's first process: it reaps what the test's
    // programs leave behind, and the test's signals act as anywhere else.
    run.start(command.first(),
              command.mid(1) + QStringList{QStringLiteral("--"), QStringLiteral("/bin/sh"),
                                           QStringLiteral("-c"), QStringLiteral("\"$@\"; exit $?"),
                                           QStringLiteral("sh"), QString::fromLocal8Bit(self), filter});
    const bool ended = run.waitForFinished(timeLimitMs);
    if (!ended)
    {
        run.kill(); // unshare ends the namespace's first process, and so all of it
        run.waitForFinished(-1);
    }
    *output = run.readAll().toStdString();
    if (!ended)
    {
        *output +=
            "\n(the run in the private PID namespace was ended after " + std::to_string(timeLimitMs) + " ms)";
        return PrivatePidsRun::Failed;
    }
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
        return PrivatePidsRun::Failed;
    if (output->find("[  SKIPPED ] 1 test") != std::string::npos)
        return PrivatePidsRun::Skipped;
    return output->find("[  PASSED  ] 1 test") != std::string::npos ? PrivatePidsRun::Passed
                                                                    : PrivatePidsRun::Failed;
}

} // namespace vxtest

// The first statement of a test that runs in a private PID namespace.
#define VX_IN_PRIVATE_PIDS()                                                                                 \
    do                                                                                                       \
    {                                                                                                        \
        std::string vxPidsOutput_;                                                                           \
        switch (vxtest::RunThisTestInPrivatePids(&vxPidsOutput_))                                            \
        {                                                                                                    \
        case vxtest::PrivatePidsRun::Inside:                                                                 \
        case vxtest::PrivatePidsRun::Unavailable:                                                            \
            break;                                                                                           \
        case vxtest::PrivatePidsRun::Passed:                                                                 \
            return;                                                                                          \
        case vxtest::PrivatePidsRun::Skipped:                                                                \
            GTEST_SKIP() << "in the private PID namespace:\n" << vxPidsOutput_;                              \
        case vxtest::PrivatePidsRun::Failed:                                                                 \
            FAIL() << "in the private PID namespace:\n" << vxPidsOutput_;                                    \
        }                                                                                                    \
    } while (false)
