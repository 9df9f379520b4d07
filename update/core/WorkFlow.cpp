/*
 * Builds the four objects that the tool's actions share and drives the two runs. Prepare loads the
 * proxy settings, the catalogue and the check record. SelfUpdate may end the run at once.
 * CheckProducts refreshes the catalogue and versions and stamps the record. The UI callbacks in
 * m_ui show the main window, and Save stores the record at the end. Copies of a CWorkFlow share
 * the same objects.
 */
#include "update/core/WorkFlow.h"

#include "platform/core/ErrorText.h"
#include "platform/core/TerminalText.h"
#include "platform/services/Proxy.h"
#include "update/core/Downloader.h"
#include "update/core/ProductListController.h"
#include "update/core/ProductVersions.h"
#include "update/core/RecordKeeper.h"

#include <QCoreApplication>
#include <QDate>
#include <QProcess>

#include <cstdio>

namespace update
{

namespace
{
CAtlString Caption()
{
    return CAtlString(QCoreApplication::translate("QObject", "Veltra Product Update"));
}
} // namespace

SelfUpdateUi DefaultSelfUpdateUi()
{
    SelfUpdateUi ui;
    ui.askToUpdate = []()
    {
        const CAtlString text(QCoreApplication::translate(
            "QObject",
            "A new version of Veltra Product Update must be downloaded and installed before you proceed."));
        // True only when the box is confirmed with OK.
        return MessageBoxWithCaption(text, Caption(), MB_OK | MB_ICONQUESTION) == IDOK;
    };
    ui.warnDownloadFailed = []()
    {
        const CAtlString text(QCoreApplication::translate(
            "QObject", "Could not download the new version of Veltra Product Update."));
        MessageBoxWithCaption(text, Caption(), MB_OK | MB_ICONWARNING);
    };
    ui.offerWebPage = [](const CAtlString& page) { OpenUpdateWebPage(page); };
    ui.startDetached = [](const QString& program, const QStringList& arguments)
    { return QProcess::startDetached(program, arguments); };
    return ui;
}

CWorkFlow::CWorkFlow(const CVeltraDirectoryPath& shareFolder) : m_shareFolder(shareFolder)
{
    m_productListController = std::make_shared<CProductListController>(m_shareFolder);
    m_proxyHandler = std::make_shared<ProxyHandlerBase>();
    auto downloader = std::make_shared<Downloader>();
    // The check names the transfer's own reason when one fails.
    std::weak_ptr<CProductListController> controller = m_productListController;
    downloader->m_connectionFailedHook = [controller](const CAtlString& why)
    {
        if (auto shared = controller.lock())
            shared->NoteTransferFailure(why);
    };
    m_downloader = downloader;
    m_recordKeeper = std::make_shared<CRecordKeeper>();
    m_downloader->SetProxyHandler(m_proxyHandler);
    // Julian day numbers make the difference between two dates a plain count of days.
    m_today = []() { return static_cast<int>(QDate::currentDate().toJulianDay()); };
}

CWorkFlow::~CWorkFlow()
{
    // Releases this copy's references in a fixed order; another copy still holding an object keeps
    // it alive.
    m_recordKeeper.reset();
    m_proxyHandler.reset();
    m_productListController.reset();
    m_downloader.reset();
}

void CWorkFlow::SetUi(UpdateUi ui)
{
    const SelfUpdateUi defaults = DefaultSelfUpdateUi();
    // Each callback left empty is filled from the defaults.
    if (!ui.selfUpdate.askToUpdate)
        ui.selfUpdate.askToUpdate = defaults.askToUpdate;
    if (!ui.selfUpdate.warnDownloadFailed)
        ui.selfUpdate.warnDownloadFailed = defaults.warnDownloadFailed;
    if (!ui.selfUpdate.offerWebPage)
        ui.selfUpdate.offerWebPage = defaults.offerWebPage;
    if (!ui.selfUpdate.startDetached)
        ui.selfUpdate.startDetached = defaults.startDetached;
    m_ui = std::move(ui);
}

void CWorkFlow::Prepare(const CCmdLineContext& context)
{
    // A proxy from the command line replaces the stored settings for this run.
    if (context.m_overrideProxy)
        m_proxyHandler->SetProxyFromCommandLine(context.m_proxy);
    else
        m_proxyHandler->LoadProxySettings();
    m_productListController->LoadProducts();
    // The command-line user name and password are set after loading, so they replace any loaded
    // values, even when they are empty.
    m_proxyHandler->m_strUser = context.m_userName;
    m_proxyHandler->m_strPassword = context.m_password;
    m_recordKeeper->Load();
}

bool CWorkFlow::IsCheckDue() const
{
    return m_recordKeeper->IsCheckDue(m_today());
}

int CWorkFlow::ParameterError(const CCmdLineContext&)
{
    WriteTerminalLine(TerminalStream::Output, "error in parameters");
    return 1;
}

bool CWorkFlow::SelfUpdate()
{
    CSelfUpdate update(L"VeltraProductUpdate.xml");
    // An empty share folder falls back to <program folder>/../share.
    const CVeltraDirectoryPath share = m_shareFolder.IsEmpty() ? UpdateShareFolder() : m_shareFolder;
    update.m_strLocalPath = CVeltraFilePath(share, L"VeltraProductUpdate.xml").GetString();
    update.m_pDownloader = m_downloader;
    SelfUpdateUi ui = m_ui.selfUpdate;
    // Without SetUi, askToUpdate is empty and the whole default set is used.
    if (!ui.askToUpdate)
        ui = DefaultSelfUpdateUi();
    // Only an https installer matching the description's digest is started;
    // the tool has no event loop to leave, so Started ends the action.
    return RunSelfUpdate(update, ui) == SelfUpdateResult::Started;
}

void CWorkFlow::CheckProducts()
{
    // The downloader must be set before the catalogue refresh, which fetches through it.
    m_productListController->SetDownloader(m_downloader);
    m_productListController->UpdateCatalogue();
    m_productListController->ReadInstalledVersions();
    m_productListController->FetchLatestVersions();
    // The record is stamped only when the check succeeded. Otherwise Save writes the loaded day
    // back unchanged.
    if (m_productListController->IsChecked())
        m_recordKeeper->m_newLastChecked = m_today();
}

void CWorkFlow::ShowMainWindow()
{
    if (m_ui.showMainWindow)
        m_ui.showMainWindow(m_productListController, m_proxyHandler, m_recordKeeper);
}

int CWorkFlow::Silent(const CCmdLineContext& context)
{
    Prepare(context);
    // The login check must not stop to ask for proxy credentials.
    m_proxyHandler->m_bPromptAllowed = false;
    if (!IsCheckDue())
        return 0;
    if (SelfUpdate())
        return 0;
    CheckProducts();
    // No window shows why a check at login fell short: it is said on
    // standard error, in the window's words.
    const CAtlString& failure = m_productListController->GetCheckFailure();
    if (!failure.IsEmpty())
    {
        const QString line =
            QCoreApplication::translate("update::MainWindow", "The check failed: %1").arg(QString(failure));
        WriteTerminalLine(TerminalStream::Error, CTerminalLine() << line);
    }
    if (m_productListController->IsUpdateAvailable())
    {
        // Prompts are allowed again once the window can show them.
        m_proxyHandler->m_bPromptAllowed = true;
        ShowMainWindow();
    }
    // Saved even when the check failed. In that case the old day is written back.
    m_recordKeeper->Save();
    return 0;
}

int CWorkFlow::Normal(const CCmdLineContext& context)
{
    Prepare(context);
    m_proxyHandler->m_bPromptAllowed = true;
    if (SelfUpdate())
        return 0;
    CheckProducts();
    ShowMainWindow();
    // Only the interactive run stores the proxy settings it may have changed.
    m_proxyHandler->SaveProxySettings();
    m_recordKeeper->Save();
    return 0;
}

} // namespace update
