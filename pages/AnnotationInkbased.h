// CAnnotationInkbased: the base of the freehand ink objects (pen,
// highlighter, fancy pen). It keeps the stroke as points in the coordinates
// they were captured in (native space) with their bounding box; the base
// part's rectangle places that box on the page. Live capture with
// smoothing, the ink width attributes, margins, bounds and hit tests live in
// AnnotationInkbased.cpp; erasing and splitting in AnnotationInkErasing.cpp.
#pragma once

#include "pages/AnnotationLinebased.h"
#include "pages/InkPoint.h"
#include "pages/PolylineSimplifier.h"
#include "pages/StrokeSmoother.h"

class CAnnotationInkbased : public CAnnotationLinebased
{
public:
    explicit CAnnotationInkbased(IAnnotationOwner* owner);
    ~CAnnotationInkbased() override;

    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SetStrokePoints(const POINT* points, int count, uint32_t colour, float width,
                            int transparency) override;
    RECT GetBounds(bool withHandles, float zoom) override;
    HRESULT EraseAtPoint(int x, int y, int size, RECT* repaint) override;
    HRESULT EraseInRegion(const VDRegion* region, RECT* repaint) override;
    HRESULT EraseAlongSweep(const VDPointF& a, const VDPointF& b, const VDPointF& c, const VDPointF& d,
                            RECT* repaint) override;
    HRESULT GetStrokePointsEx(bool rotate, CAtlArray<InkPoint>* points, bool native) override;
    HRESULT SetPoints(const CAtlArray<VDPointF>* points) override;
    HRESULT BeginCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom) override;
    HRESULT ContinueCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom,
                           RECT* repaint) override;
    HRESULT EndCreate(VDGraphicsContext* context, float x, float y, float zoom) override;
    HRESULT GetInkData(bool* piecesMade, CAnnotationArray* pieces) override;
    int HitTestBody(const VDPointF& point, float zoom, int flags) override;
    void DeflateForStroke(VDRectF& rect, float zoom) override;
    void InflateForStroke(VDRectF& rect, float zoom) override;

    // Draws the newest segment of a capture (the pen and highlighter do).
    virtual void DrawNewSegment(VDGraphicsContext* context, float zoom);
    // A new object of the subclass's own class from one run of placed points.
    virtual CComPtr<IAnnotation4Base> CreatePiece(const CAtlArray<VDPointF>& points, bool firstPiece,
                                                  bool lastPiece) = 0;

    // The ink width attributes, then the stroke attributes.
    HRESULT WriteInkAttributes(int mode, IVeltraXMLWriter* writer);

    // One point, placed (or native) and, with `rotate`, flipped and turned as
    // drawn.
    VDPointF GetPoint(size_t index, bool rotate, bool native);
    size_t GetPointCount() const { return m_points.GetCount(); }
    bool IsConnected(size_t index) const;
    float GetScale() const;
    float GetDrawnWidth() const;
    float GetStrokeMargin() const;
    float GetThicknessMultiplier() const { return m_thickness; }
    VDRectF GetNativeRect() const { return m_native; }
    bool IsCapturing() const { return m_capturing; }
    bool IsStartCut() const { return m_startCut; }
    bool IsEndCut() const { return m_endCut; }
    VDPointF MapToNative(const VDPointF& placed) const;
    // Inline for the writers, which map every point of a page.
    VDPointF MapToPlaced(const VDPointF& n) const
    {
        float x = m_native.width != 0.0f ? m_x + (n.x - m_native.x) * m_width / m_native.width
                                         : m_x + (n.x - m_native.x);
        float y = m_native.height != 0.0f ? m_y + (n.y - m_native.y) * m_height / m_native.height
                                          : m_y + (n.y - m_native.y);
        return VDPointF(x, y);
    }
    // The points in native space, GetPointCount() of them.
    const InkPoint* GetNativePoints() const { return m_points.GetData(); }
    bool AppendPoint(const VDPointF& point);
    void AppendPointAndDraw(VDGraphicsContext* context, const VDPointF& point, float zoom);
    void AddPointToRepaintRect(size_t index, RECT* rect);
    // The same for a point not (yet) in the array; `last` when it ends it.
    void AddInkPointToRepaintRect(const InkPoint& point, bool last, RECT* rect);
    HRESULT SimplifyStroke();

    // Point edits of the erasers.
    void SavePoints();
    void RemovePoint(size_t index);
    void CutBefore(size_t index, const VDPointF& point);
    void InsertGapPoint(size_t index, const VDPointF& point);
    void InsertCrossing(size_t index, const VDPointF& first, const VDPointF& second);
    void RemoveIsolatedPoints();

    // Grows the rectangle to take in the point (truncated to integers).
    static void IncludeInRect(RECT* rect, const VDPointF& point);

protected:
    friend class InkEraseWalk;

    // Replaces the points by these, all connected, and fits both rectangles
    // to them.
    void ReplacePoints(const CAtlArray<VDPointF>& points);
    // The repaint rectangle of a capture step: widened by the stroke width + 2
    // without a start cap, by six stroke widths with one.
    void WidenCaptureRepaint(RECT* rect) const;
    // The four corners of a sweep in native space and whether their box
    // reaches the native rectangle.
    bool PrepareSweep(const VDPointF& a, const VDPointF& b, const VDPointF& c, const VDPointF& d,
                      VDPointF corners[4], VDRectF* box);
    // Undoes rotation and flip, then maps into native space.
    VDPointF PrepareEraserPoint(const VDPointF& placed);
    // The placed rectangle widened by the stroke, truncated, grown by 1.
    RECT StrokeRepaintRect();

    float m_thickness;
    CStrokeSmoother m_smoother;
    CAtlArray<InkPoint> m_points;
    CAtlArray<InkPoint> m_savedPoints;
    VDRectF m_native;
    bool m_startCut;
    bool m_endCut;
    bool m_capturing;
};
