// CoAnnotationRasterImage: a picture placed in a rectangle (type 6), read
// from and written to an `image` element. The picture lives in a private
// copy in the temporary folder ("PGRImageTemp*"), deleted with the object.
// An animated GIF steps its frames with an AnnotationTimer while a sink is
// set.
//
// A plain file reference in a page is opened only inside the folder of the
// page being read (see PageReference.h); "cachedfile" from a page is never
// followed.
#pragma once

#include "pages/AnnotationBase.h"

class AnnotationTimer;

enum RasterImageType : int
{
    NoImageType = 0,
    JpegImage = 1,
    PngImage = 2,
    GifImage = 3,
    AnimatedGifImage = 4,
    TiffImage = 5,
};

class CoAnnotationRasterImage : public CAnnotationBase,
                                public IAnnotation4ActiveContent,
                                public IFileBasedAnnotation
{
public:
    explicit CoAnnotationRasterImage(IAnnotationOwner* owner);
    ~CoAnnotationRasterImage() override;

    // IUnknown (every interface)
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    int GetAnnotationType() override { return AnnotationTypeRasterImage; }
    void Deactivate() override;
    bool MustSaveAsImage(int mode) override;
    int HitTestBody(const VDPointF& point, float zoom, int flags) override;
    void DeflateForStroke(VDRectF& rect, float zoom) override;
    void InflateForStroke(VDRectF& rect, float zoom) override;

    // IFileBasedAnnotation, IAnnotation4ActiveContent
    HRESULT CopyFileToTemp(CAtlString* path) override;
    HRESULT SetActiveContentSink(IActiveContentSink* sink) override;

    HRESULT SetImageTypeFromPath(const CAtlString& path);
    HRESULT LoadImageFile(const CVeltraFilePath& path);
    CVeltraFilePath GetImageFilePath();
    HRESULT WriteImageElement(int mode, IVeltraXMLWriter* writer);

    void ScheduleNextFrame();
    void AdvanceFrame();
    void StopAnimationTimer();

    int GetImageType() const { return m_imageType; }
    const CVeltraFilePath& GetCachedFile() const { return m_cachedFile; }
    const CAtlString& GetToken() const { return m_token; }
    unsigned GetCurrentFrame() const { return m_currentFrame; }
    bool HasPicture() const { return m_picture != nullptr; }
    AnnotationTimer* GetTimer() const { return m_timer; }
    // Frame delays in milliseconds (normally read through an owner).
    void SetFrameDelays(const CAtlArray<int>& delays);

private:
    void ReadFramesFromOwner();
    void DropCachedFile();

    CAtlString m_token;
    AnnotationTimer* m_timer;
    int32_t m_imageType;
    VDImage* m_picture;
    IActiveContentSink* m_sink;
    CAtlArray<int> m_frameDelays;
    unsigned m_currentFrame;
    GUID m_frameDimension;
    CVeltraFilePath m_cachedFile;
};
