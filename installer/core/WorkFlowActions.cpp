// The console actions: install, download, register and uninstall, and the
// steps they share (the workflow context, the connection check, the removal
// of one gallery).
//
// A job that failed (its open, or any category's step) is reported: one
// "Quorvane: failed: <category title>" line per failed category, or one for
// the open, on standard error, no "Done.", exit code 1.
//
// Every line goes through the terminal's door (platform/core/TerminalText.h):
// titles, names, addresses and reasons from a collection or a server show
// escaped.
#include "gallery/install/GalleryInstallation.h"
#include "installer/core/CLIProgress.h"
#include "installer/core/Configuration.h"
#include "installer/core/GalleryDownloader.h"
#include "installer/core/InstallationController.h"
#include "installer/core/InstalledXmlWriter.h"
#include "installer/core/Output.h"
#include "installer/core/PathSelector.h"
#include "installer/core/ProxyHandler.h"
#include "installer/core/WorkFlow.h"
#include "platform/core/TerminalText.h"
#include "platform/files/HeldFolder.h"
#include "platform/xml/XmlHelpers.h"

#include <QCoreApplication>

#include <tinyxml.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

namespace quorvane
{

namespace
{

std::string Utf8(const CAtlString& text)
{
    return CAtlStringToUTF8(text).GetString();
}

CAtlStringA Utf8A(const CAtlString& text)
{
    return CAtlStringToUTF8(text);
}

// Why a folder holds no usable collection description of the gallery.
CAtlString SourceProblem(const CAtlString& folder, const CAtlString& galleryName)
{
    const CVeltraDirectoryPath found =
        CInstallationController::LocateSource(CVeltraDirectoryPath(folder), galleryName);
    if (found.IsEmpty())
        return folder + L": no " + CGalleryInstallation::GalleryCategoriesXml + L" of this gallery";
    const CVeltraFilePath description(found, CGalleryInstallation::GalleryCategoriesXml);
    TiXmlDocument document;
    if (FAILED(LoadXmlFile(document, description)))
        return description.GetString() + L": " + XmlLoadProblem(document);
    return description.GetString() + L": not a collection description of this gallery";
}

// The job's outcome on the console; true when it succeeded.
bool ReportJob(const CInstallationController& controller, bool succeeded)
{
    if (succeeded)
        return true;
    if (controller.LastOpenFailed())
        ReportFailure(
            ("failed: could not read the collection from " + Utf8(controller.GetSourceLocation())).c_str());
    else if (controller.LastFailures().empty())
        ReportFailure("failed: the installation job");
    for (const CAtlString& title : controller.LastFailures())
        ReportFailure(("failed: " + Utf8(title)).c_str());
    for (const CAtlString& reason : controller.LastFailureReasons())
        ReportFailure(Utf8(reason).c_str());
    return false;
}

// The category ids of the aliases, in order; unknown ones are reported
// with the prefix.
template <size_t N>
std::vector<CAtlString> ResolveAliases(const CConfiguration& configuration,
                                       const std::vector<CAtlString>& aliases, TerminalStream out,
                                       const char (&prefix)[N])
{
    std::vector<CAtlString> ids;
    for (const CAtlString& alias : aliases)
    {
        const auto found = configuration.Gallery->Categories.find(alias);
        if (found != configuration.Gallery->Categories.end())
            ids.push_back(found->second.GUID);
        else
            WriteTerminalLine(out, CTerminalLine(prefix) << alias);
    }
    return ids;
}

// Why a folder could not be held: the first folder that could not be made
// and the system's reason, else the held folder's own words.
CAtlString HoldProblem(const CAtlString& why, const FolderNotMade& notMade)
{
    return notMade.IsEmpty() ? why : Output::FolderNotMadeReason(notMade, false);
}

// Whether the gallery folder can be written. A full disk is no missing
// permission: a removal goes on (it frees space), anything else is refused
// with that reason.
bool WriteCheck(const CVeltraDirectoryPath& folder, bool showBox, bool removing = false)
{
    int error = 0;
    CAtlString refusal;
    if (PathSelector::CheckWritePermission(folder.GetString(), &error, &refusal))
        return true;
    if (!refusal.IsEmpty())
    {
        // A link on the way that root must not follow: named, nothing done.
        Output::Display(QStringLiteral("Quorvane: ") + QString(refusal),
                        CTerminalLine("Quorvane: ") << refusal, showBox);
        return false;
    }
    if (error == ENOSPC)
    {
        if (removing)
            return true;
        WriteTerminalLine(TerminalStream::Error, "The disk of the destination directory is full:");
        WriteTerminalLine(TerminalStream::Error, CTerminalLine() << folder.GetString());
        return false;
    }
    Output::ShowMessage(kMsgNoWritePermission, Utf8A(folder.GetString()), showBox);
    return false;
}

int InstallAction(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration, bool some)
{
    ReportParameterErrors(context.m_errors);
    if (!configuration || !configuration->IsValid)
    {
        ReportConfigurationProblem(context, configuration.get(), false);
        return 1;
    }
    if (!configuration->StoreFiles())
    {
        Output::ShowMessage(kMsgCouldNotCopyConfiguration, false);
        ReportProblem(configuration->Problem);
        return 1;
    }
    if (!configuration->ReadRegistryEntry())
        configuration->PrepareRegistryEntry();
    CWorkFlowContext work = CWorkFlow::CreateContext(context, configuration);
    CInstallationController& controller = *work.m_controller;

    // The gallery's folder is held for the whole action (made when
    // missing, never through a link that root must not follow): the job,
    // the gallery model and the record writer all reach it through the
    // one descriptor opened here.
    CVeltraDirectoryPath destination(context.m_destination);
    std::shared_ptr<CHeldFolder> held;
    if (!context.m_destination.IsEmpty())
    {
        CAtlString why;
        FolderNotMade notMade;
        held = CHeldFolder::Hold(destination, true, &why, &notMade);
        if (!held && why.Left(9) == L"refused: ")
        {
            ReportProblem(why);
            return 1;
        }
        if (!held)
        {
            WriteTerminalLine(TerminalStream::Error,
                              (some ? CTerminalLine("Could not create destination directory ")
                                    : CTerminalLine("Could not create destination directory: "))
                                  << context.m_destination);
            ReportProblem(HoldProblem(why, notMade));
            return 1;
        }
    }
    else
        destination = configuration->GetDefaultGalleryFolder();
    configuration->GalleryFolder = destination;
    if (!WriteCheck(controller.GetGalleryFolder(), false))
        return 1;
    if (!held)
    {
        CAtlString why;
        held = CHeldFolder::Hold(controller.GetGalleryFolder(), false, &why);
        if (!held && why.Left(9) == L"refused: ")
        {
            ReportProblem(why);
            return 1;
        }
    }
    controller.SetHeldGallery(held);

    if (context.m_allowDownload)
    {
        controller.SelectSource(CAtlString());
        if (!CInstallationController::HasApplicationDataFiles() &&
            !CWorkFlow::CheckConnection(work, controller.GetDefaultSource(), false))
            return 1;
    }
    else if (!controller.SelectSource(context.m_source) &&
             !controller.SelectSource(configuration->CollectionFolder))
    {
        WriteTerminalLine(
            TerminalStream::Error,
            some ? CTerminalLine("-source not specified, -allowdownload not set")
                 : CTerminalLine("Gallery files not found on the source path, download is not allowed."));
        for (const CAtlString& folder : {context.m_source, configuration->CollectionFolder})
            if (!folder.IsEmpty())
                ReportProblem(SourceProblem(folder, configuration->Gallery->Name));
        return 1;
    }
    if (context.m_remote)
        configuration->ApplicationPath = CAtlString();
    configuration->Register();

    if (some && context.m_aliases.empty())
    {
        WriteTerminalLine(TerminalStream::Output, "Nothing to install");
        return 0;
    }
    const std::vector<CAtlString> ids =
        some ? ResolveAliases(*configuration, context.m_aliases, TerminalStream::Error, "Alias not found: ")
             : std::vector<CAtlString>();
    CLIProgress progress;
    progress.verbose = context.m_verbose;
    const bool succeeded = some ? controller.InstallSome(ids, &progress) : controller.InstallAll(&progress);
    if (!ReportJob(controller, succeeded))
        return 1;
    WriteTerminalLine(TerminalStream::Output, "Done.");
    return 0;
}

int DownloadAction(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration, bool some)
{
    ReportParameterErrors(context.m_errors);
    if (!configuration || !configuration->IsValid)
    {
        ReportConfigurationProblem(context, configuration.get(), false);
        return 1;
    }
    CWorkFlowContext work = CWorkFlow::CreateContext(context, configuration);
    CInstallationController& controller = *work.m_controller;
    const CVeltraDirectoryPath destination(context.m_destination);
    if (context.m_destination.IsEmpty())
    {
        WriteTerminalLine(TerminalStream::Error, "-destination not specified");
        return 1;
    }
    // The download folder is made and held once: every package and the
    // kept description are written relative to it, whatever its path
    // names later.
    CAtlString why;
    FolderNotMade notMade;
    const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(destination, true, &why, &notMade);
    if (!held && why.Left(9) == L"refused: ")
    {
        ReportProblem(why);
        return 1;
    }
    if (!held)
    {
        WriteTerminalLine(TerminalStream::Error, CTerminalLine("Could not create destination directory ")
                                                     << context.m_destination);
        ReportProblem(HoldProblem(why, notMade));
        return 1;
    }
    controller.SetHeldGallery(held);
    configuration->GalleryFolder = destination;
    if (!WriteCheck(controller.GetGalleryFolder(), false))
        return 1;
    const bool sourceIsUrl = IsUrl(context.m_source.GetString());
    if (!context.m_source.IsEmpty() && !sourceIsUrl)
    {
        WriteTerminalLine(some ? TerminalStream::Output : TerminalStream::Error, "-source is local path");
        return 1;
    }
    // A URL given with -source is the source, and is what gets checked.
    if (sourceIsUrl)
    {
        controller.SetSourceLocation(context.m_source);
        if (!CWorkFlow::CheckConnection(work, context.m_source, false))
            return 1;
    }
    else
    {
        controller.SelectSource(CAtlString());
        if (!CInstallationController::HasApplicationDataFiles() &&
            !CWorkFlow::CheckConnection(work, controller.GetDefaultSource(), false))
            return 1;
    }
    if (some && context.m_aliases.empty())
    {
        WriteTerminalLine(TerminalStream::Output, "nothing to download");
        return 1;
    }
    const std::vector<CAtlString> ids =
        some ? ResolveAliases(*configuration, context.m_aliases, TerminalStream::Output, "alias not found: ")
             : std::vector<CAtlString>();
    CLIProgress progress;
    progress.verbose = context.m_verbose;
    const bool succeeded = some ? controller.DownloadSome(ids, &progress) : controller.DownloadAll(&progress);

    // The kept description moves up beside the packages, in the folder as
    // held.
    const std::string name =
        CAtlStringToFileNameBytes(CGalleryInstallation::GalleryCategoriesXml).GetString();
    if (const std::shared_ptr<CHeldFolder> uninstall = held->HoldBelow("Uninstall"))
    {
        struct stat st;
        if (fstatat(uninstall->Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            renameat(uninstall->Fd(), name.c_str(), held->Fd(), name.c_str()) == 0)
            held->RemoveFolder("Uninstall");
    }
    if (!ReportJob(controller, succeeded))
        return 1;
    WriteTerminalLine(TerminalStream::Output, "Done.");
    return 0;
}

} // namespace

CWorkFlowContext CWorkFlow::CreateContext(const CCmdLineContext& context,
                                          std::shared_ptr<CConfiguration> configuration)
{
    auto proxyHandler = std::make_shared<ProxyHandler>();
    auto downloader = std::make_shared<GalleryDownloader>(static_cast<IProxyObserver*>(proxyHandler.get()));
    auto writer = std::make_shared<InstalledXmlWriter>();
    auto controller = std::make_shared<CInstallationController>();
    if (context.m_overrideProxy)
        proxyHandler->SetProxyFromCommandLine(context.m_proxy);
    else
        proxyHandler->LoadProxySettings();
    proxyHandler->m_strUser = context.m_username;
    proxyHandler->m_strPassword = context.m_password;
    configuration->ApplicationPath = CAtlString(QCoreApplication::applicationFilePath());
    writer->SetConfiguration(configuration);
    controller->AddObserver(writer.get());
    controller->SetProxyObserver(proxyHandler.get());
    controller->SetConfiguration(configuration);
    configuration->GalleryFolder = CVeltraDirectoryPath(context.m_destination);
    return CWorkFlowContext{context, configuration, controller, writer, downloader, proxyHandler};
}

bool CWorkFlow::CheckConnection(CWorkFlowContext context, CAtlString location, bool showBox)
{
    WriteTerminalLine(TerminalStream::Output, CTerminalLine("Checking connection to: ") << location);
    if (context.m_controller->TestConnection(location))
    {
        context.m_proxyHandler->SaveProxySettings();
        WriteTerminalLine(TerminalStream::Output, "Check succeeded.");
        return true;
    }
    Output::ShowMessage(kMsgCouldNotDownload, Utf8A(location), showBox);
    // A proxy that refused the user name and password is named on a line of
    // its own, as the wizard's proxy dialog names it.
    ReportProblem(context.m_controller->ProxyRefusal());
    return false;
}

bool CWorkFlow::UninstallGallery(CWorkFlowContext context, IGalleryInstallationObserver* progress,
                                 bool showBoxes)
{
    CConfiguration& configuration = *context.m_configuration;
    CInstallationController& controller = *context.m_controller;
    if (!configuration.ReadRegistryEntry())
    {
        Output::ShowMessage(kMsgCouldNotLoadConfiguration, showBoxes);
        ReportProblem(L"the gallery is not registered on this computer");
        return false;
    }
    const CVeltraDirectoryPath folder = configuration.GalleryFolder;
    if (!WriteCheck(folder, showBoxes, true))
        return false;
    // Held for the whole removal, as the install holds it; what is there
    // is read and removed in the folder as held.
    CAtlString why;
    const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(folder, false, &why);
    if (!held && why.Left(9) == L"refused: ")
    {
        Output::Display(QStringLiteral("Quorvane: ") + QString(why), CTerminalLine("Quorvane: ") << why,
                        showBoxes);
        return false;
    }
    controller.SetHeldGallery(held);
    if (controller.HasInstalledCopy())
    {
        controller.UninstallAll(progress);
        if (controller.LastOpenFailed() || !controller.LastFailures().empty())
        {
            // The registration and the stored files stay with the content
            // that is still there, so a later run can finish the job.
            ReportJob(controller, false);
            const std::string kept = "the gallery in " + Utf8(folder.GetString()) +
                                     " was not removed completely; its registration is kept";
            Output::Display(QString::fromStdString(kept), CTerminalLine("Quorvane: ") << kept, showBoxes);
            return false;
        }
    }
    // The gallery's own files go while it is still registered, and the
    // stored configuration only after the registration: however the removal
    // is interrupted, a registration never outlives the configuration that
    // reopens it, and no gallery content is left without a registration.
    const std::string kept =
        "Uninstall/" +
        std::string(CAtlStringToFileNameBytes(CGalleryInstallation::GalleryCategoriesXml).GetString());
    if (held)
    {
        held->RemoveFile("imsmanifest.xml");
        held->RemoveFile(kept);
    }
    configuration.Unregister();
    configuration.DeleteStoredFiles();
    configuration.Reset();
    // The emptied folders go: "Uninstall" in the held folder, then the
    // gallery's folder by its name (rmdir never follows a link, and takes
    // only an empty folder).
    if (held && held->RemoveFolder("Uninstall"))
        CVeltraDirectoryPath(folder).Remove();
    WriteTerminalLine(TerminalStream::Output,
                      CTerminalLine().Own(Output::GetRawText(kMsgUninstallComplete).GetString()));
    return true;
}

int CWorkFlow::InstallAll(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
{
    return InstallAction(context, configuration, false);
}

int CWorkFlow::InstallSome(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
{
    return InstallAction(context, configuration, true);
}

int CWorkFlow::DownloadAll(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
{
    return DownloadAction(context, configuration, false);
}

int CWorkFlow::DownloadSome(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
{
    return DownloadAction(context, configuration, true);
}

int CWorkFlow::Register(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
{
    ReportParameterErrors(context.m_errors);
    // File associations: nothing to register on this platform.
    if (!configuration || !configuration->IsValid)
    {
        if (context.m_configurationPath.IsEmpty())
            return 0;
        ReportConfigurationProblem(context, configuration.get(), false);
        return 1;
    }
    CWorkFlow::CreateContext(context, configuration);
    if (context.m_remote)
        configuration->ApplicationPath = CAtlString();
    if (!configuration->StoreFiles())
    {
        Output::ShowMessage(kMsgCouldNotCopyConfiguration, false);
        ReportProblem(configuration->Problem);
        return 1;
    }
    if (context.m_destination.IsEmpty())
        configuration->ReadRegistryEntry();
    configuration->PrepareRegistryEntry();
    if (!configuration->Register())
    {
        Output::ShowMessage(kMsgCouldNotSavePreferences, false);
        return 1;
    }
    return 0;
}

int CWorkFlow::Uninstall(const CCmdLineContext& context, std::shared_ptr<CConfiguration> configuration)
{
    ReportParameterErrors(context.m_errors);
    if (!configuration || !configuration->IsValid)
    {
        ReportConfigurationProblem(context, configuration.get(), false);
        return 1;
    }
    CWorkFlowContext work = CreateContext(context, configuration);
    CLIProgress progress;
    progress.verbose = context.m_verbose;
    return UninstallGallery(work, &progress, false) ? 0 : 1;
}

} // namespace quorvane
