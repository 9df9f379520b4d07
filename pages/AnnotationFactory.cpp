/*
 * Builds page objects from a process-wide table of constructors indexed by type code, plus a
 * separate constructor for tables; the table is filled with this library's classes on first use
 * and guarded by one mutex. Reading maps an SVG element to a type code, creates the object and
 * lets it load itself, while thread-local counters track nesting depth and record a depth refusal
 * so that every enclosing load on the thread fails with it. Child lists are loaded one element at
 * a time; `a` elements are handled apart, handing their link to the objects they wrap or to the
 * object before them. Copies go through the object's SVG text and back. WriteLinkElementStart and
 * WriteLinkElementEnd are called in a pair with the same arguments around one object's output, and
 * they decide in the same way whether an `a` element is open.
 */
#include "pages/AnnotationFactory.h"

#include "pages/AnnotationProperties.h"
#include "pages/CoAnnotationFancyPen.h"
#include "pages/CoAnnotationHilighter.h"
#include "pages/CoAnnotationPen.h"
#include "pages/CoAnnotationStraightLine.h"
#include "pages/LinkIcons.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <strings.h>

// Defined with the composite page objects.
void EnterCompositeConstructors(AnnotationConstructor* table);

namespace
{

// Valid type codes are 1 to this value; the arrays below have one more slot so that a code indexes
// its own slot, and slot 0 is never used.
const int MaxTypeCode = 15;

// One mutex guards both the per-type slots and the table constructor. Readers copy a function out
// under the lock and call it after releasing the lock.
struct ConstructorTable
{
    std::mutex mutex;
    AnnotationConstructor constructors[MaxTypeCode + 1];
    // Kept apart from the slots because it also takes rows and columns; HasAnnotationConstructor
    // and CreateAnnotation consult it for the table type code.
    TableAnnotationConstructor table;
};

// The classes of this library enter themselves here as they arrive; the rich
// page objects are entered by their own library.
void EnterBuiltInConstructors(ConstructorTable& t)
{
    // Group, shape, raster image and metafile (CompositeConstructors.cpp).
    EnterCompositeConstructors(t.constructors);

    // Pen, straight line, fancy pen and highlighter.
    t.constructors[AnnotationTypePen] = [](IAnnotationOwner* owner) -> IAnnotation4Base*
    { return new CoAnnotationPen(owner); };
    // These assignments write the same slots that RegisterAnnotationConstructor writes, so a later
    // registration replaces any of them.
    t.constructors[AnnotationTypeStraightLine] = [](IAnnotationOwner* owner) -> IAnnotation4Base*
    { return new CoAnnotationStraightLine(owner); };
    t.constructors[AnnotationTypeFancyPen] = [](IAnnotationOwner* owner) -> IAnnotation4Base*
    { return new CoAnnotationFancyPen(owner); };
    t.constructors[AnnotationTypeHighlighter] = [](IAnnotationOwner* owner) -> IAnnotation4Base*
    { return new CoAnnotationHilighter(owner); };
}

// The table is built once, in a thread-safe static initialiser, and the built-in constructors are
// entered inside it, so no caller ever sees the table without them. It is allocated and never
// deleted, so it stays usable while other statics are destroyed at exit.
ConstructorTable& Table()
{
    static ConstructorTable* table = []()
    {
        auto* t = new ConstructorTable;
        EnterBuiltInConstructors(*t);
        return t;
    }();
    return *table;
}

// Attach takes over the single reference a constructor hands back without adding another. A plain
// assignment would add one, and that reference would never be released. A null result gives an
// empty pointer.
CComPtr<IAnnotation4Base> Adopt(IAnnotation4Base* object)
{
    CComPtr<IAnnotation4Base> held;
    held.Attach(object);
    return held;
}

// Counts the LoadAnnotationFromElement calls on this thread that have passed the depth check and
// are still running. DepthGuard keeps it in step, including when a load throws.
thread_local int t_loadDepth = 0;
// Set when a load below the outermost one was refused for its depth; objects
// in between may skip a child that fails, so the outermost load asks this.
thread_local bool t_tooDeep = false;
// Read by GetLastAnnotationLoadError. Only RefuseTooDeep fills it, and an outermost load clears it
// when it starts.
thread_local std::string t_lastLoadError;
// Counts the open LoadScope objects on this thread, from both element loads and child-list loads,
// so that only the outermost one resets the record.
thread_local int t_openLoads = 0;

// Constructed only after the depth check has passed, so a refused load leaves the count unchanged.
// It is held for the whole load, so loads of nested children see the deeper count.
struct DepthGuard
{
    DepthGuard() { ++t_loadDepth; }
    ~DepthGuard() { --t_loadDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Entered by every load: the outermost one starts with a clean record.
struct LoadScope
{
    LoadScope()
    {
        // The post-increment tests the count before this scope is added, so the reset runs only
        // when no other load is open on the thread.
        if (t_openLoads++ == 0)
        {
            t_tooDeep = false;
            t_lastLoadError.clear();
        }
    }
    ~LoadScope() { --t_openLoads; }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
};

// Sets the thread flag as well as returning the code. An object in between may swallow its child's
// failure, but each enclosing load checks the flag after its own load finishes.
HRESULT RefuseTooDeep()
{
    t_tooDeep = true;
    t_lastLoadError = "page objects nested more than " + std::to_string(MaxAnnotationNesting) + " deep";
    return E_ANNOTATION_TOO_DEEP;
}

// Whether the object's bounds and extent are numbers a page can hold. Each
// reader takes a coordinate that is no float as missing, but finite ones
// can still add up beyond the range (x + width); such an object is refused
// like one that failed to load, so nothing writes "nan" or "inf" later.
bool HasFiniteBounds(IAnnotation4Base* object)
{
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    // An object that cannot report its bounds is accepted, not refused.
    if (FAILED(object->GetBoundsLTRB(&left, &top, &right, &bottom)))
        return true;
    // Each edge can be finite while the extent is not. For example, left -3e38 and right 3e38 give
    // right - left = inf, so the object is refused.
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom) &&
           std::isfinite(right - left) && std::isfinite(bottom - top);
}

bool StartsWith(const CAtlString& text, const wchar_t* prefix)
{
    // The comparison is case-sensitive. ClassifyHyperlink passes lowered text for the schemes but
    // the original text for the page scripts, whose prefixes contain capitals.
    int n = static_cast<int>(wcslen(prefix));
    return text.GetLength() >= n && wcsncmp(text.GetString(), prefix, n) == 0;
}

// The picture beside an indicator-only link: an `image` of 14.5 by 14.5.
bool IsLinkIndicatorImage(TiXmlElement* element)
{
    // Both sizes must be present and within 0.01 of 14.5. Any other `image` in a wrapper is loaded
    // as an object that the wrapper links.
    if (element == nullptr || strcmp(element->Value(), "image") != 0)
        return false;
    float width = 0.0f, height = 0.0f;
    return SUCCEEDED(GetXmlAttributeFloat(element, "width", width)) &&
           SUCCEEDED(GetXmlAttributeFloat(element, "height", height)) && std::fabs(width - 14.5f) < 0.01f &&
           std::fabs(height - 14.5f) < 0.01f;
}

// The link an `a` element carries: its "xlink:href", or the previous and next
// page scripts the writer puts in "onclick" for those links.
HRESULT ReadWrapperLink(TiXmlElement* anchor, CAtlString* link)
{
    // "xlink:href" wins when present. When neither attribute yields a link, the href read's
    // failure is returned so that the caller can tell there was no link at all.
    HRESULT hr = GetXmlAttributeString(anchor, "xlink:href", *link);
    if (SUCCEEDED(hr))
        return hr;
    CAtlStringA script;
    if (SUCCEEDED(GetXmlAttributeStringA(anchor, "onclick", script)))
    {
        // These two scripts are what WriteLinkElementStart writes for previous and next page
        // links; they are mapped back to the link text. Any other onclick text gives no link.
        if (strcmp(script.GetString(), "onPagePrev(evt)") == 0)
        {
            *link = L"previousPage();";
            return S_OK;
        }
        if (strcmp(script.GetString(), "onPageNext(evt)") == 0)
        {
            *link = L"nextPage();";
            return S_OK;
        }
    }
    return hr;
}

void SetLink(IAnnotation4Base* object, const CAtlString& link)
{
    CStringProp property(PropShortcut, link);
    object->SetProperty(&property);
}

// A wrapper is written only around objects that are links as a whole.
void SetWholeObjectLink(IAnnotation4Base* object, const CAtlString& link)
{
    SetLink(object, link);
    // Besides the link itself, marks the link as covering the whole object, with area value 1.
    CLongProp area(PropShortcutArea, 1);
    object->SetProperty(&area);
}

// An `a` element among the children: a wrapper around objects gives them its
// link; an empty one, or one holding only the indicator picture, gives its
// link to the object before it.
HRESULT LoadLinkWrapper(CAnnotationArray* list, TiXmlElement* anchor, IAnnotationOwner* owner)
{
    CAtlArray<TiXmlElement*> children;
    GetXmlChildElements(anchor, children);
    CAtlString link;
    HRESULT linkResult = ReadWrapperLink(anchor, &link);
    bool wrapsObjects = false;
    // Indicator pictures are passed over and do not count as wrapped objects, so an `a` holding
    // only the picture falls through to the previous-object case below.
    for (TiXmlElement* child : children)
    {
        if (IsLinkIndicatorImage(child))
            continue;
        wrapsObjects = true;
        CComPtr<IAnnotation4Base> object;
        // The `a` element itself adds no depth; each child it wraps is counted by
        // LoadAnnotationFromElement.
        const HRESULT hr = LoadAnnotationFromElement(child, owner, &object);
        // A depth refusal ends the page, but any other failing child is skipped, as in
        // LoadAnnotationChildren.
        if (hr == E_ANNOTATION_TOO_DEEP)
            return hr;
        if (FAILED(hr))
            continue;
        // With no readable or non-empty link, the wrapped objects are still added, just without a
        // link.
        if (SUCCEEDED(linkResult) && !link.IsEmpty())
            SetWholeObjectLink(object, link);
        list->Add(object);
    }
    // Once any non-indicator child was seen, the element counts as a wrapper even if none of its
    // children loaded.
    if (wrapsObjects)
        return S_OK;
    // Page links written without a resource carry no link attribute at all;
    // such an element is passed over instead of ending the page.
    if (FAILED(linkResult))
        return S_OK;
    // The link goes to the object most recently appended to the list, with its area left as it
    // was. With an empty list the link is dropped.
    if (!link.IsEmpty() && list->GetCount() > 0)
        SetLink(list->GetAt(list->GetCount() - 1), link);
    return S_OK;
}

// The link attribute of an `a` element for kinds 0 and 1.
HRESULT WriteHrefForKind(IVeltraXMLWriter* writer, const CAtlString& link, int kind)
{
    if (kind == HyperlinkWeb)
        return writer->WriteAttribute("xlink:href", link.GetString());
    CAtlString target = link;
    if (target.GetLength() >= 19 && target.Left(19).CompareNoCase(L"file://attachments/") == 0)
        target = target.Mid(19);
    else if (target.GetLength() >= 7 && target.Left(7).CompareNoCase(L"file://") == 0)
        target = target.Mid(7);
    return writer->WriteAttribute("xlink:href", target.GetString());
}

CAtlStringA PageScript(int number)
{
    // 64 bytes holds the fixed text plus any int. For example, page 3 gives
    // "displayPageWithUpdate(evt, '3')".
    char text[64];
    snprintf(text, sizeof text, "displayPageWithUpdate(evt, '%d')", number);
    return CAtlStringA(text);
}

// Whether WriteLinkElementStart opens an `a` element for the link, and the
// page number it uses for page links.
bool OpensWrapper(const CAtlString& link, bool indicatorOnly, IAnnotationResource* resource, int pageArgument,
                  int* kind, int* pageNumber)
{
    // An indicator-only link, or a link that ClassifyHyperlink does not recognise, never opens a
    // wrapper.
    if (indicatorOnly || ClassifyHyperlink(link, kind))
        return false;
    if (*kind == HyperlinkWeb || *kind == HyperlinkFile || *kind == HyperlinkPreviousPage ||
        *kind == HyperlinkNextPage)
        return true;
    // First, last and named-page links open a wrapper only when a resource resolves them to a page
    // number with exactly S_OK. S_FALSE or any failure writes no `a` at all.
    return resource != nullptr && resource->GetPageNumber(link, pageArgument, pageNumber) == S_OK;
}

} // namespace

// --- Registration ------------------------------------------------------------

bool RegisterAnnotationConstructor(int type, AnnotationConstructor constructor)
{
    // Codes outside 1 to 15 are refused without taking the lock.
    if (type < 1 || type > MaxTypeCode)
        return false;
    ConstructorTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // An empty function clears the slot. Slot writes happen under the lock, so a concurrent
    // CreateAnnotation sees either the old or the new function.
    t.constructors[type] = std::move(constructor);
    return true;
}

void RegisterTableAnnotationConstructor(TableAnnotationConstructor constructor)
{
    ConstructorTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.table = std::move(constructor);
}

// A copy taken under the lock, so the caller can put it back later with
// RegisterAnnotationConstructor.
AnnotationConstructor GetAnnotationConstructor(int type)
{
    if (type < 1 || type > MaxTypeCode)
        return AnnotationConstructor();
    ConstructorTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.constructors[type];
}

bool HasAnnotationConstructor(int type)
{
    if (type < 1 || type > MaxTypeCode)
        return false;
    ConstructorTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // For the table code the answer is the separate table constructor, matching CreateAnnotation,
    // which never reads that code's slot.
    return type == AnnotationTypeTable ? static_cast<bool>(t.table) : static_cast<bool>(t.constructors[type]);
}

CComPtr<IAnnotation4Base> CreateAnnotation(int type, IAnnotationOwner* owner)
{
    // The table code always goes to the table constructor with a default size of 2 by 2.
    if (type == AnnotationTypeTable)
        return CreateTableAnnotation(owner, 2, 2);
    // The Flash panel code gets no object here even when a constructor is entered for it.
    if (type < 1 || type > MaxTypeCode || type == AnnotationTypeFlashPanel)
        return CComPtr<IAnnotation4Base>();
    // The function is copied under the lock and called after releasing it. A constructor that
    // itself creates objects therefore does not try to lock the mutex again, which std::mutex does
    // not allow. Registration is also not held up while a constructor runs.
    AnnotationConstructor constructor;
    {
        ConstructorTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        constructor = t.constructors[type];
    }
    if (!constructor)
        return CComPtr<IAnnotation4Base>();
    // Only std::exception is turned into an empty pointer; any other exception type passes to the
    // caller.
    try
    {
        return Adopt(constructor(owner));
    }
    catch (const std::exception&)
    {
        return CComPtr<IAnnotation4Base>();
    }
}

CComPtr<IAnnotation4Base> CreateTableAnnotation(IAnnotationOwner* owner, int rows, int columns,
                                                HRESULT* result)
{
    HRESULT ignored;
    // Aliasing a local when no result pointer is given lets every path below assign the result
    // unconditionally.
    HRESULT& hr = result ? *result : ignored;
    TableAnnotationConstructor constructor;
    {
        ConstructorTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        constructor = t.table;
    }
    // Preset so that the path with no constructor reports E_NOTIMPL. A null object gives
    // E_INVALIDARG, and a thrown std::exception gives E_FAIL.
    hr = E_NOTIMPL;
    if (!constructor)
        return CComPtr<IAnnotation4Base>();
    try
    {
        CComPtr<IAnnotation4Base> table = Adopt(constructor(owner, rows, columns));
        hr = table ? S_OK : E_INVALIDARG;
        return table;
    }
    catch (const std::exception&)
    {
        hr = E_FAIL;
        return CComPtr<IAnnotation4Base>();
    }
}

CComPtr<IAnnotation4List> CreateCollectionAnnotation(IAnnotationOwner* owner)
{
    CComPtr<IAnnotation4List> list;
    CComPtr<IAnnotation4Base> group = CreateAnnotation(AnnotationTypeGroup, owner);
    // The list interface comes from the group object. If no group constructor is entered, or the
    // object lacks that interface, the result is empty.
    if (group)
        group->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list));
    return list;
}

// --- Reading -----------------------------------------------------------------------

HRESULT DetectAnnotationType(TiXmlElement* element, int* type)
{
    if (element == nullptr || type == nullptr)
        return E_INVALIDARG;
    // Names in the first table must match exactly, with case. "flashpanel" and the `g` classes are
    // compared without case.
    const char* name = element->Value();
    static const struct
    {
        const char* name;
        int type;
    } plain[] = {{"path", AnnotationTypeShape},        {"polygon", AnnotationTypeShape},
                 {"rect", AnnotationTypeShape},        {"ellipse", AnnotationTypeShape},
                 {"line", AnnotationTypeStraightLine}, {"text", AnnotationTypeText},
                 {"image", AnnotationTypeRasterImage}, {"flash", AnnotationTypeFlash},
                 {"video", AnnotationTypeVideo}};
    for (const auto& entry : plain)
    {
        if (strcmp(name, entry.name) == 0)
        {
            *type = entry.type;
            return S_OK;
        }
    }
    if (strcmp(name, "polyline") == 0)
    {
        int32_t highlighter = 0;
        *type = (SUCCEEDED(GetXmlAttributeInt(element, "hilighter", highlighter)) && highlighter != 0)
                    ? AnnotationTypeHighlighter
                    : AnnotationTypePen;
        return S_OK;
    }
    if (strcasecmp(name, "flashpanel") == 0)
    {
        *type = AnnotationTypeFlashPanel;
        return S_OK;
    }
    // Any other element name, `a` included, is refused with E_INVALIDARG. That is how
    // LoadAnnotationChildren comes to treat `a` as a link wrapper.
    if (strcmp(name, "g") != 0)
        return E_INVALIDARG;
    CAtlStringA cls;
    HRESULT hr = GetXmlAttributeStringA(element, "class", cls);
    if (FAILED(hr))
        return hr;
    static const struct
    {
        const char* name;
        int type;
    } classes[] = {{"metafile", AnnotationTypeMetafile},
                   {"animatedgif", AnnotationTypeRasterImage},
                   {"textshape", AnnotationTypeText},
                   {"fancypen", AnnotationTypeFancyPen},
                   {"questionchoice", AnnotationTypeQuestionChoice},
                   {"question", AnnotationTypeQuestion},
                   {"table", AnnotationTypeTable}};
    for (const auto& entry : classes)
    {
        if (strcasecmp(cls.GetString(), entry.name) == 0)
        {
            *type = entry.type;
            return S_OK;
        }
    }
    // Only a `g` of class "group" with no child elements is refused. Any other class not in the
    // table, empty or not, is read as a group.
    if (strcasecmp(cls.GetString(), "group") == 0 && element->FirstChildElement() == nullptr)
        return E_INVALIDARG;
    *type = AnnotationTypeGroup;
    return S_OK;
}

std::string GetLastAnnotationLoadError()
{
    // Returns a copy of this thread's message, so loads on other threads do not affect it.
    return t_lastLoadError;
}

HRESULT LoadAnnotationFromElement(TiXmlElement* element, IAnnotationOwner* owner, IAnnotation4Base** out)
{
    // Checked before LoadScope, so this refusal leaves the thread's record as it was.
    if (out == nullptr)
        return E_POINTER;
    // Entered before any other check, so an outermost load clears the previous error even when it
    // fails early.
    LoadScope scope;
    CAtlStringA name;
    // The element's name is read first, and that reader's failure is returned unchanged.
    HRESULT hr = GetXmlNodeValue(element, name);
    if (FAILED(hr))
        return hr;
    int type = 0;
    hr = DetectAnnotationType(element, &type);
    if (FAILED(hr))
        return hr;
    // The check comes after type detection, so an unknown element is refused as invalid rather
    // than too deep. Depth starts at 0 and the check allows depths 0 to 199, so 200 nested object
    // loads succeed and the 201st is refused.
    if (t_loadDepth >= MaxAnnotationNesting)
        return RefuseTooDeep();
    DepthGuard depth;
    CComPtr<IAnnotation4Base> object = CreateAnnotation(type, owner);
    // A type code with no entered constructor gives E_NOTIMPL, not E_FAIL.
    if (!object)
        return E_NOTIMPL;
    try
    {
        hr = object->LoadFromElement(element);
        // An object that loaded but has bounds that cannot be held is refused as if its load had
        // failed.
        if (SUCCEEDED(hr) && !HasFiniteBounds(object))
            hr = E_INVALIDARG;
    }
    catch (const std::exception&)
    {
        hr = E_FAIL;
    }
    // The flag is checked before this object's own result. A load that succeeded by skipping a
    // refused descendant still fails, and the flag stays set until the outermost load on the
    // thread starts again.
    if (t_tooDeep)
    {
        *out = nullptr;
        return E_ANNOTATION_TOO_DEEP;
    }
    // Every other failure collapses to E_FAIL. The partly loaded object is released when the smart
    // pointer goes out of scope.
    if (FAILED(hr))
    {
        *out = nullptr;
        return E_FAIL;
    }
    *out = object.Detach();
    return S_OK;
}

HRESULT LoadAnnotationChildren(CAnnotationArray* list, TiXmlElement* element, IAnnotationOwner* owner)
{
    if (list == nullptr || element == nullptr)
        return E_INVALIDARG;
    LoadScope scope;
    // Remembered so that a depth refusal removes only the objects this call appended, leaving
    // those the list already held.
    const size_t before = list->GetCount();
    HRESULT hr = S_OK;
    try
    {
        CAtlArray<TiXmlElement*> children;
        GetXmlChildElements(element, children);
        // Room for every child at once: the array grows by a bounded step,
        // so adding many children one at a time copies it over and over.
        list->GrowBuffer(before + children.GetCount());
        for (TiXmlElement* child : children)
        {
            CComPtr<IAnnotation4Base> object;
            // Every child is tried as an object first. An `a` element fails type detection and so
            // reaches the wrapper handling below.
            hr = LoadAnnotationFromElement(child, owner, &object);
            if (SUCCEEDED(hr))
            {
                list->Add(object);
                continue;
            }
            // A depth refusal stops the loop at once; the rollback below removes what was
            // appended.
            if (hr == E_ANNOTATION_TOO_DEEP)
                break;
            CAtlStringA name;
            hr = GetXmlNodeValue(child, name);
            if (FAILED(hr))
                break;
            // Failing children other than `a` are skipped. hr then holds the name read's success,
            // so a skipped child does not fail the list.
            if (strcmp(name.GetString(), "a") == 0)
            {
                hr = LoadLinkWrapper(list, child, owner);
                if (FAILED(hr))
                    break;
            }
        }
    }
    catch (const std::exception&)
    {
        // Objects appended before the exception stay in the list, unless the depth flag is set.
        hr = E_FAIL;
    }
    if (t_tooDeep)
    {
        // Nothing of a page refused for its depth is handed out.
        list->RemoveAt(before, list->GetCount() - before);
        return E_ANNOTATION_TOO_DEEP;
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT LoadAnnotationFromXmlText(const char* text, IAnnotationOwner* owner, IAnnotation4Base** out)
{
    if (text == nullptr || out == nullptr)
        return E_INVALIDARG;
    TiXmlDocument document;
    // The parsed document is local and is freed when this function returns.
    HRESULT hr = ParseXmlText(document, text);
    if (FAILED(hr))
        return hr;
    TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return E_INVALIDARG;
    return LoadAnnotationFromElement(root, owner, out);
}

HRESULT SaveAnnotationToXmlText(IAnnotation4Base* object, CAtlStringA* text, int mode)
{
    CComPtr<IVeltraXMLWriter> writer;
    HRESULT hr = CreateXmlStringWriter(&writer);
    if (FAILED(hr))
        return hr;
    if (object == nullptr || text == nullptr)
        return E_INVALIDARG;
    try
    {
        // The result text is assigned only after SaveSvg succeeds, so on failure the caller's text
        // is left unchanged.
        hr = object->SaveSvg(mode, writer, 0);
        if (FAILED(hr))
            return hr;
        *text = writer->GetXml();
        return S_OK;
    }
    catch (const std::exception&)
    {
        return E_FAIL;
    }
}

CComPtr<IAnnotation4Base> CloneAnnotation(IAnnotation4Base* source, IAnnotationOwner* owner)
{
    CComPtr<IAnnotation4Base> copy;
    CAtlStringA text;
    // The copy holds only what the source writes in plain save mode, and it is built with the
    // given owner, which may differ from the source's owner.
    if (source == nullptr || FAILED(SaveAnnotationToXmlText(source, &text, SvgSavePlain)))
        return copy;
    if (FAILED(LoadAnnotationFromXmlText(text.GetString(), owner, &copy)))
        copy.Release();
    return copy;
}

// --- Hyperlinks --------------------------------------------------------------------

bool ClassifyHyperlink(const CAtlString& link, int* kind)
{
    // The return value is inverted: true means no kind was found, and an empty link counts as
    // unknown.
    if (link.IsEmpty())
        return true;
    CAtlString lower = link;
    lower.MakeLower();
    static const wchar_t* const web[] = {L"http://", L"https://",    L"ftp://",    L"mailto:", L"gopher://",
                                         L"nntp://", L"prospero://", L"telnet://", L"news:",   L"wais://"};
    int found = -1;
    for (const wchar_t* scheme : web)
    {
        if (StartsWith(lower, scheme))
        {
            found = HyperlinkWeb;
            break;
        }
    }
    if (found < 0 && StartsWith(lower, L"file://"))
        found = HyperlinkFile;
    static const struct
    {
        const wchar_t* prefix;
        int kind;
    } pages[] = {{L"page://", HyperlinkPageByName},
                 {L"firstPage();", HyperlinkFirstPage},
                 {L"lastPage();", HyperlinkLastPage},
                 {L"nextPage();", HyperlinkNextPage},
                 {L"previousPage();", HyperlinkPreviousPage}};
    for (const auto& entry : pages)
    {
        // Page prefixes are tried only when no web or file scheme matched. They are tested against
        // the original text, so "firstpage();" is unknown while "firstPage();" is a first-page
        // link.
        if (found >= 0)
            break;
        if (StartsWith(link, entry.prefix))
            found = entry.kind;
    }
    if (found < 0)
        return true;
    // The kind pointer is optional; the return value alone tells a known link from an unknown one.
    if (kind)
        *kind = found;
    return false;
}

HRESULT WriteLinkElementStart(IVeltraXMLWriter* writer, const CAtlString& link, float, float, float, float,
                              bool indicatorOnly, IAnnotationResource* resource, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    int kind = 0;
    // Starts at 1 but is replaced when a resource resolves a page link; it is used only for first,
    // last and named-page links.
    int pageNumber = 1;
    if (!OpensWrapper(link, indicatorOnly, resource, pageArgument, &kind, &pageNumber))
        return S_OK;
    HRESULT hr = writer->StartElement("a");
    if (FAILED(hr))
        return hr;
    // Cases other than web, file, previous and next are the first, last and named-page links that
    // OpensWrapper resolved through the resource.
    switch (kind)
    {
    case HyperlinkWeb:
    case HyperlinkFile:
        return WriteHrefForKind(writer, link, kind);
    case HyperlinkPreviousPage:
        // ReadWrapperLink maps this script and the next-page script back to previousPage(); and
        // nextPage(); when a page is read again.
        return writer->WriteAttribute("onclick", "onPagePrev(evt)");
    case HyperlinkNextPage:
        return writer->WriteAttribute("onclick", "onPageNext(evt)");
    default:
        return writer->WriteAttribute("onclick", PageScript(pageNumber).GetString());
    }
}

HRESULT WriteLinkElementEnd(IVeltraXMLWriter* writer, const CAtlString& link, float x, float y, float width,
                            float height, bool indicatorOnly, IAnnotationResource* resource, int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    int kind = 0;
    if (indicatorOnly)
    {
        // An indicator-only link writes a complete `a` with its picture after the object, while
        // WriteLinkElementStart wrote nothing for it.
        if (ClassifyHyperlink(link, &kind))
            return S_OK;
        HRESULT hr = writer->StartElement("a");
        if (SUCCEEDED(hr))
        {
            if (kind == HyperlinkWeb || kind == HyperlinkFile)
            {
                hr = WriteHrefForKind(writer, link, kind);
            }
            else if (resource != nullptr)
            {
                int number = 1;
                if (resource->GetPageNumber(link, pageArgument, &number) != S_OK)
                    number = 1;
                hr = writer->WriteAttribute("onclick", PageScript(number).GetString());
            }
        }
        if (SUCCEEDED(hr))
            hr = writer->StartElement("image");
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "x", x);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "y", y);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "width", width);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "height", height);
        if (SUCCEEDED(hr))
        {
            // Every page kind shares one icon; web and file links each have their own.
            const char* icon = kind == HyperlinkWeb    ? WebLinkIconDataUri
                               : kind == HyperlinkFile ? FileLinkIconDataUri
                                                       : PageLinkIconDataUri;
            hr = writer->WriteAttribute("xlink:href", icon);
        }
        if (SUCCEEDED(hr))
            hr = writer->EndElement("image");
        if (SUCCEEDED(hr))
            hr = writer->EndElement("a");
        // Any success code is reported as S_OK.
        return SUCCEEDED(hr) ? S_OK : hr;
    }
    int pageNumber = 1;
    // Uses the same inputs as WriteLinkElementStart with indicatorOnly false, so the `a` is closed
    // exactly when the start opened one. This holds only when both calls receive the same
    // arguments.
    if (!OpensWrapper(link, false, resource, pageArgument, &kind, &pageNumber))
        return S_OK;
    return writer->EndElement("a");
}
