// The fancy pen (type code 10): one ink stroke drawn by one or more pen inks
// (stroke templates, texture tiles or stamps). Pen type 3 is the stamp pen,
// whose points are laid out at equal spacing, one stamp per point.
#pragma once

#include "pages/AnnotationInkbased.h"

#include <vector>

class CPenInk;

class CoAnnotationFancyPen : public CAnnotationInkbased
{
public:
    explicit CoAnnotationFancyPen(IAnnotationOwner* owner);
    ~CoAnnotationFancyPen() override;

    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    HRESULT EraseAtPoint(int x, int y, int size, RECT* repaint) override;
    HRESULT EraseInRegion(const VDRegion* region, RECT* repaint) override;
    HRESULT EraseAlongSweep(const VDPointF& a, const VDPointF& b, const VDPointF& c, const VDPointF& d,
                            RECT* repaint) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    HRESULT SetPoints(const CAtlArray<VDPointF>* points) override;
    HRESULT BeginCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom) override;
    HRESULT ContinueCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom,
                           RECT* repaint) override;
    HRESULT EndCreate(VDGraphicsContext* context, float x, float y, float zoom) override;
    int GetAnnotationType() override { return AnnotationTypeFancyPen; }
    bool MustSaveAsImage(int mode) override;
    void DeflateForStroke(VDRectF& rect, float zoom) override;
    void DrawNewSegment(VDGraphicsContext* context, float zoom) override;
    CComPtr<IAnnotation4Base> CreatePiece(const CAtlArray<VDPointF>& points, bool firstPiece,
                                          bool lastPiece) override;

    HRESULT AddStampPoints(float x, float y, float extra);
    void RegeneratePens();
    void DoubleLonePoints();
    void Reset();
    void RespaceStamps(float extra);

    // Takes one reference on the ink.
    void AddInk(CPenInk* ink);
    size_t GetInkCount() const { return m_inks.size(); }
    CPenInk* GetInk(size_t index) const { return index < m_inks.size() ? m_inks[index] : nullptr; }
    int32_t GetPenType() const { return m_penType; }
    void SetPenType(int32_t type) { m_penType = type; }
    int32_t GetImageSize() const { return m_imageSize; }
    void SetImageSize(int32_t size) { m_imageSize = size; }
    float GetRecordedPenWidth() const { return m_recordedWidth; }

private:
    // Removes point j of the stamp pen (the erasers' step).
    void RemoveStamp(size_t j, RECT* repaint);

    std::vector<CPenInk*> m_inks;
    float m_recordedWidth;
    int32_t m_penType;
    int32_t m_imageSize;
};

// Whether the lock flags (property 4) share a bit with the mask.
bool HasLockFlag(IAnnotation4Base* object, int32_t mask);
// Property 22 and property 5 read as booleans (false when not answered).
bool IsGroupableAnnotation(IAnnotation4Base* object);
bool IsClonerAnnotation(IAnnotation4Base* object);
