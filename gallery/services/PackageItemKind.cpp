/*
 * Determines a gallery item package's kind by searching the raw bytes of its metadata.xml for
 * marker strings, without parsing the XML. ReadPackageItemKind extracts the entry into memory, and
 * ReadItemKindFromMetadata requires the gallery item MIME type before it tests the markers that
 * follow it.
 */
#include "gallery/services/PackageItemKind.h"

#include "platform/archive/ZipHelpers.h"

#include <cstdlib>
#include <cstring>

const char kGalleryItemMimeType[] = "application/x-veltrasoft-galleryitem";

// Searches from *offset and, on success, moves *offset just past the match. Example: in "abcabc"
// with offset 1, "abc" is found at 3 and the offset becomes 6. An empty pattern succeeds without
// moving; an offset at or beyond length fails.
bool FindBytes(const unsigned char* data, size_t* offset, size_t length, const char* pattern)
{
    if (!offset || !pattern || *offset >= length || !data)
        return false;
    const size_t size = std::strlen(pattern);
    if (size == 0)
        return true;
    if (size > length)
        return false;
    for (size_t at = *offset; at <= length - size; ++at)
        if (std::memcmp(data + at, pattern, size) == 0)
        {
            *offset = at + size;
            return true;
        }
    return false;
}

int ReadItemKindFromMetadata(const unsigned char* data, size_t length)
{
    size_t start = 0;
    if (!FindBytes(data, &start, length, kGalleryItemMimeType))
        return GalleryItemPackageNone;
    // Each marker is searched independently from just past the MIME type, so text before the MIME
    // type is never considered.
    const auto found = [&](const char* pattern)
    {
        size_t at = start;
        return FindBytes(data, &at, length, pattern);
    };
    static const struct
    {
        const char* pattern;
        GalleryItemPackageKind kind;
    } markers[] = {
        {";x-veltrasoft-pagora-page=background", GalleryItemPackageBackgroundPage},
        {";x-veltrasoft-pagora-page=template", GalleryItemPackageTemplatePage},
        {";x-veltrasoft-pagora-text=yes", GalleryItemPackageText},
        {";x-veltrasoft-pagora-ink=yes", GalleryItemPackageInk},
        {";x-original-type=image/", GalleryItemPackageImage},
        {"application/x-shockwave-flash", GalleryItemPackageFlash},
        {"flv-application/octet-stream", GalleryItemPackageVideo},
    };
    // The first entry that matches wins, so the table order decides between markers that occur
    // together.
    for (const auto& m : markers)
        if (found(m.pattern))
            return m.kind;
    // A sound package needs both markers after the MIME type, in either order.
    if (found(";x-veltrasoft-pagora-sound=yes") && found(";x-original-type=audio/mp3"))
        return GalleryItemPackageSound;
    return GalleryItemPackageNone;
}

int ReadPackageItemKind(const CVeltraFilePath& package)
{
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!ExtractZipEntryToMemory(package, CAtlString(L"metadata.xml"), &data, &size))
        return GalleryItemPackageNone;
    const int kind = ReadItemKindFromMetadata(data, size);
    std::free(data);
    return kind;
}
