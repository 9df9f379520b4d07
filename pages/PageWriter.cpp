/*
 * Turns page objects into output. WriteSvgDocument writes one object as a whole SVG document,
 * either to a string or to a file that is replaced only after a complete write. During the write
 * it moves the object to the origin and restores its exact geometry afterwards through
 * GeometryPutBack. ComputePreviewSize and RenderAreaToBitmap draw an object into a bitmap, and
 * SaveAsImageElement uses them to embed that bitmap as a PNG data URI. The remaining helpers
 * collect referenced files, test types (walking groups through IAnnotation4List), copy an object
 * as a filled polygon, and apply or remove a frame's flips and rotation.
 */
#include "pages/PageWriter.h"

#include "drawing/VDBackingStore.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "pages/AnnotationBase.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/CompoundAnnotation.h"
#include "pages/GroupAnnotation.h"
#include "pages/PageAttributes.h"
#include "platform/xml/FileOutput.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace
{

const char XLinkNamespace[] = "http://www.w3.org/1999/xlink";

bool HasType(IAnnotation4Base* object, int type)
{
    // Null gives false, so callers can pass a member fetched from a list without checking it
    // first.
    return object != nullptr && object->GetAnnotationType() == type;
}

CComPtr<IAnnotation4List> ListOf(IAnnotation4Base* object)
{
    CComPtr<IAnnotation4List> list;
    // The result is null for a null object or one that does not answer IID_IAnnotation4List.
    if (object == nullptr ||
        FAILED(object->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list))))
        list = nullptr;
    return list;
}

// A size computed in doubles, held inside the int range.
int SizeFrom(double value)
{
    // Written as !(value > 0.0) so that NaN, like zero and negatives, gives 0.
    if (!(value > 0.0))
        return 0;
    return value >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int>(value);
}

} // namespace

// --- Page document ------------------------------------------------------------------

namespace
{

// Keeps an object's exact geometry, places it at the origin for the
// document, and puts the kept geometry back (at the latest when it goes).
class GeometryPutBack
{
public:
    GeometryPutBack() = default;
    GeometryPutBack(const GeometryPutBack&) = delete;
    GeometryPutBack& operator=(const GeometryPutBack&) = delete;
    // Putting back in the destructor restores the geometry even when the scope is left early.
    ~GeometryPutBack() { PutBack(); }

    // Keeps the object's geometry, then places it at the origin.
    void MoveToOrigin(IAnnotation4Base* object, float l, float t, float r, float b)
    {
        m_object = object;
        m_l = l;
        m_t = t;
        m_r = r;
        m_b = b;
        // Moving back would round differently from moving there, and each
        // save would drift the geometry a little: the exact values are kept
        // and put back instead. Objects whose geometry lies partly outside
        // them are moved back first.
        m_base = dynamic_cast<CAnnotationBase*>(object);
        // The array is emptied with a grow-by of 16384, so filling it reallocates rarely.
        m_kept.SetCount(0, 16384); // grows in large steps: a page may hold many objects
        // When KeepGeometry reports that it kept everything, PutBack skips resetting the bounds
        // and relies on PutBackGeometry alone.
        m_whole = m_base != nullptr && m_base->KeepGeometry(&m_kept);
        // Only the position changes. For example, bounds (100,50,300,150) become (0,0,200,100).
        object->SetBoundsLTRB(0.0f, 0.0f, r - l, b - t);
        m_pending = true;
    }

    void PutBack()
    {
        if (!m_pending)
            return;
        // The flag is cleared first, so the destructor after an explicit PutBack does nothing.
        m_pending = false;
        if (!m_whole)
            m_object->SetBoundsLTRB(m_l, m_t, m_r, m_b);
        if (m_base != nullptr)
        {
            const float* next = m_kept.GetData();
            m_base->PutBackGeometry(&next);
        }
    }

private:
    IAnnotation4Base* m_object = nullptr;
    CAnnotationBase* m_base = nullptr;
    bool m_whole = false;
    bool m_pending = false;
    float m_l = 0.0f, m_t = 0.0f, m_r = 0.0f, m_b = 0.0f;
    CAtlArray<float> m_kept;
};

// The whole document into the writer, the object placed at the origin
// meanwhile and put back before this returns.
HRESULT WriteSvgDocument(IAnnotation4Base* object, int mode, IVeltraXMLWriter* writer)
{
    HRESULT hr = writer->WriteXmlDeclaration();
    if (FAILED(hr))
        return hr;
    hr = writer->StartElement("svg");
    float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
    // The width and height are taken before the move, from the object's page bounds; the move
    // keeps the same size.
    object->GetBoundsLTRB(&l, &t, &r, &b);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "width", r - l);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "height", b - t);
    if (FAILED(hr))
        return hr;
    GeometryPutBack putBack;
    putBack.MoveToOrigin(object, l, t, r, b);
    hr = object->SaveSvg(mode, writer, 0);
    // The geometry is restored before the result is checked, so a failed save still leaves the
    // object where it was.
    putBack.PutBack();
    if (FAILED(hr))
        return hr;
    return writer->EndElement("svg");
}

} // namespace

HRESULT SaveAnnotationAsSvgText(IAnnotation4Base* object, int mode, CAtlStringA* text)
{
    if (object == nullptr || text == nullptr)
        return E_INVALIDARG;
    CComPtr<IVeltraXMLWriter> writer;
    HRESULT hr = CreateXmlStringWriter(&writer);
    if (FAILED(hr))
        return hr;
    hr = WriteSvgDocument(object, mode, writer);
    if (FAILED(hr))
        return hr;
    *text = writer->GetXml();
    return S_OK;
}

HRESULT SaveAnnotationAsSvgFile(IAnnotation4Base* object, const CVeltraFilePath& path, int mode)
{
    if (object == nullptr)
        return E_INVALIDARG;
    // The document goes straight into the temp file as it is made, so the
    // disk writes the first blocks while the rest is formatted; the target
    // is replaced only once all of it is written and flushed.
    HRESULT result = S_OK;
    const bool replaced = ReplaceFileOutsideGalleryWith(path,
                                                        [&](int fd)
                                                        {
                                                            CComPtr<IVeltraXMLWriter> writer;
                                                            result = CreateXmlDescriptorWriter(&writer, fd);
                                                            if (SUCCEEDED(result))
                                                                result =
                                                                    WriteSvgDocument(object, mode, writer);
                                                            // A failed Close, which can lose buffered output,
                                                            // fails the write, so the callback returns false and
                                                            // the target is kept.
                                                            if (SUCCEEDED(result) && FAILED(writer->Close()))
                                                                result = E_FAIL;
                                                            return SUCCEEDED(result);
                                                        });
    // The writer's own error code is reported first. E_FAIL is left for a replacement that failed
    // after a good write.
    if (FAILED(result))
        return result;
    return replaced ? S_OK : E_FAIL;
}

// --- Preview ------------------------------------------------------------------------------

void ComputePreviewSize(int bw, int bh, int width, int height, bool keepAspect, int* outWidth, int* outHeight)
{
    // The aspect falls back to 1 when either side of the bounds is not positive.
    double aspect = bh >= 1 ? static_cast<double>(bw) / bh : 0.0;
    if (aspect <= 0.0)
        aspect = 1.0;
    int w = 0;
    int h = 0;
    if (width < 1 && height < 1)
    {
        w = bw;
        h = bh;
        // Bounds come from the page: keep a drawable size.
        if (w > MaxPreviewSide || h > MaxPreviewSide)
        {
            if (w >= h)
            {
                h = static_cast<int>(static_cast<double>(h) * MaxPreviewSide / w);
                w = MaxPreviewSide;
            }
            else
            {
                w = static_cast<int>(static_cast<double>(w) * MaxPreviewSide / h);
                h = MaxPreviewSide;
            }
        }
    }
    else if (width < 1)
    {
        h = height;
        // Only the height is asked for, so the width follows the bounds' aspect. For example,
        // bounds of 300 by 100 at height 50 give a width of 150.
        w = bh < 1 ? 1 : SizeFrom(static_cast<double>(bw) / bh * height);
    }
    else if (height < 1 && bw > 0)
    {
        w = width;
        h = SizeFrom(static_cast<double>(bh) / bw * width);
    }
    else
    {
        w = width;
        h = height;
        if (keepAspect)
        {
            // The box is filled along its tighter side. For example, bounds of 200 by 100 in a 100
            // by 100 box give aspect 2, and 200 > 100, so the size is 100 by 50. In a 300 by 100
            // box the result is 200 by 100.
            if (SizeFrom(aspect * height) <= width)
            {
                w = SizeFrom(aspect * height);
            }
            else
            {
                w = width;
                h = std::min(height, SizeFrom(width / aspect));
            }
        }
    }
    *outWidth = std::max(w, 1);
    *outHeight = std::max(h, 1);
}

namespace
{

// The object drawn into a new bitmap so that `bounds` (page units) fills it;
// the bitmap's size as RenderAnnotationToBitmap chooses it for those bounds.
VDBitmap* RenderAreaToBitmap(IAnnotation4Base* object, const RECT& bounds, int width, int height,
                             bool keepAspect)
{
    // The difference is taken in 64 bits and clamped, so extreme bounds cannot overflow an int.
    int bw = static_cast<int>(
        std::clamp<int64_t>(static_cast<int64_t>(bounds.right) - bounds.left, INT32_MIN, INT32_MAX));
    int bh = static_cast<int>(
        std::clamp<int64_t>(static_cast<int64_t>(bounds.bottom) - bounds.top, INT32_MIN, INT32_MAX));
    int w = 1, h = 1;
    ComputePreviewSize(bw, bh, width, height, keepAspect, &w, &h);
    VDBackingStore store(w, h, true);
    if (object != nullptr)
    {
        // A text object is drawn on an opaque white background; other objects are drawn on the
        // store as created.
        if (object->GetAnnotationType() == AnnotationTypeText)
            store.Clear(VDColor(0xFFFFFFFFu));
        VDGraphicsContext* context = store.GetGraphics();
        context->SetSmoothingMode(2);
        float sx = bw != 0 ? static_cast<float>(w) / static_cast<float>(bw) : 1.0f;
        float sy = bh != 0 ? static_cast<float>(h) / static_cast<float>(bh) : 1.0f;
        // A single factor is used for both axes, so the drawing is never stretched. The larger
        // ratio makes the bounds fill at least one side of the bitmap.
        float s = std::max(sx, sy);
        context->ScaleTransform(s, s);
        // The offset is applied on top of the scale, so the bounds' top-left corner lands on the
        // bitmap's origin.
        context->TranslateTransform(-static_cast<float>(bounds.left), -static_cast<float>(bounds.top));
        // The large clip of 10000 by 10000 leaves drawing limited only by the bitmap.
        object->Render(context, 0.0f, 0.0f, 10000.0f, 10000.0f, 0, 1.0f);
    }
    return store.DetachBitmap();
}

} // namespace

VDBitmap* RenderAnnotationToBitmap(IAnnotation4Base* object, int width, int height, bool keepAspect)
{
    RECT bounds = {0, 0, 0, 0};
    // A null object keeps empty bounds and gives a 1 by 1 bitmap with nothing drawn.
    if (object != nullptr)
        bounds = object->GetBounds(false, 1.0f);
    return RenderAreaToBitmap(object, bounds, width, height, keepAspect);
}

HRESULT CAnnotationBase::StartImageElement(IVeltraXMLWriter* writer, bool common, int mode, float x, float y,
                                           float width, float height)
{
    // The element is left open, so the caller can add its reference and close it. Each write runs
    // only if the previous one succeeded.
    HRESULT hr = writer->StartElement("image");
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("xmlns:xlink", XLinkNamespace);
    if (SUCCEEDED(hr) && common)
        hr = WriteCommonAttributes(mode, writer);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "x", x);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "y", y);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "width", width);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "height", height);
    return hr;
}

HRESULT CAnnotationBase::SaveAsImageElement(IVeltraXMLWriter* writer)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // The picture covers what the object draws, one pixel a page unit, and
    // the element is placed over the same area. An object larger than a page
    // is drawn coarser: at most MaxPreviewSide a side and
    // MaxSavedPicturePixels in all (drawing, encoding and reading back a
    // picture costs by its pixels).
    const RECT b = GetPictureBounds();
    const double bw = static_cast<double>(static_cast<int64_t>(b.right) - b.left);
    const double bh = static_cast<double>(static_cast<int64_t>(b.bottom) - b.top);
    int width = 0;
    // The width is chosen so that the area lands on the limit once the height follows the aspect.
    // For example, bounds with four times MaxSavedPicturePixels give a factor of sqrt(1/4), so
    // each side is halved. Smaller bounds keep width 0 and draw at one pixel per unit, up to
    // MaxPreviewSide.
    if (bw > 0.0 && bh > 0.0 && bw * bh > static_cast<double>(MaxSavedPicturePixels))
        width = static_cast<int>(std::clamp(bw * std::sqrt(MaxSavedPicturePixels / (bw * bh)), 1.0,
                                            static_cast<double>(MaxPreviewSide)));
    VDBitmap* bitmap = RenderAreaToBitmap(this, b, width, 0, true);
    if (bitmap == nullptr)
        return E_OUTOFMEMORY;
    // The PNG is built in memory: the picture never passes through a file.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage* image = bitmap->GetQImage();
        // A missing image or a failed encode empties the buffer, and that is reported as E_FAIL
        // below.
        if (image == nullptr || !image->save(&buffer, "PNG"))
            png.clear();
    }
    delete bitmap;
    if (png.isEmpty())
        return E_FAIL;
    // The element covers the picture bounds in page units, whatever the bitmap's pixel size, so a
    // coarser picture is stretched back over the same area.
    HRESULT hr =
        StartImageElement(writer, false, 0, static_cast<float>(b.left), static_cast<float>(b.top),
                          static_cast<float>(b.right - b.left), static_cast<float>(b.bottom - b.top));
    if (SUCCEEDED(hr))
    {
        CAtlStringA uri =
            Base64EncodeToStringA(png.constData(), static_cast<size_t>(png.size()), DataUriPrefix);
        hr = writer->WriteAttribute("xlink:href", uri.GetString());
    }
    if (SUCCEEDED(hr))
        hr = writer->EndElement("image");
    return FAILED(hr) ? hr : S_OK;
}

// --- Attachments ----------------------------------------------------------------------

void CollectAttachments(IAnnotation4Base* object, CAtlArray<CVeltraFilePath>* images,
                        CAtlArray<CVeltraFilePath>* sounds, CAtlArray<CVeltraFilePath>* attachments)
{
    if (object == nullptr)
        return;
    // A group answers the sound and picture files with its members' common
    // value; asking it would list each member's file once per enclosing
    // group. Its own sound is its base part's; it has no picture.
    auto* group = IsGroupAnnotation(object) ? dynamic_cast<CoAnnotationCollection*>(object) : nullptr;
    CStringProp sound(PropSoundFile);
    // For a group, the qualified call skips the group's own override and reads only its base
    // part's sound.
    HRESULT hr = group != nullptr ? group->CAnnotationBase::GetProperty(&sound) : object->GetProperty(&sound);
    if (SUCCEEDED(hr) && sounds != nullptr)
        sounds->Add(CVeltraFilePath(sound.value));
    CStringProp image(PropImageFile);
    if (group == nullptr && SUCCEEDED(object->GetProperty(&image)) && images != nullptr)
        images->Add(CVeltraFilePath(image.value));
    CStringProp link(PropShortcut);
    if (SUCCEEDED(object->GetProperty(&link)) && link.value.GetLength() >= 18 &&
        link.value.Left(18).CompareNoCase(L"file://attachments") == 0)
    {
        CStringProp file(PropShortcutFile);
        if (SUCCEEDED(object->GetProperty(&file)) && attachments != nullptr)
            attachments->Add(CVeltraFilePath(file.value));
    }
    // Members are visited recursively, so files in nested groups are listed too, each once.
    if (IsGroupAnnotation(object))
    {
        CComPtr<IAnnotation4List> list = ListOf(object);
        if (list)
        {
            int count = list->GetCount();
            for (int i = 0; i < count; ++i)
            {
                CComPtr<IAnnotation4Base> member = list->GetAt(i);
                CollectAttachments(member, images, sounds, attachments);
            }
        }
    }
}

// --- Type tests ------------------------------------------------------------------------

bool IsInkOnlyAnnotation(IAnnotation4Base* object)
{
    if (object == nullptr)
        return false;
    CComPtr<IAnnotation4List> list = ListOf(object);
    // An object that is not a list is ink only when it is a pen itself.
    if (!list)
        return HasType(object, AnnotationTypePen);
    int count = list->GetCount();
    for (int i = 0; i < count; ++i)
    {
        CComPtr<IAnnotation4Base> member = list->GetAt(i);
        // Nested groups are checked recursively, and any other member must be a pen. An empty list
        // counts as ink only.
        bool ok = HasType(member, AnnotationTypeGroup) ? IsInkOnlyAnnotation(member)
                                                       : HasType(member, AnnotationTypePen);
        if (!ok)
            return false;
    }
    return true;
}

bool ContainsTextAnnotation(IAnnotation4Base* object)
{
    // Only a group's members count, at any depth; a text object on its own gives false here.
    if (!IsGroupAnnotation(object))
        return false;
    CComPtr<IAnnotation4List> list = ListOf(object);
    if (!list)
        return false;
    int count = list->GetCount();
    for (int i = 0; i < count; ++i)
    {
        CComPtr<IAnnotation4Base> member = list->GetAt(i);
        if (IsTextAnnotation(member) || ContainsTextAnnotation(member))
            return true;
    }
    return false;
}

bool IsTextAnnotation(IAnnotation4Base* object)
{
    return HasType(object, AnnotationTypeText);
}

bool IsGroupAnnotation(IAnnotation4Base* object)
{
    return HasType(object, AnnotationTypeGroup);
}

bool IsRasterImageAnnotation(IAnnotation4Base* object)
{
    return HasType(object, AnnotationTypeRasterImage);
}

bool IsFlashOrVideoAnnotation(IAnnotation4Base* object)
{
    return HasType(object, AnnotationTypeFlash) || HasType(object, AnnotationTypeVideo) ||
           HasType(object, AnnotationTypeFlashPanel);
}

bool IsQuestionChoiceAnnotation(IAnnotation4Base* object)
{
    return HasType(object, AnnotationTypeQuestionChoice);
}

bool IsQuestionAnnotation(IAnnotation4Base* object)
{
    return HasType(object, AnnotationTypeQuestion);
}

bool IsTableAnnotation(IAnnotation4Base* object)
{
    return HasType(object, AnnotationTypeTable);
}

HRESULT QueryInkPieces(IAnnotation4Base* object, CAnnotationArray* pieces, bool* piecesMade)
{
    if (object == nullptr)
        return E_INVALIDARG;
    bool made = false;
    HRESULT hr = object->GetInkData(&made, pieces);
    if (FAILED(hr))
        return hr;
    // The flag is written only on success, so a failure leaves the caller's value unchanged.
    if (piecesMade != nullptr)
        *piecesMade = made;
    return S_OK;
}

// --- Copies -----------------------------------------------------------------------------

CComPtr<IAnnotation4Base> CloneAsFilledPolygon(IAnnotation4Base* source, uint32_t colour,
                                               IAnnotationOwner* owner)
{
    CComPtr<IAnnotation4Base> copy;
    CAtlStringA text;
    // The copy starts from the source's plain XML, so whatever the source writes there carries
    // over to the polygon.
    if (source == nullptr || FAILED(SaveAnnotationToXmlText(source, &text, SvgSavePlain)))
        return copy;
    TiXmlDocument document;
    if (FAILED(ParseXmlText(document, text.GetString())) || document.RootElement() == nullptr)
        return copy;
    TiXmlElement* root = document.RootElement();
    root->SetValue("polygon");
    // These two colour values give no fill.
    if (colour == 0xFFFFFFFFu || colour == 0xFFFFFFFEu)
    {
        root->SetAttribute("fill", "none");
    }
    else
    {
        char fill[16];
        // The lowest byte is written first as red. For example, 0x000000FF gives "#ff0000" and
        // 0x00FF0000 gives "#0000ff".
        snprintf(fill, sizeof fill, "#%02x%02x%02x", colour & 0xFFu, (colour >> 8) & 0xFFu,
                 (colour >> 16) & 0xFFu);
        root->SetAttribute("fill", fill);
    }
    root->SetAttribute("fill-rule", "evenodd");
    CAtlStringA element;
    if (FAILED(GetXmlElementAsText(root, element)))
        return copy;
    // Any failure along the way returns null instead of a partly built copy.
    if (FAILED(LoadAnnotationFromXmlText(element.GetString(), owner, &copy)))
        copy = nullptr;
    return copy;
}

// --- Frames -------------------------------------------------------------------------------

void MirrorFlipsOnto(IAnnotation4Base* frame, IAnnotation4Base* target)
{
    if (frame == nullptr || target == nullptr)
        return;
    // The target is reflected about the frame's centre. For example, with the frame's centre x at
    // 100 and the target's centre x at 70, the offset is 60 and the target's centre moves to 130.
    // Its own flip is toggled, so applying this twice restores the target.
    VDPointF q = GetAnnotationCenter(frame);
    CBoolProp horizontal(PropFlipHorizontal, false);
    if (SUCCEEDED(frame->GetProperty(&horizontal)) && horizontal.value)
    {
        VDPointF c = GetAnnotationCenter(target);
        target->Offset(2.0f * (q.x - c.x), 0.0f);
        CBoolProp own(PropFlipHorizontal, false);
        target->GetProperty(&own);
        own.value = !own.value;
        target->SetProperty(&own);
    }
    CBoolProp vertical(PropFlipVertical, false);
    if (SUCCEEDED(frame->GetProperty(&vertical)) && vertical.value)
    {
        VDPointF c = GetAnnotationCenter(target);
        target->Offset(0.0f, 2.0f * (q.y - c.y));
        CBoolProp own(PropFlipVertical, false);
        target->GetProperty(&own);
        own.value = !own.value;
        target->SetProperty(&own);
    }
}

void ApplyFrameOf(IAnnotation4Base* frame, IAnnotation4Base* target)
{
    if (frame == nullptr || target == nullptr)
        return;
    MirrorFlipsOnto(frame, target);
    // The flips come first and the rotation after. RemoveFrameOf undoes them in reverse order with
    // the angle negated.
    RotateAnnotationAbout(target, GetAnnotationCenter(frame), frame->GetRotation());
}

void RemoveFrameOf(IAnnotation4Base* frame, IAnnotation4Base* target)
{
    if (frame == nullptr || target == nullptr)
        return;
    RotateAnnotationAbout(target, GetAnnotationCenter(frame), -frame->GetRotation());
    // The rotation is removed first. The mirror needs no inverse because it undoes itself.
    MirrorFlipsOnto(frame, target);
}

HRESULT ScaleAnnotation(IAnnotation4Base* object, float factor)
{
    if (object == nullptr)
        return E_INVALIDARG;
    float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
    object->GetBoundsLTRB(&l, &t, &r, &b);
    // The bounds are scaled about the page origin, not the object's centre. For example,
    // (10,20,30,40) with factor 2 becomes (20,40,60,80).
    return object->SetBoundsLTRB(l * factor, t * factor, r * factor, b * factor);
}
