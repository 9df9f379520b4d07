// Saving a collection: the manifest XML replaced atomically, its cache
// refreshed, or a cache file alone.
#include "gallery/model/GalleryCacheFile.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/ManifestWriter.h"
#include "gallery/model/services/GalleryLocations.h"
#include "platform/xml/FileOutput.h"
#include "platform/xml/XmlWriter.h"

namespace
{

// The document in memory; every write is checked.
HRESULT manifestText(const CGalleryManifest* manifest, CAtlStringA& out)
{
    IVeltraXMLWriter* writer = nullptr;
    HRESULT hr = CreateXmlStringWriter(&writer);
    if (FAILED(hr))
        return hr;
    hr = GalleryWriteManifestXml(manifest, writer);
    if (SUCCEEDED(hr))
        out = writer->GetXml();
    writer->Release();
    return hr;
}

} // namespace

HRESULT CGalleryManifest::Save(const wchar_t* path, bool refreshCache)
{
    if (!path)
        return E_INVALIDARG;
    const CVeltraFilePath file(path);
    if (file.IsEmpty())
        return E_INVALIDARG;
    const CAtlString extension = file.GetExtension();
    // Folder and package targets need the item files copied along, which
    // this build cannot do yet; a manifest without its files is not written.
    if (file.IsDirectory() || (!file.Exists() && extension.IsEmpty()))
        return E_NOTIMPL;
    if (extension.CompareNoCase(L".gallery") == 0)
        return E_NOTIMPL;
    if (extension == L".pgc")
        return ReturnFalse(file, file);
    if (extension.CompareNoCase(L".xml") != 0)
        return GalleryCacheWriteFile(this, file);

    CAtlStringA text;
    HRESULT hr = manifestText(this, text);
    if (FAILED(hr))
        return hr;
    CGalleryLockGuard lock;
    // Temp file beside the target, flushed, renamed over it; on failure the
    // target and its cache stay as they were and no temp file is left.
    if (!ReplaceFileContents(file, text.GetString(), static_cast<size_t>(text.GetLength())))
        return E_FAIL;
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

HRESULT CGalleryManifest::SaveInPlace()
{
    CGalleryLockGuard lock;
    SetModified(true);
    const CAtlString path(GetManifestPath());
    const HRESULT hr = Save(path.GetString(), true);
    SetModified(false);
    if (timeStamp)
        timeStamp->FromFile(CVeltraFilePath(path));
    return hr;
}
