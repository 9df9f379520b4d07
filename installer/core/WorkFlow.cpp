/*
 * Reports command-line and configuration problems on standard error and prints the installer's
 * usage text. ReportFailure and ReportProblem each write one line prefixed "Quorvane: ".
 * ConfigurationProblem builds the reason no configuration was loaded, and
 * ReportConfigurationProblem calls it twice: translated text for the box, untranslated text for
 * the console. Usage chains the parameter-error report, the usage text and the usage exit code.
 */
#include "installer/core/WorkFlow.h"

#include "installer/core/CmdLine.h"
#include "installer/core/Configuration.h"
#include "installer/core/Output.h"
#include "platform/core/TerminalText.h"

#include <QCoreApplication>

#include <string>

namespace quorvane
{

void ReportParameterErrors(const std::vector<CAtlString>& errors)
{
    if (errors.empty())
        return;
    WriteTerminalLine(TerminalStream::Error, "Errors in parameters:");
    for (const CAtlString& text : errors)
        WriteTerminalLine(TerminalStream::Error, CTerminalLine("   ") << text);
    // The trailing empty line separates the error block from whatever follows, such as the usage
    // text that Usage prints next.
    WriteTerminalLine(TerminalStream::Error, CTerminalLine());
}

void ReportFailure(const char* reason)
{
    WriteTerminalLine(TerminalStream::Error, CTerminalLine("Quorvane: ") << reason);
}

void ReportProblem(const CAtlString& problem)
{
    if (!problem.IsEmpty())
        WriteTerminalLine(TerminalStream::Error, CTerminalLine("Quorvane: ") << problem);
}

CAtlString ConfigurationProblem(const CCmdLineContext& context, const CConfiguration* configuration,
                                bool translated)
{
    // The loader's own reason wins over anything derived from the command line; a null
    // configuration goes straight to the command-line cases.
    if (configuration && !configuration->Problem.IsEmpty())
        return configuration->Problem;
    // QT_TRANSLATE_NOOP only marks the literals for extraction, so this lambda is where
    // translation actually happens, or where the raw UTF-8 source text is kept instead.
    const auto text = [translated](const char* source)
    { return translated ? QCoreApplication::translate("QObject", source) : QString::fromUtf8(source); };
    // A path was named but the loader gave no reason, so only the named path is reported as
    // unreadable.
    if (!context.m_configurationPath.IsEmpty())
        return CAtlString(text(QT_TRANSLATE_NOOP("QObject", "%1 could not be read"))
                              .arg(QString(context.m_configurationPath)));
    QString problem = text(QT_TRANSLATE_NOOP("QObject", "no configuration was named: -configuration takes a "
                                                        "collection file or its folder, -guid the id of a "
                                                        "registered gallery"));
    // Each argument that no option took appends one clause. For example, the free arguments a.xml
    // and b add two clauses, each saying that argument was ignored.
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
    // The reason is computed a second time, untranslated, so the console line stays in the source
    // language whatever the box shows.
    ReportProblem(ConfigurationProblem(context, configuration, false));
}

void CWorkFlow::PrintUsage()
{
    WriteTerminalLine(
        TerminalStream::Output,
        "\n"
        "Usage:\n"
        "Common options:\n"
        "\t[<-overrideproxy> [-proxy proxyhost:port]] [-username name] [-password pass] [-verbose]\n"
        "GUI:\n"
        "\t[-source path] {common options} [-authorized]\n"
        "Install everything:\n"
        "\t--installall [-destination path] <-source path | -allowdownload> <-configuration path | -guid "
        "gallery_id> [-remote] {common options}\n"
        "Install selected:\n"
        "\t--installsome [-destination path] <-source path | -allowdownload> [-remote] <-configuration "
        "path "
        "| -guid gallery_id> <-c alias1 [-c alias2 ...]> {common options}\n"
        "Create full local source:\n"
        "\t--dowloadall <-destination path> <-configuration path | -guid gallery_id> [-source url] "
        "{common "
        "options}\n"
        "Create partial local source:\n"
        "\t--dowloadsome <-destination path> <-configuration path | -guid gallery_id> [-source url] <-c "
        "alias1 [-c alias2 ...]> {common options}\n"
        "Uninstall:\n"
        "\t--uninstall <-configuration path | -guid gallery_id>]\n"
        "Register with Pagora:\n"
        "\t--register [-destination path] [-configuration path] [-remote]\n");
}

int CWorkFlow::Usage(const CCmdLineContext& context, std::shared_ptr<CConfiguration>)
{
    ReportParameterErrors(context.m_errors);
    PrintUsage();
    // The usage exit code is returned even when there were no parameter errors, so a plain help
    // request also ends with a nonzero code.
    return kUsageExitCode;
}

} // namespace quorvane
