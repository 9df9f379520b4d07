// CPenInk: one ink of a fancy pen. It holds small page objects as its
// material and makes from the first of them a stroke pen (style 1), a
// texture-brush pen (style 2) or a stamp (style 3). Reference counted: every
// fancy pen that holds it holds one reference.
#pragma once

#include "pages/AnnotationInterfaces.h"

#include <vector>

class VDBitmap;
class VDPen;
class VDTextureBrush;

enum PenInkStyle : int32_t
{
    StrokeInk = 1,
    TextureInk = 2,
    StampInk = 3,
};

class CPenInk
{
public:
    CPenInk();
    virtual ~CPenInk();
    CPenInk(const CPenInk&) = delete;
    CPenInk& operator=(const CPenInk&) = delete;

    int32_t AddRef() { return ++m_refCount; }
    int32_t Release();

    // One "penink" group.
    HRESULT Load(TiXmlElement* element);
    // The ink's group, or in save mode 4 plain SVG over the points given.
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int order, const CAtlArray<VDPointF>* points,
                    int width);
    void PreparePen(float width);
    // Styles 1 and 2: the pen, built for the width when there is none yet.
    VDPen* GetPen(float width);
    void RestoreBrush();
    void SetStampSize(size_t index, float size);
    void DrawStamp(size_t index, float x, float y, float ignored, VDGraphicsContext* context, bool noCull);

    int32_t GetStyle() const { return m_style; }
    int32_t GetTileSize() const { return m_tileSize; }
    size_t GetObjectCount() const { return m_objects.GetCount(); }
    IAnnotation4Base* GetObject(size_t index) const;
    void AddObject(IAnnotation4Base* object);
    void SetStyle(int32_t style) { m_style = style; }

private:
    int32_t m_refCount;
    float m_stampSize;
    VDPen* m_pen;
    VDTextureBrush* m_brush;
    int32_t m_style;
    CAnnotationArray m_objects;
    VDBitmap* m_tile;
    int32_t m_tileSize;
    int32_t m_exportCounter;
};
