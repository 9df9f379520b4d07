#pragma once
// An off-screen drawing target: a bitmap with a drawing context on it, whose
// clip always covers the store.

#include "drawing/VDTypes.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

class VDBitmap;
class VDGraphicsContext;
class VDImage;

class VDBackingStore
{
public:
    // Opaque stores start filled with 0xFFFF1493 until cleared or drawn over.
    VDBackingStore(int width, int height, bool transparent);
    VDBackingStore(const VDBackingStore&) = delete;
    VDBackingStore& operator=(const VDBackingStore&) = delete;
    virtual ~VDBackingStore();

    VDGraphicsContext* GetGraphics() const { return m_graphics; }
    VDBitmap* GetBitmap() const { return m_bitmap; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    void Clear(const VDColor& colour);
    // Ends painting and hands the bitmap to the caller (null the second time).
    VDBitmap* DetachBitmap();
    HRESULT DrawTo(VDGraphicsContext* target, float x, float y, float width, float height, float sourceX,
                   float sourceY, bool whole);
    bool IsLargeEnough(int x, int y, int width, int height) const;
    bool IsLargeEnough(float x, float y, float width, float height) const;
    // A null MIME type is chosen from the path's extension.
    void SaveToFile(const CAtlString& path, const wchar_t* mimeType);

private:
    VDBitmap* m_bitmap;
    VDGraphicsContext* m_graphics;
    int m_width;
    int m_height;
    bool m_transparent;
};

// Draws the image scaled into the rectangle with every pixel's alpha
// multiplied by (255 - transparency) / 255; transparency is limited to 0..255.
void DrawImageWithTransparency(VDGraphicsContext* target, VDImage* image, int transparency,
                               const VDRectF& rect);
