/*
 * Supplies the factory through which the gallery model creates its service objects: display
 * resources, search history, online resources and search results, as well as the browse display's
 * item order. RegisterGalleryServices installs one function-local factory, then the item readers,
 * then the button painter.
 */
#include "gallery/services/GalleryServicesRegistration.h"

#include "gallery/model/GalleryServicesFactory.h"
#include "gallery/model/services/GalleryLocations.h"
#include "gallery/services/DroppedItemBuilders.h"
#include "gallery/services/GalleryBrowseDisplay.h"
#include "gallery/services/GalleryDisplayResources.h"
#include "gallery/services/GalleryPixelRoutines.h"
#include "gallery/services/GalleryOnlineResources.h"
#include "gallery/services/GallerySearchResults.h"
#include "gallery/services/SearchHistory.h"
#include "gallery/model/Gallery.h"
#include "pages/PageServices.h"

#include <new>

namespace
{

// The model's display texts come from the display resources while they live.
class DisplayResources : public IGalleryDisplayResources
{
public:
    // When destroyed, installs a default-constructed hook in place of the one
    // CreateDisplayResources set.
    ~DisplayResources() override { SetGalleryDisplayTextHook(GalleryDisplayTextHook()); }
    CAtlString GetText(int id) const override { return m_resources.GetString(id); }
    void RemoveThumbnail(const CGalleryNode* item) override { m_resources.RemoveThumbnail(item); }

private:
    CGalleryDisplayResources m_resources;
};

class SearchHistory : public IGallerySearchHistory
{
public:
    // The history's callback passes each event on to CGallery::NotifyNodeChanged without a node.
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
        if (!out)
            return E_OUTOFMEMORY;
        // The hook holds only a weak reference, so it does not keep the resources alive. Once they
        // are gone, lock fails and the hook returns an empty string.
        std::weak_ptr<IGalleryDisplayResources> weak = out;
        SetGalleryDisplayTextHook(
            [weak](int id)
            {
                const std::shared_ptr<IGalleryDisplayResources> resources = weak.lock();
                return resources ? resources->GetText(id) : CAtlString();
            });
        return S_OK;
    }
    HRESULT CreateSearchHistory(std::shared_ptr<IGallerySearchHistory>& out) override
    {
        out.reset(new (std::nothrow) SearchHistory());
        return out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CreateOnlineResources(IGalleryOnlineResources** out) override
    {
        // *out must be null on entry; a non-null value is rejected with E_INVALIDARG rather than
        // overwritten.
        if (!out || *out)
            return E_INVALIDARG;
        *out = new (std::nothrow) CGalleryOnlineResources();
        return *out ? S_OK : E_OUTOFMEMORY;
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
    // Being static, the factory outlives every caller, so the pointer handed to
    // GallerySetServicesFactory stays valid. Repeated calls register the same object again.
    static ServicesFactory factory;
    GallerySetServicesFactory(&factory);
    InstallGalleryItemReaders();
    // Page objects draw their option buttons with the gallery's face.
    SetButtonPainter(PaintGradientRect);
}
