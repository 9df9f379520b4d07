// What a gallery item is, from its MIME type: the type followed by
// ";"-separated parameters ("application/x-veltrasoft-galleryitem;
// x-original-type=image/xml+svg;x-veltrasoft-pagora-page=template"). The
// gallery view chooses icons and drop behaviour from the record.
#pragma once

#include "platform/files/FilePath.h"

#include <cstdint>

class CGalleryFormatInfo
{
public:
    // All fields 0, nothing classified (a node without metadata).
    CGalleryFormatInfo() = default;
    explicit CGalleryFormatInfo(const wchar_t* mimeType);
    // The "lom:format" of the package's "metadata.xml";
    // "application/octet-stream" when the entry or the element is missing.
    explicit CGalleryFormatInfo(const CVeltraFilePath& package);

    // Applies the rules to the fields as they are (normally cleared).
    void Classify(const wchar_t* mimeType);

    // 1 ordinary item, 2 page background, 3 sound, 4 page template.
    int32_t m_nItemType = 0;
    // 0 none, 1 background picture, 2 template, 3 animation or video,
    // 4 lesson file.
    int32_t m_nContentType = 0;
    // 0 none, 1 link to a page, 2 web link, 3 shortcut.
    int32_t m_nLinkType = 0;
    // 2 ordinary, 3 media, 4 lesson file or template, 5 lesson activity
    // (never changed once set), 6 website picture.
    int32_t m_nCategory = 0;
    uint8_t m_bFlash = 0;
    uint8_t m_bSound = 0;
};
