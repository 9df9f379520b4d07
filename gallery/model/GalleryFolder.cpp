#include "gallery/model/GalleryFolder.h"

#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryRecord.h"
#include "gallery/model/GalleryText.h"

#include <new>

HRESULT CGalleryFolder::Create(const CVeltraDirectoryPath& folderPath, CGalleryFolder** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    CGalleryFolder* folder = new (std::nothrow) CGalleryFolder();
    if (!folder)
        return E_OUTOFMEMORY;
    folder->path = folderPath;
    HRESULT hr = CGalleryManifestList::Create(&folder->manifests);
    if (SUCCEEDED(hr))
        hr = CGalleryFolderArray::Create(&folder->subFolders);
    if (FAILED(hr))
    {
        Release(&folder);
        return hr;
    }
    *out = folder;
    return S_OK;
}

void CGalleryFolder::DestroyLists()
{
    CGalleryManifestList::Destroy(&manifests);
    CGalleryFolderArray::Release(&subFolders);
}

void CGalleryFolder::Clear()
{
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
    return GalleryNodeAppendGrowing(&data, &count, &capacity, folder);
}

void CGalleryFolderArray::RemoveAt(size_t i)
{
    const size_t before = count;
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

void CGalleryFolderArray::DeleteAll()
{
    for (size_t i = 0; i < count; ++i)
        if (data[i])
        {
            data[i]->Clear();
            CGalleryFolder::Release(&data[i]);
        }
    Uninit();
}
