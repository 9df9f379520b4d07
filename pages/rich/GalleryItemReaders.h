// What the Flash object's drop data takes from gallery item packages: the
// item's page preview and readers of one page object's content. The readers
// live with the gallery services, above the page objects; they install
// themselves here at start-up with SetGalleryItemReaders. A reader that is
// not installed answers E_NOTIMPL (the preview: nothing).
#pragma once

#include "pages/AnnotationInterfaces.h"
#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

#include <functional>
#include <memory>

class IAnnotationOwner;
class VDImage;

struct GalleryItemReaders
{
    // The preview of the item's page (page index, scale), or null.
    std::function<std::shared_ptr<VDImage>(const CVeltraFilePath& item, int page, float scale)>
        createPagePreview;
    // S_OK with the page's pen strokes (or groups of them) for an ink item.
    std::function<HRESULT(const CVeltraFilePath& item, CAnnotationArray* objects)> loadInk;
    // The single text object's plain text / paragraphs as HTML.
    std::function<HRESULT(const CVeltraFilePath& item, CAtlString* text)> getPlainText;
    std::function<HRESULT(const CVeltraFilePath& item, CAtlString* html)> getHtmlText;
    // The file of the single image, Flash or video object, resolved through
    // the owner; S_OK only when the file exists.
    std::function<HRESULT(const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner)>
        getImageFile;
    std::function<HRESULT(const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner)>
        getFlashFile;
    std::function<HRESULT(const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner)>
        getVideoFile;
};

// Installs the readers (replacing all of them; an empty set uninstalls).
void SetGalleryItemReaders(GalleryItemReaders readers);

std::shared_ptr<VDImage> CreatePagePreview(const CVeltraFilePath& item, int page, float scale);
HRESULT LoadGalleryItemInk(const CVeltraFilePath& item, CAnnotationArray* objects);
HRESULT GetGalleryItemPlainText(const CVeltraFilePath& item, CAtlString* text);
HRESULT GetGalleryItemHtmlText(const CVeltraFilePath& item, CAtlString* html);
// These three need an owner: without one they answer E_INVALIDARG.
HRESULT GetGalleryItemImageFile(const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner);
HRESULT GetGalleryItemFlashFile(const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner);
HRESULT GetGalleryItemVideoFile(const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner);
