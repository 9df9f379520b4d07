// The Flash and video object: construction, properties, reading and writing
// its element, persistence data and the player bridge.
#include "pages/rich/FlashAnnotation.h"

#include "drawing/VDImage.h"
#include "drawing/VDImageCodec.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageAttributes.h"
#include "pages/PageReference.h"
#include "pages/PageServices.h"
#include "pages/StatCollector.h"
#include "pages/rich/FlashContainer.h"
#include "pages/rich/SwfHeader.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <tinyxml.h>

#include <atomic>
#include <cfloat>
#include <algorithm>
#include <cmath>

namespace
{

const char XLinkNamespace[] = "http://www.w3.org/1999/xlink";

// Process-wide counter: each construction takes the current value with fetch_add as its
// m_instance, so numbers run 0, 1, 2 and so on, and they start again at 0 after
// ResetProcessStateForTesting.
std::atomic<int> g_nextInstance{0};
// Stays true until the first NotifyPlayerUnavailable swaps it to false, so the missing-player
// report goes out at most once per process, unless the test reset turns it back on.
std::atomic<bool> g_reportPlayerMissing{true};

// Message codes passed to the player through SendWindowMessage, with wParam and lParam built by
// the methods below.
enum WindowMessage : UINT
{
    MessageActivate = 0x0006,
    MessageKeyDown = 0x0100,
    MessageKeyUp = 0x0101,
    MessageChar = 0x0102,
    MessageMouseMove = 0x0200,
    MessageLeftDown = 0x0201,
    MessageLeftUp = 0x0202,
    MessageRightDown = 0x0204,
    MessageRightUp = 0x0205,
};

// Two words in one lParam: a in the low 16 bits, b above.
intptr_t PackWords(int a, int b)
{
    // Only the low 16 bits of a are kept, and b fills the upper half of a 32-bit value. For
    // example, (10, 20) gives 0x0014000A, and a = -1 becomes 0xFFFF. The unsigned 32-bit result is
    // then widened to intptr_t.
    const uint32_t packed = (static_cast<uint32_t>(a) & 0xFFFFu) | (static_cast<uint32_t>(b) << 16);
    return static_cast<intptr_t>(packed);
}

intptr_t PackPoint(const VDPointF& point)
{
    // Both coordinates go through TruncToInt before packing, so any fraction of a unit is lost.
    return PackWords(TruncToInt(point.x), TruncToInt(point.y));
}

CPoint ToCPoint(const VDPointF& point)
{
    return CPoint(TruncToInt(point.x), TruncToInt(point.y));
}

// The link of a "help" or "about" child: either spelling of the name counts,
// as this object writes "Help" and "About".
void ReadLink(TiXmlElement* element, const char* lower, const char* capital, CAtlStringA* link)
{
    // The lower-case name is tried first. The first child that has an xlink:href wins, and if
    // neither child has one, *link keeps its old value.
    for (const char* name : {lower, capital})
    {
        TiXmlElement* child = GetXmlFirstChildElement(element, name);
        CAtlStringA value;
        if (child && SUCCEEDED(GetXmlAttributeStringA(child, "xlink:href", value)))
        {
            *link = value;
            return;
        }
    }
}

} // namespace

// No player exists until CreatePlayer runs. The 5-unit frame margin matches the title bar being
// shown by default, modification tracking starts on, and the natural size is 64 by 64 until an
// href is resolved.
CoAnnotationFlash::CoAnnotationFlash(IAnnotationOwner* owner, int type)
    : CAnnotationBase(owner), m_host(nullptr), m_player(nullptr), m_lastZoom(1.0f), m_updateArea(0, 0, 0, 0),
      m_type(type), m_frameMargin(5.0f), m_sink(nullptr), m_resourceFolderName(L"resources"),
      m_naturalSize(64, 64), m_movieRequest(false), m_modified(false), m_trackModifications(true),
      m_movieInteractive(false), m_movieHitTesting(true), m_handlesShown(true), m_smoothInk(false),
      m_titleBarShown(true), m_penSubscribed(false), m_movieActive(false), m_movieLoaded(false),
      m_instance(g_nextInstance.fetch_add(1)), m_dropRequested(false), m_dropFlagA(false), m_dropFlagB(false)
{
}

CoAnnotationFlash::~CoAnnotationFlash()
{
    // Unloading comes before DestroyPlayer because UnloadMovie sends Command1 to the player, which
    // must still exist at that point.
    UnloadMovie();
    DestroyPlayer();
    // m_tempFolder deletes this object's own folder, and nothing else.
    m_sink = nullptr;
    m_dropRequested = false;
}

// Restores both process-wide values, so instance numbering restarts at 0 and the missing-player
// report can fire again.
void CoAnnotationFlash::ResetProcessStateForTesting()
{
    g_nextInstance = 0;
    g_reportPlayerMissing = true;
}

void CoAnnotationFlash::DestroyPlayer()
{
    // Calling this again is harmless because the pointer is cleared. The player is shut down
    // before it is deleted.
    if (m_player == nullptr)
        return;
    m_player->Shutdown();
    delete m_player;
    m_player = nullptr;
}

// Four interfaces are answered here by casting this object to each base. Any other IID goes to
// CAnnotationBase. AddRef runs only on a hit here, and the caller must release that reference.
HRESULT CoAnnotationFlash::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    void* part = nullptr;
    if (IsEqualGUID(riid, IID_IAnnotation4ActiveContent))
        part = static_cast<IAnnotation4ActiveContent*>(this);
    else if (IsEqualGUID(riid, IID_IFileBasedAnnotation))
        part = static_cast<IFileBasedAnnotation*>(this);
    else if (IsEqualGUID(riid, IID_IFlashAnnotation))
        part = static_cast<IFlashAnnotation*>(this);
    else if (IsEqualGUID(riid, IID_IDropTargetAnnotation))
        part = static_cast<IDropTargetAnnotation*>(this);
    if (part == nullptr)
        return CAnnotationBase::QueryInterface(riid, object);
    AddRef();
    *object = part;
    return S_OK;
}

ULONG CoAnnotationFlash::AddRef()
{
    return CAnnotationBase::AddRef();
}

ULONG CoAnnotationFlash::Release()
{
    return CAnnotationBase::Release();
}

// The sink is stored as a raw pointer with no AddRef. Deactivate clears it, and
// InvalidateMovieRect notifies it only while it is set.
HRESULT CoAnnotationFlash::SetActiveContentSink(IActiveContentSink* sink)
{
    m_sink = sink;
    return S_OK;
}

void CoAnnotationFlash::Deactivate()
{
    SetActiveContentSink(nullptr);
}

HRESULT CoAnnotationFlash::CopyFileToTemp(CAtlString*)
{
    return E_NOTIMPL;
}

// --- Properties -------------------------------------------------------------------

HRESULT CoAnnotationFlash::SetProperty(const CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    switch (value->id)
    {
    // These two ids are accepted and ignored: nothing is stored, and the result is still S_OK.
    case FlashPropKindFlag:
    case FlashPropStringSetting:
        return S_OK;
    // The value must be a CBoolProp. While tracking is off, the flag is left as it is but the call
    // still reports S_OK.
    case FlashPropModified:
    {
        const auto* flag = dynamic_cast<const CBoolProp*>(value);
        if (flag == nullptr)
            return E_INVALIDARG;
        if (m_trackModifications)
            m_modified = flag->value;
        return S_OK;
    }
    default:
        return CAnnotationBase::SetProperty(value);
    }
}

HRESULT CoAnnotationFlash::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_INVALIDARG;
    // Both helpers check the runtime type of the caller's property. A mismatched type gives
    // E_INVALIDARG and writes nothing.
    auto setBool = [value](bool flag)
    {
        auto* b = dynamic_cast<CBoolProp*>(value);
        if (b == nullptr)
            return E_INVALIDARG;
        b->value = flag;
        return S_OK;
    };
    auto setString = [value](const CAtlString& text)
    {
        auto* s = dynamic_cast<CStringProp*>(value);
        if (s == nullptr)
            return E_INVALIDARG;
        s->value = text;
        return S_OK;
    };
    switch (value->id)
    {
    // Always reports true for this id.
    case FlashPropKindFlag:
        return setBool(true);
    case FlashPropHref:
        // Unlike the other string ids, an empty href is reported as E_INVALIDARG.
        if (m_href.IsEmpty())
            return E_INVALIDARG;
        return setString(m_href);
    case FlashPropMovieFilePath:
        return setString(m_movieFile.GetString());
    case FlashPropAboutPagePath:
    case FlashPropHelpPagePath:
    {
        // Links are resolved against the movie file's folder. An empty link returns S_OK and
        // leaves the caller's value untouched.
        const CAtlStringA& link = value->id == FlashPropAboutPagePath ? m_aboutLink : m_helpLink;
        if (link.IsEmpty())
            return S_OK;
        return setString(CVeltraFilePath(m_movieFile.GetDirectory(), UTF8ToCAtlString(link)).GetString());
    }
    case FlashPropPlayerStatusA:
        // Both player status flags read false when there is no player.
        return setBool(m_player != nullptr && m_player->GetPropertyFlag40());
    case FlashPropPlayerStatusB:
        return setBool(m_player != nullptr && m_player->GetPropertyFlag41());
    case FlashPropModified:
        return setBool(m_modified);
    default:
        return CAnnotationBase::GetProperty(value);
    }
}

// Only ever sets the flag. Clearing it happens in SaveSvg or through the Modified property.
void CoAnnotationFlash::MarkModified()
{
    if (!m_modified && m_trackModifications)
        m_modified = true;
}

// --- Player -------------------------------------------------------------------------

HRESULT CoAnnotationFlash::CreatePlayer()
{
    // A second load replaces the container instead of leaking it.
    DestroyPlayer();
    // A fresh container has no movie in it, so both state flags start over, and LoadMovie will run
    // again.
    m_movieLoaded = false;
    m_movieActive = false;
    // The flag starts true, so unless CreateFlashContainer clears it, the attempt counts as a
    // failure.
    bool stub = true;
    m_player = CreateFlashContainer(static_cast<IFlashAnnotation*>(this), &stub);
    if (stub)
    {
        NotifyPlayerUnavailable();
        return E_FAIL;
    }
    return S_OK;
}

void CoAnnotationFlash::NotifyPlayerUnavailable()
{
    // exchange reads the old value and stores false in one step, so only one caller across threads
    // gets first == true.
    const bool first = g_reportPlayerMissing.exchange(false);
    if (!first)
        return;
    // With no resource object nothing is reported, but the once-only flag has already been used
    // up.
    if (std::shared_ptr<IAnnotationResource> resource = GetAnnotationResource())
        resource->ReportFlashPlayerMissing();
}

// --- Reading ------------------------------------------------------------------------

HRESULT CoAnnotationFlash::LoadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    // The result of CreatePlayer is not checked, so loading goes on even when no player could be
    // made.
    CreatePlayer();
    CAnnotationBase::LoadFromElement(element);
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    HRESULT hr;
    // The first missing or unreadable coordinate stops the load with its error. By then the player
    // has been created and the base attributes have been read.
    if (FAILED(hr = GetXmlAttributeFloat(element, "x", x)) ||
        FAILED(hr = GetXmlAttributeFloat(element, "y", y)) ||
        FAILED(hr = GetXmlAttributeFloat(element, "width", width)) ||
        FAILED(hr = GetXmlAttributeFloat(element, "height", height)))
        return hr;
    float right = x + width;
    float bottom = y + height;
    LoadFlashPersistenceElement(GetXmlFirstChildElement(element, "persistence"), m_movieFile.GetDirectory(),
                                &m_persistence, &m_resources);
    ReadLink(element, "help", "Help", &m_helpLink);
    ReadLink(element, "about", "About", &m_aboutLink);
    // A width or height under 1 unit falls back to 64. For example, x = 10 and width = 0 give
    // right = 74.
    if (width < 1.0f)
        right = x + 64.0f;
    if (height < 1.0f)
        bottom = y + 64.0f;
    // The bounds are set before LoadHref, so the object rectangle exists before the movie file is
    // resolved.
    SetBoundsLTRB(x, y, right, bottom);
    hr = LoadHref(element);
    // Any success code collapses to S_OK.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CoAnnotationFlash::LoadHref(TiXmlElement* element)
{
    // If the attribute is absent, m_href keeps its previous value.
    CAtlStringA href;
    if (element && SUCCEEDED(GetXmlAttributeStringA(element, "xlink:href", href)))
        m_href = UTF8ToCAtlString(href);

    std::shared_ptr<IStatCollector> statistics = GetStatCollector();
    // Flash path: the movie file comes from the owner or, with no owner, from the current page.
    // The natural size is read from the SWF header, or is 0 by 0 when no file resolved.
    if (m_type != AnnotationTypeVideo)
    {
        if (statistics)
            statistics->Log(7, "si", "Flash Annotation created", m_instance);
        if (m_owner)
            m_movieFile = m_owner->ResolveFilePath(m_href);
        else if (FAILED(ResolveCurrentPageReference(m_href, &m_movieFile)))
            m_movieFile.Empty();
        m_naturalSize = m_movieFile.IsEmpty() ? CSize(0, 0) : GetSwfFrameSize(m_movieFile);
        return S_OK;
    }

    if (statistics)
        statistics->Log(7, "s", "Flash Video Annotation created");
    // Video path: the persistence text is gathered first and handed to the owner's PrepareVideo
    // together with the href. Note that GetPersistenceData also turns modification tracking back
    // on.
    CAtlString text, resources;
    GetPersistenceData(&text, &resources);
    if (m_owner)
    {
        m_owner->PrepareVideo(m_href, &m_movieFile, &m_persistence, text);
        m_owner->ResolveFilePath(m_href);
    }
    else if (FAILED(ResolveCurrentPageReference(m_href, &m_movieFile)))
        m_movieFile.Empty();
    // A video's natural size is always the default movie size, never read from its file.
    m_naturalSize = GetDefaultFlashMovieSize();
    return S_OK;
}

// --- Writing ------------------------------------------------------------------------

HRESULT CoAnnotationFlash::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // The hyperlink wrapper opens before either branch, so both kinds of output sit inside it.
    HRESULT hr = WriteHyperlinkStart(mode, writer, pageArgument);
    if (FAILED(hr))
        return hr;
    // Snapshot modes write an image of the player's current frame instead of the element. The
    // closing hyperlink is written whatever hr is, and its own result is dropped. m_modified stays
    // as it was.
    if (mode == SvgSaveMode2 || mode == SvgSaveLinkElements)
    {
        hr = SaveAsSnapshotImage(mode, writer);
        WriteHyperlinkEnd(mode, writer, pageArgument);
        return hr;
    }
    // The player is told to prepare before any attribute of the element is written.
    if (m_player)
        m_player->PrepareForSave();
    const char* name = m_type == AnnotationTypeVideo ? "video" : "flash";
    // Each step runs only if every earlier one succeeded. After a failure EndElement is skipped
    // and the error is returned.
    hr = writer->StartElement(name);
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("xmlns:xlink", XLinkNamespace);
    if (SUCCEEDED(hr))
        hr = WriteCommonAttributes(mode, writer);
    // The element id is the movie file's title, so two objects on the same file write the same id.
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("id", m_movieFile.GetFileTitle().GetString());
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "x", m_x);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "y", m_y);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "width", m_width);
    if (SUCCEEDED(hr))
        hr = WriteXmlFloatAttribute(writer, "height", m_height);
    if (SUCCEEDED(hr))
        hr = m_type == AnnotationTypeVideo ? WriteVideoHref(writer) : WriteFlashHref(writer);
    if (SUCCEEDED(hr))
        hr = WriteFlashChildren(writer, m_persistence, m_resources, m_resourceFolderName, m_helpLink,
                                m_aboutLink);
    if (SUCCEEDED(hr))
        hr = writer->EndElement(name);
    if (FAILED(hr))
        return hr;
    hr = WriteHyperlinkEnd(mode, writer, pageArgument);
    if (FAILED(hr))
        return hr;
    // The modified flag is cleared only once the whole element and the closing hyperlink have been
    // written.
    m_modified = false;
    return S_OK;
}

HRESULT CoAnnotationFlash::WriteFlashHref(IVeltraXMLWriter* writer)
{
    HRESULT hr = writer->WriteAttribute("xlink:href", m_href.GetString());
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CoAnnotationFlash::WriteVideoHref(IVeltraXMLWriter* writer)
{
    // Without an owner the stored href goes back unchanged.
    const CAtlString href = m_owner ? m_owner->ResolveFilePath(m_href).GetString() : m_href;
    HRESULT hr = writer->WriteAttribute("xlink:href", href.GetString());
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("type", "video/x-flv");
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CoAnnotationFlash::SaveAsSnapshotImage(int mode, IVeltraXMLWriter* writer)
{
    // With no player or no current image, nothing is written and the result is still S_OK.
    std::shared_ptr<VDImage> picture = m_player ? m_player->GetImage() : nullptr;
    if (!picture)
        return S_OK;
    // The PNG lives in the object's own folder and goes once it is embedded.
    const CVeltraDirectoryPath folder = m_tempFolder.Get();
    // The PNG goes into the object's temp folder if there is one, and otherwise into a system temp
    // file.
    CVeltraFilePath file =
        folder.IsEmpty() ? CVeltraFilePath::MakeTempFilePath(CAtlString(L".png"), CAtlString(L"PGRTemp"))
                         : CVeltraFilePath::MakeUniqueFilePath(folder, L"PGRTemp", L".png");
    if (file.IsEmpty())
        return S_OK;
    // If the PNG cannot be saved, the file is removed and the object is left out of the output,
    // still with S_OK.
    if (FAILED(SaveImageToFile(picture.get(), file.GetString(), L"image/png")))
    {
        file.Delete();
        return S_OK;
    }
    HRESULT hr = StartImageElement(writer, true, mode, m_x, m_y, m_width, m_height);
    if (SUCCEEDED(hr))
        hr = EmbedFileAsDataUriAttribute(file, "xlink:href", writer);
    if (SUCCEEDED(hr))
        hr = writer->EndElement("image");
    // The temporary PNG is deleted on every path that reaches here. Any writer failure is reported
    // as E_FAIL.
    file.Delete();
    return FAILED(hr) ? E_FAIL : S_OK;
}

HRESULT CoAnnotationFlash::WriteStartingFile(const CVeltraDirectoryPath& folder, const CAtlString& text)
{
    // The text is converted to the narrow string type, and exactly its byte length is written,
    // with no terminator.
    const CAtlStringA bytes(text);
    return WriteBufferToFile(CVeltraFilePath(folder, CAtlString(L"startingfile.txt")), bytes.GetString(),
                             static_cast<size_t>(bytes.GetLength()));
}

HRESULT CoAnnotationFlash::WriteSourceHref(IVeltraXMLWriter* writer)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    return writer->WriteAttribute("xlink:href", m_sourceText.GetString());
}

// --- Persistence --------------------------------------------------------------------

int CoAnnotationFlash::GetPersistenceData(CAtlString* text, CAtlString* resources)
{
    // Reading the data also turns modification tracking back on.
    m_trackModifications = true;
    // The text is emptied even when there is nothing to return. In that case resources is left
    // untouched and the result is 0.
    if (text)
        text->Empty();
    if (m_persistence.IsEmpty() && m_resources.IsEmpty())
        return 0;
    if (text)
        *text = m_persistence;
    // The resource list is built as XML that names the resource folder.
    if (resources)
        *resources = BuildResourceListXml(m_resources, m_resourceFolderName);
    return 1;
}

int CoAnnotationFlash::SetPersistenceData(const CAtlString& text, const CAtlString& resources)
{
    // The persistence text is replaced whether or not the resource list parses.
    m_persistence = text;
    // The resource folder is cleaned only against a list just read; a text
    // that does not parse leaves the list and the files alone.
    if (LoadFlashResourcesXml(resources, m_movieFile.GetDirectory(), &m_resources))
        CleanFlashResourceFolder(m_movieFile, m_resourceFolderName, m_resources);
    // The temp folder is emptied on every call, and the result is always 1.
    m_tempFolder.Empty();
    return 1;
}

CVeltraDirectoryPath CoAnnotationFlash::GetResourceFolder() const
{
    // The movie's folder plus m_resourceFolderName, which is "resources" unless changed.
    CVeltraDirectoryPath folder = m_movieFile.GetDirectory();
    folder.Append(m_resourceFolderName);
    return folder;
}

// --- Player bridge ------------------------------------------------------------------

void CoAnnotationFlash::SendMessage(UINT message, uintptr_t wParam, intptr_t lParam)
{
    // With no player, the message is dropped silently.
    if (m_player)
        m_player->SendWindowMessage(message, wParam, lParam);
}

void CoAnnotationFlash::RelayToPlayer(const CAtlString& request, const CAtlString& arguments)
{
    if (m_player)
        m_player->Relay(request, arguments);
}

void CoAnnotationFlash::Activate(bool on, int x, int y, float zoom)
{
    // wParam is 2 for activation and 0 otherwise. The page point is converted to player
    // coordinates at the given zoom.
    SendMessage(MessageActivate, on ? 2 : 0, PackPoint(PageToPlayer(x, y, zoom)));
    if (on)
        ActivateMovie();
    else
        DeactivateMovie();
}

void CoAnnotationFlash::LeftButtonDown(uintptr_t keyState, int x, int y, float zoom)
{
    // Left-button presses and releases mark the object modified, but plain mouse moves do not.
    MarkModified();
    SendMessage(MessageLeftDown, keyState, PackPoint(PageToPlayer(x, y, zoom)));
}

void CoAnnotationFlash::MouseMove(uintptr_t keyState, int x, int y, float zoom)
{
    SendMessage(MessageMouseMove, keyState, PackPoint(PageToPlayer(x, y, zoom)));
}

void CoAnnotationFlash::LeftButtonUp(uintptr_t keyState, int x, int y, float zoom)
{
    MarkModified();
    SendMessage(MessageLeftUp, keyState, PackPoint(PageToPlayer(x, y, zoom)));
}

void CoAnnotationFlash::RightButtonDown(uintptr_t keyState, int x, int y)
{
    // Right-button coordinates are packed exactly as given, with no page-to-player conversion or
    // zoom.
    SendMessage(MessageRightDown, keyState, PackWords(x, y));
}

void CoAnnotationFlash::RightButtonUp(uintptr_t keyState, int x, int y)
{
    SendMessage(MessageRightUp, keyState, PackWords(x, y));
}

void CoAnnotationFlash::KeyDown(uintptr_t key, intptr_t keyFlags)
{
    MarkModified();
    SendMessage(MessageKeyDown, key, keyFlags);
}

void CoAnnotationFlash::Char(int a, int b, uintptr_t character)
{
    MarkModified();
    // The character goes in wParam, and a and b are packed into lParam.
    SendMessage(MessageChar, character, PackWords(a, b));
}

void CoAnnotationFlash::KeyUp(uintptr_t key, intptr_t keyFlags)
{
    MarkModified();
    SendMessage(MessageKeyUp, key, keyFlags);
}

HRESULT CoAnnotationFlash::InvalidateMovieRect(const RECT* rect)
{
    // A null rect makes the whole object rectangle the pending update area. Otherwise the given
    // rect is united with the current area.
    if (rect == nullptr)
        m_updateArea = VDRectF(m_x, m_y, m_width, m_height);
    else
    {
        const VDRectF given(static_cast<float>(rect->left), static_cast<float>(rect->top),
                            static_cast<float>(rect->right) - static_cast<float>(rect->left),
                            static_cast<float>(rect->bottom) - static_cast<float>(rect->top));
        const float left = std::min(m_updateArea.x, given.x);
        const float top = std::min(m_updateArea.y, given.y);
        const float right = std::max(m_updateArea.x + m_updateArea.width, given.x + given.width);
        const float bottom = std::max(m_updateArea.y + m_updateArea.height, given.y + given.height);
        const VDRectF united(left, top, right - left, bottom - top);
        // If the union has no area, the given rect alone is kept. For example, area (0,0,0,0) and
        // given (0,0,0,5) give a union 0 wide, so (0,0,0,5) is kept.
        m_updateArea = united.width > FLT_EPSILON && united.height > FLT_EPSILON ? united : given;
    }
    // The sink, when set, is told after every invalidation, with m_tableValue as its argument.
    if (m_sink)
        m_sink->OnFrameChanged(m_tableValue);
    return S_OK;
}

int CoAnnotationFlash::ExecutePlayerCommand(int command)
{
    // Without a player every command returns 0.
    if (m_player == nullptr)
        return 0;
    switch (command)
    {
    case 0:
        // Command 0 first sends a right-button press with wParam 2 at (300, 300) in packed form.
        m_player->SendWindowMessage(MessageRightDown, 2, PackWords(300, 300));
        return m_player->Command0();
    case 1:
        m_player->Command1();
        return 0;
    case 2:
        return m_player->Command2();
    case 3:
        return m_player->Command3();
    case 4:
        return m_player->Command4();
    case 5:
        return m_player->Command5();
    case 6:
        return m_player->Command6();
    case 7:
        m_player->Command7();
        return 0;
    case 8:
    case 9:
        // Command 8 sets the flag and command 9 clears it. Both return 0, as do unknown commands.
        m_player->SetCommandFlag(command == 8);
        return 0;
    default:
        return 0;
    }
}

void CoAnnotationFlash::UnloadMovie()
{
    // OnMovieUnloading runs even when no player exists. The destructor relies on this call.
    OnMovieUnloading();
    m_movieLoaded = false;
    if (m_player)
        m_player->Command1();
}

void CoAnnotationFlash::LoadMovie(void* host)
{
    // Once loaded, the movie is not loaded again until UnloadMovie or CreatePlayer clears
    // m_movieLoaded.
    if (m_movieLoaded || m_player == nullptr)
        return;
    m_host = host;
    CSize extent(0, 0);
    m_player->LoadMovie(m_movieFile, &extent, host, GetObjectRect());
    m_movieLoaded = true;
    OnMovieLoaded();
}

CVeltraFilePath CoAnnotationFlash::GetHrefFilePath()
{
    // Without an owner: the file the href named in its page when it loaded.
    if (m_owner == nullptr)
        return m_movieFile;
    return m_owner->ResolveFilePath(m_href);
}

void CoAnnotationFlash::BeginPenStroke(int x, int y, const CAtlString& text1, const CAtlString& text2,
                                       const CAtlString& text3, const CAtlString& text4, int value,
                                       float zoom)
{
    MarkModified();
    if (m_player == nullptr)
        return;
    // The page point is converted to movie coordinates. The smoother is started at the same point
    // so later Smooth calls have a previous point to work from.
    const VDPointF p = PageToMovie(x, y, zoom);
    m_smoother.Begin(p.x, p.y);
    m_player->BeginPenStroke(ToCPoint(p), text1, text2, text3, text4, value);
}

void CoAnnotationFlash::ContinuePenStroke(int x, int y, int value, float zoom)
{
    if (m_player == nullptr)
        return;
    const VDPointF p = PageToMovie(x, y, zoom);
    // With smoothing off, each raw point goes straight to the player.
    if (!m_smoothInk)
    {
        m_player->ContinuePenStroke(ToCPoint(p), value);
        return;
    }
    // With smoothing on, each incoming point yields three smoothed points, sent in order out1,
    // out2, out3.
    m_smoother.Smooth(p.x, p.y);
    const VDPointF points[3] = {VDPointF(m_smoother.out1_x, m_smoother.out1_y),
                                VDPointF(m_smoother.out2_x, m_smoother.out2_y),
                                VDPointF(m_smoother.out3_x, m_smoother.out3_y)};
    for (const VDPointF& point : points)
        m_player->ContinuePenStroke(ToCPoint(point), value);
}

void CoAnnotationFlash::EndPenStroke(int x, int y, int value, float zoom)
{
    MarkModified();
    if (m_player == nullptr)
        return;
    const VDPointF p = PageToMovie(x, y, zoom);
    // The last point is fed to the smoother, but the player receives the raw end point.
    m_smoother.AddPoint(p.x, p.y);
    m_player->EndPenStroke(ToCPoint(p), value);
}

void CoAnnotationFlash::SendPenMessage(const CAtlString& text1, const CAtlString& text2,
                                       const CAtlString& text3, const CAtlString& text4,
                                       const CAtlString& text5, int value)
{
    // The object is marked modified even when there is no player to receive the message.
    MarkModified();
    if (m_player)
        m_player->SendPenMessage(text1, text2, text3, text4, text5, value);
}

void CoAnnotationFlash::RelayToMovie(const CAtlString& request, const CAtlString& arguments)
{
    MarkModified();
    if (m_player)
        m_player->RelayToMovie(request, arguments);
}

void CoAnnotationFlash::RelayToMovieEx(const CAtlString& request, const CAtlString& arguments)
{
    MarkModified();
    if (m_player)
        m_player->RelayToMovieEx(request, arguments);
}

void CoAnnotationFlash::RelayToMovieAlt(const CAtlString& request, const CAtlString& arguments)
{
    // Unlike the other two relays, this one does not mark the object modified.
    if (m_player)
        m_player->RelayToMovieAlt(request, arguments);
}

void CoAnnotationFlash::ActivateMovie()
{
    // Activation is skipped if the movie is already active. Deactivation has no such guard and
    // always calls the player.
    if (m_player == nullptr || m_movieActive)
        return;
    m_player->Activate();
    m_movieActive = true;
}

void CoAnnotationFlash::DeactivateMovie()
{
    if (m_player == nullptr)
        return;
    m_player->Deactivate();
    m_movieActive = false;
}

// --- Instance-addressed operations -------------------------------------------------

void CoAnnotationFlash::SetSmoothInk(int id, bool on)
{
    // In this group, nothing changes unless Matches(id) holds for the id given.
    if (!Matches(id))
        return;
    MarkModified();
    m_smoothInk = on;
}

void CoAnnotationFlash::SetMovieRequest(int id, bool on)
{
    if (Matches(id))
        m_movieRequest = on;
}

void CoAnnotationFlash::SendZoomToMovie(int id)
{
    if (!Matches(id))
        return;
    MarkModified();
    if (m_player)
        m_player->SetZoom(id, m_lastZoom);
}

void CoAnnotationFlash::ResizeForMovie(int id, int cx, int cy)
{
    if (!Matches(id))
        return;
    MarkModified();
    const VDPointF centre = GetCentre();
    float sx = 1.0f, sy = 1.0f;
    // A player that cannot resize keeps the current zoom and stretch. For example, zoom 1, width
    // 320 and natural width 160 give sx = 2, so cx = 200 becomes 400 wide. A resizable player
    // takes cx and cy as they are.
    if (m_player == nullptr || !m_player->IsResizable())
    {
        if (m_naturalSize.cx != 0)
            sx = m_lastZoom * m_width / static_cast<float>(m_naturalSize.cx);
        if (m_naturalSize.cy != 0)
            sy = m_lastZoom * m_height / static_cast<float>(m_naturalSize.cy);
    }
    const float width = sx * static_cast<float>(cx);
    const float height = sy * static_cast<float>(cy);
    // The new rectangle stays centred on the old centre, then is clamped. top is kept at 0 or more
    // and the right edge at 800 or less. The left clamp comes last, so for widths over 800 left =
    // 0 wins.
    float left = centre.x - width / 2.0f;
    float top = centre.y - height / 2.0f;
    if (top < 0.0f)
        top = 0.0f;
    if (left + width > 800.0f)
        left = 800.0f - width;
    if (left < 0.0f)
        left = 0.0f;
    SetRect(left, top, width, height);
    // The whole object rectangle is marked for repaint after the resize.
    InvalidateMovieRect(nullptr);
}

void CoAnnotationFlash::RequestDrop(int id)
{
    if (Matches(id))
        m_dropRequested = true;
}

void CoAnnotationFlash::CancelDropRequest(int id, const CAtlString& text)
{
    // An empty text is ignored as well, leaving any pending drop in place.
    if (!Matches(id) || text.IsEmpty())
        return;
    m_dropRequested = false;
    m_pendingDropType.Empty();
}

void CoAnnotationFlash::SetTitle(int id, const CAtlString& text)
{
    if (!Matches(id))
        return;
    MarkModified();
    m_title = text;
}

void CoAnnotationFlash::ShowTitleBar(int id, bool shown)
{
    if (!Matches(id))
        return;
    MarkModified();
    m_titleBarShown = shown;
    // The margin is 5 with the title bar and 0 without, matching the constructor's default for a
    // shown bar.
    m_frameMargin = shown ? 5.0f : 0.0f;
}

void CoAnnotationFlash::SetMovieInteraction(int id, bool interactive, bool hitTesting)
{
    if (!Matches(id))
        return;
    MarkModified();
    m_movieInteractive = interactive;
    m_movieHitTesting = hitTesting;
}

void CoAnnotationFlash::ShowSelectionHandles(int id, bool shown)
{
    if (!Matches(id))
        return;
    MarkModified();
    m_handlesShown = shown;
}

void CoAnnotationFlash::SubscribePen(const int& id)
{
    // Only the pen subscription flag changes here. It does not count as a modification.
    if (Matches(id))
        m_penSubscribed = true;
}

void CoAnnotationFlash::UnsubscribePen(const int& id)
{
    if (Matches(id))
        m_penSubscribed = false;
}
