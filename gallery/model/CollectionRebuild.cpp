// Rebuilding a gallery collection from the records of what was installed.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/InstalledCollections.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/files/HeldFolder.h"
#include "platform/xml/FileOutput.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void destroyCollection(CGalleryManifest*& m)
{
    if (!m)
        return;
    m->Cleanup();
    CGalleryManifest::Destroy(&m);
}

// Frees an organization array's organizations (with their trees) and the array.
void destroyOrganizations(CGalleryOrganizationArray*& array)
{
    if (!array)
        return;
    array->DeleteAll();
    CGalleryOrganizationArray::Destroy(&array);
}

void freePruned(CAtlArray<CGalleryNode*>& nodes)
{
    for (size_t i = 0; i < nodes.GetCount(); ++i)
    {
        CGalleryNode* node = nodes[i];
        if (node->kind == GalleryNodeKind::File)
        {
            CGalleryFile* f = reinterpret_cast<CGalleryFile*>(node);
            f->CleanupAll();
            CGalleryFile::Destroy(&f);
        }
        else if (node->kind == GalleryNodeKind::Activity)
        {
            CGalleryActivity* a = reinterpret_cast<CGalleryActivity*>(node);
            a->DestroyTree();
            CGalleryActivity::Destroy(&a);
        }
    }
    nodes.RemoveAll();
}

// Below the content folder: the hrefs an interrupted rebuild had still to
// delete, one UTF-8 line each.
const char kPending[] = "Uninstall/rebuild.pending";

// A list of hrefs: read whole, up to this.
constexpr size_t kMaximumPendingBytes = size_t(64) << 20;

void readPending(const CHeldFolder& content, std::set<std::wstring>& hrefs)
{
    std::string all;
    if (!content.ReadFile(kPending, all, kMaximumPendingBytes))
        return;
    size_t start = 0;
    while (start < all.size())
    {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(start, end - start);
        if (!line.empty())
            hrefs.insert(GalleryHrefKey(UTF8ToCAtlString(CAtlStringA(line.c_str())).GetString()));
        start = end + 1;
    }
}

// The note is written in the held content folder's "Uninstall" (made when
// missing).
bool writePending(const CHeldFolder& content, const std::set<std::wstring>& hrefs)
{
    std::string text;
    for (const std::wstring& href : hrefs)
        if (href.find(L'\n') == std::wstring::npos)
            text += std::string(CAtlStringToUTF8(CAtlString(href.c_str())).GetString()) + "\n";
    if (!content.HoldBelow("Uninstall", true))
        return false;
    GalleryBeforeFileOperation();
    return ReplaceFileContents(content, kPending, text.data(), text.size());
}

// Merges one record's organizations into target by identifier.
HRESULT mergeRecord(CGalleryManifest* target, CGalleryManifest* record)
{
    CGalleryOrganizationArray* source = record->organizations;
    size_t i = 0;
    while (source && i < source->GetCount())
    {
        CGalleryOrganization* o = source->GetAt(i);
        if (!o)
        {
            ++i;
            continue;
        }
        CGalleryOrganization* t = target->organizations->FindByIdentifier(
            CGalleryNode::GetIdentifier(reinterpret_cast<const CGalleryNode*>(o)));
        if (!t)
        {
            HRESULT hr = target->organizations->Add(o);
            if (SUCCEEDED(hr))
                hr = source->RemoveAt(i);
            if (FAILED(hr))
                return hr;
            o->manifest = target;
            continue;
        }
        if (t->metadata && o->metadata)
        {
            t->metadata->keywords->Clear();
            t->metadata->titles->Clear();
            if (FAILED(t->metadata->keywords->AppendAll(o->metadata->keywords)) ||
                FAILED(t->metadata->titles->AppendAll(o->metadata->titles)))
                return E_OUTOFMEMORY;
        }
        const HRESULT hr = MergeActivities(t, nullptr, t->activities, o->activities);
        if (FAILED(hr))
            return hr;
        ++i;
    }
    return S_OK;
}

HRESULT rebuildLocked(CGalleryManifest* self, const CHeldFolder* given, CGalleryManifest*& target,
                      CGalleryOrganizationArray*& old);

} // namespace

HRESULT CGalleryManifest::RebuildFromInstalledRecords(const CHeldFolder* content)
{
    CGalleryManifest* target = nullptr;
    CGalleryOrganizationArray* old = nullptr;
    {
        CGalleryLockGuard lock;
        if (!lock.IsLocked())
            return lock.Result();
        const HRESULT hr = rebuildLocked(this, content, target, old);
        if (FAILED(hr))
            return hr;
    }
    // Observers run without the lock.
    CGallery::NotifyNodeChanged(GalleryEventNodeReplaced, reinterpret_cast<CGalleryNode*>(this));
    destroyCollection(target);
    destroyOrganizations(old);
    return S_OK;
}

namespace
{

HRESULT rebuildLocked(CGalleryManifest* self, const CHeldFolder* given, CGalleryManifest*& target,
                      CGalleryOrganizationArray*& old)
{
    CVeltraDirectoryPath uninstall;
    CGalleryInstalledManifest::GetUninstallDirectory(uninstall, self);
    CAtlArray<CVeltraFilePath> records;
    if (uninstall.IsEmpty() || GalleryStrIsEmpty(self->GetManifestPath()))
        return E_INVALIDARG;
    // The content folder is held; records behind a linked "Uninstall"
    // folder that the run may not follow are not the gallery's.
    CVeltraDirectoryPath content;
    self->GetContentDirectory(content);
    std::shared_ptr<CHeldFolder> own;
    const CHeldFolder* held = GalleryHeldOr(given, content, own);
    struct stat st;
    if (!held || (held->Stat("Uninstall", st) && !S_ISDIR(st.st_mode) &&
                  !(S_ISLNK(st.st_mode) && FollowLinkOwnedBy(st.st_uid))))
        return E_FAIL;
    CGalleryInstalledManifest::ListRecords(uninstall, records, held);

    HRESULT hr = CGalleryManifest::Create(&target);
    if (FAILED(hr))
        return hr;
    hr = target->SetManifestPath(self->GetManifestPath());

    // Every file an item or a record names before the rebuild may go once
    // nothing names it any more; no other file is touched.
    std::set<std::wstring> named;
    GalleryCollectHrefs(self, named);
    // What an interrupted rebuild had still to delete.
    readPending(*held, named);

    for (size_t i = 0; SUCCEEDED(hr) && i < records.GetCount(); ++i)
    {
        CGalleryManifest* record = nullptr;
        hr = CGalleryManifest::Create(&record);
        if (SUCCEEDED(hr))
        {
            // A record that cannot be read would lose its collection's
            // files: the rebuild stops with nothing changed.
            const CAtlString path = records[i].GetString();
            hr = record->Open(path.GetString(), nullptr, false, held);
            if (hr == S_FALSE)
                hr = E_FAIL;
        }
        if (SUCCEEDED(hr))
        {
            GalleryCollectHrefs(record, named);
            hr = mergeRecord(target, record);
        }
        destroyCollection(record);
    }
    if (FAILED(hr))
    {
        destroyCollection(target);
        return hr;
    }
    if (self->metadata && target->metadata)
        CGalleryMetadata::CopyTo(self->metadata, target->metadata);

    // Items whose files are gone leave the tree.
    CAtlArray<CAtlString> names;
    CAtlArray<CGalleryNode*> pruned;
    for (size_t i = 0; i < target->organizations->GetCount(); ++i)
        PruneMissingFiles(target->organizations->GetAt(i)->activities, &names, &pruned, held);
    freePruned(pruned);

    // The files to delete once the new manifest is in place are noted
    // first, so a rebuild run after an interrupted one still deletes them.
    std::set<std::wstring> kept;
    GalleryCollectHrefs(target, kept);
    std::set<std::wstring> doomed;
    for (const std::wstring& href : named)
        if (!kept.count(href) && href != L"imsmanifest.xml")
            doomed.insert(href);
    if (!doomed.empty() && !writePending(*held, doomed))
    {
        destroyCollection(target);
        return E_FAIL;
    }

    // The rebuilt organizations replace the old ones; a failed save puts
    // the old ones back and deletes nothing.
    hr = CGalleryOrganizationArray::Create(&old);
    if (SUCCEEDED(hr) && self->organizations->GetCount() > 0)
        hr = old->AddAll(self->organizations);
    if (FAILED(hr))
    {
        if (old)
            CGalleryOrganizationArray::Destroy(&old);
        destroyCollection(target);
        return hr;
    }
    self->organizations->RemoveAll();
    hr = target->organizations->GetCount() > 0 ? self->organizations->AddAll(target->organizations) : S_OK;
    if (SUCCEEDED(hr))
    {
        for (size_t i = 0; i < self->organizations->GetCount(); ++i)
            self->organizations->GetAt(i)->manifest = self;
        target->organizations->RemoveAll();
        self->SetModified(true);
        hr = self->SaveInPlace(held);
    }
    if (FAILED(hr))
    {
        // The rebuilt organizations go back to the target and die with it.
        target->organizations->RemoveAll();
        for (size_t i = 0; i < self->organizations->GetCount(); ++i)
        {
            self->organizations->GetAt(i)->manifest = target;
            target->organizations->Add(self->organizations->GetAt(i));
        }
        self->organizations->RemoveAll();
        self->organizations->AddAll(old);
        old->RemoveAll();
        CGalleryOrganizationArray::Destroy(&old);
        destroyCollection(target);
        return hr;
    }

    for (const std::wstring& href : doomed)
        GalleryDeleteConfinedFile(*held, href.c_str(), false);
    if (held->Stat(kPending, st))
    {
        GalleryBeforeFileOperation();
        held->RemoveFile(kPending);
    }
    return S_OK;
}

} // namespace
