// The start of the update tool, shared by every run, in this order (first
// of all the arguments are taken into private memory and a "-password" value
// is overwritten where the process list shows it, SecretArguments.h):
// 1. the factory, built before any application object, and 2. its parse of
//    the command line (the tool's own parser sees it before Qt does);
// 3. the application: the front-end's widget application for the runs with
//    GUI (the interactive run and -silent), a core application for the
//    parameter error, which needs no display;
// 4. the translation (LoadTranslation, "VeltraProductUpdate");
// 5. the single-instance lock on the program file ('q'); 6. a second copy
//    says "Veltra Product Update is already running." and runs nothing;
// 7. for runs with GUI the front-end's look and windows;
// 8. the chosen action, run directly: the tool never runs the event loop
//    (events are processed inside the modal window and the downloads' waits);
// 9. the lock, the application and the factory end in this order; 10. exit
//    code 0 on every path, the action's result is not passed on.
// A run with GUI that finds no display (DisplayCheck.h) says so in one line
// on standard error and ends with 1 before any application object exists.
#pragma once

#include <functional>
#include <memory>

class QCoreApplication;

namespace update
{

class CApplicationFactory;

// What the windowed front-end adds.
struct UpdateToolFrontEnd
{
    // Creates the widget application over argc and argv, which it keeps.
    std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)> makeApplication;
    // Runs with GUI, once the lock is held: the style, quit-on-last-window-
    // closed off, the window icon, the platform's dialogs and the windows
    // handed to the factory's workflow.
    std::function<void(CApplicationFactory&)> applyLook;
};

// The line on standard error when a run with GUI finds no display.
extern const char kNoDisplaySentence[];

// Runs the update tool; returns the exit code.
int RunUpdateTool(int& argc, char** argv, const UpdateToolFrontEnd& frontEnd);

} // namespace update
