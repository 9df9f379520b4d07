/*
 * Writes an item's LOM metadata record through an XML writer, either into a caller's writer or,
 * through an in-memory string writer, into a file replaced as a whole. WriteItemMetadataXml drives
 * a Steps object that chains element, attribute and text calls and keeps the first counted
 * failure, so every later step is skipped once one fails. The record's identifier and creation
 * time come from two replaceable sources guarded by one mutex; empty sources fall back to a
 * generated GUID and the local clock. Empty texts are written as a placeholder marker rather than
 * as empty elements.
 */
#include "gallery/view/ItemMetadataWriter.h"

#include "gallery/model/GalleryIdentifierBase.h"
#include "gallery/model/LomMetadata.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/files/FilePath.h"
#include "platform/xml/FileOutput.h"

#include <cstdio>
#include <mutex>

namespace
{

// The catalogue entry every record names in its meta-metadata.
const char kAdlMetadataObjectCatalog[] = "http://www.adlnet.org/metadata/MDO_01";

// Guards g_uuid and g_now; readers and SetItemMetadataSources all lock it, so a replacement never
// races a call that is reading them.
std::mutex g_sourcesMutex;
std::function<CAtlString()> g_uuid;
std::function<std::tm()> g_now;

// The source is called while the lock is held, so a source must not call SetItemMetadataSources or
// it would deadlock.
CAtlString NewUuidText()
{
    std::lock_guard<std::mutex> lock(g_sourcesMutex);
    return g_uuid ? g_uuid() : GenerateGuidString();
}

std::tm LocalNow()
{
    {
        // The lock covers only the source check and call, so the real-clock path below runs
        // unlocked.
        std::lock_guard<std::mutex> lock(g_sourcesMutex);
        if (g_now)
            return g_now();
    }
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    // localtime_r fills the caller's own tm, so concurrent writers do not share the static buffer
    // that localtime uses.
    localtime_r(&now, &local);
    return local;
}

// Runs the writing steps in order while they succeed; the steps whose
// result does not count go through Quiet.
class Steps
{
public:
    // Only the pointer is kept: the writer must outlive the Steps object.
    explicit Steps(IVeltraXMLWriter* writer) : w(writer) {}

    Steps& Start(const char* name) { return Check(w->StartElement(name)); }
    Steps& End(const char* name) { return Check(w->EndElement(name)); }
    // Attribute, Raw and TextElement run only while no step has failed, and their own results are
    // dropped, so they can never become the recorded failure.
    Steps& Attribute(const char* name, const char* value)
    {
        if (SUCCEEDED(m_result))
            w->WriteAttribute(name, value);
        return *this;
    }
    Steps& Text(const char* text) { return Check(w->WriteText(text)); }
    Steps& Raw(const char* text)
    {
        if (SUCCEEDED(m_result))
            w->WriteRawText(text);
        return *this;
    }
    Steps& TextElement(const char* name, const char* text)
    {
        if (SUCCEEDED(m_result))
            WriteXmlTextElement(w, name, text);
        return *this;
    }
    // A LOMv1.0 vocabulary pair: <name><lom:source>LOMv1.0</lom:source><lom:value>value</lom:value></name>.
    Steps& Vocabulary(const char* name, const char* value)
    {
        // Each inner call checks m_result itself, so after a failed Start the rest of the pair is
        // skipped and End hands back the same failed object.
        Start(name);
        TextElement("lom:source", "LOMv1.0");
        TextElement("lom:value", value);
        return End(name);
    }
    // <lom:string language="en">text</lom:string>, the text escaped or raw.
    Steps& LangString(const char* text, bool raw = false)
    {
        Start("lom:string");
        Attribute("language", "en");
        // Raw is used for the rights description placeholder, which is written unescaped; all
        // other language strings are escaped.
        if (raw)
            Raw(text);
        else
            Text(text);
        return End("lom:string");
    }
    // The caller evaluates the wrapped write before Quiet runs, so that write still happens;
    // callers guard it with Ok() when it must not run after a failure.
    Steps& Quiet(HRESULT) { return *this; }
    HRESULT Result() const { return m_result; }
    bool Ok() const { return SUCCEEDED(m_result); }

private:
    // Only the first failure is kept: for results S_OK, E_FAIL, S_OK in turn, m_result ends as
    // E_FAIL.
    Steps& Check(HRESULT hr)
    {
        if (SUCCEEDED(m_result))
            m_result = hr;
        return *this;
    }

    IVeltraXMLWriter* w;
    HRESULT m_result = S_OK;
};

} // namespace

CAtlStringA Utf8OrPlaceholder(const CAtlString& text)
{
    if (text.IsEmpty())
        return CAtlStringA(kGalleryNilMarkerUtf8);
    return CAtlStringToUTF8(text);
}

void SetItemMetadataSources(std::function<CAtlString()> uuid, std::function<std::tm()> now)
{
    std::lock_guard<std::mutex> lock(g_sourcesMutex);
    g_uuid = std::move(uuid);
    g_now = std::move(now);
}

HRESULT WriteItemMetadataXml(const CComPtr<IVeltraXMLWriter>& writer, const CAtlString& format,
                             const CAtlString& title, const CAtlString& description,
                             const CAtlString& version, const CAtlArray<CAtlString>& keywords)
{
    // A null writer fails before the identifier or time sources are consulted.
    if (!writer)
        return E_INVALIDARG;
    IVeltraXMLWriter* w = writer;
    // The identifier is the gallery base, then "/randomid?id=", then a new UUID text, so each call
    // yields a different record identifier.
    const CAtlString identifier = CAtlString(GALLERY_IDENTIFIER_BASE) + L"/randomid?id=" + NewUuidText();
    const std::tm now = LocalNow();
    // tm_year counts from 1900 and tm_mon from 0, hence the shifts below; the same text becomes
    // the version when version is empty.
    char created[64];
    snprintf(created, sizeof created, "%d-%02d-%02dT%02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
             now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    // The version is escaped like every other text: a raw "&" would make
    // the record unreadable.
    const CAtlStringA versionText = version.IsEmpty() ? CAtlStringA(created) : Utf8OrPlaceholder(version);

    Steps s(w);
    // The declaration's result is ignored, so the record is still written when the declaration
    // fails.
    s.Quiet(w->WriteXmlDeclaration());
    s.Start("lom:lom")
        .Attribute("xmlns:lom", kLomXmlNamespace)
        .Attribute("xmlns:veltragallery", kGalleryXmlNamespace);

    s.Start("lom:metaMetadata");
    s.Start("lom:identifier")
        .TextElement("lom:catalog", "URI")
        .TextElement("lom:entry", kAdlMetadataObjectCatalog)
        .End("lom:identifier");
    // Two schema elements are written in sequence, LOMv1.0 first and then the SCORM schema.
    s.TextElement("lom:metadataSchema", "LOMv1.0").TextElement("lom:metadataSchema", "SCORM_CAM_v1.3");
    s.End("lom:metaMetadata");

    s.Start("lom:general");
    s.Start("lom:identifier")
        .TextElement("lom:category", "URI")
        .TextElement("lom:entry", Utf8OrPlaceholder(identifier))
        .End("lom:identifier");
    s.Start("lom:title").LangString(Utf8OrPlaceholder(title)).End("lom:title");
    s.Start("lom:description").LangString(Utf8OrPlaceholder(description)).End("lom:description");
    // With no keywords, one keyword holding the placeholder is written, so the general section
    // always has at least one keyword.
    if (keywords.IsEmpty())
    {
        // The keyword element's own start and end failures do not count; only the LangString
        // inside can set the result.
        s.Quiet(s.Ok() ? w->StartElement("lom:keyword") : S_OK);
        s.LangString(kGalleryNilMarkerUtf8);
        s.Quiet(s.Ok() ? w->EndElement("lom:keyword") : S_OK);
    }
    for (size_t i = 0; i < keywords.GetCount(); ++i)
    {
        s.Quiet(s.Ok() ? w->StartElement("lom:keyword") : S_OK);
        s.LangString(Utf8OrPlaceholder(keywords[i]));
        s.Quiet(s.Ok() ? w->EndElement("lom:keyword") : S_OK);
    }
    s.End("lom:general");

    s.Start("lom:technical");
    s.TextElement("lom:format", Utf8OrPlaceholder(format));
    s.Start("lom:requirement").Start("lom:orComposite");
    s.Vocabulary("lom:type", "browser").Vocabulary("lom:name", "x-veltrasoft-pagora");
    s.TextElement("lom:minimumVersion", "ms-windows:9.5;macos:9.5;unix:9.5");
    s.End("lom:orComposite").End("lom:requirement");
    s.End("lom:technical");

    s.Start("lom:rights");
    s.Vocabulary("lom:cost", "no").Vocabulary("lom:copyrightAndOtherRestrictions", "yes");
    // The rights description is the placeholder written raw, with no escaping.
    s.Start("lom:description").LangString(kGalleryNilMarkerUtf8, true).End("lom:description");
    s.End("lom:rights");

    s.Start("lom:lifeCycle");
    s.TextElement("veltragallery:creationdatetime", created);
    s.Start("lom:version").LangString(versionText).End("lom:version");
    s.Vocabulary("lom:status", "final");
    s.End("lom:lifeCycle");
    s.End("lom:lom");
    // The first counted failure, or S_OK; whatever was written before a failure stays in the
    // writer.
    return s.Result();
}

HRESULT WriteItemMetadataXmlFile(const CVeltraFilePath& path, const CAtlString& format,
                                 const CAtlString& title, const CAtlString& description,
                                 const CAtlString& version, const CAtlArray<CAtlString>& keywords)
{
    // Built in memory and put in place as a whole: a failed write leaves
    // the old file, and is reported.
    CComPtr<IVeltraXMLWriter> writer;
    // The record is built in a memory string writer, so nothing touches the file until the whole
    // text exists.
    HRESULT hr = CreateXmlStringWriter(&writer);
    if (FAILED(hr))
        return hr;
    hr = WriteItemMetadataXml(writer, format, title, description, version, keywords);
    if (FAILED(hr))
        return hr;
    const CAtlStringA text = writer->GetXml();
    // The boolean replace result maps to E_FAIL; the old file stays when it fails.
    if (!ReplaceFileOutsideGallery(path, text.GetString(), static_cast<size_t>(text.GetLength())))
        return E_FAIL;
    return S_OK;
}
