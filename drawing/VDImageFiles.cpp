// Image operations on file paths.

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImageCodec.h"
#include "platform/files/FilePath.h"

#include <memory>

// LoadImage always returns an object, so the result here depends only on the path existing, not on
// whether the file decodes.
HRESULT LoadImageFromPath(VDImage** image, const CVeltraFilePath& path)
{
    if (!image)
        return E_INVALIDARG;
    if (!path.Exists())
        return E_FAIL;
    *image = LoadImage(path.GetString());
    return *image ? S_OK : E_FAIL;
}

HRESULT LoadImageFromPath(VDImage** image, const CVeltraFilePath& path, const VDImageUse& use)
{
    if (!image)
        return E_INVALIDARG;
    if (!path.Exists())
        return E_FAIL;
    std::unique_ptr<VDImage> loaded(new VDImage(path.GetString(), false, use));
    // A refused or unreadable file gives a picture with no frames; that is the failure signal, and
    // the unique_ptr frees it.
    if (loaded->GetFrameCount(nullptr) == 0)
        return E_FAIL;
    *image = loaded.release();
    return S_OK;
}

bool SaveThumbnailOfFile(const CVeltraFilePath& source, const CVeltraFilePath& target, int maxWidth,
                         int maxHeight)
{
    VDImage* image = nullptr;
    // The thumbnail use already decodes the file scaled to fit the box, so the later scaling
    // starts from a small picture.
    if (FAILED(LoadImageFromPath(&image, source, VDImageUse::Thumbnail(maxWidth, maxHeight))))
        return false;
    std::unique_ptr<VDImage> owned(image);
    return SaveThumbnail(image, target, maxWidth, maxHeight);
}

bool SaveThumbnail(VDImage* image, const CVeltraFilePath& path, int maxWidth, int maxHeight)
{
    if (!image)
        return false;
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    if (w < 1 || h < 1)
        return false;
    // For 800×600 in a 200×200 box, the ratio is 1.33, giving 200×150. For 300×900 in a 200×100
    // box, the ratio is 0.33, giving 33×100. When the scaled side exceeds its bound it is clamped:
    // 400×300 in a 100×50 box gives 100×50.
    const double ratio = double(w) / double(h);
    int tw, th;
    if (ratio >= 1.0)
    {
        tw = std::max(maxWidth, 1);
        const int scaled = int(maxWidth / ratio);
        th = scaled <= maxHeight ? std::max(scaled, 1) : maxHeight;
    }
    else
    {
        th = std::max(maxHeight, 1);
        const int scaled = int(ratio * maxHeight);
        tw = scaled <= maxWidth ? std::max(scaled, 1) : maxWidth;
    }
    std::unique_ptr<VDBitmap> bitmap(CreateScaledBitmap(tw, th, image));
    if (!bitmap)
        return false;
    const QString ext = QString(path.GetExtension()).toLower();
    const wchar_t* mime =
        ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") ? L"image/jpeg" : L"image/png";
    GUID encoder;
    if (GetEncoderClsid(mime, &encoder) < 0)
        return false;
    return SUCCEEDED(bitmap->Save(path.GetString(), &encoder));
}

bool ConvertImageFileToPng(const CVeltraFilePath& source, const CVeltraFilePath& target)
{
    if (!source.Exists() || target.IsEmpty())
        return false;
    std::unique_ptr<VDImage> image(LoadImage(source.GetString()));
    // The result is the save's: a failed conversion is never reported as done.
    return SUCCEEDED(image->Save(target.GetString(), &VDEncoderPng));
}

CSize GetImageFileSize(CSize* size, const CVeltraFilePath& path)
{
    CSize result;
    result.cx = 0;
    result.cy = 0;
    std::unique_ptr<VDImage> image(LoadImage(path.GetString()));
    if (image)
    {
        const QString ext = QString(path.GetExtension()).toLower();
        // Metafile sizes are scaled by their resolution: a width of 1000 at a resolution of 192
        // gives 500. A resolution at or below 0.05 uses a scale of 0.01 instead.
        if (ext == QLatin1String(".wmf") || ext == QLatin1String(".emf"))
        {
            const float resolution = image->GetHorizontalResolution();
            const float scale = resolution > 0.05f ? 96.0f / resolution : 0.01f;
            result.cx = long(static_cast<long double>(image->GetWidth()) * scale);
            result.cy = long(static_cast<long double>(image->GetHeight()) * scale);
        }
        else
        {
            result.cx = image->GetWidth();
            result.cy = image->GetHeight();
        }
    }
    // The size is both returned and, when a pointer is given, written out; it is 0×0 only if no
    // image was made.
    if (size)
        *size = result;
    return result;
}
