// Untrusted picture files through the drawing layer: frame counting, delays,
// frame selection, rotation and drawing of whatever the file decodes to.
// The bytes are written to a GIF-named file (GIF files take the frame path;
// Qt still picks the decoder by content).

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDImageCodec.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir; // below TMPDIR, removed at exit
    if (!dir.isValid())
        return 0;
    const QString path = dir.filePath(QStringLiteral("input.gif"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    VDImage image(CAtlString(path), false);
    GUID dimension;
    const unsigned frames = GetImageFrameCount(&image, &dimension);
    CAtlArray<int> delays;
    GetFrameDelays(&image, &delays);
    for (unsigned i = 0; i < frames && i < 8; ++i)
        image.SelectActiveFrame(&dimension, i);
    image.RotateFlip(int(size % 8));

    VDBitmap target(16, 16);
    {
        VDGraphicsContext context(static_cast<VDImage*>(&target));
        context.SetClip(VDRectF(0, 0, 17, 17));
        context.DrawImage(&image, VDRectF(0, 0, 16, 16));
        context.DrawImage(&image, VDPointF(-3, -5));
    }
    VDBitmap bitmap{CAtlString(path)};
    VDColor c;
    bitmap.GetPixel(0, 0, &c);
    return 0;
}
