// The straight line (type code 4): one segment between two end points in
// page coordinates, saved as an SVG `line`. Its rectangle is always the
// bounding box of the ends and it never keeps a rotation: rotating and
// flipping move the ends.
#pragma once

#include "pages/AnnotationLinebased.h"

class CoAnnotationStraightLine : public CAnnotationLinebased
{
public:
    explicit CoAnnotationStraightLine(IAnnotationOwner* owner);

    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    RECT GetBounds(bool withHandles, float zoom) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    HRESULT BeginCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom) override;
    HRESULT ContinueCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom,
                           RECT* repaint) override;
    HRESULT EndCreate(VDGraphicsContext* context, float x, float y, float zoom) override;
    HRESULT RenderSelection(VDGraphicsContext* context, float zoom, int flags, bool active) override;
    HRESULT RenderTracker(VDGraphicsContext* context, float zoom) override;
    HRESULT PositionHandle(int handle, float zoom, float x, float y, bool keepAspect,
                           float* distance) override;
    HRESULT SetBoundsLTRB(float left, float top, float right, float bottom) override;
    HRESULT Offset(float dx, float dy) override;
    bool KeepGeometry(CAtlArray<float>* kept) override;
    void PutBackGeometry(const float** next) override;
    HRESULT SetRotation(float degrees) override;
    int GetAnnotationType() override { return AnnotationTypeStraightLine; }
    int HitTestHandles(const VDPointF& point, float zoom, int flags) override;
    int HitTestHyperlinkIndicator(int flags, const VDPointF& point, float zoom, CAtlString* text) override;
    int HitTestSoundIndicator(int flags, const VDPointF& point, float zoom, CAtlString* text) override;
    int HitTestBody(const VDPointF& point, float zoom, int flags) override;
    void DeflateForStroke(VDRectF& rect, float zoom) override;
    VDPointF GetCornerButtonPoint(float zoom) override;
    VDRectF GetHyperlinkIndicatorRect(float zoom) override;
    VDRectF GetSoundIndicatorRect(float zoom) override;
    void InflateForStroke(VDRectF& rect, float zoom) override;

    void UpdateRectFromEnds();
    void SetEndConstrained(float x, float y);
    VDPointF GetFirstEnd() const { return VDPointF(m_x1, m_y1); }
    VDPointF GetSecondEnd() const { return VDPointF(m_x2, m_y2); }
    void SetEnds(const VDPointF& first, const VDPointF& second);
    // 1 top-left to bottom-right, 2 top-right to bottom-left, 3 bottom-left to
    // top-right, 4 bottom-right to top-left.
    int32_t GetDirection() const;
    bool IsDraggingFirstEnd() const { return m_draggingFirst; }

private:
    float StrokeRoom() const;
    bool ShowsHyperlinkIndicator() const;
    bool ShowsSoundIndicator() const;
    VDPen* MakePen(VDColor colour, float width) const;

    float m_x1;
    float m_y1;
    float m_x2;
    float m_y2;
    bool m_draggingFirst;
    bool m_snap45;
};

// The point a dragged end goes to from (x, y), given the fixed end: snapped
// to the nearest 45 degrees with `snap`, else onto the axes when within 2.5
// degrees of them.
VDPointF ConstrainLineEnd(const VDPointF& fixed, float x, float y, bool snap);
