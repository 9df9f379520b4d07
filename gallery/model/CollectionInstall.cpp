// Installing a collection into a gallery and removing it again by its record.
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/InstalledCollections.h"

HRESULT CGalleryInstalledManifest::Install(CGalleryManifest*, CGalleryManifest**, CGalleryActivity**)
{
    return E_NOTIMPL;
}
HRESULT CGalleryInstalledManifest::Uninstall(CGalleryManifest*, CGalleryManifest**)
{
    return E_NOTIMPL;
}
HRESULT CGalleryManifest::MergeCollection(CGalleryManifest*, CGalleryActivity**)
{
    return E_NOTIMPL;
}
HRESULT CGalleryManifest::CopyCollectionFiles(const CVeltraDirectoryPath&) const
{
    return E_NOTIMPL;
}
HRESULT CGalleryManifest::RemoveCollectionContent(CGalleryManifest*, GalleryFileList*)
{
    return E_NOTIMPL;
}
void CGalleryManifest::DeleteRemovedFiles(GalleryFileList&, bool) {}
CGalleryActivity* CGalleryManifest::FindMatchingActivity(const CGalleryActivity*) const
{
    return nullptr;
}
HRESULT MergeActivities(CGalleryOrganization*, CGalleryActivity*, CGalleryActivityList*,
                        CGalleryActivityList*)
{
    return E_NOTIMPL;
}
HRESULT RemoveActivities(CGalleryActivityList*, CGalleryActivityList*, GalleryFileList&)
{
    return E_NOTIMPL;
}
void PruneMissingFiles(CGalleryActivityList*, CAtlArray<CAtlString>*, CAtlArray<CGalleryNode*>*) {}
