// CoAnnotationFlash: a Flash movie (type 8, element "flash") or a Flash video
// (type 11, element "video") placed on a page. No movie player exists on this
// platform, so the object keeps, loads and saves everything that belongs to
// the movie (geometry, href, persistence text, resources, help and about
// links) and drives the stub player container, which plays nothing.
//
// A host drives the movie through IFlashAnnotation; a movie addresses one
// object through the instance-addressed operations by its instance number.
// Each object keeps its own private temp folder, deleted with it.
//
// Without an owner the movie file is the href resolved inside the folder of
// the page being read (see PageReference.h); video preparation is skipped
// and a video writes back its stored href.
#pragma once

#include "pages/AnnotationBase.h"
#include "pages/StrokeSmoother.h"
#include "pages/rich/FlashResources.h"
#include "pages/rich/FlashTempFolder.h"

#include <memory>

class IFlashInterface;

#ifndef E_PENDING
#define E_PENDING ((HRESULT)0x8000000AL)
#endif

// What a host uses to drive the movie of a Flash or video object.
class IFlashAnnotation : public IUnknown
{
public:
    virtual void RelayToPlayer(const CAtlString& request, const CAtlString& arguments) = 0;
    virtual HRESULT DrawSnapshot(VDGraphicsContext* context) = 0;
    virtual void Activate(bool on, int x, int y, float zoom) = 0;
    virtual void LeftButtonDown(uintptr_t keyState, int x, int y, float zoom) = 0;
    virtual void MouseMove(uintptr_t keyState, int x, int y, float zoom) = 0;
    virtual void LeftButtonUp(uintptr_t keyState, int x, int y, float zoom) = 0;
    virtual void RightButtonDown(uintptr_t keyState, int x, int y) = 0;
    virtual void RightButtonUp(uintptr_t keyState, int x, int y) = 0;
    virtual void KeyDown(uintptr_t key, intptr_t keyFlags) = 0;
    virtual void Char(int a, int b, uintptr_t character) = 0;
    virtual void KeyUp(uintptr_t key, intptr_t keyFlags) = 0;
    virtual HRESULT InvalidateMovieRect(const RECT* rect) = 0;
    virtual int ExecutePlayerCommand(int command) = 0;
    virtual void UnloadMovie() = 0;
    virtual void LoadMovie(void* host) = 0;
    virtual CVeltraFilePath GetHrefFilePath() = 0;
    virtual HRESULT SaveSnapshotImage(float x, float y, float width, float height, CAtlString* path,
                                      float zoom) = 0;
    virtual VDPointF PageToPlayer(int x, int y, float zoom) = 0;
    virtual VDPointF MovieToPage(float x, float y, float zoom, bool asPoint) = 0;
    virtual int IsWaitingforDrop(const CAtlString& kind, CAtlArray<CAtlString>* list) = 0;
    virtual void BeginPenStroke(int x, int y, const CAtlString& text1, const CAtlString& text2,
                                const CAtlString& text3, const CAtlString& text4, int value, float zoom) = 0;
    virtual void ContinuePenStroke(int x, int y, int value, float zoom) = 0;
    virtual void EndPenStroke(int x, int y, int value, float zoom) = 0;
    virtual void SendPenMessage(const CAtlString& text1, const CAtlString& text2, const CAtlString& text3,
                                const CAtlString& text4, const CAtlString& text5, int value) = 0;
    virtual void RelayToMovie(const CAtlString& request, const CAtlString& arguments) = 0;
    virtual void RelayToMovieEx(const CAtlString& request, const CAtlString& arguments) = 0;
    virtual bool HasMovieRequest() = 0;
    virtual void ClearMovieRequest() = 0;
    // Reserved slots; named apart from the drop target's, which answer E_PENDING.
    virtual void FlashReserved1() = 0;
    virtual int GetInstanceId() = 0;
    virtual bool IsMovieInteractive() = 0;
    virtual int SetPersistenceData(const CAtlString& text, const CAtlString& resources) = 0;
    virtual void RelayToMovieAlt(const CAtlString& request, const CAtlString& arguments) = 0;
    virtual void FlashReserved2() = 0;
    virtual void ActivateMovie() = 0;
    virtual void DeactivateMovie() = 0;
    virtual HRESULT FlashReserved3() = 0;
    virtual bool HasPersistenceText() = 0;
    virtual bool IsModified() = 0;
    virtual int GetPersistenceData(CAtlString* text, CAtlString* resources) = 0;
    virtual std::shared_ptr<VDImage> GetSnapshotImage() = 0;
    virtual std::shared_ptr<VDImage> GetPlaceholderImage() = 0;
    virtual bool IsPenSubscribed() = 0;
};

// Gallery items dropped onto an object. AcceptsDrop is the one answer to
// "does the movie wait for a drop" (the host reaches it here).
class IDropTargetAnnotation : public IUnknown
{
public:
    virtual HRESULT Reserved1() = 0;
    virtual HRESULT Reserved2() = 0;
    virtual HRESULT Reserved3() = 0;
    virtual HRESULT Reserved4() = 0;
    virtual bool AcceptsDrop() = 0;
    virtual bool IsDropRequested() = 0;
    virtual void GetDropFolder(CAtlString* folder) = 0;
};

// Property ids the object answers beyond the base's.
enum FlashPropertyId : int
{
    FlashPropKindFlag = 14,
    FlashPropHref = 34,
    FlashPropMovieFilePath = 36,
    FlashPropStringSetting = 37,
    FlashPropAboutPagePath = 38,
    FlashPropHelpPagePath = 39,
    FlashPropPlayerStatusA = 40,
    FlashPropPlayerStatusB = 41,
    FlashPropModified = 44,
};

class CoAnnotationFlash : public CAnnotationBase,
                          public IAnnotation4ActiveContent,
                          public IFileBasedAnnotation,
                          public IFlashAnnotation,
                          public IDropTargetAnnotation
{
public:
    CoAnnotationFlash(IAnnotationOwner* owner, int type);
    ~CoAnnotationFlash() override;

    // IUnknown (every interface)
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IAnnotation4Base
    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    RECT GetBounds(bool withHandles, float zoom) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    HRESULT RenderSelection(VDGraphicsContext* context, float zoom, int flags, bool active) override;
    HRESULT PositionHandle(int handle, float zoom, float x, float y, bool keepAspect,
                           float* distance) override;
    HRESULT Offset(float dx, float dy) override;
    int GetAnnotationType() override { return m_type; }
    void Deactivate() override;
    int HitTestHandles(const VDPointF& point, float zoom, int flags) override;
    int HitTestCornerButton(const VDPointF& point, float zoom) override;
    int HitTestBody(const VDPointF& point, float zoom, int flags) override;
    void DeflateForStroke(VDRectF& rect, float zoom) override;
    void InflateForStroke(VDRectF& rect, float zoom) override;

    // IAnnotation4ActiveContent, IFileBasedAnnotation
    HRESULT SetActiveContentSink(IActiveContentSink* sink) override;
    HRESULT CopyFileToTemp(CAtlString* path) override;

    // IFlashAnnotation
    void RelayToPlayer(const CAtlString& request, const CAtlString& arguments) override;
    HRESULT DrawSnapshot(VDGraphicsContext* context) override;
    void Activate(bool on, int x, int y, float zoom) override;
    void LeftButtonDown(uintptr_t keyState, int x, int y, float zoom) override;
    void MouseMove(uintptr_t keyState, int x, int y, float zoom) override;
    void LeftButtonUp(uintptr_t keyState, int x, int y, float zoom) override;
    void RightButtonDown(uintptr_t keyState, int x, int y) override;
    void RightButtonUp(uintptr_t keyState, int x, int y) override;
    void KeyDown(uintptr_t key, intptr_t keyFlags) override;
    void Char(int a, int b, uintptr_t character) override;
    void KeyUp(uintptr_t key, intptr_t keyFlags) override;
    HRESULT InvalidateMovieRect(const RECT* rect) override;
    int ExecutePlayerCommand(int command) override;
    void UnloadMovie() override;
    void LoadMovie(void* host) override;
    CVeltraFilePath GetHrefFilePath() override;
    HRESULT SaveSnapshotImage(float x, float y, float width, float height, CAtlString* path,
                              float zoom) override;
    VDPointF PageToPlayer(int x, int y, float zoom) override;
    VDPointF MovieToPage(float x, float y, float zoom, bool asPoint) override;
    int IsWaitingforDrop(const CAtlString& kind, CAtlArray<CAtlString>* list) override;
    void BeginPenStroke(int x, int y, const CAtlString& text1, const CAtlString& text2,
                        const CAtlString& text3, const CAtlString& text4, int value, float zoom) override;
    void ContinuePenStroke(int x, int y, int value, float zoom) override;
    void EndPenStroke(int x, int y, int value, float zoom) override;
    void SendPenMessage(const CAtlString& text1, const CAtlString& text2, const CAtlString& text3,
                        const CAtlString& text4, const CAtlString& text5, int value) override;
    void RelayToMovie(const CAtlString& request, const CAtlString& arguments) override;
    void RelayToMovieEx(const CAtlString& request, const CAtlString& arguments) override;
    bool HasMovieRequest() override { return m_movieRequest; }
    void ClearMovieRequest() override { m_movieRequest = false; }
    void FlashReserved1() override {}
    int GetInstanceId() override { return m_instance; }
    bool IsMovieInteractive() override { return m_movieInteractive; }
    int SetPersistenceData(const CAtlString& text, const CAtlString& resources) override;
    void RelayToMovieAlt(const CAtlString& request, const CAtlString& arguments) override;
    void FlashReserved2() override {}
    void ActivateMovie() override;
    void DeactivateMovie() override;
    HRESULT FlashReserved3() override { return S_OK; }
    bool HasPersistenceText() override { return !m_persistence.IsEmpty(); }
    bool IsModified() override { return m_modified; }
    int GetPersistenceData(CAtlString* text, CAtlString* resources) override;
    std::shared_ptr<VDImage> GetSnapshotImage() override;
    std::shared_ptr<VDImage> GetPlaceholderImage() override;
    bool IsPenSubscribed() override { return m_penSubscribed; }

    // IDropTargetAnnotation
    HRESULT Reserved1() override { return E_PENDING; }
    HRESULT Reserved2() override { return E_PENDING; }
    HRESULT Reserved3() override { return E_PENDING; }
    HRESULT Reserved4() override { return E_PENDING; }
    bool AcceptsDrop() override { return m_dropRequested; }
    bool IsDropRequested() override { return m_dropRequested; }
    void GetDropFolder(CAtlString* folder) override;

    // The object's own operations.
    virtual HRESULT CreatePlayer();
    virtual HRESULT LoadHref(TiXmlElement* element);
    virtual void MarkModified();
    virtual void OnMovieLoaded() {}
    virtual void OnMovieUnloading() {}

    // Gallery item dropped onto the object: the drop data ("dnddata") for the
    // pending drop kind, with the files the movie needs copied into the
    // resource folder.
    HRESULT BuildDropData(const CVeltraFilePath& item, CAtlString* text, CAtlString* kind);

    // Writes the text (UTF-8) as the whole of "startingfile.txt" in the
    // folder; not called within the suite.
    HRESULT WriteStartingFile(const CVeltraDirectoryPath& folder, const CAtlString& text);
    // An xlink:href attribute with the object's source text (always empty).
    HRESULT WriteSourceHref(IVeltraXMLWriter* writer);

    // Instance-addressed operations: each acts only when id is this object's
    // instance number.
    void SetSmoothInk(int id, bool on);
    void SetMovieRequest(int id, bool on);
    void SendZoomToMovie(int id);
    void ResizeForMovie(int id, int cx, int cy);
    void RequestDrop(int id);
    void CancelDropRequest(int id, const CAtlString& text);
    void SetTitle(int id, const CAtlString& text);
    void ShowTitleBar(int id, bool shown);
    void SetMovieInteraction(int id, bool interactive, bool hitTesting);
    void ShowSelectionHandles(int id, bool shown);
    void SubscribePen(const int& id);
    void UnsubscribePen(const int& id);

    // Geometry and drawing pieces.
    VDPointF PageToMovie(int x, int y, float zoom);
    bool IsMovieHit(const VDPointF& point);
    bool IsMovieHitAt(int x, int y);
    VDRectF GetTitleBarRect(float zoom);
    void DrawSelectionFrame(VDGraphicsContext* context, float zoom, int flags, bool active);
    void DrawTitleBar(VDGraphicsContext* context, float zoom, bool active);
    void DrawTitleText(VDGraphicsContext* context, float zoom, const VDRectF& bar);

    // Accessors for the page code and tests.
    IFlashInterface* GetPlayer() const { return m_player; }
    const CAtlString& GetHref() const { return m_href; }
    const CVeltraFilePath& GetMovieFilePath() const { return m_movieFile; }
    CSize GetNaturalSize() const { return m_naturalSize; }
    const CAtlString& GetPersistenceText() const { return m_persistence; }
    const CFlashResource& GetResources() const { return m_resources; }
    const CAtlStringA& GetHelpLink() const { return m_helpLink; }
    const CAtlStringA& GetAboutLink() const { return m_aboutLink; }
    const CAtlString& GetPendingDropType() const { return m_pendingDropType; }
    const CAtlString& GetTitle() const { return m_title; }
    float GetLastZoom() const { return m_lastZoom; }
    VDRectF GetUpdateArea() const { return m_updateArea; }
    float GetFrameMargin() const { return m_frameMargin; }
    bool IsMovieLoaded() const { return m_movieLoaded; }
    bool IsMovieActive() const { return m_movieActive; }
    bool SmoothsInk() const { return m_smoothInk; }
    bool ShowsTitleBar() const { return m_titleBarShown; }
    bool ShowsSelectionHandles() const { return m_handlesShown; }
    bool TestsMovieHits() const { return m_movieHitTesting; }
    void* GetHostHandle() const { return m_host; }
    // The object's private temp folder, made on first use.
    CVeltraDirectoryPath GetTempFolder() { return m_tempFolder.Get(); }
    // The folder resource files live in: the movie's folder joined with the
    // resource folder name.
    CVeltraDirectoryPath GetResourceFolder() const;

    // Tests only: the next object gets instance number 0, and the missing
    // player is reported again.
    static void ResetProcessStateForTesting();

private:
    void NotifyPlayerUnavailable();
    void DestroyPlayer();
    HRESULT SaveAsSnapshotImage(int mode, IVeltraXMLWriter* writer);
    HRESULT WriteFlashHref(IVeltraXMLWriter* writer);
    HRESULT WriteVideoHref(IVeltraXMLWriter* writer);
    // The movie scale (movie units to page units) for a zoom; an axis whose
    // natural size is 0 maps with scale 1.
    void GetMovieScale(float zoom, float* sx, float* sy);
    void SendMessage(UINT message, uintptr_t wParam, intptr_t lParam);
    bool Matches(int id) const { return id == m_instance; }
    RECT GetObjectRect() const;

    void* m_host;
    IFlashInterface* m_player;
    float m_lastZoom;
    VDRectF m_updateArea;
    int m_type;
    // Between the object and its selection frame and title bar; apart from
    // the base's handle margin (m_selectionMargin).
    float m_frameMargin;
    IActiveContentSink* m_sink;
    CAtlString m_persistence;
    CVeltraFilePath m_movieFile;
    CAtlString m_href;
    CAtlString m_resourceFolderName;
    CSize m_naturalSize;
    CAtlStringA m_helpLink;
    CAtlStringA m_aboutLink;
    bool m_movieRequest;
    CStrokeSmoother m_smoother;
    bool m_modified;
    bool m_trackModifications;
    bool m_movieInteractive;
    bool m_movieHitTesting;
    bool m_handlesShown;
    bool m_smoothInk;
    CAtlString m_title;
    CAtlString m_sourceText;
    bool m_titleBarShown;
    bool m_penSubscribed;
    bool m_movieActive;
    bool m_movieLoaded;
    int m_instance;
    bool m_dropRequested;
    CAtlString m_pendingDropType;
    bool m_dropFlagA;
    bool m_dropFlagB;
    CFlashResource m_resources;
    CFlashTempFolder m_tempFolder;
};

// The name of a drop kind number: 2 "text", 3 "path", 4 "image", 5 "swf",
// 6 "video", 8 "sound", 9 "file", any other "other".
CAtlString GetDropKindName(int kind);
