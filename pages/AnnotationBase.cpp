/*
 * Implements the base shared by all page annotations: COM reference counting and interface lookup,
 * a property bag keyed by id that checks each CAnnProp's concrete class with dynamic_cast, and
 * reading and writing of the SVG attributes every element shares. LoadFromElement fills the shared
 * fields from a TinyXML element and sends the hyperlink and its area through the same setters
 * SetProperty uses, so both paths apply the same rules. WriteCommonAttributes,
 * BuildTransformString and the hyperlink start and end writers write those fields back out, and
 * the save mode decides which ones appear. The geometry methods work directly on the m_x, m_y,
 * m_width, m_height rectangle and m_rotation, while operations a class may lack return E_NOTIMPL
 * or an empty result.
 */
#include "pages/AnnotationBase.h"

#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageAttributes.h"
#include "pages/PageServices.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <strings.h>

// Interface ids; QueryInterface below answers only IID_IUnknown and IID_IAnnotation4Base of these.
const GUID IID_IAnnotation4Base = {
    0xF7AE129F, 0x7EFA, 0x030A, {0x10, 0x17, 0x10, 0x30, 0x93, 0x88, 0xEF, 0xAA}};
const GUID IID_IAnnotation4List = {
    0xF7AE129F, 0x7EFA, 0xDEAD, {0x10, 0x17, 0x3A, 0x30, 0x93, 0x88, 0xEF, 0xAA}};
const GUID IID_IAnnotation4ActiveContent = {
    0xAA231E9F, 0x7EFA, 0x030A, {0x1A, 0xE7, 0x10, 0x30, 0x93, 0x88, 0xEF, 0xAA}};
const GUID IID_IFileBasedAnnotation = {
    0xF723129F, 0x7EFA, 0x030A, {0x1A, 0xE7, 0x10, 0x30, 0x93, 0x88, 0xEF, 0xAA}};
const GUID IID_IFlashAnnotation = {
    0x75FF9A19, 0x5DC8, 0x4BEE, {0xA5, 0x39, 0xF9, 0xCC, 0x31, 0x07, 0xDD, 0x43}};
const GUID IID_IDropTargetAnnotation = {
    0xE60C7274, 0x63EB, 0x4DB7, {0xA6, 0xCA, 0x2E, 0xDE, 0xEC, 0x2C, 0x22, 0xAD}};

namespace
{

// Sentinel angle: SetRotation ignores exactly this value and leaves m_rotation as it is.
const float NoRotation = 100000000.0f;

// Checked downcast of a property to its concrete class; gives nullptr for a null value or another
// class, which Store and Fetch turn into E_INVALIDARG.
template <class P> P* As(CAnnProp* value)
{
    return dynamic_cast<P*>(value);
}

template <class P> const P* As(const CAnnProp* value)
{
    return dynamic_cast<const P*>(value);
}

// Stores a value of class P into `field`; E_INVALIDARG for another class.
template <class P, class F> HRESULT Store(const CAnnProp* value, F& field)
{
    const P* p = As<P>(value);
    if (p == nullptr)
        return E_INVALIDARG;
    field = p->value;
    return S_OK;
}

// Copies `field` into the caller's property; the id was already matched by the caller's switch, so
// only the class is checked here.
template <class P, class F> HRESULT Fetch(CAnnProp* value, const F& field)
{
    P* p = As<P>(value);
    if (p == nullptr)
        return E_INVALIDARG;
    p->value = field;
    return S_OK;
}

// A text field answered only when it is not empty.
HRESULT FetchNonEmpty(CAnnProp* value, const CAtlString& field)
{
    if (field.IsEmpty())
        return E_NOTIMPL;
    return Fetch<CStringProp>(value, field);
}

HRESULT WriteText(IVeltraXMLWriter* writer, const char* name, const CAtlString& text)
{
    return writer->WriteAttribute(name, text.GetString());
}

} // namespace

// Defaults: a 640 by 480 rectangle at the origin, opacity 255 (opaque), no rotation or flips,
// unlocked, and a reference count of 1 held by the creator, who must call Release once.
CAnnotationBase::CAnnotationBase(IAnnotationOwner* owner)
    : m_owner(owner), m_tableValue(-1), m_classFlagA(false), m_lockFlags(0), m_classFlagB(true),
      m_cloner(false), m_colour(0xFFFFFFFEu), m_x(0.0f), m_y(0.0f), m_width(640.0f), m_height(480.0f),
      m_selectionMargin(5.0f), m_hyperlinkKind(0), m_hyperlinkArea(0), m_soundLaunch(0), m_opacity(255),
      m_creationStartTime(0), m_flipHorizontal(false), m_flipVertical(false), m_rotation(0.0f), m_refCount(1)
{
}

CAnnotationBase::~CAnnotationBase() = default;

HRESULT CAnnotationBase::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // Any other id, including the other interface ids above, gets E_NOINTERFACE and a nulled
    // *object.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IAnnotation4Base))
    {
        AddRef();
        *object = static_cast<IAnnotation4Base*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CAnnotationBase::AddRef()
{
    return ++m_refCount;
}

ULONG CAnnotationBase::Release()
{
    // The new count is kept in a local before `delete this`, because no member may be read after
    // the object is gone.
    ULONG count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}

// --- Properties -------------------------------------------------------------

HRESULT CAnnotationBase::SetProperty(const CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    // Any std::exception thrown while storing becomes E_FAIL, so none leaves through the
    // interface.
    try
    {
        switch (value->id)
        {
        case PropColor:
            return Store<CColorProp>(value, m_colour);
        case PropOpacity:
        {
            const CLongProp* p = As<CLongProp>(value);
            if (p == nullptr)
                return E_INVALIDARG;
            // Clamped to 0..255, e.g. 300 stores 255 and -5 stores 0.
            m_opacity = p->value < 0 ? 0 : (p->value > 255 ? 255 : p->value);
            return S_OK;
        }
        case PropLocked:
            // Stored raw here; only LoadFromElement maps a value of 1 to LockAll.
            return Store<CLongProp>(value, m_lockFlags);
        case PropCloner:
            return Store<CBoolProp>(value, m_cloner);
        case PropTableValue:
            return Store<CLongProp>(value, m_tableValue);
        case PropComment:
            return Store<CStringProp>(value, m_comment);
        case PropShortcut:
        {
            const CStringProp* p = As<CStringProp>(value);
            if (p == nullptr)
                return E_INVALIDARG;
            // Goes through SetHyperlink, so an empty or rejected link clears m_hyperlink instead
            // of being stored.
            SetHyperlink(p->value);
            return S_OK;
        }
        case PropShortcutArea:
        {
            const CLongProp* p = As<CLongProp>(value);
            if (p == nullptr)
                return E_INVALIDARG;
            SetHyperlinkArea(p->value);
            return S_OK;
        }
        case PropSoundToken:
            return Store<CStringProp>(value, m_soundToken);
        case PropSoundLaunch:
        {
            const CLongProp* p = As<CLongProp>(value);
            if (p == nullptr)
                return E_INVALIDARG;
            SetSoundLaunch(p->value);
            return S_OK;
        }
        case PropSnapHint:
        {
            const CStringProp* p = As<CStringProp>(value);
            if (p == nullptr)
                return E_INVALIDARG;
            // Kept as a narrow string, converted from the property's wide text.
            m_snapHint = CAtlStringA(p->value);
            return S_OK;
        }
        case PropVendorData:
            return Store<CStringProp>(value, m_vendorData);
        case PropFlipHorizontal:
            return Store<CBoolProp>(value, m_flipHorizontal);
        case PropFlipVertical:
            return Store<CBoolProp>(value, m_flipVertical);
        case PropMetadataToken:
            return Store<CStringProp>(value, m_metadataToken);
        // Ids this base does not keep, including read-only ones such as PropShortcutFile and
        // PropSoundFile, give E_NOTIMPL.
        default:
            return E_NOTIMPL;
        }
    }
    catch (const std::exception&)
    {
        return E_FAIL;
    }
}

HRESULT CAnnotationBase::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    try
    {
        switch (value->id)
        {
        case PropColor:
            return Fetch<CColorProp>(value, m_colour);
        case PropOpacity:
            return Fetch<CLongProp>(value, m_opacity);
        case PropLocked:
            return Fetch<CLongProp>(value, m_lockFlags);
        case PropCloner:
            return Fetch<CBoolProp>(value, m_cloner);
        case PropTableValue:
            return Fetch<CLongProp>(value, m_tableValue);
        case PropComment:
            // An empty comment gives E_NOTIMPL, whereas PropShortcut below answers an empty
            // string.
            return FetchNonEmpty(value, m_comment);
        case PropShortcut:
            return Fetch<CStringProp>(value, m_hyperlink);
        case PropShortcutFile:
        {
            if (m_hyperlink.IsEmpty())
                return E_NOTIMPL;
            if (m_hyperlink.GetLength() < 18 ||
                m_hyperlink.Left(18).CompareNoCase(L"file://attachments") != 0)
                return Fetch<CStringProp>(value, m_hyperlink);
            // A file link with no owner to resolve it is an error here, unlike PropSoundFile,
            // which falls back to the raw token.
            if (m_owner == nullptr)
                return E_INVALIDARG;
            return Fetch<CStringProp>(value, m_owner->ResolveFilePath(m_hyperlink).GetString());
        }
        case PropShortcutArea:
            return Fetch<CLongProp>(value, m_hyperlinkArea);
        case PropSoundToken:
            return Fetch<CStringProp>(value, m_soundToken);
        case PropSoundLaunch:
            return Fetch<CLongProp>(value, m_soundLaunch);
        case PropSoundFile:
            if (m_soundToken.IsEmpty())
                return E_NOTIMPL;
            if (m_owner == nullptr)
                return Fetch<CStringProp>(value, m_soundToken);
            return Fetch<CStringProp>(value, m_owner->ResolveFilePath(m_soundToken).GetString());
        case PropClassFlagA:
            return Fetch<CBoolProp>(value, m_classFlagA);
        case PropSnapHint:
            if (m_snapHint.IsEmpty())
                return E_NOTIMPL;
            // Widened from the stored narrow string.
            return Fetch<CStringProp>(value, CAtlString(m_snapHint));
        case PropGroupable:
            return Fetch<CBoolProp>(value, m_classFlagB);
        case PropVendorData:
            return Fetch<CStringProp>(value, m_vendorData);
        case PropFlipHorizontal:
            return Fetch<CBoolProp>(value, m_flipHorizontal);
        case PropFlipVertical:
            return Fetch<CBoolProp>(value, m_flipVertical);
        case PropOnClick:
            return FetchNonEmpty(value, m_onClick);
        case PropOnMouseDown:
            return FetchNonEmpty(value, m_onMouseDown);
        case PropOnMouseMove:
            return FetchNonEmpty(value, m_onMouseMove);
        case PropOnMouseUp:
            return FetchNonEmpty(value, m_onMouseUp);
        case PropMetadataToken:
            return Fetch<CStringProp>(value, m_metadataToken);
        case PropMetadataFile:
            // Without a token or an owner there is no file path, so E_NOTIMPL.
            if (m_metadataToken.IsEmpty() || m_owner == nullptr)
                return E_NOTIMPL;
            return Fetch<CStringProp>(value, m_owner->ResolveFilePath(m_metadataToken).GetString());
        default:
            return E_NOTIMPL;
        }
    }
    catch (const std::exception&)
    {
        return E_FAIL;
    }
}

void CAnnotationBase::SetHyperlink(const CAtlString& link)
{
    // An empty link clears the hyperlink without classification, leaving m_hyperlinkKind
    // unchanged.
    if (link.IsEmpty())
    {
        m_hyperlink.Empty();
        return;
    }
    int kind = m_hyperlinkKind;
    // ClassifyHyperlink starts from the current kind; a false return accepts the link and stores
    // the kind it produced, while a true return clears the hyperlink and keeps the old kind.
    if (!ClassifyHyperlink(link, &kind))
    {
        m_hyperlink = link;
        m_hyperlinkKind = kind;
    }
    else
    {
        m_hyperlink.Empty();
    }
}

void CAnnotationBase::SetHyperlinkArea(int32_t value)
{
    // Only the value 1 is kept, and not for video objects; any other input, e.g. 2, stores 0.
    m_hyperlinkArea = (value == 1 && GetAnnotationType() != AnnotationTypeVideo) ? 1 : 0;
}

void CAnnotationBase::SetSoundLaunch(int32_t value)
{
    int type = GetAnnotationType();
    // As for the area, only 1 survives, and never on Flash or video objects.
    m_soundLaunch = (value == 1 && type != AnnotationTypeFlash && type != AnnotationTypeVideo) ? 1 : 0;
}

VDColor ColorRefToArgb(uint32_t colorRef, int alpha)
{
    // The red byte is lowest: 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
    return VDColor::FromArgb(alpha, colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

CVeltraFilePath CAnnotationBase::GetSoundFilePath()
{
    // Without an owner the token itself is used as the path.
    if (m_owner != nullptr)
        return m_owner->ResolveFilePath(m_soundToken);
    return CVeltraFilePath(m_soundToken);
}

// --- Loading and saving the shared attributes ------------------------------

HRESULT CAnnotationBase::LoadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    try
    {
        CAtlStringA narrow;
        if (SUCCEEDED(GetXmlAttributeStringA(element, "snaptohint", narrow)))
            m_snapHint = narrow;
        CAtlString text;
        if (SUCCEEDED(GetXmlAttributeString(element, "comment", text)))
            m_comment = text;
        if (SUCCEEDED(GetXmlAttributeString(element, "metadatatoken", text)))
            m_metadataToken = text;

        // A shortcut attribute that exists but cannot be read leaves the current hyperlink; only
        // an absent attribute clears it.
        HRESULT hr = GetXmlAttributeString(element, "shortcut", text);
        if (SUCCEEDED(hr))
            SetHyperlink(text);
        else if (element->Attribute("shortcut") == nullptr)
            SetHyperlink(CAtlString());

        int32_t number = 0;
        if (SUCCEEDED(GetXmlAttributeInt(element, "shortcutArea", number)))
            SetHyperlinkArea(number);
        if (SUCCEEDED(GetXmlAttributeString(element, "DadizovoduData", text)))
            m_vendorData = text;

        // Opacity as a fraction; values outside 0..1 are clamped and values
        // that are no number ignored, so colour bits are never corrupted.
        float fraction = 0.0f;
        // "stroke-opacity" is read only when "opacity" fails; e.g. 0.5 scales to 127.5 and stores
        // 127.
        if (SUCCEEDED(GetXmlAttributeFloat(element, "opacity", fraction)) ||
            SUCCEEDED(GetXmlAttributeFloat(element, "stroke-opacity", fraction)))
        {
            // NaN and infinities leave m_opacity as it was.
            if (std::isfinite(fraction))
            {
                float scaled = 255.0f * fraction;
                m_opacity = scaled <= 0.0f ? 0 : (scaled >= 255.0f ? 255 : static_cast<int32_t>(scaled));
            }
        }

        // A missing attribute unlocks the object, "locked=1" means LockAll, and other numbers are
        // kept as flag bits.
        if (element->Attribute("locked") == nullptr)
            m_lockFlags = 0;
        else if (SUCCEEDED(GetXmlAttributeInt(element, "locked", number)))
            m_lockFlags = (number == 1) ? LockAll : number;

        bool flag = false;
        if (element->Attribute("cloner") == nullptr)
            m_cloner = false;
        else if (SUCCEEDED(GetXmlAttributeBool(element, "cloner", flag)))
            m_cloner = flag;

        CAtlStringA name;
        // If the element name cannot be read the load stops with an error, but the fields read
        // above stay changed.
        hr = GetXmlNodeValue(element, name);
        if (FAILED(hr))
            return hr;
        // Text elements skip the transform, so their flips and rotation keep their current values.
        if (strcasecmp(name.GetString(), "text") != 0)
        {
            float angle = 0.0f;
            bool flipH = false;
            bool flipV = false;
            ParseTransformAttribute(element, "transform", &angle, &flipH, &flipV);
            m_flipHorizontal = flipH;
            m_flipVertical = flipV;
            // Set through SetRotation, so a NoRotation angle leaves the current rotation.
            SetRotation(angle);
        }

        if (SUCCEEDED(GetXmlAttributeString(element, "soundtoken", text)))
            m_soundToken = text;
        if (SUCCEEDED(GetXmlAttributeInt(element, "soundlaunch", number)))
            m_soundLaunch = number;
        if (SUCCEEDED(GetXmlAttributeString(element, "onclick", text)))
            m_onClick = text;
        if (SUCCEEDED(GetXmlAttributeString(element, "onmouseup", text)))
            m_onMouseUp = text;
        if (SUCCEEDED(GetXmlAttributeString(element, "onmousemove", text)))
            m_onMouseMove = text;
        if (SUCCEEDED(GetXmlAttributeString(element, "onmousedown", text)))
            m_onMouseDown = text;
        return S_OK;
    }
    catch (const std::exception&)
    {
        return E_FAIL;
    }
}

HRESULT CAnnotationBase::WriteCommonAttributes(int mode, IVeltraXMLWriter* writer)
{
    if (writer == nullptr)
        return E_POINTER;
    HRESULT hr = S_OK;
    // Records only the first failure, so later attributes are still written and the first error is
    // what returns.
    auto keep = [&hr](HRESULT r)
    {
        if (FAILED(r) && SUCCEEDED(hr))
            hr = r;
    };
    if (!m_snapHint.IsEmpty())
        keep(writer->WriteAttribute("snaptohint", m_snapHint.GetString()));
    if (!m_comment.IsEmpty())
        keep(WriteText(writer, "comment", m_comment));
    // The metadata token is left out in the item-page save mode.
    if (!m_metadataToken.IsEmpty() && mode != SvgSaveItemPage)
        keep(WriteText(writer, "metadatatoken", m_metadataToken));
    // In link mode the hyperlink is written as the `a` wrapper by WriteHyperlinkStart and
    // WriteHyperlinkEnd instead of as attributes.
    if (mode != SvgSaveLinkElements && !m_hyperlink.IsEmpty())
    {
        keep(WriteText(writer, "shortcut", m_hyperlink));
        keep(WriteXmlIntAttribute(writer, "shortcutArea", m_hyperlinkArea));
    }
    int type = GetAnnotationType();
    // Metafiles write "pgd_transform" except in link mode, other types except text write
    // "transform", and text writes none.
    if (type == AnnotationTypeMetafile)
        keep(writer->WriteAttribute(mode == SvgSaveLinkElements ? "transform" : "pgd_transform",
                                    BuildTransformString().GetString()));
    else if (type != AnnotationTypeText)
        keep(writer->WriteAttribute("transform", BuildTransformString().GetString()));
    // Written as a fraction, e.g. 127 gives about 0.498; fully opaque objects omit it.
    if (m_opacity != 255)
        keep(WriteXmlFloatAttribute(writer, "opacity", static_cast<float>(m_opacity) / 255.0f));
    if (m_lockFlags != 0)
        keep(WriteXmlIntAttribute(writer, "locked", m_lockFlags));
    if (m_cloner)
        keep(WriteXmlIntAttribute(writer, "cloner", 1));
    if (!m_vendorData.IsEmpty())
        keep(WriteText(writer, "DadizovoduData", m_vendorData));
    // Sound is left out in save modes 1 and 2.
    if (!m_soundToken.IsEmpty() && mode != SvgSaveMode1 && mode != SvgSaveMode2)
    {
        keep(WriteText(writer, "soundtoken", m_soundToken));
        keep(WriteXmlIntAttribute(writer, "soundlaunch", m_soundLaunch));
    }
    if (!m_onClick.IsEmpty())
        keep(WriteText(writer, "onclick", m_onClick));
    if (!m_onMouseUp.IsEmpty())
        keep(WriteText(writer, "onmouseup", m_onMouseUp));
    if (!m_onMouseMove.IsEmpty())
        keep(WriteText(writer, "onmousemove", m_onMouseMove));
    if (!m_onMouseDown.IsEmpty())
        keep(WriteText(writer, "onmousedown", m_onMouseDown));
    return hr;
}

CAtlStringA CAnnotationBase::BuildTransformString()
{
    // The rotation centre is the rectangle's middle, e.g. the default 640 by 480 at the origin
    // gives (320, 240).
    VDPointF c(m_x + m_width / 2.0f, m_y + m_height / 2.0f);
    // "%.2f" of each number, left empty when its text passes 63 bytes (the
    // file format has always been written so), in one buffer.
    char buffer[3 * kFixedTextMax + 16];
    char* out = buffer;
    auto number = [&out](double value)
    {
        const size_t length = FormatFixedTo(value, 2, out);
        // A number whose text is 64 bytes or longer does not advance `out`, so it is dropped and
        // the next character overwrites it.
        out += length < 64 ? length : 0;
    };
    memcpy(out, "rotate(", 7);
    out += 7;
    number(m_rotation);
    *out++ = ',';
    number(c.x);
    *out++ = ',';
    number(c.y);
    *out++ = ')';
    // With rotation 30 and the default rectangle this builds "rotate(30.00,320.00,240.00)".
    CAtlStringA text(buffer, static_cast<int>(out - buffer));
    if (m_flipHorizontal || m_flipVertical)
    {
        // Mirroring about the centre: scaling by -1 maps x to -x, and translating by -2·cx first
        // brings it back; e.g. cx 320 gives "scale(-1,1)translate(-640,0)".
        long long shiftX = m_flipHorizontal ? -2LL * TruncToInt(c.x) : 0;
        long long shiftY = m_flipVertical ? -2LL * TruncToInt(c.y) : 0;
        char scale[128];
        snprintf(scale, sizeof scale, "scale(%i,%i)translate(%lld,%lld)", m_flipHorizontal ? -1 : 1,
                 m_flipVertical ? -1 : 1, shiftX, shiftY);
        text += scale;
    }
    return text;
}

HRESULT CAnnotationBase::WriteHyperlinkStart(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    // Only link mode with a hyperlink writes the wrapper; otherwise nothing is written and S_OK is
    // returned.
    if (mode != SvgSaveLinkElements || m_hyperlink.IsEmpty())
        return S_OK;
    VDRectF r(m_x, m_y, m_width, m_height);
    InflateForStroke(r, 1.0f);
    std::shared_ptr<IAnnotationResource> resource = GetAnnotationResource();
    // The indicator box is 14.5 by 14.5 at the inflated rectangle's left, 15 above its bottom,
    // e.g. y 100 and height 50 give 135; the flag is true unless the area is 1.
    return WriteLinkElementStart(writer, m_hyperlink, r.x, r.y + r.height - 15.0f, 14.5f, 14.5f,
                                 m_hyperlinkArea != 1, resource.get(), pageArgument);
}

HRESULT CAnnotationBase::WriteHyperlinkEnd(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (mode != SvgSaveLinkElements || m_hyperlink.IsEmpty())
        return S_OK;
    VDRectF r(m_x, m_y, m_width, m_height);
    InflateForStroke(r, 1.0f);
    std::shared_ptr<IAnnotationResource> resource = GetAnnotationResource();
    // Takes the same arguments as WriteHyperlinkStart so the end matches the start it closes.
    return WriteLinkElementEnd(writer, m_hyperlink, r.x, r.y + r.height - 15.0f, 14.5f, 14.5f,
                               m_hyperlinkArea != 1, resource.get(), pageArgument);
}

// --- Defaults of the operations a class may not support ---------------------

HRESULT CAnnotationBase::SetStrokePoints(const POINT*, int, uint32_t, float, int)
{
    return E_NOTIMPL;
}

HRESULT CAnnotationBase::EraseAtPoint(int, int, int, RECT* repaint)
{
    // The repaint rectangle is emptied so a caller reading it after the failure gets no area.
    if (repaint)
        SetRectEmpty(repaint);
    return E_NOTIMPL;
}

HRESULT CAnnotationBase::EraseInRegion(const VDRegion*, RECT* repaint)
{
    if (repaint)
        SetRectEmpty(repaint);
    return E_NOTIMPL;
}

HRESULT CAnnotationBase::EraseAlongSweep(const VDPointF&, const VDPointF&, const VDPointF&, const VDPointF&,
                                         RECT* repaint)
{
    if (repaint)
        SetRectEmpty(repaint);
    return E_NOTIMPL;
}

HRESULT CAnnotationBase::RenderInRegion(VDGraphicsContext* context, const RECT* clip, int flag, float zoom)
{
    // Without a clip the object is drawn as if the clip were 10000 by 10000 from the origin.
    if (clip == nullptr)
        return Render(context, 0.0f, 0.0f, 10000.0f, 10000.0f, flag, zoom);
    return Render(context, static_cast<float>(clip->left), static_cast<float>(clip->top),
                  static_cast<float>(clip->right - clip->left), static_cast<float>(clip->bottom - clip->top),
                  flag, zoom);
}

HRESULT CAnnotationBase::GetStrokePointsEx(bool, CAtlArray<InkPoint>*, bool)
{
    return E_NOTIMPL;
}

HRESULT CAnnotationBase::SetPoints(const CAtlArray<VDPointF>*)
{
    return E_NOTIMPL;
}

HRESULT CAnnotationBase::BeginCreate(VDGraphicsContext*, float, float, int, float)
{
    return E_NOTIMPL;
}

HRESULT CAnnotationBase::ContinueCreate(VDGraphicsContext*, float, float, int, float, RECT*)
{
    return E_NOTIMPL;
}

HRESULT CAnnotationBase::EndCreate(VDGraphicsContext*, float, float, float)
{
    return E_NOTIMPL;
}

HRESULT CAnnotationBase::GetInkData(bool* piecesMade, CAnnotationArray*)
{
    // Reports that no pieces were made before returning E_NOTIMPL.
    if (piecesMade)
        *piecesMade = false;
    return E_NOTIMPL;
}

HRESULT CAnnotationBase::GetBoundsLTRB(float* left, float* top, float* right, float* bottom)
{
    // All four out pointers must be non-null; none is written otherwise.
    if (!left || !top || !right || !bottom)
        return E_POINTER;
    *left = m_x;
    *top = m_y;
    *right = m_x + m_width;
    *bottom = m_y + m_height;
    return S_OK;
}

HRESULT CAnnotationBase::GetRect(float* x, float* y, float* width, float* height)
{
    if (!x || !y || !width || !height)
        return E_POINTER;
    *x = m_x;
    *y = m_y;
    *width = m_width;
    *height = m_height;
    return S_OK;
}

// No normalisation: a right below left gives a negative width.
HRESULT CAnnotationBase::SetBoundsLTRB(float left, float top, float right, float bottom)
{
    m_x = left;
    m_y = top;
    m_width = right - left;
    m_height = bottom - top;
    return S_OK;
}

// Five values in the order x, y, width, height, rotation; PutBackGeometry must read them in the
// same order.
bool CAnnotationBase::KeepGeometry(CAtlArray<float>* kept)
{
    kept->Add(m_x);
    kept->Add(m_y);
    kept->Add(m_width);
    kept->Add(m_height);
    kept->Add(m_rotation);
    return true;
}

// Reads the five values KeepGeometry appended and moves *next past them for the next object.
void CAnnotationBase::PutBackGeometry(const float** next)
{
    const float* p = *next;
    m_x = p[0];
    m_y = p[1];
    m_width = p[2];
    m_height = p[3];
    m_rotation = p[4];
    *next = p + 5;
}

HRESULT CAnnotationBase::SetRect(float x, float y, float width, float height)
{
    // Goes through SetBoundsLTRB, so overrides of it also see rectangle changes made here.
    SetBoundsLTRB(x, y, x + width, y + height);
    return S_OK;
}

// Moves the rectangle only; size and rotation are kept.
HRESULT CAnnotationBase::Offset(float dx, float dy)
{
    m_x += dx;
    m_y += dy;
    return S_OK;
}

float CAnnotationBase::GetRotation()
{
    return m_rotation;
}

HRESULT CAnnotationBase::SetRotation(float degrees)
{
    if (degrees != NoRotation)
        m_rotation = degrees;
    return S_OK;
}

HRESULT CAnnotationBase::HandleClick()
{
    // S_FALSE: the base does nothing on a click.
    return S_FALSE;
}

void CAnnotationBase::Deactivate() {}

bool CAnnotationBase::MustSaveAsImage(int mode)
{
    // Flipped objects in save modes 1 and 2 must be saved as a picture.
    return (mode == SvgSaveMode1 || mode == SvgSaveMode2) && (m_flipHorizontal || m_flipVertical);
}

void CAnnotationBase::GetMinimumSize(float* width, float* height)
{
    // Each dimension may be at least 0.1; null pointers are skipped.
    if (width)
        *width = 0.1f;
    if (height)
        *height = 0.1f;
}

// The base has no stroke, so the rectangle is not changed.
void CAnnotationBase::DeflateForStroke(VDRectF&, float) {}

void CAnnotationBase::InflateForStroke(VDRectF&, float) {}

RECT CAnnotationBase::GetPictureBounds()
{
    // Bounds without handles at zoom 1.0.
    return GetBounds(false, 1.0f);
}

bool CAnnotationBase::CanResize()
{
    // Resizing is allowed unless the LockNoResize bit is set in the lock flags.
    return (m_lockFlags & LockNoResize) == 0;
}

bool CAnnotationBase::ShowsLeftCornerButton()
{
    // The base shows no left corner button.
    return false;
}
