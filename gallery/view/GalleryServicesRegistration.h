// Installs the factory through which the gallery model creates the service
// objects it holds: the installation side's (gallery/install) with the view's
// display resources, search history and search object. Every program with
// the gallery view calls it before CGallery::Initialize; one without calls
// RegisterGalleryInstallServices (gallery/install/GalleryInstallRegistration.h).
#pragma once

void RegisterGalleryServices();
