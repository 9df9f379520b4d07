/*
 * Implements the parts of CGallery that need no collection tree: the gallery language, the My
 * Content manifest path, the component version table, the observer list and the My Content node
 * pointers. The language and observer state live in heap objects made on first use. Observers are
 * called one at a time, outside the observer mutex, and each call in progress is recorded in
 * calls. RemoveObserver uses that record to wait until its observer is no longer in use on another
 * thread. The My Content pointers are atomics, so they can be read without the gallery lock.
 */
#include "gallery/model/Gallery.h"

#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/files/Registry.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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
    // Allocated once and never deleted here, so the state is still usable by threads that run
    // while statics are being destroyed.
    static LanguageState* state = new LanguageState;
    return *state;
}

struct ObserverList
{
    struct Call
    {
        IGalleryObserver* observer;
        std::thread::id thread;
    };
    std::mutex mutex;
    std::condition_variable callEnded;
    std::vector<IGalleryObserver*> observers;
    // Observers being called right now, outside the lock, and by whom.
    std::vector<Call> calls;

    // True when a thread other than self is inside a call to observer; RemoveObserver waits while
    // this holds.
    bool BeingCalledElsewhere(IGalleryObserver* observer, std::thread::id self) const
    {
        for (const Call& call : calls)
            if (call.observer == observer && call.thread != self)
                return true;
        return false;
    }
    // True when self is inside any notification, whichever observer it is calling.
    bool InCall(std::thread::id self) const
    {
        for (const Call& call : calls)
            if (call.thread == self)
                return true;
        return false;
    }
};

struct MyContentNodes
{
    // Each pointer is stored and loaded on its own, so the three are not read as one snapshot.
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
    // Before any SetLanguage, current is null; whatever GalleryStrIsEmpty accepts falls back to
    // "en".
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
        // When the gallery lock cannot be taken, its result is returned and neither the language
        // nor the LCID changes.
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
        // The LCID is derived from the raw argument, null included, after the text has been
        // published.
        state.lcid.store(GalleryLanguageToLcid(language), std::memory_order_release);
    }
    // This runs after the gallery lock's scope has ended, so observers may take the lock
    // themselves.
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
    // Example: the setting names a missing file while the default exists, so the default is used;
    // when both are missing, the setting's path is kept.
    path = (candidate.Exists() || !fallback.Exists()) ? candidate : fallback;
}

GalleryKeyedStrings* CGallery::GetComponentVersions()
{
    // Create runs once, on the first call from any thread; the table it yields, even a null one,
    // is returned from then on.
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
    std::unique_lock<std::mutex> lock(list.mutex);
    for (auto it = list.observers.begin(); it != list.observers.end(); ++it)
        if (*it == observer)
        {
            list.observers.erase(it);
            break;
        }
    // The caller may destroy the observer as soon as this returns: wait until
    // no other thread is still inside one of its calls. A thread that is itself
    // inside a notification does not wait, so two passes removing each other's
    // observers cannot block each other.
    const std::thread::id self = std::this_thread::get_id();
    if (list.InCall(self))
        return;
    // wait releases the mutex while blocked and is woken by each CallEnd's notify_all.
    list.callEnded.wait(lock, [&] { return !list.BeingCalledElsewhere(observer, self); });
}

void CGallery::NotifyObservers(int event, const CGalleryNodeArray* nodes)
{
    ObserverList& list = observerList();
    const std::thread::id self = std::this_thread::get_id();
    // The size is re-read under the lock on every turn, and the lock is released during each call;
    // this is what lets observers add or remove entries mid-pass.
    for (size_t index = 0;; ++index)
    {
        IGalleryObserver* observer = nullptr;
        {
            std::lock_guard<std::mutex> lock(list.mutex);
            if (index >= list.observers.size())
                return;
            observer = list.observers[index];
            // A null entry is skipped: continue still advances index.
            if (!observer)
                continue;
            // The call is recorded before the mutex is released, so a concurrent RemoveObserver
            // cannot miss it.
            list.calls.push_back({observer, self});
        }
        struct CallEnd
        {
            ObserverList& list;
            IGalleryObserver* observer;
            std::thread::id self;
            // Runs when the scope ends, even if OnGalleryChanged throws. It erases only one
            // matching record, so an outer call to the same observer on this thread stays
            // recorded.
            ~CallEnd()
            {
                {
                    std::lock_guard<std::mutex> lock(list.mutex);
                    for (auto it = list.calls.begin(); it != list.calls.end(); ++it)
                        if (it->observer == observer && it->thread == self)
                        {
                            list.calls.erase(it);
                            break;
                        }
                }
                list.callEnded.notify_all();
            }
        } end{list, observer, self};
        observer->OnGalleryChanged(event, nodes);
    }
}

void CGallery::NotifyNodeChanged(int event, CGalleryNode* node)
{
    // With no node, observers still get a valid array, which is empty.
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
