#include "gallery/model/Gallery.h"

#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/services/GalleryLocations.h"
#include "platform/files/Registry.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

const wchar_t GalleryKeyPath[] = L"Software\\Veltra Technologies Inc.\\Gallery";
const wchar_t GalleryProductName[] = L"Gallery";

namespace
{
// Every language ever set is kept for the life of the process, so a
// language pointer read without the lock never dangles.
struct LanguageState
{
    std::mutex mutex;
    std::set<std::wstring> texts;
    std::atomic<const wchar_t*> current{nullptr};
    std::atomic<int> lcid{2057};
};

LanguageState& languageState()
{
    static LanguageState* state = new LanguageState;
    return *state;
}

struct ObserverList
{
    std::mutex mutex;
    std::vector<IGalleryObserver*> observers;
};

struct MyContentNodes
{
    std::atomic<CGalleryManifest*> manifest{nullptr};
    std::atomic<CGalleryOrganization*> organization{nullptr};
    std::atomic<CGalleryActivity*> activity{nullptr};
};

MyContentNodes g_myContent;

ObserverList& observerList()
{
    static ObserverList* list = new ObserverList;
    return *list;
}
} // namespace

const wchar_t* CGallery::GetLanguage()
{
    const wchar_t* language = languageState().current.load(std::memory_order_acquire);
    return GalleryStrIsEmpty(language) ? L"en" : language;
}

int CGallery::GetLCID()
{
    return languageState().lcid.load(std::memory_order_acquire);
}

HRESULT CGallery::SetLanguage(const wchar_t* language, bool notify)
{
    {
        CGalleryLockGuard lock;
        if (!lock.IsLocked())
            return lock.Result();
        LanguageState& state = languageState();
        {
            std::lock_guard<std::mutex> guard(state.mutex);
            const wchar_t* stored = GalleryNilString;
            if (language)
                stored = state.texts.insert(std::wstring(language)).first->c_str();
            state.current.store(stored, std::memory_order_release);
        }
        state.lcid.store(GalleryLanguageToLcid(language), std::memory_order_release);
    }
    if (notify)
        NotifyNodeChanged(GalleryEventLanguageChanged, nullptr);
    return S_OK;
}

void CGallery::GetDefaultManifestPath(CVeltraFilePath& path)
{
    const CVeltraFilePath fallback = GetMyContentManifestPath();
    int status = 0;
    const CAtlString value = RegistryReadString(RegistryRootUser, GalleryKeyPath, L"DefaultManifest", L"",
                                                status, GalleryProductName);
    if (GalleryStrIsEmpty(value))
    {
        path = fallback;
        return;
    }
    const CVeltraFilePath candidate(value);
    path = (candidate.Exists() || !fallback.Exists()) ? candidate : fallback;
}

GalleryKeyedStrings* CGallery::GetComponentVersions()
{
    static GalleryKeyedStrings* table = []
    {
        GalleryKeyedStrings* created = nullptr;
        GalleryKeyedStrings::Create(&created);
        return created;
    }();
    return table;
}

void CGallery::AddObserver(IGalleryObserver* observer)
{
    ObserverList& list = observerList();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.observers.push_back(observer);
}

void CGallery::RemoveObserver(IGalleryObserver* observer)
{
    ObserverList& list = observerList();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (auto it = list.observers.begin(); it != list.observers.end(); ++it)
        if (*it == observer)
        {
            list.observers.erase(it);
            return;
        }
}

void CGallery::NotifyObservers(int event, const CGalleryNodeArray* nodes)
{
    ObserverList& list = observerList();
    for (size_t index = 0;; ++index)
    {
        IGalleryObserver* observer = nullptr;
        {
            std::lock_guard<std::mutex> lock(list.mutex);
            if (index >= list.observers.size())
                return;
            observer = list.observers[index];
        }
        if (observer)
            observer->OnGalleryChanged(event, nodes);
    }
}

void CGallery::NotifyNodeChanged(int event, CGalleryNode* node)
{
    CGalleryNodeArray nodes;
    if (node)
        nodes.Add(node);
    NotifyObservers(event, &nodes);
}

CGalleryManifest* CGallery::GetMyContentManifest()
{
    return g_myContent.manifest.load(std::memory_order_acquire);
}

CGalleryOrganization* CGallery::GetMyContentOrganization()
{
    return g_myContent.organization.load(std::memory_order_acquire);
}

CGalleryActivity* CGallery::GetMyContentActivity()
{
    return g_myContent.activity.load(std::memory_order_acquire);
}

void CGallery::SetMyContentNodes(CGalleryManifest* manifest, CGalleryOrganization* organization,
                                 CGalleryActivity* activity)
{
    g_myContent.manifest.store(manifest, std::memory_order_release);
    g_myContent.organization.store(organization, std::memory_order_release);
    g_myContent.activity.store(activity, std::memory_order_release);
}
