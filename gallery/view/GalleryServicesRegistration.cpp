#include "gallery/view/GalleryServicesRegistration.h"

#include "gallery/install/GalleryInstallRegistration.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/view/DroppedItemBuilders.h"
#include "gallery/view/GalleryBrowseDisplay.h"
#include "gallery/view/GalleryDisplayResources.h"
#include "gallery/view/GalleryPixelRoutines.h"
#include "gallery/view/GallerySearchResults.h"
#include "gallery/view/SearchHistory.h"
#include "gallery/model/Gallery.h"
#include "pages/PageServices.h"

#include <new>

namespace
{

// The model's display texts come from the display resources while they live.
class DisplayResources : public IGalleryDisplayResources
{
public:
    ~DisplayResources() override { SetGalleryDisplayTextHook(GalleryDisplayTextHook()); }
    CAtlString GetText(int id) const override { return m_resources.GetString(id); }
    void RemoveThumbnail(const CGalleryNode* item) override { m_resources.RemoveThumbnail(item); }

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

// The installation side's factory with the view's display resources,
// search history, search object and browse order.
class ServicesFactory : public CGalleryInstallServicesFactory
{
public:
    HRESULT CreateDisplayResources(std::shared_ptr<IGalleryDisplayResources>& out) override
    {
        out.reset(new (std::nothrow) DisplayResources());
        if (!out)
            return E_OUTOFMEMORY;
        InstallDisplayTextHook(out);
        return S_OK;
    }
    HRESULT CreateSearchHistory(std::shared_ptr<IGallerySearchHistory>& out) override
    {
        out.reset(new (std::nothrow) SearchHistory());
        return out ? S_OK : E_OUTOFMEMORY;
    }
    // The browse display's order: the items under their category headings.
    HRESULT OrderBrowseItems(const CAtlArray<CGalleryNode*>& sorted, CAtlArray<CGalleryNode*>& shown) override
    {
        return OrderAsBrowseDisplay(sorted, shown);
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
    InstallGalleryItemReaders();
    // Page objects draw their option buttons with the gallery's face.
    SetButtonPainter(PaintGradientRect);
}
