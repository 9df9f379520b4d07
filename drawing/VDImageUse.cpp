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
// logical screen when the signature is "GIF87a" or "GIF89a", the header is
// whole (width and height follow it, 16-bit little-endian) and neither side
// is 0, and is left invalid otherwise. An empty screen declares nothing: Qt
// then sizes its canvas from each frame, which no check here bounds.
bool ReadGifScreen(QIODevice* device, QSize* screen)
{
    const QByteArray header = device && device->isOpen() ? device->peek(10) : QByteArray();
    if (!header.startsWith("GIF"))
        return false;
    if (header.size() == 10 && (header.startsWith("GIF87a") || header.startsWith("GIF89a")))
    {
        const auto byte = [&header](int i) { return int(static_cast<unsigned char>(header[i])); };
        const QSize declared(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8);
        if (!declared.isEmpty())
            *screen = declared;
    }
    return true;
}

// What the bytes declare, told from the bytes before any decoder runs. The
// reader is set to pick its decoder by the bytes, not by the file name: Qt's
// GIF decoder, picked by a .gif name for bytes whose signature it rejects,
// decodes the whole file even to answer canRead() or size(). False when the
// kind cannot be told: no readable device, bytes that begin "GIF" without a
// GIF's signature and screen, or bytes no image format recognises.
// Otherwise `size` is the declared size, invalid when the format declares
// none.
bool ReadDeclaredSize(QImageReader& reader, QSize* size)
{
    *size = QSize();
    reader.setDecideFormatFromContent(true);
    QIODevice* device = reader.device();
    if (device == nullptr || (!device->isOpen() && !device->open(QIODevice::ReadOnly)))
        return false;
    if (ReadGifScreen(device, size))
        return size->isValid();
    if (reader.format().isEmpty())
        return false;
    *size = reader.size();
    return true;
}

} // namespace

QSize DeclaredImageSize(QImageReader& reader)
{
    QSize size;
    return ReadDeclaredSize(reader, &size) ? size : QSize();
}

bool PrepareImageReader(QImageReader& reader, const VDImageUse& use, qint64* framePixels)
{
    reader.setAllocationLimit(use.allocationLimitMB);
    QSize declared;
    if (!ReadDeclaredSize(reader, &declared))
        return false;
    const qint64 fileSize = reader.device()->size();
    if (framePixels)
        *framePixels =
            std::min(use.maxFramePixels, std::max(kAlwaysAllowedPixels, kMaxPixelsPerFileByte * fileSize));
    if (!declared.isValid())
        return true; // nothing declared: the allocation limit still holds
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
