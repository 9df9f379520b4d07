#include "gallery/services/GallerySearchResults.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/services/GalleryLocations.h"

#include <new>
#include <system_error>

CGallerySearchResults::CGallerySearchResults() = default;

CGallerySearchResults::~CGallerySearchResults()
{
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
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach(); // called from the search's own end notification
    else
        m_thread.join();
}

HRESULT CGallerySearchResults::Start(const CAtlString& query)
{
    bool idle = true;
    if (!m_idle.compare_exchange_strong(idle, false))
        return E_FAIL;
    Join(); // the previous search has ended; collect its thread
    m_cancel.store(false);
    m_query = query;
    m_results.RemoveAll();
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

void CGallerySearchResults::Run()
{
    {
        CGalleryLockGuard lock;
        // Searching the gallery tree comes with the search index; until then
        // a search finds nothing.
        m_idle.store(true);
    }
    CGallery::NotifyNodeChanged(kSearchFinishedEvent, nullptr);
}
