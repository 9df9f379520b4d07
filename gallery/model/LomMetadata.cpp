/*
 * Converts a gallery metadata record to and from an IEEE LOM XML tree and stores that tree as the
 * "metadata.xml" entry of a zip package. WriteLom streams a new tree through an XML writer, using
 * the general, technical and rightsAndLifeCycle helpers, and fills required elements that would be
 * empty with the nil marker. ReadLom walks a parsed TinyXML tree back into the record's setters
 * and string tables. SaveToPackage either patches the package's existing tree with updateLom, so
 * elements it does not know stay, or writes a new tree; in both cases it goes through a temp file
 * that is then added to the archive. GetRequirementPlatforms builds the platform list that both
 * writers loop over.
 */
#include "gallery/model/LomMetadata.h"

#include "gallery/model/GalleryIdentifierBase.h"
#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/PackageEntryXml.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <cstring>
#include <initializer_list>
#include <string>

#include <cwchar>

const char kGalleryXmlNamespace[] = "http://gallery.veltra.invalid/2006-01/gallery";
const char kLomXmlNamespace[] = "http://ltsc.ieee.org/xsd/LOM";
const char kImsCpXmlNamespace[] = "http://www.imsglobal.org/xsd/imscp_v1p1";
const char kAdlcpXmlNamespace[] = "http://www.adlnet.org/xsd/adlcp_v1p3";
const char kGalleryNilMarkerUtf8[] = "\xEF\xBB\xBF";

namespace
{

// Entry of the only identifier that WriteLom places under lom:metaMetadata.
const char kAdlMetadataCatalog[] = "http://www.adlnet.org/metadata/MDO_01";

// Narrows through CAtlStringA's wide-string constructor; a null pointer becomes an empty string,
// so the constructor never sees null.
CAtlStringA utf8(const wchar_t* text)
{
    return CAtlStringA(text ? text : L"");
}

// Element text, or the nil marker when the text is empty.
CAtlStringA orNil(const wchar_t* text)
{
    return GalleryStrIsEmpty(text) ? CAtlStringA(kGalleryNilMarkerUtf8) : utf8(text);
}

// Writes one lom:string with a language attribute and text. Each step runs only if the one before
// succeeded, and the first failing HRESULT is returned, so a failure can leave the element open in
// the writer.
HRESULT langString(IVeltraXMLWriter* w, const char* language, const char* text)
{
    HRESULT hr = w->StartElement("lom:string");
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("language", language);
    if (SUCCEEDED(hr))
        hr = w->WriteText(text);
    if (SUCCEEDED(hr))
        hr = w->EndElement("lom:string");
    return hr;
}

// An element holding one "lom:string" in "en".
HRESULT enStringElement(IVeltraXMLWriter* w, const char* name, const char* text)
{
    HRESULT hr = w->StartElement(name);
    if (SUCCEEDED(hr))
        hr = langString(w, "en", text);
    if (SUCCEEDED(hr))
        hr = w->EndElement(name);
    return hr;
}

// source "LOMv1.0" and a value inside the named element.
HRESULT vocabulary(IVeltraXMLWriter* w, const char* name, const char* value)
{
    HRESULT hr = w->StartElement(name);
    if (SUCCEEDED(hr))
    {
        WriteXmlTextElement(w, "lom:source", "LOMv1.0");
        WriteXmlTextElement(w, "lom:value", value);
        hr = w->EndElement(name);
    }
    return hr;
}

HRESULT writeIdentifier(IVeltraXMLWriter* w, const char* entry)
{
    HRESULT hr = w->StartElement("lom:identifier");
    if (SUCCEEDED(hr))
    {
        WriteXmlTextElement(w, "lom:catalog", "URI");
        WriteXmlTextElement(w, "lom:entry", entry);
        hr = w->EndElement("lom:identifier");
    }
    return hr;
}

// Writes lom:general with the identifier, titles, description, keywords and then the optional
// gallery extensions. Title, description and keyword lists are never empty in the output: with no
// entries, one "en" string holding the nil marker is written. The description copies the first
// title only, so titles {de:"Haus", en:"House"} give a description of de:"Haus".
HRESULT general(const CGalleryMetadata* m, IVeltraXMLWriter* w)
{
    HRESULT hr = w->StartElement("lom:general");
    if (SUCCEEDED(hr))
        hr = writeIdentifier(w, utf8(m->GetIdentifier()).GetString());
    const GalleryLanguageStrings* titles = m->GetTitles();
    const int titleCount = titles ? titles->GetCount() : 0;
    if (SUCCEEDED(hr))
        hr = w->StartElement("lom:title");
    // The loop stops at the first failure; an empty title text becomes the nil marker through
    // orNil.
    for (int i = 0; SUCCEEDED(hr) && i < titleCount; ++i)
        hr = langString(w, utf8(titles->GetLanguageAt(i)).GetString(),
                        orNil(titles->GetTextAt(i)).GetString());
    // No titles at all: a single "en" nil-marker string keeps lom:title from being empty.
    if (SUCCEEDED(hr) && titleCount == 0)
        hr = langString(w, "en", kGalleryNilMarkerUtf8);
    if (SUCCEEDED(hr))
        hr = w->EndElement("lom:title");
    if (SUCCEEDED(hr))
        hr = w->StartElement("lom:description");
    if (SUCCEEDED(hr))
        hr = titleCount ? langString(w, utf8(titles->GetLanguageAt(0)).GetString(),
                                     orNil(titles->GetTextAt(0)).GetString())
                        : langString(w, "en", kGalleryNilMarkerUtf8);
    if (SUCCEEDED(hr))
        hr = w->EndElement("lom:description");
    const GalleryLanguageStrings* keywords = m->GetKeywords();
    const int keywordCount = keywords ? keywords->GetCount() : 0;
    // Each keyword gets its own lom:keyword wrapper. Unlike titles, keyword text goes through utf8
    // rather than orNil, so an empty keyword is written empty.
    for (int i = 0; SUCCEEDED(hr) && i < keywordCount; ++i)
    {
        hr = w->StartElement("lom:keyword");
        if (SUCCEEDED(hr))
            hr = langString(w, utf8(keywords->GetLanguageAt(i)).GetString(),
                            utf8(keywords->GetTextAt(i)).GetString());
        if (SUCCEEDED(hr))
            hr = w->EndElement("lom:keyword");
    }
    if (SUCCEEDED(hr) && keywordCount == 0)
        hr = enStringElement(w, "lom:keyword", kGalleryNilMarkerUtf8);
    // The sort override is written only when it is set.
    if (SUCCEEDED(hr) && !GalleryStrIsEmpty(m->GetSortOverride()))
        hr = enStringElement(w, "veltragallery:sortoverride", utf8(m->GetSortOverride()).GetString());
    // Plain-text extensions, written in this fixed order and each only when its value is
    // non-empty.
    const struct
    {
        const char* name;
        const wchar_t* text;
    } optional[] = {{"veltragallery:originalid", m->GetOriginalId()},
                    {"veltragallery:showinlanguages", m->GetShowInLanguages()},
                    {"veltragallery:hideinlanguages", m->GetHideInLanguages()}};
    for (const auto& o : optional)
        if (SUCCEEDED(hr) && !GalleryStrIsEmpty(o.text))
            hr = WriteXmlTextElement(w, o.name, utf8(o.text).GetString());
    if (SUCCEEDED(hr))
        hr = w->EndElement("lom:general");
    return hr;
}

// Writes lom:technical: the format (the nil marker if empty), then one lom:requirement per
// platform key, each typed "browser" and carrying optional version bounds. For example, minimum
// {"ie":"6"} and maximum {"ie":"8","ff":"3"} give the keys [ie, ff]: ie with minimum 6 and maximum
// 8, then ff with maximum 3 only.
HRESULT technical(const CGalleryMetadata* m, IVeltraXMLWriter* w)
{
    HRESULT hr = w->StartElement("lom:technical");
    // Returns early because nothing is open yet, so there is no element to close.
    if (FAILED(hr))
        return hr;
    WriteXmlTextElement(w, "lom:format", orNil(m->GetFormat()).GetString());
    CAtlArray<CAtlString> platforms;
    m->GetRequirementPlatforms(platforms);
    for (size_t i = 0; SUCCEEDED(hr) && i < platforms.GetCount(); ++i)
    {
        const wchar_t* key = platforms[i].GetString();
        hr = w->StartElement("lom:requirement");
        if (SUCCEEDED(hr))
            hr = w->StartElement("lom:orComposite");
        if (SUCCEEDED(hr))
            hr = vocabulary(w, "lom:type", "browser");
        if (SUCCEEDED(hr))
            hr = vocabulary(w, "lom:name", utf8(key).GetString());
        if (SUCCEEDED(hr))
        {
            const GalleryKeyedStrings* minimum = m->GetMinimumVersions();
            const GalleryKeyedStrings* maximum = m->GetMaximumVersions();
            // A version element is written only when its table holds the key with a non-empty
            // value; otherwise the bound is omitted.
            if (minimum && minimum->Contains(key) && !GalleryStrIsEmpty(minimum->Get(key)))
                WriteXmlTextElement(w, "lom:minimumVersion", utf8(minimum->Get(key)).GetString());
            if (maximum && maximum->Contains(key) && !GalleryStrIsEmpty(maximum->Get(key)))
                WriteXmlTextElement(w, "lom:maximumVersion", utf8(maximum->Get(key)).GetString());
            hr = w->EndElement("lom:orComposite");
        }
        if (SUCCEEDED(hr))
            hr = w->EndElement("lom:requirement");
    }
    if (SUCCEEDED(hr))
        hr = w->EndElement("lom:technical");
    return hr;
}

HRESULT rightsAndLifeCycle(const CGalleryMetadata* m, IVeltraXMLWriter* w)
{
    HRESULT hr = w->StartElement("lom:rights");
    if (SUCCEEDED(hr))
        hr = vocabulary(w, "lom:cost", "no");
    if (SUCCEEDED(hr))
        hr = vocabulary(w, "lom:copyrightAndOtherRestrictions", "yes");
    if (SUCCEEDED(hr))
        hr = enStringElement(w, "lom:description", kGalleryNilMarkerUtf8);
    if (SUCCEEDED(hr))
        hr = w->EndElement("lom:rights");
    if (SUCCEEDED(hr))
        hr = w->StartElement("lom:lifeCycle");
    // A creation time of zero counts as unset, and the element is left out.
    if (SUCCEEDED(hr) && m->GetCreationTime() != 0)
    {
        CAtlString when;
        GalleryFormatTime(when, m->GetCreationTime(), true);
        hr = WriteXmlTextElement(w, "veltragallery:creationdatetime", utf8(when.GetString()).GetString());
    }
    if (SUCCEEDED(hr))
        hr = enStringElement(w, "lom:version", orNil(m->GetVersion()).GetString());
    if (SUCCEEDED(hr))
        hr = vocabulary(w, "lom:status", "final");
    if (SUCCEEDED(hr))
        hr = w->EndElement("lom:lifeCycle");
    return hr;
}

} // namespace

// Appends to keys the union of the keys in the minimum and maximum tables, the minimum table
// first, each key once in first-seen order. Keys already in the array before the call also count
// as known and are not added again. The duplicate check is a linear scan.
void CGalleryMetadata::GetRequirementPlatforms(CAtlArray<CAtlString>& keys) const
{
    for (const GalleryKeyedStrings* table : {GetMinimumVersions(), GetMaximumVersions()})
    {
        const int count = table ? table->GetCount() : 0;
        for (int i = 0; i < count; ++i)
        {
            const CAtlString key(table->GetKeyAt(i));
            bool known = false;
            for (size_t k = 0; k < keys.GetCount() && !known; ++k)
                known = keys[k] == key;
            if (!known)
                keys.Add(key);
        }
    }
}

// Streams the whole lom:lom element: namespace declarations unless omitNamespaces is set, then
// metaMetadata with the fixed catalog entry and two schema names, then general, technical, rights
// and lifeCycle. A null writer gives E_INVALIDARG. Otherwise the result is the first failing
// HRESULT, and no later section is started after it.
HRESULT CGalleryMetadata::WriteLom(IVeltraXMLWriter* w, bool omitNamespaces) const
{
    if (!w)
        return E_INVALIDARG;
    HRESULT hr = w->StartElement("lom:lom");
    // With omitNamespaces, the lom and veltragallery prefixes are left for the enclosing document
    // to declare.
    if (SUCCEEDED(hr) && !omitNamespaces)
        hr = w->WriteAttribute("xmlns:lom", kLomXmlNamespace);
    if (SUCCEEDED(hr) && !omitNamespaces)
        hr = w->WriteAttribute("xmlns:veltragallery", kGalleryXmlNamespace);
    if (SUCCEEDED(hr))
        hr = w->StartElement("lom:metaMetadata");
    if (SUCCEEDED(hr))
        hr = writeIdentifier(w, kAdlMetadataCatalog);
    if (SUCCEEDED(hr))
    {
        WriteXmlTextElement(w, "lom:metadataSchema", "LOMv1.0");
        WriteXmlTextElement(w, "lom:metadataSchema", "SCORM_CAM_v1.3");
        hr = w->EndElement("lom:metaMetadata");
    }
    if (SUCCEEDED(hr))
        hr = general(this, w);
    if (SUCCEEDED(hr))
        hr = technical(this, w);
    if (SUCCEEDED(hr))
        hr = rightsAndLifeCycle(this, w);
    if (SUCCEEDED(hr))
        hr = w->EndElement("lom:lom");
    return hr;
}

namespace
{

// Descends through the first child element of each name in turn. Once a step is missing, e stays
// null and the remaining names are skipped, so null means some link in the path was absent. A null
// start also gives null.
const TiXmlElement* childPath(const TiXmlElement* e, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (e)
            e = e->FirstChildElement(name);
    return e;
}

// An empty string for a null element; otherwise whatever GetXmlElementText fills in.
CAtlString textOf(const TiXmlElement* e)
{
    CAtlString text;
    if (e)
        GetXmlElementText(e, text);
    return text;
}

// A text that is empty or the nil marker stored as empty.
CAtlString valueOf(const TiXmlElement* e)
{
    const CAtlString text = textOf(e);
    return GalleryStrIsEmpty(text.GetString()) ? CAtlString() : text;
}

// Only the two type values count, compared byte for byte; a missing element or text counts as no
// match.
bool isRequirementType(const TiXmlElement* value)
{
    const char* text = value ? value->GetText() : nullptr;
    return text && (std::strcmp(text, "browser") == 0 || std::strcmp(text, "x-veltrasoft-pagora") == 0);
}

} // namespace

// Fills the record from a parsed lom:lom element and gives E_INVALIDARG only for a null element,
// otherwise S_OK. Each part is read only when its element exists, so missing parts keep the
// current values. A present lom:title replaces the title table, and a present lom:general replaces
// the keyword table. Version requirements are added to the existing minimum and maximum tables,
// which are not cleared first.
HRESULT CGalleryMetadata::ReadLom(const TiXmlElement* lom)
{
    if (!lom)
        return E_INVALIDARG;
    const TiXmlElement* general = lom->FirstChildElement("lom:general");
    if (const TiXmlElement* entry = childPath(general, {"lom:identifier", "lom:entry"}))
        SetIdentifier(textOf(entry).GetString());
    if (const TiXmlElement* title = childPath(general, {"lom:title"}))
    {
        // The titles are cleared first so the element's strings replace the table instead of
        // merging with it.
        titles->Clear();
        for (const TiXmlElement* s = title->FirstChildElement("lom:string"); s;
             s = s->NextSiblingElement("lom:string"))
        {
            const char* language = s->Attribute("language");
            // A missing language attribute is stored under an empty language.
            titles->Set(CAtlString(CAtlStringA(language ? language : "")).GetString(),
                        valueOf(s).GetString());
        }
    }
    // The version comes from the first lom:string only, as raw text through textOf.
    if (const TiXmlElement* version = childPath(lom, {"lom:lifeCycle", "lom:version", "lom:string"}))
        SetVersion(textOf(version).GetString());
    if (general)
    {
        keywords->Clear();
        for (const TiXmlElement* k = general->FirstChildElement("lom:keyword"); k;
             k = k->NextSiblingElement("lom:keyword"))
            for (const TiXmlElement* s = k->FirstChildElement("lom:string"); s;
                 s = s->NextSiblingElement("lom:string"))
            {
                // Every lom:string in every lom:keyword is collected, and strings with empty text
                // are skipped.
                const CAtlString text = textOf(s);
                const char* language = s->Attribute("language");
                if (!text.IsEmpty())
                    keywords->Set(CAtlString(CAtlStringA(language ? language : "")).GetString(),
                                  text.GetString());
            }
    }
    if (const TiXmlElement* format = childPath(lom, {"lom:technical", "lom:format"}))
        SetFormat(textOf(format).GetString());
    if (const TiXmlElement* technical = lom->FirstChildElement("lom:technical"))
        for (const TiXmlElement* r = technical->FirstChildElement("lom:requirement"); r;
             r = r->NextSiblingElement("lom:requirement"))
            for (const TiXmlElement* c = r->FirstChildElement("lom:orComposite"); c;
                 c = c->NextSiblingElement("lom:orComposite"))
            {
                // A composite is used only if its type value is one of the accepted ones and it
                // has a name value; other composites are skipped.
                const TiXmlElement* name = childPath(c, {"lom:name", "lom:value"});
                if (!isRequirementType(childPath(c, {"lom:type", "lom:value"})) || !name)
                    continue;
                const CAtlString platform = textOf(name);
                if (platform.IsEmpty())
                    continue;
                // Every child is checked by tag, so each minimumVersion or maximumVersion element
                // present is added under the platform.
                for (const TiXmlElement* v = c->FirstChildElement(); v; v = v->NextSiblingElement())
                {
                    const std::string tag = v->Value();
                    if (tag == "lom:minimumVersion")
                        minimumVersions->Add(platform.GetString(), textOf(v).GetString());
                    else if (tag == "lom:maximumVersion")
                        maximumVersions->Add(platform.GetString(), textOf(v).GetString());
                }
            }
    if (const TiXmlElement* sort = childPath(general, {"veltragallery:sortoverride"}))
    {
        // The override is reset first, and every non-empty lom:string overwrites it, so the last
        // one wins. An override element with only empty strings leaves it unset.
        SetSortOverride(nullptr);
        for (const TiXmlElement* s = sort->FirstChildElement("lom:string"); s;
             s = s->NextSiblingElement("lom:string"))
            if (!textOf(s).IsEmpty())
                SetSortOverride(textOf(s).GetString());
    }
    // The creation time under every spelling earlier files used.
    for (const char* name :
         {"veltragallery:creationdatetime", "veltragallery:creationdate", "gallery:creationdate"})
        if (const TiXmlElement* when = childPath(lom, {"lom:lifeCycle", name}))
        {
            // The first spelling found wins; the break keeps later aliases from overwriting it.
            SetCreationTime(GalleryParseDateTime(textOf(when).GetString()));
            break;
        }
    // Member-function pointers pair each extension element with its setter. A setter is called
    // only for non-empty text, so an absent element keeps the current value.
    const struct
    {
        const char* name;
        HRESULT (CGalleryMetadata::*set)(const wchar_t*);
    } texts[] = {{"veltragallery:originalid", &CGalleryMetadata::SetOriginalId},
                 {"veltragallery:showinlanguages", &CGalleryMetadata::SetShowInLanguages},
                 {"veltragallery:hideinlanguages", &CGalleryMetadata::SetHideInLanguages}};
    for (const auto& t : texts)
    {
        const CAtlString text = textOf(childPath(general, {t.name}));
        if (!GalleryStrIsEmpty(text.GetString()))
            (this->*t.set)(text.GetString());
    }
    return S_OK;
}

// Parses the package's metadata.xml entry and passes its root to ReadLom. A read failure is
// returned as it is, and a document with no root gives E_FAIL.
HRESULT CGalleryMetadata::ReadFromPackage(const CVeltraFilePath& package)
{
    TiXmlDocument document;
    const HRESULT hr = ReadZipEntryXml(package, CAtlString(L"metadata.xml"), document);
    if (FAILED(hr))
        return hr;
    const TiXmlElement* root = document.RootElement();
    return root ? ReadLom(root) : E_FAIL;
}

namespace
{

// The first child of each name along the path, each missing one appended.
TiXmlElement* ensurePath(TiXmlElement* e, std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        TiXmlElement* child = e->FirstChildElement(name);
        if (!child)
            child = e->LinkEndChild(new TiXmlElement(name))->ToElement();
        e = child;
    }
    return e;
}

// The element's first text child holds the text (the nil marker for none).
void setElementText(TiXmlElement* e, const wchar_t* text)
{
    const CAtlStringA value = GalleryStrIsEmpty(text) ? CAtlStringA(kGalleryNilMarkerUtf8) : utf8(text);
    TiXmlText* node = nullptr;
    // Only the first text node is reused; any other text nodes and element children stay as they
    // are.
    for (TiXmlNode* n = e->FirstChild(); n && !node; n = n->NextSibling())
        node = n->ToText();
    if (!node)
        node = e->LinkEndChild(new TiXmlText(""))->ToText();
    node->SetValue(value.GetString());
}

// Removes every direct child with this name, asking for the first match again after each removal.
void removeChildren(TiXmlElement* e, const char* name)
{
    while (TiXmlElement* child = e->FirstChildElement(name))
        e->RemoveChild(child);
}

// Appends one lom:string to parent. An empty language is written as the nil marker rather than
// left out, and empty text likewise, through setElementText.
TiXmlElement* appendLangString(TiXmlElement* parent, const wchar_t* language, const wchar_t* text)
{
    TiXmlElement* s = parent->LinkEndChild(new TiXmlElement("lom:string"))->ToElement();
    s->SetAttribute("language",
                    GalleryStrIsEmpty(language) ? kGalleryNilMarkerUtf8 : utf8(language).GetString());
    setElementText(s, text);
    return s;
}

// The record's values written into an existing "lom:lom" tree; everything
// else in it stays.
void updateLom(const CGalleryMetadata* m, TiXmlElement* lom)
{
    setElementText(ensurePath(lom, {"lom:general", "lom:identifier", "lom:entry"}), m->GetIdentifier());
    TiXmlElement* title = ensurePath(lom, {"lom:general", "lom:title"});
    // Clear drops every child of lom:title before the current titles are added, so an empty title
    // table leaves lom:title empty, with no nil-marker fallback.
    title->Clear();
    const GalleryLanguageStrings* titles = m->GetTitles();
    for (int i = 0; titles && i < titles->GetCount(); ++i)
        appendLangString(title, titles->GetLanguageAt(i), titles->GetTextAt(i));
    setElementText(ensurePath(lom, {"lom:lifeCycle", "lom:version", "lom:string"}), m->GetVersion());
    TiXmlElement* general = ensurePath(lom, {"lom:general"});
    // Old lom:keyword elements are removed, and one new wrapper per keyword is appended at the end
    // of lom:general.
    removeChildren(general, "lom:keyword");
    const GalleryLanguageStrings* keywords = m->GetKeywords();
    for (int i = 0; keywords && i < keywords->GetCount(); ++i)
        appendLangString(general->LinkEndChild(new TiXmlElement("lom:keyword"))->ToElement(),
                         keywords->GetLanguageAt(i), keywords->GetTextAt(i));
    // After an update these extension elements always exist, holding the nil marker when the value
    // is empty; WriteLom instead leaves them out.
    setElementText(ensurePath(general, {"veltragallery:sortoverride"}), m->GetSortOverride());
    setElementText(ensurePath(general, {"veltragallery:originalid"}), m->GetOriginalId());
    setElementText(ensurePath(general, {"veltragallery:showinlanguages"}), m->GetShowInLanguages());
    setElementText(ensurePath(general, {"veltragallery:hideinlanguages"}), m->GetHideInLanguages());
    CAtlString when;
    if (m->GetCreationTime() != 0)
        GalleryFormatTime(when, m->GetCreationTime(), true);
    // With a zero creation time, when stays empty and the element holds the nil marker.
    setElementText(ensurePath(lom, {"lom:lifeCycle", "veltragallery:creationdatetime"}), when.GetString());
    setElementText(ensurePath(lom, {"lom:technical", "lom:format"}), m->GetFormat());
    TiXmlElement* technical = ensurePath(lom, {"lom:technical"});
    // Old requirements are always removed. They are rebuilt only when a version table has entries,
    // each typed "browser" whatever type it had before. A bound is written whenever the key is
    // present, so an empty value becomes the nil marker.
    removeChildren(technical, "lom:requirement");
    const GalleryKeyedStrings* minimum = m->GetMinimumVersions();
    const GalleryKeyedStrings* maximum = m->GetMaximumVersions();
    if ((minimum && minimum->GetCount() > 0) || (maximum && maximum->GetCount() > 0))
    {
        CAtlArray<CAtlString> platforms;
        m->GetRequirementPlatforms(platforms);
        for (size_t i = 0; i < platforms.GetCount(); ++i)
        {
            const wchar_t* key = platforms[i].GetString();
            TiXmlElement* r = technical->LinkEndChild(new TiXmlElement("lom:requirement"))->ToElement();
            setElementText(ensurePath(r, {"lom:orComposite", "lom:type", "lom:source"}), L"LOMv1.0");
            setElementText(ensurePath(r, {"lom:orComposite", "lom:type", "lom:value"}), L"browser");
            setElementText(ensurePath(r, {"lom:orComposite", "lom:name", "lom:source"}), L"LOMv1.0");
            setElementText(ensurePath(r, {"lom:orComposite", "lom:name", "lom:value"}), key);
            if (minimum && minimum->Contains(key))
                setElementText(ensurePath(r, {"lom:orComposite", "lom:minimumVersion"}), minimum->Get(key));
            if (maximum && maximum->Contains(key))
                setElementText(ensurePath(r, {"lom:orComposite", "lom:maximumVersion"}), maximum->Get(key));
        }
    }
}

} // namespace

// Writes the record into the package's metadata.xml. Unless rewrite is set, an existing readable
// entry is loaded and patched in place, so elements this code does not write survive. Otherwise
// the tree is written new by WriteLom. The XML goes to a temp file, which is added to the zip only
// if writing and closing succeeded, and it is deleted once that temp path has been created.
HRESULT CGalleryMetadata::SaveToPackage(const CVeltraFilePath& package, bool rewrite) const
{
    if (package.IsEmpty())
        return E_INVALIDARG;
    TiXmlDocument document;
    // update is false when rewrite is requested, or when the entry is missing, unreadable or has
    // no root; any of these falls back to a full write.
    const bool update = !rewrite &&
                        SUCCEEDED(ReadZipEntryXml(package, CAtlString(L"metadata.xml"), document)) &&
                        document.RootElement();
    // Reserved exclusively in the private temp folder; removed whatever happens.
    const CVeltraFilePath temp =
        CVeltraFilePath::MakeUniqueFilePath(CVeltraDirectoryPath::GetTempDirectory(), L"metadata", L".xml");
    if (temp.IsEmpty())
        return E_FAIL;
    IVeltraXMLWriter* w = nullptr;
    HRESULT hr = CreateXmlFileWriter(&w, temp);
    if (SUCCEEDED(hr))
    {
        hr = w->WriteXmlDeclaration();
        if (SUCCEEDED(hr) && update)
        {
            updateLom(this, document.RootElement());
            hr = WriteXmlElement(w, document.RootElement());
        }
        else if (SUCCEEDED(hr))
            hr = WriteLom(w, false);
        // Close runs even after a write error. Its result counts only if nothing failed before, so
        // the first error is the one returned.
        const HRESULT closed = w->Close();
        if (SUCCEEDED(hr))
            hr = closed;
        w->Release();
    }
    else
        hr = E_FAIL;
    if (SUCCEEDED(hr) && !AddFileToZip(package, CAtlString(L"metadata.xml"), temp))
        hr = E_FAIL;
    // The temp file is deleted whether or not adding it to the archive succeeded.
    temp.Delete();
    return hr;
}
