#include "gallery/install/GalleryInstallation.h"

#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/GalleryTranslations.h"
#include "gallery/model/InstalledCollections.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/install/HttpDownloader.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/core/TerminalText.h"
#include "platform/files/FileApi.h"
#include "platform/files/HeldFolder.h"
#include "platform/files/OutsideFile.h"
#include "platform/services/HttpTransfer.h"
#include "platform/xml/FileOutput.h"
#include "platform/xml/XmlHelpers.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

const wchar_t* const CGalleryInstallation::GalleryCategoriesXml = L"gallery_categories.xml";

namespace
{

const wchar_t kGalleryManifestName[] = L"imsmanifest.xml";

// Frees a manifest node with its tree and deletes what it unpacked.
void DestroyNode(CGalleryManifest*& node)
{
    if (!node)
        return;
    node->Cleanup();
    CGalleryManifest::Destroy(&node);
}

// Destroys a manifest node at the end of a scope.
struct ManifestHolder
{
    ~ManifestHolder() { DestroyNode(node); }
    CGalleryManifest* node = nullptr;
};

void ToInstalledRecords(const CGalleryInstalledManifestMap& map, CGalleryInstalledRecords& out)
{
    for (POSITION pos = map.GetStartPosition(); pos;)
    {
        const auto* pair = map.GetNext(pos);
        CGalleryInstalledRecordInfo& info = out[pair->m_key];
        info.recordPath = pair->m_value.GetRecordFilePath();
        info.version = pair->m_value.GetVersion();
        info.stringVersions = *pair->m_value.GetStringVersions();
    }
}

// What a copy of a local package says of a file the read rule refused.
CAtlString RefusedRead(const CVeltraFilePath& file)
{
    return L"cannot read " + file.GetString() + L": " +
           CAtlString(OutsideFileErrorText(OutsideFileError::NotReadableByUser));
}

// What an install or a copy says of a file that was not, when it was
// copied, the file checked as it was checked (in the user's language).
QString ChangedText(const CAtlString& file)
{
    return QCoreApplication::translate("GalleryInstallation",
                                       "%1 changed while it was being installed; install again")
        .arg(QString(file));
}

// Copies the held folder from, with everything below it, into the held
// folder to (folders made, files replaced whole), entry by entry: each file
// is opened through from's read rule and each folder below is held on its
// own, so the copy reads exactly what an install of the same files reads;
// links are left out. False when not all of it could be copied; *refused
// (when given and still empty) names the first file the rule refused,
// *changed (when given and still empty) the first file that was not, when
// copied, the file looked at as it was looked at.
bool CopyFolderAt(const CHeldFolder& from, const CHeldFolder& to, CAtlString* refused, CAtlString* changed)
{
    bool copied = true;
    for (const std::string& name : from.List(""))
    {
        struct stat st;
        if (!from.Stat(name, st))
        {
            copied = false;
            continue;
        }
        if (S_ISREG(st.st_mode))
        {
            const int in = from.OpenFile(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
            if (in < 0 && errno == EACCES && RunsWithRootRights() && refused && refused->IsEmpty())
                *refused = RefusedRead(CVeltraFilePath(from.Path(), FileNameBytesToCAtlString(name.c_str())));
            // Only the file looked at is copied, as it was looked at, never
            // a link or another file swapped in.
            const CCheckedFile checked(st);
            const bool one =
                in >= 0 && CopyOpenFileContentsAt(in, checked, to.Fd(), name.c_str(), false) == 0;
            if (!one && in >= 0 && !checked.IsStill(in) && changed && changed->IsEmpty())
                *changed = CVeltraFilePath(from.Path(), FileNameBytesToCAtlString(name.c_str())).GetString();
            copied = one && copied;
            if (in >= 0)
                close(in);
        }
        else if (S_ISDIR(st.st_mode))
        {
            const std::shared_ptr<CHeldFolder> sub = from.HoldBelow(name);
            const std::shared_ptr<CHeldFolder> target = sub ? to.HoldBelow(name, true) : nullptr;
            copied = sub && target && CopyFolderAt(*sub, *target, refused, changed) && copied;
        }
    }
    return copied;
}

// Copies a local package (a file, or a folder with everything below it) to
// target; parent folders are created. The package is read relative to its
// own folder as held, through the held folder's read rule, and written
// relative to the held download folder (or, without one around target,
// target's folder held for the copy), both under the link rule. False when
// nothing or not all of it could be copied; *refused (when given) names
// the first file the read rule refused, *changed (when given) the first
// file that changed between its open and the end of its copy.
bool CopyPackage(const CVeltraFilePath& source, const CVeltraFilePath& target, const CHeldFolder* folder,
                 CAtlString* refused, CAtlString* changed)
{
    std::string relative;
    std::shared_ptr<CHeldFolder> own;
    if (!folder || !folder->Below(target.GetString(), relative) || relative.empty())
    {
        own = CHeldFolder::Hold(target.GetDirectory(), true);
        relative = target.GetFileNameA().GetString();
        folder = own.get();
        if (!folder || relative.empty())
            return false;
    }
    const std::shared_ptr<CHeldFolder> from = CHeldFolder::Hold(source.GetDirectory());
    if (!from)
        return false;
    const std::string name = source.GetFileNameA().GetString();
    if (const std::shared_ptr<CHeldFolder> sourceFolder = from->HoldBelow(name))
    {
        const std::shared_ptr<CHeldFolder> to = folder->HoldBelow(relative, true);
        return to && CopyFolderAt(*sourceFolder, *to, refused, changed);
    }
    const int in = from->OpenFile(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (in < 0)
    {
        if (errno == EACCES && RunsWithRootRights() && refused)
            *refused = RefusedRead(source);
        return false;
    }
    // As it was when it was opened.
    struct stat opened;
    const CCheckedFile checked = fstat(in, &opened) == 0 ? CCheckedFile(opened) : CCheckedFile();
    std::string last;
    const std::shared_ptr<CHeldFolder> parent = folder->HoldParent(relative, last, true);
    const bool copied = parent && CopyOpenFileContentsAt(in, checked, parent->Fd(), last.c_str(), false) == 0;
    if (!copied && checked.IsValid() && !checked.IsStill(in) && changed)
        *changed = source.GetString();
    close(in);
    return copied;
}

std::atomic<bool> g_connectionAvailable{true};

std::mutex& GlobalTextMutex()
{
    static std::mutex mutex;
    return mutex;
}
wchar_t* g_firstText = GalleryNilString;
wchar_t* g_secondText = GalleryNilString;

} // namespace

// --- Job life -------------------------------------------------------------------

long CGalleryInstallation::Create(CGalleryInstallation** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    CGalleryInstallation* job = new (std::nothrow) CGalleryInstallation();
    if (!job)
        return E_OUTOFMEMORY;
    *out = job;
    const long hr = job->Initialize();
    if (FAILED(hr))
        Release(out);
    return hr;
}

void CGalleryInstallation::Release(CGalleryInstallation** job)
{
    if (!job || !*job)
        return;
    (*job)->Close();
    delete *job;
    *job = nullptr;
}

long CGalleryInstallation::Initialize()
{
    m_cancel.store(false);
    m_downloadOnly.store(false);
    m_manifest = nullptr;
    m_runMode = 0;
    m_changed = false;
    // A private folder of its own, made exclusively.
    m_tempFolder = CVeltraDirectoryPath::GetSystemTempDirectory().MakeUniqueSubdirectory(L"gallery");
    m_workingFolder = m_tempFolder;
    return S_OK;
}

void CGalleryInstallation::Close()
{
    for (CGalleryCategory*& category : m_categories)
        CGalleryCategory::Release(&category);
    m_categories.RemoveAll();
    for (CGalleryCategory*& category : m_earlierCategories)
        CGalleryCategory::Release(&category);
    m_earlierCategories.RemoveAll();
    if (!m_tempFolder.IsEmpty())
    {
        // The sub-folders the downloads made go when they are empty,
        // deepest first (links are not followed), then the folder itself.
        CAtlArray<CVeltraDirectoryPath> below;
        m_tempFolder.FindDirectories(L"*", below, true);
        std::vector<CVeltraDirectoryPath> deepestFirst(below.GetData(), below.GetData() + below.GetCount());
        std::sort(deepestFirst.begin(), deepestFirst.end(),
                  [](const CVeltraDirectoryPath& a, const CVeltraDirectoryPath& b)
                  { return a.GetString().GetLength() > b.GetString().GetLength(); });
        for (const CVeltraDirectoryPath& folder : deepestFirst)
            folder.Remove();
        m_tempFolder.Remove();
    }
    if (!m_workingFolder.IsEmpty() && m_workingFolder != m_tempFolder)
        m_workingFolder.Remove();
    DestroyNode(m_manifest);
    m_held.reset();
}

void CGalleryInstallation::SetDownloadFolder(const CVeltraDirectoryPath& folder)
{
    m_downloadOnly.store(true);
    m_workingFolder = folder;
}

void CGalleryInstallation::SetSource(const CAtlString& source)
{
    m_source = source;
    m_downloadOnly.store(false);
}

CGalleryCategory* CGalleryInstallation::FindCategory(const wchar_t* id) const
{
    if (!id)
        return nullptr;
    for (CGalleryCategory* category : m_categories)
        if (wcscmp(category->GetId(), id) == 0)
            return category;
    return nullptr;
}

void CGalleryInstallation::NotifyProgress(eGalleryInstallationProgress kind, CGalleryCategory* category,
                                          const wchar_t* text, int percent, int overall)
{
    m_fanOut.OnProgress(kind, category, text, percent, overall);
}

long CGalleryInstallation::FetchFile(const wchar_t* relativePath, CAtlString& localPath, bool& downloaded,
                                     CGalleryCategory* category, int overall, long long maximumBytes,
                                     CAtlString* reason, const gallery::DownloadLimits& limits)
{
    const CAtlString working = m_workingFolder.GetString();
    // A download folder is written through the folder the action holds.
    return FetchSourceFile(m_source, relativePath, working, localPath, downloaded, &m_fanOut, category,
                           overall, maximumBytes, m_downloadOnly.load() ? m_held : nullptr, reason, limits);
}

// --- Open and the description -----------------------------------------------------

long CGalleryInstallation::Open(const CVeltraDirectoryPath& galleryFolder, const CAtlString& source,
                                bool refresh, std::shared_ptr<CHeldFolder> held)
{
    if (m_manifest)
        return E_FAIL;
    // The gallery's folder is held from here to the end of the job: what
    // the job and the gallery model write, replace or delete in it is
    // reached through the folder as opened by the action, whatever its path
    // names later. A missing folder is no error: it is made with the kept
    // description below (and the write check before a run says what to do
    // when it cannot be made).
    CAtlString why;
    m_held = held ? std::move(held) : CHeldFolder::Hold(galleryFolder, false, &why);
    if (!m_held && errno != ENOENT)
    {
        WriteTerminalLine(TerminalStream::Error, CTerminalLine() << why);
        return static_cast<HRESULT>(0x80070005); // E_ACCESSDENIED
    }
    // What this Open makes goes again when it fails.
    std::vector<CVeltraDirectoryPath> made;
    const auto fail = [&](long hr)
    {
        if (made.empty() || !m_held)
            return hr;
        m_held->RemoveFile("Uninstall/" +
                           std::string(CAtlStringToFileNameBytes(GalleryCategoriesXml).GetString()));
        m_held->RemoveFolder("Uninstall");
        for (const CVeltraDirectoryPath& folder : made)
            rmdir(folder.GetStringA().GetString());
        m_held.reset();
        return hr;
    };
    // Saves of a run that was killed may have left their temp files.
    if (m_held)
    {
        RemoveStaleReplacementFiles(*m_held, "");
        RemoveStaleReplacementFiles(*m_held, "Uninstall");
    }
    HRESULT hr = CGalleryManifest::Create(&m_manifest);
    if (FAILED(hr))
        return hr;
    hr = m_manifest->Open(CVeltraFilePath(galleryFolder, kGalleryManifestName).GetString(), nullptr, false,
                          m_held.get());
    if (FAILED(hr))
        return hr;

    m_source = source;
    CVeltraDirectoryPath uninstall;
    CGalleryInstalledManifest::GetUninstallDirectory(uninstall, m_manifest);
    m_descriptionFile = CVeltraFilePath(uninstall, GalleryCategoriesXml);
    // Nothing is written through an "Uninstall" that is a link (or a file):
    // the description and the records would land wherever it points.
    struct stat st;
    if (m_held && m_held->Stat("Uninstall", st) && !S_ISDIR(st.st_mode) &&
        !(S_ISLNK(st.st_mode) && FollowLinkOwnedBy(st.st_uid)))
    {
        WriteTerminalLine(TerminalStream::Error, CTerminalLine("refused: ") << uninstall.GetString()
                                                                            << " is a link or not a folder");
        return static_cast<HRESULT>(0x80070005); // E_ACCESSDENIED
    }

    if (refresh || !GalleryFileExists(m_held.get(), m_descriptionFile))
    {
        CAtlString fetched;
        bool downloaded = false;
        // The description is read whole: a download beyond the bound is
        // refused. It is fetched within what is left of its deadline; with
        // nothing left (a check before it took all), the kept copy is used.
        gallery::DownloadLimits limits;
        limits.deadlineMs = m_descriptionDeadlineMs;
        hr = m_descriptionDeadlineMs == 0 ? E_FAIL
                                          : FetchFile(GalleryCategoriesXml, fetched, downloaded, nullptr, 0,
                                                      kMaximumFetchedXmlBytes, nullptr, limits);
        if (FAILED(hr))
        {
            if (!GalleryFileExists(m_held.get(), m_descriptionFile))
                return hr;
        }
        else
        {
            const CVeltraFilePath fetchedPath(fetched);
            if (!m_held)
            {
                // The missing gallery folder is made here, with the folder
                // of the kept description; the parts made are noted.
                for (CVeltraDirectoryPath folder = galleryFolder; !folder.IsEmpty() && !folder.Exists();)
                {
                    made.push_back(folder);
                    const CVeltraDirectoryPath parent = CVeltraFilePath(folder.GetString()).GetDirectory();
                    if (parent.GetString() == folder.GetString())
                        break;
                    folder = parent;
                }
                m_held = CHeldFolder::Hold(galleryFolder, true, &why);
                if (!m_held)
                    made.clear();
            }
            const std::shared_ptr<CHeldFolder> kept = m_held ? m_held->HoldBelow("Uninstall", true) : nullptr;
            const std::string name = CAtlStringToFileNameBytes(GalleryCategoriesXml).GetString();
            if (fetchedPath != m_descriptionFile && kept)
            {
                // The kept copy is written only when it changed.
                std::string text;
                if (GalleryReadFile(m_held.get(), fetchedPath, text,
                                    static_cast<size_t>(kMaximumFetchedXmlBytes)) &&
                    !text.empty())
                    ReplaceFileContentsUnlessSame(*m_held, "Uninstall/" + name, text.data(), text.size());
                else if (const COutsideFile file = COutsideFile::Open(fetchedPath.GetStringA().GetString());
                         file.IsOpen())
                    ReplaceFileContentsFromFile(*kept, name, file.Fd(), CCheckedFile(file.Status()));
            }
            if (!GalleryFileExists(m_held.get(), m_descriptionFile))
                m_descriptionFile = fetchedPath;
            else if (downloaded)
                fetchedPath.Delete();
        }
    }
    hr = ReadCategoriesXml();
    return FAILED(hr) ? fail(hr) : hr;
}

long CGalleryInstallation::ReadCategoriesXml()
{
    NotifyProgress(eGIPReading, nullptr, GalleryCategoriesXml, 0, 0);
    m_cancel.store(false);
    // The installer may still show categories of the earlier read.
    for (CGalleryCategory* category : m_categories)
        m_earlierCategories.Add(category);
    m_categories.RemoveAll();
    m_removals.RemoveAll();

    CGalleryInstalledRecords installed;
    if (m_manifest)
    {
        CGalleryInstalledManifestMap map;
        CGalleryInstalledManifest::ReadAll(m_manifest, map, m_held.get());
        ToInstalledRecords(map, installed);
    }
    TiXmlDocument document;
    std::string relative;
    HRESULT hr = E_FAIL;
    if (m_held && m_held->Below(m_descriptionFile.GetString(), relative))
    {
        std::string text;
        if (m_held->ReadFile(relative, text, static_cast<size_t>(kMaximumFetchedXmlBytes)))
            hr = ParseXmlText(document, text.c_str());
    }
    else
        hr = LoadXmlFile(document, m_descriptionFile);
    if (FAILED(hr))
        return hr;
    hr = ReadCollectionDescription(document, installed, m_categories, m_removals);
    if (FAILED(hr))
        return hr;
    NotifyProgress(eGIPReading, nullptr, GalleryCategoriesXml, 100, 0);
    return S_OK;
}

// --- Run ------------------------------------------------------------------------------

namespace
{

int Percent(int done, int total)
{
    return total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 0;
}

// Whether some installed-collection record in uninstall was written after
// the gallery manifest (or there is no manifest file beside records): a run
// that wrote them stopped before its manifest was saved.
bool statBelow(const CHeldFolder& held, const CVeltraFilePath& path, struct stat& st)
{
    std::string relative;
    if (!held.Below(path.GetString(), relative))
        return stat(path.GetStringA().GetString(), &st) == 0;
    const int fd = held.OpenFile(relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    const bool ok = fd >= 0 && fstat(fd, &st) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

bool HasRecordsNewerThan(const CHeldFolder& held, const CVeltraDirectoryPath& uninstall,
                         const CVeltraFilePath& manifest)
{
    CAtlArray<CVeltraFilePath> records;
    CGalleryInstalledManifest::ListRecords(uninstall, records, &held);
    if (records.IsEmpty())
        return false;
    struct stat saved;
    if (!statBelow(held, manifest, saved))
        return true;
    for (const CVeltraFilePath& record : records)
    {
        struct stat written;
        if (!statBelow(held, record, written))
            continue;
        if (written.st_mtim.tv_sec > saved.st_mtim.tv_sec ||
            (written.st_mtim.tv_sec == saved.st_mtim.tv_sec &&
             written.st_mtim.tv_nsec > saved.st_mtim.tv_nsec))
            return true;
    }
    return false;
}

enum class InstallStep
{
    Fetch,
    Copy,
    Open,
    Unpack,
    Install
};

// Why a package failed, for the one who runs the job (in the user's
// language: the wizard shows it), followed by what the step said about it
// (the transfer's or the unpacking's own words, when it has them) and the
// status code in parentheses for the console and the log.
CAtlString FailureText(InstallStep step, long hr, const CAtlString& detail)
{
    QString text;
    switch (step)
    {
    case InstallStep::Fetch:
        text = QCoreApplication::translate("GalleryInstallation", "it could not be fetched from the source");
        break;
    case InstallStep::Copy:
        text = QCoreApplication::translate("GalleryInstallation",
                                           "it could not be copied into the download folder");
        break;
    case InstallStep::Open:
        text = QCoreApplication::translate("GalleryInstallation",
                                           "it is no readable collection package (not a ZIP archive, "
                                           "damaged, or without its manifest)");
        break;
    case InstallStep::Unpack:
        text = QCoreApplication::translate("GalleryInstallation",
                                           "it unpacks to more than allowed, so nothing of it was installed");
        break;
    case InstallStep::Install:
    {
        const CAtlString changed = GalleryTakeChangedFile();
        text = QString(GalleryTakeInstallProblem());
        if (!changed.IsEmpty())
            text = ChangedText(changed);
        if (text.isEmpty())
            text = QCoreApplication::translate("GalleryInstallation", "its files could not be installed");
        break;
    }
    }
    if (!detail.IsEmpty())
        text += QStringLiteral(" (") + QString(detail) + QStringLiteral(")");
    CAtlString code;
    code.Format(L" (0x%08lX)", static_cast<unsigned long>(hr) & 0xFFFFFFFFul);
    return CAtlString(text) + code;
}

// The category's result after one more package or record: a failure stays
// for the category even when later packages succeed.
void SetCategoryResult(CGalleryCategory* category, long code, bool& failed)
{
    if (FAILED(code))
    {
        failed = true;
        category->SetResult(code);
    }
    else if (!failed)
        category->SetResult(code);
    category->SetDone(true);
}

} // namespace

long long PackageUnpackBound(const CGalleryCategory& category, const CVeltraFilePath& package)
{
    const long long announced = std::max({category.GetDiskSize(), category.GetSize(), 0});
    if (announced > 0)
        return std::max(announced * kAnnouncedUnpackFactor, kZipUnpackFloorBytes);
    return ZipUnpackBound(package);
}

long long PackageDownloadBytes(const CGalleryCategory& category, const wchar_t* package,
                               long long unannouncedMaximum)
{
    const long long size = category.GetPackageSize(package);
    return size >= 0 ? size : unannouncedMaximum;
}

long CGalleryInstallation::InstallPackage(CGalleryCategory* category, const wchar_t* package, bool remote,
                                          int& done, int total)
{
    NotifyProgress(eGIPDownloading, category, package, 0, Percent(done, total));
    CAtlString localPath;
    bool downloaded = false;
    InstallStep step = InstallStep::Fetch;
    CAtlString detail; // the transfer's or the unpacking's reason
    long hr = FetchFile(package, localPath, downloaded, category, Percent(done, total),
                        PackageDownloadBytes(*category, package, m_unannouncedPackageMaximum), &detail);
    if (remote)
        ++done;
    const int overall = Percent(done, total);
    const CVeltraFilePath local(localPath);
    std::shared_ptr<CHeldFolder> source; // a folder collection, as held
    ManifestHolder node;
    bool keep = false;
    if (SUCCEEDED(hr))
    {
        NotifyProgress(eGIPDownloading, category, package, 100, overall);
        if (m_downloadOnly.load())
        {
            keep = true;
            CAtlString refused, changed;
            if (!remote && !CopyPackage(local, CVeltraFilePath(m_workingFolder, CAtlString(package)),
                                        m_held.get(), &refused, &changed))
            {
                // A file the read rule refused, or one that changed while
                // it was copied, fails the package as its install would,
                // and says which.
                step = InstallStep::Copy;
                hr = refused.IsEmpty() ? E_FAIL : kGalleryNotReadable;
                detail = refused.IsEmpty() && !changed.IsEmpty() ? CAtlString(ChangedText(changed)) : refused;
            }
        }
        else if (m_cancel.load())
            hr = E_ABORT;
        else
        {
            NotifyProgress(eGIPInstalling, category, package, 0, overall);
            hr = CGalleryManifest::Create(&node.node);
            if (SUCCEEDED(hr) && m_cancel.load())
                hr = E_ABORT;
            // A folder collection is held once where it is opened: its
            // manifest file is read through that hold, and the install
            // reads the manifest's bytes and the items through it again.
            CAtlString why;
            source = CHeldFolder::Hold(CVeltraDirectoryPath(localPath), false, &why);
            if (!source && why.Left(9) == L"refused: ")
            {
                step = InstallStep::Open;
                hr = E_INVALIDARG;
            }
            if (SUCCEEDED(hr))
            {
                step = InstallStep::Open;
                hr = node.node->Open(localPath, nullptr, false, source.get(),
                                     PackageUnpackBound(*category, local));
                if (hr == kGalleryPackageTooLarge)
                {
                    step = InstallStep::Unpack;
                    detail = CAtlString(QString::fromUtf8(GetLastZipErrorText().c_str()));
                }
                // A package that holds no collection cannot be installed.
                if (hr == S_FALSE)
                    hr = E_FAIL;
            }
            if (SUCCEEDED(hr) && m_cancel.load())
                hr = E_ABORT;
            if (SUCCEEDED(hr))
            {
                step = InstallStep::Install;
                GalleryTakeInstallProblem();
                GalleryTakeChangedFile();
                CGalleryLockGuard lock;
                hr = CGalleryInstalledManifest::Install(m_manifest, &node.node, nullptr, m_held.get(),
                                                        source.get());
                if (hr == kGalleryInstallReplacedRecord)
                    m_changed = true;
                // Written once at the end of the run; a run that stops before
                // leaves records newer than the manifest, which the next run
                // rebuilds it from.
                m_manifest->SetModified(true);
            }
        }
    }
    DestroyNode(node.node);
    if (downloaded && !keep)
        local.Delete();
    if (FAILED(hr) && hr != E_ABORT)
        category->AddFailureText(CAtlString(package) + L": " + FailureText(step, hr, detail));
    NotifyProgress(FAILED(hr) ? eGIPFailed : eGIPInstalling, category, package, 100, overall);
    return hr;
}

long CGalleryInstallation::RemoveRecord(CGalleryCategory* category, const CVeltraFilePath& record)
{
    if (m_cancel.load())
        return E_ABORT;
    ManifestHolder node;
    HRESULT hr = CGalleryManifest::Create(&node.node);
    if (SUCCEEDED(hr))
        hr = node.node->Open(record.GetString(), nullptr, false, m_held.get());
    if (hr == S_FALSE)
        hr = E_FAIL;
    if (SUCCEEDED(hr) && m_cancel.load())
        hr = E_ABORT;
    if (SUCCEEDED(hr))
    {
        CGalleryLockGuard lock;
        hr = CGalleryInstalledManifest::Uninstall(m_manifest, &node.node, m_held.get());
        m_manifest->SetModified(true);
    }
    (void)category;
    return hr;
}

bool CGalleryInstallation::ApplyTranslations()
{
    std::vector<std::shared_ptr<CGalleryI18N>> readers;
    for (size_t c = 0; c < m_categories.GetCount() && !m_cancel.load(); ++c)
    {
        CGalleryCategory* category = m_categories[c];
        const int action = category->GetAction();
        if (action != ActionAdd && action != ActionUpdate)
            continue;
        CAtlArray<const wchar_t*> files;
        category->GetTranslationFiles(files, action == ActionUpdate);
        for (size_t f = 0; f < files.GetCount() && !m_cancel.load(); ++f)
        {
            CAtlString localPath;
            bool downloaded = false;
            const long hr = FetchFile(files[f], localPath, downloaded, category, 0);
            if (hr == E_INVALIDARG && !GalleryIsSafeRelativePath(files[f]))
                NotifyProgress(eGIPFailed, category, files[f], 100, 0);
            if (FAILED(hr))
                continue;
            auto reader = std::make_shared<CGalleryI18N>();
            if (SUCCEEDED(reader->Load(localPath)))
                readers.push_back(reader);
            if (downloaded)
                CVeltraFilePath(localPath).Delete();
        }
    }
    if (readers.empty())
        return false;

    CVeltraDirectoryPath uninstall;
    CGalleryInstalledManifest::GetUninstallDirectory(uninstall, m_manifest);
    bool rewritten = false;
    CAtlArray<CVeltraFilePath> records;
    CGalleryInstalledManifest::ListRecords(uninstall, records, m_held.get());
    for (size_t r = 0; r < records.GetCount() && !m_cancel.load(); ++r)
    {
        ManifestHolder node;
        if (FAILED(CGalleryManifest::Create(&node.node)) ||
            node.node->Open(records[r].GetString(), nullptr, false, m_held.get()) != S_OK)
            continue;
        bool changed = false;
        bool failed = false;
        for (const auto& reader : readers)
        {
            const HRESULT hr = reader->ApplyToManifest(node.node);
            if (FAILED(hr))
            {
                failed = true;
                break;
            }
            if (hr == S_OK)
                changed = true;
        }
        if (changed && !failed && SUCCEEDED(node.node->Save(records[r].GetString(), false, m_held.get())))
            rewritten = true;
    }
    return rewritten;
}

long CGalleryInstallation::Run()
{
    bool failure = false;
    bool success = false;
    const bool remote = IsUrl(m_source);
    if (!m_manifest)
        return E_FAIL;

    int total = 0;
    for (const CGalleryCategory* category : m_categories)
    {
        const int action = category->GetAction();
        if (action == ActionRemove)
            total += static_cast<int>(category->GetFileCount());
        else if (action != ActionNone)
            total += static_cast<int>(category->GetFileCount()) * (remote ? 2 : 1);
    }
    int done = 0;

    // Mandatory removals: the records go, the rebuild drops their content.
    CVeltraDirectoryPath content;
    m_manifest->GetContentDirectory(content);
    for (const CAtlString& id : m_removals)
    {
        const std::string record =
            "Uninstall/" +
            std::string(
                CAtlStringToFileNameBytes(CGalleryInstalledManifest::GetRecordFileName(id)).GetString());
        struct stat st;
        if (m_held && m_held->Stat(record, st))
        {
            m_changed = true;
            m_held->RemoveFile(record);
        }
    }

    if (!m_downloadOnly.load())
    {
        CVeltraDirectoryPath uninstall;
        CGalleryInstalledManifest::GetUninstallDirectory(uninstall, m_manifest);
        const CAtlString manifestPath(m_manifest->GetManifestPath());
        m_repair = m_held && HasRecordsNewerThan(*m_held, uninstall, CVeltraFilePath(manifestPath));
        if (m_repair)
            m_changed = true;
    }

    for (size_t c = 0; c < m_categories.GetCount() && !m_cancel.load(); ++c)
    {
        CGalleryCategory* category = m_categories[c];
        const int action = category->GetAction();
        bool categoryFailed = false;
        if (action == ActionNone)
        {
            category->SetResult(S_FALSE);
            category->SetDone(true);
        }
        else if (action == ActionRemove)
        {
            CAtlArray<CVeltraFilePath> records;
            category->GetInstalledRecordPaths(records);
            if (records.IsEmpty())
                success = true;
            for (size_t r = 0; r < records.GetCount() && !m_cancel.load(); ++r)
            {
                ++done;
                const CAtlString text = records[r].GetString();
                NotifyProgress(eGIPUninstalling, category, text, 0, Percent(done, total));
                const long hr = RemoveRecord(category, records[r]);
                SetCategoryResult(category, hr, categoryFailed);
                if (FAILED(hr))
                    failure = true;
                else
                    success = true;
                NotifyProgress(FAILED(hr) ? eGIPFailed : eGIPUninstalling, category, text, 100,
                               Percent(done, total));
            }
        }
        else
        {
            CAtlArray<const wchar_t*> packages;
            category->GetFilesToInstall(packages, action == ActionUpdate);
            for (size_t p = 0; p < packages.GetCount() && !m_cancel.load(); ++p)
            {
                ++done;
                const long hr = InstallPackage(category, packages[p], remote, done, total);
                SetCategoryResult(category, hr, categoryFailed);
                if (FAILED(hr))
                    failure = true;
                else
                    success = true;
            }
        }
    }

    if (!m_cancel.load() && ApplyTranslations())
        m_changed = true;

    if (m_cancel.load())
    {
        // A pending repair is made even now: a plain save would leave a
        // manifest newer than the records it still does not name.
        if (m_repair)
        {
            CGalleryLockGuard lock;
            if (SUCCEEDED(m_manifest->RebuildFromInstalledRecords(m_held.get())))
                m_manifest->SetModified(false);
        }
        else if (m_manifest->IsModified() && SUCCEEDED(m_manifest->SaveInPlace(m_held.get())))
            m_manifest->SetModified(false);
        for (CGalleryCategory* category : m_categories)
        {
            if (!category->IsDone() && category->GetAction() != ActionNone)
            {
                category->SetResult(E_ABORT);
                category->SetDone(true);
            }
        }
        return E_ABORT;
    }

    HRESULT saved = S_OK;
    if (m_changed)
    {
        CGalleryLockGuard lock;
        saved = m_manifest->RebuildFromInstalledRecords(m_held.get());
    }
    else if (m_manifest->IsModified())
    {
        saved = m_manifest->SaveInPlace(m_held.get());
        if (SUCCEEDED(saved))
            m_manifest->SetModified(false);
    }
    if (FAILED(saved))
    {
        NotifyProgress(eGIPFailed, nullptr, kGalleryManifestName, 100, Percent(done, total));
        return E_FAIL;
    }

    if (failure && !success)
        return E_FAIL;
    if (success && !failure)
        return S_OK;
    return S_FALSE;
}

// --- Sources ----------------------------------------------------------------------

bool IsUrl(const wchar_t* text)
{
    if (!text)
        return false;
    static const wchar_t kSchemeCharacters[] =
        L"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-.";
    const size_t run = wcsspn(text, kSchemeCharacters);
    return wcsncmp(text + run, L"://", 3) == 0;
}

long DownloadFile(const CAtlString& url, const CVeltraFilePath& file, const wchar_t* text,
                  CGalleryInstallationMetaObserver* fanOut, CGalleryCategory* category, int overall,
                  long long maximumBytes, const std::shared_ptr<CHeldFolder>& rootFolder, CAtlString* reason,
                  const gallery::DownloadLimits& limits)
{
    if (fanOut)
        fanOut->OnProgress(eGIPDownloading, category, text, 0, overall);
    const long hr =
        gallery::DownloadUrlToFile(url, file.GetString(), fanOut, maximumBytes, rootFolder, reason, limits);
    if (fanOut)
        fanOut->OnProgress(eGIPDownloading, category, text, 100, overall);
    return hr;
}

long FetchSourceFile(const wchar_t* source, const wchar_t* relativePath, const wchar_t* workingFolder,
                     CAtlString& localPath, bool& downloaded, CGalleryInstallationMetaObserver* fanOut,
                     CGalleryCategory* category, int overall, long long maximumBytes,
                     const std::shared_ptr<CHeldFolder>& workingHeld, CAtlString* reason,
                     const gallery::DownloadLimits& limits)
{
    downloaded = false;
    if (GalleryStrIsEmpty(source) || GalleryStrIsEmpty(relativePath) || GalleryStrIsEmpty(workingFolder))
        return E_INVALIDARG;
    if (!GalleryIsSafeRelativePath(relativePath))
        return E_INVALIDARG;
    if (!IsUrl(source))
    {
        localPath = CVeltraFilePath(CVeltraDirectoryPath(source), CAtlString(relativePath)).GetString();
        return S_OK;
    }
    CAtlString encoded;
    GalleryPathToUrl(encoded, relativePath, L"", 0);
    CAtlString url(source);
    if (url[url.GetLength() - 1] != L'/')
        url += L'/';
    url += encoded;
    const CVeltraFilePath local{CVeltraDirectoryPath(workingFolder), CAtlString(relativePath)};
    localPath = local.GetString();
    // The working folder as the action holds it (a download folder), or
    // held now (made when missing); the sub-folders of the package path are
    // made from it by the download, under the link rule.
    std::shared_ptr<CHeldFolder> root = workingHeld;
    if (!root)
        root = CHeldFolder::Hold(CVeltraDirectoryPath(workingFolder), true);
    if (!root)
        return E_FAIL;
    const long hr =
        DownloadFile(url, local, relativePath, fanOut, category, overall, maximumBytes, root, reason, limits);
    downloaded = SUCCEEDED(hr);
    return hr;
}

long FetchSourceFile(const wchar_t* source, const wchar_t* relativePath, const wchar_t* workingFolder,
                     CAtlString& localPath, bool& downloaded, IGalleryInstallationObserver* observer,
                     CGalleryCategory* category, int overall)
{
    CGalleryInstallationMetaObserver fanOut(observer);
    return FetchSourceFile(source, relativePath, workingFolder, localPath, downloaded, &fanOut, category,
                           overall);
}

// --- Process-wide values -------------------------------------------------------------

void SetConnectionAvailable(bool available)
{
    g_connectionAvailable.store(available);
}

bool IsConnectionAvailable()
{
    return g_connectionAvailable.load();
}

long SetGlobalTextPair(const wchar_t* first, const wchar_t* second)
{
    std::lock_guard<std::mutex> lock(GlobalTextMutex());
    HRESULT hr = GalleryStrCopy(first, &g_firstText);
    if (FAILED(hr))
        return hr;
    hr = GalleryStrCopy(second, &g_secondText);
    return FAILED(hr) ? hr : S_OK;
}

void FreeGlobalTextPair()
{
    std::lock_guard<std::mutex> lock(GlobalTextMutex());
    GalleryStrFree(&g_firstText);
    GalleryStrFree(&g_secondText);
}

void GetGlobalTextPair(CAtlString& first, CAtlString& second)
{
    std::lock_guard<std::mutex> lock(GlobalTextMutex());
    first = GalleryStrIsEmpty(g_firstText) ? L"" : g_firstText;
    second = GalleryStrIsEmpty(g_secondText) ? L"" : g_secondText;
}

long UnsupportedPathOperationA(const CAtlString&)
{
    return E_NOTIMPL;
}
long UnsupportedPathOperationA(const CVeltraFilePath& path)
{
    return UnsupportedPathOperationA(path.GetString());
}
long UnsupportedPathOperationA(const CVeltraDirectoryPath& path)
{
    return UnsupportedPathOperationA(path.GetString());
}
long UnsupportedPathOperationB(const CAtlString&)
{
    return E_NOTIMPL;
}
long UnsupportedPathOperationB(const CVeltraFilePath& path)
{
    return UnsupportedPathOperationB(path.GetString());
}
long UnsupportedPathOperationB(const CVeltraDirectoryPath& path)
{
    return UnsupportedPathOperationB(path.GetString());
}
