// What a page object that accepts dropped gallery items takes out of an item
// package: the pen strokes of an ink item, the text of a text item, or the
// media file of an image, Flash or video item.
#pragma once

#include "pages/AnnotationInterfaces.h"
#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

class IAnnotationOwner;

// The page objects of an ink item: S_OK when every object of its page is
// ink (an empty page too); E_INVALIDARG for another kind or any other
// object; the failure of reading or loading the page otherwise.
HRESULT LoadInkItemAnnotations(const CVeltraFilePath& packagePath, CAnnotationArray& objects);

// The single text object of a text item: its plain text (paragraphs joined
// by one line feed) or its paragraphs as HTML. E_INVALIDARG for another kind
// or unless the page holds exactly one text object.
HRESULT GetGalleryItemText(const CVeltraFilePath& packagePath, CAtlString& text);
HRESULT GetGalleryItemHtmlText(const CVeltraFilePath& packagePath, CAtlString& html);

// The media file of a video, Flash or image item, as the owner makes the
// item's object and resolves its file reference. E_INVALIDARG for a null
// owner, another kind, not exactly one object of the type, or a file that is
// not there (the out argument then names the resolved path); the object's
// failure to give its reference otherwise.
HRESULT GetGalleryItemVideoFile(const CVeltraFilePath& packagePath, CVeltraFilePath& file,
                                IAnnotationOwner* owner);
HRESULT GetGalleryItemFlashFile(const CVeltraFilePath& packagePath, CVeltraFilePath& file,
                                IAnnotationOwner* owner);
HRESULT GetGalleryItemImageFile(const CVeltraFilePath& packagePath, CVeltraFilePath& file,
                                IAnnotationOwner* owner);

// Installs these readers (and the page preview) for the page objects' drop
// handling.
void InstallGalleryItemReaders();
