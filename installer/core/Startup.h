// The start of the installer, shared by the console and the wizard paths:
// environment and locale, command line, relaunch with administrator rights,
// translations and the message catalogue, the front-end's look, the
// single-instance lock, the gallery model, and the chosen action run once
// from the event loop. The action's int is the exit code.
#pragma once

#include "installer/core/WizardUi.h"

#include <functional>

class QCoreApplication;

namespace quorvane
{

class CApplicationFactory;

// What differs between the front-ends.
struct InstallerFrontEnd
{
    // Interactive runs only: style, style sheet and window icon.
    std::function<void(CApplicationFactory&)> applyLook;
    // Starts the gallery model's services once the lock is held, for the
    // front-ends whose actions use the gallery (RegisterGalleryServices);
    // the program's own runs of the usage need none.
    std::function<void()> startGallery;
    // The windows of the interactive actions (the wizard front-end's);
    // handed to the factory's workflow before the action runs.
    WizardUi wizard;
};

// The lock identifier: the character 'q'.
constexpr char kInstanceLockId = 0x71;

// Runs the installer in the application object made by the front-end from
// argc and argv (as it left them). The factory was built before it.
int RunInstaller(CApplicationFactory& factory, QCoreApplication& application, int argc, char** argv,
                 const InstallerFrontEnd& frontEnd);

} // namespace quorvane
