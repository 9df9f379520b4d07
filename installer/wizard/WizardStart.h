// The graphical path of the installer: the interactive actions run in a
// QApplication with the platform's dialogs (InstallPlatformUi), the message
// boxes, the style, the style sheet and the window icon that this front-end
// gives the core through InstallerFrontEnd and its hooks, and every gallery
// service.
#pragma once

#include "installer/core/WizardUi.h"

namespace quorvane
{

// The windows of the interactive actions: the licence consent (About), the
// waiting dialog (WaitForCDDlg), the question and critical boxes.
WizardUi WizardWindows();

// The line on standard error when an interactive run finds no display.
extern const char kNoDisplaySentence[];

// Builds the factory and the application object and runs the installer;
// without a display (platform/app/DisplayCheck.h) says so in one line on
// standard error and returns 1 before any application object exists.
int RunWizard(int argc, char** argv);

} // namespace quorvane
