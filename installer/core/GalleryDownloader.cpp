#include "installer/core/GalleryDownloader.h"

#include "gallery/install/GalleryInstallation.h"
#include "platform/files/SystemPlaces.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvane
{

CVeltraFilePath MakePrivateTempFile(const char* prefix, const CAtlString& extension)
{
    const std::string base = SystemUserTempFolder();
    if (base.empty())
        return CVeltraFilePath();
    const std::string suffix = CAtlStringToUTF8(extension).GetString();
    if (suffix.find('/') != std::string::npos)
        return CVeltraFilePath();
    const std::string pattern = base + "/" + prefix + "XXXXXX" + suffix;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        return CVeltraFilePath();
    close(fd);
    return CVeltraFilePath(UTF8ToCAtlString(buffer.data()));
}

CVeltraFilePath GalleryDownloader::Download(const CAtlString& url, bool, int)
{
    return DownloadAtMost(url, -1);
}

CVeltraFilePath GalleryDownloader::DownloadAtMost(const CAtlString& url, int64_t maximumBytes)
{
    const CVeltraFilePath temp = MakePrivateTempFile("PGRTemp", CVeltraFilePath(url).GetExtension());
    if (temp.IsEmpty())
        return CVeltraFilePath();
    CGalleryInstallationMetaObserver fanOut;
    fanOut.SetProxyObserver(m_proxyObserver);
    if (DownloadFile(url, temp, L"", &fanOut, nullptr, 0, maximumBytes) == 0)
        return temp;
    CVeltraFilePath(temp).Delete();
    return CVeltraFilePath();
}

} // namespace quorvane
