// The pen stroke (type code 2): an ink stroke drawn with the object's colour,
// opacity, width, dash style and optional line-end markers.
#pragma once

#include "pages/AnnotationInkbased.h"

#include <memory>
#include <string>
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
// "x,y " with one decimal for every placed point.
std::string FormatInkPoints(CAnnotationInkbased* object);

// ` points="..."` with FormatInkPoints' text, into the open start tag.
HRESULT WriteInkPointsAttribute(IVeltraXMLWriter* writer, CAnnotationInkbased* object);

// While it lives, the point texts of the pen, highlighter and fancy pen
// objects among `objects` are made ahead on a few threads (when there are
// enough points to gain from it), and FormatInkPoints hands them out on this
// thread instead of formatting again; for ordinary pen and highlighter
// strokes the whole element in save `mode` is made ahead, which
// SaveInkPolyline writes as it stands. The objects must not change meanwhile.
class InkPointTextsAhead
{
public:
    InkPointTextsAhead(IAnnotation4Base* const* objects, size_t count, int mode);
    ~InkPointTextsAhead();
    InkPointTextsAhead(const InkPointTextsAhead&) = delete;
    InkPointTextsAhead& operator=(const InkPointTextsAhead&) = delete;

    struct Texts;

private:
    std::shared_ptr<Texts> m_texts;
    Texts* m_previous = nullptr;
};
// The points placed and unrotated, split into runs at unconnected points.
std::vector<std::vector<VDPointF>> CollectInkRuns(CAnnotationInkbased* object, bool rotate);
