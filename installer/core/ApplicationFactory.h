// The first object the installer's main builds: it turns the command line
// into exactly one action. It owns the parsed command line, one parameter
// object per option family, the parser, the chosen action, the one
// configuration of the run, the configuration's translator and the style
// sheet. main asks it to parse, asks whether the action must run with
// administrator rights (then RunAuthorized relaunches the program through a
// privilege tool), and finally calls Run inside the event loop; the action's
// int is the exit code.
//
// The factory has no widgets: the style sheet reaches the application
// through a sink that the wizard installs (SetStyleSheetSink).
#pragma once

#include "installer/core/CmdLine.h"
#include "installer/core/WorkFlow.h"

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <functional>
#include <memory>

class QCoreApplication;

namespace quorvane
{

class CConfiguration;

class CApplicationFactory
{
public:
    static const QString DEFAULT_STYLE_SHEET;

    // dryRun: "guid" and "configuration" load nothing (the front-end's first
    // look at the command line, see IsInteractiveCommandLine).
    explicit CApplicationFactory(bool dryRun = false);
    virtual ~CApplicationFactory();
    CApplicationFactory(const CApplicationFactory&) = delete;
    CApplicationFactory& operator=(const CApplicationFactory&) = delete;

    // Captures the arguments and parses them; the parser's result.
    bool ParseCommandLine(int argc, char** argv);
    void SetApplicationPath(const QString& path);
    // The chosen action is interactive and "-authorized" was not given.
    bool NeedsAuthorization() const;
    // Runs the chosen action; its int is the exit code.
    int Run();

    // Start-up services.
    bool LoadConfigurationPath(const CAtlString& path);
    bool LoadConfigurationGuid(const CAtlString& id);
    void OnConfigurationLoaded(const CConfiguration* configuration);
    void InstallTranslator(QCoreApplication* application);
    void ApplyStyleSheet();
    CAtlString GetApplicationPath() const;
    // The arguments without "-password" and its value, then "-authorized".
    QStringList GetAuthorizedArguments() const;
    // Relaunches the program with its arguments and "-authorized" through
    // RunAsRoot; its result (kRunAsRootNoTool when no tool was found). A
    // "-password" is never put on the relaunch's command line: it goes in a
    // private file (CSecretHandOver) whose path follows kPasswordFileOption.
    int RunAuthorized();
    // The relaunch's own option: the path of the file holding the password,
    // which the relaunched run reads and removes while parsing.
    static const wchar_t kPasswordFileOption[];
    bool TakePasswordFile(const CAtlString& path);

    // The restart after a self-update: the arguments saved by the run that
    // started the update are parsed on top of this run's, then the chosen
    // action runs.
    int JustUpdated(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);

    // The windows the interactive actions use (RunInstaller hands in the
    // front-end's).
    void SetWizardUi(WizardUi ui) { m_workFlow.SetWizardUi(std::move(ui)); }
    CWorkFlow& GetWorkFlow() { return m_workFlow; }

    // Where ApplyStyleSheet puts the text (the wizard's application).
    void SetStyleSheetSink(std::function<void(const QString&)> sink) { m_styleSheetSink = std::move(sink); }

    // What a command line asks of the program, from a dry run of the same
    // parser over the arguments (nothing loaded): the usage (help or
    // parameter errors), a console action (install, download, register,
    // uninstall), or an interactive action that needs a graphical application.
    enum class RunKind
    {
        Usage,
        ConsoleAction,
        Interactive
    };
    static RunKind ClassifyCommandLine(int argc, char** argv);
    // ClassifyCommandLine gives RunKind::Interactive.
    static bool IsInteractiveCommandLine(int argc, char** argv);

    const CCmdLineContext& GetContext() const { return m_context; }
    std::shared_ptr<CConfiguration> GetConfiguration() const { return m_configuration; }
    const QString& GetStyleSheet() const { return m_styleSheet; }
    const QTranslator& GetTranslator() const { return m_translator; }

    QString m_styleSheet;
    // The collection's translation as read; m_translator reads its texts
    // here while it holds them.
    QByteArray m_translationBytes;
    QTranslator m_translator;
    bool m_interactive = true;
    bool m_actionTaken = false;
    bool m_errorRecorded = false;
    bool m_configurationTaken = false;

private:
    using WorkFlowAction = int (CWorkFlow::*)(const CCmdLineContext&, std::shared_ptr<CConfiguration>);
    // An action of the action object, bound to the factory's context and
    // configuration; the member stays readable (ClassifyCommandLine).
    struct BoundAction
    {
        CApplicationFactory* factory;
        WorkFlowAction member;
        int operator()(const CCmdLineContext&, std::shared_ptr<CConfiguration>) const;
    };
    CmdLineAction Bind(WorkFlowAction action);

    CCmdLineContext m_context;
    CWorkFlow m_workFlow;
    CMultiValueParameter m_aliasesParam;
    CMultiValueParameter m_freeArgumentsParam;
    CStringParameter m_localeParam;
    CStringParameter m_proxyParam;
    CStringParameter m_usernameParam;
    CStringParameter m_passwordParam;
    CActionParameter m_uninstallParam;
    CActionParameter m_uninstallAllParam;
    CActionParameter m_installAllParam;
    CActionParameter m_installSomeParam;
    CActionParameter m_registerParam;
    CActionParameter m_downloadAllParam;
    CActionParameter m_downloadSomeParam;
    // The usage text's spellings of the two download actions.
    CActionParameter m_dowloadAllParam;
    CActionParameter m_dowloadSomeParam;
    CActionParameter m_justUpdatedParam;
    CActionParameter m_helpParam;
    CErrorParameter m_errorParam;
    CPathParameter m_sourceParam;
    CPathParameter m_destinationParam;
    CActionParameter m_waitForCDParam;
    CValueActionParameter m_configurationParam;
    CValueActionParameter m_guidParam;
    CFlagParameter m_remoteParam;
    CFlagParameter m_allowDownloadParam;
    CFlagParameter m_verboseParam;
    CFlagParameter m_authorizedParam;
    CFlagParameter m_overrideProxyParam;
    bool m_passwordFileTaken = false;
    CValueActionParameter m_passwordFileParam;
    CCmdLineParser m_parser;
    CmdLineAction m_chosenAction;
    std::shared_ptr<CConfiguration> m_configuration;
    std::function<void(const QString&)> m_styleSheetSink;
    bool m_dryRun;
};

} // namespace quorvane
