// CoAnnotationShape: the filled and stroked shape (type 3), read from
// `rect`, `ellipse`, `polygon` and `path`. An ellipse is its rectangle; an
// outline is one or more closed sub-paths in native coordinates placed into
// the rectangle, always written back as a `path`. A picture fill shows as a
// diagonal hatch while the page editor asks for it.
//
// The stroke (width, dash style, the stroke attributes) is kept here; shapes
// have no line-end markers.
#pragma once

#include "pages/AnnotationBase.h"

#include <vector>

enum ShapeKind : int
{
    ShapeKindEllipse = 0,
    ShapeKindOutline = 1,
};

struct ShapeSubpath
{
    CAtlArray<VDPointF> points;
    // Scratch: the translucent fill's outline, refilled by Render.
    CAtlArray<VDPointF> inset;
};

class CoAnnotationShape : public CAnnotationBase
{
public:
    explicit CoAnnotationShape(IAnnotationOwner* owner);
    ~CoAnnotationShape() override;

    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    HRESULT SetStrokePoints(const POINT* points, int count, uint32_t colour, float width,
                            int transparency) override;
    RECT GetBounds(bool withHandles, float zoom) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    HRESULT GetStrokePointsEx(bool rotate, CAtlArray<InkPoint>* points, bool native) override;
    HRESULT BeginCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom) override;
    HRESULT ContinueCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom,
                           RECT* repaint) override;
    HRESULT EndCreate(VDGraphicsContext* context, float x, float y, float zoom) override;
    int GetAnnotationType() override { return AnnotationTypeShape; }
    HRESULT HandleClick() override;
    int HitTestBody(const VDPointF& point, float zoom, int flags) override;
    void DeflateForStroke(VDRectF& rect, float zoom) override;
    void InflateForStroke(VDRectF& rect, float zoom) override;

    void SetCurrentPoint(float x, float y);
    VDPointF GetPathPoint(size_t subpath, size_t index) const;
    VDPointF GetPathPointEx(size_t subpath, size_t index, bool transform, bool native);
    // Reads `d`: pairs of blank-separated tokens, 'M' starting a sub-path.
    void ParsePathData(const char* data);
    void BuildInsetOutline(size_t subpath, CAtlArray<VDPointF>* out) const;

    int GetKind() const { return m_kind; }
    size_t GetSubpathCount() const { return m_subpaths.size(); }
    const CAtlArray<VDPointF>& GetSubpathPoints(size_t i) const { return m_subpaths[i]->points; }
    int32_t GetStrokeWidth() const { return m_strokeWidth; }
    uint32_t GetFillColour() const { return static_cast<uint32_t>(m_fillColour); }
    bool IsPictureFillShown() const { return m_pictureFillShown; }

    // True when all corners and edge midpoints of the rectangle hit the
    // shape's empty inside.
    static bool IsRectInside(IAnnotation4Base* shape, float x, float y, float w, float h);
    // The largest square-ish area inside the shape as fractions of its box.
    static VDRectF FindTextArea(IAnnotation4Base* shape);

private:
    HRESULT LoadStrokeAttributes(TiXmlElement* element);
    HRESULT WriteStrokeAttributes(int mode, IVeltraXMLWriter* writer);
    void ResetNativeBounds();
    void AddToNativeBounds(const CAtlArray<VDPointF>& points);
    void ClearSubpaths();
    void PlacedPoints(size_t subpath, CAtlArray<VDPointF>* out) const;

    // Stroke part.
    int32_t m_strokeWidth;
    int32_t m_dashStyle;

    VDPointF m_dragStart;
    VDPointF m_dragCurrent;
    bool m_squareConstraint;
    bool m_pictureFill;
    int32_t m_kind;
    std::vector<ShapeSubpath*> m_subpaths;
    // Native bounds of all outline points.
    bool m_nativeEmpty;
    float m_nativeLeft;
    float m_nativeTop;
    float m_nativeRight;
    float m_nativeBottom;
    bool m_pictureFillShown;
    bool m_toggleState;
    bool m_commitPictureFill;
    int32_t m_fillColour;
};

// Drops consecutive equal points (within 0.0001), and a last point equal to
// the first.
void RemoveDuplicatePoints(CAtlArray<VDPointF>* points);
// Reverses an outline whose edge sum is negative.
void NormalizeOrientation(CAtlArray<VDPointF>* points);
