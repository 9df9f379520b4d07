// What a gallery item package holds, as its metadata's MIME type tells:
// "application/x-veltrasoft-galleryitem" followed by ";name=value"
// parameters (the content type, page use, animation, sound, link, ink, text).
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

#include <cstddef>

// The main type of every gallery item.
extern const char kGalleryItemMimeType[];

enum GalleryItemPackageKind
{
    GalleryItemPackageNone = 0,
    GalleryItemPackageTemplatePage = 1,
    GalleryItemPackageBackgroundPage = 2,
    GalleryItemPackageText = 3,
    GalleryItemPackageInk = 4,
    GalleryItemPackageSound = 5,
    GalleryItemPackageImage = 6,
    GalleryItemPackageFlash = 7,
    GalleryItemPackageVideo = 8,
};

// Case-sensitive search for the zero-terminated pattern in the first
// `length` bytes of data, from *offset on. True with *offset just past the
// first match; false when *offset is at or past the length or no whole
// match lies inside. An empty pattern matches at once (offset unchanged).
bool FindBytes(const unsigned char* data, size_t* offset, size_t length, const char* pattern);

// The kind the metadata bytes (UTF-8, as stored) tell: the main type, then
// the first of the kind markers found after it.
int ReadItemKindFromMetadata(const unsigned char* data, size_t length);
// The kind of the package's "metadata.xml" entry (any case); None when the
// package or the entry cannot be read.
int ReadPackageItemKind(const CVeltraFilePath& package);

class IAnnotation4Base;

// The MIME type of a gallery item made from the page object: the content
// type (vector page, image format, Flash, video, or the sound that replaces
// them), then the animation, sound, link kind, ink and text parameters.
CAtlString ComposeGalleryItemMimeType(IAnnotation4Base* object);
