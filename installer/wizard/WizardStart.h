// The graphical path of the installer: the interactive actions run in a
// QApplication with the message boxes, the style, the style sheet and the
// window icon that this front-end gives the core through its hooks.
#pragma once

// The wizard is a module of its own (libQuorvaneWizard.so beside the
// program), loaded only by interactive runs, so that console runs do not pay
// for loading the graphical libraries.
#define QUORVANE_WIZARD_MODULE "libQuorvaneWizard.so"
#define QUORVANE_WIZARD_ENTRY "QuorvaneRunWizard"

// Builds the factory and the application object and runs the installer.
extern "C" int QuorvaneRunWizard(int argc, char** argv);
using QuorvaneRunWizardFunction = int (*)(int argc, char** argv);
