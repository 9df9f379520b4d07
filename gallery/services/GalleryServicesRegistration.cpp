#include "gallery/services/GalleryServicesRegistration.h"

#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/services/GalleryDisplayResources.h"
#include "gallery/services/GalleryOnlineResources.h"
#include "gallery/services/GallerySearchResults.h"
#include "gallery/services/SearchHistory.h"
#include "gallery/model/Gallery.h"

#include <new>

namespace
{

class DisplayResources : public IGalleryDisplayResources
{
public:
    CAtlString GetText(int id) const override { return m_resources.GetString(id); }

private:
    CGalleryDisplayResources m_resources;
};

class SearchHistory : public IGallerySearchHistory
{
public:
    SearchHistory() : m_history([](int event) { CGallery::NotifyNodeChanged(event, nullptr); }) {}

private:
    CGallerySearchHistory m_history;
};

class ServicesFactory : public IGalleryServicesFactory
{
public:
    HRESULT CreateDisplayResources(std::shared_ptr<IGalleryDisplayResources>& out) override
    {
        out.reset(new (std::nothrow) DisplayResources());
        return out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CreateSearchHistory(std::shared_ptr<IGallerySearchHistory>& out) override
    {
        out.reset(new (std::nothrow) SearchHistory());
        return out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CreateOnlineResources(IGalleryOnlineResources** out) override
    {
        if (!out || *out)
            return E_INVALIDARG;
        *out = new (std::nothrow) CGalleryOnlineResources();
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CreateSearchResults(IGallerySearchResults** out) override
    {
        if (!out || *out)
            return E_INVALIDARG;
        CGallerySearchResults* results = nullptr;
        const HRESULT hr = CGallerySearchResults::Create(&results);
        *out = results;
        return hr;
    }
};

} // namespace

void RegisterGalleryServices()
{
    static ServicesFactory factory;
    GallerySetServicesFactory(&factory);
}
