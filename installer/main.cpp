// Quorvane, the gallery installer. A dry run of the command-line parser
// decides the front-end: interactive actions run in the wizard's graphical
// application (a module beside the program, loaded only then), everything
// else (help, parameter errors, console actions) in a core application that
// needs no display.
#include "installer/console/ConsoleStart.h"
#include "installer/core/ApplicationFactory.h"
#include "installer/core/WorkFlow.h"
#include "installer/wizard/WizardStart.h"

#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <unistd.h>

namespace
{
// The folder of the running program file.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    const std::string file(path, static_cast<size_t>(length));
    return file.substr(0, file.rfind('/'));
}

int RunWizardModule(int argc, char** argv)
{
    const std::string module = ProgramFolder() + "/" + QUORVANE_WIZARD_MODULE;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry =
        handle ? reinterpret_cast<QuorvaneRunWizardFunction>(dlsym(handle, QUORVANE_WIZARD_ENTRY)) : nullptr;
    if (!entry)
    {
        const char* error = dlerror();
        quorvane::ReportFailure(
            (std::string("the wizard cannot be loaded: ") + (error ? error : module.c_str())).c_str());
        return 1;
    }
    // The module stays loaded until the process ends.
    return entry(argc, argv);
}
} // namespace

int main(int argc, char** argv)
{
    if (quorvane::CApplicationFactory::IsInteractiveCommandLine(argc, argv))
        return RunWizardModule(argc, argv);
    return quorvane::RunConsole(argc, argv);
}
