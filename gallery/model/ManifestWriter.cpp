/*
 * Writes a collection as an IMS manifest document in one forward pass. The output is the
 * declaration, a manifest element with fixed attributes, the string versions, the collection
 * metadata, the organizations with their nested items, and last the resources. Element identifiers
 * are generated fresh from one counter in write order. Each file item's number is recorded in
 * FileNumbers during the item pass, so the later resource pass can emit the identifier its
 * identifierref names. Each write is chained on hr, so the first failure stops all further output
 * and is returned.
 */
#include "gallery/model/ManifestWriter.h"

#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/LomMetadata.h"
#include "platform/xml/XmlWriter.h"

#include <cstdio>
#include <string>
#include <unordered_map>

// Written as the veltragallery:filesource attribute of every manifest.
const char kGalleryManifestFileSource[] = "Veltra Pagora Linux Version 9.7.43.0";

namespace
{

// Resource number of every file item, fixed in the item pass.
using FileNumbers = std::unordered_map<const CGalleryFile*, int>;

// Pre-increments, so a counter starting at zero yields "id1" first.
std::string newIdentifier(int& counter)
{
    return "id" + std::to_string(++counter);
}

HRESULT writeTitleElement(IVeltraXMLWriter* w, const GalleryLanguageStrings* titles)
{
    // Without a titles set, the title element is written empty.
    if (!titles)
        return WriteXmlTextElement(w, "title", "");
    const wchar_t* text = titles->Get(nullptr);
    // An empty text is written as the nil marker; the reader turns that marker back into the empty
    // text.
    const CAtlStringA utf8 = GalleryStrIsEmpty(text) ? CAtlStringA(kGalleryNilMarkerUtf8) : CAtlStringA(text);
    return WriteXmlTextElement(w, "title", utf8.GetString());
}

HRESULT writeMetadata(IVeltraXMLWriter* w, const CGalleryMetadata* record)
{
    // The element is written even for a null record, and is then empty.
    HRESULT hr = w->StartElement("metadata");
    if (SUCCEEDED(hr) && record)
        hr = record->WriteLom(w, true);
    if (SUCCEEDED(hr))
        hr = w->EndElement("metadata");
    return hr;
}

const GalleryLanguageStrings* titlesOf(const CGalleryMetadata* record)
{
    return record ? record->GetTitles() : nullptr;
}

HRESULT writeItems(int& counter, FileNumbers& numbers, IVeltraXMLWriter* w, const CGalleryActivityList* list)
{
    HRESULT hr = S_OK;
    // Depth first: each category writes its title, its child categories, its file items and last
    // its metadata, so a category's metadata follows everything nested in it.
    for (size_t a = 0; list && SUCCEEDED(hr) && a < list->count; ++a)
    {
        const CGalleryActivity* activity = list->data[a];
        hr = w->StartElement("item");
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute("identifier", newIdentifier(counter).c_str());
        if (SUCCEEDED(hr))
            hr = writeTitleElement(w, titlesOf(activity->metadata));
        if (SUCCEEDED(hr))
            hr = writeItems(counter, numbers, w, activity->children);
        for (size_t f = 0; activity->files && SUCCEEDED(hr) && f < activity->files->count; ++f)
        {
            const CGalleryFile* file = activity->files->data[f];
            hr = w->StartElement("item");
            if (SUCCEEDED(hr))
                hr = w->WriteAttribute("identifier", newIdentifier(counter).c_str());
            if (SUCCEEDED(hr))
            {
                // The second number becomes the identifierref and is stored for the file; e.g.
                // with the counter at 3, the file item gets identifier "id4" and identifierref
                // "id5", and numbers[file] is 5.
                const std::string ref = newIdentifier(counter);
                numbers[file] = counter;
                hr = w->WriteAttribute("identifierref", ref.c_str());
            }
            if (SUCCEEDED(hr))
                hr = writeTitleElement(w, titlesOf(file->metadata));
            if (SUCCEEDED(hr))
                hr = writeMetadata(w, file->metadata);
            if (SUCCEEDED(hr))
                hr = w->EndElement("item");
        }
        if (SUCCEEDED(hr))
            hr = writeMetadata(w, activity->metadata);
        if (SUCCEEDED(hr))
            hr = w->EndElement("item");
    }
    return hr;
}

HRESULT writeResources(const FileNumbers& numbers, IVeltraXMLWriter* w, const CGalleryActivityList* list)
{
    HRESULT hr = S_OK;
    for (size_t a = 0; list && SUCCEEDED(hr) && a < list->count; ++a)
    {
        const CGalleryActivity* activity = list->data[a];
        // Children come before files, the same order as writeItems, so resources follow the order
        // of the item pass.
        hr = writeResources(numbers, w, activity->children);
        for (size_t f = 0; activity->files && SUCCEEDED(hr) && f < activity->files->count; ++f)
        {
            const CGalleryFile* file = activity->files->data[f];
            const auto found = numbers.find(file);
            // Rebuilds the identifierref from the stored number so resource and item match; a file
            // the item pass never numbered gets "id0".
            const std::string id = "id" + std::to_string(found == numbers.end() ? 0 : found->second);
            // A null href is written as empty on both the resource and its file element.
            const CAtlStringA href(file->href ? file->href : L"");
            hr = w->StartElement("resource");
            if (SUCCEEDED(hr))
                hr = w->WriteAttribute("identifier", id.c_str());
            if (SUCCEEDED(hr))
                hr = w->WriteAttribute("type", "webcontent");
            if (SUCCEEDED(hr))
                hr = w->WriteAttribute("adlcp:scormType", "asset");
            if (SUCCEEDED(hr))
                hr = w->WriteAttribute("href", href.GetString());
            if (SUCCEEDED(hr))
                hr = w->StartElement("file");
            if (SUCCEEDED(hr))
                hr = w->WriteAttribute("href", href.GetString());
            if (SUCCEEDED(hr))
                hr = w->EndElement("file");
            if (SUCCEEDED(hr))
                hr = w->EndElement("resource");
        }
    }
    return hr;
}

HRESULT writeStringVersions(IVeltraXMLWriter* w, const GalleryLanguageStrings* versions)
{
    const int count = versions ? versions->GetCount() : 0;
    // No set, or an empty one, writes no element at all.
    if (count == 0)
        return S_OK;
    HRESULT hr = w->StartElement("veltragallery:stringversions");
    for (int i = 0; SUCCEEDED(hr) && i < count; ++i)
    {
        const wchar_t* text = versions->GetTextAt(i);
        hr = w->StartElement("lom:string");
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute("language", versions->GetLanguageAt(i));
        // Empty texts are written as the nil marker.
        if (SUCCEEDED(hr))
            hr =
                w->WriteText(GalleryStrIsEmpty(text) ? kGalleryNilMarkerUtf8 : CAtlStringA(text).GetString());
        if (SUCCEEDED(hr))
            hr = w->EndElement("lom:string");
    }
    if (SUCCEEDED(hr))
        hr = w->EndElement("veltragallery:stringversions");
    return hr;
}

} // namespace

HRESULT GalleryWriteManifestXml(const CGalleryManifest* manifest, IVeltraXMLWriter* w)
{
    if (!manifest || !w)
        return E_INVALIDARG;
    // Element identifiers come from this counter, not from identifiers stored in the records.
    int counter = 0;
    FileNumbers numbers;
    numbers.reserve(257);
    HRESULT hr = w->WriteXmlDeclaration();
    if (SUCCEEDED(hr))
        hr = w->StartElement("manifest");
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("identifier", newIdentifier(counter).c_str());
    const char* const attributes[][2] = {
        {"version", "2006-01"},          {"veltragallery:filesource", kGalleryManifestFileSource},
        {"xmlns", kImsCpXmlNamespace},   {"xmlns:adlcp", kAdlcpXmlNamespace},
        {"xmlns:lom", kLomXmlNamespace}, {"xmlns:veltragallery", kGalleryXmlNamespace}};
    for (const auto& a : attributes)
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute(a[0], a[1]);
    if (SUCCEEDED(hr))
        hr = writeStringVersions(w, manifest->stringVersions);
    if (SUCCEEDED(hr))
        hr = w->StartElement("metadata");
    if (SUCCEEDED(hr))
        hr = WriteXmlTextElement(w, "schema", "ADL SCORM");
    if (SUCCEEDED(hr))
        hr = WriteXmlTextElement(w, "schemaversion", "CAM 1.3");
    if (SUCCEEDED(hr) && manifest->metadata)
        hr = manifest->metadata->WriteLom(w, true);
    if (SUCCEEDED(hr))
        hr = w->EndElement("metadata");

    // The first organization shares the number of "organizations".
    const std::string defaultId = newIdentifier(counter);
    if (SUCCEEDED(hr))
        hr = w->StartElement("organizations");
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("default", defaultId.c_str());
    const CGalleryOrganizationArray* organizations = manifest->organizations;
    const size_t orgCount = organizations ? organizations->count : 0;
    for (size_t o = 0; SUCCEEDED(hr) && o < orgCount; ++o)
    {
        const CGalleryOrganization* org = organizations->data[o];
        // E.g. one organization holding one category with one file numbers the manifest id1, the
        // organizations default and the organization id2, the category id3, and the file item id4
        // with identifierref id5, so its resource is id5.
        const std::string id = o == 0 ? defaultId : newIdentifier(counter);
        hr = w->StartElement("organization");
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute("identifier", id.c_str());
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute("veltragallery:readonly", org->readOnly ? "true" : "false");
        if (SUCCEEDED(hr))
            hr = writeTitleElement(w, titlesOf(org->metadata));
        if (SUCCEEDED(hr))
            hr = writeItems(counter, numbers, w, org->activities);
        if (SUCCEEDED(hr))
            hr = writeMetadata(w, org->metadata);
        if (SUCCEEDED(hr))
            hr = w->EndElement("organization");
    }
    if (SUCCEEDED(hr))
        hr = w->EndElement("organizations");
    if (SUCCEEDED(hr))
        hr = w->StartElement("resources");
    // Resources follow all organizations, which the reader relies on because it resolves a
    // reference only at a later resource.
    for (size_t o = 0; SUCCEEDED(hr) && o < orgCount; ++o)
        hr = writeResources(numbers, w, organizations->data[o]->activities);
    if (SUCCEEDED(hr))
        hr = w->EndElement("resources");
    if (SUCCEEDED(hr))
        hr = w->EndElement("manifest");
    // On failure, the first failing call's result is returned and the output so far is left
    // partial.
    return FAILED(hr) ? hr : S_OK;
}
