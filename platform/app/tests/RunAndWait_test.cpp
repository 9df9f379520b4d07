// Running a program and waiting for it within a limit: the outcome of ended,
// failed, missing and overrunning programs, the input handed on, and no
// child left behind; with the thread's events running and without.
#include "platform/app/RunAndWait.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{

struct Case
{
    const char* what;
    const char* script; // run by sh -c
    int limitMs;
    const char* input;
    bool ended;
    bool succeeded;
};

const Case kCases[] = {
    {"exits 0", "exit 0", 60000, "", true, true},
    {"exits 3", "exit 3", 60000, "", true, false},
    {"killed by a signal", "kill -9 $$", 60000, "", true, false},
    {"reads its input", "read line; test \"$line\" = hello", 60000, "hello\n", true, true},
    {"gets no input", "read line; test -z \"$line\"", 60000, "", true, true},
    {"overruns the limit", "echo $$ > \"$RUN_PID\"; exec sleep 300", 300, "", false, false},
};

// The process recorded in the file, when it still exists.
bool Alive(const std::string& pidFile)
{
    const std::string text = vxtest::readFile(pidFile).value_or("");
    const int pid = std::atoi(text.c_str());
    return pid > 0 && kill(pid, 0) == 0;
}

void RunCases(const char* where)
{
    for (const Case& c : kCases)
    {
        vxtest::TempDir dir;
        const std::string pidFile = dir.file("pid");
        qputenv("RUN_PID", QByteArray::fromStdString(pidFile));
        const ProgramRun run =
            RunAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString(c.script)}, c.limitMs,
                       QByteArray(c.input));
        EXPECT_EQ(run.ended, c.ended) << where << ": " << c.what;
        EXPECT_EQ(run.succeeded, c.succeeded) << where << ": " << c.what;
        EXPECT_FALSE(Alive(pidFile)) << where << ": " << c.what;
    }
    qunsetenv("RUN_PID");
}

TEST(RunAndWait, OutcomeOfEachKindOfRun)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    RunCases("with events");

    // A thread that Qt did not start has no event dispatcher: it blocks.
    std::thread([] { RunCases("blocking"); }).join();
}

TEST(RunAndWait, MissingProgramNeitherEndsNorSucceeds)
{
    vxtest::TempDir dir;
    const ProgramRun run = RunAndWait(QString::fromStdString(dir.file("absent")), {}, 60000);
    EXPECT_FALSE(run.ended);
    EXPECT_FALSE(run.succeeded);
}

} // namespace
