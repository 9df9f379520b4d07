/*
 * Owns at most one gallery installation at a time and drives it through open and run. Both steps
 * execute on a worker thread while Qt events keep being processed, and each step reports to the
 * registered observers. Before opening, the source is chosen from a folder search checked against
 * the gallery's GUID, or else the configured default source is used. A connection check and the
 * description fetch that follows it share one catalogue time budget. That budget is held in
 * m_catalogueSpentMs, set by TestConnection and consumed by CreateAndOpen. The one-shot operations
 * open, mark categories, run and release in a single call, and they record the failures of the
 * run.
 */
#include "installer/core/InstallationController.h"

#include "platform/files/HeldFolder.h"

#include "gallery/model/GalleryManifest.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "gallery/install/GalleryInstallation.h"
#include "installer/core/Configuration.h"
#include "installer/core/GalleryDownloader.h"
#include "platform/app/AppEnvironment.h"
#include "platform/services/HttpTransfer.h"
#include "platform/services/QtBridges.h"
#include "platform/xml/XmlHelpers.h"

#include <tinyxml.h>

#include <cassert>
#include <chrono>
#include <map>

namespace quorvane
{

namespace
{

const wchar_t kDataFilesFolder[] = L"Gallery Data Files";
const wchar_t kUninstallFolder[] = L"Uninstall";

// A folder counts as a gallery source when the categories description file is present directly in
// it.
bool HoldsDescription(const CVeltraDirectoryPath& folder)
{
    return CVeltraFilePath(folder, CGalleryInstallation::GalleryCategoriesXml).Exists();
}

// Takes the path by value, so the caller's path is left unchanged.
CVeltraDirectoryPath Child(CVeltraDirectoryPath folder, const wchar_t* name)
{
    folder.Append(name);
    return folder;
}

} // namespace

// The calling thread keeps processing Qt events while the worker runs. The final wait ensures the
// thread has finished before its result is read.
int RunOnWorkerThread(const std::function<int()>& function)
{
    QThreadWithLoop thread(function);
    thread.start(QThread::InheritPriority);
    WaitForThreadWithQtEvents(&thread);
    thread.wait();
    return thread.GetResult();
}

CInstallationController::~CInstallationController()
{
    // Exceptions from the release are swallowed so the destructor never throws. The configuration
    // is reset afterwards in every case.
    try
    {
        ReleaseInstallation();
    }
    catch (...)
    {
    }
    m_configuration.reset();
}

void CInstallationController::ReleaseInstallation()
{
    // The pointer is set to null here regardless of what Release does with it, so later checks see
    // no installation.
    if (m_installation)
        CGalleryInstallation::Release(&m_installation);
    m_installation = nullptr;
}

void CInstallationController::Cancel()
{
    if (m_installation)
        m_installation->Cancel();
}

bool CInstallationController::HasUpdates() const
{
    // Each loop here tests m_installation in its condition. With no installation, HasUpdates and
    // HasChangesToApply give false and IsNothingInstalled gives true.
    for (unsigned i = 0; m_installation && i < m_installation->GetCategoryCount(); ++i)
    {
        const CGalleryCategory* category = m_installation->GetCategory(i);
        if (category->IsInstalled() && category->IsUpdateAvailable())
            return true;
    }
    return false;
}

bool CInstallationController::IsNothingInstalled() const
{
    for (unsigned i = 0; m_installation && i < m_installation->GetCategoryCount(); ++i)
        if (m_installation->GetCategory(i)->IsInstalled())
            return false;
    return true;
}

bool CInstallationController::HasChangesToApply() const
{
    for (unsigned i = 0; m_installation && i < m_installation->GetCategoryCount(); ++i)
        if (m_installation->GetCategory(i)->GetAction() != CGalleryInstallation::ActionNone)
            return true;
    return false;
}

void CInstallationController::ClearActions()
{
    for (unsigned i = 0; m_installation && i < m_installation->GetCategoryCount(); ++i)
        m_installation->GetCategory(i)->SetAction(CGalleryInstallation::ActionNone);
}

void CInstallationController::SelectAll()
{
    for (unsigned i = 0; m_installation && i < m_installation->GetCategoryCount(); ++i)
    {
        CGalleryCategory* category = m_installation->GetCategory(i);
        // Missing categories and categories with an available update are marked add. Update
        // candidates are marked add rather than update, and installed up-to-date categories are
        // cleared.
        const bool wanted = !category->IsInstalled() || category->IsUpdateAvailable();
        category->SetAction(wanted ? CGalleryInstallation::ActionAdd : CGalleryInstallation::ActionNone);
    }
}

CVeltraDirectoryPath CInstallationController::GetGalleryFolder() const
{
    // The open manifest's content directory is preferred. The configured folder is used when there
    // is no installation, no manifest, or an empty directory.
    if (m_installation && m_installation->GetManifest())
    {
        CVeltraDirectoryPath folder;
        m_installation->GetManifest()->GetContentDirectory(folder);
        if (!folder.IsEmpty())
            return folder;
    }
    assert(m_configuration);
    return m_configuration->GalleryFolder;
}

CAtlString CInstallationController::GetGalleryGuid() const
{
    // These getters require a loaded configuration with a gallery; the assert checks this only in
    // debug builds.
    assert(m_configuration && m_configuration->Gallery);
    return m_configuration->Gallery->GUID;
}

CAtlString CInstallationController::GetGalleryName() const
{
    assert(m_configuration && m_configuration->Gallery);
    return m_configuration->Gallery->Name;
}

CAtlString CInstallationController::GetDefaultSource() const
{
    assert(m_configuration && m_configuration->Gallery);
    return m_configuration->Gallery->DefaultSource;
}

bool CInstallationController::IsSourceLocal() const
{
    // Anything that is not a URL, including an empty location, counts as local.
    return !IsUrl(m_sourceLocation.GetString());
}

bool CInstallationController::HasInstalledCopy() const
{
    // Read from the gallery's folder as the action holds it, when it does.
    const CVeltraDirectoryPath uninstall = Child(GetGalleryFolder(), kUninstallFolder);
    // The installation's held folder is used when it has one, otherwise m_heldGallery. If the
    // uninstall folder lies below the held folder, the check goes through the held folder's
    // relative path; otherwise the file system is checked directly.
    const CHeldFolder* held = m_installation && m_installation->HeldFolder()
                                  ? m_installation->HeldFolder().get()
                                  : m_heldGallery.get();
    std::string relative;
    if (held && held->Below(uninstall.GetString(), relative))
        return held->Exists(
            relative + "/" +
            CAtlStringToFileNameBytes(CGalleryInstallation::GalleryCategoriesXml).GetString());
    return HoldsDescription(uninstall);
}

bool CInstallationController::HasApplicationDataFiles()
{
    const CAtlString folder(CApplicationEnvironment::Instance()->GetApplicationFolder());
    return HoldsDescription(Child(CVeltraDirectoryPath(folder), kDataFilesFolder));
}

CVeltraDirectoryPath CInstallationController::LocateSource(const CVeltraDirectoryPath& folder,
                                                           const CAtlString& galleryName)
{
    // For a start folder D, the search checks D, then D\Gallery Data Files, then every subfolder
    // of D whose name equals the cleaned gallery name (case-insensitively) followed by \Gallery
    // Data Files. The first folder that holds a description wins.
    if (!folder.Exists())
        return CVeltraDirectoryPath();
    if (HoldsDescription(folder))
        return folder;
    const CVeltraDirectoryPath data = Child(folder, kDataFilesFolder);
    if (HoldsDescription(data))
        return data;
    // Without a gallery name, the subfolder search is skipped.
    if (galleryName.IsEmpty())
        return CVeltraDirectoryPath();
    const CAtlString wanted = CVeltraFilePath::RemoveIllegalCharacters(galleryName);
    CAtlArray<CVeltraDirectoryPath> folders;
    folder.FindDirectories(L"*", folders, false);
    for (size_t i = 0; i < folders.GetCount(); ++i)
    {
        if (folders[i].GetName().CompareNoCase(wanted) != 0)
            continue;
        const CVeltraDirectoryPath candidate = Child(folders[i], kDataFilesFolder);
        if (HoldsDescription(candidate))
            return candidate;
    }
    return CVeltraDirectoryPath();
}

bool CInstallationController::SelectSource(const CAtlString& startFolder)
{
    const CVeltraDirectoryPath found = LocateSource(CVeltraDirectoryPath(startFolder), GetGalleryName());
    // A found folder is accepted only if its description belongs to this gallery's GUID. Otherwise
    // the default source is stored and false is returned, so m_sourceLocation is set in both
    // cases.
    if (!found.IsEmpty() &&
        IsGalleryCollection(CVeltraFilePath(found, CGalleryInstallation::GalleryCategoriesXml),
                            GetGalleryGuid()))
    {
        m_sourceLocation = found.GetString();
        return true;
    }
    m_sourceLocation = GetDefaultSource();
    return false;
}

bool CInstallationController::IsGalleryCollection(const CVeltraFilePath& description, const CAtlString& guid)
{
    try
    {
        TiXmlDocument document;
        // Read through the guarded reader: the file comes from a medium or a
        // server, and TinyXML alone neither bounds nesting nor pads its buffer.
        if (!description.Exists() || FAILED(LoadXmlFile(document, description)))
            return false;
        const TiXmlElement* root = document.FirstChildElement();
        const TiXmlElement* categories = root ? root->FirstChildElement("categories") : nullptr;
        if (!categories)
            return false;
        const char* id = categories->Attribute("id");
        // A non-empty id attribute on the categories element decides the match directly. Otherwise
        // the first category's id must have the GUID as its identifier host, and a missing id is
        // passed on as an empty string.
        if (id && *id)
            return UTF8ToCAtlString(id) == guid;
        const TiXmlElement* category = categories->FirstChildElement("category");
        if (!category)
            return false;
        const char* categoryId = category->Attribute("id");
        CAtlString host;
        if (FAILED(GetIdentifierHost(UTF8ToCAtlString(categoryId ? categoryId : "").GetString(), host)))
            return false;
        return host == guid;
    }
    catch (...)
    {
        // Any exception during parsing counts as no match.
        return false;
    }
}

CInstallationController::CInstallationController()
{
    // A new controller gives the check and fetch the default catalogue budget.
    SetCatalogueDeadline(kFetchedXmlDeadlineMs);
}

void CInstallationController::SetCatalogueDeadline(int64_t milliseconds, std::function<int64_t()> clock)
{
    // A negative budget is clamped to zero. Without a clock, milliseconds of the steady clock are
    // used, which are unaffected by changes to the wall clock.
    m_catalogueDeadlineMs = std::max<int64_t>(milliseconds, 0);
    m_clock = clock ? std::move(clock)
                    : []()
    {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    };
}

int64_t CInstallationController::CatalogueTimeLeftMs() const
{
    // Never negative, even if the check took longer than the whole budget.
    return std::max<int64_t>(m_catalogueDeadlineMs - m_catalogueSpentMs, 0);
}

bool CInstallationController::TestConnection(CAtlString url)
{
    m_proxyRefusal.Empty();
    // A check begins the step afresh.
    m_catalogueSpentMs = 0;
    if (!IsUrl(url.GetString()))
        return false;
    const CVeltraFilePath temp = CVeltraFilePath::MakeTempFilePath(L".xml", L"PGRTemp");
    if (temp.IsEmpty())
        return false;
    url.TrimRight(L"/");
    url += L"/";
    url += CGalleryInstallation::GalleryCategoriesXml;
    CGalleryInstallationMetaObserver fanOut;
    fanOut.SetProxyObserver(m_proxyObserver);
    CAtlString reason;
    gallery::DownloadLimits limits;
    limits.deadlineMs = m_catalogueDeadlineMs;
    const int64_t started = m_clock();
    const long hr =
        DownloadFile(url, temp, L"", &fanOut, nullptr, 0, kMaximumFetchedXmlBytes, nullptr, &reason, limits);
    // The downloaded copy only proves the source is reachable, so it is always deleted.
    CVeltraFilePath(temp).Delete();
    if (hr == E_ABORT)
        m_proxyRefusal = reason;
    // Only a check that succeeded is followed by its fetch.
    if (hr == 0)
        m_catalogueSpentMs = std::max<int64_t>(m_clock() - started, 0);
    return hr == 0;
}

void CInstallationController::NotifyObservers(Notification notification)
{
    // Each observer in m_observers receives the same notification along with the current
    // installation pointer, which can be null.
    for (IInstallationObserver* observer : m_observers)
    {
        switch (notification)
        {
        case kOpening:
            observer->OnOpening(m_installation);
            break;
        case kOpened:
            observer->OnOpened(m_installation);
            break;
        case kOpenFailed:
            observer->OnOpenFailed(m_installation);
            break;
        case kRunStarting:
            observer->OnRunStarting(m_installation);
            break;
        case kRunCompleted:
            observer->OnRunCompleted(m_installation);
            break;
        case kRunCanceled:
            observer->OnRunCanceled(m_installation);
            break;
        case kRunFailed:
            observer->OnRunFailed(m_installation);
            break;
        }
    }
}

bool CInstallationController::CreateAndOpen(const CVeltraDirectoryPath& folder, const CAtlString& source,
                                            IGalleryInstallationObserver* progress, bool downloadOnly)
{
    // A failed create leaves no installation and reports kOpenFailed.
    if (FAILED(CGalleryInstallation::Create(&m_installation)) || !m_installation)
    {
        m_installation = nullptr;
        NotifyObservers(kOpenFailed);
        return false;
    }
    m_installation->SetProxyObserver(m_proxyObserver);
    m_installation->SetProgressObserver(progress);
    // The fetch of the description ends the step the check began.
    m_installation->SetDescriptionDeadline(CatalogueTimeLeftMs());
    // Resetting the spent time means a later open without a fresh check gets the full budget.
    m_catalogueSpentMs = 0;
    if (downloadOnly)
        m_installation->SetDownloadFolder(folder);
    // The lambda captures copies, so the worker never reads the controller's members. The
    // shared_ptr copy keeps the held folder alive while the worker runs.
    CGalleryInstallation* installation = m_installation;
    std::shared_ptr<CHeldFolder> held = m_heldGallery;
    const int hr =
        RunOnWorkerThread([installation, folder, source, held]()
                          { return static_cast<int>(installation->Open(folder, source, true, held)); });
    // A negative result from Open counts as failure.
    if (hr < 0)
    {
        NotifyObservers(kOpenFailed);
        return false;
    }
    NotifyObservers(kOpened);
    return true;
}

bool CInstallationController::RunInstallation(IGalleryInstallationObserver* progress)
{
    if (!m_installation)
    {
        NotifyObservers(kRunFailed);
        return false;
    }
    // Results from an earlier run are cleared before this run starts.
    m_lastRunCanceled = false;
    m_lastFailures.clear();
    m_lastFailureReasons.clear();
    m_lastCategoryFailures.clear();
    m_installation->SetProgressObserver(progress);
    CGalleryInstallation* installation = m_installation;
    const int hr = RunOnWorkerThread([installation]() { return static_cast<int>(installation->Run()); });
    // A cancelled run returns true and skips failure collection, so the failure lists stay empty.
    if (static_cast<unsigned>(hr) == 0x80004004u)
    {
        // A cancelled run is no failure, also for the steps it cut short.
        m_lastRunCanceled = true;
        NotifyObservers(kRunCanceled);
        return true;
    }
    CollectFailures();
    // One failed category fails the run, whatever the others gave.
    if (hr >= 0 && m_lastCategoryFailures.empty())
    {
        NotifyObservers(kRunCompleted);
        return true;
    }
    NotifyObservers(kRunFailed);
    return false;
}

void CInstallationController::CollectFailures()
{
    for (unsigned i = 0; m_installation && i < m_installation->GetCategoryCount(); ++i)
    {
        const CGalleryCategory* category = m_installation->GetCategory(i);
        // Only categories that had an action and ended with a negative result are recorded. The
        // title falls back to the category's id when it is empty.
        if (category->GetAction() == CGalleryInstallation::ActionNone || category->GetResult() >= 0)
            continue;
        CategoryFailure failure;
        failure.title = category->GetTitle(nullptr);
        if (failure.title.IsEmpty())
            failure.title = CAtlString(category->GetId());
        failure.reasons = category->GetFailureTexts();
        m_lastFailures.push_back(failure.title);
        m_lastFailureReasons.insert(m_lastFailureReasons.end(), failure.reasons.begin(),
                                    failure.reasons.end());
        m_lastCategoryFailures.push_back(std::move(failure));
    }
}

bool CInstallationController::OpenInstallation(IGalleryInstallationObserver* progress)
{
    NotifyObservers(kOpening);
    // Any earlier installation is released before a new one is created.
    ReleaseInstallation();
    return CreateAndOpen(GetGalleryFolder(), m_sourceLocation, progress, false);
}

bool CInstallationController::StartRun(IGalleryInstallationObserver* progress)
{
    NotifyObservers(kRunStarting);
    return RunInstallation(progress);
}

void CInstallationController::ApplyChanges(IGalleryInstallationObserver* progress)
{
    // Nothing happens, not even a notification, unless an installed category has an update. This
    // guard also ensures m_installation is non-null below.
    if (!HasUpdates())
        return;
    NotifyObservers(kRunStarting);
    m_installation->SetProgressObserver(progress);
    // The user's actions are saved by category id and restored after the update run. Categories
    // that FindCategory cannot find afterwards keep the action the run left them with.
    std::map<CAtlString, int> recorded;
    for (unsigned i = 0; i < m_installation->GetCategoryCount(); ++i)
    {
        CGalleryCategory* category = m_installation->GetCategory(i);
        recorded[category->GetId()] = category->GetAction();
        const bool update = category->IsInstalled() && category->IsUpdateAvailable();
        category->SetAction(update ? CGalleryInstallation::ActionUpdate : CGalleryInstallation::ActionNone);
    }
    RunInstallation(progress);
    for (const auto& entry : recorded)
        if (CGalleryCategory* category = m_installation->FindCategory(entry.first.GetString()))
            category->SetAction(entry.second);
}

bool CInstallationController::OneShot(const CAtlString& source, bool downloadOnly, Marking marking,
                                      const std::vector<CAtlString>& ids,
                                      IGalleryInstallationObserver* progress)
{
    // Failure lists are cleared here as well, so a failed open leaves them empty. In that case
    // m_lastOpenFailed records why nothing ran.
    m_lastFailures.clear();
    m_lastFailureReasons.clear();
    m_lastCategoryFailures.clear();
    ReleaseInstallation();
    const bool opened = CreateAndOpen(GetGalleryFolder(), source, progress, downloadOnly);
    m_lastOpenFailed = !opened;
    bool ran = false;
    if (opened)
    {
        switch (marking)
        {
        case Marking::Ids:
            // Ids that match no category are skipped.
            for (const CAtlString& id : ids)
                if (CGalleryCategory* category = m_installation->FindCategory(id.GetString()))
                    category->SetAction(CGalleryInstallation::ActionAdd);
            break;
        case Marking::All:
            SelectAll();
            break;
        case Marking::RemoveInstalled:
            // Every installed category is marked for removal and all the others are cleared.
            for (unsigned i = 0; i < m_installation->GetCategoryCount(); ++i)
            {
                CGalleryCategory* category = m_installation->GetCategory(i);
                category->SetAction(category->IsInstalled() ? CGalleryInstallation::ActionRemove
                                                            : CGalleryInstallation::ActionNone);
            }
            break;
        }
        // A failed open runs nothing: there is no description to act on.
        ran = RunInstallation(progress);
    }
    ReleaseInstallation();
    // A cancelled run also returns true here, because RunInstallation reports success and no
    // failures are collected.
    return opened && ran && m_lastFailures.empty();
}

bool CInstallationController::DownloadSome(const std::vector<CAtlString>& ids,
                                           IGalleryInstallationObserver* progress)
{
    return OneShot(m_sourceLocation, true, Marking::Ids, ids, progress);
}

bool CInstallationController::DownloadAll(IGalleryInstallationObserver* progress)
{
    return OneShot(m_sourceLocation, true, Marking::All, {}, progress);
}

bool CInstallationController::InstallSome(const std::vector<CAtlString>& ids,
                                          IGalleryInstallationObserver* progress)
{
    return OneShot(m_sourceLocation, false, Marking::Ids, ids, progress);
}

bool CInstallationController::InstallAll(IGalleryInstallationObserver* progress)
{
    return OneShot(m_sourceLocation, false, Marking::All, {}, progress);
}

CVeltraDirectoryPath CInstallationController::UninstallAll(IGalleryInstallationObserver* progress)
{
    // The result is not used. Because the installation has been released, GetGalleryFolder returns
    // the configured folder.
    OneShot(CAtlString(), false, Marking::RemoveInstalled, {}, progress);
    return GetGalleryFolder();
}

} // namespace quorvane
