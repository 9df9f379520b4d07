// Saving a collection: into a folder with its item files, as a .gallery
// package, the manifest XML replaced atomically with its cache refreshed, or
// a cache file alone.
#include "gallery/model/GalleryCacheFile.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/InstalledCollections.h"
#include "gallery/model/ManifestWriter.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/files/HeldFolder.h"
#include "platform/xml/FileOutput.h"
#include "platform/xml/XmlWriter.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The document streamed into the open file fd; every write is checked.
HRESULT writeManifestTo(const CGalleryManifest* manifest, int fd)
{
    IVeltraXMLWriter* writer = nullptr;
    HRESULT hr = CreateXmlDescriptorWriter(&writer, fd);
    if (FAILED(hr))
        return hr;
    hr = GalleryWriteManifestXml(manifest, writer);
    const HRESULT closed = writer->Close();
    writer->Release();
    return FAILED(hr) ? hr : closed;
}

// The item files first, then "imsmanifest.xml": the manifest never names a
// file that is not there yet.
HRESULT saveToFolder(CGalleryManifest* manifest, const CVeltraDirectoryPath& folder, bool refreshCache)
{
    // Held (made when missing) while the files and the manifest go in.
    const std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(folder, true);
    if (!held)
        return E_FAIL;
    const HRESULT hr = manifest->CopyCollectionFiles(held.get());
    if (FAILED(hr))
        return hr;
    const CAtlString target = CVeltraFilePath(folder, L"imsmanifest.xml").GetString();
    return manifest->Save(target.GetString(), refreshCache, held.get());
}

// The collection saved as a folder in a new private temp folder, zipped to
// the path (replaced only when complete), the temp folder removed.
HRESULT saveToPackage(CGalleryManifest* manifest, const CVeltraFilePath& path)
{
    const CVeltraDirectoryPath temp =
        CVeltraDirectoryPath::GetTempDirectory().MakeUniqueSubdirectory(L"gallery");
    if (temp.IsEmpty() || !temp.Exists())
        return E_FAIL;
    HRESULT hr = saveToFolder(manifest, temp, false);
    if (SUCCEEDED(hr) && !ZipFolder(temp, path))
        hr = E_FAIL;
    temp.DeleteTree();
    return hr;
}

} // namespace

HRESULT CGalleryManifest::Save(const wchar_t* path, bool refreshCache, const CHeldFolder* held)
{
    if (!path)
        return E_INVALIDARG;
    const CVeltraFilePath file(path);
    if (file.IsEmpty())
        return E_INVALIDARG;
    const CAtlString extension = file.GetExtension();
    if (file.IsDirectory() || (!file.Exists() && extension.IsEmpty()))
        return saveToFolder(this, CVeltraDirectoryPath(file.GetString()), refreshCache);
    if (extension.CompareNoCase(L".gallery") == 0)
        return saveToPackage(this, file);
    if (extension == L".pgc")
        return ReturnFalse(file, file);
    GalleryBeforeFileOperation();
    if (extension.CompareNoCase(L".xml") != 0)
        return GalleryCacheWriteFile(this, file);

    CGalleryLockGuard lock;
    // Written straight into a temp file beside the target (no copy of the
    // whole document in memory), flushed, renamed over it, in the target's
    // folder as held; on failure the target and its cache stay as they were
    // and no temp file is left.
    std::string relative;
    std::shared_ptr<CHeldFolder> own;
    const CHeldFolder* folder = held;
    if (!held || !held->Below(file.GetString(), relative) || relative.empty())
    {
        // Not below the folder handed in: its own folder is held for the
        // save.
        const CVeltraDirectoryPath directory = file.GetDirectory();
        own = CHeldFolder::Hold(directory.IsEmpty() ? CVeltraDirectoryPath(L".") : directory);
        folder = own.get();
        relative = file.GetFileNameA().GetString();
    }
    if (!folder)
        return E_FAIL;
    HRESULT hr = E_FAIL;
    if (!ReplaceFileContentsWith(*folder, relative,
                                 [&](int fd) { return SUCCEEDED(hr = writeManifestTo(this, fd)); }))
        return FAILED(hr) ? hr : E_FAIL;
    if (!IsExtracted() && refreshCache)
    {
        CVeltraFilePath cachePath;
        GalleryGetCacheFilePath(cachePath, file);
        hr = Save(cachePath.GetString().GetString(), false);
    }
    GalleryFileTime* now = nullptr;
    if (SUCCEEDED(GalleryFileTime::Create(&now)))
    {
        GalleryFileTime::Destroy(&timeStamp);
        timeStamp = now;
    }
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CGalleryManifest::SaveInPlace(const CHeldFolder* held)
{
    CGalleryLockGuard lock;
    SetModified(true);
    const CAtlString path(GetManifestPath());
    const HRESULT hr = Save(path.GetString(), true, held);
    SetModified(false);
    std::string relative;
    struct stat st;
    if (timeStamp && held && held->Below(path, relative))
    {
        const int fd = held->OpenFile(relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0 && fstat(fd, &st) == 0 && timeStamp->value)
            *timeStamp->value = static_cast<int32_t>(st.st_mtime);
        if (fd >= 0)
            close(fd);
    }
    else if (timeStamp)
        timeStamp->FromFile(CVeltraFilePath(path));
    return hr;
}
