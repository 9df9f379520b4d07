// The update tool's one downloader: fetches a URL into a new file of the
// private temp folder ("PGRTemp" plus the URL's extension, numbered while
// taken) that then belongs to the caller. The proxy and credentials are
// copied from the proxy handler at every download; the proxy's demand for
// credentials is answered by the handler. Used on the GUI thread, one
// download at a time (a download started during another's wait fails).
#pragma once

#include "platform/services/SelfUpdate.h"
#include "update/core/ConnectionInfo.h"

namespace update
{

class Downloader : public IDownloader, public ConnectionInfo
{
public:
    ~Downloader() override;
    void SetProxyHandler(std::shared_ptr<ProxyHandlerBase> handler) override;
    // The local file, or the empty path (nothing left behind) on failure.
    CVeltraFilePath Download(const CAtlString& url, bool flag = true, int number = 0) override;
    // The transfer stops at the bound (or refuses a larger announced size),
    // and at the description deadline (m_descriptionDeadlineMs).
    CVeltraFilePath DownloadAtMost(const CAtlString& url, int64_t maximumBytes) override;

    // The extension of the URL's last segment ("." included), empty when
    // it has none.
    static CAtlString UrlExtension(const CAtlString& url);

private:
    std::shared_ptr<ProxyHandlerBase> m_proxyHandler;
    bool m_busy = false;
};

} // namespace update
