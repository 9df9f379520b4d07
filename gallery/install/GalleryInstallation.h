// One installation job: binds a gallery folder to a source of collection data
// (a URL or a local folder such as a CD), reads the source's collection
// description and, for every category given an action, installs, updates or
// removes its collection packages, applies translations and keeps the
// installed-collection records and the gallery's manifest in step. In
// download-only mode the packages are fetched into the download folder and
// nothing is installed.
//
// Every package and translation path of a description is checked before
// anything is fetched, written or deleted: an empty or absolute path, or one
// with an empty, "." or ".." part (backslashes read as "/"), fails that
// package with E_INVALIDARG.
#pragma once

#include "gallery/install/GalleryCategory.h"
#include "gallery/install/GalleryInstallationMetaObserver.h"
#include "gallery/install/HttpDownloader.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"
#include "platform/files/HeldFolder.h"

#include <atomic>
#include <memory>

struct CGalleryManifest;

// A package whose size the description does not give is fetched up to the
// largest size figure a description may state (kMaximumCatalogueBytes). Its
// deadline follows from that size.
constexpr long long kMaximumUnannouncedPackageBytes = kMaximumCatalogueBytes;

// How far a collection package (.zip, .gallery) may unpack: what its
// category announces (the larger of its "disksize" and "size" figures, the
// bytes of its unpacked files) times kAnnouncedUnpackFactor, or, when the
// category announces neither, the package's own bound (ZipUnpackBound: its
// bytes times kZipUnpackFactor); never below kZipUnpackFloorBytes either
// way. The factor leaves room for a figure one version behind; the floor,
// for a figure that gives the packed size instead (pictures on a plain
// ground pack a hundred to one and more). A package padded with zeros is
// stopped before it writes anything past the bound, and one whose entries
// write past what they declare is stopped there. Nothing of a stopped
// package is installed.
constexpr long long kAnnouncedUnpackFactor = 16;

class CGalleryInstallation
{
public:
    // "gallery_categories.xml": the description at the source and its copy in
    // the gallery's "Uninstall" folder.
    static const wchar_t* const GalleryCategoriesXml;

    // Category actions.
    enum
    {
        ActionNone = 0,
        ActionAdd = 1,
        ActionUpdate = 3,
        ActionRemove = 4
    };

    // E_INVALIDARG for a null or filled out-pointer; E_OUTOFMEMORY.
    static long Create(CGalleryInstallation** out);
    // Closes and frees the job; the pointer becomes null.
    static void Release(CGalleryInstallation** job);

    void SetProxyObserver(IProxyObserver* observer) { m_fanOut.SetProxyObserver(observer); }
    void SetProgressObserver(IGalleryInstallationObserver* observer) { m_fanOut.SetTarget(observer); }
    // Download-only mode: packages are fetched into the folder, which also
    // becomes the working folder.
    void SetDownloadFolder(const CVeltraDirectoryPath& folder);
    void SetRunMode(int mode) { m_runMode = mode; }
    // The most bytes a package may have whose size the description does not
    // give (the default: kMaximumUnannouncedPackageBytes).
    void SetUnannouncedPackageMaximum(long long bytes) { m_unannouncedPackageMaximum = bytes; }
    // How long Open's fetch of the description may take (negative, the
    // default: kFetchedXmlDeadlineMs); 0: no time is left for it, and Open
    // takes the kept copy without fetching.
    void SetDescriptionDeadline(long long milliseconds) { m_descriptionDeadlineMs = milliseconds; }
    int GetRunMode() const { return m_runMode; }
    // Makes the text the source and leaves download-only mode.
    void SetSource(const CAtlString& source);
    const CAtlString& GetSource() const { return m_source; }
    const CVeltraDirectoryPath& GetWorkingFolder() const { return m_workingFolder; }
    bool IsDownloadOnly() const { return m_downloadOnly.load(); }

    // Opens the gallery's manifest in the folder, fetches the description
    // (with refresh false a cached copy is used as it is) into the gallery's
    // "Uninstall" folder and reads it. A failed fetch falls back on the
    // cached copy. E_FAIL when already open.
    // held: the gallery's folder as the action holds it (without one, Open
    // holds it for the job); everything the job reads or writes below the
    // gallery goes through it.
    long Open(const CVeltraDirectoryPath& galleryFolder, const CAtlString& source, bool refresh,
              std::shared_ptr<CHeldFolder> held = nullptr);
    // The gallery's folder as held since Open (null before).
    const std::shared_ptr<CHeldFolder>& HeldFolder() const { return m_held; }
    // Reads the description file into the categories and mandatory removals
    // (both start afresh; categories of an earlier read stay valid until
    // Release). Clears the cancel flag.
    long ReadCategoriesXml();
    // Carries out the categories' actions: S_OK when everything handled
    // succeeded, S_FALSE when nothing was done or part failed, E_FAIL when
    // only failures happened or the gallery manifest could not be saved,
    // E_ABORT when cancelled.
    long Run();
    // From any thread: the run stops between steps.
    void Cancel() { m_cancel.store(true); }

    unsigned GetCategoryCount() const { return static_cast<unsigned>(m_categories.GetCount()); }
    CGalleryCategory* GetCategory(unsigned index) const
    {
        return index < m_categories.GetCount() ? m_categories[index] : nullptr;
    }
    CGalleryCategory* FindCategory(const wchar_t* id) const;
    CGalleryManifest* GetManifest() const { return m_manifest; }
    const CAtlArray<CAtlString>& GetMandatoryRemovals() const { return m_removals; }
    const CVeltraFilePath& GetDescriptionFile() const { return m_descriptionFile; }

private:
    CGalleryInstallation() = default;
    ~CGalleryInstallation() = default;
    CGalleryInstallation(const CGalleryInstallation&) = delete;
    CGalleryInstallation& operator=(const CGalleryInstallation&) = delete;

    long Initialize();
    void Close();
    void NotifyProgress(eGalleryInstallationProgress kind, CGalleryCategory* category, const wchar_t* text,
                        int percent, int overall);
    long FetchFile(const wchar_t* relativePath, CAtlString& localPath, bool& downloaded,
                   CGalleryCategory* category, int overall, long long maximumBytes = -1,
                   CAtlString* reason = nullptr,
                   const gallery::DownloadLimits& limits = gallery::DownloadLimits());
    long InstallPackage(CGalleryCategory* category, const wchar_t* package, bool remote, int& done,
                        int total);
    long RemoveRecord(CGalleryCategory* category, const CVeltraFilePath& record);
    // Fetches the translation files of the categories being added or updated
    // and applies them to every installed-collection record; true when a
    // record was rewritten.
    bool ApplyTranslations();

    CAtlString m_source;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_downloadOnly{false};
    CGalleryManifest* m_manifest = nullptr;
    // The gallery's folder, held from Open to Close.
    std::shared_ptr<CHeldFolder> m_held;
    CAtlArray<CGalleryCategory*> m_categories;
    // Categories of earlier reads: callers may still hold them.
    CAtlArray<CGalleryCategory*> m_earlierCategories;
    CAtlArray<CAtlString> m_removals;
    CVeltraDirectoryPath m_workingFolder;
    // The private folder made at construction (removed at tear-down when empty).
    CVeltraDirectoryPath m_tempFolder;
    CVeltraFilePath m_descriptionFile;
    CGalleryInstallationMetaObserver m_fanOut;
    int m_runMode = 0;
    long long m_unannouncedPackageMaximum = kMaximumUnannouncedPackageBytes;
    long long m_descriptionDeadlineMs = -1;
    bool m_changed = false;
    // An earlier run stopped after packages went in and before the gallery
    // manifest named them: this run rebuilds the manifest from the records.
    bool m_repair = false;
};

// The most bytes the package of the category may unpack to (see
// kAnnouncedUnpackFactor).
long long PackageUnpackBound(const CGalleryCategory& category, const CVeltraFilePath& package);
// The most bytes the package of the category may have when it is fetched
// (its deadline follows from them): the size the description gives, else
// unannouncedMaximum.
long long PackageDownloadBytes(const CGalleryCategory& category, const wchar_t* package,
                               long long unannouncedMaximum = kMaximumUnannouncedPackageBytes);

// Whether the text starts with a scheme ("0-9a-zA-Z+-." run) and "://".
bool IsUrl(const wchar_t* text);

// One download with its two notifications (kind 1, percent 0 and 100, also
// after a failure) through the fan-out (may be null).
// maximumBytes, when not negative, bounds the body; rootFolder, when not
// empty, is a folder the file lies below: the folders between are made and
// walked without following a link, and a link among them is refused.
// reason, when given, receives why the download failed (its address and
// what went wrong). limits: the transfer's (gallery::DownloadLimits).
long DownloadFile(const CAtlString& url, const CVeltraFilePath& file, const wchar_t* text,
                  CGalleryInstallationMetaObserver* fanOut, CGalleryCategory* category, int overall,
                  long long maximumBytes = -1, const std::shared_ptr<CHeldFolder>& rootFolder = nullptr,
                  CAtlString* reason = nullptr,
                  const gallery::DownloadLimits& limits = gallery::DownloadLimits());

// Where a source's file is on this machine: a URL source's file is
// downloaded to workingFolder/relativePath (parent folders created inside
// the working folder; downloaded true on success), a local source's file is
// sourceFolder/relativePath as it stands. E_INVALIDARG for a missing text or
// an unsafe relative path (nothing fetched). workingHeld: the working
// folder as the action holds it (a download folder); without it the
// working folder is held for the one fetch. reason, when given, receives
// why a download failed (DownloadFile).
long FetchSourceFile(const wchar_t* source, const wchar_t* relativePath, const wchar_t* workingFolder,
                     CAtlString& localPath, bool& downloaded, CGalleryInstallationMetaObserver* fanOut,
                     CGalleryCategory* category, int overall, long long maximumBytes = -1,
                     const std::shared_ptr<CHeldFolder>& workingHeld = nullptr, CAtlString* reason = nullptr,
                     const gallery::DownloadLimits& limits = gallery::DownloadLimits());
// The same with a temporary fan-out to the observer, without a proxy.
long FetchSourceFile(const wchar_t* source, const wchar_t* relativePath, const wchar_t* workingFolder,
                     CAtlString& localPath, bool& downloaded, IGalleryInstallationObserver* observer,
                     CGalleryCategory* category, int overall);

// The installer's connection check result (true at start); nothing reads it.
void SetConnectionAvailable(bool available);
bool IsConnectionAvailable();

// Two process-wide texts (nil at start).
long SetGlobalTextPair(const wchar_t* first, const wchar_t* second);
void FreeGlobalTextPair();
void GetGlobalTextPair(CAtlString& first, CAtlString& second);

// Path operations this platform does not offer: E_NOTIMPL, nothing touched.
long UnsupportedPathOperationA(const CAtlString& path);
long UnsupportedPathOperationA(const CVeltraFilePath& path);
long UnsupportedPathOperationA(const CVeltraDirectoryPath& path);
long UnsupportedPathOperationB(const CAtlString& path);
long UnsupportedPathOperationB(const CVeltraFilePath& path);
long UnsupportedPathOperationB(const CVeltraDirectoryPath& path);
