// The life cycle shared by the gallery's records: Create takes an empty out
// pointer (E_INVALIDARG otherwise), allocates a zero-filled record and runs
// its Init (a failing Init cleans up and frees it again); Destroy cleans the
// record up, frees it unless it lies inside a cache block, and nulls the
// pointer.
#pragma once

#include "gallery/model/GalleryText.h"
#include "platform/core/WinTypes.h"

#include <new>

template <class T> HRESULT GalleryCreateRecord(T** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    T* record = new (std::nothrow) T();
    if (!record)
        return E_OUTOFMEMORY;
    const HRESULT hr = record->Init();
    if (FAILED(hr))
    {
        record->Cleanup();
        delete record;
        return hr;
    }
    *out = record;
    return S_OK;
}

template <class T> void GalleryDestroyRecord(T** record)
{
    if (!record || !*record)
        return;
    (*record)->Cleanup();
    if (!GalleryIsCachedPointer(*record))
        delete *record;
    *record = nullptr;
}
