// Any command line (arguments separated by zero bytes): the parse never
// fails to choose an action, the dry run agrees with it, and only an
// interactive run asks for administrator rights.
#include "installer/core/ApplicationFactory.h"
#include "installer/core/QtArguments.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments{"Quorvane"};
    std::string current;
    for (size_t i = 0; i < size && arguments.size() < 256; ++i)
    {
        if (data[i] == 0)
        {
            arguments.push_back(current);
            current.clear();
        }
        else
        {
            current += static_cast<char>(data[i]);
        }
    }
    arguments.push_back(current);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    std::vector<char*> stripped = quorvane::StripQtGuiOptions(argc, argv.data());
    quorvane::CApplicationFactory factory(true);
    factory.ParseCommandLine(static_cast<int>(stripped.size()) - 1, stripped.data());
    if (factory.NeedsAuthorization() && !factory.m_interactive)
        std::abort();
    if (factory.m_errorRecorded && factory.GetContext().m_errors.empty())
        std::abort();
    if (quorvane::CApplicationFactory::IsInteractiveCommandLine(argc, argv.data()) != factory.m_interactive)
        std::abort();
    return 0;
}
