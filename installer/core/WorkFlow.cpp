#include "installer/core/WorkFlow.h"

#include "installer/core/CmdLine.h"
#include "installer/core/Configuration.h"
#include "installer/core/Output.h"
#include "platform/files/FilePath.h"

#include <QCoreApplication>

#include <iostream>
#include <string>

namespace quorvane
{

void ReportParameterErrors(const std::vector<CAtlString>& errors)
{
    if (errors.empty())
        return;
    std::cerr << "Errors in parameters:" << std::endl;
    for (const CAtlString& text : errors)
        std::cerr << "   " << CAtlStringToUTF8(text).GetString() << std::endl;
    std::cerr << std::endl;
    std::cerr.flush();
}

void ReportFailure(const char* reason)
{
    std::cerr << "Quorvane: " << reason << std::endl;
}

void ReportProblem(const CAtlString& problem)
{
    if (!problem.IsEmpty())
        ReportFailure(CAtlStringToUTF8(problem).GetString());
}

CAtlString ConfigurationProblem(const CCmdLineContext& context, const CConfiguration* configuration,
                                bool translated)
{
    if (configuration && !configuration->Problem.IsEmpty())
        return configuration->Problem;
    const auto text = [translated](const char* source)
    { return translated ? QCoreApplication::translate("QObject", source) : QString::fromUtf8(source); };
    if (!context.m_configurationPath.IsEmpty())
        return CAtlString(text(QT_TRANSLATE_NOOP("QObject", "%1 could not be read"))
                              .arg(QString(context.m_configurationPath)));
    QString problem = text(QT_TRANSLATE_NOOP("QObject", "no configuration was named: -configuration takes a "
                                                        "collection file or its folder, -guid the id of a "
                                                        "registered gallery"));
    for (const CAtlString& argument : context.m_freeArguments)
        problem += QStringLiteral("; ") +
                   text(QT_TRANSLATE_NOOP("QObject", "\"%1\" was ignored (-configuration takes it)"))
                       .arg(QString(argument));
    return CAtlString(problem);
}

void ReportConfigurationProblem(const CCmdLineContext& context, const CConfiguration* configuration,
                                bool showBox)
{
    // The box in the user's language; the console line, like the catalogue
    // message before it, as written.
    Output::ShowMessageWithReason(kMsgCouldNotLoadConfiguration,
                                  ConfigurationProblem(context, configuration, true), showBox);
    ReportProblem(ConfigurationProblem(context, configuration, false));
}

void CWorkFlow::PrintUsage()
{
    std::cout
        << std::endl
        << "Usage:" << std::endl
        << "Common options:" << std::endl
        << "\t[<-overrideproxy> [-proxy proxyhost:port]] [-username name] [-password pass] [-verbose]"
        << std::endl
        << "GUI:" << std::endl
        << "\t[-source path] {common options} [-authorized]" << std::endl
        << "Install everything:" << std::endl
        << "\t--installall [-destination path] <-source path | -allowdownload> <-configuration path | -guid "
           "gallery_id> [-remote] {common options}"
        << std::endl
        << "Install selected:" << std::endl
        << "\t--installsome [-destination path] <-source path | -allowdownload> [-remote] <-configuration "
           "path "
           "| -guid gallery_id> <-c alias1 [-c alias2 ...]> {common options}"
        << std::endl
        << "Create full local source:" << std::endl
        << "\t--dowloadall <-destination path> <-configuration path | -guid gallery_id> [-source url] "
           "{common "
           "options}"
        << std::endl
        << "Create partial local source:" << std::endl
        << "\t--dowloadsome <-destination path> <-configuration path | -guid gallery_id> [-source url] <-c "
           "alias1 [-c alias2 ...]> {common options}"
        << std::endl
        << "Uninstall:" << std::endl
        << "\t--uninstall <-configuration path | -guid gallery_id>]" << std::endl
        << "Register with Pagora:" << std::endl
        << "\t--register [-destination path] [-configuration path] [-remote]" << std::endl
        << std::endl;
    std::cout.flush();
}

int CWorkFlow::Usage(const CCmdLineContext& context, std::shared_ptr<CConfiguration>)
{
    ReportParameterErrors(context.m_errors);
    PrintUsage();
    return kUsageExitCode;
}

} // namespace quorvane
