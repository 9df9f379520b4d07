/*
 * Fetches a URL into a new temp file through QtDownloader, which gets the object itself as its
 * connection information. The proxy settings are read again from the handler before each fetch.
 * DownloadAtMost narrows the byte bound and the deadline for that one call only.
 */
#include "update/core/Downloader.h"

#include "platform/services/Proxy.h"
#include "update/core/QtDownloader.h"

#include <cwctype>

namespace update
{

Downloader::~Downloader() = default;

void Downloader::SetProxyHandler(std::shared_ptr<ProxyHandlerBase> handler)
{
    // Cleared first, so setting a null handler leaves no hook that still points into the handler
    // being released.
    m_proxyAuthHook = nullptr;
    m_proxyHandler = std::move(handler);
    if (m_proxyHandler)
    {
        ProxyHandlerBase* proxy = m_proxyHandler.get();
        m_proxyAuthHook = [proxy](const CAtlString& host, int port, CAtlString& user, CAtlString& password)
        { return proxy->GetProxyCredentials(host, port, user, password); };
    }
}

CAtlString Downloader::UrlExtension(const CAtlString& url)
{
    // Only letters and digits after the dot, at most 16: a query or a
    // hostile name never shapes the temp file's name.
    const CAtlString extension = CVeltraFilePath(url).GetExtension();
    // Index 0 is the dot. For an extension text ".zip?a=1", end stops at 4 on the "?" and ".zip"
    // is kept. For "." alone, end stays 1 and the result is empty.
    int end = 1;
    while (end < extension.GetLength() && end <= 16 && iswalnum(extension[end]))
        ++end;
    return end > 1 ? extension.Left(end) : CAtlString();
}

CVeltraFilePath Downloader::Download(const CAtlString& url, bool, int)
{
    // A call made while another is running returns the empty path and leaves the busy flag as it
    // is.
    if (m_busy)
        return CVeltraFilePath();
    m_busy = true;
    const CVeltraFilePath local = CVeltraFilePath::MakeTempFilePath(UrlExtension(url), L"PGRTemp");
    CVeltraFilePath result;
    if (!local.IsEmpty())
    {
        if (m_proxyHandler)
        {
            m_proxyHandler->GetProxySettings(m_proxyHost, m_proxyPort, m_userName, m_password);
            m_proxyMode = m_proxyHost.IsEmpty() ? ProxyDirect : ProxyHttp;
        }
        QtDownloader transfer;
        if (transfer.Download(url, local.GetString(), *this) == 0)
            result = local;
        else
            local.Delete();
    }
    m_busy = false;
    return result;
}

CVeltraFilePath Downloader::DownloadAtMost(const CAtlString& url, int64_t maximumBytes)
{
    // Saved before the call and restored after it, whatever its result, so the bound and deadline
    // apply to this fetch only.
    const int64_t earlier = m_maximumBytes;
    const int64_t earlierDeadline = m_deadlineMs;
    m_maximumBytes = maximumBytes;
    m_deadlineMs = m_descriptionDeadlineMs;
    const CVeltraFilePath result = Download(url, true, 0);
    m_maximumBytes = earlier;
    m_deadlineMs = earlierDeadline;
    return result;
}

} // namespace update
