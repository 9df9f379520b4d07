// The gallery services that installing needs, with Qt Core and Network only:
// the online resources and the display texts. A program without the gallery
// view (the console installer) calls RegisterGalleryInstallServices before
// CGallery::Initialize; the view's RegisterGalleryServices
// (gallery/view/GalleryServicesRegistration.h) registers these and its own.
#pragma once

#include "gallery/model/GalleryServicesFactory.h"

// The installation side's factory: display texts without images or fonts,
// no search history and no search object (the model runs without them),
// the online-resources node.
class CGalleryInstallServicesFactory : public IGalleryServicesFactory
{
public:
    HRESULT CreateDisplayResources(std::shared_ptr<IGalleryDisplayResources>& out) override;
    HRESULT CreateSearchHistory(std::shared_ptr<IGallerySearchHistory>& out) override;
    HRESULT CreateOnlineResources(IGalleryOnlineResources** out) override;
    HRESULT CreateSearchResults(IGallerySearchResults** out) override;

protected:
    // The model's display texts come from resources while they live.
    static void InstallDisplayTextHook(const std::shared_ptr<IGalleryDisplayResources>& resources);
};

void RegisterGalleryInstallServices();
