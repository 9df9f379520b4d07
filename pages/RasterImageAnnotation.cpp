/*
 * Implements the raster picture annotation: loading a picture from a file or a page element,
 * writing it back as an SVG image, drawing it rotated, and stepping the frames of an animated GIF.
 * The picture either lives with the owner and is looked up by m_token, or, with no owner, sits in
 * m_picture backed by the temp copy in m_cachedFile. LoadFromElement reads the bounds and the
 * href, then ReadFramesFromOwner fills the frame delays and may mark the image animated. Animation
 * runs only while a sink is set. SetActiveContentSink starts the timer through ScheduleNextFrame,
 * and AdvanceFrame steps to the next frame, notifies the sink and schedules again.
 */
#include "pages/RasterImageAnnotation.h"

#include "drawing/VDBackingStore.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDImageCodec.h"
#include "drawing/VDMatrix.h"
#include "pages/AnnotationProperties.h"
#include "pages/AnnotationTimer.h"
#include "pages/PageAttributes.h"
#include "pages/PageReference.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{

const wchar_t TempPrefix[] = L"PGRImageTemp";

// Compares extensions without regard to case. BMP and DIB count as PNG, and any other extension
// gives NoImageType.
int TypeForExtension(const CAtlString& extension)
{
    QString e = QString(extension).toLower();
    if (e == ".jpg" || e == ".jpeg")
        return JpegImage;
    if (e == ".png" || e == ".bmp" || e == ".dib")
        return PngImage;
    if (e == ".gif")
        return GifImage;
    if (e == ".tif" || e == ".tiff")
        return TiffImage;
    return NoImageType;
}

} // namespace

CoAnnotationRasterImage::CoAnnotationRasterImage(IAnnotationOwner* owner)
    : CAnnotationBase(owner), m_timer(nullptr), m_imageType(NoImageType), m_picture(nullptr), m_sink(nullptr),
      m_currentFrame(0), m_frameDimension()
{
    // This is the default colour. SetProperty refuses later colour changes for this type.
    m_colour = 0x7F7F7F;
}

CoAnnotationRasterImage::~CoAnnotationRasterImage()
{
    // The picture is freed first, then the temp copy it was loaded from is deleted from disk.
    delete m_timer;
    m_timer = nullptr;
    delete m_picture;
    m_picture = nullptr;
    DropCachedFile();
}

void CoAnnotationRasterImage::DropCachedFile()
{
    // The file is deleted only if a path is set and the file is present. The path is then cleared,
    // so a second call does nothing.
    if (!m_cachedFile.IsEmpty() && m_cachedFile.Exists())
        m_cachedFile.Delete();
    m_cachedFile = CVeltraFilePath();
}

HRESULT CoAnnotationRasterImage::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // Both extra interfaces are returned with a reference added; any other request goes to the
    // base.
    if (IsEqualGUID(riid, IID_IAnnotation4ActiveContent))
    {
        AddRef();
        *object = static_cast<IAnnotation4ActiveContent*>(this);
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_IFileBasedAnnotation))
    {
        AddRef();
        *object = static_cast<IFileBasedAnnotation*>(this);
        return S_OK;
    }
    return CAnnotationBase::QueryInterface(riid, object);
}

ULONG CoAnnotationRasterImage::AddRef()
{
    return CAnnotationBase::AddRef();
}

ULONG CoAnnotationRasterImage::Release()
{
    return CAnnotationBase::Release();
}

// --- Properties -------------------------------------------------------------------

HRESULT CoAnnotationRasterImage::SetProperty(const CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    switch (value->id)
    {
    // Colour, fill and file properties are refused for this type.
    case PropColor:
    case PropFillColor:
    case PropImageFile:
        return E_NOTIMPL;
    // Opacity is refused for animated GIFs; Render also ignores opacity for them.
    case PropOpacity:
        if (m_imageType == AnimatedGifImage)
            return E_NOTIMPL;
        return CAnnotationBase::SetProperty(value);
    default:
        return CAnnotationBase::SetProperty(value);
    }
}

HRESULT CoAnnotationRasterImage::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    switch (value->id)
    {
    case PropColor:
    case PropFillColor:
        return E_NOTIMPL;
    case PropOpacity:
        if (m_imageType == AnimatedGifImage)
            return E_NOTIMPL;
        return CAnnotationBase::GetProperty(value);
    // Fills a bool property with whether the type is AnimatedGifImage. It returns S_OK even when
    // the property is not a CBoolProp.
    case 33:
        if (auto* b = dynamic_cast<CBoolProp*>(value))
            b->value = m_imageType == AnimatedGifImage;
        return S_OK;
    case PropImageToken:
        if (m_token.IsEmpty())
            return E_NOTIMPL;
        if (auto* s = dynamic_cast<CStringProp*>(value))
            s->value = m_token;
        return S_OK;
    // The temp copy takes precedence over the owner's file. E_NOTIMPL is returned only when there
    // is no copy and there is no token or no owner.
    case PropImageFile:
    {
        CAtlString path;
        if (!m_cachedFile.IsEmpty())
            path = m_cachedFile.GetString();
        else if (m_token.IsEmpty() || m_owner == nullptr)
            return E_NOTIMPL;
        else
            path = m_owner->ResolveFilePath(m_token).GetString();
        if (auto* s = dynamic_cast<CStringProp*>(value))
            s->value = path;
        return S_OK;
    }
    case PropRasterImageType:
        if (auto* l = dynamic_cast<CLongProp*>(value))
            l->value = m_imageType;
        return S_OK;
    default:
        return CAnnotationBase::GetProperty(value);
    }
}

// --- Files ---------------------------------------------------------------------------

HRESULT CoAnnotationRasterImage::SetImageTypeFromPath(const CAtlString& path)
{
    // Only the extension decides; the file is not opened. An unknown extension leaves the type
    // unchanged.
    int type = TypeForExtension(CVeltraFilePath(path).GetExtension());
    if (type == NoImageType)
        return E_INVALIDARG;
    m_imageType = type;
    return S_OK;
}

HRESULT CoAnnotationRasterImage::LoadImageFile(const CVeltraFilePath& path)
{
    if (path.IsEmpty() || !path.Exists() || path.IsDirectory())
        return E_INVALIDARG;
    // A new file replaces the old one: never two copies per object.
    delete m_picture;
    m_picture = nullptr;
    DropCachedFile();
    // The temp path is reserved (an empty file created exclusively); the copy
    // goes over that reservation.
    CVeltraFilePath cached = CVeltraFilePath::MakeTempFilePath(path.GetExtension(), CAtlString(TempPrefix));
    // An empty path means no temp name could be reserved.
    if (cached.IsEmpty())
        return E_FAIL;
    // If the copy fails, the reservation is removed so no empty temp file is left.
    if (!path.CopyTo(cached, false))
    {
        cached.Delete();
        return E_FAIL;
    }
    // The path is recorded before decoding, so DropCachedFile can remove the copy if decoding
    // fails.
    m_cachedFile = cached;
    VDImage* picture = nullptr;
    if (FAILED(LoadImageFromPath(&picture, cached)) || picture == nullptr)
    {
        DropCachedFile();
        return E_INVALIDARG;
    }
    m_picture = picture;
    // The type comes from the copy's extension. A GIF with more than one frame becomes
    // AnimatedGifImage, so a three-frame .gif gives 4 and a single-frame one gives 3.
    int type = TypeForExtension(cached.GetExtension());
    if (type == GifImage)
        type = GetImageFrameCount(m_picture, &m_frameDimension) > 1 ? AnimatedGifImage : GifImage;
    // An unknown extension keeps the previous type.
    if (type != NoImageType)
        m_imageType = type;
    return S_OK;
}

CVeltraFilePath CoAnnotationRasterImage::GetImageFilePath()
{
    // Without an owner, this is the private copy, which may be empty; with an owner, the owner
    // resolves the token.
    if (m_owner == nullptr)
        return m_cachedFile;
    return m_owner->ResolveFilePath(m_token);
}

HRESULT CoAnnotationRasterImage::CopyFileToTemp(CAtlString* path)
{
    if (path == nullptr)
        return E_INVALIDARG;
    if (m_owner == nullptr)
        return E_UNEXPECTED;
    CVeltraFilePath source = m_owner->ResolveFilePath(m_token);
    // The temp name takes the source's extension and TempPrefix, and the caller gets that path.
    CVeltraFilePath target = CVeltraFilePath::MakeTempFilePath(source.GetExtension(), CAtlString(TempPrefix));
    *path = target.GetString();
    source.CopyTo(target, false);
    return S_OK;
}

// --- Reading --------------------------------------------------------------------------

void CoAnnotationRasterImage::ReadFramesFromOwner()
{
    if (m_owner == nullptr)
        return;
    VDImage* picture = m_owner->GetImage(m_token);
    if (picture == nullptr)
        return;
    // Delays are cleared before reading. A multi-frame picture marks the type animated, and a
    // single-frame picture leaves the type as it was.
    m_frameDelays.RemoveAll();
    GetFrameDelays(picture, &m_frameDelays);
    if (GetImageFrameCount(picture, &m_frameDimension) > 1)
        m_imageType = AnimatedGifImage;
}

HRESULT CoAnnotationRasterImage::LoadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    int32_t fixed = 0;
    if (SUCCEEDED(GetXmlAttributeInt(element, "fixedratio", fixed)))
        m_classFlagA = fixed != 0;
    CAnnotationBase::LoadFromElement(element);
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    HRESULT hr;
    // All four values are required. The first missing one ends the load with its error, after the
    // fixed ratio and base attributes were already read.
    if (FAILED(hr = GetXmlAttributeFloat(element, "x", x)) ||
        FAILED(hr = GetXmlAttributeFloat(element, "y", y)) ||
        FAILED(hr = GetXmlAttributeFloat(element, "width", w)) ||
        FAILED(hr = GetXmlAttributeFloat(element, "height", h)))
        return hr;
    // The edges come from the position plus the size; for example, x 10 and width 40 give left 10
    // and right 50.
    SetBoundsLTRB(x, y, x + w, y + h);
    CAtlStringA href;
    // "cachedfile" names a temporary copy of the program that wrote the
    // page; it is never followed from input.
    if (SUCCEEDED(GetXmlAttributeStringA(element, "xlink:href", href)))
    {
        CAtlString reference = UTF8ToCAtlString(href.GetString());
        // The result is ignored, so an href without a known extension keeps the current type.
        SetImageTypeFromPath(reference);
        // A data URI is decoded into a temp file and passed on. The decoded file is deleted
        // afterwards; LoadImageFile has already made its own copy by then.
        if (IsDataUri(href.GetString()))
        {
            CVeltraFilePath decoded;
            hr = DecodeDataUriToTempFile(href.GetString(), static_cast<size_t>(href.GetLength()), &decoded);
            if (FAILED(hr))
                return hr;
            if (m_owner == nullptr)
                LoadImageFile(decoded);
            else
                m_owner->AddImageFile(decoded, &m_comment, &m_token);
            decoded.Delete();
        }
        else if (href.GetLength() >= 6 && strncasecmp(href.GetString(), "images", 6) == 0)
        {
            m_token = reference;
        }
        else
        {
            // A file beside the page, and only there.
            CVeltraFilePath file;
            if (SUCCEEDED(ResolveCurrentPageReference(reference, &file)))
            {
                if (m_owner == nullptr)
                    LoadImageFile(file);
                else
                    m_owner->AddImageFile(file, &m_comment, &m_token);
            }
        }
    }
    // This runs on every path that reaches it, including when the element has no href.
    ReadFramesFromOwner();
    return S_OK;
}

// --- Writing --------------------------------------------------------------------------

HRESULT CoAnnotationRasterImage::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // Modes that need a rendered image skip the image element and hyperlink entirely.
    if (MustSaveAsImage(mode))
        return SaveAsImageElement(writer);
    HRESULT hr = WriteHyperlinkStart(mode, writer, pageArgument);
    if (FAILED(hr))
        return hr;
    hr = WriteImageElement(mode, writer);
    if (FAILED(hr))
        return hr;
    HRESULT end = WriteHyperlinkEnd(mode, writer, pageArgument);
    // An error from ending the hyperlink takes precedence over the element's result.
    return FAILED(end) ? end : hr;
}

HRESULT CoAnnotationRasterImage::WriteImageElement(int mode, IVeltraXMLWriter* writer)
{
    HRESULT hr = StartImageElement(writer, true, mode, m_x, m_y, m_width, m_height);
    if (FAILED(hr))
        return hr;
    // In link mode, an animated GIF is written as an empty href followed by one set element per
    // frame. The sets form a loop: with three frames, set0 begins at "0;set2.end", set1 at
    // "set0.end" and set2 at "set1.end".
    if (mode == SvgSaveLinkElements && m_imageType == AnimatedGifImage && m_owner != nullptr)
    {
        VDImage* picture = m_owner->GetImage(m_token);
        if (picture == nullptr)
            return E_UNEXPECTED;
        hr = writer->WriteAttribute("xlink:href", "");
        size_t frames = m_frameDelays.GetCount();
        for (size_t i = 0; SUCCEEDED(hr) && i < frames; ++i)
        {
            char text[64];
            hr = writer->StartElement("set");
            if (SUCCEEDED(hr))
                hr = writer->WriteAttribute("attributeName", "xlink:href");
            snprintf(text, sizeof text, "set%i", static_cast<int>(i));
            if (SUCCEEDED(hr))
                hr = writer->WriteAttribute("id", text);
            if (i == 0)
                snprintf(text, sizeof text, "0;set%i.end", static_cast<int>(frames - 1));
            else
                snprintf(text, sizeof text, "set%i.end", static_cast<int>(i - 1));
            if (SUCCEEDED(hr))
                hr = writer->WriteAttribute("begin", text);
            // Each set lasts for its frame's delay in milliseconds.
            snprintf(text, sizeof text, "%ims", m_frameDelays[i]);
            if (SUCCEEDED(hr))
                hr = writer->WriteAttribute("dur", text);
            if (SUCCEEDED(hr))
            {
                // This changes the active frame of the owner's picture; Render selects its own
                // frame again before drawing.
                picture->SelectActiveFrame(&m_frameDimension, static_cast<unsigned>(i));
                // Qt writes no GIF: each frame goes out as a PNG, which keeps
                // its pixels exactly.
                CVeltraFilePath frame =
                    CVeltraFilePath::MakeTempFilePath(CAtlString(L".png"), CAtlString(TempPrefix));
                hr = SaveImageToFile(picture, frame.GetString(), L"image/png");
                if (SUCCEEDED(hr))
                    hr = EmbedFileAsDataUriAttribute(frame, "to", writer);
                // The temporary PNG is removed whether or not embedding succeeded.
                frame.Delete();
            }
            if (SUCCEEDED(hr))
                hr = writer->EndElement("set");
        }
        if (SUCCEEDED(hr))
            hr = writer->EndElement("image");
        return FAILED(hr) ? hr : S_OK;
    }
    // Without an owner, or in these two modes, an existing file is embedded as a data URI;
    // otherwise the token is written as it stands. Other modes write "images/" plus the file name.
    if (m_owner == nullptr || mode == SvgSaveMode1 || mode == SvgSaveLinkElements)
    {
        CVeltraFilePath file = GetImageFilePath();
        if (!file.IsEmpty() && file.Exists())
            hr = EmbedFileAsDataUriAttribute(file, "xlink:href", writer);
        else
            hr = writer->WriteAttribute("xlink:href", m_token.GetString());
    }
    else
    {
        CAtlString name = CAtlString(L"images/") + GetImageFilePath().GetFileName();
        hr = writer->WriteAttribute("xlink:href", name.GetString());
    }
    if (SUCCEEDED(hr))
        hr = writer->EndElement("image");
    return FAILED(hr) ? hr : S_OK;
}

// --- Drawing and hits ----------------------------------------------------------------

HRESULT CoAnnotationRasterImage::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                                        float clipHeight, int flag, float)
{
    if (context == nullptr)
        return E_INVALIDARG;
    if (flag == 0)
    {
        RECT clip = {TruncToInt(clipX), TruncToInt(clipY), TruncToInt(clipX + clipWidth),
                     TruncToInt(clipY + clipHeight)};
        if (IsInsideRect(clip) == 1)
            return S_OK;
    }
    VDPointF corners[4];
    GetRotatedCorners(m_x, m_y, m_width, m_height, corners);
    // The centre is the average of the rotated corners, and the unrotated rectangle is placed
    // around it. With no rotation, x 0, y 0 and a 100 by 50 size give centre (50,25) and a
    // destination of (0,0,100,50).
    float cx = (corners[0].x + corners[1].x + corners[2].x + corners[3].x) / 4.0f;
    float cy = (corners[0].y + corners[1].y + corners[2].y + corners[3].y) / 4.0f;
    VDRectF dest(cx - m_width / 2.0f, cy - m_height / 2.0f, m_width, m_height);
    CVDMatrix saved;
    // The transform is saved here and restored on every return below, so BeginRotatedDraw's
    // changes do not leak into later drawing.
    context->GetTransform(&saved);
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    VDImage* picture = m_picture;
    if (m_owner != nullptr)
    {
        // A non-zero flag draws the owner's direct image, if there is one, with no frame selection
        // or opacity.
        if (flag != 0)
        {
            VDImage* direct = m_owner->GetDirectImage(m_token);
            if (direct != nullptr)
                context->DrawImage(direct, dest);
            context->SetTransform(&saved);
            return S_OK;
        }
        picture = m_owner->GetImage(m_token);
    }
    if (picture == nullptr)
    {
        context->SetTransform(&saved);
        return E_UNEXPECTED;
    }
    if (m_imageType == AnimatedGifImage)
        picture->SelectActiveFrame(&m_frameDimension, m_currentFrame);
    // Full opacity and animated GIFs are drawn directly. Otherwise transparency is 255 minus
    // opacity, so an opacity of 200 gives 55.
    if (m_opacity == 255 || m_imageType == AnimatedGifImage)
        context->DrawImage(picture, dest);
    else
        DrawImageWithTransparency(context, picture, 255 - m_opacity, dest);
    context->SetTransform(&saved);
    return S_OK;
}

bool CoAnnotationRasterImage::MustSaveAsImage(int mode)
{
    if (mode == SvgSaveMode2)
        return true;
    return CAnnotationBase::MustSaveAsImage(mode);
}

int CoAnnotationRasterImage::HitTestBody(const VDPointF& point, float, int)
{
    // Half-open test: points on the left and top edges hit, points on the right and bottom edges
    // do not.
    bool inside = m_x <= point.x && point.x < m_x + m_width && m_y <= point.y && point.y < m_y + m_height;
    return inside ? HitBody : HitNothing;
}

void CoAnnotationRasterImage::DeflateForStroke(VDRectF& rect, float)
{
    // Shrinks the rectangle by the selection margin on every side; the zoom argument is not used.
    rect.x += m_selectionMargin;
    rect.y += m_selectionMargin;
    rect.width -= 2.0f * m_selectionMargin;
    rect.height -= 2.0f * m_selectionMargin;
}

void CoAnnotationRasterImage::InflateForStroke(VDRectF& rect, float)
{
    // This is the exact inverse of DeflateForStroke.
    rect.x -= m_selectionMargin;
    rect.y -= m_selectionMargin;
    rect.width += 2.0f * m_selectionMargin;
    rect.height += 2.0f * m_selectionMargin;
}

// --- Animation -------------------------------------------------------------------------

void CoAnnotationRasterImage::Deactivate()
{
    SetActiveContentSink(nullptr);
}

HRESULT CoAnnotationRasterImage::SetActiveContentSink(IActiveContentSink* sink)
{
    // A new sink resumes from the current frame. Clearing the sink stops the timer but keeps the
    // frame index.
    m_sink = sink;
    if (sink == nullptr)
        StopAnimationTimer();
    else
        ScheduleNextFrame();
    return S_OK;
}

void CoAnnotationRasterImage::SetFrameDelays(const CAtlArray<int>& delays)
{
    m_frameDelays.RemoveAll();
    for (size_t i = 0; i < delays.GetCount(); ++i)
        m_frameDelays.Add(delays[i]);
    // Restarts at the first frame; a running timer is not touched here.
    m_currentFrame = 0;
}

void CoAnnotationRasterImage::ScheduleNextFrame()
{
    // Nothing is scheduled for zero or one frame, or when the index is past the delays. The timer
    // is created on first use and deleted by the destructor.
    if (m_frameDelays.GetCount() <= 1 || m_currentFrame >= m_frameDelays.GetCount())
        return;
    if (m_timer == nullptr)
        m_timer = new AnnotationTimer(this);
    m_timer->Start(m_frameDelays[m_currentFrame]);
}

void CoAnnotationRasterImage::AdvanceFrame()
{
    // Frames wrap to 0 after the last one. The sink is checked again after OnFrameChanged, so a
    // sink cleared during that call does not restart the timer.
    StopAnimationTimer();
    ++m_currentFrame;
    if (m_currentFrame >= m_frameDelays.GetCount())
        m_currentFrame = 0;
    if (m_sink != nullptr)
    {
        m_sink->OnFrameChanged(m_tableValue);
        if (m_sink != nullptr)
            ScheduleNextFrame();
    }
}

void CoAnnotationRasterImage::StopAnimationTimer()
{
    if (m_timer != nullptr)
        m_timer->Stop();
}
