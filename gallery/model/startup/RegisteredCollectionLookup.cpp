/*
 * Finds the opened collection manifest for an item identifier. The identifier's host is looked up
 * among registry entries of the DediVozadir type, and that entry's ImsManifestXml path is matched
 * against the opened manifests. Every miss along the way yields My Content.
 */
#include "gallery/model/startup/RegisteredCollectionLookup.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"

CGalleryManifest* FindRegisteredCollectionManifest(const wchar_t* identifier,
                                                   const CGalleryManifestList* opened)
{
    CGalleryManifest* const myContent = CGallery::GetMyContentManifest();
    CAtlString host;
    // An empty identifier, or one whose host cannot be read, falls back without reading the
    // registry.
    if (GalleryStrIsEmpty(identifier) || FAILED(GetIdentifierHost(identifier, host)))
        return myContent;
    CAtlArray<CGalleryRegistryEntry> entries;
    EnumGalleryRegistryEntries(CGalleryExtensionInfo::DediVozadirExtensionType, entries);
    const size_t found = FindGalleryRegistryEntryByName(entries, host);
    // size_t(-1) means no entry matched the host.
    if (found == size_t(-1))
        return myContent;
    const CAtlString wanted = CVeltraFilePath(entries[found].ImsManifestXml).GetString();
    CGalleryManifestIterator it(opened);
    while (it.Next())
    {
        CGalleryManifest* manifest = it.Current();
        // Null manifests and manifests without a path are skipped; the comparison is
        // case-sensitive.
        if (manifest && manifest->GetManifestPath() && wanted.Compare(manifest->GetManifestPath()) == 0)
            return manifest;
    }
    return myContent;
}

CGalleryManifest* FindRegisteredCollectionManifest(const wchar_t* identifier)
{
    return FindRegisteredCollectionManifest(identifier, CGallery::GetManifests());
}
