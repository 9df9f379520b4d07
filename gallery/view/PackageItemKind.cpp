/*
 * Classifies gallery item packages from the raw bytes of their metadata.xml, and composes the MIME
 * type string that records a page object's kind. ReadPackageItemKind extracts metadata.xml from
 * the zip into memory and passes it to ReadItemKindFromMetadata, which looks for marker substrings
 * after the gallery item type instead of parsing XML. ComposeGalleryItemMimeType builds those same
 * parameter strings from the object's annotation type, raster format, sound, link, ink and text
 * state, which is how the two sides agree.
 */
#include "gallery/view/PackageItemKind.h"

#include "pages/AnnotationInterfaces.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageWriter.h"
#include "platform/archive/ZipHelpers.h"

#include <string>

#include <cstdlib>
#include <cstring>

const char kGalleryItemMimeType[] = "application/x-veltrasoft-galleryitem";

// On a match the offset moves past it: offset 0, data "abcxyz" and pattern "cx" leave the offset
// at 4. An empty pattern succeeds without moving, but only when the offset is still inside the
// data.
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
    // Without the gallery item type anywhere the package is None; markers are searched only from
    // just after its first occurrence.
    if (!FindBytes(data, &start, length, kGalleryItemMimeType))
        return GalleryItemPackageNone;
    // Each search restarts at start, so the markers may appear in any order in the type.
    const auto found = [&](const char* pattern)
    {
        size_t at = start;
        return FindBytes(data, &at, length, pattern);
    };
    // The table order is the priority and the first match wins: a text object's type also carries
    // x-original-type=image/xml+svg, but the text marker is checked before the image marker, so it
    // reads as Text.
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
    for (const auto& m : markers)
        if (found(m.pattern))
            return m.kind;
    // Sound needs both the sound flag and the audio/mp3 original type; a sound item's original
    // type is audio, so it never matches the image marker.
    if (found(";x-veltrasoft-pagora-sound=yes") && found(";x-original-type=audio/mp3"))
        return GalleryItemPackageSound;
    return GalleryItemPackageNone;
}

int ReadPackageItemKind(const CVeltraFilePath& package)
{
    BYTE* data = nullptr;
    DWORD size = 0;
    // A missing entry or an unreadable package reads as None.
    if (!ExtractZipEntryToMemory(package, CAtlString(L"metadata.xml"), &data, &size))
        return GalleryItemPackageNone;
    const int kind = ReadItemKindFromMetadata(data, size);
    std::free(data);
    return kind;
}

namespace
{

// False both when the property cannot be read and when its text is empty.
bool ReadText(IAnnotation4Base* object, int id, CAtlString& text)
{
    CStringProp property(id, CAtlString());
    if (FAILED(object->GetProperty(&property)))
        return false;
    text = property.value;
    return !text.IsEmpty();
}

const wchar_t* LinkKind(const CAtlString& link)
{
    const std::wstring text(link.GetString(), static_cast<size_t>(link.GetLength()));
    if (text.compare(0, 7, L"file://") == 0)
        return L"shortcut";
    if (text.compare(0, 7, L"page://") == 0)
        return L"page";
    for (const wchar_t* command : {L"firstPage();", L"lastPage();", L"nextPage();", L"previousPage();"})
        if (text == command)
            return L"page";
    return L"web";
}

} // namespace

CAtlString ComposeGalleryItemMimeType(IAnnotation4Base* object)
{
    CAtlString type(kGalleryItemMimeType);
    // A null object still gets a complete type, with the SVG original type.
    if (!object)
        return type + L";x-original-type=image/xml+svg";
    const wchar_t* content = L"image/xml+svg";
    bool animation = false;
    const int kind = object->GetAnnotationType();
    if (kind == AnnotationTypeFlash)
        content = L"application/x-shockwave-flash";
    else if (kind == AnnotationTypeVideo)
        content = L"flv-application/octet-stream";
    else if (kind == AnnotationTypeRasterImage)
    {
        CLongProp format(PropRasterImageType, 0);
        object->GetProperty(&format);
        // Format codes 1, 2 and 3 give JPEG, PNG and GIF, 4 gives GIF marked as animated, and 5
        // gives TIFF; an unread property stays 0 and keeps the SVG type.
        switch (format.value)
        {
        case 1:
            content = L"image/jpeg";
            break;
        case 2:
            content = L"image/png";
            break;
        case 3:
            content = L"image/gif";
            break;
        case 4:
            content = L"image/gif";
            animation = true;
            break;
        case 5:
            content = L"image/tiff";
            break;
        default:
            break;
        }
    }
    CAtlString sound;
    const bool hasSound = ReadText(object, PropSoundToken, sound);
    // A sound token replaces the original type with audio/mp3 whatever the object's kind.
    if (hasSound)
        content = L"audio/mp3";
    CAtlString link;
    const bool hasLink = ReadText(object, PropShortcut, link);

    type += L";x-original-type=";
    type += content;
    if (animation)
        type += L";x-veltrasoft-pagora-animation=yes";
    if (hasSound)
        type += L";x-veltrasoft-pagora-sound=yes";
    if (hasLink)
    {
        type += L";x-veltrasoft-pagora-link=";
        type += LinkKind(link);
    }
    if (IsInkOnlyAnnotation(object))
        type += L";x-veltrasoft-pagora-ink=yes";
    if (kind == AnnotationTypeText)
        type += L";x-veltrasoft-pagora-text=yes";
    return type;
}
