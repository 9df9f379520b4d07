// The highlighter stroke (type code 9): a translucent marker stroke with a
// fixed opacity, no dash and no markers.
#pragma once

#include "pages/AnnotationInkbased.h"

class CoAnnotationHilighter : public CAnnotationInkbased
{
public:
    explicit CoAnnotationHilighter(IAnnotationOwner* owner);

    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    int GetAnnotationType() override { return AnnotationTypeHighlighter; }
    void DrawNewSegment(VDGraphicsContext* context, float zoom) override;
    CComPtr<IAnnotation4Base> CreatePiece(const CAtlArray<VDPointF>& points, bool firstPiece,
                                          bool lastPiece) override;
};
