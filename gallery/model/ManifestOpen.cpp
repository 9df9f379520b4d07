// Opening a collection: folder, package, manifest XML or cache file.
#include "gallery/model/GalleryCacheFile.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/ManifestReader.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/files/HeldFolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The manifest file name looked for inside a content folder and inside an unpacked package.
const wchar_t kManifestFileName[] = L"imsmanifest.xml";

// Whether the manifest may be written: opened for writing only, without
// blocking (a FIFO there answers at once) and without reading a byte.
bool isWritable(const CVeltraFilePath& path)
{
    const int fd = open(path.GetStringA().GetString(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// The new stamp is created before the old one is destroyed, so on failure the manifest keeps its
// previous stamp.
HRESULT replaceTimeStamp(CGalleryManifest* m)
{
    GalleryFileTime* now = nullptr;
    const HRESULT hr = GalleryFileTime::Create(&now);
    if (FAILED(hr))
        return hr;
    GalleryFileTime::Destroy(&m->timeStamp);
    m->timeStamp = now;
    return S_OK;
}

// A manifest read whole through the held folder: read with the link rule,
// parsed from memory, its time stamp from the file read.
HRESULT openBelow(CGalleryManifest* m, const CHeldFolder& held, const std::string& relative,
                  const wchar_t* path, IGalleryManifestOpenObserver* observer)
{
    const int fd = held.OpenFile(relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
    {
        // Permission denied while running with root rights maps to the dedicated not-readable
        // code. Any error other than a missing file gives E_FAIL. A missing manifest only records
        // the path and returns S_FALSE.
        if (errno == EACCES && RunsWithRootRights())
            return kGalleryNotReadable;
        if (errno != ENOENT)
            return E_FAIL;
        const HRESULT hr = m->SetManifestPath(path);
        return FAILED(hr) ? hr : S_FALSE;
    }
    struct stat st;
    std::string bytes;
    // Only regular files of at most UINT32_MAX bytes are read, because the parser takes an
    // unsigned int length. Short reads keep looping and EINTR retries; end of file or an error
    // stops the loop, and the buffer is trimmed to the bytes actually read.
    bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= UINT32_MAX;
    if (read)
    {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = ::read(fd, &bytes[done], bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        bytes.resize(done);
    }
    close(fd);
    if (!read)
        return E_FAIL;
    HRESULT hr =
        GalleryReadManifestXmlText(m, bytes.data(), static_cast<unsigned int>(bytes.size()), observer);
    // Any result other than S_OK, success codes included, becomes a failure, with E_FAIL standing
    // in for non-failing codes.
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    hr = m->SetManifestPath(path);
    if (SUCCEEDED(hr) && m->GetTimeStamp() && m->GetTimeStamp()->value)
        *m->GetTimeStamp()->value = static_cast<int32_t>(st.st_mtime);
    return FAILED(hr) ? hr : S_OK;
}

} // namespace

// Derives the cache path from the XML path and hands it back to the caller even when it fails. It
// loads the cache only if the file exists and is fresh; after a miss, Open uses the derived path
// to write a new cache.
HRESULT CGalleryManifest::OpenFromCache(const CVeltraFilePath& xmlPath, CVeltraFilePath& cachePath)
{
    GalleryGetCacheFilePath(cachePath, xmlPath);
    if (cachePath.IsEmpty() || !cachePath.Exists())
        return E_FAIL;
    if (!GalleryCacheIsFresh(cachePath, xmlPath))
        return E_FAIL;
    return GalleryCacheLoadManifestFile(this, cachePath, xmlPath.GetString().GetString(),
                                        cachePath.GetString().GetString());
}

// Chooses by what path names: a folder at or below the held folder, any other folder, a .zip or
// .gallery package, a .pgc file, a non-.xml cache file, or a manifest XML. S_FALSE means there was
// nothing to open.
HRESULT CGalleryManifest::Open(const wchar_t* path, IGalleryManifestOpenObserver* observer, bool useCache,
                               const CHeldFolder* held, long long packageBytes)
{
    if (!path)
        return E_INVALIDARG;
    const CVeltraDirectoryPath folder(path);
    const CVeltraFilePath file(path);
    // A content folder at or below the held folder handed in: its manifest
    // file is checked and read through it, from one descriptor.
    std::string below;
    if (held && !folder.IsEmpty() && held->Below(folder.GetString(), below))
    {
        // If HoldBelow fails, control falls through to the ordinary folder handling below.
        if (held->HoldBelow(below))
        {
            const std::string name = CAtlStringToFileNameBytes(CAtlString(kManifestFileName)).GetString();
            const HRESULT stamped = replaceTimeStamp(this);
            if (FAILED(stamped))
                return stamped;
            return openBelow(this, *held, below.empty() ? name : below + "/" + name,
                             CVeltraFilePath(folder, CAtlString(kManifestFileName)).GetString(), observer);
        }
    }
    if (!folder.IsEmpty() && file.IsDirectory())
    {
        const CVeltraFilePath manifestFile(folder, CAtlString(kManifestFileName));
        if (!manifestFile.Exists())
            return S_FALSE;
        // The recursive call passes no held folder and no package size, so the folder's manifest
        // is opened by path.
        return Open(manifestFile.GetString().GetString(), observer, useCache);
    }
    const CAtlString extension = file.GetExtension();
    if (extension.CompareNoCase(L".zip") == 0 || extension.CompareNoCase(L".gallery") == 0)
    {
        // A package from a CD or a download: unpacked into a folder of its
        // own; the unpacking refuses entries that would land outside it.
        SetExtracted(true);
        const CVeltraDirectoryPath target =
            CVeltraDirectoryPath::GetTempDirectory().MakeUniqueSubdirectory(CAtlString(L"gallery"));
        if (target.IsEmpty())
            return E_FAIL;
        bool pastBound = false;
        // The unpacking bound is packageBytes when it is non-negative, otherwise ZipUnpackBound of
        // the archive. Going past it gives kGalleryPackageTooLarge instead of E_FAIL.
        if (!ExtractZipToFolder(file, target, packageBytes >= 0 ? packageBytes : ZipUnpackBound(file),
                                &pastBound) ||
            !CVeltraFilePath(target, CAtlString(kManifestFileName)).Exists())
        {
            target.DeleteTree();
            return pastBound ? kGalleryPackageTooLarge : E_FAIL;
        }
        const HRESULT hr = Open(target.GetString().GetString(), observer, false);
        // The unpacked folder is deleted unless the open fully succeeded; an S_FALSE result
        // deletes it too.
        if (hr != S_OK)
            target.DeleteTree();
        return hr;
    }
    if (extension.CompareNoCase(L".pgc") == 0)
        return ReturnFalse(file, CVeltraFilePath());
    if (extension.CompareNoCase(L".xml") != 0)
    {
        // A cache file.
        if (!file.Exists())
            return S_FALSE;
        const CAtlString manifestPath(GetManifestPath()); // freed by the load
        return GalleryCacheLoadManifestFile(this, file, manifestPath.GetString(), path);
    }

    HRESULT hr = replaceTimeStamp(this);
    if (FAILED(hr))
        return hr;
    // A manifest below the held folder handed in is read through it.
    std::string relative;
    if (held && held->Below(file.GetString(), relative))
        return openBelow(this, *held, relative, path, observer);
    const CVeltraFilePath& source = file;
    if (!source.Exists())
    {
        hr = SetManifestPath(path);
        return FAILED(hr) ? hr : S_FALSE;
    }
    CVeltraFilePath cachePath;
    // On a cache miss, cachePath may still hold the derived path, and the newly parsed manifest is
    // then written there and stamped.
    const bool fromCache = useCache && SUCCEEDED(OpenFromCache(file, cachePath));
    if (!fromCache)
    {
        hr = GalleryReadManifestXml(this, source, observer);
        if (hr != S_OK)
            return FAILED(hr) ? hr : E_FAIL;
        hr = SetManifestPath(path);
        if (SUCCEEDED(hr))
            hr = timeStamp->FromFile(source);
        if (SUCCEEDED(hr) && useCache && !cachePath.IsEmpty())
        {
            hr = GalleryCacheWriteFile(this, cachePath);
            if (SUCCEEDED(hr))
                GalleryCacheStampFile(timeStamp, cachePath);
        }
    }
    // If the manifest file cannot be opened for writing, every organization is marked read-only;
    // this runs after a cache load as well.
    if (!isWritable(source) && organizations)
        for (size_t i = 0; i < organizations->count; ++i)
            organizations->data[i]->SetReadOnly(true);
    // A failure to write the cache is returned even though the manifest itself was parsed.
    return FAILED(hr) ? hr : S_OK;
}
