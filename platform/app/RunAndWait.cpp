/*
 * Starts a program without a shell, optionally feeds it input, and waits up to limitMs for it to
 * end, reporting what happened in a ProgramRun. A name without "/" is resolved through
 * FindProgramOnPath first, and an empty result returns before any process is made. With an
 * application and event dispatcher present, the wait runs a local event loop that quits on the
 * finished signal or on a single-shot timer; otherwise it blocks in waitForFinished. A run still
 * going at the limit is killed and reaped, and ended stays false.
 */
#include "platform/app/RunAndWait.h"

#include "platform/files/ProgramSearch.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

ProgramRun RunAndWait(const QString& program, const QStringList& arguments, int limitMs,
                      const QByteArray& input, ProgramOutput output)
{
    ProgramRun run;
    // A bare name is looked up in the absolute folders of PATH only.
    const QString found = program.contains(QLatin1Char('/')) ? program : FindProgramOnPath(program);
    if (found.isEmpty())
    {
        run.startError = QStringLiteral("%1: not found in a folder of PATH").arg(program);
        return run;
    }
    QProcess process;
    process.setProgram(found);
    process.setArguments(arguments);
    // Without input the child reads the null device and sees end-of-file at once, instead of an
    // open pipe that is never written.
    if (input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    if (output == ProgramOutput::Discarded)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(output == ProgramOutput::Discarded ? QProcess::ForwardedErrorChannel
                                                                     : QProcess::ForwardedChannels);
    process.start();
    // If the start fails or takes longer than the limit, started stays false and startError holds
    // the process's error text.
    if (!process.waitForStarted(limitMs))
    {
        run.startError = process.errorString();
        return run;
    }
    run.started = true;
    if (!input.isEmpty())
    {
        process.write(input);
        process.closeWriteChannel();
    }

    if (QCoreApplication::instance() && QAbstractEventDispatcher::instance())
    {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(limitMs);
        // The finished signal comes from the event loop, so the state cannot
        // change between this test and exec().
        if (process.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        // The state is checked after the loop rather than relying on which signal quit it: if the
        // timer fired first, the process is still running and ended is false.
        run.ended = process.state() == QProcess::NotRunning;
    }
    else
    {
        run.ended = process.waitForFinished(limitMs);
    }
    if (!run.ended)
    {
        process.kill();
        // After kill the wait has no limit, so the child is reaped before the QProcess goes out of
        // scope.
        process.waitForFinished(-1);
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    // The exit code only means something after a normal exit, so a crash reports 0 and callers
    // must look at crashed.
    run.exitCode = run.crashed ? 0 : process.exitCode();
    run.succeeded = !run.crashed && run.exitCode == 0;
    return run;
}
