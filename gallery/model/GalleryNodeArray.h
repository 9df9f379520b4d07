// The operations shared by the gallery's arrays of node pointers (file
// arrays, activity lists, organization arrays, collection lists, folder
// arrays). An element table inside a loaded cache block is copied out before
// it changes.
#pragma once

#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"
#include "platform/core/WinTypes.h"

#include <cstddef>

// First index holding item, or -1.
template <class T> int GalleryNodeIndexOf(T* const* data, size_t count, const T* item)
{
    for (size_t i = 0; i < count; ++i)
        if (data[i] == item)
            return static_cast<int>(i);
    return -1;
}

// First element whose metadata identifier equals id under
// GalleryCompareStrings, or -1 (also for a null id).
template <class T> int GalleryNodeIndexOfIdentifier(T* const* data, size_t count, const wchar_t* id)
{
    if (!id)
        return -1;
    for (size_t i = 0; i < count; ++i)
        if (data[i] && data[i]->metadata &&
            GalleryCompareStrings(data[i]->metadata->GetIdentifier(), id) == 0)
            return static_cast<int>(i);
    return -1;
}

// Inserts item at index (index == count appends); the table grows by one.
template <class T> HRESULT GalleryNodeInsertAt(T*** data, size_t* count, size_t index, T* item)
{
    const HRESULT hr = GalleryRealloc(*count, *count + 1, data);
    if (FAILED(hr))
        return hr;
    for (size_t j = *count; j > index; --j)
        (*data)[j] = (*data)[j - 1];
    (*data)[index] = item;
    ++*count;
    return S_OK;
}

// Appends item to a table with spare capacity, growing it by the steps of
// GalleryNextCapacity when it is full; a cached table is copied out then.
template <class T> HRESULT GalleryNodeAppendGrowing(T*** data, size_t* count, size_t* capacity, T* item)
{
    if (*count == *capacity)
    {
        const size_t grown = GalleryNextCapacity(*capacity);
        const HRESULT hr = GalleryRealloc(*count, grown, data);
        if (FAILED(hr))
            return hr;
        *capacity = grown;
    }
    (*data)[(*count)++] = item;
    return S_OK;
}

// Removes element i (S_FALSE when out of range), copying a cached table out.
template <class T> HRESULT GalleryNodeRemoveAt(T*** data, size_t* count, size_t i)
{
    if (i >= *count)
        return S_FALSE;
    if (GalleryIsCachedPointer(*data))
    {
        const HRESULT hr = GalleryRealloc(*count, *count, data);
        if (FAILED(hr))
            return hr;
    }
    return GalleryArrayRemoveAt(i, count, sizeof(T*), reinterpret_cast<void**>(data));
}

// Adds every element of source (which may be target itself) with add;
// S_FALSE for an empty source, the first failure otherwise.
template <class Array, class Add> HRESULT GalleryNodeAddAll(const Array& source, Add add)
{
    if (source.count == 0)
        return S_FALSE;
    const size_t n = source.count;
    for (size_t i = 0; i < n; ++i)
    {
        const HRESULT hr = add(source.data[i]);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}
