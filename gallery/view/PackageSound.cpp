#include "gallery/view/PackageSound.h"

#include "gallery/install/ZipSounds.h"
#include "platform/archive/ZipArchive.h"

#include <exception>

namespace
{

bool CanOpen(const CVeltraFilePath& package)
{
    try
    {
        CZipArchive zip;
        const CAtlStringA path = CAtlStringToUTF8(package.GetString());
        zip.Open(std::string(path.GetString(), static_cast<size_t>(path.GetLength())),
                 CZipArchive::zipOpenReadOnly);
        zip.Close();
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

} // namespace

HRESULT ExtractPackageSoundToTempFile(const CVeltraFilePath& package, int value,
                                      const std::shared_ptr<ITempFileManager>& manager)
{
    if (!manager)
        return E_INVALIDARG;
    // A package that cannot be opened is a failure, not a package without
    // sound.
    if (!CanOpen(package))
        return E_FAIL;
    CAtlString prefix = package.GetFileName();
    const int marker = prefix.Find(L".galleryitem");
    if (marker > 0)
        prefix = prefix.Left(marker);
    // The free name is reserved by an empty file in the per-user temp
    // folder; it goes again so that only an extracted sound makes the file.
    const CVeltraFilePath target = CVeltraFilePath::MakeTempFilePath(L".mp3", prefix);
    if (target.IsEmpty())
        return E_FAIL;
    target.Delete();
    if (!ExtractZipSounds(package, target))
    {
        target.Delete();
        return S_OK;
    }
    if (!target.Exists())
        return E_INVALIDARG;
    manager->RegisterTempFile(target, target.GetFileTitle(), value);
    return S_OK;
}
