// The installation controller: owns the open installation job of one
// gallery and runs its two long steps, reading the collection (Open) and
// carrying out the categories' actions (Run), each on a worker thread while
// the calling thread waits and keeps processing its Qt events. Observers
// hear of every open and run on the calling thread; the record writer is
// always the first of them. Besides the jobs it finds a collection's data
// files (a folder on a medium or a URL) and tests a connection.
//
// A failed Create counts as a failed open. A run in which any category's
// step failed is a failed run (OnRunFailed), also when the other categories
// went through: what succeeded stays installed and recorded, and the
// categories that failed, with their reasons, are kept (LastFailures,
// LastCategoryFailures) so that the console and the wizard can name them.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"
#include "platform/files/HeldFolder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CGalleryInstallation;
class IGalleryInstallationObserver;
class IProxyObserver;

namespace quorvane
{

class CConfiguration;

class IInstallationObserver
{
public:
    virtual ~IInstallationObserver() = default;
    virtual void OnOpening(CGalleryInstallation* installation) = 0;
    virtual void OnOpened(CGalleryInstallation* installation) = 0;
    virtual void OnOpenFailed(CGalleryInstallation* installation) = 0;
    virtual void OnRunStarting(CGalleryInstallation* installation) = 0;
    virtual void OnRunCompleted(CGalleryInstallation* installation) = 0;
    virtual void OnRunCanceled(CGalleryInstallation* installation) = 0;
    virtual void OnRunFailed(CGalleryInstallation* installation) = 0;
};

// One category whose step failed in the last run: its title (its id when
// untitled) and the packages' failure texts.
struct CategoryFailure
{
    CAtlString title;
    std::vector<CAtlString> reasons;
};

class CInstallationController
{
public:
    CInstallationController();
    virtual ~CInstallationController();
    CInstallationController(const CInstallationController&) = delete;
    CInstallationController& operator=(const CInstallationController&) = delete;

    void SetConfiguration(std::shared_ptr<CConfiguration> configuration) { m_configuration = configuration; }
    void SetProxyObserver(IProxyObserver* observer) { m_proxyObserver = observer; }
    void AddObserver(IInstallationObserver* observer) { m_observers.push_back(observer); }
    // An observer that goes before the controller (a window) leaves with this.
    void RemoveObserver(IInstallationObserver* observer)
    {
        m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
    }

    CGalleryInstallation* GetInstallation() const { return m_installation; }
    // The gallery's folder as the action holds it: handed to every job the
    // controller opens (without one, the job holds the folder itself).
    void SetHeldGallery(std::shared_ptr<CHeldFolder> held) { m_heldGallery = std::move(held); }
    void Cancel();
    bool HasUpdates() const;
    bool IsNothingInstalled() const;
    bool HasChangesToApply() const;
    void ClearActions();
    void SelectAll();

    // The open manifest's content folder; without one, the configuration's
    // gallery folder.
    CVeltraDirectoryPath GetGalleryFolder() const;
    CAtlString GetGalleryGuid() const;
    CAtlString GetGalleryName() const;
    CAtlString GetDefaultSource() const;
    CAtlString GetSourceLocation() const { return m_sourceLocation; }
    bool IsSourceLocal() const;
    bool HasInstalledCopy() const;
    static bool HasApplicationDataFiles();

    // The folder below folder (itself, its "Gallery Data Files", or
    // "<name>/Gallery Data Files" one level down, name compared without case)
    // that holds "gallery_categories.xml"; empty when none.
    static CVeltraDirectoryPath LocateSource(const CVeltraDirectoryPath& folder,
                                             const CAtlString& galleryName);
    // Sets the source location: the found folder when it holds this
    // gallery's description, else the gallery's default source (false).
    bool SelectSource(const CAtlString& startFolder);
    // The source location becomes the text as given (a URL or a folder).
    void SetSourceLocation(const CAtlString& source) { m_sourceLocation = source; }
    static bool IsGalleryCollection(const CVeltraFilePath& description, const CAtlString& guid);
    // Downloads "<url>/gallery_categories.xml" into a private temp file,
    // deleted afterwards; true when that worked. False at once for a text
    // that is not a URL.
    // The check and the fetch of the description by the open that follows
    // it are one step with one deadline (kFetchedXmlDeadlineMs): a check
    // begins the step, the time a successful one took is taken from the
    // fetch's, and the open ends the step. An open without a check before
    // it has the whole deadline.
    bool TestConnection(CAtlString url);
    bool TestSourceConnection() { return TestConnection(m_sourceLocation); }
    // Why the proxy turned the last connection test away (the transfer's
    // reason: the address and that the proxy refused the user name and
    // password, or that nobody gave it any); empty when it did not.
    const CAtlString& ProxyRefusal() const { return m_proxyRefusal; }
    // The step's deadline and the steady clock it is measured with
    // (milliseconds; default: the process's monotonic clock).
    void SetCatalogueDeadline(int64_t milliseconds, std::function<int64_t()> clock = {});
    // What is left of the step's deadline for the fetch of the description.
    int64_t CatalogueTimeLeftMs() const;

    bool OpenInstallation(IGalleryInstallationObserver* progress);
    bool StartRun(IGalleryInstallationObserver* progress);
    void ApplyChanges(IGalleryInstallationObserver* progress);

    bool DownloadSome(const std::vector<CAtlString>& ids, IGalleryInstallationObserver* progress);
    bool DownloadAll(IGalleryInstallationObserver* progress);
    bool InstallSome(const std::vector<CAtlString>& ids, IGalleryInstallationObserver* progress);
    bool InstallAll(IGalleryInstallationObserver* progress);
    CVeltraDirectoryPath UninstallAll(IGalleryInstallationObserver* progress);

    // What the last one-shot operation left: whether its open failed. What
    // the last run left: the titles (ids when untitled) of the categories
    // whose step failed (none after a cancelled run).
    bool LastOpenFailed() const { return m_lastOpenFailed; }
    const std::vector<CAtlString>& LastFailures() const { return m_lastFailures; }
    // Why they failed: the packages' failure texts, in order.
    const std::vector<CAtlString>& LastFailureReasons() const { return m_lastFailureReasons; }
    // The same, category by category.
    const std::vector<CategoryFailure>& LastCategoryFailures() const { return m_lastCategoryFailures; }

private:
    enum Notification
    {
        kOpening,
        kOpened,
        kOpenFailed,
        kRunStarting,
        kRunCompleted,
        kRunCanceled,
        kRunFailed
    };
    enum class Marking
    {
        Ids,
        All,
        RemoveInstalled
    };

    bool CreateAndOpen(const CVeltraDirectoryPath& folder, const CAtlString& source,
                       IGalleryInstallationObserver* progress, bool downloadOnly);
    bool RunInstallation(IGalleryInstallationObserver* progress);
    void NotifyObservers(Notification notification);
    bool OneShot(const CAtlString& source, bool downloadOnly, Marking marking,
                 const std::vector<CAtlString>& ids, IGalleryInstallationObserver* progress);
    void ReleaseInstallation();
    // Gathers the categories whose step failed in the run that just ended.
    void CollectFailures();

    CGalleryInstallation* m_installation = nullptr;
    std::shared_ptr<CHeldFolder> m_heldGallery;
    IProxyObserver* m_proxyObserver = nullptr;
    std::vector<IInstallationObserver*> m_observers;
    CAtlString m_sourceLocation;
    CAtlString m_proxyRefusal;
    int64_t m_catalogueDeadlineMs = 0;
    std::function<int64_t()> m_clock;
    // What the check of the step took so far.
    int64_t m_catalogueSpentMs = 0;
    std::shared_ptr<CConfiguration> m_configuration;
    bool m_lastOpenFailed = false;
    bool m_lastRunCanceled = false;
    std::vector<CAtlString> m_lastFailures;
    std::vector<CAtlString> m_lastFailureReasons;
    std::vector<CategoryFailure> m_lastCategoryFailures;
};

// Runs the function on a worker thread with its own event loop while the
// calling thread processes its Qt events; the function's result.
int RunOnWorkerThread(const std::function<int()>& function);

} // namespace quorvane
