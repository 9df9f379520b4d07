/*
 * Builds and tears down a tree of repository folder nodes from the file system. CreateNode
 * allocates a node, and Initialize scans its directory. A folder that holds the manifest file
 * becomes one collection. Otherwise each eligible sub-folder becomes either a collection, added
 * through AddCollection and opened by the installed opener, or a child node built by recursion.
 * Clear frees a node's whole subtree and its two list records, while Release frees only the list
 * records and the node itself, so a subtree must be cleared before its root is released.
 * CGalleryFolderArray keeps the child pointers in a buffer grown and shrunk by the GalleryNode
 * helpers.
 */
#include "gallery/model/GalleryFolder.h"

#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryRecord.h"
#include "gallery/model/GalleryText.h"

#include <atomic>
#include <new>

namespace
{
const wchar_t kManifestFileName[] = L"imsmanifest.xml";

// Read and written atomically, so SetCollectionOpener on one thread and a build on another each
// see either the old pointer or the new one, never a torn value.
std::atomic<CGalleryFolder::CollectionOpener> g_collectionOpener{nullptr};

// A collection node for the manifest file, added to the list, then opened.
HRESULT AddCollection(CGalleryManifestList* list, const CVeltraFilePath& file)
{
    // Ownership moves to the list once Add succeeds. Before that, a failure destroys the manifest
    // here.
    CGalleryManifest* manifest = nullptr;
    HRESULT hr = CGalleryManifest::Create(&manifest);
    if (FAILED(hr))
        return hr;
    hr = manifest->SetManifestPath(file.GetString());
    if (SUCCEEDED(hr))
        hr = list->Add(manifest);
    if (FAILED(hr))
    {
        CGalleryManifest::Destroy(&manifest);
        return hr;
    }
    // An Open failure leaves the manifest in the list and returns the error. Initialize then
    // stops, and CreateNode's Clear destroys the list's manifests.
    const CGalleryFolder::CollectionOpener opener = g_collectionOpener.load();
    return opener ? opener(manifest, file) : manifest->Open(file.GetString(), nullptr, false);
}
} // namespace

HRESULT CGalleryFolder::Create(const CVeltraDirectoryPath& folderPath, CGalleryFolder** out)
{
    // *out must hold null, so an existing node is never overwritten or leaked through the
    // out-parameter.
    if (!out || *out)
        return E_INVALIDARG;
    CGalleryFolder* folder = new (std::nothrow) CGalleryFolder();
    if (!folder)
        return E_OUTOFMEMORY;
    // Only the path is set here. The kind comes from the member initializer, and no scan of the
    // directory is done.
    folder->path = folderPath;
    HRESULT hr = CGalleryManifestList::Create(&folder->manifests);
    if (SUCCEEDED(hr))
        hr = CGalleryFolderArray::Create(&folder->subFolders);
    if (FAILED(hr))
    {
        // The lists are still empty here, so releasing the records without Clear leaks nothing.
        Release(&folder);
        return hr;
    }
    *out = folder;
    return S_OK;
}

void CGalleryFolder::SetCollectionOpener(CollectionOpener opener)
{
    g_collectionOpener.store(opener);
}

HRESULT CGalleryFolder::CreateNode(const CVeltraDirectoryPath& folderPath, CGalleryFolder** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    CGalleryFolder* folder = new (std::nothrow) CGalleryFolder();
    if (!folder)
        return E_OUTOFMEMORY;
    // On failure Initialize may already have added collections and children. Clear frees them
    // before Release drops the node.
    const HRESULT hr = folder->Initialize(folderPath);
    if (FAILED(hr))
    {
        folder->Clear();
        Release(&folder);
        return hr;
    }
    *out = folder;
    return S_OK;
}

HRESULT CGalleryFolder::Initialize(const CVeltraDirectoryPath& folderPath)
{
    path = folderPath;
    // These are reset so that a node reused through Initialize starts with no parent. A caller
    // such as this function's loop sets the parent after the child is built.
    kind = GalleryNodeKind::Repository;
    metadata = nullptr;
    parent = nullptr;
    HRESULT hr = CGalleryManifestList::Create(&manifests);
    if (SUCCEEDED(hr))
        hr = CGalleryFolderArray::Create(&subFolders);
    if (FAILED(hr))
        return hr;

    const CVeltraFilePath own(path, CAtlString(kManifestFileName));
    // A folder with its own manifest is a single collection: its sub-folders are not scanned, and
    // the open result is returned directly.
    if (own.Exists())
        return AddCollection(manifests, own);

    CAtlArray<CVeltraDirectoryPath> folders;
    path.FindDirectories(CAtlString(L"*"), folders, false);
    for (const CVeltraDirectoryPath& folder : folders)
    {
        const CAtlString name = folder.GetName();
        // Names are skipped when empty, when they start with '.', or when they equal "CVS"
        // exactly, which is case-sensitive, so "cvs" is still scanned.
        if (name.IsEmpty() || name[0] == L'.' || name == L"CVS")
            continue;
        const CVeltraFilePath file(folder, CAtlString(kManifestFileName));
        if (file.Exists())
        {
            hr = AddCollection(manifests, file);
            if (FAILED(hr))
                return hr;
            continue;
        }
        CGalleryFolder* child = nullptr;
        // The child scans its own sub-folders here, so the tree is built depth-first. The child's
        // parent is still null while that scan runs.
        hr = CreateNode(folder, &child);
        if (FAILED(hr))
            return hr;
        child->parent = this;
        // A child that cannot be stored is freed and skipped; the build goes on and can still
        // return S_OK.
        if (FAILED(subFolders->Add(child)))
        {
            child->Clear();
            Release(&child);
        }
    }
    return S_OK;
}

bool CGalleryFolder::IsValid(const CGalleryFolder* folder, bool deep)
{
    if (!folder || folder->kind != GalleryNodeKind::Repository)
        return false;
    if (!deep)
        return true;
    if (!CGalleryFolderArray::IsValid(folder->subFolders, true))
        return false;
    // The parent is checked only shallowly. A deep check would walk the parent's sub-folders,
    // reach this node again and recurse without end.
    return folder->parent ? IsValid(folder->parent, false) : true;
}

void CGalleryFolder::DestroyLists()
{
    CGalleryManifestList::Destroy(&manifests);
    CGalleryFolderArray::Release(&subFolders);
}

void CGalleryFolder::Clear()
{
    // The subtree is freed first, then the record shells. DestroyLists alone would leak every
    // child and collection.
    if (subFolders)
        subFolders->DeleteAll();
    if (manifests)
        manifests->DestroyAll();
    DestroyLists();
}

void CGalleryFolder::Release(CGalleryFolder** folder)
{
    if (!folder || !*folder)
        return;
    (*folder)->DestroyLists();
    // A pointer that GalleryIsCachedPointer reports is not deleted, but the caller's pointer is
    // nulled either way.
    if (!GalleryIsCachedPointer(*folder))
        delete *folder;
    *folder = nullptr;
}

HRESULT CGalleryFolderArray::Create(CGalleryFolderArray** out)
{
    return GalleryCreateRecord(out);
}

void CGalleryFolderArray::Release(CGalleryFolderArray** array)
{
    if (!array || !*array)
        return;
    (*array)->Uninit();
    if (!GalleryIsCachedPointer(*array))
        delete *array;
    *array = nullptr;
}

HRESULT CGalleryFolderArray::Init()
{
    data = nullptr;
    capacity = count = 0;
    return S_OK;
}

void CGalleryFolderArray::Uninit()
{
    GalleryFree(&data);
    capacity = count = 0;
}

HRESULT CGalleryFolderArray::Add(CGalleryFolder* folder)
{
    if (!folder)
        return E_INVALIDARG;
    // Null entries are refused, so IndexOfPath's null check only guards against entries placed in
    // data by other means.
    return GalleryNodeAppendGrowing(&data, &count, &capacity, folder);
}

void CGalleryFolderArray::RemoveAt(size_t i)
{
    const size_t before = count;
    // Whether the buffer was cached is sampled before removal. If the helper then swaps in a
    // buffer of its own, capacity is set to the pre-removal count, and an emptied, freed buffer
    // sets capacity to 0.
    const bool cached = data && GalleryIsCachedPointer(data);
    GalleryNodeRemoveAt(&data, &count, i);
    if (!data)
        capacity = 0;
    else if (cached && !GalleryIsCachedPointer(data))
        capacity = before;
}

int CGalleryFolderArray::IndexOf(const CGalleryFolder* folder) const
{
    return GalleryNodeIndexOf(data, count, folder);
}

int CGalleryFolderArray::IndexOfPath(const CVeltraDirectoryPath& folderPath) const
{
    const CAtlString wanted = folderPath.GetString();
    // Entries are compared in order; the first match wins, and -1 means no match. For example, the
    // path of data[2] gives 2.
    for (size_t i = 0; i < count; ++i)
        if (data[i] && data[i]->path.GetString().Compare(wanted) == 0)
            return static_cast<int>(i);
    return -1;
}

CGalleryFolder* CGalleryFolderArray::FindByPath(const CVeltraDirectoryPath& folderPath) const
{
    const int i = IndexOfPath(folderPath);
    return i < 0 ? nullptr : data[i];
}

bool CGalleryFolderArray::IsValid(const CGalleryFolderArray* array, bool deep)
{
    if (!array)
        return false;
    // A missing buffer is valid only with count 0. With a buffer, the deep check recurses into
    // every folder node and, through it, into their sub-folder arrays.
    if (!array->data)
        return array->count == 0;
    if (!deep)
        return true;
    for (size_t i = 0; i < array->count; ++i)
        if (!CGalleryFolder::IsValid(array->data[i], true))
            return false;
    return true;
}

void CGalleryFolderArray::DeleteAll()
{
    // Each child's subtree is cleared before the child is released. Uninit then frees the pointer
    // buffer and sets count and capacity to 0, so the array is empty but still usable.
    for (size_t i = 0; i < count; ++i)
        if (data[i])
        {
            data[i]->Clear();
            CGalleryFolder::Release(&data[i]);
        }
    Uninit();
}
