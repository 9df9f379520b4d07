// The interactive actions: the wizard (Normal, and WaitForCD once the medium
// is there), the wizard run with its destination check, and the removal of
// every registered gallery (UninstallAll) or of one from the gallery chooser
// (UninstallWithProgress). They run on the GUI thread and hold no widget:
// every window is reached through the WizardUi functions. The jobs run on
// worker threads while the GUI thread keeps processing its events.
//
// Exit codes: 1 for a failure before the main window and for an uninstall
// that left a registered gallery behind, 0 for a declined licence, a
// cancelled chooser or waiting dialog, and otherwise the main window's
// result.
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "installer/core/Configuration.h"
#include "installer/core/InstallationController.h"
#include "installer/core/Output.h"
#include "installer/core/PathSelector.h"
#include "installer/core/ProxyHandler.h"
#include "installer/core/WorkFlow.h"
#include "platform/services/QtBridges.h"

#include <QCoreApplication>

#include <string>

namespace quorvane
{

namespace
{

QString Caption()
{
    return Output::GetText(kMsgCaption);
}

CAtlStringA Utf8A(const CAtlString& text)
{
    return CAtlStringToUTF8(text);
}

bool IsRegistered(const CConfiguration& configuration)
{
    CGalleryRegistryEntry entry;
    return LoadGalleryRegistryEntry(entry, CGalleryExtensionInfo::DediVozadirExtensionType,
                                    configuration.Gallery->GUID) == S_OK;
}

// Registers the gallery as a run starts, before it writes any content: a
// run that is interrupted never leaves content of an unregistered gallery,
// and the registration names the folder the run writes to.
class RegisterOnRunStart : public IInstallationObserver
{
public:
    explicit RegisterOnRunStart(std::shared_ptr<CConfiguration> configuration)
        : m_configuration(std::move(configuration))
    {
    }
    void OnOpening(CGalleryInstallation*) override {}
    void OnOpened(CGalleryInstallation*) override {}
    void OnOpenFailed(CGalleryInstallation*) override {}
    void OnRunStarting(CGalleryInstallation*) override
    {
        m_configuration->Register();
        m_registered = true;
    }
    void OnRunCompleted(CGalleryInstallation*) override {}
    void OnRunCanceled(CGalleryInstallation*) override {}
    void OnRunFailed(CGalleryInstallation*) override {}

    bool Registered() const { return m_registered; }

private:
    std::shared_ptr<CConfiguration> m_configuration;
    bool m_registered = false;
};

// Keeps observers on the controller for one scope.
class ObserverScope
{
public:
    explicit ObserverScope(CInstallationController& controller) : m_controller(controller) {}
    ~ObserverScope()
    {
        for (IInstallationObserver* observer : m_observers)
            m_controller.RemoveObserver(observer);
    }
    ObserverScope(const ObserverScope&) = delete;
    ObserverScope& operator=(const ObserverScope&) = delete;
    void Add(IInstallationObserver* observer)
    {
        if (!observer)
            return;
        m_controller.AddObserver(observer);
        m_observers.push_back(observer);
    }

private:
    CInstallationController& m_controller;
    std::vector<IInstallationObserver*> m_observers;
};

// Reads the collection while the window's reading-progress dialog is up.
bool ReadUnderProgress(CInstallationController& controller, IWizardMainWindow& window, int minimumDisplay)
{
    WaitWithQtEvents minimum(minimumDisplay);
    window.ShowReadProgress();
    const bool read = controller.OpenInstallation(window.ReadProgressObserver());
    minimum.Wait();
    window.HideReadProgress();
    return read;
}

// Removes the context's gallery under a progress dialog without Cancel
// (none when the front-end has no progress dialog); the removal's result.
bool RemoveUnderProgress(const WizardUi& ui, CWorkFlowContext work, bool showBoxes, QWidget* parent)
{
    std::unique_ptr<IWizardProgress> progress =
        ui.createProgress ? ui.createProgress(work.m_controller, parent) : nullptr;
    if (progress)
    {
        progress->HideCancel();
        progress->Show();
    }
    const bool removed =
        CWorkFlow::UninstallGallery(work, progress ? progress->Observer() : nullptr, showBoxes);
    if (progress)
        progress->Close();
    return removed;
}

} // namespace

bool CWorkFlow::HasWindow(bool isSet, const char* what)
{
    if (!isSet)
        ReportFailure((std::string(what) + " cannot be shown: this front-end has no window for it").c_str());
    return isSet;
}

int CWorkFlow::Normal(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
{
    ReportParameterErrors(context.m_errors);
    CWorkFlowContext work = CreateContext(context, configuration);

    SelfUpdateUi update;
    const auto askOkCancel = m_ui.askOkCancel;
    update.askToUpdate = [askOkCancel]()
    { return askOkCancel && askOkCancel(Caption(), Output::GetText(kMsgUpdateAvailable)); };
    if (CheckForSelfUpdate(work, update, m_selfUpdateDescription))
        return 0;

    if (!configuration->IsValid)
    {
        if (!context.m_configurationPath.IsEmpty())
        {
            Output::ShowMessageWithReason(kMsgCouldNotLoadConfiguration, configuration->Problem, true);
            ReportProblem(configuration->Problem);
        }
        if (!context.m_freeArguments.empty() &&
            !OpenConfigurationCollection(*configuration, CVeltraFilePath(context.m_freeArguments.front())))
        {
            Output::ShowMessageWithReason(kMsgCouldNotLoadConfiguration, configuration->Problem, true);
            ReportProblem(configuration->Problem);
        }
    }
    if (configuration->IsValid)
        return RunWizard(work);

    if (!HasWindow(bool(m_ui.chooseGallery), "the gallery chooser"))
        return 1;
    const UninstallCallback uninstall =
        [this, &context](std::shared_ptr<CConfiguration> chosen, bool showBoxes, QWidget* parent)
    { return UninstallWithProgress(context, chosen, showBoxes, parent); };
    if (m_ui.chooseGallery(configuration, uninstall) == 0)
        return 0;
    return RunWizard(work);
}

int CWorkFlow::WaitForCD(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
{
    ReportParameterErrors(context.m_errors);
    if (context.m_source.IsEmpty())
    {
        // Not a catalogue message; the option that is missing follows it,
        // in the box and on standard error.
        const QString missing = QCoreApplication::translate(
            "QObject", "The option -waitforcd needs -source with the folder of the medium.");
        if (m_ui.showCritical)
            m_ui.showCritical(Caption(), QStringLiteral("Invalid argument.\n") + missing);
        else
            ReportFailure("Invalid argument.");
        ReportFailure("the option -waitforcd needs -source with the folder of the medium");
        return 1;
    }
    if (!configuration->IsValid)
    {
        ReportConfigurationProblem(context, configuration.get(), true);
        return 1;
    }
    // The wizard takes the folder where the data was found as the source
    // given on the command line: a copy of the parsed command line carries
    // it, and the workflow context of this run refers to that copy.
    CCmdLineContext found = context;
    CWorkFlowContext work = CreateContext(found, configuration);
    const CVeltraDirectoryPath watched(context.m_source);
    CVeltraDirectoryPath located =
        CInstallationController::LocateSource(watched, configuration->Gallery->Name);
    if (located.IsEmpty())
    {
        if (!HasWindow(bool(m_ui.waitForMedium), "the waiting dialog"))
            return 1;
        CAtlString where;
        if (m_ui.waitForMedium(configuration, watched.GetString(), where) == 0)
            return 0;
        // Empty after a collection file was picked instead: the wizard then
        // takes the collection file's folder, then the default source.
        located = CVeltraDirectoryPath(where);
    }
    found.m_source = located.GetString();
    return RunWizard(work);
}

int CWorkFlow::RunWizard(CWorkFlowContext context)
{
    CConfiguration& configuration = *context.m_configuration;
    CInstallationController& controller = *context.m_controller;
    context.m_proxyHandler->m_bPromptAllowed = true;
    if (!configuration.IsValid)
        return 1;

    // The licence of a gallery that was never registered, before anything
    // is written: a declined licence leaves nothing behind.
    if (!configuration.ReadRegistryEntry())
    {
        if (!HasWindow(bool(m_ui.acceptLicence), "the licence"))
            return 1;
        if (!m_ui.acceptLicence(context.m_configuration))
            return 0;
        configuration.PrepareRegistryEntry();
    }
    if (!configuration.StoreFiles())
    {
        Output::ShowMessageWithReason(kMsgCouldNotCopyConfiguration, configuration.ProblemForWindow(), true);
        ReportProblem(configuration.Problem);
        return 1;
    }

    bool sourceAvailable = true;
    const CCmdLineContext& command = context.m_context;
    if (!command.m_source.IsEmpty())
    {
        if (!controller.SelectSource(command.m_source))
        {
            Output::ShowMessage(kMsgCannotFindSource, true);
            return 1;
        }
    }
    else if (!controller.SelectSource(configuration.CollectionFolder))
    {
        const CAtlString defaultSource = configuration.Gallery->DefaultSource;
        if (defaultSource.IsEmpty() || !CheckConnection(context, defaultSource, true))
        {
            if (!controller.HasInstalledCopy())
            {
                Output::ShowMessage(kMsgCannotFindSource, true);
                return 1;
            }
            sourceAvailable = false;
        }
    }

    if (!HasWindow(bool(m_ui.createMainWindow), "the main window"))
        return 1;
    std::unique_ptr<IWizardMainWindow> window =
        m_ui.createMainWindow(context.m_controller, context.m_configuration, context.m_proxyHandler);
    if (!HasWindow(bool(window), "the main window"))
        return 1;
    RegisterOnRunStart registration(context.m_configuration);
    ObserverScope observers(controller);
    observers.Add(&registration);
    window->SetOnline(sourceAvailable);
    observers.Add(window->InstallationObserver());

    if (!ReadUnderProgress(controller, *window, m_minimumReadingDisplay))
        return 1;
    if (!CheckDestination(context, *window))
        return 1;

    const bool registeredBefore = IsRegistered(configuration);
    const int result = window->Exec();
    // The registration is stored whatever the window's result, unless the
    // window deleted the gallery's information after its run: a gallery that
    // was registered and is no longer stays unregistered.
    if (IsRegistered(configuration) || (!registeredBefore && !registration.Registered()))
        configuration.Register();
    return result;
}

bool CWorkFlow::CheckDestination(CWorkFlowContext context, IWizardMainWindow& window)
{
    CInstallationController& controller = *context.m_controller;
    const CVeltraDirectoryPath folder = controller.GetGalleryFolder();
    if (PathSelector::CheckWritePermission(folder.GetString()))
        return true;
    const QString noPermission = Output::GetText(kMsgNoWritePermission, Utf8A(folder.GetString()));
    if (controller.IsNothingInstalled())
    {
        // Nothing is installed there yet, so the gallery may still move.
        if (!HasWindow(bool(m_ui.askOkCancel), "the question for another folder"))
            return false;
        if (!m_ui.askOkCancel(Caption(), noPermission + QStringLiteral("\n") +
                                             Output::GetText(kMsgSelectAnotherDirectory)))
            return false;
        return ChooseNewGalleryFolder(context, window);
    }
    if (HasWindow(bool(m_ui.showCritical), "the message box"))
        m_ui.showCritical(Caption(), noPermission);
    return false;
}

bool CWorkFlow::ChooseNewGalleryFolder(CWorkFlowContext context, IWizardMainWindow& window)
{
    CInstallationController& controller = *context.m_controller;
    if (!HasWindow(bool(m_ui.chooseFolder), "the folder chooser"))
        return false;
    CAtlString chosen;
    if (!m_ui.chooseFolder(controller.GetGalleryFolder().GetString(),
                           QCoreApplication::translate("QObject", "Select a folder for new gallery location"),
                           chosen))
        return false;
    context.m_configuration->GalleryFolder = CVeltraDirectoryPath(chosen);
    // A folder whose collection cannot be read ends the wizard as a failed
    // first reading does.
    return ReadUnderProgress(controller, window, 0);
}

int CWorkFlow::UninstallAll(const CCmdLineContext& context, std::shared_ptr<CConfiguration>)
{
    ReportParameterErrors(context.m_errors);
    CAtlArray<CGalleryRegistryEntry> entries;
    EnumGalleryRegistryEntries(CGalleryExtensionInfo::DediVozadirExtensionType, entries);
    if (entries.GetCount() == 0)
        return 0;
    if (!HasWindow(bool(m_ui.askYesNo), "the question"))
        return 1;
    if (!m_ui.askYesNo(Caption(), QCoreApplication::translate(
                                      "QObject", "Do you want to remove all the installed Galleries?")))
        return 0;

    bool succeeded = true;
    for (size_t i = 0; i < entries.GetCount(); ++i)
    {
        const CAtlString id = entries[i].Name;
        auto configuration = std::make_shared<CConfiguration>();
        if (!LoadConfigurationByGuid(*configuration, id))
        {
            // Its registration stays, and so does the folder of stored
            // configurations: a later run can still remove it.
            succeeded = false;
            Output::ShowMessageWithReason(kMsgCouldNotLoadConfiguration, configuration->Problem, true);
            ReportFailure(("the gallery " + std::string(Utf8A(id).GetString()) + " was not removed").c_str());
            ReportProblem(configuration->Problem);
            continue;
        }
        if (!RemoveUnderProgress(m_ui, CreateContext(context, configuration), true, nullptr))
            succeeded = false;
    }
    // The stored configurations go only when no registered gallery is left.
    if (succeeded)
        ConfigurationsFolder().DeleteTree();
    // File associations: nothing is registered on this platform.
    return succeeded ? 0 : 1;
}

bool CWorkFlow::UninstallWithProgress(const CCmdLineContext& context,
                                      std::shared_ptr<CConfiguration> configuration, bool showBoxes,
                                      QWidget* parent)
{
    ReportParameterErrors(context.m_errors);
    if (!configuration || !configuration->IsValid)
    {
        ReportConfigurationProblem(context, configuration.get(), showBoxes);
        return false;
    }
    return RemoveUnderProgress(m_ui, CreateContext(context, configuration), showBoxes, parent);
}

} // namespace quorvane
