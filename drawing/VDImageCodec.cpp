/*
 * Maps MIME types to encoder ids through a fixed table and picks a MIME type from a path's
 * extension. The functions below wrap VDImage and VDBitmap for saving, loading, scaling and
 * reading animation frames. SaveImageToFile chains MimeTypeForPath and GetEncoderClsid before
 * VDImage::Save. CreateScaledBitmap draws the source into a new bitmap through a
 * VDGraphicsContext. GetFrameDelays relies on GetImageFrameCount for how many delays to read.
 */
#include "drawing/VDImageCodec.h"

#include "drawing/VDGraphicsContext.h"

#include <cwchar>
#include <vector>

namespace
{

struct EncoderEntry
{
    const wchar_t* mime;
    const GUID* id;
};

// Each MIME type appears once, so the first exact match in GetEncoderClsid is the only one.
const EncoderEntry kEncoders[] = {
    {L"image/jpeg", &VDEncoderJpg}, {L"image/gif", &VDEncoderGif}, {L"image/bmp", &VDEncoderBmp},
    {L"image/tiff", &VDEncoderTif}, {L"image/png", &VDEncoderPng},
};

} // namespace

int GetEncoderClsid(const wchar_t* mime, GUID* id)
{
    if (!mime || !id)
        return -1;
    for (const EncoderEntry& entry : kEncoders)
    {
        // Exact comparison with case: "IMAGE/PNG" matches nothing, gives -1 and leaves *id
        // untouched.
        if (std::wcscmp(entry.mime, mime) == 0)
        {
            *id = *entry.id;
            return 1;
        }
    }
    return -1;
}

const wchar_t* MimeTypeForPath(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a directory, so "dir.v2/file" has no extension and is
    // treated as PNG.
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/')))
        return L"image/png";
    // mid(dot) keeps the dot, so "a/Photo.JPG" gives ".jpg" after lowering.
    const QString ext = path.mid(dot).toLower();
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return L"image/jpeg";
    if (ext == QLatin1String(".gif"))
        return L"image/gif";
    if (ext == QLatin1String(".bmp"))
        return L"image/bmp";
    if (ext == QLatin1String(".tif") || ext == QLatin1String(".tiff"))
        return L"image/tiff";
    return L"image/png";
}

HRESULT SaveImageToFile(VDImage* image, const CAtlString& path, const wchar_t* mime)
{
    if (!image)
        return E_INVALIDARG;
    if (!mime)
        mime = MimeTypeForPath(QString(path));
    // A MIME type without an encoder leaves an id that matches none: PNG.
    GUID id;
    std::memset(&id, 0, sizeof(id));
    GetEncoderClsid(mime, &id);
    return image->Save(path, &id);
}

VDImage* LoadImage(const CAtlString& path)
{
    return new VDImage(path, false);
}

VDBitmap* CreateScaledBitmap(int width, int height, VDImage* source)
{
    if (width < 1 || height < 1)
        return nullptr;
    VDBitmap* bitmap = new VDBitmap(width, height);
    if (!bitmap->GetQImage() || bitmap->GetQImage()->isNull())
    {
        delete bitmap; // too large to allocate
        return nullptr;
    }
    HRESULT hr;
    {
        // The context lives only in this block, so it is gone before the bitmap is deleted or
        // handed to the caller.
        VDGraphicsContext context(static_cast<VDImage*>(bitmap));
        context.SetInterpolationMode(2);
        hr = context.DrawImage(source, 0, 0, width, height);
    }
    if (FAILED(hr))
    {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

unsigned GetImageFrameCount(VDImage* image, GUID* dimension)
{
    if (!image || !dimension)
        return 0;
    const unsigned dimensions = image->GetFrameDimensionsCount();
    // An image with no frame dimensions counts as one frame, with the dimension zeroed.
    if (dimensions == 0)
    {
        std::memset(dimension, 0, sizeof(GUID));
        return 1;
    }
    std::vector<GUID> ids(dimensions);
    std::memset(ids.data(), 0, sizeof(GUID) * dimensions);
    image->GetFrameDimensionsList(ids.data(), dimensions);
    // Only the first dimension is counted, and a count of 0 is reported as 1, so non-null
    // arguments always give at least 1.
    const unsigned count = image->GetFrameCount(&ids[0]);
    *dimension = ids[0];
    return count == 0 ? 1 : count;
}

HRESULT GetFrameDelays(VDImage* image, CAtlArray<int>* delays)
{
    if (!image)
        return E_FAIL;
    if (!delays)
        return E_INVALIDARG;
    delays->RemoveAll();
    GUID dimension;
    const unsigned frames = GetImageFrameCount(image, &dimension);
    // Fewer than two frames means no animation: E_FAIL, with delays already emptied.
    if (frames < 2)
        return E_FAIL;
    VDPropertyItem item;
    std::memset(&item, 0, sizeof(item));
    // The size is queried first and passed on; a null value after the call means no delay list.
    const unsigned size = image->GetPropertyItemSize(VDPropertyTagFrameDelay);
    if (FAILED(image->GetPropertyItem(VDPropertyTagFrameDelay, size, &item)) || !item.value)
        return E_FAIL;
    const int* hundredths = static_cast<const int*>(item.value);
    for (unsigned i = 0; i < frames; ++i)
    {
        // Delays are read as hundredths of a second: 5 becomes 50 ms and is raised to 100, while
        // 12 becomes 120 and is kept.
        const int ms = hundredths[i] * 10;
        delays->Add(ms < 100 ? 100 : ms);
    }
    // The property buffer is released here after its values are copied.
    delete[] hundredths;
    return S_OK;
}
