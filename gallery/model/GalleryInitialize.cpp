// The gallery's life cycle: Initialize, the initialisation job, Release, and
// the accessors of the state they fill.
#include "gallery/model/GalleryInitialize.h"

#include "gallery/model/CollectionWalker.h"
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryCacheFile.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/model/GalleryState.h"
#include "gallery/model/OldContentIndex.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "gallery/model/startup/GalleryRepositories.h"
#include "platform/files/Registry.h"

namespace
{
// The English title given to the organization and activity that BuildMyContent creates.
const wchar_t kMyContentTitle[] = L"My Content";

// Any nonzero value under the gallery key counts as set. The read status is not consulted.
bool ReadFlag(const wchar_t* name)
{
    int status = 0;
    return RegistryReadInteger(RegistryRootMachine, CAtlString(GalleryKeyPath), CAtlString(name), 0, status,
                               CAtlString(GalleryProductName)) != 0;
}

// Runs a deep check; an exception counts as a failed check.
template <class Check> bool Passes(Check check)
{
    try
    {
        return check();
    }
    catch (...)
    {
        return false;
    }
}
} // namespace

void GalleryFreeManifest(CGalleryManifest* manifest)
{
    if (!manifest)
        return;
    // Cleanup runs before Destroy. This frees manifests whether they were fully opened, made
    // placeholders or left partly built.
    manifest->Cleanup();
    CGalleryManifest::Destroy(&manifest);
}

GalleryState& GalleryGetState()
{
    // Created on first use and never deleted here, so the state stays reachable during static
    // destruction. A function-local static is initialised once, even with concurrent callers.
    static GalleryState* state = new GalleryState;
    return *state;
}

// ---------------------------------------------------------------------------
// CGallery: life cycle and state

HRESULT CGallery::Initialize(bool loadContent)
{
    GalleryState& state = GalleryGetState();
    CGalleryInitializeThread* thread = nullptr;
    {
        CGalleryLockGuard lock;
        if (!lock.IsLocked())
            return lock.Result();
        // Only the first Initialize sets anything up. Later calls just count a reference that
        // Release must balance.
        if (state.references.load() > 0)
        {
            ++state.references;
            return S_OK;
        }
        IGalleryServicesFactory* factory = GalleryGetServicesFactory();
        // A missing factory fails before the reference is counted, so no Release is owed.
        if (!factory)
            return E_UNEXPECTED;
        ++state.references;

        GetComponentVersions();
        // Provisional language. The job replaces it with the UI language once it runs.
        SetLanguage(L"en", false);
        {
            std::lock_guard<std::mutex> guard(state.sharedMutex);
            // The display resources are made once and survive until the final Release resets them.
            if (!state.display)
                factory->CreateDisplayResources(state.display);
        }
        GalleryCacheCompleteSignature();
        thread = new CGalleryInitializeThread(loadContent);
        // Stored before Start so that Release can find and cancel the job even while it is still
        // starting.
        state.initThread.store(thread);
    }
    // Started without the lock: the job takes it for its whole run and
    // releases it before event 4, so observers never run under it.
    return thread->Start(!loadContent);
}

void CGallery::Release()
{
    GalleryState& state = GalleryGetState();
    {
        CGalleryLockGuard lock;
        // Without a reference there is nothing to tear down. Only the call that brings the count
        // to zero continues.
        if (state.references.load() <= 0)
            return;
        if (--state.references > 0)
            return;
    }
    // Workers first, without the lock: they may be waiting for it. The
    // initialisation job is told first so that it starts no walker.
    if (CGalleryInitializeThread* init = state.initThread.load())
        init->Cancel();
    // A second pass catches a walker that the init job stored after the first pass had already
    // emptied the multiproc slot while joining that job.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (CGalleryMultiproc* walker = state.multiproc.exchange(nullptr))
        {
            walker->CancelAndJoin();
            delete walker;
        }
        if (CGalleryInitializeThread* init = state.initThread.exchange(nullptr))
        {
            init->CancelAndJoin();
            delete init;
        }
    }
    if (IGalleryEarlierContent* earlier = state.earlier.exchange(nullptr))
        earlier->Release();
    {
        // Reset under the same mutex that GetSearchHistory copies under, so a reader gets either
        // the old shared pointer or none.
        std::lock_guard<std::mutex> guard(state.sharedMutex);
        state.history.reset();
    }
    if (IGalleryOnlineResources* online = state.online.exchange(nullptr))
    {
        // The online worker is joined before deletion so it never runs on freed memory.
        online->Join();
        delete online;
    }
    if (IGallerySearchResults* search = state.search.exchange(nullptr))
        search->Release();
    StopBrowseThread();

    {
        // The gallery lock is taken again to free the model trees, now that no worker can hold it
        // or touch the trees.
        CGalleryLockGuard lock;
        if (CGalleryManifestList* list = state.manifests.exchange(nullptr))
        {
            list->DestroyAll();
            CGalleryManifestList::Destroy(&list);
        }
        if (CGalleryFolderArray* folders = state.repositories.exchange(nullptr))
        {
            folders->DeleteAll();
            CGalleryFolderArray::Release(&folders);
        }
        // Parts that CheckIntegrity detached were kept until now and are freed here together with
        // the live trees.
        for (CGalleryManifestList* list : state.discardedLists)
        {
            list->DestroyAll();
            CGalleryManifestList::Destroy(&list);
        }
        for (CGalleryFolderArray* folders : state.discardedFolders)
        {
            folders->DeleteAll();
            CGalleryFolderArray::Release(&folders);
        }
        for (CGalleryManifest* manifest : state.discardedManifests)
            GalleryFreeManifest(manifest);
        state.discardedLists.clear();
        state.discardedFolders.clear();
        state.discardedManifests.clear();
        // The pointer is only cleared; whatever it named is not freed by this line.
        state.lastImport.store(nullptr);
        GalleryFreeManifest(state.system.exchange(nullptr));
        // The manifest is fetched before the nodes are cleared so it can still be freed
        // afterwards. The organization and activity are not freed separately here.
        CGalleryManifest* myContent = GetMyContentManifest();
        SetMyContentNodes(nullptr, nullptr, nullptr);
        GalleryFreeManifest(myContent);
        SetLanguage(nullptr, false);
    }
    std::lock_guard<std::mutex> guard(state.sharedMutex);
    // Display resources go last, under the mutex that GetDisplayResources copies under.
    state.display.reset();
}

CGalleryManifest* CGallery::GetSystemManifest()
{
    // These accessors read the atomics without the gallery lock. Release and CheckIntegrity can
    // swap a pointer out after it has been read.
    return GalleryGetState().system.load();
}

CGalleryManifestList* CGallery::GetManifests()
{
    return GalleryGetState().manifests.load();
}

CGalleryFolderArray* CGallery::GetRepositories()
{
    return GalleryGetState().repositories.load();
}

IGalleryOnlineResources* CGallery::GetOnlineResources()
{
    return GalleryGetState().online.load();
}

IGallerySearchResults* CGallery::GetSearchResults()
{
    return GalleryGetState().search.load();
}

IGalleryEarlierContent* CGallery::GetEarlierContent()
{
    return GalleryGetState().earlier.load();
}

void CGallery::SetEarlierContent(IGalleryEarlierContent* converter)
{
    GalleryGetState().earlier.store(converter);
}

std::shared_ptr<IGallerySearchHistory> CGallery::GetSearchHistory()
{
    GalleryState& state = GalleryGetState();
    std::lock_guard<std::mutex> guard(state.sharedMutex);
    // A copy of the shared pointer is returned, so the caller's object outlives a later reset by
    // Release.
    return state.history;
}

std::shared_ptr<IGalleryDisplayResources> CGallery::GetDisplayResources()
{
    GalleryState& state = GalleryGetState();
    std::lock_guard<std::mutex> guard(state.sharedMutex);
    return state.display;
}

CGalleryInitializeThread* CGallery::GetInitializeThread()
{
    return GalleryGetState().initThread.load();
}

CGalleryMultiproc* CGallery::GetMultiproc()
{
    return GalleryGetState().multiproc.load();
}

CGalleryBrowseThread* CGallery::GetBrowseThread()
{
    return GalleryGetState().browse.load();
}

bool CGallery::IsContentCreatorToolsEnabled()
{
    return GalleryGetState().creatorTools.load();
}

bool CGallery::IsBrowseChunking()
{
    return GalleryGetState().browseChunking.load();
}

CGalleryManifest* CGallery::OpenStartupManifest(const wchar_t* path, bool makePlaceholder)
{
    CGalleryManifest* manifest = nullptr;
    if (FAILED(CGalleryManifest::Create(&manifest)))
        return nullptr;
    CGalleryInitializeThread* thread = GalleryGetState().initThread.load();
    // Cancellation is checked before the open and again after it, so a cancelled job returns null
    // and never keeps a manifest.
    if (thread && thread->IsCancelled())
    {
        GalleryFreeManifest(manifest);
        return nullptr;
    }
    // The job itself is passed to Open and receives the OnManifestOpenProgress calls. An S_FALSE
    // result means the manifest is unavailable: it becomes a placeholder only when asked, and is
    // dropped otherwise.
    const HRESULT hr = manifest->Open(path, thread, true);
    if (hr == S_FALSE)
    {
        if (!makePlaceholder)
        {
            GalleryFreeManifest(manifest);
            return nullptr;
        }
        manifest->InitUnavailable(path);
    }
    if ((thread && thread->IsCancelled()) || FAILED(hr))
    {
        GalleryFreeManifest(manifest);
        return nullptr;
    }
    return manifest;
}

// ---------------------------------------------------------------------------
// The initialisation job

CGalleryInitializeThread::CGalleryInitializeThread(bool loadContent) : m_bLoadContent(loadContent) {}

CGalleryInitializeThread::~CGalleryInitializeThread()
{
    // Destroying the job waits for its thread, so the thread never outlives the object it runs on.
    CancelAndJoin();
}

HRESULT CGalleryInitializeThread::OnManifestOpenProgress(float value)
{
    // Reports E_FAIL once cancelled, which is how an open in progress learns to stop.
    m_fProgress.store(value, std::memory_order_release);
    return IsCancelled() ? E_FAIL : S_OK;
}

bool CGalleryInitializeThread::Cancelling()
{
    return IsCancelled();
}

HRESULT CGalleryInitializeThread::Run()
{
    HRESULT hr;
    {
        // The whole setup runs under the gallery lock. It is released before the event, so
        // observers never run under it.
        CGalleryLockGuard lock;
        if (!lock.IsLocked())
            return lock.Result();
        hr = RunLocked();
    }
    if (FAILED(hr))
        return hr;
    // Marked done before the event, so observers already see the job as finished.
    m_bDone.store(true, std::memory_order_release);
    CGallery::NotifyNodeChanged(GalleryEventInitialized, nullptr);
    // The walker starts only when content is loaded and the job was not cancelled; Release then
    // finds it in state.multiproc.
    if (m_bLoadContent && !IsCancelled())
    {
        CGalleryMultiproc* walker = new CGalleryMultiproc();
        GalleryGetState().multiproc.store(walker);
        walker->Start(false);
    }
    return hr;
}

HRESULT CGalleryInitializeThread::RunLocked()
{
    GalleryState& state = GalleryGetState();
    CAtlString language;
    GalleryGetUiLanguage(language);
    // Replaces the provisional "en" that Initialize set.
    CGallery::SetLanguage(language, false);
    state.creatorTools.store(ReadFlag(L"EnableContentCreatorTools"));
    state.browseChunking.store(ReadFlag(L"BrowseChunking"));

    IGalleryServicesFactory* factory = GalleryGetServicesFactory();
    if (!factory)
        return E_UNEXPECTED;
    {
        std::shared_ptr<IGallerySearchHistory> history;
        // Created outside sharedMutex and moved in under it, so readers of the history are not
        // blocked during creation.
        const HRESULT hr = factory->CreateSearchHistory(history);
        if (FAILED(hr))
            return hr;
        std::lock_guard<std::mutex> guard(state.sharedMutex);
        state.history = std::move(history);
    }
    // Each shared part is created only when absent, so parts that survived an earlier run are
    // reused rather than replaced.
    if (!state.manifests.load())
    {
        CGalleryManifestList* list = nullptr;
        const HRESULT hr = CGalleryManifestList::Create(&list);
        if (FAILED(hr))
            return hr;
        state.manifests.store(list);
    }
    if (!state.repositories.load())
    {
        CGalleryFolderArray* folders = nullptr;
        const HRESULT hr = CGalleryFolderArray::Create(&folders);
        if (FAILED(hr))
            return hr;
        state.repositories.store(folders);
    }
    if (!state.online.load())
    {
        IGalleryOnlineResources* online = nullptr;
        const HRESULT hr = factory->CreateOnlineResources(&online);
        if (FAILED(hr))
            return hr;
        state.online.store(online);
    }
    if (!state.search.load())
    {
        IGallerySearchResults* search = nullptr;
        const HRESULT hr = factory->CreateSearchResults(&search);
        if (FAILED(hr))
            return hr;
        state.search.store(search);
    }

    if (m_bLoadContent)
    {
        const HRESULT hr = OpenContent();
        if (FAILED(hr))
            return hr;
    }
    // migrate becomes true only when BuildMyContent creates a new My Content manifest while
    // content is being loaded.
    bool migrate = false;
    HRESULT hr = BuildMyContent(migrate);
    if (FAILED(hr))
        return hr;
    if (migrate)
    {
        CGalleryManifest* myContent = CGallery::GetMyContentManifest();
        // The first save puts the new manifest on disk even if a cancel or a failed import ends
        // the run before the second save.
        myContent->SaveInPlace();
        if (Cancelling())
            return E_FAIL;
        const CVeltraFilePath index(GetGalleryIndexFolder().GetString() + L"/galleryindex.xml");
        hr = ImportOldContentIndex(CGallery::GetMyContentActivity(), index, GetGalleryIndexFilesFolder(),
                                   this);
        if (FAILED(hr))
            return hr;
        myContent->SaveInPlace();
    }
    // Any failed check returns E_FAIL, so Run sends no Initialized event and starts no walker.
    return CheckIntegrity();
}

HRESULT CGalleryInitializeThread::OpenContent()
{
    GalleryState& state = GalleryGetState();
    if (Cancelling())
        return E_FAIL;
    // A missing system manifest leaves null, because no placeholder is made.
    state.system.store(CGallery::OpenStartupManifest(GetSystemGalleryManifestPath().GetString(), false));
    if (Cancelling())
        return E_FAIL;
    CVeltraFilePath myContentPath;
    CGallery::GetDefaultManifestPath(myContentPath);
    // If My Content cannot be opened it stays unset, and BuildMyContent creates a new one.
    if (CGalleryManifest* myContent = CGallery::OpenStartupManifest(myContentPath.GetString(), false))
        CGallery::SetMyContentNodes(myContent, nullptr, nullptr);
    if (Cancelling())
        return E_FAIL;

    for (const CAtlString* group : {&CGalleryExtensionInfo::DediVozadirExtensionType,
                                    &CGalleryExtensionInfo::PersonalDediVozadirExtensionType})
    {
        // Only the personal group gets placeholders for unavailable manifests; missing entries of
        // the other group are dropped.
        const bool placeholder = group == &CGalleryExtensionInfo::PersonalDediVozadirExtensionType;
        CAtlArray<CGalleryRegistryEntry> entries;
        EnumGalleryRegistryEntries(*group, entries);
        for (const CGalleryRegistryEntry& entry : entries)
        {
            if (Cancelling())
                return E_FAIL;
            CGalleryManifest* manifest = CGallery::OpenStartupManifest(entry.ImsManifestXml, placeholder);
            if (Cancelling())
            {
                GalleryFreeManifest(manifest);
                return E_FAIL;
            }
            // A manifest the list cannot take is freed, and the loop goes on with the next entry.
            if (manifest && FAILED(state.manifests.load()->Add(manifest)))
                GalleryFreeManifest(manifest);
        }
    }

    CAtlArray<CVeltraDirectoryPath> folders;
    LoadRepositories(folders);
    for (const CVeltraDirectoryPath& folder : folders)
    {
        if (Cancelling())
            return E_FAIL;
        CGalleryFolder* node = nullptr;
        // A failed build leaves node null and is skipped silently, because CreateNode frees its
        // partial tree and never sets *out on failure.
        const HRESULT hr = CGalleryFolder::CreateNode(folder, &node);
        if (Cancelling())
        {
            if (node)
            {
                node->Clear();
                CGalleryFolder::Release(&node);
            }
            return E_FAIL;
        }
        if (SUCCEEDED(hr) && node && FAILED(state.repositories.load()->Add(node)))
        {
            node->Clear();
            CGalleryFolder::Release(&node);
        }
    }
    return S_OK;
}

HRESULT CGalleryInitializeThread::BuildMyContent(bool& migrate)
{
    CGalleryManifest* manifest = CGallery::GetMyContentManifest();
    if (!manifest)
    {
        CVeltraFilePath path;
        CGallery::GetDefaultManifestPath(path);
        if (m_bLoadContent)
        {
            // The folder for the new file is created only when content is loaded.
            const CVeltraDirectoryPath folder = path.GetDirectory();
            if (!folder.Exists())
                folder.Create();
        }
        HRESULT hr = CGalleryManifest::Create(&manifest);
        if (FAILED(hr))
            return hr;
        // The manifest is handed to the state before any further step, so if a later step fails,
        // Release still frees it through GetMyContentManifest.
        CGallery::SetMyContentNodes(manifest, nullptr, nullptr);
        hr = manifest->SetManifestPath(path.GetString());
        manifest->SetExtracted(false);
        if (SUCCEEDED(hr))
            hr = manifest->metadata->SetIdentifier(GalleryMyContentManifestId());
        if (FAILED(hr))
            return hr;
        migrate = m_bLoadContent;
    }

    // An existing organization or activity is found by its fixed identifier and reused, so
    // repeated runs never duplicate the My Content nodes.
    CGalleryOrganization* organization =
        manifest->GetOrganizations()->FindByIdentifier(GalleryMyContentOrganizationId());
    if (!organization)
    {
        HRESULT hr = CGalleryOrganization::Create(&organization);
        if (FAILED(hr))
            return hr;
        // The organization is linked to the manifest before Add. On any failure it is not in the
        // list, so it is cleaned up and destroyed here.
        organization->SetManifest(manifest);
        hr = organization->metadata->SetIdentifier(GalleryMyContentOrganizationId());
        if (SUCCEEDED(hr))
            hr = organization->metadata->GetTitles()->Set(L"en", kMyContentTitle);
        if (SUCCEEDED(hr))
            hr = manifest->GetOrganizations()->Add(organization);
        if (FAILED(hr))
        {
            organization->Cleanup();
            CGalleryOrganization::Destroy(&organization);
            return hr;
        }
    }

    CGalleryActivity* activity =
        organization->GetActivities()->FindByIdentifier(GalleryMyContentActivityId());
    if (!activity)
    {
        HRESULT hr = CGalleryActivity::Create(&activity);
        if (FAILED(hr))
            return hr;
        activity->SetOrganization(organization);
        hr = activity->metadata->SetIdentifier(GalleryMyContentActivityId());
        if (SUCCEEDED(hr))
            hr = activity->metadata->GetTitles()->Set(L"en", kMyContentTitle);
        if (SUCCEEDED(hr))
            hr = organization->GetActivities()->Add(activity);
        if (FAILED(hr))
        {
            // A failed activity is not in the list, so its own tree is destroyed here.
            activity->DestroyTree();
            return hr;
        }
    }
    // Stored again with all three nodes. Earlier calls set only the manifest.
    CGallery::SetMyContentNodes(manifest, organization, activity);
    return S_OK;
}

HRESULT CGalleryInitializeThread::CheckIntegrity()
{
    GalleryState& state = GalleryGetState();
    HRESULT hr = S_OK;
    CGalleryManifest* myContent = CGallery::GetMyContentManifest();
    // Each part that fails its deep check is detached from the state and kept in a discarded list
    // until Release, instead of being freed here.
    if (!Passes([&] { return CGalleryManifest::IsValid(myContent, true); }))
    {
        CGallery::SetMyContentNodes(nullptr, nullptr, nullptr);
        if (myContent)
            state.discardedManifests.push_back(myContent);
        hr = E_FAIL;
    }
    CGalleryManifest* system = state.system.load();
    if (system && !Passes([&] { return CGalleryManifest::IsValid(system, true); }))
    {
        state.system.store(nullptr);
        state.discardedManifests.push_back(system);
        hr = E_FAIL;
    }
    CGalleryManifestList* list = state.manifests.load();
    // A null list fails the check too, so a missing list also yields E_FAIL.
    if (!Passes([&] { return CGalleryManifestList::IsValid(list, true); }))
    {
        state.manifests.store(nullptr);
        if (list)
            state.discardedLists.push_back(list);
        hr = E_FAIL;
    }
    CGalleryFolderArray* folders = state.repositories.load();
    if (!Passes([&] { return CGalleryFolderArray::IsValid(folders, true); }))
    {
        state.repositories.store(nullptr);
        if (folders)
            state.discardedFolders.push_back(folders);
        hr = E_FAIL;
    }
    // The next start rebuilds the caches; the user's content stays.
    if (hr == E_FAIL)
        GetUserGalleryFolder().DeleteFiles(CAtlString(L"*.cache"));
    return hr;
}
