// The action object: every command-line action of the installer is a member
// taking the parsed command line and the configuration and returning the
// exit code. Each action first reports the parameter errors the parse
// collected (ReportParameterErrors), then does its own work.
//
// Usage (help and parameter errors, exit code 666) and the console actions
// (install, download, register, uninstall) are in WorkFlowActions.cpp; the
// interactive actions (the wizard, waitforcd, uninstallall) and the wizard
// run in WizardActions.cpp. The interactive actions hold no widget: they
// reach their windows through the WizardUi functions the front-end hands in.
// Every action runs on the thread of the application object (the GUI
// thread for the interactive ones); jobs run on worker threads meanwhile.
#pragma once

#include "installer/core/CmdLine.h"
#include "installer/core/WizardUi.h"
#include "installer/core/WorkFlowContext.h"
#include "platform/services/SelfUpdate.h"

#include <QStringList>

#include <memory>
#include <vector>

class IGalleryInstallationObserver;

namespace quorvane
{

class CConfiguration;

// "Errors in parameters:", one line per text after three blanks, and an
// empty line, on standard error; nothing for an empty list.
void ReportParameterErrors(const std::vector<CAtlString>& errors);

// One line "Quorvane: <reason>" on standard error: the report of failures
// that have no catalogue message. The reason (and each parameter error
// above) is text from outside: its controls and line ends show escaped.
void ReportFailure(const char* reason);
// The reason behind a refusal, as ReportFailure; nothing for an empty text.
void ReportProblem(const CAtlString& problem);
// Why no configuration is loaded: the loader's reason (the file looked for
// and what was wrong with it); else, when no configuration was named, that
// -configuration or -guid names one and which arguments without an option
// were ignored (-configuration takes them). Translated when asked.
CAtlString ConfigurationProblem(const CCmdLineContext& context, const CConfiguration* configuration,
                                bool translated);
// "Could not load the configuration." with ConfigurationProblem: in a box
// when asked (the reason under the message, in the user's language) and on
// standard error (the message, then the reason as ReportProblem, both as
// written).
void ReportConfigurationProblem(const CCmdLineContext& context, const CConfiguration* configuration,
                                bool showBox);

class CWorkFlow
{
public:
    virtual ~CWorkFlow() = default;

    static constexpr int kUsageExitCode = 666;

    int Usage(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);
    int Register(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);
    int Uninstall(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);
    int UninstallAll(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);
    int InstallAll(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);
    int InstallSome(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);
    int DownloadAll(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);
    int DownloadSome(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);
    int Normal(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);
    int WaitForCD(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration);

    // The windows of the interactive actions. An action that needs a window
    // whose function is not set reports that and ends with 1.
    void SetWizardUi(WizardUi ui) { m_ui = std::move(ui); }
    const WizardUi& GetWizardUi() const { return m_ui; }
    // The shortest time the reading-progress dialog stays up (1000 ms).
    void SetMinimumReadingDisplay(int milliseconds) { m_minimumReadingDisplay = milliseconds; }
    // The local self-update description the wizard reads (default: the
    // program's own, "../share/Quorvane.xml" beside it).
    void SetSelfUpdateDescription(const CAtlString& path) { m_selfUpdateDescription = path; }

    // The wizard on a loaded configuration: licence of a gallery that is not
    // registered yet, configuration files, source, reading, destination
    // check, then the main window. 1 for a failure before the main window,
    // 0 for a declined licence, else the window's result.
    int RunWizard(CWorkFlowContext context);
    // True when the gallery folder can be written, or when the user chose
    // another folder (only while nothing is installed) and the collection
    // was read there.
    bool CheckDestination(CWorkFlowContext context, IWizardMainWindow& window);
    bool ChooseNewGalleryFolder(CWorkFlowContext context, IWizardMainWindow& window);
    // The gallery chooser's uninstall: the removal of the configuration's
    // gallery under a progress dialog without Cancel over the parent.
    bool UninstallWithProgress(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration,
                               bool showBoxes, QWidget* parent);

    // The proxy handler, downloader, record writer and controller of one
    // action, wired to each other and to the configuration.
    static CWorkFlowContext CreateContext(const CCmdLineContext& context,
                                          std::shared_ptr<CConfiguration> configuration);
    // "Checking connection to: <location>", then "Check succeeded." (the
    // proxy settings are saved) or message 7; true when the location's
    // collection description could be fetched.
    static bool CheckConnection(CWorkFlowContext context, CAtlString location, bool showBox);
    // Removes the registered gallery of the context's configuration: its
    // categories, stored files, registration, manifest and kept description,
    // then "Uninstall" and the gallery folder when they are left empty.
    // False, with nothing of the registration or stored files touched, when
    // the gallery cannot be found, written or its content removed.
    static bool UninstallGallery(CWorkFlowContext context, IGalleryInstallationObserver* progress,
                                 bool showBoxes);

    // The wizard's self-update: true when a verified update program was
    // started (the arguments are stored for the restart and the event loop
    // told to end). The ui's question is the caller's; a failure shows
    // message 11. The local description can be named (tests).
    static bool CheckForSelfUpdate(CWorkFlowContext context, SelfUpdateUi ui,
                                   const CAtlString& localDescription = CAtlString());
    // The command line kept across that restart, without "-password" and its
    // value. Loading deletes it.
    static bool SaveRestartArguments(const QStringList& arguments);
    static bool LoadRestartArguments(QStringList& arguments);

    // The usage text on standard output.
    static void PrintUsage();

private:
    // True when the function is set; otherwise reports the missing window.
    static bool HasWindow(bool isSet, const char* what);

    WizardUi m_ui;
    int m_minimumReadingDisplay = 1000;
    CAtlString m_selfUpdateDescription;
};

} // namespace quorvane
