// The console actions (install, download, register, uninstall) use the
// gallery services and with them the drawing layer and Qt Gui. They run in a
// module of their own (libQuorvaneConsole.so beside the program), loaded only
// by runs that choose one, so that help and parameter errors start with the
// core libraries alone.
#pragma once

#define QUORVANE_CONSOLE_MODULE "libQuorvaneConsole.so"
#define QUORVANE_CONSOLE_ENTRY "QuorvaneRunConsole"

// Runs the installer on the console path with the gallery's services.
extern "C" int QuorvaneRunConsole(int argc, char** argv);
using QuorvaneRunConsoleFunction = int (*)(int argc, char** argv);
