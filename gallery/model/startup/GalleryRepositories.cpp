/*
 * Keeps the user's "Repositories" setting, folder paths joined by "|", in step with the gallery's
 * in-memory repository folders. Load only reads the setting. Add appends the path to the setting,
 * then creates a folder node, adds it to CGallery's repositories and announces it. Remove drops
 * the first matching path, then removes, announces and releases the matching node. The setting is
 * rewritten before the node work, so it changes even when that work fails, and every call answers
 * S_OK.
 */
#include "gallery/model/startup/GalleryRepositories.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/files/Registry.h"

namespace
{
const wchar_t kRepositoriesValue[] = L"Repositories";

void ReadRepositoryList(CAtlArray<CAtlString>& parts)
{
    int status = 0;
    const CAtlString list = RegistryReadString(RegistryRootUser, CGalleryExtensionInfo::PreferencesPath,
                                               CAtlString(kRepositoriesValue), CAtlString(), status,
                                               CGalleryExtensionInfo::PreferenceFile);
    GallerySplitString(list, parts, L"|", 0);
}

void WriteRepositoryList(const CAtlArray<CAtlString>& parts)
{
    // The whole list is written back, and whether the write succeeded is not checked.
    RegistryWriteString(RegistryRootUser, CGalleryExtensionInfo::PreferencesPath,
                        CAtlString(kRepositoriesValue), GalleryJoinStrings(parts, L"|"),
                        CGalleryExtensionInfo::PreferenceFile);
}
} // namespace

HRESULT LoadRepositories(CAtlArray<CVeltraDirectoryPath>& folders)
{
    CAtlArray<CAtlString> parts;
    ReadRepositoryList(parts);
    for (const CAtlString& part : parts)
    {
        const CVeltraDirectoryPath folder(part);
        if (folder.Exists())
            folders.Add(folder);
    }
    return S_OK;
}

HRESULT AddRepository(const CVeltraDirectoryPath& folder)
{
    CAtlArray<CAtlString> parts;
    ReadRepositoryList(parts);
    // There is no duplicate check, so adding a listed folder lists it twice.
    parts.Add(folder.GetString());
    WriteRepositoryList(parts);

    CGalleryFolder* node = nullptr;
    CGalleryFolderArray* repositories = CGallery::GetRepositories();
    if (FAILED(CGalleryFolder::CreateNode(folder, &node)) || !node)
        return S_OK;
    if (!repositories || FAILED(repositories->Add(node)))
    {
        // The array did not take the node, so it is cleared and released here.
        node->Clear();
        CGalleryFolder::Release(&node);
        return S_OK;
    }
    CGallery::NotifyNodeChanged(GalleryEventNodesAdded, node->AsNode());
    return S_OK;
}

HRESULT RemoveRepository(const CVeltraDirectoryPath& folder)
{
    CAtlArray<CAtlString> parts;
    ReadRepositoryList(parts);
    // Each stored path goes through CVeltraDirectoryPath before the comparison, and only the first
    // match is removed.
    for (size_t i = 0; i < parts.GetCount(); ++i)
        if (CVeltraDirectoryPath(parts[i]).GetString() == folder.GetString())
        {
            parts.RemoveAt(i);
            break;
        }
    WriteRepositoryList(parts);

    CGalleryFolderArray* repositories = CGallery::GetRepositories();
    const int index = repositories ? repositories->IndexOfPath(folder) : -1;
    if (index < 0)
        return S_OK;
    CGalleryFolder* node = repositories->GetAt(static_cast<size_t>(index));
    repositories->RemoveAt(static_cast<size_t>(index));
    // The node is announced before Clear and Release, so listeners receive it still intact.
    CGallery::NotifyNodeChanged(GalleryEventNodesRemoved, node->AsNode());
    node->Clear();
    CGalleryFolder::Release(&node);
    return S_OK;
}
