/*
 * Converts a tree of plain folders into gallery categories and items below a given category.
 * ImportOldContentIndex finds the collection's content folder, one version string and a starting
 * clock, then hands the top folder to ImportOldContentFolder. That walk reads a non-empty
 * galleryindex.xml record by record into items, then turns each sub-folder into a category filled
 * by the same walk before appending it. A record that cannot become an item is skipped silently,
 * while a failing index load, progress callback or category stops the walk with that result.
 */
#include "gallery/model/OldContentIndex.h"

#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/xml/XmlHelpers.h"

#include <tinyxml.h>

namespace
{
const wchar_t kIndexFileName[] = L"galleryindex.xml";

// Null text gives an empty string, so an absent attribute such as a missing name yields an empty
// title rather than a failure.
CAtlString FromUtf8(const char* text)
{
    CAtlString out;
    if (text)
        GalleryWideFromUtf8(out, text);
    return out;
}

// One "record": an item node appended to parent, or nothing (skipped).
void ImportRecord(CGalleryActivity* parent, const TiXmlElement* record, const CVeltraDirectoryPath& target,
                  const CVeltraDirectoryPath& baseFolder, int32_t& clock)
{
    // The returns before the package is reserved leave nothing on disk and do not advance clock;
    // the href is checked with GalleryIsSafeHref before it is joined to baseFolder.
    const char* fileAttribute = record->Attribute("file");
    if (!fileAttribute)
        return;
    const CAtlString relative = FromUtf8(fileAttribute);
    if (relative.IsEmpty() || !GalleryIsSafeHref(relative))
        return;
    const CVeltraFilePath source(baseFolder.GetString() + L"/" + relative);
    if (!source.Exists())
        return;
    const CAtlString name = FromUtf8(record->Attribute("name"));

    // Reserves a fresh path in target named after the source's file title with the .galleryitem
    // extension; an empty result skips the record.
    const CVeltraFilePath package =
        CVeltraFilePath::MakeUniqueFilePath(target, source.GetFileTitle(), CAtlString(L".galleryitem"));
    if (package.IsEmpty())
        return;
    // The reserved name is given back whenever no item comes of it.
    bool keep = false;
    CGalleryFile* file = nullptr;
    // Each step breaks out on failure, and keep becomes true only once the item is in the parent's
    // file list. The clock tick comes after the copy, metadata and href steps, so a record failing
    // earlier uses no tick.
    do
    {
        if (FAILED(ReturnFalse(source, package)))
            break;
        if (FAILED(CGalleryFile::Create(&file)))
            break;
        if (FAILED(file->metadata->ReadFromPackage(package)))
            break;
        const CAtlString format = file->metadata->GetFormat();
        file->SetActivity(parent);
        if (FAILED(file->SetHref(package.GetFileName())))
            break;
        file->metadata->SetCreationTime(clock++);
        // Items take the version of the category they join, not the import date.
        if (FAILED(file->metadata->SetVersion(parent->metadata->GetVersion())))
            break;
        CAtlString url;
        CAtlString id;
        GalleryPathToUrl(url, file->GetHref(), nullptr, 0);
        // The item's identifier is derived from the parent's identifier and the href in URL form.
        GalleryMakeChildIdentifier(id, parent->metadata->GetIdentifier(), url);
        if (FAILED(file->metadata->SetIdentifier(id)) || FAILED(file->metadata->SetFormat(format)))
            break;
        // Titles are cleared so the record's name, possibly empty, becomes the only title, under
        // en.
        file->metadata->GetTitles()->Clear();
        if (FAILED(file->metadata->GetTitles()->Set(L"en", name)))
            break;
        if (FAILED(parent->GetFiles()->Add(file)))
            break;
        keep = true;
    } while (false);
    if (!keep)
    {
        // The file object is cleaned up and destroyed and the reserved package is deleted, so a
        // failed record leaves neither a node nor a file.
        if (file)
        {
            file->Cleanup();
            CGalleryFile::Destroy(&file);
        }
        package.Delete();
    }
}

HRESULT ImportIndexFile(CGalleryActivity* parent, const CVeltraFilePath& index,
                        const CVeltraDirectoryPath& target, const CVeltraDirectoryPath& baseFolder,
                        int32_t& clock, IGalleryManifestOpenObserver* observer)
{
    TiXmlDocument document;
    // A load failure is returned and stops the whole import.
    HRESULT hr = LoadXmlFile(document, index);
    if (FAILED(hr))
        return hr;
    if (observer)
    {
        // Progress is reported once, at zero, before any record; a failing observer aborts.
        hr = observer->OnManifestOpenProgress(0.0f);
        if (FAILED(hr))
            return hr;
    }
    // A document without content, items or record elements imports nothing and still succeeds; the
    // outcome of a record never changes the result.
    const TiXmlElement* content = document.FirstChildElement("content");
    const TiXmlElement* items = content ? content->FirstChildElement("items") : nullptr;
    for (const TiXmlElement* record = items ? items->FirstChildElement("record") : nullptr; record;
         record = record->NextSiblingElement("record"))
        ImportRecord(parent, record, target, baseFolder, clock);
    return S_OK;
}

// A category for the sub-folder, filled recursively, appended last.
HRESULT ImportSubFolder(CGalleryActivity* parent, const CVeltraDirectoryPath& folder,
                        const CVeltraDirectoryPath& target, const CVeltraDirectoryPath& baseFolder,
                        const CAtlString& date, int32_t& clock, IGalleryManifestOpenObserver* observer)
{
    CGalleryActivity* activity = nullptr;
    HRESULT hr = CGalleryActivity::Create(&activity);
    if (FAILED(hr))
        return hr;
    // The category is linked to parent and its organization before recursion, but it joins the
    // parent's child list only after filling succeeds.
    activity->SetParent(parent);
    activity->SetOrganization(parent->GetOrganization());

    CAtlString title;
    wchar_t* trimmed = nullptr;
    // Leading spaces are trimmed from the folder name; a name that is empty after trimming, or a
    // failing trim, gives Untitled. trimmed is freed on both paths.
    if (SUCCEEDED(GalleryStrSkipLeadingSpace(folder.GetName(), &trimmed)) && !GalleryStrIsEmpty(trimmed))
        title = trimmed;
    else
        title = L"Untitled";
    GalleryStrFree(&trimmed);

    CAtlString id;
    GalleryMakeChildIdentifier(id, parent->metadata->GetIdentifier(), L"");
    hr = activity->metadata->SetIdentifier(id);
    if (SUCCEEDED(hr))
        hr = activity->metadata->SetVersion(date);
    if (SUCCEEDED(hr))
    {
        // The category's tick is taken before its contents are imported, so it is lower than every
        // tick inside it.
        activity->metadata->SetCreationTime(clock++);
        hr = activity->metadata->GetTitles()->Set(L"en", title);
    }
    if (SUCCEEDED(hr))
        hr = ImportOldContentFolder(activity, folder, target, baseFolder, date, clock, observer);
    if (SUCCEEDED(hr))
        hr = parent->GetChildActivities()->Add(activity);
    // On any failure the half-built category and everything below it are destroyed; categories
    // appended earlier remain.
    if (FAILED(hr))
        activity->DestroyTree();
    return hr;
}
} // namespace

HRESULT ImportOldContentFolder(CGalleryActivity* parent, const CVeltraDirectoryPath& folder,
                               const CVeltraDirectoryPath& target, const CVeltraDirectoryPath& baseFolder,
                               const CAtlString& date, int32_t& clock, IGalleryManifestOpenObserver* observer)
{
    if (!parent)
        return E_INVALIDARG;
    const CVeltraFilePath index(folder.GetString() + L"/" + kIndexFileName);
    // A missing or empty index is skipped, but the sub-folders are still walked.
    if (index.Exists() && index.GetSize() > 0)
    {
        const HRESULT hr = ImportIndexFile(parent, index, target, baseFolder, clock, observer);
        if (FAILED(hr))
            return hr;
    }
    CAtlArray<CVeltraDirectoryPath> subFolders;
    // Sub-folders are imported after this folder's items, and the first failing one stops the
    // rest.
    folder.FindDirectories(CAtlString(L"*.*"), subFolders, false);
    for (const CVeltraDirectoryPath& sub : subFolders)
    {
        const HRESULT hr = ImportSubFolder(parent, sub, target, baseFolder, date, clock, observer);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT ImportOldContentIndex(CGalleryActivity* parent, const CVeltraFilePath& indexFile,
                              const CVeltraDirectoryPath& baseFolder, IGalleryManifestOpenObserver* observer)
{
    // The content folder is reached through the parent's organization and its manifest, so all
    // three must be present.
    if (!parent || !parent->GetOrganization() || !parent->GetOrganization()->GetManifest())
        return E_INVALIDARG;
    CVeltraDirectoryPath target;
    parent->GetOrganization()->GetManifest()->GetContentDirectory(target);
    CAtlString date;
    // One formatted date is the version of every new category; the clock starts at the current
    // time converted to int32_t and grows by one per node.
    GalleryFormatCurrentTime(date, false);
    int32_t clock = static_cast<int32_t>(GalleryGetCurrentTime());
    return ImportOldContentFolder(parent, indexFile.GetDirectory(), target, baseFolder, date, clock,
                                  observer);
}
