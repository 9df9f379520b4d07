/*
 * Turns the SAX start and end events of an IMS manifest into the collection's tree: organizations
 * hold nested category items, categories hold file items, and each node's metadata element fills
 * its LOM record. StartElement and EndElement share a set of cursor fields: the open organization,
 * category and file, a stack of enclosing categories, the record being filled, and the
 * language-string set that lom:string elements write into. A file item names a resource by
 * identifierref, and its href holds that name until the matching resource element replaces it. A
 * count of unresolved items makes </resources> fail if any remain. The observer is told of
 * progress after each successful end element.
 */
#include "gallery/model/ManifestReader.h"

#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryText.h"

namespace
{

// Decoded text with leading white space removed; the nil marker and blank
// texts become the empty text.
CAtlString trimmed(const VeltraSaxString* text)
{
    CAtlString out;
    if (text && text->IsSet())
        GalleryStrToAtlString(out, text->Decode().GetString());
    if (GalleryStrIsEmpty(out.GetString()))
        out.Empty();
    return out;
}

CAtlString decoded(const VeltraSaxString& text)
{
    // An unset string yields the empty text instead of being decoded.
    return text.IsSet() ? text.Decode() : CAtlString();
}

CAtlString decodedText(const VeltraSaxString* text)
{
    // Null yields the empty text as well.
    return text ? decoded(*text) : CAtlString();
}

} // namespace

VeltraSaxOpenXmlHandler::VeltraSaxOpenXmlHandler(CGalleryManifest* manifest,
                                                 IGalleryManifestOpenObserver* observer)
    : m_manifest(manifest), m_observer(observer)
{
}

VeltraSaxOpenXmlHandler::~VeltraSaxOpenXmlHandler()
{
    // Releases a temporary string set left open when parsing stops between a sort key or version
    // element and its end tag; on the normal path closeTemporaryTarget has already destroyed it.
    GalleryLanguageStrings::Destroy(&m_temporary);
}

HRESULT VeltraSaxOpenXmlHandler::StartElement(const VeltraSaxString*, const VeltraSaxString*,
                                              const VeltraSaxString* name,
                                              const VeltraSaxAttributes* attributes,
                                              const VeltraSaxString* text, unsigned int, unsigned int)
{
    // Elements are matched by qualified name only, prefix included, so a name not listed falls
    // through to the final S_OK and is ignored; the namespace, local name and position arguments
    // are unused here.
    if (!m_manifest || !name || !attributes)
        return E_INVALIDARG;
    const VeltraSaxString& n = *name;
    if (n == "lom:string")
    {
        // A string outside any title, keyword, string versions, sort key or version element is
        // dropped.
        if (!m_target)
            return S_OK;
        CAtlString language = decoded(attributes->GetValue("language"));
        // A missing or empty language attribute files the text under "en"; e.g.
        // <lom:string>Birds</lom:string> inside lom:title calls Set("en", "Birds") on the record's
        // titles.
        if (GalleryStrIsEmpty(language.GetString()))
            language = L"en";
        return m_target->Set(language.GetString(), trimmed(text).GetString());
    }
    if (n == "lom:general")
    {
        // Like lom:identifier below, the flag is only raised inside a record, so these elements
        // elsewhere are ignored.
        if (m_record)
            m_inGeneral = true;
        return S_OK;
    }
    if (n == "lom:identifier")
    {
        if (m_record)
            m_inIdentifier = true;
        return S_OK;
    }
    if (n == "lom:entry")
    {
        // The entry becomes the record's identifier only inside lom:general, lom:identifier and an
        // open record.
        if (!(m_inIdentifier && m_inGeneral && m_record))
            return S_OK;
        const HRESULT hr = m_record->SetIdentifier(decodedText(text).GetString());
        // Clearing m_inGeneral after the first stored entry means later entries in the same
        // general element leave the identifier alone; </metadata> clears it too, and
        // </lom:general> clears m_inIdentifier.
        if (SUCCEEDED(hr))
            m_inGeneral = false;
        return FAILED(hr) ? hr : S_OK;
    }
    if (n == "veltragallery:stringversions")
    {
        // Opening string versions while another target is open is rejected; its end tag clears
        // m_target again.
        if (m_target)
            return E_INVALIDARG;
        m_target = m_manifest->stringVersions;
        return S_OK;
    }
    // Their strings collect in a fresh temporary set, and the matching end tag hands its "en" text
    // to SetSortOverride or SetVersion.
    if (n == "veltragallery:sortoverride" || n == "gallery:sortkey" || n == "lom:version")
        return openTemporaryTarget();
    // Elements that write into the current record are skipped outside one.
    if (n == "veltragallery:originalid" || n == "veltragallery:showinlanguages" ||
        n == "veltragallery:hideinlanguages")
    {
        if (!m_record)
            return S_OK;
        const CAtlString value = decodedText(text);
        HRESULT hr = n == "veltragallery:originalid"        ? m_record->SetOriginalId(value.GetString())
                     : n == "veltragallery:showinlanguages" ? m_record->SetShowInLanguages(value.GetString())
                                                            : m_record->SetHideInLanguages(value.GetString());
        return FAILED(hr) ? hr : S_OK;
    }
    if (n == "veltragallery:creationdatetime" || n == "gallery:creationdate" ||
        n == "veltragallery:creationdate")
    {
        // The parsed time is set whatever GalleryParseDateTime returns, with no result checked;
        // outside a record the element is ignored.
        if (m_record)
            m_record->SetCreationTime(GalleryParseDateTime(decodedText(text).GetString()));
        return S_OK;
    }
    if (n == "lom:requirement")
    {
        if (m_record)
            m_inRequirement = true;
        return S_OK;
    }
    if (n == "lom:orComposite")
    {
        if (m_inRequirement)
            m_inComposite = true;
        return S_OK;
    }
    if (n == "lom:type" || n == "lom:name")
    {
        if (m_inComposite)
            (n == "lom:type" ? m_inType : m_inName) = true;
        return S_OK;
    }
    if (n == "lom:value")
    {
        // Within lom:orComposite, a type value of exactly "browser" (compared undecoded) and a
        // name value arm the version elements; e.g. type "browser", name "web", then
        // minimumVersion "3" adds web→3 to the record's minimum versions.
        if (m_inType && text && *text == "browser")
            m_browserType = true;
        else if (m_inName)
            m_requirementName = decodedText(text);
        return S_OK;
    }
    if (n == "lom:minimumVersion" || n == "lom:maximumVersion")
    {
        // Type and name must both come before the version elements in the same composite, because
        // </lom:orComposite> clears this state.
        if (m_browserType && !m_requirementName.IsEmpty() && m_record)
        {
            GalleryKeyedStrings* table =
                n == "lom:minimumVersion" ? m_record->GetMinimumVersions() : m_record->GetMaximumVersions();
            if (table)
                table->Add(m_requirementName.GetString(), decodedText(text).GetString());
        }
        return S_OK;
    }
    if (n == "metadata")
    {
        // The record filled is that of the innermost open node: a file, else a category, else an
        // organization, else the manifest itself.
        m_record = m_file           ? m_file->metadata
                   : m_activity     ? m_activity->metadata
                   : m_organization ? m_organization->metadata
                                    : m_manifest->metadata;
        return S_OK;
    }
    if (n == "item")
    {
        // Clearing the plain title keeps one item's title from becoming the next item's fallback.
        m_plainTitle.Empty();
        return startItem(attributes);
    }
    if (n == "resource")
        return startResource(attributes);
    if (n == "lom:title" || n == "lom:keyword")
    {
        // A title or keyword needs a record and no open target; either violation aborts the parse
        // with E_FAIL, unlike most elements here, which are just ignored when out of place.
        if (m_target || !m_record)
            return E_FAIL;
        m_target = n == "lom:title" ? m_record->GetTitles() : m_record->GetKeywords();
        return m_target ? S_OK : E_FAIL;
    }
    if (n == "lom:format")
    {
        // A format is kept only for file items.
        if (!m_file || !m_file->metadata)
            return S_OK;
        const HRESULT hr = m_file->metadata->SetFormat(decodedText(text).GetString());
        return FAILED(hr) ? hr : S_OK;
    }
    if (n == "title")
    {
        // Kept as the fallback for lom:title when that title holds no strings; see EndElement and
        // endItem.
        m_plainTitle = trimmed(text);
        return S_OK;
    }
    if (n == "organization")
        return startOrganization(attributes);
    if (n == "resources")
        return m_organization ? E_FAIL : S_OK;
    return S_OK;
}

HRESULT VeltraSaxOpenXmlHandler::openTemporaryTarget()
{
    // Fails if any target is open, e.g. a sort key inside lom:title, so at most one temporary set
    // exists at a time.
    if (m_target)
        return E_INVALIDARG;
    const HRESULT hr = GalleryLanguageStrings::Create(&m_temporary);
    if (FAILED(hr))
        return hr;
    m_target = m_temporary;
    return S_OK;
}

HRESULT VeltraSaxOpenXmlHandler::closeTemporaryTarget(HRESULT (CGalleryMetadata::*set)(const wchar_t*))
{
    // Only the temporary set can be closed here; reaching this end tag while lom:title or string
    // versions is the open target fails.
    if (!m_target || m_target != m_temporary)
        return E_FAIL;
    HRESULT hr = S_OK;
    if (m_record)
        hr = (m_record->*set)(m_temporary->Get(L"en"));
    GalleryLanguageStrings::Destroy(&m_temporary);
    m_target = nullptr;
    return FAILED(hr) ? hr : S_OK;
}

HRESULT VeltraSaxOpenXmlHandler::startItem(const VeltraSaxAttributes* attributes)
{
    const VeltraSaxString& ref = attributes->GetValue("identifierref");
    CGalleryMetadata* record = nullptr;
    // The item is a file item when IndexOf finds an identifierref attribute before the end of the
    // list; without one it is a category.
    if (attributes->IndexOf("identifierref") < attributes->GetCount())
    {
        // A file item must sit inside a category and cannot nest in another file item.
        if (!m_activity || m_file)
            return E_FAIL;
        CGalleryFile* file = nullptr;
        HRESULT hr = CGalleryFile::Create(&file);
        if (FAILED(hr))
            return hr;
        file->SetActivity(m_activity);
        // Until its resource is read, the href holds the referenced identifier.
        hr = file->SetHref(decoded(ref).GetString());
        if (SUCCEEDED(hr))
            hr = m_activity->GetFiles()->Add(file);
        if (FAILED(hr))
        {
            // Either failure destroys the new file before returning.
            CGalleryFile::Destroy(&file);
            return hr;
        }
        // Queued under the href as stored, that is the decoded reference; e.g. identifierref="id5"
        // queues the file under "id5" and raises m_unresolved by one until a resource with
        // identifier "id5" arrives.
        m_pendingByRef[std::wstring(file->GetHref() ? file->GetHref() : L"")].push_back(file);
        ++m_unresolved;
        m_file = file;
        record = file->metadata;
    }
    else
    {
        // A category needs an open organization and cannot sit inside a file item.
        if (m_file || !m_organization)
            return E_FAIL;
        CGalleryActivity* activity = nullptr;
        HRESULT hr = CGalleryActivity::Create(&activity);
        if (FAILED(hr))
            return hr;
        activity->SetParent(m_activity);
        activity->SetOrganization(m_organization);
        // A nested category joins its parent's children, and a top-level one joins the
        // organization's list.
        hr = m_activity ? m_activity->GetChildActivities()->Add(activity)
                        : m_organization->activities->Add(activity);
        if (FAILED(hr))
        {
            CGalleryActivity::Destroy(&activity);
            return hr;
        }
        // The previous category (null at top level) is pushed so endItem can restore it; e.g.
        // organization > A > B leaves m_enclosing as [null, A] while B is open.
        m_enclosing.Add(m_activity);
        m_activity = activity;
        record = activity->metadata;
    }
    // Only </metadata> clears m_record, and endItem fails while it is set, so every item needs a
    // metadata element; an absent identifier attribute stores an empty identifier, which endItem
    // rejects unless lom:entry replaced it.
    m_record = record;
    const HRESULT hr = record->SetIdentifier(decoded(attributes->GetValue("identifier")).GetString());
    return FAILED(hr) ? hr : S_OK;
}

HRESULT VeltraSaxOpenXmlHandler::startOrganization(const VeltraSaxAttributes* attributes)
{
    // An organization is read-only only when the attribute is exactly "true"; any other value, or
    // none, means writable.
    const bool readOnly = attributes->GetValue("veltragallery:readonly") == "true";
    // Organizations cannot nest or appear inside items.
    if (m_organization || m_activity || m_file)
        return E_FAIL;
    CGalleryOrganization* organization = nullptr;
    HRESULT hr = CGalleryOrganization::Create(&organization);
    if (FAILED(hr))
        return hr;
    organization->SetManifest(m_manifest);
    organization->SetReadOnly(readOnly);
    hr = m_manifest->organizations->Add(organization);
    if (FAILED(hr))
    {
        CGalleryOrganization::Destroy(&organization);
        return hr;
    }
    m_organization = organization;
    m_record = organization->metadata;
    hr = m_record->SetIdentifier(decoded(attributes->GetValue("identifier")).GetString());
    return FAILED(hr) ? hr : S_OK;
}

HRESULT VeltraSaxOpenXmlHandler::startResource(const VeltraSaxAttributes* attributes)
{
    const CAtlString identifier = decoded(attributes->GetValue("identifier"));
    const CAtlString href = decoded(attributes->GetValue("href"));
    // Every pending item naming this resource, in document order; each is
    // resolved once, so later resources of the same identifier find none.
    const auto it = m_pendingByRef.find(std::wstring(identifier.GetString()));
    // A resource that no item names is ignored.
    if (it == m_pendingByRef.end())
        return S_OK;
    // Each queued file takes the resource's href; e.g. two items with identifierref "id5" and a
    // resource identifier="id5" href="img/a.png" both get "img/a.png", and m_unresolved drops by
    // two.
    for (CGalleryFile* file : it->second)
    {
        const HRESULT hr = file->SetHref(href.GetString());
        // A failing SetHref returns before the entry is erased, so that list's remaining files
        // stay queued and counted as unresolved.
        if (FAILED(hr))
            return hr;
        --m_unresolved;
    }
    m_pendingByRef.erase(it);
    return S_OK;
}

HRESULT VeltraSaxOpenXmlHandler::endItem()
{
    // The item's metadata must already be closed; an empty stack means no category is open to
    // close.
    if (m_record || m_enclosing.GetCount() == 0)
        return E_FAIL;
    if (m_file)
    {
        GalleryLanguageStrings* titles = m_file->metadata->GetTitles();
        // A file whose metadata gave no title takes the plain title element's text under "en".
        if (titles && titles->GetCount() == 0)
        {
            const HRESULT hr = titles->Set(L"en", m_plainTitle.GetString());
            if (FAILED(hr))
                return hr;
        }
        // The identifier, from the attribute or from lom:entry, must be non-empty.
        if (GalleryStrIsEmpty(m_file->metadata->GetIdentifier()))
            return E_FAIL;
        // Closing a file item returns to its category, which m_activity still holds.
        m_file = nullptr;
        return S_OK;
    }
    if (!m_activity || GalleryStrIsEmpty(m_activity->metadata->GetIdentifier()))
        return E_FAIL;
    // Pops the enclosing category; e.g. with stack [null, A], closing B gives m_activity = A and
    // stack [null], and closing A then restores null.
    m_activity = m_enclosing[m_enclosing.GetCount() - 1];
    m_enclosing.RemoveAt(m_enclosing.GetCount() - 1);
    return S_OK;
}

HRESULT VeltraSaxOpenXmlHandler::EndElement(const VeltraSaxString*, const VeltraSaxString*,
                                            const VeltraSaxString* name, unsigned int position,
                                            unsigned int length)
{
    if (!name)
        return E_INVALIDARG;
    const VeltraSaxString& n = *name;
    HRESULT hr = S_OK;
    if (n == "metadata")
    {
        // Closing metadata with no record, or with a target still open such as an unclosed
        // lom:title, fails.
        if (!m_record || m_target)
            return E_FAIL;
        m_record = nullptr;
        // Resetting m_inGeneral keeps one record's identifier handling from carrying into the
        // next.
        m_inGeneral = false;
    }
    else if (n == "lom:title" || n == "lom:keyword")
    {
        if (!m_target)
            return E_FAIL;
        // A lom:title that held no strings gets the plain title under "en".
        if (n == "lom:title" && m_target->GetCount() == 0)
            hr = m_target->Set(L"en", m_plainTitle.GetString());
        m_target = nullptr;
    }
    else if (n == "veltragallery:stringversions")
        m_target = nullptr;
    else if (n == "veltragallery:sortoverride" || n == "gallery:sortkey")
        hr = closeTemporaryTarget(&CGalleryMetadata::SetSortOverride);
    else if (n == "lom:version")
        hr = closeTemporaryTarget(&CGalleryMetadata::SetVersion);
    else if (n == "lom:requirement")
        m_inRequirement = false;
    else if (n == "lom:orComposite")
    {
        // Version state is reset per composite only inside a requirement.
        if (m_inRequirement)
        {
            m_inComposite = m_browserType = false;
            m_requirementName.Empty();
        }
    }
    else if (n == "lom:type" || n == "lom:name")
    {
        if (m_inComposite)
            (n == "lom:type" ? m_inType : m_inName) = false;
    }
    else if (n == "lom:general")
        m_inIdentifier = false;
    else if (n == "item")
        hr = endItem();
    else if (n == "organization")
    {
        // An organization closes only after its metadata and all its categories have closed, and
        // only if it has an identifier.
        if (m_record || !m_organization || m_activity ||
            GalleryStrIsEmpty(m_organization->metadata->GetIdentifier()))
            return E_FAIL;
        m_organization = nullptr;
    }
    else if (n == "organizations")
    {
        if (m_organization)
            return E_FAIL;
    }
    else if (n == "resources")
    {
        // A file item still waiting for its resource makes this fail; because references resolve
        // only when a later resource starts, resources must follow every item that names them.
        if (m_unresolved > 0)
            return E_FAIL;
    }
    if (FAILED(hr))
        return hr;
    // Progress is position over length, e.g. 500 of 2000 gives 0.25; a zero length skips the
    // report, and a failing observer stops the parse.
    if (m_observer && length)
    {
        hr = m_observer->OnManifestOpenProgress(static_cast<float>(position) / static_cast<float>(length));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT GalleryReadManifestXmlText(CGalleryManifest* manifest, const char* bytes, unsigned int length,
                                   IGalleryManifestOpenObserver* observer)
{
    // The members StartElement writes into without further checks are required before any event
    // arrives.
    if (!manifest || !manifest->organizations || !manifest->metadata || !manifest->stringVersions)
        return E_INVALIDARG;
    // The handler lives only for this call, and nodes it added stay in the manifest whatever
    // ParseSax returns.
    VeltraSaxOpenXmlHandler handler(manifest, observer);
    return ParseSax(bytes, length, &handler);
}

HRESULT GalleryReadManifestXml(CGalleryManifest* manifest, const CVeltraFilePath& path,
                               IGalleryManifestOpenObserver* observer)
{
    if (!manifest || !manifest->organizations || !manifest->metadata || !manifest->stringVersions)
        return E_INVALIDARG;
    VeltraSaxOpenXmlHandler handler(manifest, observer);
    return ParseSaxFile(path, &handler);
}
