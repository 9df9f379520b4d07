// Installs the factory through which the gallery model creates the service
// objects it holds. Every program calls it before CGallery::Initialize.
#pragma once

void RegisterGalleryServices();
