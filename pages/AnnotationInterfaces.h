// The page-object interfaces: IAnnotation4Base (what every page object
// implements), its companions (lists, active content, file-based objects),
// the host-side interfaces a page object may be handed (owner, resource,
// active-content sink) and the codes they share.
//
// Page objects are COM-style: reference counted, HRESULT results, out
// parameters, and no exception ever leaves one of these operations.
//
// Threads: a page object, and every object reachable from it (a group's
// members, its properties, its ink), belongs to one thread at a time. Its
// reference count is not atomic and saving moves it and puts it back, so no
// operation on it, not even a read, may run on another thread meanwhile.
// Whoever hands a page to another thread hands all of it over and stops
// using it until it comes back. The page operations start no threads.
#pragma once

#include "drawing/VDTypes.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/ComBase.h"
#include "platform/core/Geometry.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"
#include "platform/xml/Streams.h"

#include <cstdint>
#include <memory>

class CAnnProp;
class IVeltraXMLWriter;
class TiXmlElement;
class VDGraphicsContext;
class VDImage;
class VDRegion;
struct InkPoint;

// {F7AE129F-7EFA-030A-1017-10309388EFAA}
extern const GUID IID_IAnnotation4Base;
// {F7AE129F-7EFA-DEAD-1017-3A309388EFAA}
extern const GUID IID_IAnnotation4List;
// {AA231E9F-7EFA-030A-1AE7-10309388EFAA}
extern const GUID IID_IAnnotation4ActiveContent;
// {F723129F-7EFA-030A-1AE7-10309388EFAA}
extern const GUID IID_IFileBasedAnnotation;
// {75FF9A19-5DC8-4BEE-A539-F9CC3107DD43}
extern const GUID IID_IFlashAnnotation;
// {E60C7274-63EB-4DB7-A6CA-2EDEEC2C22AD}
extern const GUID IID_IDropTargetAnnotation;

enum AnnotationType : int
{
    AnnotationTypeText = 1,
    AnnotationTypePen = 2,
    AnnotationTypeShape = 3,
    AnnotationTypeStraightLine = 4,
    AnnotationTypeGroup = 5,
    AnnotationTypeRasterImage = 6,
    AnnotationTypeMetafile = 7,
    AnnotationTypeFlash = 8,
    AnnotationTypeHighlighter = 9,
    AnnotationTypeFancyPen = 10,
    AnnotationTypeVideo = 11,
    AnnotationTypeFlashPanel = 12,
    AnnotationTypeQuestionChoice = 13,
    AnnotationTypeQuestion = 14,
    AnnotationTypeTable = 15,
};

// Property ids 0 to 65; the value class of each is fixed (see CAnnotationBase).
enum AnnotationPropertyId : int
{
    PropColor = 0,
    PropFillColor = 1,
    PropLineWidth = 2,
    PropOpacity = 3,
    PropLocked = 4,
    PropCloner = 5,
    PropTableValue = 6,
    PropComment = 7,
    PropShortcut = 8,
    PropShortcutFile = 9,
    PropShortcutArea = 10,
    PropSoundToken = 11,
    PropSoundLaunch = 12,
    PropSoundFile = 13,
    PropClassFlagA = 14,
    PropStrokeExtent = 15,
    PropStrokeMargin = 16,
    PropStartCap = 17,
    PropEndCap = 18,
    PropDashStyle = 19,
    PropThickness = 20,
    PropSnapHint = 21,
    PropGroupable = 22,
    PropTextProperties = 23,
    PropPlainText = 25,
    PropFontInfo = 26,
    PropFloat29 = 29,
    PropLineDirection = 31,
    PropBool32 = 32,
    PropImageToken = 34,
    PropImageFile = 35,
    PropVendorData = 45,
    PropFlipHorizontal = 47,
    PropFlipVertical = 48,
    PropHasMetafileChild = 54,
    PropRasterImageType = 56,
    PropChildList = 57,
    PropOnClick = 58,
    PropOnMouseDown = 59,
    PropOnMouseMove = 60,
    PropOnMouseUp = 61,
    PropMetadataToken = 62,
    PropMetadataFile = 63,
    PropStringA64 = 64,
    PropString65 = 65,
};

// Save modes of SaveSvg and the shared-attribute writer.
enum SvgSaveMode : int
{
    SvgSavePlain = 0,
    SvgSaveMode1 = 1,
    SvgSaveMode2 = 2,
    SvgSaveMode3 = 3,
    SvgSaveLinkElements = 4,
    SvgSaveItemPage = 5,
};

enum HyperlinkKind : int
{
    HyperlinkWeb = 0,
    HyperlinkFile = 1,
    HyperlinkFirstPage = 2,
    HyperlinkLastPage = 3,
    HyperlinkPreviousPage = 4,
    HyperlinkNextPage = 5,
    HyperlinkPageByName = 6,
};

// Results of HitTest and its parts; the same values select what to test.
enum HitCode : int
{
    HitNothing = 1,
    HitBody = 2,
    HitResizeHandle = 16,
    HitRotationHandle = 32,
    HitCornerButton = 64,
    HitHyperlink = 128,
    HitSound = 256,
};

enum HitTestFlags : int
{
    HitTestFlagBody = 0x2,
    HitTestFlagResize = 0x10,
    HitTestFlagRotate = 0x20,
    HitTestFlagCornerButtons = 0x40,
    HitTestFlagHyperlink = 0x80,
    HitTestFlagSound = 0x100,
};

// Lock bits.
enum : int32_t
{
    LockNoMove = 2,
    LockNoResize = 4,
    LockNoRotate = 8,
    LockAll = 30,
};

class IAnnotation4Base : public IUnknown
{
public:
    // 5, 6: property access (the value's class carries the type).
    virtual HRESULT SetProperty(const CAnnProp* value) = 0;
    virtual HRESULT GetProperty(CAnnProp* value) = 0;
    // 7, 8
    virtual HRESULT LoadFromElement(TiXmlElement* element) = 0;
    virtual HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) = 0;
    // 9: points as integer pairs.
    virtual HRESULT SetStrokePoints(const POINT* points, int count, uint32_t colour, float width,
                                    int transparency) = 0;
    // 10 to 13
    virtual RECT GetBounds(bool withHandles, float zoom) = 0;
    virtual int HitTest(int x, int y, float zoom, int flags, CAtlString* text) = 0;
    virtual int IntersectsRect(const RECT& rect) = 0;
    virtual int IsInsideRect(const RECT& rect) = 0;
    // 14 to 16: erasing; each reports the rectangle to repaint.
    virtual HRESULT EraseAtPoint(int x, int y, int size, RECT* repaint) = 0;
    virtual HRESULT EraseInRegion(const VDRegion* region, RECT* repaint) = 0;
    virtual HRESULT EraseAlongSweep(const VDPointF& a, const VDPointF& b, const VDPointF& c,
                                    const VDPointF& d, RECT* repaint) = 0;
    // 17, 18
    virtual HRESULT RenderInRegion(VDGraphicsContext* context, const RECT* clip, int flag, float zoom) = 0;
    virtual HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                           float clipHeight, int flag, float zoom) = 0;
    // 19, 20
    virtual HRESULT GetStrokePointsEx(bool rotate, CAtlArray<InkPoint>* points, bool native) = 0;
    virtual HRESULT SetPoints(const CAtlArray<VDPointF>* points) = 0;
    // 21 to 23: creation by the pointer.
    virtual HRESULT BeginCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom) = 0;
    virtual HRESULT ContinueCreate(VDGraphicsContext* context, float x, float y, int keyState, float zoom,
                                   RECT* repaint) = 0;
    virtual HRESULT EndCreate(VDGraphicsContext* context, float x, float y, float zoom) = 0;
    // 24
    virtual HRESULT GetInkData(bool* piecesMade, CAtlArray<CComPtr<IAnnotation4Base>>* pieces) = 0;
    // 25 to 27
    virtual HRESULT RenderSelection(VDGraphicsContext* context, float zoom, int flags, bool active) = 0;
    virtual HRESULT RenderIndicatorHighlight(VDGraphicsContext* context, float zoom, uint32_t startTick) = 0;
    virtual HRESULT RenderTracker(VDGraphicsContext* context, float zoom) = 0;
    // 28, 29
    virtual HRESULT PositionHandle(int handle, float zoom, float x, float y, bool keepAspect,
                                   float* distance) = 0;
    virtual HRESULT MapToNewBounds(float oldLeft, float oldTop, float oldRight, float oldBottom,
                                   float newLeft, float newTop, float newRight, float newBottom,
                                   float frameAngle) = 0;
    // 30 to 34
    virtual HRESULT GetBoundsLTRB(float* left, float* top, float* right, float* bottom) = 0;
    virtual HRESULT GetRect(float* x, float* y, float* width, float* height) = 0;
    virtual HRESULT SetBoundsLTRB(float left, float top, float right, float bottom) = 0;
    virtual HRESULT SetRect(float x, float y, float width, float height) = 0;
    virtual HRESULT Offset(float dx, float dy) = 0;
    // 35, 36
    virtual float GetRotation() = 0;
    virtual HRESULT SetRotation(float degrees) = 0;
    // 37, 38
    virtual HRESULT RenderHyperlinkIndicator(VDGraphicsContext* context, float zoom) = 0;
    virtual HRESULT RenderSoundIndicator(VDGraphicsContext* context, float zoom) = 0;
    // 39 to 41
    virtual int GetAnnotationType() = 0;
    virtual HRESULT HandleClick() = 0;
    virtual void Deactivate() = 0;
};

using CAnnotationArray = CAtlArray<CComPtr<IAnnotation4Base>>;

// The members of a group.
class IAnnotation4List : public IUnknown
{
public:
    virtual int GetCount() = 0;
    virtual CComPtr<IAnnotation4Base> GetAt(int index) = 0;
    virtual int IndexOf(IAnnotation4Base* object) = 0;
    virtual HRESULT Remove(IAnnotation4Base* object) = 0;
    virtual HRESULT GetSnapHintChild(CComPtr<IAnnotation4Base>* out) = 0;
    virtual HRESULT Add(IAnnotation4Base* object, int index) = 0;
    virtual HRESULT AddAll(IAnnotation4List* list) = 0;
    virtual HRESULT Clear() = 0;
};

// Host object told after every frame step of an animated object.
class IActiveContentSink
{
public:
    virtual ~IActiveContentSink() = default;
    virtual void OnFrameChanged(int32_t tableValue) = 0;
};

class IAnnotation4ActiveContent : public IUnknown
{
public:
    // A sink starts the animation, null stops it.
    virtual HRESULT SetActiveContentSink(IActiveContentSink* sink) = 0;
};

class IFileBasedAnnotation : public IUnknown
{
public:
    // Copies the object's file to a new temporary file and gives its path.
    virtual HRESULT CopyFileToTemp(CAtlString* path) = 0;
};

// What the creator of a page object may supply: resolving stored tokens into
// files and keeping pictures. Nothing in the suite supplies one (owners are
// null); tests use fakes.
class IAnnotationOwner
{
public:
    virtual ~IAnnotationOwner() = default;
    virtual CVeltraFilePath ResolveFilePath(const CAtlString& token) = 0;
    virtual HRESULT AddImageFile(const CVeltraFilePath& file, CAtlString* comment, CAtlString* token) = 0;
    // Not owned by the caller.
    virtual VDImage* GetImage(const CAtlString& token) = 0;
    virtual VDImage* GetDirectImage(const CAtlString& token) = 0;
    virtual HRESULT PrepareVideo(const CAtlString& href, CVeltraFilePath* movieFile, CAtlString* persistence,
                                 const CAtlString& text) = 0;
    virtual HRESULT CreateAnnotationsFromFiles(const CAtlArray<CVeltraFilePath>& files,
                                               CAnnotationArray* objects) = 0;
};

// Process-wide pictures and page numbering that a host may install (see
// SetAnnotationResource). Every operation has a default that draws nothing
// and answers E_NOTIMPL, so a host implements only what it has.
class IAnnotationResource
{
public:
    virtual ~IAnnotationResource() = default;
    virtual HRESULT DrawWebLinkIcon(VDGraphicsContext* context, float x, float y, float width, float height);
    virtual HRESULT DrawPageLinkIcon(VDGraphicsContext* context, float x, float y, float width, float height);
    virtual HRESULT DrawFileLinkIcon(VDGraphicsContext* context, float x, float y, float width, float height);
    virtual HRESULT DrawSoundIcon(VDGraphicsContext* context, float x, float y, float width, float height);
    virtual HRESULT DrawLockIcon(VDGraphicsContext* context, float x, float y, float width, float height);
    virtual HRESULT DrawClonerIcon(VDGraphicsContext* context, float x, float y, float width, float height);
    // The picture shown for a Flash or video object without a player picture.
    virtual std::shared_ptr<VDImage> GetFlashPlaceholderImage();
    virtual void ReportFlashPlayerMissing();
    virtual HRESULT GetPlayerImage(std::shared_ptr<VDImage>* image);
    // The page number (from 1) of a page link for the page argument of SaveSvg.
    virtual HRESULT GetPageNumber(const CAtlString& link, int pageArgument, int* number);
};
