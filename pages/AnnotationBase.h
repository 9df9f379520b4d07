// CAnnotationBase: the shared implementation of every page object. It holds
// what all objects have (rectangle, rotation and flips, opacity, lock flags,
// hyperlink, sound, comment, scripts, snap hint, metadata token, vendor
// data), answers their properties by id, reads and writes the SVG
// attributes every element shares, and gives every operation of
// IAnnotation4Base a default. Geometry, handles and hit tests live in
// AnnotationGeometry.cpp, the selection drawing in AnnotationSelection.cpp.
//
// Sizes of handles and indicators are screen pixels divided by the zoom.
// A page object belongs to one thread at a time.
#pragma once

#include "drawing/VDMatrix.h"
#include "drawing/VDTypes.h"
#include "pages/AnnotationInterfaces.h"
#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

#include <cstdint>

// The point that means "no corner button".
extern const VDPointF NoCornerButton;

class CAnnotationBase : public IAnnotation4Base
{
public:
    explicit CAnnotationBase(IAnnotationOwner* owner);
    ~CAnnotationBase() override;
    CAnnotationBase(const CAnnotationBase&) = delete;
    CAnnotationBase& operator=(const CAnnotationBase&) = delete;

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IAnnotation4Base
    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SetStrokePoints(const POINT* points, int count, uint32_t colour, float width,
                            int transparency) override;
    RECT GetBounds(bool withHandles, float zoom) override;
    int HitTest(int x, int y, float zoom, int flags, CAtlString* text) override;
    int IntersectsRect(const RECT& rect) override;
    int IsInsideRect(const RECT& rect) override;
    HRESULT EraseAtPoint(int x, int y, int size, RECT* repaint) override;
    HRESULT EraseInRegion(const VDRegion* region, RECT* repaint) override;
    HRESULT EraseAlongSweep(const VDPointF& a, const VDPointF& b, const VDPointF& c, const VDPointF& d,
                            RECT* repaint) override;
    HRESULT RenderInRegion(VDGraphicsContext* context, const RECT* clip, int flag, float zoom) override;
    HRESULT GetStrokePointsEx(bool rotate, CAtlArray<InkPoint>* points, bool native) override;
    HRESULT SetPoints(const CAtlArray<VDPointF>* points) override;
    HRESULT BeginCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom) override;
    HRESULT ContinueCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom,
                           RECT* repaint) override;
    HRESULT EndCreate(VDGraphicsContext* context, float x, float y, float zoom) override;
    HRESULT GetInkData(bool* piecesMade, CAnnotationArray* pieces) override;
    HRESULT RenderSelection(VDGraphicsContext* context, float zoom, int flags, bool active) override;
    HRESULT RenderIndicatorHighlight(VDGraphicsContext* context, float zoom, uint32_t startTick) override;
    HRESULT RenderTracker(VDGraphicsContext* context, float zoom) override;
    HRESULT PositionHandle(int handle, float zoom, float x, float y, bool keepAspect,
                           float* distance) override;
    HRESULT MapToNewBounds(float oldLeft, float oldTop, float oldRight, float oldBottom, float newLeft,
                           float newTop, float newRight, float newBottom, float frameAngle) override;
    HRESULT GetBoundsLTRB(float* left, float* top, float* right, float* bottom) override;
    HRESULT GetRect(float* x, float* y, float* width, float* height) override;
    HRESULT SetBoundsLTRB(float left, float top, float right, float bottom) override;
    HRESULT SetRect(float x, float y, float width, float height) override;
    HRESULT Offset(float dx, float dy) override;
    float GetRotation() override;
    HRESULT SetRotation(float degrees) override;
    HRESULT RenderHyperlinkIndicator(VDGraphicsContext* context, float zoom) override;
    HRESULT RenderSoundIndicator(VDGraphicsContext* context, float zoom) override;
    HRESULT HandleClick() override;
    void Deactivate() override;

    // The base's own virtual operations.
    virtual bool MustSaveAsImage(int mode);
    // Appends the exact values that a move, resize or turn of the object (and
    // of its members) changes, so that a caller that moves it for a while can
    // put it back bit for bit; false when part of its geometry lies outside
    // them, so the caller must move it back first. PutBackGeometry reads
    // the same values from *next on and advances it.
    virtual bool KeepGeometry(CAtlArray<float>* kept);
    virtual void PutBackGeometry(const float** next);
    virtual void GetMinimumSize(float* width, float* height);
    virtual int HitTestHandles(const VDPointF& point, float zoom, int flags);
    virtual int HitTestHyperlinkIndicator(int flags, const VDPointF& point, float zoom, CAtlString* text);
    virtual int HitTestSoundIndicator(int flags, const VDPointF& point, float zoom, CAtlString* text);
    virtual int HitTestCornerButton(const VDPointF& point, float zoom);
    virtual int HitTestLeftCornerButton(const VDPointF& point, float zoom);
    virtual int HitTestBody(const VDPointF& point, float zoom, int flags);
    virtual void DeflateForStroke(VDRectF& rect, float zoom);
    virtual VDPointF GetCornerButtonPoint(float zoom);
    virtual VDRectF GetHyperlinkIndicatorRect(float zoom);
    virtual VDRectF GetSoundIndicatorRect(float zoom);
    virtual void InflateForStroke(VDRectF& rect, float zoom);
    virtual bool CanResize();
    virtual bool ShowsLeftCornerButton();

    // --- Attributes shared by every element ---------------------------------
    HRESULT WriteCommonAttributes(int mode, IVeltraXMLWriter* writer);
    // "rotate(a,cx,cy)" and, when flipped, "scale(sx,sy)translate(tx,ty)".
    CAtlStringA BuildTransformString();
    // The `a` wrapper around the object's element in save mode 4.
    HRESULT WriteHyperlinkStart(int mode, IVeltraXMLWriter* writer, int pageArgument);
    HRESULT WriteHyperlinkEnd(int mode, IVeltraXMLWriter* writer, int pageArgument);
    // Writes the object as an `image` element holding a PNG of it as drawn
    // (defined with the page writer), over GetPictureBounds.
    HRESULT SaveAsImageElement(IVeltraXMLWriter* writer);
    // The head of every `image` element an object writes of itself: the start
    // tag with the xlink namespace, the common attributes in save `mode`
    // (when `common`), then x, y, width and height. The caller adds the
    // picture and ends the element (defined with the page writer).
    HRESULT StartImageElement(IVeltraXMLWriter* writer, bool common, int mode, float x, float y, float width,
                              float height);
    // The page area the object's picture covers when it is saved as one:
    // GetBounds without handles at zoom 1.0.
    virtual RECT GetPictureBounds();
    CVeltraFilePath GetSoundFilePath();
    void SetHyperlink(const CAtlString& link);
    void SetHyperlinkArea(int32_t value);
    void SetSoundLaunch(int32_t value);

    // The drawing classes' visibility test: the clip rectangle, truncated to
    // integers, does not overlap the object (IsInsideRect answers 1).
    bool IsOutsideClip(float clipX, float clipY, float clipWidth, float clipHeight);

    // --- Geometry -----------------------------------------------------------
    VDPointF GetCentre() const;
    void RotatePoint(VDPointF& point);
    void UnrotatePoint(VDPointF& point);
    void RotatePointAbout(VDPointF& point, const VDPointF& centre);
    void UnrotatePointAbout(VDPointF& point, const VDPointF& centre);
    void ApplyFlip(VDPointF& point) const;
    // Top-left, top-right, bottom-left, bottom-right, each turned about the
    // object's centre.
    void GetRotatedCorners(float x, float y, float width, float height, VDPointF corners[4]);
    RECT GetRotatedIntRectBounds(const RECT& rect);
    void FlipIntRect(RECT& rect) const;
    void ApplyRotationTransform(VDGraphicsContext* context);
    void ApplyFlipTransform(VDGraphicsContext* context);
    // The caller saves the context's transform before and restores it after.
    void BeginRotatedDraw(VDGraphicsContext* context, float& clipX, float& clipY, float& clipWidth,
                          float& clipHeight);
    static void InflateForHandles(VDRectF& rect, float zoom);
    static void DeflateForHandles(VDRectF& rect, float zoom);
    // The resize point, the handle frame, the rotation point; optionally the
    // stroke rectangle the frame was grown from.
    void GetHandlePoints(float zoom, VDPointF* resizePoint, VDRectF* frame, VDPointF* rotationPoint,
                         VDRectF* strokeRect = nullptr);
    VDPointF GetLeftCornerButtonPoint(float zoom);
    bool IsLargeEnoughForHandles(float zoom);
    bool IsLargeEnoughForIndicators(float zoom) const;
    VDRectF ComputeResizedRect(float zoom, const VDPointF& point, bool keepAspect, float* distance);
    float ResizeKeepingAspect(VDRectF& rect, const VDPointF& point, bool small);
    // The end of a creation gesture: a quick click gives the default size.
    HRESULT FinishCreateRect(const VDPointF& start, VDPointF& end, float defaultSize);

    // --- Selection and indicator drawing -------------------------------------
    void DrawCornerButton(VDGraphicsContext* context, float zoom, const VDPointF& point, bool plain);
    void DrawPulseHighlight(VDGraphicsContext* context, VDColor colour, float zoom, uint32_t startTick,
                            const VDRectF& box);
    // How far the pulse grows the box t milliseconds after its start, for x
    // and width and for y and height.
    static void PulseGrowth(uint32_t elapsed, float* growX, float* growY);

    // Plain accessors used by the page code and tests.
    IAnnotationOwner* GetOwner() const { return m_owner; }
    int32_t GetLockFlags() const { return m_lockFlags; }
    bool IsCloner() const { return m_cloner; }
    int32_t GetOpacity() const { return m_opacity; }
    const CAtlString& GetHyperlink() const { return m_hyperlink; }
    int32_t GetHyperlinkKind() const { return m_hyperlinkKind; }
    bool IsFlippedHorizontally() const { return m_flipHorizontal; }
    bool IsFlippedVertically() const { return m_flipVertical; }
    void SetCreationStartTime(uint32_t tick) { m_creationStartTime = tick; }

protected:
    IAnnotationOwner* m_owner;
    int32_t m_tableValue;
    bool m_classFlagA;
    int32_t m_lockFlags;
    bool m_classFlagB;
    bool m_cloner;
    CAtlString m_onClick;
    CAtlString m_onMouseUp;
    CAtlString m_onMouseMove;
    CAtlString m_onMouseDown;
    uint32_t m_colour;
    float m_x;
    float m_y;
    float m_width;
    float m_height;
    float m_selectionMargin;
    CAtlStringA m_snapHint;
    CAtlString m_comment;
    CAtlString m_hyperlink;
    CAtlString m_soundToken;
    int32_t m_hyperlinkKind;
    int32_t m_hyperlinkArea;
    int32_t m_soundLaunch;
    int32_t m_opacity;
    uint32_t m_creationStartTime;
    CVDMatrix m_matrix;
    CAtlString m_vendorData;
    CAtlString m_metadataToken;
    bool m_flipHorizontal;
    bool m_flipVertical;
    float m_rotation;
    ULONG m_refCount;
};

// Brings the angle into 0..360 and snaps it to 0, 90, 180 or 270 when it is
// within 2.5 degrees of one (judged on its whole degrees).
float SnapAngle(float degrees);
// Turns four points by the angle (degrees) about the centre.
void RotateCornersAbout(VDPointF points[4], float angle, const VDPointF& centre);
// 1 no overlap, 2 the overlap covers more than half of a, 4 a smaller one.
int RectRelation(const VDRectF& a, const VDRectF& b);
// Keeps a corner button on an 800-unit-wide page: margin 10 / zoom.
void ClampButtonPoint(VDPointF& point, float zoom);
// A page colour (0x00BBGGRR) as a drawing colour with the given alpha.
VDColor ColorRefToArgb(uint32_t colorRef, int alpha);
// A float truncated toward zero into the int range (NaN gives 0).
int32_t TruncToInt(float value);
