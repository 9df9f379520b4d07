// Runs a program and waits for it within a time limit.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What became of a program run by RunAndWait.
struct ProgramRun
{
    bool started = false;   // the program could be started
    bool ended = false;     // started and ended within the limit
    bool crashed = false;   // ended by a signal
    bool succeeded = false; // ended, normally, with exit code 0
    int exitCode = 0;       // when it ended normally
    QString startError;     // why it could not be started
};

// What happens to the program's standard output; its standard error always
// goes to ours.
enum class ProgramOutput
{
    Forwarded,
    Discarded,
};

// Starts the program with the arguments (no shell; a program named without
// a "/" is found with FindProgramOnPath, absolute folders of PATH only), hands it input on its
// standard input (then closed; no input: the null device) and waits for it
// at most limitMs milliseconds. A program still running then is killed and
// reaped. The wait runs the calling thread's events (user input held back)
// when the thread has an event dispatcher; otherwise it blocks.
ProgramRun RunAndWait(const QString& program, const QStringList& arguments, int limitMs,
                      const QByteArray& input = QByteArray(),
                      ProgramOutput output = ProgramOutput::Forwarded);
