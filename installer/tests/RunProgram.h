// Runs a built program from a test and collects how it ended: standard input
// from /dev/null, both output streams captured, the environment changed as
// the test asks, and a time limit after which the program is killed.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace installertest
{

// Changes to this process's environment for the program; a null value
// unsets the name.
using Environment = std::vector<std::pair<std::string, const char*>>;

// How long a program may run before it is killed.
constexpr int kTimeLimitMs = 120000;

struct Outcome
{
    bool exited = false; // ended by itself: not killed by a signal, not failed to start
    int code = -1;       // the exit code when it exited, else -1
    int signal = 0;      // the signal that ended it, else 0
    std::string out;
    std::string err; // what it wrote, or why it did not start
};

// Starts program with args; the caller reads from it, kills it or waits
// for it with Finish.
inline std::unique_ptr<QProcess> StartProgram(const std::string& program,
                                              const std::vector<std::string>& args,
                                              const Environment& environment = {})
{
    auto process = std::make_unique<QProcess>();
    QStringList list;
    for (const std::string& arg : args)
        list << QString::fromStdString(arg);
    if (!environment.empty())
    {
        QProcessEnvironment changed = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment)
        {
            if (value)
                changed.insert(QString::fromStdString(name), QString::fromUtf8(value));
            else
                changed.remove(QString::fromStdString(name));
        }
        process->setProcessEnvironment(changed);
    }
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(QString::fromStdString(program), list);
    return process;
}

// Waits for a started program, killing it at the time limit, and collects
// how it ended.
inline Outcome Finish(QProcess& process, int timeLimitMs = kTimeLimitMs)
{
    Outcome outcome;
    if (!process.waitForStarted())
    {
        outcome.err = process.errorString().toStdString();
        return outcome;
    }
    if (!process.waitForFinished(timeLimitMs))
    {
        process.kill();
        process.waitForFinished(-1);
    }
    outcome.exited = process.exitStatus() == QProcess::NormalExit;
    // For a program ended by a signal, QProcess gives the signal as the code.
    outcome.code = outcome.exited ? process.exitCode() : -1;
    outcome.signal = outcome.exited ? 0 : process.exitCode();
    outcome.out = process.readAllStandardOutput().toStdString();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

inline Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const Environment& environment = {}, int timeLimitMs = kTimeLimitMs)
{
    return Finish(*StartProgram(program, args, environment), timeLimitMs);
}

} // namespace installertest
