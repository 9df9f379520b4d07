/*
 * Runs the conversion of earlier content on the converter's worker thread. Run creates an empty
 * manifest, lets the injected reader fill it from the earlier-content folder, builds one new top
 * category and moves every organization's top-level categories below it. It then keeps only the
 * first organization, and saves, publishes and registers the manifest. Progress from the reader
 * arrives through OnProgress, which also carries a stop request back to it. Each failure path
 * before publishing destroys the manifest and, once made, the new category; IsConverted turns true
 * only after the whole sequence succeeded.
 */
#include "gallery/install/EarlierContentConversion.h"

#include "gallery/model/GalleryDisplayTexts.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"

#include <new>

namespace
{

// Takes the localized title when display resources exist and give a non-empty text; otherwise the
// built-in English title is used.
CAtlString EarlierContentTitle()
{
    if (const std::shared_ptr<IGalleryDisplayResources> resources = CGallery::GetDisplayResources())
    {
        const CAtlString text = resources->GetText(eEarlierContent);
        if (!text.IsEmpty())
            return text;
    }
    return CAtlString(L"Earlier Pagora Content");
}

// The new top category: identifier and title in the gallery language.
HRESULT CreateEarlierContentActivity(CGalleryActivity** out)
{
    HRESULT hr = CGalleryActivity::Create(out);
    if (FAILED(hr))
        return hr;
    CGalleryActivity* activity = *out;
    CAtlString id;
    GalleryMakeIdentifierUri(id, L"activity");
    // An activity without a metadata block counts as E_UNEXPECTED rather than being dereferenced.
    hr = activity->metadata ? activity->metadata->SetIdentifier(id) : E_UNEXPECTED;
    if (SUCCEEDED(hr))
        hr = activity->metadata->GetTitles()->Set(CGallery::GetLanguage(), EarlierContentTitle());
    // The caller receives either a fully identified and titled activity or a null pointer, never a
    // half-built one.
    if (FAILED(hr))
    {
        activity->DestroyTree();
        *out = nullptr;
    }
    return hr;
}

// Cleanup runs only for a non-null manifest; Destroy is called in either case.
void DestroyManifest(CGalleryManifest** manifest)
{
    if (*manifest)
        (*manifest)->Cleanup();
    CGalleryManifest::Destroy(manifest);
}

} // namespace

// Walks depth first, so every descendant gets the same organization; an activity without a child
// list ends its branch.
void GallerySetActivityOrganization(CGalleryActivity* activity, CGalleryOrganization* organization)
{
    if (!activity)
        return;
    activity->SetOrganization(organization);
    if (CGalleryActivityList* children = activity->GetChildActivities())
        for (size_t i = 0; i < children->GetCount(); ++i)
            GallerySetActivityOrganization(children->GetAt(i), organization);
}

HRESULT CGalleryOldPagoraContent::Create(CGalleryOldPagoraContent** out)
{
    // An occupied out-parameter is refused so that an existing object behind it is never
    // overwritten.
    if (!out || *out)
        return E_INVALIDARG;
    *out = new (std::nothrow) CGalleryOldPagoraContent();
    if (!*out)
        return E_OUTOFMEMORY;
    const HRESULT hr = (*out)->Init();
    if (FAILED(hr))
    {
        // A failed Init deletes the half-built object and nulls *out, so the caller gets nothing
        // to release.
        delete *out;
        *out = nullptr;
    }
    return hr;
}

HRESULT CGalleryOldPagoraContent::Init()
{
    m_node.metadata = nullptr;
    m_node.kind = GalleryNodeKind::EarlierContent;
    m_progress.store(0.0f);
    m_converted.store(false);
    return S_OK;
}

void CGalleryOldPagoraContent::Release(CGalleryOldPagoraContent** converter)
{
    if (!converter)
        return;
    // Objects inside a cache block are only forgotten here, not deleted.
    if (*converter && !GalleryIsCachedPointer(*converter))
        delete *converter;
    *converter = nullptr;
}

void CGalleryOldPagoraContent::Release()
{
    // The worker is stopped and joined first so Run no longer uses the object once it is freed;
    // only the local copy of this is nulled.
    CancelAndJoin();
    CGalleryOldPagoraContent* self = this;
    Release(&self);
}

CGalleryOldPagoraContent::~CGalleryOldPagoraContent()
{
    // Joining here also covers destruction through the static Release, which does not stop the
    // worker itself.
    CancelAndJoin();
}

HRESULT CGalleryOldPagoraContent::OnProgress(float share)
{
    m_progress.store(share);
    // The E_FAIL reaches the reader through OnManifestOpenProgress; a reader that passes it on
    // makes Run leave at its failure check.
    return IsCancelled() ? E_FAIL : S_OK;
}

CVeltraDirectoryPath CGalleryOldPagoraContent::GetEarlierContentFolder()
{
    return GetPhysicalContentFolder();
}

HRESULT CGalleryOldPagoraContent::Run()
{
    CGalleryManifest* manifest = nullptr;
    HRESULT hr = CGalleryManifest::Create(&manifest);
    if (FAILED(hr))
        return hr;
    const CVeltraDirectoryPath folder = GetEarlierContentFolder();
    const CVeltraFilePath target(folder, CAtlString(L"imsmanifest.xml"));

    // With no reader set, the manifest holds only what Create gave it.
    if (m_reader)
    {
        hr = m_reader(folder, manifest, this);
        if (FAILED(hr))
        {
            DestroyManifest(&manifest);
            return hr;
        }
    }
    CGalleryOrganizationArray* organizations = manifest->GetOrganizations();
    // Nothing was read: nothing to fold, and nothing is written.
    if (!organizations || organizations->GetCount() == 0)
    {
        DestroyManifest(&manifest);
        return E_FAIL;
    }

    CGalleryActivity* top = nullptr;
    hr = CreateEarlierContentActivity(&top);
    if (FAILED(hr))
    {
        DestroyManifest(&manifest);
        return hr;
    }
    CGalleryOrganization* first = organizations->GetAt(0);
    top->SetOrganization(first);

    // Every top-level category of every organization moves below the new
    // one: first listed there (a failure leaves the owners as they were)...
    CGalleryActivityList* children = top->GetChildActivities();
    for (size_t o = 0; o < organizations->GetCount() && SUCCEEDED(hr); ++o)
    {
        CGalleryActivityList* activities = organizations->GetAt(o)->GetActivities();
        for (size_t i = 0; activities && i < activities->GetCount() && SUCCEEDED(hr); ++i)
            hr = children ? children->Add(activities->GetAt(i)) : E_UNEXPECTED;
    }
    // The collected categories are still owned by their organizations, so the list is emptied
    // before DestroyTree to keep them out of the teardown.
    if (FAILED(hr))
    {
        if (children)
            children->RemoveAll();
        top->DestroyTree();
        CGalleryActivity::Destroy(&top);
        DestroyManifest(&manifest);
        return hr;
    }
    // ... then taken from their organizations, which all but the first go.
    for (size_t i = 0; i < children->GetCount(); ++i)
    {
        children->GetAt(i)->SetParent(top);
        GallerySetActivityOrganization(children->GetAt(i), first);
    }
    // Emptying the organizations' lists before Cleanup keeps the moved categories from being
    // destroyed with the organizations that gave them up.
    for (size_t o = 0; o < organizations->GetCount(); ++o)
        if (CGalleryActivityList* activities = organizations->GetAt(o)->GetActivities())
            activities->RemoveAll();
    // Runs from the last index down to 1 so RemoveAt never shifts an index still to visit; with
    // three organizations, indexes 2 then 1 go and 0 stays.
    for (size_t o = organizations->GetCount() - 1; o >= 1; --o)
    {
        CGalleryOrganization* organization = organizations->GetAt(o);
        organization->Cleanup();
        organizations->RemoveAt(o);
        CGalleryOrganization::Destroy(&organization);
    }
    // The first organization's list was emptied above, so the new category becomes its only
    // top-level activity.
    hr = first->GetActivities() ? first->GetActivities()->Add(top) : E_UNEXPECTED;
    if (FAILED(hr))
    {
        top->DestroyTree();
        CGalleryActivity::Destroy(&top);
        DestroyManifest(&manifest);
        return hr;
    }

    hr = manifest->SetManifestPath(target.GetString());
    if (SUCCEEDED(hr))
        hr = manifest->Save(target.GetString(), false);
    if (SUCCEEDED(hr))
    {
        // The global manifest list is changed only while the gallery lock is held; a failed lock
        // result stops the publication.
        CGalleryLockGuard lock;
        hr = lock.Result();
        if (SUCCEEDED(hr))
            hr = CGallery::GetManifests() ? CGallery::GetManifests()->Add(manifest) : E_UNEXPECTED;
    }
    if (FAILED(hr))
    {
        DestroyManifest(&manifest);
        return hr;
    }

    // Registers the saved manifest file as an enabled entry of the team-content group, under a
    // freshly generated GUID name.
    CGalleryRegistryEntry entry;
    entry.Group = CGalleryExtensionInfo::DediVozadirExtensionType;
    entry.Name = GenerateGuidString();
    entry.ImsManifestXml = target.GetString();
    entry.Enabled = true;
    SaveGalleryRegistryEntry(entry);

    CVeltraDirectoryPath thumbnails = folder;
    thumbnails.Append(CAtlString(L"Thumbnails"));
    thumbnails.DeleteContents();

    // From here on IsHidden reports true; a failed run leaves the node visible.
    m_converted.store(true);
    CGallery::NotifyNodeChanged(1, reinterpret_cast<CGalleryNode*>(manifest));
    return S_OK;
}
