#pragma once
// Image file operations: encoder lookup by MIME type or extension, saving,
// loading, scaled copies, thumbnails, animation frames and picture sizes.

#include "drawing/VDImage.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/ComBase.h"
#include "platform/core/Geometry.h"
#include "platform/core/WinTypes.h"

#include <QString>

class CVeltraFilePath;

// 1 and the encoder id for "image/jpeg", "image/gif", "image/bmp",
// "image/tiff" and "image/png" (compared with case); -1 otherwise.
int GetEncoderClsid(const wchar_t* mime, GUID* id);
// The MIME type a path's extension names (".jpg", ".jpeg", ".gif", ".bmp",
// ".tif", ".tiff", without regard to case); "image/png" for any other.
const wchar_t* MimeTypeForPath(const QString& path);

HRESULT SaveImageToFile(VDImage* image, const CAtlString& path, const wchar_t* mime);
// A new image of the file (caller owns); the file is kept.
VDImage* LoadImage(const CAtlString& path);
VDBitmap* CreateScaledBitmap(int width, int height, VDImage* source);
unsigned GetImageFrameCount(VDImage* image, GUID* dimension);
// Delays in milliseconds, each a whole number of ten milliseconds and at least 100.
HRESULT GetFrameDelays(VDImage* image, CAtlArray<int>* delays);

// Operations on file paths.
// Decoded as a page image.
HRESULT LoadImageFromPath(VDImage** image, const CVeltraFilePath& path);
// Decoded for the use; E_FAIL when the file is missing, unreadable or its
// declared size is beyond the use.
HRESULT LoadImageFromPath(VDImage** image, const CVeltraFilePath& path, const VDImageUse& use);
// The file's first picture decoded scaled down to fit the box (never the
// whole canvas first), saved as a thumbnail of the box by SaveThumbnail.
bool SaveThumbnailOfFile(const CVeltraFilePath& source, const CVeltraFilePath& target, int maxWidth,
                         int maxHeight);
bool SaveThumbnail(VDImage* image, const CVeltraFilePath& path, int maxWidth, int maxHeight);
bool ConvertImageFileToPng(const CVeltraFilePath& source, const CVeltraFilePath& target);
CSize GetImageFileSize(CSize* size, const CVeltraFilePath& path);
