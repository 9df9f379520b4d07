// Rebuilding a gallery collection from the records of what was installed.
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/InstalledCollections.h"

HRESULT CGalleryManifest::RebuildFromInstalledRecords()
{
    return E_NOTIMPL;
}
