// Saving a configuration into a folder or a collection file, opening a
// collection file and loading the stored copy of a registered gallery.
#include "installer/core/Configuration.h"
#include "installer/core/ConfigurationFiles.h"
#include "platform/archive/ZipHelpers.h"

#include <algorithm>

namespace quorvane
{

long long CollectionUnpackBound(const CVeltraFilePath& file)
{
    return std::min(ZipUnpackBound(file), kMaxCollectionUnpackBytes);
}

bool CConfiguration::Save(const CVeltraDirectoryPath& folder)
{
    SourceFolder = folder;
    Files->BaseFolder = folder;
    if (folder.IsEmpty() || !folder.Exists())
        return false;
    bool ok = true;
    // A copy of the list: the writers below add to it.
    const std::vector<CVeltraFilePath> files = Files->FilePaths;
    for (const CVeltraFilePath& file : files)
    {
        const CVeltraFilePath target(folder, file.GetFileName());
        if (target == file)
            continue; // already in place
        ok = CopyFileWithoutLinks(file, target) && ok;
    }
    ok = WriteConfigurationXml(CVeltraFilePath(folder, L"configuration.xml")) && ok;
    ok = WriteMetadataXml(CVeltraFilePath(folder, L"metadata.xml")) && ok;
    return ok;
}

bool CConfiguration::SaveAsCollection(const CVeltraDirectoryPath& target)
{
    if (!HasGalleryIdentity() || target.IsEmpty())
        return false;
    const CAtlString name = CVeltraFilePath::RemoveIllegalCharacters(Gallery->Name);
    if (name.IsEmpty() || name == CAtlString(L".") || name == CAtlString(L".."))
        return false;
    const CVeltraDirectoryPath working = MakePrivateTempFolder("Quorvane-save-");
    if (working.IsEmpty())
        return false;
    CAutoDirectoryDestructor guard(working);
    if (!Save(working))
        return false;
    // ZipFolder writes a temp name beside the file and renames it over the
    // file only when the archive is complete: an existing file stays as it
    // was on every failure.
    return ZipFolder(working, CVeltraFilePath(target, name + GalleryCollectionExtension));
}

bool OpenConfigurationCollection(CConfiguration& configuration, const CVeltraFilePath& file)
{
    configuration.Reset();
    if (!file.Exists() || file.IsDirectory())
    {
        configuration.Problem = file.GetString() + (file.Exists() ? L": a folder" : L": missing");
        return false;
    }
    if (file.GetExtension() != CAtlString(GalleryCollectionExtension))
    {
        configuration.Problem = file.GetString() + L": not a configuration collection";
        return false;
    }
    const CVeltraDirectoryPath folder = MakePrivateTempFolder("Quorvane-configuration-");
    if (folder.IsEmpty())
    {
        configuration.Problem = L"no private temporary folder can be made";
        return false;
    }
    auto guard = std::make_shared<CAutoDirectoryDestructor>(folder);
    bool pastBound = false;
    if (!ExtractZipToFolder(file, folder, CollectionUnpackBound(file), &pastBound))
    {
        configuration.Problem =
            file.GetString() + (pastBound ? L": unpacks to more than a configuration collection may (" +
                                                UTF8ToCAtlString(GetLastZipErrorText().c_str()) + L")"
                                          : CAtlString(L": not a readable ZIP archive"));
        return false; // the guard removes the folder
    }
    configuration.TemporaryFolders.push_back(guard);
    configuration.CollectionFolder = file.GetDirectory().GetString();
    return configuration.Load(folder);
}

bool LoadConfigurationByGuid(CConfiguration& configuration, const CAtlString& id)
{
    configuration.Reset();
    LoadGalleryRegistryEntry(configuration.RegistryEntry, CGalleryExtensionInfo::DediVozadirExtensionType,
                             id);
    const CAtlString manifest = configuration.RegistryEntry.ImsManifestXml;
    configuration.GalleryFolder =
        manifest.IsEmpty() ? CVeltraDirectoryPath() : CVeltraFilePath(manifest).GetDirectory();
    configuration.IsStoredCopy = true;
    const CAtlString metadata = configuration.RegistryEntry.MetadataXml;
    const CVeltraDirectoryPath folder =
        metadata.IsEmpty() ? CVeltraDirectoryPath() : CVeltraFilePath(metadata).GetDirectory();
    if (metadata.IsEmpty())
        configuration.Problem = L"no gallery with the id " + id + L" is registered";
    const bool loaded = configuration.Load(folder);
    // Without a manifest path the default gallery folder of the loaded
    // names, never the collections root itself.
    if (loaded && configuration.GalleryFolder.IsEmpty())
        configuration.GalleryFolder = configuration.GetDefaultGalleryFolder();
    return loaded;
}

} // namespace quorvane
