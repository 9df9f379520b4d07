// The console path of the installer: help, parameter errors and the actions
// that ask nothing run in a QCoreApplication, without display or widgets.
#pragma once

#include "installer/core/Startup.h"

namespace quorvane
{

// Builds the factory and the core application (argv without Qt's GUI
// options, so both paths parse the same list) and runs the installer.
int RunConsole(int argc, char** argv, const InstallerFrontEnd& frontEnd);

} // namespace quorvane
