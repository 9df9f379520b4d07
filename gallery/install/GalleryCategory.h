// The collection description of a source ("gallery_categories.xml"): its
// categories with versions, size figures, titles, collection packages and
// translation files, compared with the gallery's installed-collection
// records, and the collections every run removes.
#pragma once

#include <vector>

#include "platform/core/AtlArray.h"
#include "platform/core/AtlColl.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <atomic>

class TiXmlDocument;
class TiXmlElement;
struct GalleryLanguageStrings;

// The largest size a description may state, in bytes: a category's "size"
// and "disksize" and a package's "size" past it are read as it. A gallery's
// packages came on a CD (700 MB for all of them together) and are fetched
// over school lines; a GiB holds any of them whole, and is already 12 days
// at the transfer's rate floor and 16 GiB of unpacking (16 times the
// announcement): a figure past it is a mistake or a trap, not a promise.
// Negative figures and text that is no number are no figure (0, or -1 for
// a package).
constexpr long long kMaximumCatalogueBytes = 1LL << 30;

// What the description reader needs of one installed-collection record.
struct CGalleryInstalledRecordInfo
{
    CVeltraFilePath recordPath;
    CAtlString version;
    CAtlMap<CAtlString, CAtlString> stringVersions;
};
// The installed collections of a gallery, keyed by identifier (exact).
using CGalleryInstalledRecords = CAtlMap<CAtlString, CGalleryInstalledRecordInfo>;

// One collection package of a category.
class CGalleryCategoryFile
{
public:
    // Replaces the installed translation versions by a copy.
    void SetInstalledTranslationVersions(const CAtlMap<CAtlString, CAtlString>& versions)
    {
        installedTranslationVersions = versions;
    }

    CAtlString path;
    CAtlString identifier;
    CVeltraFilePath recordPath;
    bool installed = false;
    bool needsUpdate = false;
    CAtlString installedVersion;
    CAtlString offeredVersion;
    // "size": the package's size in bytes, when the description gives it;
    // -1 otherwise.
    long long size = -1;
    CAtlMap<CAtlString, CAtlString> installedTranslationVersions;
    CAtlMap<CAtlString, CAtlString> offeredTranslationVersions;
};

class CGalleryCategory
{
public:
    // E_INVALIDARG for a null or filled out-pointer; E_OUTOFMEMORY.
    static HRESULT Create(CGalleryCategory** out);
    static void Release(CGalleryCategory** category);

    // Fills the category from its element of "categories". E_INVALIDARG for
    // a null element or a missing required attribute, E_FAIL for an empty
    // one or a missing "title" or "files".
    HRESULT ReadXml(const TiXmlElement* element, const CGalleryInstalledRecords& installed);

    const wchar_t* GetId() const { return m_id.GetString(); }
    // The title for the language (null or empty: the gallery's), with the
    // language-keyed texts' fallbacks.
    const wchar_t* GetTitle(const wchar_t* language) const;
    const wchar_t* GetVersion() const { return m_version.GetString(); }
    const wchar_t* GetInstalledVersion() const { return m_installedVersion.GetString(); }
    unsigned GetFileCount() const { return static_cast<unsigned>(m_packages.GetCount()); }
    CGalleryCategoryFile* GetFile(unsigned index);
    int GetDiskSize() const { return m_diskSize; }
    // The size in bytes the description gives for the package at path; -1
    // when it gives none.
    long long GetPackageSize(const wchar_t* path) const;
    int GetSize() const { return m_size; }
    int GetCount() const { return m_count; }
    bool IsInstalled() const { return m_installed; }
    // Some package is not installed, older than offered, or has translations
    // to refresh.
    bool IsUpdateAvailable() const { return m_updateAvailable; }
    void SetAction(int action) { m_action = action; }
    int GetAction() const { return m_action; }
    long GetResult() const { return m_result; }
    void SetResult(long result) { m_result = result; }
    // Why steps of the last run failed, one text per failed package (set on
    // the job's thread; read after the run).
    void AddFailureText(const CAtlString& text) { m_failureTexts.push_back(text); }
    const std::vector<CAtlString>& GetFailureTexts() const { return m_failureTexts; }
    bool IsDone() const { return m_done; }
    void SetDone(bool done) { m_done = done; }

    // Appends the package paths in order (with updatesOnly: those not
    // installed or needing an update). The texts live as long as the category.
    void GetFilesToInstall(CAtlArray<const wchar_t*>& out, bool updatesOnly) const;
    // Appends the record path of every installed package, in order.
    void GetInstalledRecordPaths(CAtlArray<CVeltraFilePath>& out) const;
    // Appends the translation files to fetch (see the .cpp for the choice of
    // languages). The texts live as long as the category.
    void GetTranslationFiles(CAtlArray<const wchar_t*>& out, bool updatesOnly) const;

    const CAtlMap<CAtlString, CAtlString>& GetTranslationFileMap() const { return m_translationFiles; }

private:
    CGalleryCategory();
    ~CGalleryCategory();
    CGalleryCategory(const CGalleryCategory&) = delete;
    CGalleryCategory& operator=(const CGalleryCategory&) = delete;

    CAtlArray<CGalleryCategoryFile> m_packages;
    CAtlMap<CAtlString, CAtlString> m_translationFiles;
    CAtlString m_id;
    GalleryLanguageStrings* m_titles = nullptr;
    CAtlString m_version;
    CAtlString m_installedVersion;
    bool m_installed = false;
    bool m_updateAvailable = false;
    // Written by the run's thread, read by the installer's.
    std::atomic<long> m_result{1};
    std::vector<CAtlString> m_failureTexts;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_action{0};
    int m_count = 0;
    int m_size = 0;
    int m_diskSize = 0;
};

// Updatable categories (installed with an update available) first, then by
// title in the gallery's language (wcscoll).
int CompareCategories(const CGalleryCategory* a, const CGalleryCategory* b);
void SortCategories(CAtlArray<CGalleryCategory*>& categories);
// Language tags GetTranslationFiles keeps (empty: every language).
CAtlArray<CAtlString>* GetTranslationLanguageFilter();

// Reads a parsed description: appends its categories (each created, appended,
// then filled; a failure returns at once, keeping what was read) and its
// mandatory removals. E_FAIL without "categories".
HRESULT ReadCollectionDescription(TiXmlDocument& document, const CGalleryInstalledRecords& installed,
                                  CAtlArray<CGalleryCategory*>& categories, CAtlArray<CAtlString>& removals);

// A relative path of a description (package or translation file) that may
// be joined to a folder: not empty, not absolute, and with "\" read as "/",
// no empty, "." or ".." part.
bool GalleryIsSafeRelativePath(const wchar_t* path);
