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

QSize DeclaredImageSize(QImageReader& reader)
{
    QIODevice* device = reader.device();
    if (device && reader.format() == "gif")
    {
        // "GIF87a" or "GIF89a", then the screen's width and height (16-bit,
        // little-endian).
        const QByteArray header = device->peek(10);
        if (header.size() == 10)
        {
            const auto byte = [&header](int i) { return int(static_cast<unsigned char>(header[i])); };
            return QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8);
        }
        return QSize();
    }
    return reader.size();
}

bool PrepareImageReader(QImageReader& reader, const VDImageUse& use, qint64* framePixels)
{
    reader.setAllocationLimit(use.allocationLimitMB);
    QIODevice* device = reader.device();
    const qint64 fileSize = device && reader.canRead() ? device->size() : 0;
    if (framePixels)
        *framePixels =
            std::min(use.maxFramePixels, std::max(kAlwaysAllowedPixels, kMaxPixelsPerFileByte * fileSize));
    const QSize declared = DeclaredImageSize(reader);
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
