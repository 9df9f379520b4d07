// CCompoundAnnotation: the base of every page object made of other page
// objects (groups, metafiles, and the question and table objects above this
// library). It keeps the children in stacking order (index 0 drawn first),
// keeps its rectangle equal to their rotated extent, lays them out again
// when it is resized, moved or dragged out, draws, hit-tests and writes them,
// and reads a property over all of them as one common value.
#pragma once

#include "pages/AnnotationBase.h"

class CCompoundAnnotation : public CAnnotationBase
{
public:
    explicit CCompoundAnnotation(IAnnotationOwner* owner);
    ~CCompoundAnnotation() override;

    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    HRESULT BeginCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom) override;
    HRESULT ContinueCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom,
                           RECT* repaint) override;
    HRESULT EndCreate(VDGraphicsContext* context, float x, float y, float zoom) override;
    HRESULT PositionHandle(int handle, float zoom, float x, float y, bool keepAspect,
                           float* distance) override;
    HRESULT SetBoundsLTRB(float left, float top, float right, float bottom) override;
    HRESULT Offset(float dx, float dy) override;
    bool KeepGeometry(CAtlArray<float>* kept) override;
    void PutBackGeometry(const float** next) override;
    HRESULT HandleClick() override;
    int HitTestHyperlinkIndicator(int flags, const VDPointF& point, float zoom, CAtlString* text) override;
    int HitTestSoundIndicator(int flags, const VDPointF& point, float zoom, CAtlString* text) override;
    int HitTestBody(const VDPointF& point, float zoom, int flags) override;
    void DeflateForStroke(VDRectF& rect, float zoom) override;
    void InflateForStroke(VDRectF& rect, float zoom) override;

    // The common value of a property over the children: S_OK when all that
    // answer agree, S_FALSE (value set to its marker) when they differ,
    // E_NOTIMPL when none answers.
    HRESULT GetChildrenProperty(CAnnProp* value);
    float GetChildrenStrokeExtent();
    // The topmost child hit with 2, 0x80 or 0x100, else (with flag 8) the
    // lowest answering 8; the code is 1 when nothing is hit. The child
    // comes with a reference for the caller.
    HRESULT HitTestChildren(const VDPointF& point, float zoom, int flags, int* code, IAnnotation4Base** child,
                            CAtlString* text);
    HRESULT HitTestChildren(const VDPointF& point, float zoom, int flags, int* code,
                            IAnnotation4Base** child);
    HRESULT HitTestChildrenAt(int x, int y, float zoom, int flags, int* code, IAnnotation4Base** child);
    // Maps the children from the current rectangle onto the new one.
    HRESULT ScaleChildrenTo(float x, float y, float width, float height);
    HRESULT RecalculateBounds();
    // Writes every child (turned by the compound's rotation unless this is
    // a metafile): 1 when a child answered 1, else the first failure, else 0.
    HRESULT SaveChildren(int mode, IVeltraXMLWriter* writer);
    HRESULT ReleaseChildren();

    const CAnnotationArray& Children() const { return m_children; }
    float GetStoredStrokeExtent() const { return m_strokeExtent; }

protected:
    CAnnotationArray m_children;
    VDPointF m_createStart;
    VDPointF m_createEnd;
    float m_strokeExtent;
};

// The centre of the object's GetBoundsLTRB.
VDPointF GetAnnotationCenter(IAnnotation4Base* object);
// Turns the object about the centre: its centre moves and the angle is
// added to its rotation. An angle of 0 does nothing.
void RotateAnnotationAbout(IAnnotation4Base* object, const VDPointF& centre, float angle);
