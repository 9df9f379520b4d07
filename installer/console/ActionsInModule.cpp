// The console actions as the program file holds them. The program hands
// every command line that chooses one of them to the console module
// (main.cpp, ConsoleModule.h), which has the real ones: the runs the program
// file makes itself (help and parameter errors) never call these. They keep
// the gallery services, the drawing layer and Qt Gui out of the program
// file; should one be called all the same, it fails with a report.
#include "installer/console/ConsoleModule.h"
#include "installer/core/WorkFlow.h"

#include <string>

namespace quorvane
{

namespace
{
int InModuleOnly(const CCmdLineContext& context, const char* option)
{
    ReportParameterErrors(context.m_errors);
    ReportFailure((std::string(option) + " runs in " QUORVANE_CONSOLE_MODULE " only").c_str());
    return 1;
}
} // namespace

int CWorkFlow::Register(const CCmdLineContext& context, std::shared_ptr<CConfiguration>)
{
    return InModuleOnly(context, "register");
}

int CWorkFlow::Uninstall(const CCmdLineContext& context, std::shared_ptr<CConfiguration>)
{
    return InModuleOnly(context, "uninstall");
}

int CWorkFlow::InstallAll(const CCmdLineContext& context, std::shared_ptr<CConfiguration>)
{
    return InModuleOnly(context, "installall");
}

int CWorkFlow::InstallSome(const CCmdLineContext& context, std::shared_ptr<CConfiguration>)
{
    return InModuleOnly(context, "installsome");
}

int CWorkFlow::DownloadAll(const CCmdLineContext& context, std::shared_ptr<CConfiguration>)
{
    return InModuleOnly(context, "downloadall");
}

int CWorkFlow::DownloadSome(const CCmdLineContext& context, std::shared_ptr<CConfiguration>)
{
    return InModuleOnly(context, "downloadsome");
}

} // namespace quorvane
