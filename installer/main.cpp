// Quorvane, the gallery installer. A dry run of the command-line parser
// decides where the run goes: interactive actions run in the wizard's
// graphical application, the console actions in a core application with the
// gallery services (each a module beside the program, loaded only then);
// help and parameter errors run here, in a core application that needs no
// display and no graphical library.
#include "installer/console/ConsoleModule.h"
#include "installer/console/ConsoleStart.h"
#include "installer/core/ApplicationFactory.h"
#include "installer/core/WorkFlow.h"
#include "installer/wizard/WizardStart.h"

#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <type_traits>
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

// Loads the module from the program's own folder (never from the search
// path or the current folder) and runs its entry; what names it in the
// report when it cannot be loaded. binding: RTLD_NOW or RTLD_LAZY.
int RunModule(const char* name, const char* entryName, const char* what, int binding, int argc, char** argv)
{
    const std::string module = ProgramFolder() + "/" + name;
    void* handle = dlopen(module.c_str(), binding | RTLD_LOCAL);
    using Entry = QuorvaneRunConsoleFunction;
    static_assert(std::is_same<Entry, QuorvaneRunWizardFunction>::value, "the modules' entries differ");
    auto entry = handle ? reinterpret_cast<Entry>(dlsym(handle, entryName)) : nullptr;
    if (!entry)
    {
        const char* error = dlerror();
        quorvane::ReportFailure(
            (std::string(what) + " cannot be loaded: " + (error ? error : module.c_str())).c_str());
        return 1;
    }
    // The module stays loaded until the process ends.
    return entry(argc, argv);
}
} // namespace

int main(int argc, char** argv)
{
    using RunKind = quorvane::CApplicationFactory::RunKind;
    switch (quorvane::CApplicationFactory::ClassifyCommandLine(argc, argv))
    {
    case RunKind::Interactive:
        return RunModule(QUORVANE_WIZARD_MODULE, QUORVANE_WIZARD_ENTRY, "the wizard", RTLD_NOW, argc, argv);
    case RunKind::ConsoleAction:
        // Bound lazily, as the program file is: resolving every symbol of
        // the graphical libraries up front would double a console run's start.
        return RunModule(QUORVANE_CONSOLE_MODULE, QUORVANE_CONSOLE_ENTRY, "the console actions", RTLD_LAZY,
                         argc, argv);
    case RunKind::Usage:
        break;
    }
    return quorvane::RunConsole(argc, argv, quorvane::InstallerFrontEnd());
}
