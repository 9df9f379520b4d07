/*
 * Runs one gallery search at a time on a worker thread. Start claims the idle flag, collects the
 * previous thread, clears the lists under the gallery lock and launches Run. Run holds the gallery
 * lock for the whole search and turns the engine's hits into sorted nodes shown in the current
 * language. It then marks the object idle and, outside the lock, sends the finished event.
 */
#include "gallery/view/GallerySearchResults.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryText.h"
#include "gallery/view/GallerySearchEngine.h"
#include "gallery/model/startup/GalleryLocations.h"

#include <new>
#include <system_error>

CGallerySearchResults::CGallerySearchResults() = default;

CGallerySearchResults::~CGallerySearchResults()
{
    // Cancelling before joining lets a running search stop at its next poll.
    Cancel();
    Join();
}

HRESULT CGallerySearchResults::Create(CGallerySearchResults** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    *out = new (std::nothrow) CGallerySearchResults();
    return *out ? S_OK : E_OUTOFMEMORY;
}

void CGallerySearchResults::Release(CGallerySearchResults** results)
{
    if (!results || !*results)
        return;
    delete *results;
    *results = nullptr;
}

void CGallerySearchResults::Release()
{
    delete this;
}

void CGallerySearchResults::Join()
{
    if (!m_thread.joinable())
        return;
    // std::thread::join throws when a thread joins itself, so on the search thread the thread is
    // detached instead.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // called from the search's own end notification
    else
        m_thread.join();
}

HRESULT CGallerySearchResults::Start(const CAtlString& query)
{
    bool idle = true;
    // The compare-exchange makes checking and claiming the idle flag one step, so two callers
    // cannot both start a search.
    if (!m_idle.compare_exchange_strong(idle, false))
        return E_FAIL;
    // Run sets idle before its notification, so the old thread may still be sending it; joining
    // waits for that.
    Join(); // the previous search has ended; collect its thread
    m_cancel.store(false);
    {
        CGalleryLockGuard lock;
        m_query = query;
        m_results.RemoveAll();
        m_results.FreeExtra();
        m_suggestions.RemoveAll();
        m_suggestions.FreeExtra();
    }
    if (GalleryStrIsEmpty(m_query))
    {
        m_idle.store(true);
        return E_FAIL;
    }
    try
    {
        m_thread = std::thread([this] { Run(); });
    }
    catch (const std::system_error&)
    {
        // Left running, no later search could start.
        m_idle.store(true);
        return E_FAIL;
    }
    return S_OK;
}

CAtlString CGallerySearchResults::QuoteTerm(const CAtlString& term)
{
    return GallerySearchQuoteTerm(term);
}

void CGallerySearchResults::Run()
{
    {
        CGalleryLockGuard lock;
        if (!GalleryStrIsEmpty(m_query))
        {
            CAtlArray<CGalleryActivity*> roots;
            if (m_rootSource)
                m_rootSource(roots);
            else
                CGallery::GetAllTopActivities(roots);
            CAtlArray<CGalleryFile*> files;
            CAtlArray<CGalleryActivity*> activities;
            CAtlArray<CAtlString> suggestions;
            CGallerySearchEngine engine(&m_cancel);
            const HRESULT hr = engine.Search(m_query, roots, files, activities, suggestions);
            if (SUCCEEDED(hr))
            {
                // The engine also answers S_OK when cancelled, so a cancelled search stores what
                // it found so far.
                for (CGalleryFile* file : files)
                    m_results.Add(reinterpret_cast<CGalleryNode*>(file));
                for (CGalleryActivity* activity : activities)
                    m_results.Add(reinterpret_cast<CGalleryNode*>(activity));
                GallerySortNodes(m_results);
                const wchar_t* language = CGallery::GetLanguage();
                // The index advances only when the node stays, because RemoveAt shifts the next
                // node into slot i.
                for (size_t i = 0; i < m_results.GetCount();)
                {
                    if (!GalleryIsShownInLanguage(CGalleryNode::GetMetadata(m_results[i]), language))
                        m_results.RemoveAt(i);
                    else
                        ++i;
                }
                for (const CAtlString& suggestion : suggestions)
                    m_suggestions.Add(suggestion);
            }
        }
        // Idle is set under the lock and before the notification, so the event's handler can start
        // the next search.
        m_idle.store(true);
    }
    CGallery::NotifyNodeChanged(kSearchFinishedEvent, nullptr);
}
