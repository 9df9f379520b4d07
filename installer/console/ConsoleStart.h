// The console path of the installer: help, parameter errors and the actions
// that ask nothing run in a QCoreApplication, without display, widgets or Qt
// Gui. Nothing of the platform UI is installed: the proxy and password
// questions are answered "Cancel" by the libraries (proxy credentials come
// from -username and -password), and catalogue messages go to standard error.
#pragma once

#include "installer/core/Startup.h"

namespace quorvane
{

// The console front-end of the actions: the gallery's installation services
// (RegisterGalleryInstallServices), no look.
InstallerFrontEnd ConsoleFrontEnd();

// Builds the factory and the core application (argv without Qt's GUI
// options, so both paths parse the same list) and runs the installer.
int RunConsole(int argc, char** argv, const InstallerFrontEnd& frontEnd);

} // namespace quorvane
