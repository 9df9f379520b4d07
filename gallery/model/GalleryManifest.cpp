/*
 * Builds, tears down, checks and caches a collection node, and keeps the pointer list of
 * collections. Create allocates the node and Init makes its empty parts. ReleaseParts frees just
 * those parts, while Cleanup also deletes every organization's tree and, for an unpacked
 * collection, its temp folder; Destroy frees the node unless it lives inside a cache image.
 * WriteCache writes a 40-byte record of ten words and then patches in the offsets of what follows
 * it, and Relocate reads such a record back into a node whose paths the caller sets.
 */
#include "gallery/model/GalleryManifest.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryCacheBlock.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryRecord.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/core/ErrorText.h"

#include <cerrno>

namespace
{
// Record word positions.
enum : uint32_t
{
    // Byte offsets inside the 40-byte record; Relocate reads word offset / 4, so kOrganizations
    // (28) is word 7. The record's tenth word, at 36, has no name here.
    kMetadata = 0,
    kKind = 4,
    kManifestPath = 8,
    kSourcePath = 12,
    kFlags = 16,
    kCacheBlock = 20,
    kStringVersions = 24,
    kOrganizations = 28,
    kTimeStamp = 32,
};

void forgetThumbnails(const CGalleryManifest*)
{
    // The display resources keep no thumbnails in this process yet.
}
} // namespace

// *out must be null on entry. If Init fails, the parts it did make are released, the node is
// deleted and *out stays untouched.
HRESULT CGalleryManifest::Create(CGalleryManifest** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    CGalleryManifest* m = new (std::nothrow) CGalleryManifest();
    if (!m)
        return E_OUTOFMEMORY;
    const HRESULT hr = m->Init();
    if (FAILED(hr))
    {
        m->ReleaseParts();
        delete m;
        return hr;
    }
    *out = m;
    return S_OK;
}

// Every part pointer is nulled before any part is made, so after a failure ReleaseParts frees only
// what exists. Parts are made in the order time stamp, empty cache block, organization array,
// metadata, language strings; the first failure skips the rest.
HRESULT CGalleryManifest::Init()
{
    manifestPath = sourcePath = GalleryNilString;
    kind = GalleryNodeKind::Manifest;
    modified = extracted = 0;
    cacheBlock = nullptr;
    stringVersions = nullptr;
    organizations = nullptr;
    timeStamp = nullptr;
    HRESULT hr = GalleryFileTime::Create(&timeStamp);
    if (SUCCEEDED(hr))
        hr = GalleryCacheBlock::CreateEmpty(&cacheBlock);
    if (SUCCEEDED(hr))
        hr = CGalleryOrganizationArray::Create(&organizations);
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::Create(&metadata);
    if (SUCCEEDED(hr))
        hr = GalleryLanguageStrings::Create(&stringVersions);
    // Any success code collapses to S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// Frees the parts without touching the organizations' own contents; Cleanup deletes those first.
void CGalleryManifest::ReleaseParts()
{
    GalleryFileTime::Destroy(&timeStamp);
    GalleryStrFree(&sourcePath);
    GalleryStrFree(&manifestPath);
    CGalleryOrganizationArray::Destroy(&organizations);
    CGalleryNode::FreeMetadata(&metadata);
    GalleryLanguageStrings::Destroy(&stringVersions);
    GalleryCacheBlock::Destroy(&cacheBlock);
}

void CGalleryManifest::Cleanup()
{
    if (organizations)
    {
        organizations->DeleteAll();
        CGalleryOrganizationArray::Destroy(&organizations);
    }
    if (extracted)
    {
        // Only a folder the opening made below the per-user temp folder.
        CVeltraDirectoryPath folder;
        GetContentDirectory(folder);
        const CVeltraDirectoryPath temp = CVeltraDirectoryPath::GetTempDirectory();
        // Three guards come before anything is deleted: the folder is known, it is not the temp
        // folder itself, and its path begins with the temp folder's. A collection opened from
        // elsewhere therefore keeps its files even when flagged extracted.
        if (!folder.IsEmpty() && folder != temp && folder.StartsWith(temp))
        {
            folder.DeleteContents();
            folder.Remove();
        }
    }
    GalleryStrFree(&sourcePath);
    GalleryStrFree(&manifestPath);
    // The metadata's contents are freed before the record itself.
    if (metadata)
        metadata->FreeContents();
    CGalleryNode::FreeMetadata(&metadata);
    GalleryLanguageStrings::Destroy(&stringVersions);
    GalleryCacheBlock::Destroy(&cacheBlock);
}

void CGalleryManifest::Destroy(CGalleryManifest** manifest)
{
    if (!manifest || !*manifest)
        return;
    (*manifest)->ReleaseParts();
    // A node placed inside a cache image keeps its storage and only its parts are released; the
    // caller's pointer is nulled either way.
    if (!GalleryIsCachedPointer(*manifest))
        delete *manifest;
    *manifest = nullptr;
}

HRESULT CGalleryManifest::SetManifestPath(const wchar_t* path)
{
    // A null path is stored as the normal form of an empty string.
    const CAtlString normal = CVeltraFilePath(CAtlString(path ? path : L"")).GetString();
    return GalleryStrCopy(normal, &manifestPath);
}

HRESULT CGalleryManifest::SetSourcePath(const wchar_t* text)
{
    return GalleryStrCopy(text, &sourcePath);
}

void CGalleryManifest::GetContentDirectory(CVeltraDirectoryPath& out) const
{
    out = CVeltraFilePath(CAtlString(manifestPath ? manifestPath : L"")).GetDirectory();
}

bool CGalleryManifest::IsCurrent() const
{
    CGalleryLockGuard lock;
    const CVeltraFilePath path(CAtlString(manifestPath ? manifestPath : L""));
    // A missing or unnamed manifest file counts as current, as does a failure to create or read
    // the file time below.
    if (path.IsEmpty() || !path.Exists())
        return true;
    GalleryFileTime* fileTime = nullptr;
    if (FAILED(GalleryFileTime::Create(&fileTime)))
        return true;
    bool current = true;
    if (SUCCEEDED(fileTime->FromFile(path)))
        current = GalleryFileTime::Compare(fileTime, timeStamp) < 1;
    GalleryFileTime::Destroy(&fileTime);
    return current;
}

bool CGalleryManifest::IsValid(const CGalleryManifest* manifest, bool deep)
{
    if (!manifest)
        return false;
    if (manifest->kind == GalleryNodeKind::UnavailableManifest)
        return true;
    if (manifest->kind != GalleryNodeKind::Manifest)
        return false;
    if (!deep)
        return true;
    return GalleryFileTime::IsValid(manifest->timeStamp) &&
           GalleryLanguageStrings::IsValid(manifest->stringVersions, true) &&
           CGalleryMetadata::IsValid(manifest->metadata, true) &&
           CGalleryOrganizationArray::IsValid(manifest->organizations, true) && manifest->manifestPath &&
           manifest->sourcePath;
}

// Returns 0x1040 as soon as one organization is read-only, else 0x5048; the bits of 0x1040 are a
// subset of those of 0x5048.
uint32_t CGalleryManifest::GetAllowedOperations() const
{
    if (organizations)
        for (size_t i = 0; i < organizations->count; ++i)
            if (organizations->data[i] && organizations->data[i]->readOnly)
                return 0x1040;
    return 0x5048;
}

// Builds one organization holding one activity, each given a copy of a record whose title is the
// folder's name followed by display text 33 in parentheses. The title is set under "en" and under
// the gallery language, and the identifier is that folder path.
HRESULT CGalleryManifest::InitUnavailable(const wchar_t* path)
{
    kind = GalleryNodeKind::UnavailableManifest;
    CGalleryOrganization* organization = nullptr;
    CGalleryActivity* activity = nullptr;
    CGalleryMetadata* record = nullptr;
    CGalleryOrganization::Create(&organization);
    CGalleryActivity::Create(&activity);
    CGalleryMetadata::Create(&record);
    // All three parts are needed. If any allocation fails, the others are freed and the node is
    // left as it was apart from its kind, which is already set.
    if (!organization || !activity || !record)
    {
        CGalleryOrganization::Destroy(&organization);
        if (activity)
            activity->DestroyTree();
        CGalleryActivity::Destroy(&activity);
        CGalleryNode::FreeMetadata(&record);
        return E_OUTOFMEMORY;
    }
    activity->kind = GalleryNodeKind::UnavailableActivity;
    CVeltraDirectoryPath folder(CAtlString(path ? path : L""));
    folder.RemoveLastComponent();
    const CAtlString title = folder.GetName() + L" ( " + GetGalleryDisplayText(33, L"Not Connected") + L" ) ";
    record->GetTitles()->SetText(L"en", title);
    record->GetTitles()->SetText(CGallery::GetLanguage(), title);
    record->SetIdentifier(folder.GetString());
    CGalleryMetadata::CopyTo(record, activity->metadata);
    CGalleryMetadata::CopyTo(record, organization->metadata);
    // The node's old metadata, contents first, gives way to the new record.
    if (metadata)
    {
        metadata->FreeContents();
        CGalleryNode::FreeMetadata(&metadata);
    }
    metadata = record;
    if (organizations)
        organizations->Add(organization);
    // Links run both ways: the activity to its organization, and the organization to its
    // activities and to this manifest.
    activity->organization = organization;
    organization->activities->Add(activity);
    SetManifestPath(path);
    organization->manifest = this;
    return S_OK;
}

HRESULT CGalleryManifest::WriteCache(GalleryStream& stream) const
{
    if (!stream || !metadata || !organizations || !stringVersions)
        return E_INVALIDARG;
    const uint32_t start = GalleryStreamTell(stream);
    // modified goes in the low byte and extracted in the next one, so both set gives 0x101.
    const uint32_t flags = static_cast<uint32_t>(modified) | (static_cast<uint32_t>(extracted) << 8);
    HRESULT hr = S_OK;
    // Ten placeholder words (the 40-byte record) are written first; the slots are patched below
    // with offsets once the data they point at has been written.
    for (uint32_t w : {0u, static_cast<uint32_t>(kind), 0u, 0u, flags, 0u, 0u, 0u, 0u, 0u})
        if (SUCCEEDED(hr))
            hr = GalleryStreamWriteWord(stream, w);
    if (SUCCEEDED(hr))
        hr = GalleryStreamWriteString(stream, start, kManifestPath, manifestPath);
    // The cache records an empty source path.
    if (SUCCEEDED(hr))
        hr = GalleryStreamWriteString(stream, start, kSourcePath, L"");
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, kCacheBlock, 0);
    // The position is taken before the organizations are serialized, so the patched word points at
    // their start; metadata and string versions are placed the same way.
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, kOrganizations, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = organizations->Serialize(stream, start);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, kMetadata, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::Serialize(metadata, stream);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, kStringVersions, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = stringVersions->WriteCache(stream);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CGalleryManifest::Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryManifest** out)
{
    *out = nullptr;
    // The record must lie within the image and its kind word must be a manifest or an unavailable
    // manifest; anything else fails before any allocation.
    HRESULT hr = reader.EnterRecord(offset, kCacheRecordSize);
    if (FAILED(hr))
        return hr;
    const uint32_t kindWord = reader.Word(offset, kKind / 4);
    if (kindWord != static_cast<uint32_t>(GalleryNodeKind::Manifest) &&
        kindWord != static_cast<uint32_t>(GalleryNodeKind::UnavailableManifest))
        return E_FAIL;
    // The two path strings must be well formed even though the caller sets
    // both paths itself.
    wchar_t* unused = nullptr;
    // Both path strings are read only to check them, then dropped.
    hr = reader.GetString(reader.Word(offset, kManifestPath / 4), &unused);
    if (SUCCEEDED(hr))
        hr = reader.GetString(reader.Word(offset, kSourcePath / 4), &unused);
    CGalleryManifest* manifest = nullptr;
    if (SUCCEEDED(hr))
        hr = reader.New(&manifest);
    if (FAILED(hr))
        return hr;
    // The node is assembled on the stack, zero-filled, and copied into the reader's node only
    // after every part has relocated. cacheBlock, timeStamp and the flags therefore stay zero for
    // the caller to set.
    CGalleryManifest built = {};
    built.kind = static_cast<GalleryNodeKind>(kindWord);
    built.manifestPath = built.sourcePath = GalleryNilString;
    hr = CGalleryOrganizationArray::Relocate(reader, reader.Word(offset, kOrganizations / 4), manifest,
                                             offset, &built.organizations);
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::Relocate(reader, reader.Word(offset, kMetadata / 4), &built.metadata);
    if (SUCCEEDED(hr))
        hr = GalleryLanguageStrings::Relocate(reader, reader.Word(offset, kStringVersions / 4),
                                              &built.stringVersions);
    if (FAILED(hr))
        return hr;
    if (manifest)
        *manifest = built;
    *out = manifest;
    return S_OK;
}

// --- Collection list -----------------------------------------------------------

HRESULT CGalleryManifestList::Create(CGalleryManifestList** out)
{
    return GalleryCreateRecord(out);
}

void CGalleryManifestList::Destroy(CGalleryManifestList** list)
{
    GalleryDestroyRecord(list);
}

HRESULT CGalleryManifestList::Init()
{
    data = nullptr;
    count = 0;
    return S_OK;
}

void CGalleryManifestList::Cleanup()
{
    GalleryFree(&data);
    count = 0;
}

// Each manifest gets the full Cleanup before Destroy; then the array itself is freed and count
// reset.
void CGalleryManifestList::DestroyAll()
{
    for (size_t i = 0; i < count; ++i)
        if (data[i])
        {
            data[i]->Cleanup();
            CGalleryManifest::Destroy(&data[i]);
        }
    Cleanup();
}

HRESULT CGalleryManifestList::Add(CGalleryManifest* manifest)
{
    // 0xFFFFFFFF stands for one past the last entry.
    return InsertAt(0xFFFFFFFF, manifest);
}

HRESULT CGalleryManifestList::InsertAt(size_t i, CGalleryManifest* manifest)
{
    if (!manifest)
        return E_INVALIDARG;
    if (i == 0xFFFFFFFF)
        i = count;
    // An index past count fails with the HRESULT of the current errno, or E_FAIL when errno is
    // zero; the list is unchanged.
    if (i > count)
    {
        const int error = errno;
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    return GalleryNodeInsertAt(&data, &count, i, manifest);
}

HRESULT CGalleryManifestList::RemoveAt(size_t i)
{
    // An index out of range returns S_FALSE and changes nothing.
    if (i >= count)
        return S_FALSE;
    forgetThumbnails(data[i]);
    return GalleryNodeRemoveAt(&data, &count, i);
}

int CGalleryManifestList::FindIndex(const CGalleryManifest* manifest) const
{
    return GalleryNodeIndexOf(data, count, manifest);
}

int CGalleryManifestList::FindIndexByIdentifier(const wchar_t* id) const
{
    // A null id is searched as an empty string.
    return GalleryNodeIndexOfIdentifier(data, count, id ? id : L"");
}

CGalleryManifest* CGalleryManifestList::FindByIdentifier(const wchar_t* id) const
{
    const int i = FindIndexByIdentifier(id);
    return i < 0 ? nullptr : data[i];
}

int CGalleryManifestList::FindIndexByPath(const CVeltraFilePath& path) const
{
    const CAtlString wanted = path.GetString();
    // Each stored path is put through CVeltraFilePath before comparing, so both sides are in the
    // same normal form; null entries are skipped.
    for (size_t i = 0; i < count; ++i)
        if (data[i] && CVeltraFilePath(CAtlString(data[i]->manifestPath)).GetString() == wanted)
            return static_cast<int>(i);
    return -1;
}

bool CGalleryManifestList::IsValid(const CGalleryManifestList* list, bool deep)
{
    // A null array with a nonzero count is invalid. The deep check also fails on any null entry,
    // since IsValid rejects a null manifest.
    if (!list || (!list->data && list->count))
        return false;
    if (deep)
        for (size_t i = 0; i < list->count; ++i)
            if (!CGalleryManifest::IsValid(list->data[i], true))
                return false;
    return true;
}
