// The picture of a gallery item package: its "preview.png", optionally
// brought to the size of the package's page.
#pragma once

#include "platform/files/FilePath.h"

class VDImage;
struct VDImageUse;

// A new image (the caller owns it) of the package's "preview.png", or null
// when the package has none or it cannot be extracted. The picture lives in
// a private temporary file that goes with the image. With fit, a picture
// whose width is not the page width + 26 is redrawn at scale * (page size +
// 26), the page size read from the svg element in the first 1000 bytes of
// "page0.svg" (0 by 0 when they do not tell); null when a side is below one
// pixel.
VDImage* CreatePagePreview(const CVeltraFilePath& package, bool fit, float scale);

// The same picture for one use, read from the package into memory and
// decoded there (no file; the entry is held up to the ZIP layer's memory
// limit): a new image the caller owns, null when the package has none or it
// cannot be extracted, empty when it cannot be decoded or the use refuses it.
VDImage* ReadPagePreview(const CVeltraFilePath& package, const VDImageUse& use);

// The offset of the first character of the attribute's double-quoted value
// in the zero-terminated text, looking from `start` up to offset 999 for the
// name after a white-space byte; 0 when not found, when the first such name
// is not followed by "=" and a double quote, or when the white space runs
// past offset 990. The text is read no further than its terminator.
unsigned FindSvgAttributeValue(const char* text, unsigned start, const char* name);
