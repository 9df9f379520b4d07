/*
 * Reads the user's "Repositories" setting, splits it at "|", and appends each listed path whose
 * folder exists to the caller's array. Paths that don't exist are dropped without notice, and the
 * answer is S_OK either way.
 */
#include "gallery/model/services/GalleryRepositories.h"

#include "gallery/model/GalleryText.h"
#include "gallery/model/services/GalleryRegistryEntries.h"
#include "platform/files/Registry.h"

HRESULT LoadRepositories(CAtlArray<CVeltraDirectoryPath>& folders)
{
    int status = 0;
    const CAtlString list = RegistryReadString(RegistryRootUser, CGalleryExtensionInfo::PreferencesPath,
                                               CAtlString(L"Repositories"), CAtlString(), status,
                                               CGalleryExtensionInfo::PreferenceFile);
    CAtlArray<CAtlString> parts;
    GallerySplitString(list, parts, L"|", 0);
    for (const CAtlString& part : parts)
    {
        const CVeltraDirectoryPath folder(part);
        if (folder.Exists())
            folders.Add(folder);
    }
    return S_OK;
}
