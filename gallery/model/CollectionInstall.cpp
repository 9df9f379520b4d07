// Installing a collection into a gallery and removing it again by its record.
//
// Every path made from an href stays inside its folder: hrefs that are empty,
// absolute or climb out are refused, and no file is read, written or deleted
// through a linked folder. Item files are replaced atomically by the
// platform's copy, records by a temp file renamed over them. The gallery's
// folder is held (CHeldFolder): everything written, replaced or deleted in
// it is reached relative to the held descriptor, never by path.
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/InstalledCollections.h"
#include "platform/files/CheckedFile.h"
#include "platform/files/FileApi.h"
#include "platform/files/HeldFolder.h"
#include "platform/files/OutsideFile.h"
#include "platform/xml/FileOutput.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <new>
#include <string>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{

// The parts of an href ("" and "." left out).
std::vector<CAtlString> hrefParts(const wchar_t* href)
{
    std::vector<CAtlString> parts;
    const CAtlString text = NormalizePathText(CAtlString(href ? href : L""));
    int start = 0;
    const int n = text.GetLength();
    for (int i = 0; i <= n; ++i)
        if (i == n || text[i] == L'/')
        {
            const CAtlString part = text.Mid(start, i - start);
            if (!part.IsEmpty() && part != L".")
                parts.push_back(part);
            start = i + 1;
        }
    return parts;
}

enum class Entry
{
    Missing,
    File,
    Link,
    Folder,
    Other,
    Unreachable, // a part on the way is a link or not a folder
    NotReadable, // with root rights: a user who can change it could not read it
};

// Calls fn for every file of the list, each activity's files before its
// children; stops at the first failure.
HRESULT forEachFile(const CGalleryActivityList* list, const std::function<HRESULT(CGalleryFile*)>& fn)
{
    if (!list)
        return S_OK;
    for (size_t i = 0; i < list->GetCount(); ++i)
    {
        const CGalleryActivity* a = list->GetAt(i);
        if (!a)
            continue;
        for (size_t j = 0; a->files && j < a->files->GetCount(); ++j)
        {
            const HRESULT hr = fn(a->files->GetAt(j));
            if (FAILED(hr))
                return hr;
        }
        const HRESULT hr = forEachFile(a->children, fn);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT forEachCollectionFile(const CGalleryManifest* collection,
                              const std::function<HRESULT(CGalleryFile*)>& fn)
{
    const CGalleryOrganizationArray* orgs = collection ? collection->GetOrganizations() : nullptr;
    for (size_t i = 0; orgs && i < orgs->GetCount(); ++i)
    {
        const CGalleryOrganization* o = orgs->GetAt(i);
        const HRESULT hr = o ? forEachFile(o->activities, fn) : S_OK;
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Whether the two held folders are one folder (compared as opened).
bool sameFolder(const CHeldFolder& a, const CHeldFolder& b)
{
    struct stat sa, sb;
    return fstat(a.Fd(), &sa) == 0 && fstat(b.Fd(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// An href as the name below its folder that the *at calls take.
std::string hrefBytes(const wchar_t* href)
{
    return CAtlStringToFileNameBytes(CAtlString(GalleryHrefKey(href).c_str())).GetString();
}

// What lstat shows at relative below the held folder; a part on the way
// that is a link or not a folder shows as Unreachable.
Entry entryKindBelow(const CHeldFolder& folder, const std::string& relative)
{
    struct stat st;
    if (!folder.Stat(relative, st))
        return errno == ENOENT ? Entry::Missing : Entry::Unreachable;
    if (S_ISREG(st.st_mode))
        return Entry::File;
    if (S_ISLNK(st.st_mode))
        return Entry::Link;
    if (S_ISDIR(st.st_mode))
        return Entry::Folder;
    return Entry::Other;
}

thread_local CAtlString t_installProblem;
thread_local CAtlString t_changedFile;

// A file that was not, when copied, the file checked as it was checked (it
// was replaced, rewritten, grown or shrunk, or is gone): the install fails
// and says which.
HRESULT refuseChanged(const CVeltraFilePath& file)
{
    t_changedFile = file.GetString();
    return E_FAIL;
}

// An item or manifest the read rule refuses (with root rights, a user who
// can change its folder could not read it): the install says which.
HRESULT refuseUnreadable(const CVeltraFilePath& file)
{
    t_installProblem = L"cannot read " + file.GetString() + L": " +
                       CAtlString(OutsideFileErrorText(OutsideFileError::NotReadableByUser));
    return kGalleryNotReadable;
}

} // namespace

const CHeldFolder* GalleryHeldOr(const CHeldFolder* given, const CVeltraDirectoryPath& folder,
                                 std::shared_ptr<CHeldFolder>& own, bool create)
{
    if (given)
        return given;
    if (folder.IsEmpty())
        return nullptr;
    CAtlString why;
    own = CHeldFolder::Hold(folder, create, &why);
    if (!own)
        t_installProblem = why;
    return own.get();
}

bool GalleryReadFile(const CHeldFolder* held, const CVeltraFilePath& path, std::string& bytes, size_t maximum)
{
    std::string relative;
    if (held && held->Below(path.GetString(), relative))
        return held->ReadFile(relative, bytes, maximum);
    bytes.clear();
    CAtlStringA text;
    if (!path.Exists() || path.GetSize() > static_cast<long long>(maximum) ||
        FAILED(ReadFileToStringA(path, text)))
        return false;
    bytes.assign(text.GetString(), static_cast<size_t>(text.GetLength()));
    return true;
}

bool GalleryFileExists(const CHeldFolder* held, const CVeltraFilePath& path)
{
    std::string relative;
    if (held && held->Below(path.GetString(), relative))
        return held->Exists(relative);
    return path.Exists();
}

namespace
{

// Target's titles and keywords become the source's.
HRESULT replaceTexts(CGalleryMetadata* target, const CGalleryMetadata* source)
{
    if (!target || !source || target == source)
        return S_OK;
    if (target->keywords)
    {
        target->keywords->Clear();
        if (FAILED(target->keywords->AppendAll(source->keywords)))
            return E_OUTOFMEMORY;
    }
    if (target->titles)
    {
        target->titles->Clear();
        if (FAILED(target->titles->AppendAll(source->titles)))
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

// A file array's nodes by identifier, each identifier's nodes in array
// order. Gallery identifiers are equal exactly when their texts are (all
// empty ones alike), so a hash lookup finds what a scan with
// GalleryCompareStrings finds, without a collation per pair.
class FileIndex
{
public:
    explicit FileIndex(const CGalleryFileArray* files)
    {
        for (size_t i = 0; files && i < files->GetCount(); ++i)
            Add(files->GetAt(i));
    }
    void Add(CGalleryFile* f)
    {
        if (f && f->metadata)
            m_map[Key(f->metadata->GetIdentifier())].push_back(f);
    }
    void Remove(CGalleryFile* f)
    {
        if (!f || !f->metadata)
            return;
        auto it = m_map.find(Key(f->metadata->GetIdentifier()));
        if (it != m_map.end())
            it->second.erase(std::remove(it->second.begin(), it->second.end(), f), it->second.end());
    }
    // The first node with the identifier of f (null for none, or for a node
    // without metadata).
    CGalleryFile* Find(const CGalleryFile* f) const
    {
        if (!f || !f->metadata || !f->metadata->GetIdentifier())
            return nullptr;
        const auto it = m_map.find(Key(f->metadata->GetIdentifier()));
        return it == m_map.end() || it->second.empty() ? nullptr : it->second.front();
    }

private:
    static std::wstring Key(const wchar_t* id)
    {
        return GalleryStrIsEmpty(id) ? std::wstring() : std::wstring(id);
    }
    std::unordered_map<std::wstring, std::vector<CGalleryFile*>> m_map;
};

void destroyFile(CGalleryFile* file)
{
    file->CleanupAll();
    CGalleryFile::Destroy(&file);
}

} // namespace

std::wstring GalleryHrefKey(const wchar_t* href)
{
    std::wstring key;
    for (const CAtlString& part : hrefParts(href))
    {
        if (!key.empty())
            key += L'/';
        key += part.GetString();
    }
    return key;
}

void GalleryCollectHrefs(const CGalleryManifest* collection, std::set<std::wstring>& hrefs)
{
    forEachCollectionFile(collection,
                          [&](CGalleryFile* f)
                          {
                              if (f && GalleryIsSafeHref(f->GetHref()))
                                  hrefs.insert(GalleryHrefKey(f->GetHref()));
                              return S_OK;
                          });
}

bool GalleryDeleteConfinedFile(const CHeldFolder& folder, const wchar_t* href, bool allowLink)
{
    if (!GalleryIsSafeHref(href) || hrefParts(href).empty())
        return false;
    const std::string relative = hrefBytes(href);
    const Entry kind = entryKindBelow(folder, relative);
    if (kind != Entry::File && !(allowLink && kind == Entry::Link))
        return false;
    GalleryBeforeFileOperation();
    return folder.RemoveFile(relative);
}

// --- Copying item files -------------------------------------------------------

namespace
{

// One item file to copy: where from, where to, and whether folders must be
// made on the way.
struct FileCopy
{
    // The collection's folder as held for the copy (held by the caller for
    // as long as the copies are), and the item below it.
    const CHeldFolder* source = nullptr;
    std::string fromRelative;
    CCheckedFile checked;   // the item as checked: the copy is of it, or fails
    CVeltraFilePath from;   // for messages
    CVeltraFilePath to;     // for messages
    std::string toRelative; // below the held destination: where it goes
    const wchar_t* href;
    bool nested;
    // Something stood at the target before the copy.
    bool existed = false;
};

// The folder of the items being looked at, kept open while the next item
// lies in the same folder (items come folder by folder), walked from the
// held folder under the link rule and held itself.
class ParentFolder
{
public:
    explicit ParentFolder(const CHeldFolder& held) : m_held(held) {}

    // The open folder of relative (for the status of what is in it and for
    // writing; its files are read only through the held folder) and
    // relative's last name; -1 with errno set when the folder cannot be
    // reached (made with create).
    int Of(const std::string& relative, std::string& name, bool create = false)
    {
        const size_t slash = relative.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : relative.substr(0, slash);
        name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        if (m_folder && parent == m_relative)
            return m_folder->Fd();
        m_folder = m_held.HoldBelow(parent, create);
        m_relative = parent;
        if (!m_folder)
            m_relative.clear();
        return m_folder ? m_folder->Fd() : -1;
    }

private:
    const CHeldFolder& m_held;
    std::string m_relative;
    std::shared_ptr<CHeldFolder> m_folder;
};

// What the item at relative below the held copy source is, reached under
// the link rule (a link the run may not follow shows as Link, a part on
// the way that is no folder as Unreachable).
Entry sourceKind(const CHeldFolder& source, const std::string& relative, CCheckedFile& checked)
{
    const int fd = source.OpenFile(relative, O_PATH);
    if (fd < 0)
        return errno == ENOENT   ? Entry::Missing
               : errno == ELOOP  ? Entry::Link
               : errno == EACCES ? Entry::NotReadable
                                 : Entry::Unreachable;
    struct stat st;
    Entry kind = Entry::Other;
    if (fstat(fd, &st) == 0)
    {
        checked = CCheckedFile(st);
        kind = S_ISREG(st.st_mode)   ? Entry::File
               : S_ISLNK(st.st_mode) ? Entry::Link
               : S_ISDIR(st.st_mode) ? Entry::Folder
                                     : Entry::Other;
    }
    close(fd);
    return kind;
}

// The collection's folder as held for reading its manifest and items: the
// folder handed in when it is that folder or lies above it, else the folder
// held now (kept alive by own); null with the reason in why.
const CHeldFolder* holdSource(const CGalleryManifest* collection, const CHeldFolder* given,
                              std::shared_ptr<CHeldFolder>& own, CAtlString& why)
{
    CVeltraDirectoryPath source;
    collection->GetContentDirectory(source);
    if (source.IsEmpty())
        return nullptr;
    std::string relative;
    if (given && given->Below(source.GetString(), relative))
    {
        if (relative.empty())
            return given;
        own = given->HoldBelow(relative, false, &why);
    }
    else
        own = CHeldFolder::Hold(source, false, &why);
    return own.get();
}

// Every href checked before a byte is copied: the source must be a regular
// file reached through real folders, the target must not lie behind a link.
// The hrefs and their folders are taken in order up to the first refused
// one; the entries they name are then looked at; the first file in order
// that fails decides.
// from: the collection's folder as held (holdSource), or null with the
// reason in why.
HRESULT checkCollectionFiles(const CGalleryManifest* collection, const CHeldFolder* destination,
                             const CHeldFolder* from, const CAtlString& why,
                             std::vector<FileCopy>* copies = nullptr)
{
    CVeltraDirectoryPath source;
    collection->GetContentDirectory(source);
    if (source.IsEmpty() || !destination)
        return forEachCollectionFile(collection, [](CGalleryFile*) { return E_INVALIDARG; });
    // The copy source is held once, as the gallery is: every item is
    // checked and later read relative to it, under the link rule.
    if (!from)
    {
        const HRESULT hr = why.Left(9) == L"refused: " ? E_INVALIDARG : E_FAIL;
        const HRESULT refused = forEachCollectionFile(collection, [hr](CGalleryFile*) { return hr; });
        if (FAILED(refused))
            t_installProblem = why;
        return refused;
    }
    struct Checked
    {
        FileCopy copy;
        Entry fromKind = Entry::Missing, toKind = Entry::Missing;
    };
    std::vector<Checked> files;
    const auto take = [&](CGalleryFile* f)
    {
        if (!f || !GalleryIsSafeHref(f->GetHref()))
            return E_INVALIDARG;
        const std::vector<CAtlString> parts = hrefParts(f->GetHref());
        if (parts.empty())
            return E_INVALIDARG;
        Checked c;
        c.copy.source = from;
        c.copy.fromRelative = hrefBytes(f->GetHref());
        c.copy.from = CVeltraFilePath(source, CAtlString(GalleryHrefKey(f->GetHref()).c_str()));
        c.copy.to = CVeltraFilePath(destination->Path(), CAtlString(GalleryHrefKey(f->GetHref()).c_str()));
        c.copy.toRelative = hrefBytes(f->GetHref());
        c.copy.href = f->GetHref();
        c.copy.nested = parts.size() > 1;
        files.push_back(std::move(c));
        return S_OK;
    };
    const HRESULT refused = forEachCollectionFile(collection, take);
    ParentFolder sourceFolder(*from);
    // With root rights every item is looked at through the held folder's
    // read rule (its own open), so an item its folder's user could not
    // read is refused before a byte is copied.
    const bool rootRights = RunsWithRootRights();
    for (Checked& c : files)
    {
        // The common case, a regular file in a folder of the source, is
        // looked at in its folder as opened for the item before; a link is
        // judged by the link rule.
        std::string name;
        const int folder = rootRights ? -1 : sourceFolder.Of(c.copy.fromRelative, name);
        struct stat st;
        if (folder >= 0 && fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
        {
            c.fromKind = Entry::File;
            c.copy.checked = CCheckedFile(st);
        }
        else
            c.fromKind = sourceKind(*from, c.copy.fromRelative, c.copy.checked);
        c.toKind = entryKindBelow(*destination, c.copy.toRelative);
    }
    for (const Checked& c : files)
    {
        if (c.toKind == Entry::Unreachable)
            return E_INVALIDARG;
        if (c.fromKind == Entry::NotReadable)
            return refuseUnreadable(c.copy.from);
        if (c.fromKind == Entry::Link || c.fromKind == Entry::Folder || c.fromKind == Entry::Other ||
            c.fromKind == Entry::Unreachable)
            return E_INVALIDARG;
        if (c.fromKind == Entry::Missing)
            return E_FAIL;
        if (c.toKind == Entry::Folder || c.toKind == Entry::Other)
            return E_INVALIDARG;
    }
    if (FAILED(refused))
        return refused;
    if (copies)
    {
        copies->reserve(copies->size() + files.size());
        for (Checked& c : files)
        {
            c.copy.existed = c.toKind != Entry::Missing;
            copies->push_back(std::move(c.copy));
        }
    }
    return S_OK;
}

// Copies the files in order into the held destination. Each target is
// placed whole by the platform's copy (a temp file renamed over it, both in
// the target's folder as opened from the held one), so a kill leaves every
// target with its old or its new content, whichever files were done; the
// caller writes the manifest only after all of them are in. Folders on the
// way are made for nested hrefs, never through a link. The first failure
// stops the copies not yet started.
HRESULT copyFiles(const CHeldFolder& destination, const std::vector<FileCopy>& copies)
{
    if (copies.empty())
        return S_OK;
    ParentFolder targetFolder(destination);
    for (const FileCopy& copy : copies)
    {
        GalleryBeforeFileOperation();
        try
        {
            // The item is read through this one descriptor, opened below
            // the held source under the link rule and the read rule (its
            // name may have changed since it was looked at). The copy is of
            // the file checked as it was checked (what the space and the
            // bounds were reckoned with), from before its first byte to
            // after its last; an item replaced, rewritten, grown, shrunk or
            // gone since fails the install, which says which.
            std::string name;
            const int in = copy.source->OpenFile(copy.fromRelative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
            if (in < 0 && errno == EACCES && RunsWithRootRights())
                return refuseUnreadable(copy.from);
            if (in < 0 && errno == ENOENT)
                return refuseChanged(copy.from);
            if (in < 0)
                return errno == ELOOP || errno == ENOTDIR ? E_INVALIDARG : E_FAIL;
            const int folder = targetFolder.Of(copy.toRelative, name, copy.nested);
            if (folder < 0)
            {
                const int error = errno;
                close(in);
                return error == ELOOP || error == ENOTDIR ? E_INVALIDARG : E_FAIL;
            }
            const int copied = CopyOpenFileContentsAt(in, copy.checked, folder, name.c_str(), false);
            const bool changed = copied != 0 && !copy.checked.IsStill(in);
            close(in);
            if (changed)
                return refuseChanged(copy.from);
            if (copied != 0)
                return E_FAIL;
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

} // namespace

namespace
{

// Copies files that checkCollectionFiles passed from the collection's folder
// into destination.
HRESULT copyCheckedFiles(const CHeldFolder& destination, const std::vector<FileCopy>& copies)
{
    // A collection in the destination folder already has its files there.
    if (copies.empty() || sameFolder(*copies.front().source, destination))
        return S_OK;
    return copyFiles(destination, copies);
}

HRESULT mergeTrees(CGalleryManifest* gallery, CGalleryManifest* collection, CGalleryActivity** out);

long long fileSize(const CHeldFolder& folder, const std::string& relative)
{
    struct stat st;
    return folder.Stat(relative, st) && S_ISREG(st.st_mode) ? st.st_size : 0;
}

bool sameContents(const FileCopy& a, const CHeldFolder& folder, const std::string& b)
{
    const int fa = a.source->OpenFile(a.fromRelative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    const int fb = folder.OpenFile(b, O_RDONLY | O_NONBLOCK);
    bool same = fa >= 0 && fb >= 0;
    struct stat sa, sb;
    same = same && fstat(fa, &sa) == 0 && fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
           sa.st_size == sb.st_size;
    char ba[64 * 1024], bb[64 * 1024];
    for (off_t offset = 0; same && offset < sa.st_size;)
    {
        const ssize_t na = pread(fa, ba, sizeof ba, offset);
        const ssize_t nb = na > 0 ? pread(fb, bb, static_cast<size_t>(na), offset) : -1;
        same = na > 0 && nb == na && memcmp(ba, bb, static_cast<size_t>(na)) == 0;
        offset += na > 0 ? na : 0;
    }
    if (fa >= 0)
        close(fa);
    if (fb >= 0)
        close(fb);
    return same;
}

// The hrefs that the gallery's manifest and its installed-collection
// records list.
std::set<std::wstring> galleryHrefs(const CGalleryManifest* gallery, const CHeldFolder& content)
{
    std::set<std::wstring> hrefs;
    GalleryCollectHrefs(gallery, hrefs);
    CVeltraDirectoryPath uninstall = content.Path();
    uninstall.Append(L"Uninstall");
    CAtlArray<CVeltraFilePath> records;
    CGalleryInstalledManifest::ListRecords(uninstall, records, &content);
    for (const CVeltraFilePath& record : records)
    {
        CGalleryManifest* node = nullptr;
        if (FAILED(CGalleryManifest::Create(&node)) || !node)
            continue;
        if (node->Open(record.GetString(), nullptr, false, &content) == S_OK)
            GalleryCollectHrefs(node, hrefs);
        node->Cleanup();
        CGalleryManifest::Destroy(&node);
    }
    return hrefs;
}

// A file at a target that the gallery does not list is the user's, unless
// it already holds exactly what would be copied there (what a run that was
// stopped left): its href, or null when there is none.
const FileCopy* findUsersFile(const CGalleryManifest* gallery, const CHeldFolder& content,
                              const std::vector<FileCopy>& copies)
{
    std::set<std::wstring> known;
    bool loaded = false;
    for (const FileCopy& copy : copies)
    {
        if (!copy.existed)
            continue;
        if (!loaded)
        {
            known = galleryHrefs(gallery, content);
            loaded = true;
        }
        if (known.count(GalleryHrefKey(copy.href)) == 0 && !sameContents(copy, content, copy.toRelative))
            return &copy;
    }
    return nullptr;
}

// What the copies need on the destination's disk beyond what the files they
// replace free, plus room for the temp copy of the largest file.
long long spaceNeeded(const CHeldFolder& content, const std::vector<FileCopy>& copies)
{
    long long needed = 0;
    long long largest = 0;
    for (const FileCopy& copy : copies)
    {
        const long long size = copy.checked.Size();
        largest = std::max(largest, size);
        needed += std::max(0LL, size - (copy.existed ? fileSize(content, copy.toRelative) : 0LL));
    }
    return needed + largest;
}

// Removes the targets that did not exist before the copies.
void removeNewFiles(const CHeldFolder& content, const std::vector<FileCopy>& copies)
{
    for (const FileCopy& copy : copies)
    {
        struct stat st;
        if (!copy.existed && content.Stat(copy.toRelative, st) && S_ISREG(st.st_mode))
            content.RemoveFile(copy.toRelative);
    }
}

} // namespace

CAtlString GalleryTakeInstallProblem()
{
    CAtlString text = t_installProblem;
    t_installProblem.Empty();
    return text;
}

CAtlString GalleryTakeChangedFile()
{
    CAtlString path = t_changedFile;
    t_changedFile.Empty();
    return path;
}

HRESULT CGalleryManifest::CopyCollectionFiles(const CHeldFolder* destination) const
{
    std::shared_ptr<CHeldFolder> own;
    CAtlString why;
    const CHeldFolder* from = holdSource(this, nullptr, own, why);
    std::vector<FileCopy> copies;
    const HRESULT hr = checkCollectionFiles(this, destination, from, why, &copies);
    if (FAILED(hr) || copies.empty())
        return hr;
    return destination ? copyCheckedFiles(*destination, copies) : E_FAIL;
}

// --- Merging ------------------------------------------------------------------

HRESULT MergeActivities(CGalleryOrganization* organization, CGalleryActivity* parent,
                        CGalleryActivityList* target, CGalleryActivityList* source)
{
    if (!target || !source)
        return E_INVALIDARG;
    size_t i = 0;
    while (i < source->GetCount())
    {
        CGalleryActivity* a = source->GetAt(i);
        CGalleryActivity* t = a ? target->FindByIdentifier(
                                      CGalleryNode::GetIdentifier(reinterpret_cast<const CGalleryNode*>(a)))
                                : nullptr;
        if (!a)
        {
            ++i;
            continue;
        }
        if (t)
        {
            HRESULT hr = replaceTexts(t->metadata, a->metadata);
            if (SUCCEEDED(hr) && a->children && a->children->GetCount() > 0 && t->children)
                hr = MergeActivities(organization, t, t->children, a->children);
            if (FAILED(hr))
                return hr;
            size_t j = 0;
            FileIndex index(t->files);
            while (a->files && j < a->files->GetCount())
            {
                CGalleryFile* f = a->files->GetAt(j);
                CGalleryFile* tf = t->files ? index.Find(f) : nullptr;
                if (tf)
                {
                    hr = tf->SetHref(f->GetHref());
                    if (SUCCEEDED(hr))
                        hr = replaceTexts(tf->metadata, f->metadata);
                    if (SUCCEEDED(hr) && tf->metadata && f->metadata)
                        hr = tf->metadata->SetFormat(f->metadata->GetFormat());
                    if (SUCCEEDED(hr) && tf->metadata && f->metadata)
                        hr = tf->metadata->SetSortOverride(f->metadata->GetSortOverride());
                    if (FAILED(hr))
                        return hr;
                    ++j;
                }
                else
                {
                    hr = t->files->Add(f);
                    if (SUCCEEDED(hr))
                        hr = a->files->RemoveAt(j);
                    if (FAILED(hr))
                        return hr;
                    index.Add(f);
                    f->activity = t;
                }
            }
            ++i;
        }
        else
        {
            HRESULT hr = target->Add(a);
            if (SUCCEEDED(hr))
                hr = source->RemoveAt(i);
            if (FAILED(hr))
                return hr;
            a->parent = parent;
            a->SetOrganizationRecursive(organization);
        }
    }
    return S_OK;
}

HRESULT CGalleryManifest::MergeCollection(CGalleryManifest* collection, CGalleryActivity** out,
                                          const CHeldFolder* content)
{
    if (!collection)
        return E_INVALIDARG;
    CVeltraDirectoryPath folder;
    GetContentDirectory(folder);
    std::shared_ptr<CHeldFolder> own;
    const HRESULT hr = collection->CopyCollectionFiles(GalleryHeldOr(content, folder, own));
    return FAILED(hr) ? hr : mergeTrees(this, collection, out);
}

namespace
{

// The collection's organizations, categories and items moved or merged into
// the gallery's tree (in memory only).
HRESULT mergeTrees(CGalleryManifest* gallery, CGalleryManifest* collection, CGalleryActivity** out)
{
    CGalleryOrganizationArray* organizations = gallery->organizations;
    HRESULT hr = S_OK;
    CGalleryOrganizationArray* source = collection->organizations;
    size_t i = 0;
    while (source && i < source->GetCount())
    {
        CGalleryOrganization* o = source->GetAt(i);
        CGalleryOrganization* current = nullptr;
        CGalleryOrganization* t = o ? organizations->FindByIdentifier(CGalleryNode::GetIdentifier(
                                          reinterpret_cast<const CGalleryNode*>(o)))
                                    : nullptr;
        if (!o)
        {
            ++i;
            continue;
        }
        if (!t)
        {
            hr = organizations->Add(o);
            if (SUCCEEDED(hr))
                hr = source->RemoveAt(i);
            if (FAILED(hr))
                return hr;
            o->manifest = gallery;
            current = o;
        }
        else
        {
            hr = replaceTexts(t->metadata, o->metadata);
            if (SUCCEEDED(hr))
                hr = MergeActivities(t, nullptr, t->activities, o->activities);
            if (FAILED(hr))
                return hr;
            ++i;
            current = t;
        }
        if (out && current->activities && current->activities->GetCount() > 0)
            *out = current->activities->GetAt(0);
    }
    return S_OK;
}

} // namespace

// --- Installing -----------------------------------------------------------------

namespace
{

// The collection's manifest file open for reading below its held folder,
// under the link rule; checked to be a regular file on that one descriptor
// (a FIFO or device is never waited on).
struct ManifestSource
{
    ManifestSource(const CHeldFolder* folder, const CVeltraFilePath& path)
    {
        std::string relative;
        if (!folder || path.IsEmpty() || !folder->Below(path.GetString(), relative) || relative.empty())
            return;
        fd = folder->OpenFile(relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        refused = fd < 0 && errno == ELOOP;
        unreadable = fd < 0 && errno == EACCES && RunsWithRootRights();
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
        {
            close(fd);
            fd = -1;
        }
        if (fd >= 0)
            checked = CCheckedFile(st);
    }
    ~ManifestSource()
    {
        if (fd >= 0)
            close(fd);
    }
    ManifestSource(const ManifestSource&) = delete;
    ManifestSource& operator=(const ManifestSource&) = delete;
    bool IsOpen() const { return fd >= 0; }
    int fd = -1;
    CCheckedFile checked;    // when it was opened: the record is of it, or fails
    bool refused = false;    // a link the run may not follow
    bool unreadable = false; // refused by the read rule
};

} // namespace

HRESULT CGalleryInstalledManifest::Install(CGalleryManifest* gallery, CGalleryManifest** collection,
                                           CGalleryActivity** firstActivity, const CHeldFolder* contentHeld,
                                           const CHeldFolder* sourceHeld)
{
    if (!gallery || !collection || !*collection || !(*collection)->metadata)
        return E_INVALIDARG;
    CGalleryManifest* n = *collection;
    CVeltraDirectoryPath content;
    gallery->GetContentDirectory(content);
    if (content.IsEmpty())
        return E_INVALIDARG;
    // The collection's folder is held once: its manifest file and every
    // item are checked and read relative to it, under the link rule.
    std::shared_ptr<CHeldFolder> ownSource;
    CAtlString why;
    const CHeldFolder* from = holdSource(n, sourceHeld, ownSource, why);
    // The record is a byte copy of the collection's manifest file, opened
    // before anything changes so a missing one changes nothing; the kernel
    // copies its bytes at the end, as it was when opened, or the install
    // fails and says the manifest changed.
    const CVeltraFilePath manifestFile(CAtlString(n->GetManifestPath() ? n->GetManifestPath() : L""));
    const ManifestSource bytes(from, manifestFile);
    if (!bytes.IsOpen())
    {
        if (!from && why.Left(9) == L"refused: ")
        {
            t_installProblem = why;
            return E_INVALIDARG;
        }
        if (bytes.refused)
        {
            t_installProblem =
                L"refused: " + manifestFile.GetString() + CAtlString(L" is a link that another user owns");
            return E_INVALIDARG;
        }
        if (bytes.unreadable)
            return refuseUnreadable(manifestFile);
        return E_FAIL;
    }

    // Everything below the gallery's folder is reached through the folder
    // as held, never by its path.
    std::shared_ptr<CHeldFolder> own;
    const CHeldFolder* held = GalleryHeldOr(contentHeld, content, own);
    if (!held)
        return E_FAIL;
    // Every href is checked before anything is written, the record folder
    // included; then the files are copied and the trees merged in memory.
    std::vector<FileCopy> copies;
    HRESULT hr = checkCollectionFiles(n, held, from, why, &copies);
    if (FAILED(hr))
        return hr;
    // A record is never written through a linked "Uninstall" folder.
    if (!held->HoldBelow("Uninstall", true))
        return E_FAIL;
    const std::string record =
        std::string("Uninstall/") +
        CAtlStringToFileNameBytes(GetRecordFileName(n->metadata->GetIdentifier())).GetString();
    struct stat st;
    const bool existed = held->Stat(record, st);
    if (!sameFolder(*from, *held))
    {
        // A file of the user's is never overwritten (nor later deleted with
        // the collection): the package fails and says which.
        if (const FileCopy* users = findUsersFile(gallery, *held, copies))
        {
            t_installProblem =
                CAtlString(L"a file that is not part of the gallery is in the way: ") + users->to.GetString();
            return kGalleryInstallUsersFile;
        }
        // The disk must hold what the package brings before it is copied.
        struct statvfs vfs;
        const long long needed = spaceNeeded(*held, copies);
        if (fstatvfs(held->Fd(), &vfs) == 0)
        {
            const long long available =
                static_cast<long long>(vfs.f_bavail) * static_cast<long long>(vfs.f_frsize);
            if (needed > available)
            {
                CAtlString text;
                text.Format(L"the disk is full: %lld KB are needed in %ls, %lld KB are free",
                            (needed + 1023) / 1024, content.GetString().GetString(), available / 1024);
                t_installProblem = text;
                return kGalleryInstallDiskFull;
            }
        }
    }
    // The files as checked above (MergeCollection without a second check).
    hr = copies.empty() ? S_OK : copyCheckedFiles(*held, copies);
    // A manifest changed while the items were copied fails the install
    // before the gallery's tree takes the collection.
    if (SUCCEEDED(hr) && !bytes.checked.IsStill(bytes.fd))
        hr = refuseChanged(manifestFile);
    if (SUCCEEDED(hr))
        hr = mergeTrees(gallery, n, firstActivity);
    if (FAILED(hr))
    {
        // A package that fails half-way takes back the files it added.
        removeNewFiles(*held, copies);
        return hr;
    }
    GalleryBeforeFileOperation();
    if (!ReplaceFileContentsFromFile(*held, record, bytes.fd, bytes.checked))
    {
        removeNewFiles(*held, copies);
        return bytes.checked.IsStill(bytes.fd) ? E_FAIL : refuseChanged(manifestFile);
    }
    n->Cleanup();
    CGalleryManifest::Destroy(collection);
    return existed ? kGalleryInstallReplacedRecord : S_OK;
}

// --- Removing -----------------------------------------------------------------

HRESULT RemoveActivities(CGalleryActivityList* target, CGalleryActivityList* source, GalleryFileList& removed)
{
    if (!source || !target || !removed)
        return S_OK;
    for (size_t k = source->GetCount(); k-- > 0;)
    {
        CGalleryActivity* a = source->GetAt(k);
        const int index = a ? target->FindIndexByIdentifier(
                                  CGalleryNode::GetIdentifier(reinterpret_cast<const CGalleryNode*>(a)))
                            : -1;
        if (index < 0)
            continue;
        CGalleryActivity* t = target->GetAt(static_cast<size_t>(index));
        if (a->children && a->children->GetCount() > 0 && t->children && t->children->GetCount() > 0)
        {
            const HRESULT hr = RemoveActivities(t->children, a->children, removed);
            if (FAILED(hr))
                return hr;
        }
        if (a->files && a->files->GetCount() > 0 && t->files && t->files->GetCount() > 0)
        {
            FileIndex index(t->files);
            for (size_t j = a->files->GetCount(); j-- > 0;)
            {
                CGalleryFile* tf = index.Find(a->files->GetAt(j));
                const int fi = tf ? t->files->IndexOf(tf) : -1;
                if (fi < 0)
                    continue;
                const HRESULT hr = t->files->RemoveAt(static_cast<size_t>(fi));
                if (FAILED(hr))
                    return hr;
                index.Remove(tf);
                removed->AddTail(tf);
            }
        }
        if ((!t->files || t->files->GetCount() == 0) && (!t->children || t->children->GetCount() == 0))
        {
            const HRESULT hr = target->RemoveAt(static_cast<size_t>(index));
            if (FAILED(hr))
                return hr;
            t->DestroyTree();
            CGalleryActivity::Destroy(&t);
        }
    }
    return S_OK;
}

HRESULT CGalleryManifest::RemoveCollectionContent(CGalleryManifest* record, GalleryFileList* removedOut,
                                                  const CHeldFolder* content)
{
    if (!record)
        return E_INVALIDARG;
    GalleryFileList removed = std::make_shared<CAtlList<CGalleryFile*>>(10);
    CGalleryOrganizationArray* orgs = record->organizations;
    HRESULT hr = S_OK;
    for (size_t k = orgs ? orgs->GetCount() : 0; k-- > 0 && SUCCEEDED(hr);)
    {
        CGalleryOrganization* o = orgs->GetAt(k);
        const int index = o ? organizations->IndexOfIdentifier(
                                  CGalleryNode::GetIdentifier(reinterpret_cast<const CGalleryNode*>(o)))
                            : -1;
        if (index < 0)
            continue;
        CGalleryOrganization* t = organizations->GetAt(static_cast<size_t>(index));
        hr = RemoveActivities(t->activities, o->activities, removed);
        if (SUCCEEDED(hr) && (!t->activities || t->activities->GetCount() == 0))
        {
            hr = organizations->RemoveAt(static_cast<size_t>(index));
            if (SUCCEEDED(hr))
            {
                t->Cleanup();
                CGalleryOrganization::Destroy(&t);
            }
        }
    }
    if (removedOut)
        *removedOut = removed;
    else
        DeleteRemovedFiles(removed, true, content);
    return hr;
}

void CGalleryManifest::DeleteRemovedFiles(GalleryFileList& removed, bool destroy,
                                          const CHeldFolder* contentHeld)
{
    if (!removed)
        return;
    // Nodes still in the tree stay; a file some node still names stays.
    std::set<const CGalleryFile*> inTree;
    std::set<std::wstring> named;
    forEachCollectionFile(this,
                          [&](CGalleryFile* f)
                          {
                              inTree.insert(f);
                              if (f)
                                  named.insert(GalleryHrefKey(f->GetHref()));
                              return S_OK;
                          });
    CVeltraDirectoryPath folder;
    GetContentDirectory(folder);
    std::shared_ptr<CHeldFolder> own;
    const CHeldFolder* content = nullptr;
    bool tried = false;
    while (!removed->IsEmpty())
    {
        CGalleryFile* f = removed->RemoveHead();
        if (!f || inTree.count(f))
            continue;
        if (!named.count(GalleryHrefKey(f->GetHref())))
        {
            if (!tried)
                content = GalleryHeldOr(contentHeld, folder, own);
            tried = true;
            if (content)
                GalleryDeleteConfinedFile(*content, f->GetHref(), true);
        }
        if (destroy)
            destroyFile(f);
    }
}

HRESULT CGalleryInstalledManifest::Uninstall(CGalleryManifest* gallery, CGalleryManifest** record,
                                             const CHeldFolder* contentHeld)
{
    if (!gallery || !record || !*record)
        return E_INVALIDARG;
    CGalleryManifest* r = *record;
    CVeltraDirectoryPath content;
    gallery->GetContentDirectory(content);
    std::shared_ptr<CHeldFolder> own;
    const CHeldFolder* held = GalleryHeldOr(contentHeld, content, own);
    if (!held)
        return E_FAIL;
    GalleryFileList removed;
    HRESULT hr = gallery->RemoveCollectionContent(r, &removed, held);
    // The gallery is saved before any file goes, so its manifest never
    // names a missing item; a failed save deletes nothing.
    if (SUCCEEDED(hr))
        hr = gallery->SaveInPlace(held);
    if (FAILED(hr))
    {
        while (removed && !removed->IsEmpty())
            destroyFile(removed->RemoveHead());
        return hr;
    }
    // The files the record names count as removed too, so a run after an
    // interrupted one still deletes what that one left.
    std::set<std::wstring> candidates;
    GalleryCollectHrefs(r, candidates);
    std::set<std::wstring> named;
    GalleryCollectHrefs(gallery, named);
    gallery->DeleteRemovedFiles(removed, true, held);
    for (const std::wstring& href : candidates)
        if (!named.count(href))
            GalleryDeleteConfinedFile(*held, href.c_str(), true);

    const CVeltraFilePath recordFile(CAtlString(r->GetManifestPath() ? r->GetManifestPath() : L""));
    GalleryBeforeFileOperation();
    // Only a record reached through real folders is deleted (the name
    // itself, never what a link names): below the gallery's held folder, or
    // in a folder of its own held for it.
    if (recordFile.IsEmpty())
        return E_FAIL;
    std::shared_ptr<CHeldFolder> recordFolder;
    const CHeldFolder* folder = held;
    std::string name;
    if (!held->Below(recordFile.GetString(), name) || name.empty())
    {
        recordFolder = CHeldFolder::Hold(recordFile.GetDirectory());
        folder = recordFolder.get();
        name = recordFile.GetFileNameA().GetString();
    }
    struct stat st;
    if (!folder)
        return E_FAIL;
    const bool present = folder->Stat(name, st);
    if ((!present && errno != ENOENT) || (present && !folder->RemoveFile(name)))
        return E_FAIL;
    r->Cleanup();
    CGalleryManifest::Destroy(record);
    return S_OK;
}

// --- Matching -------------------------------------------------------------------

CGalleryActivity* CGalleryManifest::FindMatchingActivity(const CGalleryActivity* activity) const
{
    if (!activity)
        return nullptr;
    std::vector<const wchar_t*> chain; // from the activity up to the top
    for (const CGalleryActivity* a = activity; a; a = a->parent)
        chain.push_back(CGalleryNode::GetIdentifier(reinterpret_cast<const CGalleryNode*>(a)));
    const CGalleryOrganization* own = activity->organization;
    const wchar_t* orgId =
        own ? CGalleryNode::GetIdentifier(reinterpret_cast<const CGalleryNode*>(own)) : L"";
    for (size_t i = 0; organizations && i < organizations->GetCount(); ++i)
    {
        const CGalleryOrganization* o = organizations->GetAt(i);
        if (!o || wcscmp(CGalleryNode::GetIdentifier(reinterpret_cast<const CGalleryNode*>(o)), orgId) != 0)
            continue;
        const CGalleryActivityList* level = o->activities;
        bool found = true;
        for (size_t k = chain.size(); k-- > 1 && found;)
        {
            CGalleryActivity* step = level ? level->FindByIdentifier(chain[k]) : nullptr;
            found = step != nullptr;
            level = step ? step->children : nullptr;
        }
        if (!found || !level)
            continue;
        if (CGalleryActivity* match = level->FindByIdentifier(chain[0]))
            return match;
    }
    return nullptr;
}

// --- Pruning --------------------------------------------------------------------

void PruneMissingFiles(CGalleryActivityList* activities, CAtlArray<CAtlString>* names,
                       CAtlArray<CGalleryNode*>* removed, const CHeldFolder* content)
{
    if (!activities)
        return;
    size_t i = 0;
    while (i < activities->GetCount())
    {
        CGalleryActivity* a = activities->GetAt(i);
        if (!a)
        {
            ++i;
            continue;
        }
        PruneMissingFiles(a->children, names, removed, content);
        size_t j = 0;
        while (a->files && j < a->files->GetCount())
        {
            CGalleryFile* f = a->files->GetAt(j);
            CVeltraFilePath path;
            f->GetFilePath(path);
            // Looked for in the content folder as held, when it is.
            if (GalleryIsSafeHref(f->GetHref()) && GalleryFileExists(content, path))
            {
                if (names)
                    names->Add(path.GetFileName());
                ++j;
            }
            else if (SUCCEEDED(a->files->RemoveAt(j)))
            {
                if (removed)
                    removed->Add(reinterpret_cast<CGalleryNode*>(f));
            }
            else
                ++j;
        }
        if ((!a->files || a->files->GetCount() == 0) && (!a->children || a->children->GetCount() == 0) &&
            SUCCEEDED(activities->RemoveAt(i)))
        {
            if (removed)
                removed->Add(reinterpret_cast<CGalleryNode*>(a));
        }
        else
            ++i;
    }
}
