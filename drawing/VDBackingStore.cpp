/*
 * Keeps an off-screen bitmap together with a drawing context that paints into it. The constructor
 * creates both, clips the context to the store and fills opaque stores with a fixed colour. Clear,
 * DrawTo and SaveToFile do nothing or fail once DetachBitmap has handed the bitmap away. The
 * destructor and DetachBitmap both delete the context before the bitmap pointer is released.
 * DrawImageWithTransparency fades an image through a temporary premultiplied copy, then draws it.
 */
#include "drawing/VDBackingStore.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDImageCodec.h"

#include <QPainter>
#include <algorithm>

namespace
{
const int kPixelFormat32bppPARGB = 0x200A;
const uint32_t kOpaqueFill = 0xFFFF1493;
} // namespace

VDBackingStore::VDBackingStore(int width, int height, bool transparent)
    : m_bitmap(new VDBitmap(width, height, kPixelFormat32bppPARGB)), m_graphics(nullptr), m_width(width),
      m_height(height), m_transparent(transparent)
{
    // The context draws onto m_bitmap, which is why the destructor and DetachBitmap delete it
    // first.
    m_graphics = new VDGraphicsContext(static_cast<VDImage*>(m_bitmap));
    // The clip reaches one unit past the right and bottom edges, e.g. 0 to 101 by 0 to 51 for a
    // 100 by 50 store.
    const VDRectF all(0.0f, 0.0f, float(width + 1), float(height + 1));
    m_graphics->SetClip(all);
    if (!transparent)
    {
        VDSolidBrush fill{VDColor(kOpaqueFill)};
        m_graphics->FillRectangle(&fill, all);
    }
}

VDBackingStore::~VDBackingStore()
{
    delete m_graphics;
    m_graphics = nullptr;
    delete m_bitmap;
    m_bitmap = nullptr;
    m_width = 0;
    m_height = 0;
}

void VDBackingStore::Clear(const VDColor& colour)
{
    // A null context means the bitmap was detached, so clearing does nothing.
    if (!m_graphics)
        return;
    VDSolidBrush brush(colour);
    m_graphics->FillRectangle(&brush, 0, 0, m_width, m_height);
}

VDBitmap* VDBackingStore::DetachBitmap()
{
    delete m_graphics;
    m_graphics = nullptr;
    VDBitmap* bitmap = m_bitmap;
    m_bitmap = nullptr;
    return bitmap;
}

HRESULT VDBackingStore::DrawTo(VDGraphicsContext* target, float x, float y, float width, float height,
                               float sourceX, float sourceY, bool whole)
{
    if (!target || !m_bitmap)
        return E_INVALIDARG;
    // With whole set, the width and height arguments are ignored; otherwise all coordinates are
    // truncated toward zero, e.g. 10.7 becomes 10.
    const int w = whole ? m_width : int(width);
    const int h = whole ? m_height : int(height);
    return target->DrawImageSection(m_bitmap, int(x), int(y), int(sourceX), int(sourceY), w, h, 2);
}

bool VDBackingStore::IsLargeEnough(int, int, int width, int height) const
{
    return m_width >= width && m_height >= height;
}

bool VDBackingStore::IsLargeEnough(float x, float y, float width, float height) const
{
    // Unlike the integer overload, position counts here: x 20 with width 90 needs a store at least
    // 110 wide.
    return float(m_width) >= x + width && float(m_height) >= y + height;
}

void VDBackingStore::SaveToFile(const CAtlString& path, const wchar_t* mimeType)
{
    if (!m_bitmap)
        return;
    const wchar_t* mime = mimeType ? mimeType : MimeTypeForPath(QString(path));
    GUID encoder;
    // A negative result means no encoder was found for the MIME type, so nothing is written.
    if (GetEncoderClsid(mime, &encoder) < 0)
        return;
    m_bitmap->Save(path, &encoder);
}

void DrawImageWithTransparency(VDGraphicsContext* target, VDImage* image, int transparency,
                               const VDRectF& rect)
{
    if (!target || !image)
        return;
    const QImage* source = image->GetQImage();
    if (!source || source->isNull())
        return;
    // Transparency is clamped first, so 64 gives alpha 191, while 300 or -5 give alpha 0 or 255.
    const int alpha = 255 - std::clamp(transparency, 0, 255);
    QImage faded(source->size(), QImage::Format_ARGB32_Premultiplied);
    if (faded.isNull())
        return;
    faded.fill(QColor(0, 0, 0, alpha));
    {
        QPainter painter(&faded);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // SourceIn keeps the source colours but scales each pixel by the fill's alpha; an opaque
        // pixel drawn with alpha 191 ends at alpha 191.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.drawImage(QPointF(0, 0), *source);
    }
    // The painter's scope has closed by this point, so painting on faded is finished before it is
    // wrapped and drawn.
    VDImage temporary(faded);
    target->SetSmoothingMode(4);
    target->DrawImage(&temporary, rect);
}
