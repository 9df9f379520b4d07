/*
 * One process-wide set of reader callbacks sits behind a mutex: SetGalleryItemReaders replaces the
 * whole set, and each call copies the one callback it needs under the lock and runs it after
 * releasing it. Null output pointers answer E_POINTER, and an empty callback answers E_NOTIMPL or,
 * for the preview, null.
 */
#include "pages/rich/GalleryItemReaders.h"

#include <mutex>

namespace
{
std::mutex g_readersMutex;

GalleryItemReaders& Installed()
{
    // Built on first use, so the set exists whichever call comes first.
    static GalleryItemReaders readers;
    return readers;
}

// A copy of one reader, taken under the lock so that installing new readers
// while another thread reads stays safe.
template <typename Reader> Reader Take(Reader GalleryItemReaders::*member)
{
    std::lock_guard<std::mutex> lock(g_readersMutex);
    // Copying lets the reader run unlocked, so a slow reader does not block installing, and a
    // reader that installs readers itself does not deadlock.
    return Installed().*member;
}

HRESULT ReadFile(std::function<HRESULT(const CVeltraFilePath&, CVeltraFilePath*, IAnnotationOwner*)> reader,
                 const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner)
{
    // The output is checked before the owner: a call lacking both answers E_POINTER.
    if (!file)
        return E_POINTER;
    if (!owner)
        return E_INVALIDARG;
    return reader ? reader(item, file, owner) : E_NOTIMPL;
}
} // namespace

void SetGalleryItemReaders(GalleryItemReaders readers)
{
    std::lock_guard<std::mutex> lock(g_readersMutex);
    // Members left empty in the new set uninstall the old readers.
    Installed() = std::move(readers);
}

std::shared_ptr<VDImage> CreatePagePreview(const CVeltraFilePath& item, int page, float scale)
{
    const auto reader = Take(&GalleryItemReaders::createPagePreview);
    return reader ? reader(item, page, scale) : nullptr;
}

HRESULT LoadGalleryItemInk(const CVeltraFilePath& item, CAnnotationArray* objects)
{
    if (!objects)
        return E_POINTER;
    const auto reader = Take(&GalleryItemReaders::loadInk);
    return reader ? reader(item, objects) : E_NOTIMPL;
}

HRESULT GetGalleryItemPlainText(const CVeltraFilePath& item, CAtlString* text)
{
    if (!text)
        return E_POINTER;
    const auto reader = Take(&GalleryItemReaders::getPlainText);
    return reader ? reader(item, text) : E_NOTIMPL;
}

HRESULT GetGalleryItemHtmlText(const CVeltraFilePath& item, CAtlString* html)
{
    if (!html)
        return E_POINTER;
    const auto reader = Take(&GalleryItemReaders::getHtmlText);
    return reader ? reader(item, html) : E_NOTIMPL;
}

HRESULT GetGalleryItemImageFile(const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner)
{
    return ReadFile(Take(&GalleryItemReaders::getImageFile), item, file, owner);
}

HRESULT GetGalleryItemFlashFile(const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner)
{
    return ReadFile(Take(&GalleryItemReaders::getFlashFile), item, file, owner);
}

HRESULT GetGalleryItemVideoFile(const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner)
{
    return ReadFile(Take(&GalleryItemReaders::getVideoFile), item, file, owner);
}
