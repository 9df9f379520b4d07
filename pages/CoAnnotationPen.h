// The pen stroke (type code 2): an ink stroke drawn with the object's colour,
// opacity, width, dash style and optional line-end markers.
#pragma once

#include "pages/AnnotationInkbased.h"

#include <vector>

class VDPen;

class CoAnnotationPen : public CAnnotationInkbased
{
public:
    explicit CoAnnotationPen(IAnnotationOwner* owner);

    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    int GetAnnotationType() override { return AnnotationTypePen; }
    void DrawNewSegment(VDGraphicsContext* context, float zoom) override;
    CComPtr<IAnnotation4Base> CreatePiece(const CAtlArray<VDPointF>& points, bool firstPiece,
                                          bool lastPiece) override;
};

// The `polyline` (or, for one point in save mode 4, `ellipse`) of a pen or
// highlighter stroke, around its link wrapper.
HRESULT SaveInkPolyline(CAnnotationInkbased* object, bool highlighter, int mode, IVeltraXMLWriter* writer,
                        int pageArgument);
// ` points="..."`, "x,y " with one decimal for every placed point, into the
// open start tag.
HRESULT WriteInkPointsAttribute(IVeltraXMLWriter* writer, CAnnotationInkbased* object);

// The points placed and unrotated, split into runs at unconnected points.
std::vector<std::vector<VDPointF>> CollectInkRuns(CAnnotationInkbased* object, bool rotate);
