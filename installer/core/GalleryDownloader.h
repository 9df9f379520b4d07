// The self-update's fetcher: downloads a URL through the gallery
// downloader, with the action's proxy, into a new private temporary file
// that then belongs to the caller.
#pragma once

#include "platform/files/FilePath.h"
#include "platform/services/SelfUpdate.h"

class IProxyObserver;

namespace quorvane
{

class GalleryDownloader : public IDownloader
{
public:
    explicit GalleryDownloader(IProxyObserver* proxyObserver) : m_proxyObserver(proxyObserver) {}
    ~GalleryDownloader() override = default;

    // The temporary file keeps the URL's extension (of its last path
    // component); a failed download deletes it and returns the empty path.
    CVeltraFilePath Download(const CAtlString& url, bool flag = true, int number = 0) override;
    // The same, the transfer stopped at maximumBytes (negative: no bound).
    CVeltraFilePath DownloadAtMost(const CAtlString& url, int64_t maximumBytes) override;

private:
    IProxyObserver* m_proxyObserver;
};

} // namespace quorvane
