/*
 * Downloads a URL into a new temporary file with the URL's extension, reporting proxy events
 * through the stored proxy observer.
 */
#include "installer/core/GalleryDownloader.h"

#include "gallery/install/GalleryInstallation.h"

namespace quorvane
{

CVeltraFilePath GalleryDownloader::Download(const CAtlString& url, bool, int)
{
    // The flag and number parameters are ignored; -1 means the transfer has no size bound.
    return DownloadAtMost(url, -1);
}

CVeltraFilePath GalleryDownloader::DownloadAtMost(const CAtlString& url, int64_t maximumBytes)
{
    const CVeltraFilePath temp =
        CVeltraFilePath::MakeTempFilePath(CVeltraFilePath(url).GetExtension(), L"PGRTemp");
    if (temp.IsEmpty())
        return CVeltraFilePath();
    CGalleryInstallationMetaObserver fanOut;
    fanOut.SetProxyObserver(m_proxyObserver);
    // Only a zero result keeps the file. On any other result the partial file is deleted and an
    // empty path is returned.
    if (DownloadFile(url, temp, L"", &fanOut, nullptr, 0, maximumBytes) == 0)
        return temp;
    CVeltraFilePath(temp).Delete();
    return CVeltraFilePath();
}

} // namespace quorvane
