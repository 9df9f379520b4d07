#include "drawing/VDImageUse.h"

#include <QIODevice>
#include <QImageReader>

#include <algorithm>

namespace
{

// Pixels any file may declare whatever its size.
constexpr qint64 kAlwaysAllowedPixels = qint64(1) << 20;
// The densest legitimate encodings (one-colour PNG, LZW at full code width)
// stay well below this many pixels per byte of the file.
constexpr qint64 kMaxPixelsPerFileByte = 16384;

bool IsVectorFormat(const QByteArray& format)
{
    return format == "svg" || format == "svgz";
}

} // namespace

VDImageUse VDImageUse::Page()
{
    return VDImageUse{16384, qint64(64) << 20, 256, QSize(), 1000, qint64(256) << 20};
}

VDImageUse VDImageUse::Thumbnail(int maxWidth, int maxHeight)
{
    return VDImageUse{16384, qint64(64) << 20, 64, QSize(std::max(maxWidth, 1), std::max(maxHeight, 1)),
                      1,     qint64(64) << 20};
}

namespace
{

// Whether the bytes begin like a GIF ("GIF"); if so, `screen` receives the
// logical screen when the signature is "GIF87a" or "GIF89a" and the header
// is whole (width and height follow it, 16-bit little-endian), and is left
// invalid otherwise.
bool ReadGifScreen(QIODevice* device, QSize* screen)
{
    const QByteArray header = device && device->isOpen() ? device->peek(10) : QByteArray();
    if (!header.startsWith("GIF"))
        return false;
    if (header.size() == 10 && (header.startsWith("GIF87a") || header.startsWith("GIF89a")))
    {
        const auto byte = [&header](int i) { return int(static_cast<unsigned char>(header[i])); };
        *screen = QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8);
    }
    return true;
}

} // namespace

QSize DeclaredImageSize(QImageReader& reader)
{
    // canRead() opens the device and asks the decoder whether it knows the
    // bytes; a reader that cannot read them declares nothing.
    if (!reader.canRead())
        return QSize();
    QSize screen;
    if (ReadGifScreen(reader.device(), &screen))
        return screen;
    return reader.size();
}

bool PrepareImageReader(QImageReader& reader, const VDImageUse& use, qint64* framePixels)
{
    reader.setAllocationLimit(use.allocationLimitMB);
    // The kind is told from the bytes before any decoder runs. A reader that
    // cannot tell it is refused: a file named .gif whose signature is broken
    // still gets the GIF decoder, which asked for the size would decode the
    // whole file (seconds and hundreds of megabytes for a few dozen bytes).
    if (!reader.canRead())
        return false;
    QIODevice* device = reader.device();
    const qint64 fileSize = device ? device->size() : 0;
    if (framePixels)
        *framePixels =
            std::min(use.maxFramePixels, std::max(kAlwaysAllowedPixels, kMaxPixelsPerFileByte * fileSize));
    QSize declared;
    if (ReadGifScreen(device, &declared))
    {
        if (!declared.isValid())
            return false; // "GIF" without a GIF's signature and screen
    }
    else
    {
        declared = reader.size();
        if (!declared.isValid())
            return true; // nothing declared: the allocation limit still holds
    }
    if (declared.width() > use.maxSide || declared.height() > use.maxSide)
        return false;
    const qint64 pixels = qint64(declared.width()) * declared.height();
    if (pixels > use.maxPixels)
        return false;
    if (!IsVectorFormat(reader.format()) && fileSize > 0 && pixels > kAlwaysAllowedPixels &&
        pixels / kMaxPixelsPerFileByte > fileSize)
        return false;
    if (!use.box.isEmpty() && (declared.width() > use.box.width() || declared.height() > use.box.height()))
        reader.setScaledSize(declared.scaled(use.box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return true;
}
