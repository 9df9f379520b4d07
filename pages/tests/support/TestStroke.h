// Test support: a small stroked object standing in for a pen stroke (type 2)
// where the ink classes are not linked: a `polyline` with "points",
// "stroke" and "stroke-width", drawn as connected lines. Answers property 16
// (its float width) and 2 (its integer width).
#pragma once

#include "pages/AnnotationBase.h"

namespace pagestest
{

class CTestStroke : public CAnnotationBase
{
public:
    explicit CTestStroke(IAnnotationOwner* owner) : CAnnotationBase(owner) {}

    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    HRESULT SetBoundsLTRB(float left, float top, float right, float bottom) override;
    // Its move changes more than the rectangle: a caller moves it back.
    bool KeepGeometry(CAtlArray<float>* kept) override
    {
        CAnnotationBase::KeepGeometry(kept);
        return false;
    }
    HRESULT Offset(float dx, float dy) override;
    HRESULT GetStrokePointsEx(bool rotate, CAtlArray<InkPoint>* points, bool native) override;
    int GetAnnotationType() override { return AnnotationTypePen; }

    // Points in page coordinates; the rectangle becomes their extent.
    void SetPoints(const CAtlArray<VDPointF>& points);
    const CAtlArray<VDPointF>& Points() const { return m_points; }
    void SetStroke(uint32_t colour, int width)
    {
        m_colour = colour;
        m_strokeWidth = width;
    }

private:
    CAtlArray<VDPointF> m_points;
    int m_strokeWidth = 3;
};

// Enters CTestStroke as the pen (type 2) for its lifetime.
class TestStrokeRegistration
{
public:
    TestStrokeRegistration();
    ~TestStrokeRegistration();
    TestStrokeRegistration(const TestStrokeRegistration&) = delete;
    TestStrokeRegistration& operator=(const TestStrokeRegistration&) = delete;
};

} // namespace pagestest
