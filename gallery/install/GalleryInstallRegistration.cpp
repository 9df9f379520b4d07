/*
 * Supplies the install side's gallery services and registers them. The factory makes display texts
 * answered by GalleryDisplayText and points the model's display-text hook at them. It leaves the
 * search history and search results empty and makes a new CGalleryOnlineResources for the online
 * resources.
 */
#include "gallery/install/GalleryInstallRegistration.h"

#include "gallery/install/GalleryOnlineResources.h"
#include "gallery/model/GalleryDisplayTexts.h"
#include "gallery/model/startup/GalleryLocations.h"

#include <new>

namespace
{

// The display texts alone; the hook goes with them.
class DisplayTexts : public IGalleryDisplayResources
{
public:
    // Destroying the texts swaps in a default-constructed hook in place of the one aimed at them.
    ~DisplayTexts() override { SetGalleryDisplayTextHook(GalleryDisplayTextHook()); }
    CAtlString GetText(int id) const override { return GalleryDisplayText(id); }
};

} // namespace

HRESULT CGalleryInstallServicesFactory::CreateDisplayResources(std::shared_ptr<IGalleryDisplayResources>& out)
{
    out.reset(new (std::nothrow) DisplayTexts());
    if (!out)
        return E_OUTOFMEMORY;
    InstallDisplayTextHook(out);
    return S_OK;
}

HRESULT CGalleryInstallServicesFactory::CreateSearchHistory(std::shared_ptr<IGallerySearchHistory>& out)
{
    out.reset();
    return S_OK;
}

HRESULT CGalleryInstallServicesFactory::CreateOnlineResources(IGalleryOnlineResources** out)
{
    // A non-null *out is refused, so an existing object is never overwritten.
    if (!out || *out)
        return E_INVALIDARG;
    *out = new (std::nothrow) CGalleryOnlineResources();
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CGalleryInstallServicesFactory::CreateSearchResults(IGallerySearchResults** out)
{
    if (!out || *out)
        return E_INVALIDARG;
    // *out stays null, yet the call still succeeds.
    return S_OK;
}

void CGalleryInstallServicesFactory::InstallDisplayTextHook(
    const std::shared_ptr<IGalleryDisplayResources>& resources)
{
    // Held weakly, so the hook does not keep the resources alive; once they are destroyed, lock
    // fails and every lookup yields an empty string.
    std::weak_ptr<IGalleryDisplayResources> weak = resources;
    SetGalleryDisplayTextHook(
        [weak](int id)
        {
            const std::shared_ptr<IGalleryDisplayResources> shared = weak.lock();
            return shared ? shared->GetText(id) : CAtlString();
        });
}

void RegisterGalleryInstallServices()
{
    // Function-static, so the pointer handed over stays valid for the rest of the program.
    static CGalleryInstallServicesFactory factory;
    GallerySetServicesFactory(&factory);
}
