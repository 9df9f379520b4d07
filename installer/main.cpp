// Quorvane, the gallery installer. A dry run of the command-line parser
// decides where the run goes: interactive actions run in the wizard's
// graphical application; the console actions, help and parameter errors in a
// core application that touches no Qt Gui object and needs no display.
// Before anything, the arguments are taken into private memory and a
// "-password" value is overwritten where the process list shows it.
#include "installer/console/ConsoleStart.h"
#include "installer/core/ApplicationFactory.h"
#include "installer/wizard/WizardStart.h"
#include "platform/app/SecretArguments.h"

int main(int processArgc, char** processArgv)
{
    CPrivateArguments arguments(processArgc, processArgv);
    const int argc = arguments.Count();
    char** argv = arguments.Vector();
    using RunKind = quorvane::CApplicationFactory::RunKind;
    switch (quorvane::CApplicationFactory::ClassifyCommandLine(argc, argv))
    {
    case RunKind::Interactive:
        return quorvane::RunWizard(argc, argv);
    case RunKind::ConsoleAction:
        return quorvane::RunConsole(argc, argv, quorvane::ConsoleFrontEnd());
    case RunKind::Usage:
        break;
    }
    // Help and parameter errors start no gallery service.
    return quorvane::RunConsole(argc, argv, quorvane::InstallerFrontEnd());
}
