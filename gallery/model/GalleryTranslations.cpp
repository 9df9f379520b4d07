/*
 * Reads and writes translation documents and moves their texts to and from collection trees. Load
 * feeds a .xml file, or the "i18n.xml" entry taken out of a .zip, to the SAX handler StartElement,
 * which builds manifest and item entries in document order, with m_manifest and m_item as the
 * current parents. Save writes m_manifests back in the same element shape, either straight to a
 * file or through a temporary file into the zip. AddManifest records the texts of m_language from
 * a collection, and ApplyToManifest writes stored texts back into records whose identifiers match.
 * Both go through walk and walkCollection, which visit records depth first and stop at the first
 * failure.
 */
#include "gallery/model/GalleryTranslations.h"

#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/LomMetadata.h"
#include "platform/archive/ZipArchive.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/xml/FileOutput.h"
#include "platform/xml/XmlWriter.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <strings.h>
#include <functional>

namespace
{

// An attribute that is absent or unset yields an empty string, so a missing id or language becomes
// empty rather than an error.
CAtlString attribute(const VeltraSaxAttributes* attributes, const char* name)
{
    const VeltraSaxString& value = attributes->GetValue(name);
    return value.IsSet() ? value.Decode() : CAtlString();
}

// Every category and item of the collection: the activity, its files, then
// its child activities.
HRESULT walk(const CGalleryActivityList* list, const std::function<HRESULT(CGalleryMetadata*)>& visit)
{
    HRESULT hr = S_OK;
    // A null list visits nothing, and the loop condition stops at the first failed visit. For
    // activity A with files f1 and f2 and child B, the order is A, f1, f2, then all of B's
    // subtree.
    for (size_t a = 0; list && SUCCEEDED(hr) && a < list->count; ++a)
    {
        const CGalleryActivity* activity = list->data[a];
        hr = visit(activity->metadata);
        for (size_t f = 0; activity->files && SUCCEEDED(hr) && f < activity->files->count; ++f)
            hr = visit(activity->files->data[f]->metadata);
        // Children are walked only after the activity and all its files succeeded; their failure
        // code is what ends the outer loop.
        if (SUCCEEDED(hr))
            hr = walk(activity->children, visit);
    }
    return hr;
}

HRESULT walkCollection(const CGalleryManifest* manifest,
                       const std::function<HRESULT(CGalleryMetadata*)>& visit)
{
    HRESULT hr = S_OK;
    // The manifest itself must be non-null; both callers check it. A null organizations list
    // visits nothing and answers S_OK.
    for (size_t o = 0; manifest->organizations && SUCCEEDED(hr) && o < manifest->organizations->count; ++o)
        hr = walk(manifest->organizations->data[o]->activities, visit);
    return hr;
}

} // namespace

HRESULT CGalleryI18N::StartElement(const VeltraSaxString*, const VeltraSaxString*,
                                   const VeltraSaxString* name, const VeltraSaxAttributes* attributes,
                                   const VeltraSaxString* text, unsigned int, unsigned int)
{
    if (!name || !attributes)
        return E_INVALIDARG;
    // The element's text is decoded once here; only title and keyword use it.
    const CAtlString value = text && text->IsSet() ? text->Decode() : CAtlString();
    // A later i18n element overwrites the language read from an earlier one.
    if (*name == "i18n")
        m_language = attribute(attributes, "language");
    else if (*name == "manifest")
    {
        m_manifest = std::make_shared<ManifestMetadata>();
        m_manifest->id = attribute(attributes, "id");
        m_manifest->languageStringVersion = attribute(attributes, "languagestringversion");
        // The entry is stored at once, so entries keep document order; two manifests with one id
        // stay separate, and ApplyToManifest uses the first. Clearing m_item keeps titles and
        // keywords that come before this manifest's first item from landing on the previous
        // manifest's item.
        m_manifests.push_back(m_manifest);
        m_item.reset();
    }
    // Items before any manifest and texts before any item are ignored.
    else if (*name == "item" && m_manifest)
    {
        // The new item becomes current: later title elements overwrite its title, so the last one
        // wins, while keyword elements append.
        m_item = std::make_shared<ItemMetadata>();
        m_item->id = attribute(attributes, "id");
        m_manifest->items.push_back(m_item);
    }
    else if (*name == "title" && m_item)
        m_item->title = value;
    else if (*name == "keyword" && m_item)
        m_item->keywords.push_back(value);
    // Unknown elements are ignored and answered with S_OK, so parsing goes on.
    return S_OK;
}

// Parsed entries are appended to those already held; nothing is cleared first, and m_manifest and
// m_item carry over from an earlier load.
HRESULT CGalleryI18N::Load(const CAtlString& path)
{
    const CVeltraFilePath file(path);
    const CAtlString extension = file.GetExtension();
    // Extensions are compared without regard to case, so ".XML" and ".Zip" are accepted too.
    if (extension.CompareNoCase(L".xml") == 0)
        return ParseSaxFile(file, this);
    if (extension.CompareNoCase(L".zip") != 0)
        return E_FAIL;
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!ExtractZipEntryToMemory(file, CAtlString(L"i18n.xml"), &data, &size))
        return E_FAIL;
    // On success the extracted bytes belong to this call; they are released with free right after
    // parsing, whatever the parse answered.
    const HRESULT hr = ParseSax(reinterpret_cast<const char*>(data), size, this);
    std::free(data);
    return hr;
}

namespace
{

// The name of the package's translations entry, found as the reader finds
// it (without regard to case), so that a save replaces what a load reads;
// "i18n.xml" when there is none.
CAtlString TranslationEntryName(const CVeltraFilePath& package)
{
    // Any standard exception while opening or reading the package falls back to the default name.
    try
    {
        CZipArchive zip;
        const CAtlStringA path = CAtlStringToUTF8(package.GetString());
        zip.Open(std::string(path.GetString(), static_cast<size_t>(path.GetLength())),
                 CZipArchive::zipOpenReadOnly);
        for (unsigned index = 0; index < zip.GetCount(); ++index)
        {
            const std::string name = zip.GetEntryName(index);
            // The first entry in archive order that matches wins. For an entry named "I18N.XML"
            // that name is returned as it stands, so the save replaces that entry instead of
            // adding a second one.
            if (strcasecmp(name.c_str(), "i18n.xml") == 0)
                return UTF8ToCAtlString(CAtlStringA(name.c_str()));
        }
    }
    catch (const std::exception&)
    {
    }
    return CAtlString(L"i18n.xml");
}

} // namespace

HRESULT CGalleryI18N::Save(const CAtlString& path) const
{
    const CVeltraFilePath file(path);
    // The extension is checked before any writer is made, so an unsupported path costs nothing.
    const bool package = file.GetExtension().CompareNoCase(L".zip") == 0;
    if (!package && file.GetExtension().CompareNoCase(L".xml") != 0)
        return E_FAIL;
    IVeltraXMLWriter* w = nullptr;
    HRESULT hr = CreateXmlStringWriter(&w);
    if (FAILED(hr))
        return hr;
    // Each step runs only while hr is a success; after a failure the remaining steps are skipped,
    // but the writer is still released below.
    hr = w->WriteXmlDeclaration();
    if (SUCCEEDED(hr))
        hr = w->StartElement("i18n");
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("xmlns", kGalleryXmlNamespace);
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("language", m_language.GetString());
    for (const auto& manifest : m_manifests)
    {
        if (SUCCEEDED(hr))
            hr = w->StartElement("manifest");
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute("id", manifest->id.GetString());
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute("languagestringversion", manifest->languageStringVersion.GetString());
        for (const auto& item : manifest->items)
        {
            if (SUCCEEDED(hr))
                hr = w->StartElement("item");
            if (SUCCEEDED(hr))
                hr = w->WriteAttribute("id", item->id.GetString());
            // A title element is written for every item, also when its title is empty.
            if (SUCCEEDED(hr))
                hr = WriteXmlTextElement(w, "title", CAtlStringA(item->title.GetString()).GetString());
            for (const CAtlString& keyword : item->keywords)
                if (SUCCEEDED(hr))
                    hr = WriteXmlTextElement(w, "keyword", CAtlStringA(keyword.GetString()).GetString());
            if (SUCCEEDED(hr))
                hr = w->EndElement("item");
        }
        if (SUCCEEDED(hr))
            hr = w->EndElement("manifest");
    }
    if (SUCCEEDED(hr))
        hr = w->EndElement("i18n");
    CAtlStringA text;
    // The XML is taken only after every step succeeded, and the writer is released before any file
    // work begins.
    if (SUCCEEDED(hr))
        text = w->GetXml();
    w->Release();
    if (FAILED(hr))
        return hr;
    if (!package)
        return ReplaceFileOutsideGallery(file, text.GetString(), static_cast<size_t>(text.GetLength()))
                   ? S_OK
                   : E_FAIL;
    // A package gets the document as its entry "i18n.xml": written first as
    // a file of that name in a private folder of its own, which goes again
    // whatever happens.
    const CVeltraDirectoryPath folder =
        CVeltraDirectoryPath::GetTempDirectory().MakeUniqueSubdirectory(CAtlString(L"i18n"));
    // An empty path means no private folder could be made; nothing has been written then.
    if (folder.IsEmpty())
        return E_FAIL;
    const CVeltraFilePath entry(folder, CAtlString(L"i18n.xml"));
    bool stored = ReplaceFileOutsideGallery(entry, text.GetString(), static_cast<size_t>(text.GetLength()));
    if (stored)
        stored = file.Exists() ? AddFileToZip(file, TranslationEntryName(file), entry) : ZipFile(entry, file);
    // The private folder is removed whether the store succeeded or not.
    folder.DeleteTree();
    return stored ? S_OK : E_FAIL;
}

HRESULT CGalleryI18N::AddManifest(const CGalleryManifest* manifest)
{
    if (!manifest || !manifest->metadata)
        return E_INVALIDARG;
    auto entry = std::make_shared<ManifestMetadata>();
    const GalleryLanguageStrings* versions = manifest->stringVersions;
    // The collection's version text for the object's language, when one is found, becomes the
    // entry's version; otherwise the collection's own version is used.
    const int index = versions ? versions->FindIndex(m_language.GetString(), 3) : -1;
    entry->languageStringVersion =
        index >= 0 ? CAtlString(versions->GetTextAt(index)) : CAtlString(manifest->metadata->GetVersion());
    const wchar_t* language = m_language.GetString();
    HRESULT hr = walkCollection(manifest,
                                [&](CGalleryMetadata* record)
                                {
                                    auto item = std::make_shared<ItemMetadata>();
                                    bool any = false;
                                    const GalleryLanguageStrings* titles = record->GetTitles();
                                    // When several titles match the language, each overwrites
                                    // item->title, so the last match is kept.
                                    for (int i = 0; titles && i < titles->GetCount(); ++i)
                                        if (GalleryMatchLanguage(titles->GetLanguageAt(i), language) >= 3)
                                        {
                                            item->title = titles->GetTextAt(i);
                                            any = true;
                                        }
                                    const GalleryLanguageStrings* keywords = record->GetKeywords();
                                    // Empty keyword texts are skipped even when their language
                                    // matches.
                                    for (int i = 0; keywords && i < keywords->GetCount(); ++i)
                                        if (GalleryMatchLanguage(keywords->GetLanguageAt(i), language) >= 3 &&
                                            !GalleryStrIsEmpty(keywords->GetTextAt(i)))
                                        {
                                            item->keywords.push_back(keywords->GetTextAt(i));
                                            any = true;
                                        }
                                    // A record with no matching title and no matching keyword gets
                                    // no item, so the entry lists only records that carry texts in
                                    // this language.
                                    if (any)
                                    {
                                        item->id = record->GetIdentifier();
                                        entry->items.push_back(item);
                                    }
                                    return S_OK;
                                });
    if (FAILED(hr))
        return hr;
    // The entry is stored only after the whole walk succeeded. Calling this twice for one
    // collection stores two entries with the same id.
    entry->id = manifest->metadata->GetIdentifier();
    m_manifests.push_back(entry);
    return S_OK;
}

HRESULT CGalleryI18N::ApplyToManifest(CGalleryManifest* manifest) const
{
    if (!manifest || !manifest->metadata)
        return E_INVALIDARG;
    const CAtlString id(manifest->metadata->GetIdentifier());
    const ManifestMetadata* entry = nullptr;
    // Only the first entry with the collection's identifier is used.
    for (const auto& m : m_manifests)
        if (m->id == id)
        {
            entry = m.get();
            break;
        }
    // S_FALSE: nothing in the collection was changed.
    if (!entry)
        return S_FALSE;
    const wchar_t* language = m_language.GetString();
    // The version text is written only when the collection has a version table.
    if (manifest->stringVersions)
        manifest->stringVersions->SetText(language, entry->languageStringVersion.GetString());
    return walkCollection(manifest,
                          [&](CGalleryMetadata* record)
                          {
                              const CAtlString nodeId(record->GetIdentifier());
                              // A record without a stored item is left untouched; for a matching
                              // one only the first item with its id is used.
                              for (const auto& item : entry->items)
                                  if (item->id == nodeId)
                                  {
                                      CAtlArray<CAtlString> titles;
                                      // The title list always has exactly one element, even when
                                      // the stored title is empty.
                                      titles.Add(item->title);
                                      record->GetTitles()->SetTexts(language, titles);
                                      CAtlArray<CAtlString> keywords;
                                      for (const CAtlString& k : item->keywords)
                                          keywords.Add(k);
                                      record->GetKeywords()->SetTexts(language, keywords);
                                      break;
                                  }
                              return S_OK;
                          });
}
